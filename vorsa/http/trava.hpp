#pragma once
// The database lock: the application server's global lock (none exists for
// this program, so gAppServerLock is false) and then the in-process lock;
// released in the reverse order.
#include <chrono>
#include <functional>
#include <mutex>

namespace http {

class TravaBanco {
 public:
  explicit TravaBanco(bool bAppServerLock = false) : bAppServerLock_(bAppServerLock) {}
  void lock();
  void unlock();
  // Takes the lock unless `prazo` passes or `desistiu` (when given, asked
  // every 50 ms of waiting) answers true first; false when it was not taken.
  bool tentaAte(std::chrono::steady_clock::time_point prazo,
                const std::function<bool()>& desistiu = nullptr);

 private:
  bool bAppServerLock_;
  std::timed_mutex mutex_;  // not used when bAppServerLock_ (the host's lock serialises)
};

}  // namespace http
