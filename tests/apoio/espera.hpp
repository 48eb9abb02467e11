#pragma once
// Waiting for a condition that another thread or process brings about, for
// the tests of the build tool and of the server.
#include <chrono>
#include <thread>

namespace apoio {

// Waits for `condicao` for at most a minute, looking every 10 ms; false when
// the minute passed first.
template <class F>
bool esperaQue(F condicao) {
  auto fim = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > fim) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace apoio
