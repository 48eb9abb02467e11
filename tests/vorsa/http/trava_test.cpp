// The database lock's order and the local user's place in it: the local
// user's requests first, the others by turns of address, the lock handed
// straight to the next in line; a request of another address that holds it
// stopped at its next check once the local user waits, and answered 503 as
// such, while one that finished unstopped keeps its answer and a local
// user's request is never stopped for another's. Over the server on
// loopback, each client from an address of its own (127.0.0.x).
#include "http/trava.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apoio/cliente_http.hpp"
#include "apoio/espera.hpp"
#include "http/aplicacao.hpp"
#include "http/servidor.hpp"

namespace {

using apoio::esperaQue;
using http::Requisicao;
using http::Resposta;
using http::Trava;
using Relogio = std::chrono::steady_clock;

constexpr const char* kOcupadoComLocal =
    "Servidor ocupado com o usuário local: tente de novo em instantes.";

// Threads that each wait for the lock as a request of one address (for a
// minute at most), in the order they are started (each is in line before
// the next starts), and note the order in which they get it; each gives it
// back at once.
class Fila {
 public:
  explicit Fila(http::TravaBanco& trava) : trava_(trava) {}
  ~Fila() { junta(); }
  // `nome` is "<address>#<n>".
  void entra(const std::string& nome) {
    const std::size_t antes = trava_.emEspera();
    fios_.emplace_back([this, nome] {
      const bool tomou = trava_.tentaAte(Relogio::now() + std::chrono::minutes(1), nullptr,
                                         nome.substr(0, nome.find('#')));
      {
        std::lock_guard<std::mutex> g(m_);
        ordem_.push_back(tomou ? nome : "(recusado) " + nome);
      }
      if (tomou) {
        trava_.unlock();
      }
    });
    ASSERT_TRUE(esperaQue([&] { return trava_.emEspera() == antes + 1; }));
  }
  std::vector<std::string> ordem() {
    junta();
    return ordem_;
  }

