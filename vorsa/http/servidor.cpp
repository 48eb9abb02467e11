#include "http/servidor.hpp"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "http/compressao.hpp"
#include "http/corpo.hpp"
#include "http/erros.hpp"
#include "http/linha_mhd.hpp"
#include "http/memoria.hpp"
#include "http/trabalhadores.hpp"

namespace http {

namespace {

using Instante = std::chrono::steady_clock;

// Handler threads: for the routes without the database lock, and for those
// under it (which run one at a time anyway; the others wait for the lock);
// of each, a few more that only the local user's requests take, and the
// most requests of one other address that run at once (its others wait in
// line without a thread).
constexpr std::size_t kTrabalhadoresLivres = 64;
constexpr std::size_t kTrabalhadoresLivresLocais = 8;
constexpr std::size_t kTrabalhadoresLivresPorEndereco = 8;
constexpr std::size_t kTrabalhadoresTrava = 8;
constexpr std::size_t kTrabalhadoresTravaLocais = 2;
constexpr std::size_t kTrabalhadoresTravaPorEndereco = 2;
// Connections of the local user beyond the total limit.
constexpr unsigned kReservaLocal = 64;
// Open files left for everything but the connections: databases, user
// files, outgoing requests, the event loops' own.
constexpr std::size_t kArquivosReservados = 256;
// The limit of open files taken for an unlimited one.
constexpr std::size_t kSemLimiteArquivos = std::size_t{1} << 20;
// How often the connections are checked against their deadlines.
constexpr std::chrono::milliseconds kPassoVigia{250};

enum class Fase : int { cabecalho, corpo, ocupada, derrubada };

int64_t agoraNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Instante::now().time_since_epoch())
      .count();
}

// What the server watches of one open connection (libmicrohttpd's socket
// context): the phase of its current request and since when.
struct Conexao {
  int fd = -1;
  sockaddr_in par{};  // tells this connection's socket from a later one on the same descriptor
  bool local = false;
  std::atomic<Fase> fase{Fase::cabecalho};
  std::atomic<int64_t> desde{0};       // steady-clock nanoseconds
  std::atomic<uint64_t> recebidos{0};  // body bytes of the current request

  void entra(Fase f) {
    desde = agoraNs();
    recebidos = 0;
    fase = f;
  }
};

struct Contexto {
  linha_mhd::Alvo alvo;  // the request target (its query included)
  bool iniciado = false;
  bool excedeu = false;
  bool semMemoria = false;
  bool respondido = false;
  bool suspensa = false;  // handed to a handler thread, which leaves its answer in `pronta`
  bool gzip = false;      // the client takes gzip answers
  Conexao* conexao = nullptr;
  MHD_Response* pronta = nullptr;
  unsigned statusPronto = 0;
  Requisicao req;
  Aplicacao::Encontro encontro;
  Orcamento::Reserva reservaCorpo;    // twice the body's bytes, from the budget of bodies
  std::optional<uint64_t> declarado;  // the body's Content-Length

  ~Contexto() {
    if (pronta) {
      MHD_destroy_response(pronta);
    }
  }
};

// Bytes reserved per byte of body: the body itself and its decoded form.
constexpr uint64_t kReservaPorByte = 2;
// A body's reservation grows as its bytes arrive, in steps of this size.
constexpr size_t kPassoReserva = size_t{1} << 20;

// The reservation for `bytes` of body: the next whole step, within what
// the client may hold and what it declared.
size_t proximaReserva(size_t bytes, size_t maximo, std::optional<uint64_t> declarado) {
  size_t alvo = std::min(
      (bytes * kReservaPorByte + kPassoReserva - 1) / kPassoReserva * kPassoReserva, maximo);
  if (declarado && *declarado >= bytes) {
    alvo = std::min<size_t>(alvo, static_cast<size_t>(*declarado * kReservaPorByte));
  }
  return std::max(alvo, bytes * kReservaPorByte);
}

bool temCabecalho(const Resposta& r, std::string_view nomeMinusculo) {
  for (const auto& [nome, valor] : r.cabecalhos) {
    if (texto::minusculasAscii(nome) == nomeMinusculo) {
      return true;
    }
  }
  return false;
}

