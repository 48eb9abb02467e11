#include "http/trava.hpp"

namespace http {

void TravaBanco::lock() {
  if (bAppServerLock_) {
    // The host's global lock would be taken here; this program has no such
    // host, and the in-process lock does nothing in that case.
    return;
  }
  mutex_.lock();
}

void TravaBanco::unlock() {
  if (bAppServerLock_) {
    return;
  }
  mutex_.unlock();
}

}  // namespace http
