// The HTTP server against hostile clients: idle and half-sent connections,
// one address holding many connections, bodies beyond the memory budget, a
// client that leaves while its request runs, the lock not waited for past a
// request's deadline, and a request that no handler thread can take.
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
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "apoio/cliente_http.hpp"
#include "apoio/espera.hpp"
#include "config/console.hpp"
#include "http/aplicacao.hpp"
#include "http/linha_mhd.hpp"
#include "http/orcamento.hpp"

namespace {

using http::Requisicao;
using http::Resposta;
using http::Trava;
using Relogio = std::chrono::steady_clock;

// A TCP connection to 127.0.0.1:porta from the local address `origem`.
class Conexao {
 public:
  // `portaOrigem` 0 takes an ephemeral port.
  Conexao(unsigned porta, const char* origem, uint16_t portaOrigem = 0)
      : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(portaOrigem);
    inet_pton(AF_INET, origem, &local.sin_addr);
    if (portaOrigem != 0) {
      int sim = 1;
      ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    }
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
  // The answer's first line, once it has come (waiting at most a minute);
  // "" when the server closed or nothing came.
  std::string linhaDeStatus() const {
    const std::string lido =
        leAte([](const std::string& l) { return l.find("\r\n") != std::string::npos; });
    return lido.substr(0, lido.find("\r\n"));
  }
  // Everything the server sends until it closes (waiting at most a minute).
  std::string respostaInteira() const {
    return leAte([](const std::string&) { return false; });
  }
  void fecha() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  // What the server sends until `bastou` holds for it, the server closes or a
  // minute has passed.
  std::string leAte(const std::function<bool(const std::string&)>& bastou) const {
    std::string lido;
    const auto fim = Relogio::now() + std::chrono::minutes(1);
    while (!bastou(lido) && Relogio::now() < fim) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        continue;
      }
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        break;
      }
      lido.append(buf, static_cast<std::size_t>(n));
    }
    return lido;
  }
  int fd_;
  bool conectada_ = false;
};

using apoio::esperaQue;

// Many connections from `origem`, each from a port of its own below the
// system's range of ephemeral ports, so that they take none of the ports
// that other programs (servers of tests running beside this one) are given
// to listen on. Ports in use are passed over.
class Origem {
 public:
  explicit Origem(std::string endereco) : endereco_(std::move(endereco)) {
    std::ifstream faixa("/proc/sys/net/ipv4/ip_local_port_range");
    unsigned inicio = 32768;
    faixa >> inicio;
    proxima_ = inicio > 12000 ? inicio - 12000 : 1024;
    fim_ = inicio;
  }
  std::unique_ptr<Conexao> conecta(unsigned porta) {
    while (proxima_ < fim_) {
      auto c = std::make_unique<Conexao>(porta, endereco_.c_str(), proxima_++);
      if (c->conectada()) {
        return c;
      }
    }
    return std::make_unique<Conexao>(porta, endereco_.c_str());
  }

 private:
  std::string endereco_;
  uint16_t proxima_ = 0;
  unsigned fim_ = 0;
};

struct Servidor {
  http::TravaBanco trava;
  http::Aplicacao app{"/vorsa/", trava};
  std::unique_ptr<http::Servidor> servidor;
  void inicia(const http::LimitesConexao& limites = {},
              const http::CosturasServidor& costuras = {}) {
    servidor = std::make_unique<http::Servidor>(app, "127.0.0.1", 0, limites, costuras);
  }
  unsigned porta() const { return servidor->porta(); }
};

Resposta ok(const Requisicao&) { return Resposta::texto("ok"); }

// A value of /proc/self/status ("Threads", "VmRSS"), as its number.
long estadoDoProcesso(const std::string& chave) {
  std::ifstream f("/proc/self/status");
  for (std::string l; std::getline(f, l);) {
    if (l.rfind(chave + ":", 0) == 0) {
      return std::stol(l.substr(chave.size() + 1));
    }
  }
  return -1;
}

