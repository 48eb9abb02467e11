#pragma once
// The values that start-up reads for the route handlers (base path, rate
// limits, switches, keys, the user files folders, the update-path document),
// fixed after start, and the fixed values that the handlers share.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/ini.hpp"
#include "http/servidor.hpp"
#include "http/tipos.hpp"
#include "http/trava.hpp"

namespace vorsa {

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
  int64_t tempo_limite_conexao = 30;          // [ETC] tempo_limite_conexao, seconds idle
  int64_t maximo_conexoes = 10000;            // [ETC] maximo_conexoes
  int64_t maximo_conexoes_por_endereco = 50;  // [ETC] maximo_conexoes_por_endereco, 0: none
  double tempo_limite_requisicao = 30.0;      // [ETC] tempo_limite_requisicao, seconds
};

// gp: the layer ceiling and the flag item names.
inline constexpr int64_t kCamadaMaxima = 10;
const std::vector<std::string>& itensFlag();
const http::json& gp();

// No multi-process application server hosts this program.
inline constexpr bool gAppServerLock = false;

// Reads the settings above from the configuration (user files folder taken
// inside `pastaPrograma` when relative; `pasta_arquivos` is option -p). The
// request deadline defaults to three times [ETC] tempo_maximo_consulta.
// Throws vorsa_config::ErroIni for a value of the wrong kind, a bad
// rate-limit text, or a connection or deadline setting out of its range.
Definicoes leDefinicoes(const vorsa_config::Ini& config, const std::string& pasta_arquivos,
                        const std::filesystem::path& pastaPrograma);

// The connection limits of the HTTP server from the definitions.
http::LimitesConexao limitesConexao(const Definicoes& d);

// The update-path document from [RFB].
http::json documentoRFB(const vorsa_config::Ini& config);

}  // namespace vorsa
