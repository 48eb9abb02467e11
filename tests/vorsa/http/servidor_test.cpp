// The HTTP server against hostile clients: idle and half-sent connections,
// one address holding many connections, bodies beyond the memory budget, a
// client that leaves while its request runs, and the lock not waited for
// past a request's deadline.
#include "http/servidor.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "apoio/cliente_http.hpp"
#include "apoio/espera.hpp"
#include "http/aplicacao.hpp"

namespace {

using http::Requisicao;
using http::Resposta;
using http::Trava;
using Relogio = std::chrono::steady_clock;

// A TCP connection to 127.0.0.1:porta from the local address `origem`.
class Conexao {
 public:
  Conexao(unsigned porta, const char* origem) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, origem, &local.sin_addr);
    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(static_cast<uint16_t>(porta));
    inet_pton(AF_INET, "127.0.0.1", &destino.sin_addr);
    conectada_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                 ::connect(fd_, reinterpret_cast<sockaddr*>(&destino), sizeof destino) == 0;
  }
  ~Conexao() { fecha(); }
  Conexao(const Conexao&) = delete;
  Conexao& operator=(const Conexao&) = delete;

  bool conectada() const { return conectada_; }
  void envia(const std::string& s) const { (void)::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
  // True once the server has closed its end (waiting at most `espera`).
  bool fechadaPeloServidor(std::chrono::milliseconds espera) const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(espera.count())) <= 0) {
      return false;
    }
    char buf[4096];
    while (true) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        return true;
      }
      if (n < 0) {
        return false;
      }
    }
  }
  void fecha() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_;
  bool conectada_ = false;
};

using apoio::esperaQue;

struct Servidor {
  http::TravaBanco trava;
  http::Aplicacao app{"/vorsa/", trava};
  std::unique_ptr<http::Servidor> servidor;
  void inicia(const http::LimitesConexao& limites = {}) {
    servidor = std::make_unique<http::Servidor>(app, "127.0.0.1", 0, limites);
  }
  unsigned porta() const { return servidor->porta(); }
};

Resposta ok(const Requisicao&) { return Resposta::texto("ok"); }

TEST(ServidorHttp, OneAddressCannotTakeEveryConnection) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur < 4096 && lim.rlim_max >= 4096) {
    lim.rlim_cur = 4096;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  Servidor s;
  s.app.registra({{"ok"}, {"GET"}, "ok", "", Trava::nao, ok});
  s.inicia({.tempoLimite = 600, .maximo = 1000, .porEndereco = 50});

  // 1,100 connections from one address that send nothing.
  std::vector<std::unique_ptr<Conexao>> ociosas;
  for (int i = 0; i < 1100; ++i) {
    ociosas.push_back(std::make_unique<Conexao>(s.porta(), "127.0.0.2"));
    ASSERT_TRUE(ociosas.back()->conectada()) << i;
  }
  // The server keeps 50 of them and closes the others as they come.
  std::size_t fechadas = 0;
  ASSERT_TRUE(esperaQue([&] {
    fechadas = 0;
    for (const auto& c : ociosas) {
      fechadas += c->fechadaPeloServidor(std::chrono::milliseconds(0)) ? 1 : 0;
    }
    return fechadas >= 1050;
  })) << fechadas;
  EXPECT_EQ(fechadas, 1050u);

  // Another address is served meanwhile, again and again.
  for (int i = 0; i < 20; ++i) {
    auto r = pede(s.porta(), "/vorsa/ok");
    ASSERT_EQ(r.status, 200) << r.erro;
  }
  // The address at its limit is not.
  PedidoHttp daMesma;
  daMesma.caminho = "/vorsa/ok";
  daMesma.origem = "127.0.0.2";
  EXPECT_EQ(pede(s.porta(), daMesma).status, 0);
}

