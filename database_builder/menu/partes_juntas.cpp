#include "menu/partes_juntas.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "bases/cancelamento.hpp"
#include "saida/saida.hpp"

namespace partes_juntas {

namespace {

// Holds the messages of the second part until libera(), then passes them to
// the destination that was in force when it was made. A question waits for
// libera(); after descarta() it ends the part instead.
class Retida : public saida::Destino {
 public:
  explicit Retida(saida::Destino& destino) : destino_(destino) {}
  void mostra(const std::string& texto) override {
    std::lock_guard<std::mutex> trava(m_);
    if (descartada_) {
      return;
    }
    if (retida_) {
      linhas_.push_back(texto);
    } else {
      destino_.mostra(texto);
    }
  }
  std::string pergunta(const std::string& mensagem, bool sempreTexto) override {
    std::unique_lock<std::mutex> trava(m_);
    mudou_.wait(trava, [this] { return !retida_ || descartada_; });
    if (descartada_) {
      throw Cancelada{};
    }
    return destino_.pergunta(mensagem, sempreTexto);
  }
  void libera() {
    std::lock_guard<std::mutex> trava(m_);
    for (const auto& l : linhas_) {
      destino_.mostra(l);
    }
    linhas_.clear();
    retida_ = false;
    mudou_.notify_all();
  }
  void descarta() {
    std::lock_guard<std::mutex> trava(m_);
    linhas_.clear();
    descartada_ = true;
    mudou_.notify_all();
  }

 private:
  saida::Destino& destino_;
  std::mutex m_;
  std::condition_variable mudou_;
  std::deque<std::string> linhas_;
  bool retida_ = true;
  bool descartada_ = false;
};

}  // namespace

void executa(const std::function<void()>& primeira, const Parte& segunda) {
  Retida retida(saida::destino());
  std::atomic<bool> cancelada{false};
  std::exception_ptr erroDaSegunda;
  bool segundaParou = false;
  std::thread t([&] {
    saida::defineDestinoDaThread(&retida);
    cancelamento::defineDaThread(&cancelada);
    try {
      segunda.executa();
    } catch (const saida::Parada&) {
      segundaParou = true;
      erroDaSegunda = std::current_exception();
    } catch (...) {
      erroDaSegunda = std::current_exception();
    }
    cancelamento::defineDaThread(nullptr);
    saida::defineDestinoDaThread(nullptr);
  });
  // The first failed or stopped, or the second's messages could not be
  // shown: the second gives up and its work goes.
  auto abandonaSegunda = [&] {
    cancelada = true;
    retida.descarta();
    t.join();
    if (!segundaParou && segunda.descarta) {
      segunda.descarta();
    }
  };
  try {
    primeira();
    if (segunda.antesDeMostrar) {
      segunda.antesDeMostrar();
    }
    retida.libera();
  } catch (...) {
    abandonaSegunda();
    throw;
  }
  t.join();
  if (erroDaSegunda) {
    std::rethrow_exception(erroDaSegunda);
  }
}

}  // namespace partes_juntas
