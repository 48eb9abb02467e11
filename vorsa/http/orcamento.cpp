#include "http/orcamento.hpp"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace http {

struct Orcamento::Estado {
  Estado(std::size_t bytes, Partilha p)
      : total(bytes),
        partilhado(p.porEndereco > 0 || p.reservaLocal > 0),
        porEndereco(p.porEndereco == 0 ? bytes : std::min(p.porEndereco, bytes)),
        dosOutros(bytes - std::min(p.reservaLocal, bytes)) {}
  const std::size_t total;
  const bool partilhado;
  const std::size_t porEndereco;  // the part of one address other than the local user's
  const std::size_t dosOutros;    // what those addresses hold together at most
  mutable std::mutex mutex;
  std::condition_variable livre;
  std::size_t usados = 0;
  std::size_t usadosOutros = 0;  // by addresses other than the local user's
  std::map<std::string, std::size_t, std::less<>> usadosPor;

  bool contaAParte(std::string_view endereco) const {
    return partilhado && endereco != kEnderecoLocal;
  }
  std::size_t maximoDe(std::string_view endereco) const {
    return contaAParte(endereco) ? std::min(porEndereco, dosOutros) : total;
  }
  // With the mutex held.
  bool cabe(std::size_t bytes, std::string_view endereco) const {
    if (bytes > total - usados) {
      return false;
    }
    if (!contaAParte(endereco)) {
      return true;
    }
    auto it = usadosPor.find(endereco);
    const std::size_t doEndereco = it == usadosPor.end() ? 0 : it->second;
    return bytes <= dosOutros - std::min(usadosOutros, dosOutros) &&
           bytes <= porEndereco - std::min(doEndereco, porEndereco);
  }
  // With the mutex held; `bytes` fits.
  void toma(std::size_t bytes, std::string_view endereco) {
    usados += bytes;
    if (contaAParte(endereco)) {
      usadosOutros += bytes;
      auto it = usadosPor.find(endereco);
      if (it == usadosPor.end()) {
        it = usadosPor.emplace(std::string(endereco), 0).first;
      }
      it->second += bytes;
    }
  }
  bool tenta(std::size_t bytes, std::string_view endereco) {
    std::lock_guard<std::mutex> guarda(mutex);
    if (!cabe(bytes, endereco)) {
      return false;
    }
    toma(bytes, endereco);
    return true;
  }
  void devolve(std::size_t bytes, std::string_view endereco) {
    {
      std::lock_guard<std::mutex> guarda(mutex);
      usados -= std::min(bytes, usados);
      if (contaAParte(endereco)) {
        usadosOutros -= std::min(bytes, usadosOutros);
        auto it = usadosPor.find(endereco);
        if (it != usadosPor.end()) {
          it->second -= std::min(bytes, it->second);
          if (it->second == 0) {
            usadosPor.erase(it);
          }
        }
      }
    }
    livre.notify_all();
  }
};

Orcamento::Orcamento(std::size_t bytes) : Orcamento(bytes, Partilha{}) {}

Orcamento::Orcamento(std::size_t bytes, Partilha partilha)
    : estado_(std::make_shared<Estado>(bytes, partilha)) {}

Orcamento::~Orcamento() = default;

Orcamento::Reserva::Reserva(Reserva&& outra) noexcept
    : estado_(std::move(outra.estado_)),
      endereco_(std::move(outra.endereco_)),
      bytes_(std::exchange(outra.bytes_, 0)) {}

Orcamento::Reserva& Orcamento::Reserva::operator=(Reserva&& outra) noexcept {
  if (this != &outra) {
    libera();
    estado_ = std::move(outra.estado_);
    endereco_ = std::move(outra.endereco_);
    bytes_ = std::exchange(outra.bytes_, 0);
  }
  return *this;
}

bool Orcamento::Reserva::cresce(std::size_t bytes) {
  if (bytes <= bytes_) {
    return true;
  }
  if (!estado_ || !estado_->tenta(bytes - bytes_, endereco_)) {
    return false;
  }
  bytes_ = bytes;
  return true;
}

void Orcamento::Reserva::libera() {
  if (estado_ && bytes_ > 0) {
    estado_->devolve(bytes_, endereco_);
  }
  bytes_ = 0;
}

Orcamento::Reserva Orcamento::vazia(std::string_view endereco) {
  return Reserva(estado_, std::string(endereco), 0);
}

std::size_t Orcamento::maximoDe(std::string_view endereco) const {
  return estado_->maximoDe(endereco);
}

bool Orcamento::cabeAgora(std::size_t bytes, std::string_view endereco) const {
  std::lock_guard<std::mutex> guarda(estado_->mutex);
  return estado_->cabe(bytes, endereco);
}

std::size_t Orcamento::total() const { return estado_->total; }

std::size_t Orcamento::emUso() const {
  std::lock_guard<std::mutex> guarda(estado_->mutex);
  return estado_->usados;
}

Orcamento::Reserva Orcamento::espera(std::size_t bytes, std::chrono::steady_clock::time_point prazo,
                                     const std::function<bool()>& desistiu,
                                     std::string_view endereco) {
  Estado& e = *estado_;
  if (bytes == 0) {
    return Reserva(estado_, std::string(endereco), 0);
  }
  if (bytes > e.maximoDe(endereco)) {
    return {};
  }
  std::unique_lock<std::mutex> trava(e.mutex);
  while (!e.cabe(bytes, endereco)) {
    auto agora = std::chrono::steady_clock::now();
    if (agora >= prazo) {
      return {};
    }
    e.livre.wait_until(trava, std::min(prazo, agora + std::chrono::milliseconds(100)));
    if (!e.cabe(bytes, endereco) && desistiu) {
      trava.unlock();
      const bool saiu = desistiu();
      trava.lock();
      if (saiu) {
        return {};
      }
    }
  }
  e.toma(bytes, endereco);
  return Reserva(estado_, std::string(endereco), bytes);
}

}  // namespace http