// The answer as libmicrohttpd sends it. Text-like bodies go gzipped to a
// client that takes it (the bytes before compression are the handler's,
// unchanged), with "Vary: Accept-Encoding" whether compressed or not, so
// that caches keep both forms apart. nullptr when it cannot be made.
MHD_Response* criaResposta(const Resposta& r, bool clienteAceitaGzip) {
  std::optional<std::string> comprimido;
  const bool comprimivel =
      valeComprimir(r.tipo, r.corpo.size()) && !temCabecalho(r, "content-encoding");
  if (comprimivel && clienteAceitaGzip) {
    comprimido = gzip(r.corpo);
  }
  const std::string& corpo = comprimido ? *comprimido : r.corpo;
  MHD_Response* m = MHD_create_response_from_buffer(corpo.size(), const_cast<char*>(corpo.data()),
                                                    MHD_RESPMEM_MUST_COPY);
  if (!m) {
    return nullptr;
  }
  MHD_add_response_header(m, "Content-Type", r.tipo.c_str());
  if (comprimivel) {
    MHD_add_response_header(m, "Vary", "Accept-Encoding");
  }
  if (comprimido) {
    MHD_add_response_header(m, "Content-Encoding", "gzip");
  }
  for (const auto& [nome, valor] : r.cabecalhos) {
    MHD_add_response_header(m, nome.c_str(), valor.c_str());
  }
  return m;
}

MHD_Result enviaResposta(MHD_Connection* con, const Resposta& r, bool clienteAceitaGzip) {
  MHD_Response* m = criaResposta(r, clienteAceitaGzip);
  if (!m) {
    return MHD_NO;
  }
  MHD_Result ok = MHD_queue_response(con, static_cast<unsigned int>(r.status), m);
  MHD_destroy_response(m);
  return ok;
}

struct Cabecalhos {
  std::map<std::string, std::string> valores;  // names lower-cased; the last of repeated ones
  std::vector<std::string> tamanhos;           // every Content-Length as sent, in order
  std::vector<std::string> codificacoes;       // every Transfer-Encoding as sent
};

MHD_Result coletaCabecalho(void* cls, MHD_ValueKind, const char* chave, const char* valor) {
  auto* c = static_cast<Cabecalhos*>(cls);
  std::string nome = texto::minusculasAscii(chave ? chave : "");
  if (nome == "content-length") {
    c->tamanhos.emplace_back(valor ? valor : "");
  } else if (nome == "transfer-encoding") {
    c->codificacoes.emplace_back(valor ? valor : "");
  }
  c->valores[std::move(nome)] = valor ? valor : "";
  return MHD_YES;
}

// True once the peer of the socket has closed it (or reset it): the socket
// polls as hung up, or as readable with nothing left to read.
bool clienteFechou(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) {
    return false;
  }
  if (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) {
    return true;
  }
  char c = 0;
  return (p.revents & POLLIN) && ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

std::optional<sockaddr_in> parIpv4(const sockaddr* sa) {
  if (!sa || sa->sa_family != AF_INET) {
    return std::nullopt;
  }
  return *reinterpret_cast<const sockaddr_in*>(sa);
}

