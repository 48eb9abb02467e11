#include "http/orcamento.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace http {

struct Orcamento::Estado {
  explicit Estado(std::size_t bytes) : total(bytes) {}
  const std::size_t total;
  std::mutex mutex;
  std::condition_variable livre;
  std::size_t usados = 0;

  bool tenta(std::size_t bytes) {
    std::lock_guard<std::mutex> guarda(mutex);
    if (bytes > total - usados) {
      return false;
    }
    usados += bytes;
    return true;
  }
  void devolve(std::size_t bytes) {
    {
      std::lock_guard<std::mutex> guarda(mutex);
      usados -= std::min(bytes, usados);
    }
    livre.notify_all();
  }
};

Orcamento::Orcamento(std::size_t bytes) : estado_(std::make_shared<Estado>(bytes)) {}

Orcamento::~Orcamento() = default;

Orcamento::Reserva::Reserva(Reserva&& outra) noexcept
    : estado_(std::move(outra.estado_)), bytes_(std::exchange(outra.bytes_, 0)) {}

Orcamento::Reserva& Orcamento::Reserva::operator=(Reserva&& outra) noexcept {
  if (this != &outra) {
    libera();
    estado_ = std::move(outra.estado_);
    bytes_ = std::exchange(outra.bytes_, 0);
  }
  return *this;
}

bool Orcamento::Reserva::cresce(std::size_t bytes) {
  if (bytes <= bytes_) {
    return true;
  }
  if (!estado_ || !estado_->tenta(bytes - bytes_)) {
    return false;
  }
  bytes_ = bytes;
  return true;
}

void Orcamento::Reserva::libera() {
  if (estado_ && bytes_ > 0) {
    estado_->devolve(bytes_);
  }
  bytes_ = 0;
}

Orcamento::Reserva Orcamento::vazia() { return Reserva(estado_, 0); }

std::size_t Orcamento::total() const { return estado_->total; }

std::size_t Orcamento::emUso() const {
  std::lock_guard<std::mutex> guarda(estado_->mutex);
  return estado_->usados;
}

Orcamento::Reserva Orcamento::espera(std::size_t bytes, std::chrono::steady_clock::time_point prazo,
                                     const std::function<bool()>& desistiu) {
  Estado& e = *estado_;
  if (bytes == 0) {
    return Reserva(estado_, 0);
  }
  if (bytes > e.total) {
    return {};
  }
  std::unique_lock<std::mutex> trava(e.mutex);
  while (bytes > e.total - e.usados) {
    auto agora = std::chrono::steady_clock::now();
    if (agora >= prazo) {
      return {};
    }
    e.livre.wait_until(trava, std::min(prazo, agora + std::chrono::milliseconds(100)));
    if (bytes > e.total - e.usados && desistiu) {
      trava.unlock();
      const bool saiu = desistiu();
      trava.lock();
      if (saiu) {
        return {};
      }
    }
  }
  e.usados += bytes;
  return Reserva(estado_, bytes);
}

}  // namespace http