// Raises this process's limit of open files as far as its hard limit
// allows; answers how many more files it may open now (a few kept aside).
std::size_t arquivosQueCabem() {
  const std::size_t limite = http::elevaLimiteArquivos();
  std::size_t abertos = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++abertos;
  }
  return limite > abertos + 300 ? limite - abertos - 300 : 0;
}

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
  Origem origem("127.0.0.2");
  for (int i = 0; i < 1100; ++i) {
    ociosas.push_back(origem.conecta(s.porta()));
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
  std::atomic<bool> outraFechada{false};
  s.app.registra({{"lenta"}, {"GET"}, "lenta", "", Trava::nao, [&](const Requisicao&) {
                    // Busy until the server has closed, at the timeout, a
                    // connection opened after this request came whose head
                    // arrives a byte at a time: never idle for libmicrohttpd,
                    // it is closed by the server's own watch, which then has
                    // seen this connection busy for longer than the timeout.
                    // Each byte follows a wait of 100 ms for the close.
                    Conexao aosPoucos(s.porta(), "127.0.0.1");
                    aosPoucos.envia("GET /vorsa/ok HTTP/1.1\r\nX-Aos-Poucos: ");
                    auto fim = Relogio::now() + std::chrono::minutes(1);
                    while (!outraFechada && Relogio::now() < fim) {
                      outraFechada = aosPoucos.fechadaPeloServidor(std::chrono::milliseconds(100));
                      aosPoucos.envia("a");
                    }
                    return Resposta::texto("fim");
                  }});
  s.inicia({.tempoLimite = 1, .maximo = 100, .porEndereco = 10});
  auto r = pede(s.porta(), "/vorsa/lenta");
  EXPECT_TRUE(outraFechada.load());
  EXPECT_EQ(r.status, 200) << r.erro;
  EXPECT_EQ(r.corpo, "fim");
}

TEST(ServidorHttp, BodiesBeyondWhatTheClientMayHoldAnswer413) {
  Servidor s;
  s.app.registra({{"envia"}, {"POST"}, "envia", "", Trava::nao, [](const Requisicao& r) {
                    return Resposta::texto(std::to_string(r.corpo.size()));
                  }});
  // Each body holds twice its bytes (the body and its decoded form). The
  // local user may hold the whole budget, another address half of it.
  s.app.defineMemoria(1 << 20, 1 << 20);
  s.inicia();
  struct Caso {
    std::size_t bytes;
    bool chunked;
    std::string origem;
    long status;
  };
  const Caso casos[] = {
      {400 * 1024, false, "127.0.0.1", 200},
      {600 * 1024, false, "127.0.0.1", 413},  // declared
      {400 * 1024, true, "127.0.0.1", 200},
      {600 * 1024, true, "127.0.0.1", 413},  // found as it arrives
      {200 * 1024, false, "127.0.0.2", 200},
      {300 * 1024, false, "127.0.0.2", 413},
      {300 * 1024, true, "127.0.0.2", 413},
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
    p.origem = c.origem;
    p.esperaContinuar = true;
    auto r = pede(s.porta(), p);
    EXPECT_EQ(r.status, c.status) << c.bytes << " " << c.chunked << " " << c.origem << " "
                                  << r.erro;
  }
  EXPECT_TRUE(esperaQue(livre));
}

