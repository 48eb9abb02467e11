/*
 * Keeps one cancellation flag pointer per thread and connects a flag to SQLite's progress handler.
 */
#include "bases/cancelamento.hpp"

namespace cancelamento {

namespace {

thread_local const std::atomic<bool>* tSinal = nullptr;

}  // namespace

const std::atomic<bool>* daThread() { return tSinal; }

void defineDaThread(const std::atomic<bool>* sinal) { tSinal = sinal; }

void interrompeQuando(sqlite::Db& db, const std::atomic<bool>& sinal) {
  // A non-zero return makes SQLite abort the running statement; a connection holds one such
  // handler, so this replaces any earlier one.
  sqlite3_progress_handler(
      db.get(), 100000,
      [](void* s) { return static_cast<const std::atomic<bool>*>(s)->load() ? 1 : 0; },
      const_cast<std::atomic<bool>*>(&sinal));
}

}  // namespace cancelamento
