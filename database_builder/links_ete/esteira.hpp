#pragma once
// An ordered parallel pipeline: the caller sends batches in order, several
// worker threads turn each batch into a result, and one writer thread takes
// the results strictly in the order the batches were sent. At most
// `maximoEmCurso` batches are between sending and writing, so memory stays
// bounded. The first exception of a worker or the writer stops the pipeline
// and is thrown again by envia() or termina().
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

template <class Entrada, class Resultado>
class Esteira {
 public:
  Esteira(int trabalhadores, size_t maximoEmCurso, std::function<Resultado(Entrada&)> processa,
          std::function<void(Resultado&)> grava)
      : maximo_(maximoEmCurso < 1 ? 1 : maximoEmCurso),
        processa_(std::move(processa)),
        grava_(std::move(grava)) {
    for (int i = 0; i < (trabalhadores < 1 ? 1 : trabalhadores); ++i) {
      threads_.emplace_back([this] { trabalha(); });
    }
    escritor_ = std::thread([this] { escreve(); });
  }

  ~Esteira() {
    if (!terminada_) {
      {
        std::lock_guard<std::mutex> trava(m_);
        parar_ = true;
      }
      acorda();
      junta();
    }
  }

  Esteira(const Esteira&) = delete;
  Esteira& operator=(const Esteira&) = delete;

  // Queues the next batch; waits while too many are in progress.
  void envia(Entrada entrada) {
    {
      std::unique_lock<std::mutex> trava(m_);
      espaco_.wait(trava, [this] { return erro_ || proximoEnvio_ - proximoGravar_ < maximo_; });
      if (!erro_) {
        fila_.emplace_back(proximoEnvio_++, std::move(entrada));
        temEntrada_.notify_one();
        return;
      }
    }
    termina();
  }

  // Waits until every batch sent is written; throws the first failure.
  void termina() {
    if (terminada_) {
      return;
    }
    {
      std::lock_guard<std::mutex> trava(m_);
      fimEntrada_ = true;
    }
    acorda();
    junta();
    if (erro_) {
      std::rethrow_exception(erro_);
    }
  }

 private:
  void acorda() {
    temEntrada_.notify_all();
    temResultado_.notify_all();
    espaco_.notify_all();
  }

  void junta() {
    for (auto& t : threads_) {
      t.join();
    }
    escritor_.join();
    terminada_ = true;
  }

  void falhou(std::exception_ptr e) {
    {
      std::lock_guard<std::mutex> trava(m_);
      if (!erro_) {
        erro_ = e;
      }
    }
    acorda();
  }

  void trabalha() {
    while (true) {
      std::pair<uint64_t, Entrada> item;
      {
        std::unique_lock<std::mutex> trava(m_);
        temEntrada_.wait(trava,
                         [this] { return erro_ || parar_ || fimEntrada_ || !fila_.empty(); });
        if (erro_ || parar_ || fila_.empty()) {
          return;
        }
        item = std::move(fila_.front());
        fila_.pop_front();
      }
      try {
        Resultado r = processa_(item.second);
        std::lock_guard<std::mutex> trava(m_);
        prontos_.emplace(item.first, std::move(r));
        temResultado_.notify_all();
      } catch (...) {
        falhou(std::current_exception());
        return;
      }
    }
  }

  void escreve() {
    while (true) {
      Resultado r;
      {
        std::unique_lock<std::mutex> trava(m_);
        temResultado_.wait(trava, [this] {
          return erro_ || parar_ || prontos_.count(proximoGravar_) ||
                 (fimEntrada_ && proximoGravar_ == proximoEnvio_);
        });
        if (erro_ || parar_ || !prontos_.count(proximoGravar_)) {
          return;
        }
        auto it = prontos_.find(proximoGravar_);
        r = std::move(it->second);
        prontos_.erase(it);
      }
      try {
        grava_(r);
      } catch (...) {
        falhou(std::current_exception());
        return;
      }
      {
        std::lock_guard<std::mutex> trava(m_);
        ++proximoGravar_;
      }
      espaco_.notify_all();
      temResultado_.notify_all();
    }
  }

  const size_t maximo_;
  std::function<Resultado(Entrada&)> processa_;
  std::function<void(Resultado&)> grava_;
  std::mutex m_;
  std::condition_variable temEntrada_, temResultado_, espaco_;
  std::deque<std::pair<uint64_t, Entrada>> fila_;
  std::map<uint64_t, Resultado> prontos_;
  uint64_t proximoEnvio_ = 0;
  uint64_t proximoGravar_ = 0;
  bool fimEntrada_ = false;
  bool parar_ = false;
  bool terminada_ = false;
  std::exception_ptr erro_;
  std::vector<std::thread> threads_;
  std::thread escritor_;
};