// A POST head declaring `bytes` of body to "/vorsa/envia", and the first
// `enviados` of them.
std::unique_ptr<Conexao> corpoPelaMetade(unsigned porta, const char* origem, std::size_t bytes,
                                         std::size_t enviados) {
  auto c = std::make_unique<Conexao>(porta, origem);
  c->envia("POST /vorsa/envia HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(bytes) + "\r\n\r\n" + std::string(enviados, 'x'));
  return c;
}

TEST(ServidorHttp, ABodyHoldsTheBudgetByWhatHasArrivedAndTheLocalUserAlwaysHasRoom) {
  Servidor s;
  s.app.registra({{"envia"}, {"POST"}, "envia", "", Trava::nao, [](const Requisicao& r) {
                    return Resposta::texto(std::to_string(r.corpo.size()));
                  }});
  // 16 MiB of bodies: one address other than the local user's holds at most
  // 8 MiB (bodies of 4 MiB), the others together 12 MiB; reservations grow
  // in steps of 1 MiB as the bytes arrive.
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  s.app.defineMemoria(16 * kMiB, 16 * kMiB);
  s.inicia();
  http::Orcamento& orcamento = s.app.orcamentoCorpos();
  auto post = [&](const char* origem, std::size_t bytes) {
    PedidoHttp p;
    p.metodo = "POST";
    p.caminho = "/vorsa/envia";
    p.corpo = std::string(bytes, 'x');
    p.origem = origem;
    p.esperaContinuar = true;
    return pede(s.porta(), p).status;
  };

  // Four bodies of 1 MiB that send a kilobyte each hold a step each, not
  // what they declared (which would be the address's whole part).
  std::vector<std::unique_ptr<Conexao>> lentas;
  for (int i = 0; i < 4; ++i) {
    lentas.push_back(corpoPelaMetade(s.porta(), "127.0.0.2", kMiB, 1024));
  }
  ASSERT_TRUE(esperaQue([&] { return orcamento.emUso() == 4 * kMiB; })) << orcamento.emUso();
  EXPECT_EQ(post("127.0.0.2", 1024), 200);
  EXPECT_EQ(post("127.0.0.3", 1024), 200);
  EXPECT_EQ(post("127.0.0.1", 1024), 200);
  // A length that the address's part could never hold is refused at once.
  EXPECT_EQ(post("127.0.0.2", 4 * kMiB + 1), 413);

  // Bodies that do arrive fill the address's part: it is refused (503, at
  // once), while another address and the local user are still served. A
  // request's reservation is given back when the server has finished with
  // its connection, which may come just after its client has the answer:
  // the next body comes once only the four slow ones hold theirs.
  ASSERT_TRUE(esperaQue([&] { return orcamento.emUso() == 4 * kMiB; })) << orcamento.emUso();
  lentas.push_back(corpoPelaMetade(s.porta(), "127.0.0.2", 2 * kMiB, 2 * kMiB - 1));
  ASSERT_TRUE(esperaQue([&] { return orcamento.emUso() == 8 * kMiB; })) << orcamento.emUso();
  EXPECT_EQ(post("127.0.0.2", 1024), 503);
  EXPECT_EQ(post("127.0.0.3", 1024), 200);
  // With another address they fill what the addresses other than the
  // local user's may hold together: the local user still has its quarter.
  std::vector<std::unique_ptr<Conexao>> outras;
  ASSERT_TRUE(esperaQue([&] { return orcamento.emUso() == 8 * kMiB; })) << orcamento.emUso();
  outras.push_back(corpoPelaMetade(s.porta(), "127.0.0.3", 2 * kMiB, 2 * kMiB - 1));
  ASSERT_TRUE(esperaQue([&] { return orcamento.emUso() == 12 * kMiB; })) << orcamento.emUso();
  EXPECT_EQ(post("127.0.0.4", 1024), 503);
  EXPECT_EQ(post("127.0.0.1", 3 * kMiB / 2), 200);
  lentas.clear();
  outras.clear();
  EXPECT_TRUE(esperaQue([&] { return orcamento.emUso() == 0; }));
}

// A locked route "longa" whose handler sets `dentro`, runs until it learns
// that its request was given up (a minute at most) and sets `soube` to what
// it learnt.
http::Rota rotaQueEsperaDesistir(std::atomic<bool>& dentro, std::atomic<bool>& soube) {
  return {{"longa"}, {"GET"}, "longa", "", Trava::sim, [&dentro, &soube](const Requisicao& r) {
            dentro = true;
            soube = esperaQue([&r] { return r.desistiu(); });
            return Resposta::texto("fim");
          }};
}

TEST(ServidorHttp, AHandlerLearnsThatItsClientHasLeft) {
  Servidor s;
  std::atomic<bool> dentro{false};
  std::atomic<bool> soube{false};
  s.app.registra(rotaQueEsperaDesistir(dentro, soube));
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

TEST(ServidorHttp, ThousandsOfIdleAndTricklingConnectionsHoldNoThreadAndOthersAreServed) {
  // 2,000 idle and 300 trickling connections from 25 addresses, fewer when
  // this machine's limit of open files is lower (each takes two: the
  // client's end and the server's).
  const std::size_t cabem = arquivosQueCabem() / 2;
  const std::size_t total = std::min<std::size_t>(2300, cabem);
  ASSERT_GE(total, 100u) << "limite de arquivos abertos baixo demais";
  const std::size_t trickling = total * 300 / 2300;
  Servidor s;
  s.app.registra({{"ok"}, {"GET"}, "ok", "", Trava::nao, ok});
  s.inicia({.tempoLimite = 600, .maximo = 10000, .porEndereco = 100});

  std::vector<Origem> origens;
  for (int i = 0; i < 25; ++i) {
    origens.emplace_back("127.0.0." + std::to_string(2 + i));
  }
  std::vector<std::unique_ptr<Conexao>> conexoes;
  for (std::size_t i = 0; i < total; ++i) {
    conexoes.push_back(origens[i % 25].conecta(s.porta()));
    ASSERT_TRUE(conexoes.back()->conectada()) << i;
    if (i < trickling) {
      conexoes.back()->envia("GET /vorsa/ok HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lento: ");
    }
  }
  ASSERT_TRUE(esperaQue([&] { return s.servidor->conexoesAbertas() >= total; }))
      << s.servidor->conexoesAbertas();
  // The trickling ones send a byte of their head every 100 ms meanwhile.
  std::mutex m;
  std::condition_variable cv;
  bool fim = false;
  std::thread goteja([&] {
    std::unique_lock<std::mutex> l(m);
    while (!cv.wait_for(l, std::chrono::milliseconds(100), [&] { return fim; })) {
      for (std::size_t i = 0; i < trickling; ++i) {
        conexoes[i]->envia("x");
      }
    }
  });
  const long threads = estadoDoProcesso("Threads");
  const auto inicio = Relogio::now();
  PedidoHttp outro;
  outro.caminho = "/vorsa/ok";
  outro.origem = "127.0.0.200";
  RespostaHttp r = pede(s.porta(), outro);
  const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  {
    std::lock_guard<std::mutex> l(m);
    fim = true;
  }
  cv.notify_all();
  goteja.join();
  EXPECT_EQ(r.status, 200) << r.erro;
  // A thread per connection would be thousands.
  EXPECT_LT(threads, 100);
  std::cout << "conexoes " << total << " (" << trickling << " gotejando), threads " << threads
            << ", VmRSS " << estadoDoProcesso("VmRSS") << " kB, outro endereco atendido em "
            << segundos << " s" << std::endl;
}

TEST(ServidorHttp, AHeadOrBodyThatTricklesIsClosedWhateverItSends) {
  Servidor s;
  s.app.registra({{"ok"}, {"GET", "POST"}, "ok", "", Trava::nao, ok});
  // Idle timeout and head deadline 1 s; bodies at least 1,000 bytes a second
  // after 1 s.
  s.inicia({.tempoLimite = 1,
            .maximo = 100,
            .porEndereco = 10,
            .taxaMinimaCorpo = 1000,
            .carenciaCorpo = 1});
  Conexao cabeca(s.porta(), "127.0.0.1");
  Conexao corpo(s.porta(), "127.0.0.1");
  cabeca.envia("GET /vorsa/ok HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lento: ");
  corpo.envia("POST /vorsa/ok HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n");
  // A byte every 100 ms to each: never idle for the timeout.
  bool cabecaFechada = false;
  bool corpoFechado = false;
  const auto limite = Relogio::now() + std::chrono::seconds(30);
  while ((!cabecaFechada || !corpoFechado) && Relogio::now() < limite) {
    cabeca.envia("x");
    corpo.envia("x");
    cabecaFechada = cabecaFechada || cabeca.fechadaPeloServidor(std::chrono::milliseconds(50));
    corpoFechado = corpoFechado || corpo.fechadaPeloServidor(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(cabecaFechada);
  EXPECT_TRUE(corpoFechado);
  // Whole requests on a kept connection are not cut by the head deadline.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pede(s.porta(), "/vorsa/ok").status, 200);
  }
}

// The NUL check and the cut of the query read libmicrohttpd's read buffer as
// the version they were checked against lays it out: another version must be
// checked again (the cases of AmbiguousFramingAnswers400 among others).
TEST(ServidorHttp, LibmicrohttpdIsTheVersionTheRequestLineWasCheckedWith) {
  EXPECT_EQ(http::linha_mhd::versaoLigada(), http::linha_mhd::kVersaoVerificada);
}

// Only with the version they were checked against does the server read the
// library's buffer (the NUL in a target answers 400); with any other it
// leaves the buffer to the library, says so in one line at start, and still
// serves requests with their query read.
TEST(ServidorHttp, TheLibrarysBufferIsReadOnlyWithTheVersionCheckedAgainst) {
  using namespace std::string_literals;
  struct Caso {
    std::string versao;
    bool bLeituras;
  };
  const Caso casos[] = {
      {std::string(http::linha_mhd::kVersaoVerificada), true},
      {"1.0.1", false},
      {"0.9.76", false},
      {"", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.versao);
    console::Captura captura;
    Servidor s;
    s.app.registra({{""}, {"GET"}, "pagina", "", Trava::nao, [](const Requisicao& r) {
                      return Resposta::texto(std::to_string(r.query.size()) + " " +
                                             r.arg("b").value_or("-"));
                    }});
    s.inicia({}, {.versaoBiblioteca = caso.versao});
    for (int i = 0; i < 3; ++i) {
      PedidoHttp p;
      p.caminho = "/vorsa/?a=1&b=dois%20e+tr%C3%AAs";
      p.origem = "127.0.0.2";
      RespostaHttp r = pede(s.porta(), p);
      EXPECT_EQ(r.status, 200) << r.erro;
      EXPECT_EQ(r.corpo, "2 dois e três");
    }
    {
      // Without the check the library takes the target up to the NUL.
      Conexao con(s.porta(), "127.0.0.2");
      con.envia("GET /vorsa/\0x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"s);
      EXPECT_EQ(con.linhaDeStatus(),
                caso.bLeituras ? "HTTP/1.1 400 Bad Request" : "HTTP/1.1 200 OK");
    }
    s.servidor.reset();
    const std::string aviso = caso.bLeituras
                                  ? ""
                                  : "libmicrohttpd " + caso.versao +
                                        ": versão diferente da verificada (0.9.75); o alvo das "
                                        "requisições é lido só pela interface da biblioteca, sem a "
                                        "verificação de byte nulo\n";
    EXPECT_EQ(captura.saida(), aviso);
  }
}

// The main page, answering "pagina" to GET and POST and counting the
// requests it was run for in `atendidas`.
http::Rota paginaQueConta(std::atomic<int>& atendidas) {
  return {{""}, {"GET", "POST"}, "pagina", "", Trava::nao, [&atendidas](const Requisicao&) {
            ++atendidas;
            return Resposta::texto("pagina");
          }};
}

TEST(ServidorHttp, AmbiguousFramingAnswers400) {
  Servidor s;
  std::atomic<int> atendidas{0};
  s.app.registra(paginaQueConta(atendidas));
  s.inicia();
  using namespace std::string_literals;
  struct Caso {
    std::string pedido;
    std::string status;
  };
  const Caso casos[] = {
      {"GET /vorsa/\0x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"s, "HTTP/1.1 400 Bad Request"},
      {"GET /vorsa/\0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"s, "HTTP/1.1 400 Bad Request"},
      {"POST /vorsa/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n"
       "Content-Length: 5\r\n\r\nabcde",
       "HTTP/1.1 400 Bad Request"},
      // The same length twice is one length.
      {"POST /vorsa/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n"
       "Content-Length: 3\r\n\r\nabc",
       "HTTP/1.1 200 OK"},
      {"GET /vorsa/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 200 OK"},
  };
  for (const Caso& c : casos) {
    Conexao con(s.porta(), "127.0.0.1");
    con.envia(c.pedido);
    EXPECT_EQ(con.linhaDeStatus(), c.status) << c.pedido;
  }
  EXPECT_EQ(atendidas.load(), 2);
}

// Bodies whose end cannot be found get one status line with the error page
// at once, not a wait until the client gives up.
TEST(ServidorHttp, ABodyWhoseEndCannotBeFoundAnswers501AtOnce) {
  Servidor s;
  std::atomic<int> atendidas{0};
  s.app.registra(paginaQueConta(atendidas));
  s.inicia();
  const std::string cabeca = "POST /vorsa/ HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const std::string pedidos[] = {
      cabeca + "Transfer-Encoding: gzip, chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
      cabeca + "Transfer-Encoding: gzip\r\n\r\nabcde",
      cabeca + "Transfer-Encoding: identity\r\n\r\nabcde",
      cabeca + "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n0\r\n\r\n",
  };
  for (const std::string& pedido : pedidos) {
    Conexao con(s.porta(), "127.0.0.2");
    con.envia(pedido);
    const std::string resposta = con.respostaInteira();
    EXPECT_EQ(resposta.substr(0, resposta.find("\r\n")), "HTTP/1.1 501 Not Implemented") << pedido;
    EXPECT_EQ(resposta.find("HTTP/1.1", 1), std::string::npos) << resposta;
    EXPECT_NE(resposta.find("<title>501 Não implementado</title>"), std::string::npos) << resposta;
  }
  EXPECT_EQ(atendidas.load(), 0);
}

TEST(ServidorHttp, LibmicrohttpdsLogGoesThroughTheConsole) {
  console::Captura captura;
  Servidor s;
  s.app.registra({{""}, {"GET", "POST"}, "pagina", "", Trava::nao, ok});
  s.inicia();
  // Set before any other option, so that none of its lines escapes.
  EXPECT_EQ(captura.erros(), "");
  const std::string cabeca = "POST /vorsa/ HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  {
    Conexao con(s.porta(), "127.0.0.2");
    con.envia(cabeca + "Content-Length: -1\r\n\r\n");
    EXPECT_EQ(con.linhaDeStatus(), "HTTP/1.1 400 Bad Request");
  }
  EXPECT_TRUE(esperaQue([&] {
    return captura.erros().find(
               "libmicrohttpd: Failed to parse `Content-Length' header. "
               "Closing connection.\n") != std::string::npos;
  })) << captura.erros();
}

TEST(ServidorHttp, AQueryOfThousandsOfArgumentsIsRead) {
  Servidor s;
  s.app.registra({{""}, {"GET"}, "pagina", "", Trava::nao, [](const Requisicao& r) {
                    return Resposta::texto(std::to_string(r.query.size()) + " " +
                                           r.arg("a4999").value_or("-"));
                  }});
  s.inicia();
  std::string consulta;
  for (int i = 0; i < 5000; ++i) {
    consulta += (i ? "&a" : "a") + std::to_string(i) + "=1";
  }
  PedidoHttp p;
  p.caminho = "/vorsa/?" + consulta;
  p.origem = "127.0.0.2";
  RespostaHttp r = pede(s.porta(), p);
  EXPECT_EQ(r.status, 200) << r.erro;
  EXPECT_EQ(r.corpo, "5000 1");
}

TEST(ServidorHttp, TheLocalUserIsServedWhenOthersFillTheServer) {
  Servidor s;
  s.app.registra({{"ok"}, {"GET"}, "ok", "", Trava::nao, ok});
  s.inicia({.tempoLimite = 600, .maximo = 20, .porEndereco = 0});
  std::vector<std::unique_ptr<Conexao>> ociosas;
  for (int i = 0; i < 20; ++i) {
    ociosas.push_back(std::make_unique<Conexao>(s.porta(), "127.0.0.2"));
  }
  ASSERT_TRUE(esperaQue([&] { return s.servidor->conexoesAbertas() == 20; }));
  Conexao excedente(s.porta(), "127.0.0.3");
  EXPECT_TRUE(
      esperaQue([&] { return excedente.fechadaPeloServidor(std::chrono::milliseconds(0)); }));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pede(s.porta(), "/vorsa/ok").status, 200);  // from 127.0.0.1
  }
  PedidoHttp outro;
  outro.caminho = "/vorsa/ok";
  outro.origem = "127.0.0.4";
  EXPECT_EQ(pede(s.porta(), outro).status, 0);
}