 private:
  void junta() {
    for (std::thread& f : fios_) {
      f.join();
    }
    fios_.clear();
  }
  http::TravaBanco& trava_;
  std::mutex m_;
  std::vector<std::string> ordem_;
  std::vector<std::thread> fios_;
};

TEST(TravaBanco, TheLocalUserGoesFirstAndTheOthersTakeTurnsByAddress) {
  http::TravaBanco trava;
  trava.lock();  // as the local user
  Fila fila(trava);
  for (const char* nome :
       {"127.0.0.2#1", "127.0.0.2#2", "127.0.0.2#3", "127.0.0.3#1", "127.0.0.1#1", "127.0.0.4#1",
        "127.0.0.2#4", "127.0.0.1#2", "127.0.0.3#2"}) {
    fila.entra(nome);
  }
  // The holder is the local user: nobody is asked to give way.
  EXPECT_FALSE(trava.deveCeder());
  trava.unlock();
  EXPECT_EQ(fila.ordem(), (std::vector<std::string>{"127.0.0.1#1", "127.0.0.1#2", "127.0.0.2#1",
                                                    "127.0.0.3#1", "127.0.0.4#1", "127.0.0.2#2",
                                                    "127.0.0.3#2", "127.0.0.2#3", "127.0.0.2#4"}));
}

TEST(TravaBanco, ItGoesStraightToTheNextInLineAndNobodyWhoComesLaterTakesIt) {
  http::TravaBanco trava;
  ASSERT_TRUE(trava.tentaAte(Relogio::time_point::max(), nullptr, "127.0.0.2"));
  std::atomic<bool> tomou{false};
  std::atomic<bool> devolve{false};
  std::thread espera([&] {
    tomou = trava.tentaAte(Relogio::now() + std::chrono::minutes(1), nullptr, "127.0.0.3");
    EXPECT_TRUE(esperaQue([&] { return devolve.load(); }));
    if (tomou) {
      trava.unlock();
    }
  });
  EXPECT_TRUE(esperaQue([&] { return trava.emEspera() == 1; }));
  trava.unlock();
  // Given back, it is the waiting request's already: one that comes now
  // does not take it, whoever it is.
  EXPECT_FALSE(trava.tentaAte(Relogio::now(), nullptr, "127.0.0.1"));
  EXPECT_FALSE(trava.tentaAte(Relogio::now(), nullptr, "127.0.0.4"));
  EXPECT_TRUE(esperaQue([&] { return tomou.load(); }));
  devolve = true;
  espera.join();
  EXPECT_TRUE(trava.tentaAte(Relogio::now(), nullptr, "127.0.0.4"));
  trava.unlock();
}

TEST(TravaBanco, OnlyARemoteHolderIsAskedToGiveWayAndOnlyToTheLocalUser) {
  struct Caso {
    const char* dono;
    bool bCede;
  };
  for (const Caso& c : {Caso{"127.0.0.2", true}, Caso{"127.0.0.1", false}}) {
    SCOPED_TRACE(c.dono);
    http::TravaBanco trava;
    ASSERT_TRUE(trava.tentaAte(Relogio::time_point::max(), nullptr, c.dono));
    Fila fila(trava);
    fila.entra("127.0.0.3#1");
    EXPECT_FALSE(trava.deveCeder());  // another address waits: no reason to give way
    // A request that only tries, its deadline past, joins no line.
    EXPECT_FALSE(trava.tentaAte(Relogio::now(), nullptr, "127.0.0.1"));
    EXPECT_FALSE(trava.deveCeder());
    fila.entra("127.0.0.1#1");
    EXPECT_EQ(trava.deveCeder(), c.bCede);
    trava.unlock();
    EXPECT_EQ(fila.ordem(), (std::vector<std::string>{"127.0.0.1#1", "127.0.0.3#1"}));
    EXPECT_FALSE(trava.deveCeder());
  }
}

TEST(TravaBanco, AWaiterLeavesTheLineWhenItsClientLeavesOrItsDeadlinePasses) {
  http::TravaBanco trava;
  ASSERT_TRUE(trava.tentaAte(Relogio::time_point::max(), nullptr, "127.0.0.2"));
  // The local user's client leaves: the holder need not give way any more.
  std::atomic<bool> saiu{false};
  std::atomic<int> tomou{-1};
  std::thread local([&] {
    tomou = trava.tentaAte(
        Relogio::time_point::max(), [&] { return saiu.load(); }, "127.0.0.1");
  });
  EXPECT_TRUE(esperaQue([&] { return trava.deveCeder(); }));
  saiu = true;
  local.join();
  EXPECT_EQ(tomou.load(), 0);
  EXPECT_EQ(trava.emEspera(), 0u);
  EXPECT_FALSE(trava.deveCeder());
  // Another's deadline passes while it waits.
  EXPECT_FALSE(
      trava.tentaAte(Relogio::now() + std::chrono::milliseconds(100), nullptr, "127.0.0.3"));
  EXPECT_EQ(trava.emEspera(), 0u);
  // Neither took the lock with it: given back, it is free.
  trava.unlock();
  EXPECT_TRUE(trava.tentaAte(Relogio::now(), nullptr, "127.0.0.3"));
  trava.unlock();
}

// The server over an application of its own, on a free port of 127.0.0.1.
struct Servidor {
  http::TravaBanco trava;
  http::Aplicacao app{"/vorsa/", trava};
  std::unique_ptr<http::Servidor> servidor;
  void inicia() { servidor = std::make_unique<http::Servidor>(app, "127.0.0.1", 0); }
  unsigned porta() const { return servidor->porta(); }
  RespostaHttp pede(const std::string& caminho, const std::string& origem) const {
    PedidoHttp p;
    p.caminho = "/vorsa/" + caminho;
    p.origem = origem;
    return ::pede(porta(), p);
  }
};

// A route under the lock whose handler stays until the test opens the gate
// or (when it asks) its stop test answers true; it notes who came in, how
// often it asked and whether it was told to stop.
class Portao {
 public:
  enum class Pergunta { nao, sim };
  enum class AoParar { responde, lanca };

