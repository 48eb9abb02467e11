#pragma once
// The HTTP application of the server: a router over a route table, per-route
// rate limits keyed by the client's socket address, the database lock around
// the routes that ask for it, static files, page templates and a threaded
// libmicrohttpd server (one thread per connection).
//
// Adding a route is one call (see vorsa.cpp, registraRotas):
//   app.registra({{"grafojson/<tipo>/<int:camada>/<cpfcnpj>"}, {"POST"},
//                 "serve_vorsa_json_cnpj", limites.padrao, http::Trava::sim,
//                 serve_vorsa_json_cnpj});
// - a pattern that does not begin with "/" is appended to the base path;
// - "<nome>" matches one path segment (percent-decoded) handed as text in
//   Requisicao::parametros["nome"]; "<int:nome>" matches decimal digits only
//   and is handed as the decimal text of the value, saturated at INT64_MAX
//   (read it with Requisicao::inteiro); any other segment makes the route not
//   match (404);
// - GET routes also answer HEAD; OPTIONS is answered for every route;
// - the group name (the handler's name) keys the rate-limit counts: all the
//   patterns of one handler share them; an empty limit text means no limit;
// - Trava::sim runs the handler under the database lock (gLock).
// An unknown path answers 404, a known path with a method not listed 405,
// a refused rate limit 429 before the body is read, a body larger than the
// body limit 413, a handler that throws 500 (one console line).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "http_tipos.hpp"

namespace http {

// One limit of a rate-limit text: at most `quantidade` requests per `periodo`.
struct Limite {
  int64_t quantidade = 0;
  std::chrono::seconds periodo{0};
  std::string texto;  // as written, for the 429 answer
};

class ErroLimite : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses "1/second;5/minute;10/hour;20/day" (also "N per minute", plural
// period names and "N/2 minutes"). Blank text gives no limit. Throws
// ErroLimite naming the bad piece.
std::vector<Limite> leLimites(std::string_view texto);

using Relogio = std::function<std::chrono::steady_clock::time_point()>;

// Counts requests per (group, client address) over moving windows, in the
// memory of the process. Safe to call from any thread.
class Limitador {
 public:
  explicit Limitador(Relogio relogio = [] { return std::chrono::steady_clock::now(); });
  // Counts the request and returns true when it is allowed by every limit;
  // a refused request is not counted. On refusal `excedido` names the limit.
  bool permite(const std::string& grupo, const std::vector<Limite>& limites,
               const std::string& endereco, std::string* excedido = nullptr);

 private:
  struct Estado;
  Relogio relogio_;
  std::mutex mutex_;
  std::unique_ptr<Estado> estado_;
  std::chrono::steady_clock::time_point ultimaLimpeza_{};

 public:
  ~Limitador();
};

// The database lock: the application server's global lock (none exists for
// this program, so gAppServerLock is false) and then the in-process lock;
// released in the reverse order.
class TravaBanco {
 public:
  explicit TravaBanco(bool bAppServerLock = false) : bAppServerLock_(bAppServerLock) {}
  void lock();
  void unlock();
  bool appServerLock() const { return bAppServerLock_; }

 private:
  bool bAppServerLock_;
  std::mutex mutex_;  // not used when bAppServerLock_ (the host's lock serialises)
};

enum class Trava { nao, sim };

struct Rota {
  std::vector<std::string> padroes;
  std::vector<std::string> metodos;
  std::string grupo;   // the handler's name; keys the rate-limit counts
  std::string limite;  // rate-limit text; "" for none
  Trava trava = Trava::nao;
  Manipulador manipulador;
};

// Content type of a file name by its extension ("application/octet-stream"
// when unknown).
std::string tipoConteudo(const std::string& nomeArquivo);

// Percent-decodes text; with `maisEspaco` "+" becomes a blank. Bad escapes
// stay as written.
std::string decodificaPercentual(std::string_view texto, bool maisEspaco);

// Parses "a=1&b=2" (urlencoded); pieces without "=" get an empty value.
std::multimap<std::string, std::string> leUrlencoded(std::string_view texto);

// Fills req.form and req.arquivos from req.corpo when the content type is
// urlencoded or multipart. Throws std::runtime_error for a malformed
// multipart body.
void leFormulario(Requisicao& req);

class Aplicacao {
 public:
  // `base` begins and ends with "/". `trava` is the database lock.
  Aplicacao(
      std::string base, TravaBanco& trava,
      Relogio relogio = [] { return std::chrono::steady_clock::now(); });
  ~Aplicacao();
  Aplicacao(const Aplicacao&) = delete;
  Aplicacao& operator=(const Aplicacao&) = delete;

  // Registers a route (see the header comment). Throws std::invalid_argument
  // for a malformed pattern or limit text.
  void registra(Rota rota);
  // Serves files of `pasta` under "/static/" (GET, no limit).
  void defineEstaticos(std::string pasta);
  // Largest body accepted (default 100,000,000 bytes).
  void defineLimiteCorpo(size_t bytes) { limiteCorpo_ = bytes; }
  size_t limiteCorpo() const { return limiteCorpo_; }
  const std::string& base() const { return base_; }
  // The database lock the routes with Trava::sim run under.
  TravaBanco& trava() const { return trava_; }

  // First step of a request, before its body is read: finds the route and
  // checks the method and the rate limit. `caminhoBruto` is the path as
  // sent (not decoded). Fills req.parametros and req.caminho on a match.
  // Returns the refusal answer (404, 405, 429, redirect, OPTIONS, static
  // file) or nullopt when the request goes on to `executa`.
  struct Encontro {
    const void* rota = nullptr;
    std::optional<Resposta> resposta;
  };
  Encontro encontra(Requisicao& req, std::string_view caminhoBruto);
  // Runs the matched route's handler (under the lock when asked), turning
  // an exception into 500.
  Resposta executa(const Encontro& encontro, Requisicao& req);
  // Both steps, for a request whose body is already in req.corpo; parses
  // the query of `alvo` ("/path?query") and the form.
  Resposta atende(Requisicao req, std::string_view alvo);

 private:
  struct RotaInterna;
  std::string base_;
  TravaBanco& trava_;
  Limitador limitador_;
  std::vector<std::unique_ptr<RotaInterna>> rotas_;
  std::string pastaEstaticos_;
  size_t limiteCorpo_ = 100000000;
};

// The threaded HTTP server over an application. Starts listening in the
// constructor (throws std::runtime_error when it cannot), stops in the
// destructor.
class Servidor {
 public:
  // `endereco` is an IPv4 address ("0.0.0.0", "127.0.0.1"); port 0 picks a
  // free port.
  Servidor(Aplicacao& app, const std::string& endereco, uint16_t porta);
  ~Servidor();
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;
  uint16_t porta() const { return porta_; }

 private:
  struct Daemon;
  std::unique_ptr<Daemon> daemon_;
  uint16_t porta_ = 0;
};

// Page templates (mustache) of a folder, re-read when the file changes.
// The JSON value becomes the template's data (objects, lists, texts,
// numbers as their JSON text, booleans; null is false).
void definePastaModelos(std::string pasta);
const std::string& pastaModelos();
// Renders templates/<nome>. In a template whose data is an object, the
// section {{#cabecalho}}Title{{/cabecalho}} stands for the shared head,
// templates/cabecalho.html, rendered with the same data and `titulo`.
// Throws std::runtime_error when a template is missing or malformed.
std::string renderizaModelo(const std::string& nome, const json& dados);

// The client is mobile: its User-Agent holds "Mobile", "Opera Mini" or
// "Android" (an absent header counts as empty).
bool clienteMovel(const Requisicao& req);

}  // namespace http
