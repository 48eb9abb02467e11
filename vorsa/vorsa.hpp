#pragma once
// The entry module of the server: start-up, the values the route handlers
// share, the database lock and the route table.
//
// To add a route, add one line to registraRotas (vorsa.cpp), in the order of
// the route table:
//   app.registra({{"padrao/<nome>/<int:n>"}, {"GET", "POST"}, "nome_do_handler",
//                 d.limiter_padrao, http::Trava::nao, nome_do_handler});
// (patterns without a leading "/" are under the base path; see vorsa_http.hpp
// for the pattern syntax). A route guarded by the database lock passes
// http::Trava::sim; the router then holds gLock around the whole handler.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "http/aplicacao.hpp"
#include "web/definicoes.hpp"

namespace vorsa {

// Registers the route table on `app`, skipping routes whose switch is off.
void registraRotas(http::Aplicacao& app, const Definicoes& d);

// The port the server listens on: on macOS 5000 becomes 5100.
int64_t portaEfetiva(int64_t porta, bool bMacOS);

// The whole start-up and run (steps 1 to 14); returns the exit status.
int executa(int argc, char** argv);

}  // namespace vorsa