TEST(ServidorHttp, IdleAndHalfSentConnectionsAreClosedAtTheTimeout) {
  Servidor s;
  s.app.registra({{"ok"}, {"GET"}, "ok", "", Trava::nao, ok});
  s.inicia({.tempoLimite = 1, .maximo = 100, .porEndereco = 10});
  Conexao muda(s.porta(), "127.0.0.1");
  Conexao meia(s.porta(), "127.0.0.1");
  Conexao corpoPela(s.porta(), "127.0.0.1");
  meia.envia("GET /vorsa/ok HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  corpoPela.envia("POST /vorsa/ok HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nabc");
  for (const Conexao* c : {&muda, &meia, &corpoPela}) {
    EXPECT_TRUE(esperaQue([c] { return c->fechadaPeloServidor(std::chrono::milliseconds(0)); }));
  }
  EXPECT_EQ(pede(s.porta(), "/vorsa/ok").status, 200);
}

TEST(ServidorHttp, AnAnswerThatTakesLongerThanTheTimeoutStillComes) {
  Servidor s;
  s.app.registra({{"lenta"}, {"GET"}, "lenta", "", Trava::nao, [](const Requisicao&) {
                    // Busy for twice the idle timeout: the connection is not idle.
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    return Resposta::texto("fim");
                  }});
  s.inicia({.tempoLimite = 1, .maximo = 100, .porEndereco = 10});
  auto r = pede(s.porta(), "/vorsa/lenta");
  EXPECT_EQ(r.status, 200) << r.erro;
  EXPECT_EQ(r.corpo, "fim");
}

TEST(ServidorHttp, BodiesBeyondTheMemoryBudgetAnswer503) {
  Servidor s;
  s.app.registra({{"envia"}, {"POST"}, "envia", "", Trava::nao, [](const Requisicao& r) {
                    return Resposta::texto(std::to_string(r.corpo.size()));
                  }});
  // Each body holds twice its bytes (the body and its decoded form).
  s.app.defineMemoria(1 << 20, 1 << 20);
  s.inicia();
  struct Caso {
    std::size_t bytes;
    bool chunked;
    long status;
  };
  const Caso casos[] = {
      {400 * 1024, false, 200},
      {600 * 1024, false, 503},
      {400 * 1024, true, 200},
      {600 * 1024, true, 503},
  };
  // A request's reservation is given back when the server has finished
  // with its connection, which may come just after its client has the answer.
  auto livre = [&] { return s.app.orcamentoCorpos().emUso() == 0; };
  for (const Caso& c : casos) {
    ASSERT_TRUE(esperaQue(livre));
    PedidoHttp p;
    p.metodo = "POST";
    p.caminho = "/vorsa/envia";
    p.corpo = std::string(c.bytes, 'x');
    p.chunked = c.chunked;
    auto r = pede(s.porta(), p);
    EXPECT_EQ(r.status, c.status) << c.bytes << " " << c.chunked << " " << r.erro;
    if (c.status == 503) {
      EXPECT_EQ(r.corpo, "Servidor ocupado: tente de novo em instantes.");
      EXPECT_EQ(r.cabecalhos["retry-after"], "10");
    }
  }
  EXPECT_TRUE(esperaQue(livre));
}

TEST(ServidorHttp, AHandlerLearnsThatItsClientHasLeft) {
  Servidor s;
  std::atomic<bool> dentro{false};
  std::atomic<bool> soube{false};
  s.app.registra({{"longa"}, {"GET"}, "longa", "", Trava::sim, [&](const Requisicao& r) {
                    dentro = true;
                    auto fim = Relogio::now() + std::chrono::minutes(1);
                    while (!r.desistiu() && Relogio::now() < fim) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    soube = r.desistiu();
                    return Resposta::texto("fim");
                  }});
  s.inicia();
  Conexao c(s.porta(), "127.0.0.1");
  c.envia("GET /vorsa/longa HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(esperaQue([&] { return dentro.load(); }));
  c.fecha();
  // The lock is free as soon as the handler has seen it.
  ASSERT_TRUE(esperaQue([&] {
    if (!s.trava.tentaAte(Relogio::now())) {
      return false;
    }
    s.trava.unlock();
    return true;
  }));
  EXPECT_TRUE(soube.load());
}

TEST(ServidorHttp, TheLockIsNotWaitedForPastTheDeadline) {
  Servidor s;
  s.app.registra({{"guardada"}, {"GET"}, "guardada", "", Trava::sim, ok});
  s.app.registra({{"livre"}, {"GET"}, "livre", "", Trava::nao, ok});
  s.app.defineTempoLimite(std::chrono::milliseconds(300));
  s.inicia();
  s.trava.lock();
  auto r = pede(s.porta(), "/vorsa/guardada");
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.corpo, "Servidor ocupado: tente de novo em instantes.");
  EXPECT_EQ(pede(s.porta(), "/vorsa/livre").status, 200);
  s.trava.unlock();
  EXPECT_EQ(pede(s.porta(), "/vorsa/guardada").status, 200);
}

}  // namespace