  http::Rota rota(const std::string& nome, Pergunta pergunta, AoParar aoParar = AoParar::responde) {
    return {{nome}, {"GET"}, nome, "", Trava::sim, [this, pergunta, aoParar](const Requisicao& r) {
              std::unique_lock<std::mutex> g(m_);
              entradas_.push_back(r.enderecoRemoto);
              mudou_.notify_all();
              bool parou = false;
              while (!aberto_ && !parou) {
                if (pergunta == Pergunta::sim) {
                  g.unlock();
                  parou = r.desistiu();
                  g.lock();
                  ++perguntas_;
                  parouAlgumaVez_ = parouAlgumaVez_ || parou;
                  mudou_.notify_all();
                }
                // Looks again at the stop test as the engine's checks do.
                mudou_.wait_for(g, std::chrono::milliseconds(10));
              }
              if (parou && aoParar == AoParar::lanca) {
                throw std::runtime_error("interrompida");
              }
              return Resposta::texto(parou ? "parou" : "fim");
            }};
  }
  void abre() {
    std::lock_guard<std::mutex> g(m_);
    aberto_ = true;
    mudou_.notify_all();
  }
  bool esperaEntradas(std::size_t n) {
    std::unique_lock<std::mutex> g(m_);
    return mudou_.wait_for(g, std::chrono::minutes(1), [&] { return entradas_.size() >= n; });
  }
  bool esperaPerguntas(int n) {
    std::unique_lock<std::mutex> g(m_);
    return mudou_.wait_for(g, std::chrono::minutes(1), [&] { return perguntas_ >= n; });
  }
  int perguntas() {
    std::lock_guard<std::mutex> g(m_);
    return perguntas_;
  }
  bool parouAlgumaVez() {
    std::lock_guard<std::mutex> g(m_);
    return parouAlgumaVez_;
  }
  std::vector<std::string> entradas() {
    std::lock_guard<std::mutex> g(m_);
    return entradas_;
  }

 private:
  std::mutex m_;
  std::condition_variable mudou_;
  bool aberto_ = false;
  std::vector<std::string> entradas_;
  int perguntas_ = 0;
  bool parouAlgumaVez_ = false;
};

// A test's client threads: when it ends, however it ends, the gate opens
// and each is waited for.
class Clientes {
 public:
  explicit Clientes(Portao& portao) : portao_(portao) {}
  ~Clientes() { junta(); }
  Clientes(const Clientes&) = delete;
  Clientes& operator=(const Clientes&) = delete;
  template <class F>
  void inicia(F f) {
    fios_.emplace_back(std::move(f));
  }
  void junta() {
    portao_.abre();
    for (std::thread& f : fios_) {
      f.join();
    }
    fios_.clear();
  }

