#include "http/trava.hpp"

#include <algorithm>
#include <condition_variable>
#include <optional>

namespace http {

namespace {

using Instante = std::chrono::steady_clock;

// How often a request waiting for the lock asks whether its client left.
constexpr std::chrono::milliseconds kIntervaloDesistencia{50};

}  // namespace

// A request in line, on the stack of its waiting thread.
struct TravaBanco::Espera {
  bool bLocal = false;
  bool bConcedida = false;  // the lock is its own now
  std::condition_variable vez;
};

void TravaBanco::lock() {
  if (bAppServerLock_) {
    // The host's global lock would be taken here; this program has no such
    // host, and the in-process lock does nothing in that case.
    return;
  }
  tentaAte(Instante::time_point::max());
}

void TravaBanco::unlock() {
  if (bAppServerLock_) {
    return;
  }
  std::lock_guard<std::mutex> guarda(mutex_);
  entrega();
}

std::size_t TravaBanco::emEspera() const {
  std::lock_guard<std::mutex> guarda(mutex_);
  return locais_.size() + outros_.tamanho();
}

// With the mutex held: the lock goes to the next in line (the local user's
// first, then the others by turns of address), or is free when nobody waits.
void TravaBanco::entrega() {
  Espera* proxima = nullptr;
  if (!locais_.empty()) {
    proxima = locais_.front();
    locais_.pop_front();
  } else if (std::optional<Espera*> outra = outros_.tira()) {
    proxima = *outra;
  }
  if (!proxima) {
    bOcupada_ = false;
    bDonoLocal_ = false;
    bCeder_ = false;
    return;
  }
  bDonoLocal_ = proxima->bLocal;
  proxima->bConcedida = true;
  atualizaCeder();
  // Notified with the mutex held: the waiting thread cannot leave (and take
  // its Espera with it) before this call is over.
  proxima->vez.notify_one();
}

// With the mutex held.
void TravaBanco::atualizaCeder() { bCeder_ = bOcupada_ && !bDonoLocal_ && !locais_.empty(); }

bool TravaBanco::tentaAte(Instante::time_point prazo, const std::function<bool()>& desistiu,
                          std::string_view endereco) {
  if (bAppServerLock_) {
    return true;
  }
  const bool bLocal = endereco == kEnderecoLocal;
  std::unique_lock<std::mutex> guarda(mutex_);
  if (!bOcupada_) {
    bOcupada_ = true;
    bDonoLocal_ = bLocal;
    bCeder_ = false;
    return true;
  }
  if (Instante::now() >= prazo) {
    return false;
  }
  Espera eu;
  eu.bLocal = bLocal;
  if (bLocal) {
    locais_.push_back(&eu);
  } else {
    outros_.poe(endereco, &eu);
  }
  atualizaCeder();
  while (true) {
    const auto agora = Instante::now();
    const auto ate = prazo - agora > kIntervaloDesistencia ? agora + kIntervaloDesistencia : prazo;
    if (eu.vez.wait_until(guarda, ate, [&eu] { return eu.bConcedida; })) {
      return true;
    }
    bool bSai = Instante::now() >= prazo;
    if (!bSai && desistiu) {
      guarda.unlock();
      bSai = desistiu();
      guarda.lock();
    }
    if (!bSai) {
      continue;
    }
    if (eu.bConcedida) {
      // It came while the client was asked: the next one has it instead.
      entrega();
      return false;
    }
    if (bLocal) {
      locais_.erase(std::find(locais_.begin(), locais_.end(), &eu));
    } else {
      outros_.retira([&eu](const Espera* e) { return e == &eu; });
    }
    atualizaCeder();
    return false;
  }
}

}  // namespace http
