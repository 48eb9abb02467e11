#pragma once
// The HTTP application of the server: a router over a route table, per-route
// rate limits keyed by the client's socket address, the database lock around
// the routes that ask for it, and static files.
//
// A route is one call (vorsa.cpp makes them from the rows of its route
// table):
//   app.registra({{"grafojson/<tipo>/<int:camada>/<cpfcnpj>"}, {"POST"},
//                 "serve_vorsa_json_cnpj", "10/second", http::Trava::sim,
//                 [](const http::Requisicao& req) { return ...; }});
// - a pattern that does not begin with "/" is appended to the base path;
// - "<nome>" matches one path segment (percent-decoded) handed as text in
//   Requisicao::parametros["nome"]; "<int:nome>" matches decimal digits only
//   and is handed as the decimal text of the value, saturated at INT64_MAX
//   (read it with Requisicao::inteiro); any other segment makes the route not
//   match (404);
// - GET routes also answer HEAD; OPTIONS is answered for every route;
// - the group name (the handler's name) keys the rate-limit counts: all the
//   patterns of one handler share them; an empty limit text means no limit;
// - the checks run in their order once the body is read; the first that
//   answers refuses the request, before the lock is taken;
// - Formulario::sim reads the body as a form (urlencoded or multipart, into
//   Requisicao::form and ::arquivos) after those checks, then runs the
//   checks that read the form; any other route never parses a form;
// - Trava::sim runs the handler under the database lock (gLock), taken in
//   its order (trava.hpp): the local user's requests first, the others by
//   turns of address. While one of another address holds it and the local
//   user waits, that request's stop test (Requisicao::clienteSaiu, which the
//   engine asks as it works) answers true; a handler stopped so answers 503
//   (servidorOcupadoComLocal) whatever it made, one that finished unstopped
//   keeps its answer. The local user's own are never stopped so.
// An unknown path answers 404, a known path with a method not listed 405,
// a refused rate limit 429 before the body is read, a handler that throws
// 500 (one console line). The server (servidor.hpp) reads the body between
// `encontra` and `executa`.
// Every request gets a hard deadline when it starts (defineTempoLimite): a
// route under the lock that cannot take it before then, or whose client
// leaves while it waits, answers 503 (servidorOcupado). Decoding JSON draws
// on the memory budget of the application (orcamentoJson); a check or
// handler that throws CorpoRecusado gets its answer.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/limites.hpp"
#include "http/orcamento.hpp"
#include "http/tipos.hpp"
#include "http/trava.hpp"

namespace http {

enum class Trava { nao, sim };
enum class Formulario { nao, sim };

// A check of a route that runs after the body is read and before the lock:
// an answer refuses the request, nullopt lets it go on. A check that reads
// what the handler needs leaves it in Requisicao::verificado.
using Verificacao = std::function<std::optional<Resposta>(Requisicao&)>;

struct Rota {
  std::vector<std::string> padroes;
  std::vector<std::string> metodos;
  std::string grupo;   // the handler's name; keys the rate-limit counts
  std::string limite;  // rate-limit text; "" for none
  Trava trava = Trava::nao;
  Manipulador manipulador;
  std::vector<Verificacao> verificacoes = {};              // in order; the first refusal answers
  Formulario formulario = Formulario::nao;                 // the route takes a form
  std::vector<Verificacao> verificacoesDoFormulario = {};  // after the form is read
};

// A registered route with its compiled patterns and limits (aplicacao.cpp).
struct RotaInterna;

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
  // The hard deadline of every request, from when it starts (after its
  // body); zero or less for none (the default).
  void defineTempoLimite(std::chrono::duration<double> tempo) { tempoLimite_ = tempo; }
  // The memory that all requests may hold at once: their bodies as they
  // arrive (`corpos`, default 256 MiB) and the decoding of their JSON
  // (`decodificacao`, default 512 MiB). Each budget is shared out by
  // client address: one address other than the local user's holds at most
  // half of it, and a quarter is kept for the local user. Only before the
  // server starts.
  void defineMemoria(size_t corpos, size_t decodificacao);
  Orcamento& orcamentoCorpos() { return *orcamentoCorpos_; }
  Orcamento& orcamentoJson() { return *orcamentoJson_; }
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
  // True when the matched route runs under the database lock.
  bool comTrava(const Encontro& encontro) const;
  // Starts the request's deadline now (once the request is whole), unless
  // it has one already.
  void iniciaPrazo(Requisicao& req) const;
  // Sets the request's deadline (iniciaPrazo) and memory budget, runs the
  // matched route's checks, reads its form (when it takes one) and the
  // checks of the form, then its handler (under the lock when asked),
  // turning CorpoRecusado into its answer and any other exception into 500.
  Resposta executa(const Encontro& encontro, Requisicao& req);

 private:
  std::string base_;
  TravaBanco& trava_;
  Limitador limitador_;
  std::vector<std::unique_ptr<RotaInterna>> rotas_;
  std::string pastaEstaticos_;
  size_t limiteCorpo_ = 100000000;
  std::chrono::duration<double> tempoLimite_{0};
  std::unique_ptr<Orcamento> orcamentoCorpos_;
  std::unique_ptr<Orcamento> orcamentoJson_;
};

}  // namespace http
