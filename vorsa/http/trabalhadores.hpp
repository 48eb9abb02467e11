#pragma once
// A bounded pool of threads that run the server's route handlers, so that
// connections wait in the event loop without a thread each and only the
// requests being handled hold one. Threads start as work comes, up to the
// pool's size, and stay until the pool stops; tasks beyond them wait in
// line, the local user's first.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace http {

enum class Prioridade { normal, primeiro };

class Trabalhadores {
 public:
  explicit Trabalhadores(std::size_t maximo);
  ~Trabalhadores() { encerra(); }
  Trabalhadores(const Trabalhadores&) = delete;
  Trabalhadores& operator=(const Trabalhadores&) = delete;

  // Puts `tarefa` in line (at its front for Prioridade::primeiro); once the
  // pool has stopped, runs it on the caller's thread. A task must not throw.
  void agenda(std::function<void()> tarefa, Prioridade prioridade = Prioridade::normal);
  // Stops the pool: the threads run every task still in line, then end.
  void encerra();

 private:
  void trabalha();
  const std::size_t maximo_;
  mutable std::mutex mutex_;
  std::condition_variable temTarefa_;
  std::deque<std::function<void()>> fila_;
  std::vector<std::thread> threads_;
  std::size_t livres_ = 0;
  bool parando_ = false;
};

}  // namespace http
