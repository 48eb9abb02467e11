#include "http/servidor.hpp"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <climits>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "comum/texto.hpp"
#include "http/compressao.hpp"
#include "http/corpo.hpp"
#include "http/erros.hpp"

namespace http {

namespace {

struct Contexto {
  std::string uri;
  bool iniciado = false;
  bool excedeu = false;
  bool semMemoria = false;
  bool respondido = false;
  bool gzip = false;  // the client takes gzip answers
  Requisicao req;
  Aplicacao::Encontro encontro;
  Orcamento::Reserva reservaCorpo;  // twice the body's bytes, from the budget of bodies
};

// Bytes reserved per byte of body: the body itself and its decoded form.
constexpr uint64_t kReservaPorByte = 2;
// Reservations for a body of unknown length grow in steps of this size.
constexpr size_t kPassoReserva = size_t{1} << 20;

bool temCabecalho(const Resposta& r, std::string_view nomeMinusculo) {
  for (const auto& [nome, valor] : r.cabecalhos) {
    if (texto::minusculasAscii(nome) == nomeMinusculo) {
      return true;
    }
  }
  return false;
}

// Writes the answer. Text-like bodies go gzipped to a client that takes it
// (the bytes before compression are the handler's, unchanged), with
// "Vary: Accept-Encoding" whether compressed or not, so that caches keep
// both forms apart.
MHD_Result enviaResposta(MHD_Connection* con, const Resposta& r, bool clienteAceitaGzip) {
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
    return MHD_NO;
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
  MHD_Result ok = MHD_queue_response(con, static_cast<unsigned int>(r.status), m);
  MHD_destroy_response(m);
  return ok;
}

MHD_Result coletaCabecalho(void* cls, MHD_ValueKind, const char* chave, const char* valor) {
  auto* mapa = static_cast<std::map<std::string, std::string>*>(cls);
  (*mapa)[texto::minusculasAscii(chave ? chave : "")] = valor ? valor : "";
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

std::string enderecoCliente(MHD_Connection* con) {
  const MHD_ConnectionInfo* ci = MHD_get_connection_info(con, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!ci || !ci->client_addr) {
    return {};
  }
  char buf[INET6_ADDRSTRLEN] = {0};
  const sockaddr* sa = ci->client_addr;
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

}  // namespace

struct Servidor::Daemon {
  Aplicacao& app;
  MHD_Daemon* d = nullptr;
  explicit Daemon(Aplicacao& a) : app(a) {}
  ~Daemon() {
    if (d) {
      MHD_stop_daemon(d);
    }
  }

  static void* registraUri(void*, const char* uri, MHD_Connection*) {
    auto* c = new Contexto;  // owned by MHD until terminado
    c->uri = uri ? uri : "";
    return c;
  }

  static void terminado(void*, MHD_Connection*, void** cls, MHD_RequestTerminationCode) {
    delete static_cast<Contexto*>(*cls);
    *cls = nullptr;
  }

  static MHD_Result atende(void* cls, MHD_Connection* con, const char*, const char* metodo,
                           const char*, const char* dados, size_t* tamanho, void** conCls) {
    auto* self = static_cast<Daemon*>(cls);
    auto* c = static_cast<Contexto*>(*conCls);
    if (!c) {
      return MHD_NO;
    }
    try {
      if (!c->iniciado) {
        c->iniciado = true;
        c->req.metodo = metodo ? metodo : "";
        c->req.enderecoRemoto = enderecoCliente(con);
        if (const MHD_ConnectionInfo* ci =
                MHD_get_connection_info(con, MHD_CONNECTION_INFO_CONNECTION_FD)) {
          const int fd = ci->connect_fd;
          c->req.clienteSaiu = [fd] { return clienteFechou(fd); };
        }
        c->req.orcamentoJson = &self->app.orcamentoJson();
        c->reservaCorpo = self->app.orcamentoCorpos().vazia();
        MHD_get_connection_values(con, MHD_HEADER_KIND, coletaCabecalho, &c->req.cabecalhos);
        c->gzip = aceitaGzip(c->req.cabecalho("accept-encoding"));
        auto interrogacao = c->uri.find('?');
        std::string caminho = c->uri.substr(0, interrogacao);
        if (interrogacao != std::string::npos) {
          c->req.query = leUrlencoded(std::string_view(c->uri).substr(interrogacao + 1));
        }
        c->encontro = self->app.encontra(c->req, caminho);
        if (c->encontro.resposta) {
          // An answer queued before the request is whole makes the server
          // close the connection. Without a body the request is whole at
          // the next call, which answers it and keeps the connection for
          // the page's next request; with a body (that is refused unread)
          // it goes now.
          const bool semCorpo = c->req.cabecalho("transfer-encoding").empty() &&
                                (c->req.cabecalho("content-length").empty() ||
                                 c->req.cabecalho("content-length") == "0");
          if (semCorpo) {
            return MHD_YES;
          }
          c->respondido = true;
          return enviaResposta(con, *c->encontro.resposta, c->gzip);
        }
        std::string tamanhoDeclarado = c->req.cabecalho("content-length");
        if (!tamanhoDeclarado.empty()) {
          uint64_t n = 0;
          bool valido = true;
          for (char ch : tamanhoDeclarado) {
            if (ch < '0' || ch > '9' || n > UINT64_MAX / 10) {
              valido = false;
              break;
            }
            n = n * 10 + static_cast<uint64_t>(ch - '0');
          }
          if (valido && n > self->app.limiteCorpo()) {
            c->respondido = true;
            return enviaResposta(con, muitoGrande(), c->gzip);
          }
          if (valido && !c->reservaCorpo.cresce(static_cast<size_t>(n * kReservaPorByte))) {
            c->respondido = true;
            return enviaResposta(con, servidorOcupado(), c->gzip);
          }
        }
        return MHD_YES;
      }
      if (*tamanho > 0) {
        if (!c->excedeu && !c->semMemoria) {
          const size_t novo = c->req.corpo.size() + *tamanho;
          if (novo > self->app.limiteCorpo()) {
            c->excedeu = true;
          } else if (novo * kReservaPorByte > c->reservaCorpo.bytes() &&
                     !c->reservaCorpo.cresce((novo * kReservaPorByte + kPassoReserva - 1) /
                                             kPassoReserva * kPassoReserva)) {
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
      try {
        leFormulario(c->req);
      } catch (const std::exception&) {
        return enviaResposta(con, corpoMalFormado(), c->gzip);
      }
      return enviaResposta(con, self->app.executa(c->encontro, c->req), c->gzip);
    } catch (const std::exception& e) {
      std::cout << "erro no servidor HTTP " << e.what() << std::endl;
      c->respondido = true;
      return enviaResposta(con, erroInterno(), c->gzip);
    }
  }
};

Servidor::Servidor(Aplicacao& app, const std::string& endereco, uint16_t porta,
                   const LimitesConexao& limites)
    : daemon_(std::make_unique<Daemon>(app)) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(porta);
  if (inet_pton(AF_INET, endereco.c_str(), &sa.sin_addr) != 1) {
    throw std::runtime_error("endereço inválido: " + endereco);
  }
  unsigned int flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD |
                       MHD_USE_POLL | MHD_USE_ERROR_LOG;
  daemon_->d = MHD_start_daemon(
      flags, porta, nullptr, nullptr, &Daemon::atende, daemon_.get(), MHD_OPTION_SOCK_ADDR,
      reinterpret_cast<sockaddr*>(&sa), MHD_OPTION_URI_LOG_CALLBACK, &Daemon::registraUri, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, &Daemon::terminado, nullptr, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      static_cast<size_t>(256 * 1024), MHD_OPTION_CONNECTION_TIMEOUT, limites.tempoLimite,
      MHD_OPTION_CONNECTION_LIMIT, limites.maximo, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      limites.porEndereco, MHD_OPTION_END);
  if (!daemon_->d) {
    throw std::runtime_error("não foi possível servir HTTP em " + endereco + ":" +
                             std::to_string(porta));
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_->d, MHD_DAEMON_INFO_BIND_PORT);
  porta_ = info ? info->port : porta;
}

Servidor::~Servidor() = default;

}  // namespace http
