#pragma once
// A bounded pool of threads that run the server's route handlers, so that
// connections wait in the event loop without a thread each and only the
// requests being handled hold one. Threads start as work comes, up to the
// pool's size, and stay until the pool stops; tasks beyond them wait in
// line, the local user's (127.0.0.1) first, the others by turns of client
// address (FilaPorEndereco), so that one address's many tasks never pass
// another's one. No address can take every thread: the tasks of one other
// address run at most a few at a time (the rest wait in line without a
// thread), and some threads run only the local user's tasks. A task still
// in line at its deadline is refused instead, on the pool's watch thread,
// which never runs a task itself.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/fila_por_endereco.hpp"

namespace http {

// Starts a thread that runs `corpo`: std::thread's own start unless a test
// gives another (one that fails as the system can, with std::system_error).
using IniciaThread = std::function<std::thread(std::function<void()> corpo)>;

class Trabalhadores {
 public:
  struct Tarefa {
    std::function<void()> executa;
    std::string endereco;  // the client address whose request it runs
    // When it must have started: past it, `recusa` runs in its place (on
    // the pool's own watch thread, so it must be short). A task with a
    // deadline must have its refusal.
    std::chrono::steady_clock::time_point prazo = std::chrono::steady_clock::time_point::max();
    std::function<void()> recusa = nullptr;
  };

  // `maximo` threads for every address, `reservaLocal` more that run only
  // the local user's tasks, and at most `porEndereco` tasks of one other
  // address running at once (0: no such limit). `inicia` starts the pool's
  // threads (nullptr: std::thread).
  explicit Trabalhadores(std::size_t maximo, std::size_t reservaLocal = 0,
                         std::size_t porEndereco = 0, IniciaThread inicia = nullptr);
  ~Trabalhadores() { encerra(); }
  Trabalhadores(const Trabalhadores&) = delete;
  Trabalhadores& operator=(const Trabalhadores&) = delete;

  // Puts the task in line; once the pool has stopped, runs it on the
  // caller's thread. Neither of its functions may throw. When a thread
  // cannot be started for it, it stays in line if the pool has a thread
  // (which takes it in its turn), and otherwise the failure to start one
  // (std::system_error) is thrown. Throws std::invalid_argument for a task
  // with a deadline and no refusal. A task that makes it throw is neither
  // in line nor run nor refused: the caller answers for it.
  void agenda(Tarefa tarefa);
  // Stops the pool: the threads run every task still in line (the limit of
  // an address no longer applies), then end.
  void encerra();

  // Tasks running now, and in line.
  std::size_t emExecucao() const;
  std::size_t emEspera() const;

 private:
  struct Pendente {
    Tarefa tarefa;
    bool local = false;
    std::size_t numero = 0;  // tells this task from every other of the pool
  };
  bool proxima(Pendente& saida);
  std::size_t executaveis() const;
  void retiraDaFila(std::size_t numero);
  void termina(const Pendente& feita);
  void trabalha();
  void vigia();

  const std::size_t maximo_;
  const std::size_t reservaLocal_;
  const std::size_t porEndereco_;
  const IniciaThread inicia_;
  mutable std::mutex mutex_;
  std::condition_variable temTarefa_;
  std::condition_variable mudouPrazo_;
  std::deque<Pendente> locais_;
  FilaPorEndereco<Pendente> outros_;
  std::map<std::string, std::size_t, std::less<>> ativasPor_;
  std::size_t ativasOutros_ = 0;
  std::size_t ativas_ = 0;
  std::size_t agendadas_ = 0;
  std::vector<std::thread> threads_;
  std::size_t livres_ = 0;
  bool parando_ = false;
  std::thread vigia_;
};

}  // namespace http