std::string textoEndereco(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {0};
  if (!sa) {
    return {};
  }
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

std::string enderecoCliente(MHD_Connection* con) {
  const MHD_ConnectionInfo* ci = MHD_get_connection_info(con, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  return ci ? textoEndereco(ci->client_addr) : std::string();
}

Conexao* conexaoDe(MHD_Connection* con) {
  const MHD_ConnectionInfo* ci = MHD_get_connection_info(con, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return ci ? static_cast<Conexao*>(ci->socket_context) : nullptr;
}

// The socket still belongs to the connection (its descriptor was not
// closed and taken by another one).
bool mesmoPar(const Conexao& c) {
  sockaddr_in agora{};
  socklen_t n = sizeof agora;
  if (::getpeername(c.fd, reinterpret_cast<sockaddr*>(&agora), &n) != 0 ||
      agora.sin_family != AF_INET) {
    return false;
  }
  return agora.sin_addr.s_addr == c.par.sin_addr.s_addr && agora.sin_port == c.par.sin_port;
}

// The value of a Content-Length header (one past INT64_MAX reads as
// INT64_MAX, more than any body may hold); nullopt when it is not a number.
std::optional<uint64_t> tamanhoDeclarado(const std::string& valor) {
  const std::optional<int64_t> n =
      texto::inteiro(valor, texto::Escrita::digitos, texto::Excesso::satura);
  return n ? std::optional<uint64_t>(static_cast<uint64_t>(*n)) : std::nullopt;
}

// libmicrohttpd's error log, as console lines on standard error.
void registraErroMhd(void*, const char* formato, va_list argumentos) {
  char texto[2048];
  const int n = std::vsnprintf(texto, sizeof texto, formato, argumentos);
  if (n < 0) {
    return;
  }
  const std::string_view linha = texto::aparaBrancosVista(
      std::string_view(texto, std::min(static_cast<std::size_t>(n), sizeof texto - 1)), "\n\r",
      texto::Pontas::fim);
  console::erro(std::string("libmicrohttpd: ") + std::string(linha));
}

}  // namespace

std::size_t limiteArquivos() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) {
    return 1024;
  }
  return lim.rlim_cur == RLIM_INFINITY ? kSemLimiteArquivos : lim.rlim_cur;
}

std::size_t elevaLimiteArquivos() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0) {
    const rlim_t alvo = lim.rlim_max == RLIM_INFINITY ? kSemLimiteArquivos : lim.rlim_max;
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < alvo) {
      lim.rlim_cur = alvo;
      ::setrlimit(RLIMIT_NOFILE, &lim);
    }
  }
  return limiteArquivos();
}

struct Servidor::Daemon {
  Aplicacao& app;
  const LimitesConexao limites;
  const unsigned maximo;
  MHD_Daemon* d = nullptr;
  std::atomic<bool> parando{false};
  std::atomic<unsigned> naoLocais{0};
  mutable std::mutex mutexConexoes;
  std::unordered_map<Conexao*, std::unique_ptr<Conexao>> conexoes;
  std::unique_ptr<Trabalhadores> livres;
  std::unique_ptr<Trabalhadores> comTrava;
  std::mutex mutexVigia;
  std::condition_variable acordaVigia;
  bool fimVigia = false;
  std::thread vigia;
  // libmicrohttpd is the version whose read buffer the target's readings
  // were checked against (linha_mhd.hpp); set before the daemon starts.
  bool bLeiturasDoBuffer = false;

  Daemon(Aplicacao& a, const LimitesConexao& l, unsigned m, const IniciaThread& inicia)
      : app(a),
        limites(l),
        maximo(m),
        livres(std::make_unique<Trabalhadores>(kTrabalhadoresLivres, kTrabalhadoresLivresLocais,
                                               kTrabalhadoresLivresPorEndereco, inicia)),
        comTrava(std::make_unique<Trabalhadores>(kTrabalhadoresTrava, kTrabalhadoresTravaLocais,
                                                 kTrabalhadoresTravaPorEndereco, inicia)) {}

  ~Daemon() {
    parando = true;
    // Requests in line answer 503 and resume their connections; running
    // handlers see their client as gone.
    livres->encerra();
    comTrava->encerra();
    if (vigia.joinable()) {
      {
        std::lock_guard<std::mutex> guarda(mutexVigia);
        fimVigia = true;
      }
      acordaVigia.notify_all();
      vigia.join();
    }
    if (d) {
      MHD_stop_daemon(d);
    }
  }

  std::size_t abertas() const {
    std::lock_guard<std::mutex> guarda(mutexConexoes);
    return conexoes.size();
  }