TEST(ServidorHttp, StoppingTheServerEndsTheHandlersThatRun) {
  auto s = std::make_unique<Servidor>();
  std::atomic<bool> dentro{false};
  std::atomic<bool> soube{false};
  s->app.registra(rotaQueEsperaDesistir(dentro, soube));
  s->inicia();
  Conexao c(s->porta(), "127.0.0.1");
  c.envia("GET /vorsa/longa HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(esperaQue([&] { return dentro.load(); }));
  s->servidor.reset();
  EXPECT_TRUE(soube.load());
  EXPECT_TRUE(c.fechadaPeloServidor(std::chrono::seconds(30)));
}

TEST(ServidorHttp, SlowRequestsOfFourAddressesLeaveThreadsForTheLocalUserAndOthers) {
  Servidor s;
  // A route whose handlers stay until the test lets them go, counting those
  // inside per address.
  std::mutex m;
  std::condition_variable cv;
  bool solta = false;
  std::map<std::string, int> dentro;
  int maisDentro = 0;
  s.app.registra({{"lenta"}, {"GET"}, "lenta", "", Trava::nao, [&](const Requisicao& r) {
                    std::unique_lock<std::mutex> l(m);
                    maisDentro = std::max(maisDentro, ++dentro[r.enderecoRemoto]);
                    cv.notify_all();
                    cv.wait(l, [&] { return solta || r.desistiu(); });
                    return Resposta::texto("fim");
                  }});
  s.app.registra({{"ok"}, {"GET"}, "ok", "", Trava::nao, ok});
  s.app.defineTempoLimite(std::chrono::seconds(2));
  s.inicia();
  auto total = [&] {
    int n = 0;
    for (const auto& [endereco, k] : dentro) {
      n += k;
    }
    return n;
  };
  // 16 requests from each of four addresses: 8 of each run, the others wait
  // in line without a thread and are refused at their deadline.
  std::vector<std::thread> clientes;
  std::mutex mr;
  std::map<long, int> status;
  for (int i = 0; i < 64; ++i) {
    clientes.emplace_back([&, i] {
      PedidoHttp p;
      p.caminho = "/vorsa/lenta";
      p.origem = "127.0.0." + std::to_string(2 + i % 4);
      RespostaHttp r = pede(s.porta(), p);
      std::lock_guard<std::mutex> l(mr);
      ++status[r.status];
    });
  }
  {
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::minutes(1), [&] { return total() == 32; }));
  }
  EXPECT_TRUE(esperaQue([&] {
    std::lock_guard<std::mutex> l(mr);
    return status[503] == 32;
  }));
  // Meanwhile the local user and a fifth address are served.
  EXPECT_EQ(pede(s.porta(), "/vorsa/ok").status, 200);
  PedidoHttp outro;
  outro.caminho = "/vorsa/ok";
  outro.origem = "127.0.0.6";
  EXPECT_EQ(pede(s.porta(), outro).status, 200);
  {
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(total(), 32);
    EXPECT_EQ(maisDentro, 8);
    solta = true;
  }
  cv.notify_all();
  for (std::thread& t : clientes) {
    t.join();
  }
  EXPECT_EQ(status[200], 32);
  EXPECT_EQ(status[503], 32);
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

