#pragma once
// How a part that runs beside another is told to give up: through a flag of
// the thread it runs on, which the one who started it there sets
// (partes_juntas) and the part hands to its long work (SQLite's progress
// handler).
#include <atomic>

namespace cancelamento {

// The calling thread's flag; nullptr when nobody can tell it to give up.
const std::atomic<bool>* daThread();

// Sets the calling thread's flag (nullptr: none again).
void defineDaThread(const std::atomic<bool>* sinal);

}  // namespace cancelamento
