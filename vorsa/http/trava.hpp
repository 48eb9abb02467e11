#pragma once
// The database lock: the application server's global lock (none exists for
// this program, so gAppServerLock is false) and then the in-process lock;
// released in the reverse order.
#include <mutex>

namespace http {

class TravaBanco {
 public:
  explicit TravaBanco(bool bAppServerLock = false) : bAppServerLock_(bAppServerLock) {}
  void lock();
  void unlock();
  bool appServerLock() const { return bAppServerLock_; }

 private:
  bool bAppServerLock_;
  std::mutex mutex_;  // not used when bAppServerLock_ (the host's lock serialises)
};

}  // namespace http
