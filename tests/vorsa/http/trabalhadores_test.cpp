// The handlers' pool: no address takes every thread, the local user has
// threads of its own, the others' tasks wait in line by turns of address, a
// task still in line at its deadline is refused without running (and none
// gets in without its refusal), and a task for which no thread can be
// started waits for a running one or goes back to the caller.
#include "http/trabalhadores.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "apoio/espera.hpp"

namespace {

using apoio::esperaQue;
using Relogio = std::chrono::steady_clock;

// Holds every task that enters it until it opens, and counts who is inside.
class Portao {
 public:
  void entra(const std::string& endereco) {
    std::unique_lock<std::mutex> guarda(mutex_);
    ++dentro_[endereco];
    mudou_.notify_all();
    mudou_.wait(guarda, [this] { return aberto_; });
    --dentro_[endereco];
  }
  void abre() {
    std::lock_guard<std::mutex> guarda(mutex_);
    aberto_ = true;
    mudou_.notify_all();
  }
  int dentro(const std::string& endereco) {
    std::lock_guard<std::mutex> guarda(mutex_);
    return dentro_[endereco];
  }

 private:
  std::mutex mutex_;
  std::condition_variable mudou_;
  std::map<std::string, int> dentro_;
  bool aberto_ = false;
};

TEST(Trabalhadores, NoAddressTakesEveryThreadAndTheLocalUserHasItsOwn) {
  Portao portao;
  std::atomic<int> feitas{0};
  {
    // 4 threads for all, 1 more for the local user, 2 tasks of one address at once.
    http::Trabalhadores pool(4, 1, 2);
    auto tarefa = [&](const std::string& endereco) {
      return http::Trabalhadores::Tarefa{.executa =
                                             [&, endereco] {
                                               portao.entra(endereco);
                                               ++feitas;
                                             },
                                         .endereco = endereco};
    };
    for (int i = 0; i < 5; ++i) {
      pool.agenda(tarefa("127.0.0.2"));
    }
    ASSERT_TRUE(esperaQue([&] { return portao.dentro("127.0.0.2") == 2; }));
    // Its others wait in line while another address is served.
    pool.agenda(tarefa("127.0.0.3"));
    pool.agenda(tarefa("127.0.0.3"));
    ASSERT_TRUE(esperaQue([&] { return portao.dentro("127.0.0.3") == 2; }));
    EXPECT_EQ(pool.emExecucao(), 4u);
    EXPECT_EQ(pool.emEspera(), 3u);
    // Every thread for all is taken: a third address waits, the local user
    // runs on its own thread.
    pool.agenda(tarefa("127.0.0.4"));
    pool.agenda(tarefa("127.0.0.1"));
    ASSERT_TRUE(esperaQue([&] { return portao.dentro("127.0.0.1") == 1; }));
    EXPECT_EQ(portao.dentro("127.0.0.2"), 2);
    EXPECT_EQ(portao.dentro("127.0.0.4"), 0);
    portao.abre();
    ASSERT_TRUE(esperaQue([&] { return feitas.load() == 9; }));
  }
  EXPECT_EQ(feitas.load(), 9);
}

TEST(Trabalhadores, ATaskStillInLineAtItsDeadlineIsRefusedWithoutRunning) {
  Portao portao;
  std::atomic<int> executadas{0};
  std::atomic<int> recusadas{0};
  http::Trabalhadores pool(4, 0, 1);
  pool.agenda({.executa = [&] { portao.entra("127.0.0.2"); }, .endereco = "127.0.0.2"});
  ASSERT_TRUE(esperaQue([&] { return portao.dentro("127.0.0.2") == 1; }));
  // Behind the first, the address's others wait; at their deadline they are
  // refused, while the first still runs.
  for (int i = 0; i < 3; ++i) {
    pool.agenda({.executa = [&] { ++executadas; },
                 .endereco = "127.0.0.2",
                 .prazo = Relogio::now() + std::chrono::milliseconds(100),
                 .recusa = [&] { ++recusadas; }});
  }
  EXPECT_TRUE(esperaQue([&] { return recusadas.load() == 3; }));
  EXPECT_EQ(portao.dentro("127.0.0.2"), 1);
  EXPECT_EQ(pool.emEspera(), 0u);
  portao.abre();
  pool.encerra();
  EXPECT_EQ(executadas.load(), 0);
}

TEST(Trabalhadores, TasksInLineTakeTurnsByAddress) {
  Portao portao;
  std::mutex m;
  std::vector<std::string> ordem;
  http::Trabalhadores pool(1);
  pool.agenda({.executa = [&] { portao.entra("127.0.0.9"); }, .endereco = "127.0.0.9"});
  ASSERT_TRUE(esperaQue([&] { return portao.dentro("127.0.0.9") == 1; }));
  for (const char* endereco :
       {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.3"}) {
    pool.agenda({.executa =
                     [&, endereco] {
                       std::lock_guard<std::mutex> g(m);
                       ordem.emplace_back(endereco);
                     },
                 .endereco = endereco});
  }
  EXPECT_EQ(pool.emEspera(), 6u);
  portao.abre();
  pool.encerra();
  EXPECT_EQ(ordem, (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.2",
                                             "127.0.0.3", "127.0.0.2"}));
}

TEST(Trabalhadores, ATaskWithADeadlineButNoRefusalIsNotTaken) {
  std::atomic<int> executadas{0};
  http::Trabalhadores pool(2);
  EXPECT_THROW(pool.agenda({.executa = [&] { ++executadas; },
                            .endereco = "127.0.0.2",
                            .prazo = Relogio::now() + std::chrono::hours(1)}),
               std::invalid_argument);
  EXPECT_EQ(pool.emEspera(), 0u);
  pool.encerra();
  EXPECT_EQ(executadas.load(), 0);
}

// Starts threads until `falha` is set, then fails as the system does when
// it has no room for another.
http::IniciaThread iniciaAte(std::atomic<bool>& falha) {
  return [&falha](std::function<void()> corpo) {
    if (falha) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::move(corpo));
  };
}

TEST(Trabalhadores, ATaskForWhichNoThreadStartsWaitsForARunningOneOrGoesBackToTheCaller) {
  Portao portao;
  std::atomic<bool> falha{false};
  std::atomic<int> feitas{0};
  {
    http::Trabalhadores pool(4, 0, 0, iniciaAte(falha));
    pool.agenda({.executa = [&] { portao.entra("127.0.0.2"); }, .endereco = "127.0.0.2"});
    ASSERT_TRUE(esperaQue([&] { return portao.dentro("127.0.0.2") == 1; }));
    falha = true;
    // The pool's one thread is busy: the task waits for it.
    pool.agenda({.executa = [&] { ++feitas; }, .endereco = "127.0.0.1"});
    EXPECT_EQ(pool.emEspera(), 1u);
    portao.abre();
    EXPECT_TRUE(esperaQue([&] { return feitas.load() == 1; }));
  }
  // A pool without a thread leaves the task to the caller: neither in line nor
  // run, nor refused.
  std::atomic<int> recusadas{0};
  http::Trabalhadores vazio(4, 0, 0, iniciaAte(falha));
  EXPECT_THROW(vazio.agenda({.executa = [&] { ++feitas; },
                             .endereco = "127.0.0.2",
                             .prazo = Relogio::now() + std::chrono::hours(1),
                             .recusa = [&] { ++recusadas; }}),
               std::system_error);
  EXPECT_EQ(vazio.emEspera(), 0u);
  vazio.encerra();
  EXPECT_EQ(feitas.load(), 1);
  EXPECT_EQ(recusadas.load(), 0);
}

}  // namespace
