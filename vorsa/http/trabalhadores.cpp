#include "http/trabalhadores.hpp"

#include <utility>

namespace http {

Trabalhadores::Trabalhadores(std::size_t maximo) : maximo_(maximo == 0 ? 1 : maximo) {}

void Trabalhadores::encerra() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guarda(mutex_);
    parando_ = true;
    threads.swap(threads_);
  }
  temTarefa_.notify_all();
  for (std::thread& t : threads) {
    t.join();
  }
}

void Trabalhadores::agenda(std::function<void()> tarefa, Prioridade prioridade) {
  {
    std::unique_lock<std::mutex> guarda(mutex_);
    if (parando_) {
      guarda.unlock();
      tarefa();
      return;
    }
    if (prioridade == Prioridade::primeiro) {
      fila_.push_front(std::move(tarefa));
    } else {
      fila_.push_back(std::move(tarefa));
    }
    if (livres_ < fila_.size() && threads_.size() < maximo_) {
      threads_.emplace_back([this] { trabalha(); });
      ++livres_;
    }
  }
  temTarefa_.notify_one();
}

void Trabalhadores::trabalha() {
  std::unique_lock<std::mutex> guarda(mutex_);
  while (true) {
    temTarefa_.wait(guarda, [this] { return parando_ || !fila_.empty(); });
    if (fila_.empty()) {
      return;  // stopping, and nothing left in line
    }
    std::function<void()> tarefa = std::move(fila_.front());
    fila_.pop_front();
    --livres_;
    guarda.unlock();
    tarefa();
    guarda.lock();
    ++livres_;
  }
}

}  // namespace http
