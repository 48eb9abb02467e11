#pragma once
// The HTTP server over an application (libmicrohttpd). A few event-loop
// threads hold every connection; a request, once whole, is handed to a
// bounded pool of handler threads (one pool for the routes under the
// database lock, one for the rest) while its connection waits suspended, so
// that idle or slow clients hold no thread. In each pool the requests of
// one address other than the local user's run a few at a time, the others
// waiting in line without a thread, and a few threads serve the local user
// alone. Per request: the route is found and the method and the rate limit
// checked before the body is read; a request line with a NUL byte, or two
// Content-Length headers that differ, answer 400; a Transfer-Encoding other
// than "chunked" 501; a body longer than the application's limit, or than
// the client's address may ever hold of the memory budget of bodies (twice
// its bytes: the body and its decoded form), 413, as soon as it is declared
// or has arrived; a declared body that finds no room in that budget now,
// or one whose bytes find none as they arrive, 503 (the budget is reserved
// as the bytes arrive, not as they are declared); then the route runs (see
// Aplicacao::executa), able to ask whether its client has closed the
// connection (also true once the server stops). A request still in line at
// its deadline, or whose client left meanwhile, answers 503 without running,
// as does one for which no handler thread runs or can be started; a failure
// to make the answer, 500. Text-like answers of 1 KB or more go
// gzipped to clients that accept it; a refusal of a request without a body
// is sent once the request is whole, so that the connection stays open.
// libmicrohttpd's error log goes to the console's standard error.
//
// Connections: one that sends nothing for the timeout is closed, and so is
// one that has not sent a whole request head within the timeout of being
// ready for it, whatever trickles in; a body must arrive at a minimum rate
// after a grace period. Connections beyond the limit of one client address,
// or beyond the total limit of connections from addresses other than the
// local user's (127.0.0.1), are closed as they come; the local user has
// connections of its own beyond the total, and its requests go first in
// the handlers' line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "http/aplicacao.hpp"
#include "http/linha_mhd.hpp"
#include "http/trabalhadores.hpp"

namespace http {

struct LimitesConexao {
  unsigned tempoLimite = 30;  // seconds idle, and to send a whole request head
  unsigned maximo = 10000;    // connections at once from addresses other than 127.0.0.1
  unsigned porEndereco = 50;  // connections at once from one address; 0 for no limit
  // A body must have arrived at `taxaMinimaCorpo` bytes a second from the
  // end of its grace of `carenciaCorpo` seconds (0: no minimum).
  unsigned taxaMinimaCorpo = 500;
  unsigned carenciaCorpo = 20;
};

// What tests may give the server in place of the machine's own.
struct CosturasServidor {
  // The libmicrohttpd version taken as linked: unless it is the one the
  // server's readings of the library's buffer were checked against
  // (linha_mhd.hpp), the server leaves that buffer alone (no NUL check of
  // the request target; the library parses the query into its own records
  // as well) and says so in one console line.
  std::string versaoBiblioteca = linha_mhd::versaoLigada();
  // Starts the handler threads (nullptr: std::thread).
  IniciaThread iniciaThread = nullptr;
};

class Servidor {
 public:
  // Starts listening (throws std::runtime_error when it cannot). `endereco`
  // is an IPv4 address ("0.0.0.0", "127.0.0.1"); port 0 picks a free port.
  // The total limit is lowered to what the process's limit of open files
  // leaves room for. `costuras` are what tests put in place of the
  // machine's own (the defaults are the real ones).
  Servidor(Aplicacao& app, const std::string& endereco, uint16_t porta,
           const LimitesConexao& limites = {}, const CosturasServidor& costuras = {});
  // Stops the server: requests in line answer 503, running handlers learn
  // that their client has gone, then every connection is closed.
  ~Servidor();
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;
  uint16_t porta() const { return porta_; }
  // The total limit in force (see the constructor).
  unsigned maximoConexoes() const { return maximo_; }
  // Connections open now.
  std::size_t conexoesAbertas() const;

 private:
  struct Daemon;
  std::unique_ptr<Daemon> daemon_;
  uint16_t porta_ = 0;
  unsigned maximo_ = 0;
};

// The process's soft limit of open files (2^20 when unlimited, 1024 when
// it cannot be read): the server's connections are bounded by it.
std::size_t limiteArquivos();
// Raises the process's soft limit of open files to its hard limit; answers
// limiteArquivos() afterwards.
std::size_t elevaLimiteArquivos();

}  // namespace http
