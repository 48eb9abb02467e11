#pragma once
// The threaded HTTP server over an application (libmicrohttpd, one thread
// per connection). Per request: the route is found and the method and the
// rate limit checked before the body is read; a declared or received body
// larger than the application's limit answers 413; a body for which the
// application's memory budget of bodies has no room now (twice its bytes:
// the body and its decoded form) 503; a malformed form body 400; then the
// route runs, able to ask whether its client has closed the connection.
// Text-like answers of 1 KB or more go gzipped to clients that accept it; a
// refusal of a request without a body is sent once the request is whole, so
// that the connection stays open. A connection that sends nothing for the
// timeout is closed; connections beyond the total limit, or beyond the
// limit of one client address, are closed as they come, so one address
// cannot take every thread.
#include <cstdint>
#include <memory>
#include <string>

#include "http/aplicacao.hpp"

namespace http {

struct LimitesConexao {
  unsigned tempoLimite = 30;  // seconds a connection may stay idle
  unsigned maximo = 1000;     // connections at once, in all
  unsigned porEndereco = 50;  // connections at once from one address; 0 for no limit
};

class Servidor {
 public:
  // Starts listening (throws std::runtime_error when it cannot). `endereco`
  // is an IPv4 address ("0.0.0.0", "127.0.0.1"); port 0 picks a free port.
  Servidor(Aplicacao& app, const std::string& endereco, uint16_t porta,
           const LimitesConexao& limites = {});
  // Stops the server.
  ~Servidor();
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;
  uint16_t porta() const { return porta_; }

 private:
  struct Daemon;
  std::unique_ptr<Daemon> daemon_;
  uint16_t porta_ = 0;
};

}  // namespace http