 private:
  Portao& portao_;
  std::vector<std::thread> fios_;
};

Resposta ok(const Requisicao&) { return Resposta::texto("ok"); }

TEST(TravaNasRotas, RemoteWorkIsStoppedForTheLocalUserWhateverTheOthersSend) {
  Portao portao;
  Servidor s;
  s.app.registra(portao.rota("longa", Portao::Pergunta::sim));
  s.app.registra({{"rapida"}, {"GET"}, "rapida", "", Trava::sim, ok});
  s.inicia();
  // Four addresses, two long requests each: one holds the lock, the other
  // seven wait for it.
  std::mutex m;
  std::vector<RespostaHttp> respostas;
  Clientes remotos(portao);
  for (int i = 0; i < 8; ++i) {
    remotos.inicia([&, i] {
      RespostaHttp r = s.pede("longa", "127.0.0." + std::to_string(2 + i % 4));
      std::lock_guard<std::mutex> g(m);
      respostas.push_back(r);
    });
  }
  ASSERT_TRUE(portao.esperaEntradas(1));
  ASSERT_TRUE(esperaQue([&] { return s.trava.emEspera() == 7; }));
  // The local user is served while the gate of the long requests is shut.
  RespostaHttp local = s.pede("rapida", "127.0.0.1");
  EXPECT_EQ(local.status, 200);
  EXPECT_EQ(local.corpo, "ok");
  ASSERT_TRUE(esperaQue([&] {
    std::lock_guard<std::mutex> g(m);
    return !respostas.empty();
  }));
  {
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(respostas[0].status, 503);
    EXPECT_EQ(respostas[0].corpo, kOcupadoComLocal);
    EXPECT_EQ(respostas[0].cabecalhos["retry-after"], "10");
  }
  // The others were not stopped for it: they keep their turn and answer.
  remotos.junta();
  std::map<long, int> status;
  for (const RespostaHttp& r : respostas) {
    ++status[r.status];
  }
  EXPECT_EQ(status, (std::map<long, int>{{200, 7}, {503, 1}}));
}

TEST(TravaNasRotas, AStoppedRemoteRequestAnswersBusyWhateverItsHandlerMadeOfIt) {
  for (Portao::AoParar aoParar : {Portao::AoParar::responde, Portao::AoParar::lanca}) {
    SCOPED_TRACE(aoParar == Portao::AoParar::responde ? "responde" : "lança");
    Portao portao;
    Servidor s;
    s.app.registra(portao.rota("longa", Portao::Pergunta::sim, aoParar));
    s.app.registra({{"rapida"}, {"GET"}, "rapida", "", Trava::sim, ok});
    s.inicia();
    RespostaHttp remota;
    Clientes remoto(portao);
    remoto.inicia([&] { remota = s.pede("longa", "127.0.0.2"); });
    ASSERT_TRUE(portao.esperaEntradas(1));
    EXPECT_EQ(s.pede("rapida", "127.0.0.1").status, 200);
    remoto.junta();
    EXPECT_EQ(remota.status, 503);
    EXPECT_EQ(remota.corpo, kOcupadoComLocal);
  }
}

TEST(TravaNasRotas, ARemoteRequestThatFinishesUnstoppedKeepsItsAnswer) {
  Portao portao;
  Servidor s;
  // This handler never asks: the local user waits until it is done.
  s.app.registra(portao.rota("longa", Portao::Pergunta::nao));
  s.app.registra({{"rapida"}, {"GET"}, "rapida", "", Trava::sim, ok});
  s.inicia();
  RespostaHttp remota;
  RespostaHttp local;
  Clientes clientes(portao);
  clientes.inicia([&] { remota = s.pede("longa", "127.0.0.2"); });
  ASSERT_TRUE(portao.esperaEntradas(1));
  clientes.inicia([&] { local = s.pede("rapida", "127.0.0.1"); });
  ASSERT_TRUE(esperaQue([&] { return s.trava.deveCeder(); }));
  clientes.junta();
  EXPECT_EQ(remota.status, 200);
  EXPECT_EQ(remota.corpo, "fim");
  EXPECT_EQ(local.status, 200);
}

TEST(TravaNasRotas, TheLocalUserIsNeverStoppedForItsOwnOtherRequest) {
  Portao portao;
  Servidor s;
  s.app.registra(portao.rota("longa", Portao::Pergunta::sim));
  s.app.registra({{"rapida"}, {"GET"}, "rapida", "", Trava::sim, ok});
  s.inicia();
  RespostaHttp primeira;
  RespostaHttp segunda;
  Clientes clientes(portao);
  clientes.inicia([&] { primeira = s.pede("longa", "127.0.0.1"); });
  ASSERT_TRUE(portao.esperaEntradas(1));
  clientes.inicia([&] { segunda = s.pede("rapida", "127.0.0.1"); });
  ASSERT_TRUE(esperaQue([&] { return s.trava.emEspera() == 1; }));
  // Asked while the other waits, the stop test still answers false.
  ASSERT_TRUE(portao.esperaPerguntas(portao.perguntas() + 2));
  clientes.junta();
  EXPECT_FALSE(portao.parouAlgumaVez());
  EXPECT_EQ(primeira.status, 200);
  EXPECT_EQ(primeira.corpo, "fim");
  EXPECT_EQ(segunda.status, 200);
}

TEST(TravaNasRotas, RemoteRequestsTakeTheLockByTurnsOfAddress) {
  Portao portao;
  Servidor s;
  s.app.registra(portao.rota("longa", Portao::Pergunta::nao));
  s.inicia();
  portao.abre();
  Clientes clientes(portao);
  std::unique_lock<http::TravaBanco> presa(s.trava);
  // Two requests of one address wait, then one of another.
  for (const char* origem : {"127.0.0.2", "127.0.0.2", "127.0.0.3"}) {
    const std::size_t antes = s.trava.emEspera();
    clientes.inicia([&s, origem] { EXPECT_EQ(s.pede("longa", origem).status, 200); });
    ASSERT_TRUE(esperaQue([&] { return s.trava.emEspera() == antes + 1; }));
  }
  presa.unlock();
  clientes.junta();
  EXPECT_EQ(portao.entradas(), (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.2"}));
}

}  // namespace