TEST(ServidorHttp, ARequestThatNoHandlerThreadCanTakeAnswers503AndTheServerGoesOn) {
  // Handler threads cannot be started until `falha` is cleared, as when
  // the system has no room for another.
  std::atomic<bool> falha{true};
  auto inicia = [&falha](std::function<void()> corpo) {
    if (falha) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::move(corpo));
  };
  Servidor s;
  s.app.registra({{"livre"}, {"GET"}, "livre", "", Trava::nao, ok});
  s.app.registra({{"guardada"}, {"GET"}, "guardada", "", Trava::sim, ok});
  s.inicia({}, {.iniciaThread = inicia});
  for (const char* rota : {"/vorsa/livre", "/vorsa/guardada"}) {
    SCOPED_TRACE(rota);
    console::Captura captura;
    // The connection, suspended for its handler, is resumed with 503.
    auto r = pede(s.porta(), rota);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.corpo, "Servidor ocupado: tente de novo em instantes.");
    EXPECT_EQ(captura.saida().rfind("erro no servidor HTTP ", 0), 0u);
  }
  falha = false;
  EXPECT_EQ(pede(s.porta(), "/vorsa/livre").status, 200);
  EXPECT_EQ(pede(s.porta(), "/vorsa/guardada").status, 200);
}

}  // namespace
