#pragma once
// The entry module of the server: start-up in its order, the context it
// builds for the routes, and the route table.
//
// To add a route, add one row to the table in tabelaRotas (vorsa.cpp):
//   {.padroes = {"padrao/<nome>/<int:n>"}, .metodos = {"GET", "POST"},
//    .grupo = "nome_do_handler", .limite = d.limiter_padrao,
//    .manipulador = [&ctx](R r) { return nome_do_handler(r, ctx.motor); }}
// and set what applies to it: .recusaDemo (the answer in demonstration
// mode), .antesDaTrava (a check of its own), .recusaNaoLocal (the answer to
// anyone but the local user) and .trava = Trava::sim (run under gLock).
// Patterns without a leading "/" are under the base path; http/aplicacao.hpp
// has the pattern syntax.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/ini.hpp"
#include "http/aplicacao.hpp"
#include "modulos/busca/vorsa_busca.hpp"
#include "web/contexto.hpp"

namespace vorsa {

// One row of the route table. The checks run in this order, after the rate
// limit and the body: the demonstration-mode refusal, the route's own check,
// the local-user test; then the lock and the handler.
struct LinhaRota {
  std::vector<std::string> padroes;
  std::vector<std::string> metodos;
  std::string grupo;   // the handler's name; keys the rate-limit counts
  std::string limite;  // rate-limit text; "" for none
  // Refused in demonstration mode with this answer.
  std::optional<http::Resposta> recusaDemo = std::nullopt;
  // A check of the route's own that must run before the lock (the API key).
  http::Verificacao antesDaTrava = nullptr;
  // Local user only (web/usuario_local.hpp): everyone else gets this answer.
  std::function<http::Resposta(const http::Requisicao&)> recusaNaoLocal = nullptr;
  // The route reads a form: the body is parsed as one after the demonstration
  // refusal and before the other checks (which may read it).
  http::Formulario formulario = http::Formulario::nao;
  http::Trava trava = http::Trava::nao;
  http::Manipulador manipulador;
};

// The route as the router takes it: the row's checks in their order (the
// demonstration refusal only when `bDemo`), those after the demonstration
// refusal reading the form of a row that takes one.
http::Rota paraRota(LinhaRota linha, bool bDemo);

// The route table of the running server, in the order of registration,
// without the routes whose switch is off.
std::vector<LinhaRota> tabelaRotas(Contexto& ctx);

// Registers tabelaRotas(ctx) on `app`.
void registraRotas(http::Aplicacao& app, Contexto& ctx);

// The web search settings of [ETC]: `url_metabusca` (the metasearch
// service) and `url_pagina_busca` (the results page that forms the root id
// of a search), with the module's data in `pastaPrograma`/modulos/busca. The
// word lists, which the build makes, come from `pastaExecutavel`/modulos/busca
// when only that folder has them.
busca::ConfigBusca configBusca(const vorsa_config::Ini& config,
                               const std::filesystem::path& pastaPrograma,
                               const std::filesystem::path& pastaExecutavel = {});

// The folder of the running program file (empty when the system does not
// tell): the build puts the files it makes beside the program.
std::filesystem::path pastaDoExecutavel();

// The port the server listens on: on macOS 5000 becomes 5100.
int64_t portaEfetiva(int64_t porta, bool bMacOS);

// The whole start-up in its order, then serving until SIGINT or SIGTERM;
// returns the exit status.
int executa(int argc, char** argv);

}  // namespace vorsa
