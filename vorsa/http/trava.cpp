#include "http/trava.hpp"

#include <algorithm>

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

bool TravaBanco::tentaAte(std::chrono::steady_clock::time_point prazo,
                          const std::function<bool()>& desistiu) {
  if (bAppServerLock_) {
    return true;
  }
  while (true) {
    auto agora = std::chrono::steady_clock::now();
    if (agora >= prazo) {
      return mutex_.try_lock();
    }
    if (mutex_.try_lock_until(std::min(prazo, agora + std::chrono::milliseconds(50)))) {
      return true;
    }
    if (desistiu && desistiu()) {
      return false;
    }
  }
}

}  // namespace http