  // Closes the connections past their deadline: the request head not whole
  // within the timeout of the connection being ready for it, or a body
  // arriving slower than the minimum rate after its grace.
  void vigiaConexoes() {
    std::unique_lock<std::mutex> guarda(mutexVigia);
    while (!fimVigia) {
      acordaVigia.wait_for(guarda, kPassoVigia);
      if (fimVigia) {
        return;
      }
      const double agora = static_cast<double>(agoraNs()) / 1e9;
      std::lock_guard<std::mutex> guardaConexoes(mutexConexoes);
      for (auto& [ponteiro, conexao] : conexoes) {
        const Fase fase = conexao->fase;
        const double decorrido = agora - static_cast<double>(conexao->desde.load()) / 1e9;
        bool derruba = false;
        if (fase == Fase::cabecalho) {
          derruba = decorrido > limites.tempoLimite;
        } else if (fase == Fase::corpo && limites.taxaMinimaCorpo > 0) {
          derruba = decorrido > limites.carenciaCorpo + static_cast<double>(conexao->recebidos) /
                                                            limites.taxaMinimaCorpo;
        }
        if (derruba) {
          conexao->fase = Fase::derrubada;
          if (mesmoPar(*conexao)) {
            ::shutdown(conexao->fd, SHUT_RDWR);
          }
        }
      }
    }
  }

  static MHD_Result aceita(void* cls, const sockaddr* sa, socklen_t) {
    auto* self = static_cast<Daemon*>(cls);
    if (textoEndereco(sa) == kEnderecoLocal) {
      return MHD_YES;
    }
    return self->naoLocais.load() < self->maximo ? MHD_YES : MHD_NO;
  }

