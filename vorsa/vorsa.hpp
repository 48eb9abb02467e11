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

#include "http_tipos.hpp"
#include "vorsa_config_ini.hpp"
#include "vorsa_http.hpp"

namespace vorsa {

// Values the entry module reads at start; fixed afterwards.
struct Definicoes {
  std::string base = "/vorsa/";                                       // [LOGIN] subdomain
  std::string limiter_padrao = "20/minute";                           // [ETC] limiter_padrao
  std::string limiter_dados = "20/minute";                            // [ETC] limiter_dados
  std::string limiter_google = "4/minute";                            // [ETC] limiter_google
  std::string limiter_arquivos = "2/minute";                          // [ETC] limiter_arquivos
  std::string limiter_login = "5/minute";                             // fixed
  std::string limiter_download = "1/second;5/minute;10/hour;20/day";  // fixed
  bool bConsultaGoogle = false;                                       // [ETC] busca_google
  bool bConsultaChaves = false;                                       // [ETC] busca_chaves
  bool bDemo = false;                                                 // [INICIO] demo
  int64_t ggeocode_max = 15;                                          // [ETC] geocode_max
  std::vector<std::string> api_key_validas{""};                       // [API] api_keys
  std::optional<std::string> email;                                   // [LOGIN] email
  bool bApiCnpj = false;                                              // [API] api_cnpj
  bool bApiCaminhos = false;                                          // [API] api_caminhos
  std::filesystem::path local_file_dir;                               // user files folder
  std::filesystem::path local_file_dir_baixar;                        // its "arquivos_baixar"
  http::json baseRFB = http::json::object();                          // update-path document
};

// gp: the layer ceiling and the flag item names.
inline constexpr int64_t kCamadaMaxima = 10;
const std::vector<std::string>& itensFlag();
const http::json& gp();

inline constexpr const char* kpasta_arquivos_fixos = "arquivos_fixos";

// No multi-process application server hosts this program.
inline constexpr bool gAppServerLock = false;
// The database lock of routes 4 to 9 and 12.
http::TravaBanco& gLock();

// Reads the settings above from the configuration (user files folder taken
// inside `pastaPrograma` when relative; `pasta_arquivos` is option -p).
// Throws vorsa_config::ErroIni for a value of the wrong kind or a bad
// rate-limit text.
Definicoes leDefinicoes(const vorsa_config::Ini& config, const std::string& pasta_arquivos,
                        const std::filesystem::path& pastaPrograma);

// The values of the running server (set by inicia / defineDefinicoes).
const Definicoes& definicoes();
void defineDefinicoes(Definicoes d);

// Registers the route table on `app`, skipping routes whose switch is off.
void registraRotas(http::Aplicacao& app, const Definicoes& d);

// The update-path document from [RFB].
http::json documentoRFB(const vorsa_config::Ini& config);

// The port the server listens on: on macOS 5000 becomes 5100.
int64_t portaEfetiva(int64_t porta, bool bMacOS);

// Calls the optional action plug-in; nullopt when it is not loaded or fails.
std::optional<http::json> chamaAcao(const std::string& acao, const http::json& grafo);
bool acaoCarregada();
// Tries to load the plug-in library from `pasta`; silently nothing on failure.
void carregaAcao(const std::filesystem::path& pasta);

// The whole start-up and run (steps 1 to 14); returns the exit status.
int executa(int argc, char** argv);

}  // namespace vorsa
