#pragma once
// How a part that runs beside another is told to give up: through a flag of
// the thread it runs on, which the one who started it there sets
// (partes_juntas) and the part hands to its long work (SQLite's progress
// handler).
#include <atomic>

#include "comum/sqlite_db.hpp"

namespace cancelamento {

// The calling thread's flag; nullptr when nobody can tell it to give up.
const std::atomic<bool>* daThread();

// Sets the calling thread's flag (nullptr: none again).
void defineDaThread(const std::atomic<bool>* sinal);

// From now on every statement of `db` fails with SQLite's "interrupted"
// once `sinal` is set, looked at every 100000 steps of the statement.
// `sinal` must outlive the connection or the next progress handler set on it.
void interrompeQuando(sqlite::Db& db, const std::atomic<bool>& sinal);

}  // namespace cancelamento