  static void notificaConexao(void* cls, MHD_Connection* con, void** contextoSocket,
                              MHD_ConnectionNotificationCode codigo) {
    auto* self = static_cast<Daemon*>(cls);
    if (codigo == MHD_CONNECTION_NOTIFY_STARTED) {
      auto conexao = std::make_unique<Conexao>();
      if (const MHD_ConnectionInfo* ci =
              MHD_get_connection_info(con, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        conexao->fd = ci->connect_fd;
      }
      if (const MHD_ConnectionInfo* ci =
              MHD_get_connection_info(con, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
        conexao->par = parIpv4(ci->client_addr).value_or(sockaddr_in{});
        conexao->local = textoEndereco(ci->client_addr) == kEnderecoLocal;
      }
      conexao->entra(Fase::cabecalho);
      Conexao* p = conexao.get();
      std::lock_guard<std::mutex> guarda(self->mutexConexoes);
      if (!p->local) {
        // The accept test runs on several event loops at once, so it may
        // let one too many through: the count, kept here, closes it.
        if (self->naoLocais >= self->maximo) {
          p->fase = Fase::derrubada;
          ::shutdown(p->fd, SHUT_RDWR);
        }
        ++self->naoLocais;
      }
      self->conexoes.emplace(p, std::move(conexao));
      *contextoSocket = p;
      return;
    }
    auto* p = static_cast<Conexao*>(*contextoSocket);
    if (!p) {
      return;
    }
    *contextoSocket = nullptr;
    std::lock_guard<std::mutex> guarda(self->mutexConexoes);
    if (!p->local) {
      --self->naoLocais;
    }
    self->conexoes.erase(p);
  }

  static void* registraUri(void* cls, const char* uri, MHD_Connection*) {
    auto* self = static_cast<Daemon*>(cls);
    auto* c = new Contexto;  // owned by MHD until terminado
    c->alvo = self->bLeiturasDoBuffer ? linha_mhd::tomaAlvo(uri) : linha_mhd::copiaAlvo(uri);
    return c;
  }

  static void terminado(void*, MHD_Connection* con, void** cls, MHD_RequestTerminationCode) {
    delete static_cast<Contexto*>(*cls);
    *cls = nullptr;
    // The connection is ready for its next request.
    if (Conexao* conexao = conexaoDe(con)) {
      conexao->entra(Fase::cabecalho);
    }
  }

  // The handler's thread: the route's checks and handler (unless the
  // request waited past its deadline, its client left, or the server is
  // stopping), then the answer back to the connection, which resumes.
  void executaPedido(MHD_Connection* con, Contexto* c) {
    const Devolucao::Pedido memoria(devolucaoDoProcesso());  // may trim once `con` has resumed
    try {
      Resposta r;
      if (parando || Instante::now() > c->req.prazo || c->req.desistiu()) {
        r = servidorOcupado();
      } else {
        r = app.executa(c->encontro, c->req);
      }
      defineResposta(c, r);
    } catch (const std::exception& e) {
      console::linha(std::string("erro no servidor HTTP ") + e.what());
      respondeErroInterno(c);
    } catch (...) {
      console::linha("erro no servidor HTTP (erro desconhecido)");
      respondeErroInterno(c);
    }
    // From here on the connection is libmicrohttpd's again: `c` is not
    // touched after this call.
    MHD_resume_connection(con);
  }

  // The request waited in line past its deadline, or could not be put in
  // line: 503 without running.
  static void recusaPedido(MHD_Connection* con, Contexto* c) noexcept {
    try {
      defineResposta(c, servidorOcupado());
    } catch (...) {
      respondeErroInterno(c);
    }
    MHD_resume_connection(con);
  }

  static void defineResposta(Contexto* c, const Resposta& r) {
    if (c->pronta) {
      MHD_destroy_response(std::exchange(c->pronta, nullptr));
    }
    c->statusPronto = static_cast<unsigned>(r.status);
    c->pronta = criaResposta(r, c->gzip);
  }

  // The answer could not be made: 500, as when a handler fails (and the
  // connection closes if even that cannot be made).
  static void respondeErroInterno(Contexto* c) noexcept {
    try {
      defineResposta(c, erroInterno());
    } catch (...) {
      c->pronta = nullptr;
    }
  }

  static MHD_Result atende(void* cls, MHD_Connection* con, const char*, const char* metodo,
                           const char* versao, const char* dados, size_t* tamanho, void** conCls) {
    auto* self = static_cast<Daemon*>(cls);
    auto* c = static_cast<Contexto*>(*conCls);
    if (!c) {
      return MHD_NO;
    }
    if (c->suspensa) {
      // Resumed by its handler's thread, with the answer.
      c->suspensa = false;
      MHD_Response* m = std::exchange(c->pronta, nullptr);
      if (!m) {
        return MHD_NO;
      }
      MHD_Result ok = MHD_queue_response(con, c->statusPronto, m);
      MHD_destroy_response(m);
      return ok;
    }
    try {
      if (!c->iniciado) {
        return comeca(self, con, c, metodo, versao);
      }
      if (*tamanho > 0) {
        return recebe(self, c, dados, tamanho);
      }
      return conclui(self, con, c);
    } catch (const std::exception& e) {
      console::linha(std::string("erro no servidor HTTP ") + e.what());
      if (c->suspensa) {
        return MHD_YES;  // the handler's thread has it
      }
      c->respondido = true;
      return enviaResposta(con, erroInterno(), c->gzip);
    }
  }

  // The first call of a request (its line and headers): the request's
  // values, the malformed requests answered at once, the route found before
  // the body arrives and the body's memory reserved.
  static MHD_Result comeca(Daemon* self, MHD_Connection* con, Contexto* c, const char* metodo,
                           const char* versao) {
    c->iniciado = true;
    c->conexao = conexaoDe(con);
    if (c->conexao) {
      c->conexao->entra(Fase::corpo);
    }
    c->req.metodo = metodo ? metodo : "";
    c->req.enderecoRemoto = enderecoCliente(con);
    if (const MHD_ConnectionInfo* ci =
            MHD_get_connection_info(con, MHD_CONNECTION_INFO_CONNECTION_FD)) {
      const int fd = ci->connect_fd;
      c->req.clienteSaiu = [self, fd] { return self->parando.load() || clienteFechou(fd); };
    }
    c->req.orcamentoJson = &self->app.orcamentoJson();
    c->reservaCorpo = self->app.orcamentoCorpos().vazia(c->req.enderecoRemoto);
    Cabecalhos cabecalhos;
    MHD_get_connection_values(con, MHD_HEADER_KIND, coletaCabecalho, &cabecalhos);
    c->req.cabecalhos = std::move(cabecalhos.valores);
    c->gzip = aceitaGzip(c->req.cabecalho("accept-encoding"));
    // A malformed request is answered at once, and the connection closes.
    // Of the transfer codings only "chunked" is understood: with any other
    // the body's end could not be found (libmicrohttpd would read it until
    // the client closes).
    const std::vector<std::string>& codificacoes = cabecalhos.codificacoes;
    if (!codificacoes.empty() &&
        (codificacoes.size() > 1 ||
         texto::minusculasAscii(texto::aparaBrancosVista(codificacoes[0])) != "chunked")) {
      c->respondido = true;
      return enviaResposta(con, codificacaoNaoImplementada(), c->gzip);
    }
    if (self->bLeiturasDoBuffer && linha_mhd::alvoComNul(c->alvo, versao)) {
      c->respondido = true;
      return enviaResposta(con, requisicaoInvalida("Byte nulo na linha da requisição."), c->gzip);
    }
    for (const std::string& t : cabecalhos.tamanhos) {
      if (t != cabecalhos.tamanhos.front()) {
        c->respondido = true;
        return enviaResposta(
            con, requisicaoInvalida("Cabeçalhos Content-Length com valores diferentes."), c->gzip);
      }
    }
    const std::string& uri = c->alvo.texto;
    auto interrogacao = uri.find('?');
    std::string caminho = uri.substr(0, interrogacao);
    if (interrogacao != std::string::npos) {
      c->req.query = leUrlencoded(std::string_view(uri).substr(interrogacao + 1));
    }
    c->encontro = self->app.encontra(c->req, caminho);
    if (c->encontro.resposta) {
      // An answer queued before the request is whole makes the server
      // close the connection. Without a body the request is whole at
      // the next call, which answers it and keeps the connection for
      // the page's next request; with a body (that is refused unread)
      // it goes now.
      const bool semCorpo =
          c->req.cabecalho("transfer-encoding").empty() &&
          (c->req.cabecalho("content-length").empty() || c->req.cabecalho("content-length") == "0");
      if (semCorpo) {
        return MHD_YES;
      }
      c->respondido = true;
      return enviaResposta(con, *c->encontro.resposta, c->gzip);
    }
    // The body's memory is reserved as its bytes arrive, not as declared,
    // so that a client that declares much and sends little holds little. A
    // length that the client's part of the budget could never hold is
    // refused at once, and so is one that finds no room now.
    c->declarado = tamanhoDeclarado(c->req.cabecalho("content-length"));
    if (c->declarado && *c->declarado > 0) {
      const Orcamento& orcamento = self->app.orcamentoCorpos();
      const uint64_t n = *c->declarado;
      if (n > self->app.limiteCorpo() ||
          n > orcamento.maximoDe(c->req.enderecoRemoto) / kReservaPorByte) {
        c->respondido = true;
        return enviaResposta(con, muitoGrande(), c->gzip);
      }
      if (!orcamento.cabeAgora(static_cast<size_t>(n * kReservaPorByte), c->req.enderecoRemoto)) {
        c->respondido = true;
        return enviaResposta(con, servidorOcupado(), c->gzip);
      }
    }
    return MHD_YES;
  }

  // A piece of the body: kept while the body stays within the limit and the
  // memory reserved for it grows.
  static MHD_Result recebe(Daemon* self, Contexto* c, const char* dados, size_t* tamanho) {
    if (c->conexao) {
      c->conexao->recebidos += *tamanho;
    }
    if (!c->excedeu && !c->semMemoria) {
      const size_t novo = c->req.corpo.size() + *tamanho;
      const size_t maximo = self->app.orcamentoCorpos().maximoDe(c->req.enderecoRemoto);
      if (novo > self->app.limiteCorpo() || novo > maximo / kReservaPorByte) {
        c->excedeu = true;
      } else if (novo * kReservaPorByte > c->reservaCorpo.bytes() &&
                 !c->reservaCorpo.cresce(proximaReserva(novo, maximo, c->declarado))) {
        c->semMemoria = true;
      } else {
        c->req.corpo.append(dados, *tamanho);
      }
      if (c->excedeu || c->semMemoria) {
        c->req.corpo.clear();
        c->req.corpo.shrink_to_fit();
      }
    }
    *tamanho = 0;
    return MHD_YES;
  }

  // The request is whole: the answer known already, or its handler on a
  // pool thread.
  static MHD_Result conclui(Daemon* self, MHD_Connection* con, Contexto* c) {
    if (c->respondido) {
      return MHD_YES;
    }
    c->respondido = true;
    if (c->encontro.resposta) {
      return enviaResposta(con, *c->encontro.resposta, c->gzip);
    }
    if (c->excedeu) {
      return enviaResposta(con, muitoGrande(), c->gzip);
    }
    if (c->semMemoria) {
      return enviaResposta(con, servidorOcupado(), c->gzip);
    }
    // The request is whole: its handler runs on a pool thread while the
    // connection waits, suspended, without one. The task is made first (a
    // failure there is answered at once); then the connection is suspended,
    // so that the handler's thread can resume it whenever it is done; a task
    // that cannot be put in line resumes it with 503.
    self->app.iniciaPrazo(c->req);
    Trabalhadores::Tarefa tarefa{.executa = [self, con, c] { self->executaPedido(con, c); },
                                 .endereco = c->req.enderecoRemoto,
                                 .prazo = c->req.prazo,
                                 .recusa = [con, c] { Daemon::recusaPedido(con, c); }};
    Trabalhadores& pool = self->app.comTrava(c->encontro) ? *self->comTrava : *self->livres;
    if (c->conexao) {
      c->conexao->fase = Fase::ocupada;
    }
    c->suspensa = true;
    MHD_suspend_connection(con);
    try {
      pool.agenda(std::move(tarefa));
    } catch (const std::exception& e) {
      console::linha(std::string("erro no servidor HTTP ") + e.what());
      recusaPedido(con, c);
    } catch (...) {
      console::linha("erro no servidor HTTP (erro desconhecido)");
      recusaPedido(con, c);
    }
    return MHD_YES;
  }
};

Servidor::Servidor(Aplicacao& app, const std::string& endereco, uint16_t porta,
                   const LimitesConexao& limites, const CosturasServidor& costuras) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(porta);
  if (inet_pton(AF_INET, endereco.c_str(), &sa.sin_addr) != 1) {
    throw std::runtime_error("endereço inválido: " + endereco);
  }
  const std::size_t arquivos = limiteArquivos();
  const std::size_t cabem = arquivos > kArquivosReservados + kReservaLocal + 16
                                ? arquivos - kArquivosReservados - kReservaLocal
                                : 16;
  maximo_ = static_cast<unsigned>(std::min<std::size_t>(limites.maximo, cabem));
  daemon_ = std::make_unique<Daemon>(app, limites, maximo_, costuras.iniciaThread);
  daemon_->bLeiturasDoBuffer = linha_mhd::leiturasValem(costuras.versaoBiblioteca);
  if (!daemon_->bLeiturasDoBuffer) {
    console::linha("libmicrohttpd " + costuras.versaoBiblioteca +
                   ": versão diferente da verificada (" +
                   std::string(linha_mhd::kVersaoVerificada) +
                   "); o alvo das requisições é lido só pela interface da biblioteca, "
                   "sem a verificação de byte nulo");
  }
  const unsigned threadsRede = std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u);
  const unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL |
                             MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  daemon_->d = MHD_start_daemon(
      flags, porta, &Daemon::aceita, daemon_.get(), &Daemon::atende, daemon_.get(),
      MHD_OPTION_EXTERNAL_LOGGER, &registraErroMhd, nullptr, MHD_OPTION_SOCK_ADDR,
      reinterpret_cast<sockaddr*>(&sa), MHD_OPTION_THREAD_POOL_SIZE, threadsRede,
      MHD_OPTION_URI_LOG_CALLBACK, &Daemon::registraUri, daemon_.get(), MHD_OPTION_NOTIFY_COMPLETED,
      &Daemon::terminado, nullptr, MHD_OPTION_NOTIFY_CONNECTION, &Daemon::notificaConexao,
      daemon_.get(), MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(256 * 1024),
      MHD_OPTION_CONNECTION_TIMEOUT, limites.tempoLimite, MHD_OPTION_CONNECTION_LIMIT,
      maximo_ + kReservaLocal, MHD_OPTION_PER_IP_CONNECTION_LIMIT, limites.porEndereco,
      MHD_OPTION_END);
  if (!daemon_->d) {
    throw std::runtime_error("não foi possível servir HTTP em " + endereco + ":" +
                             std::to_string(porta));
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_->d, MHD_DAEMON_INFO_BIND_PORT);
  porta_ = info ? info->port : porta;
  daemon_->vigia = std::thread([d = daemon_.get()] { d->vigiaConexoes(); });
}

Servidor::~Servidor() = default;

std::size_t Servidor::conexoesAbertas() const { return daemon_->abertas(); }

}  // namespace http
