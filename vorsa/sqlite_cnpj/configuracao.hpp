#pragma once
// Settings of the graph engine and the registry code tables, fixed at start
// (before any request) and only read afterwards; the engine's operations
// take them as their first argument.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vorsa_sqlite_cnpj {

struct Configuracao {
  std::string caminhoDBReceita;              // [BASE] base_receita
  std::string caminhoDBVorsa;                // [BASE] base_vorsa
  std::string caminhoDBVorsaSearch;          // [BASE] base_vorsa_search
  std::string caminhoDBEnderecoNormalizado;  // [BASE] base_endereco_normalizado
  std::string caminhoDBLinks;                // [BASE] base_links
  std::string caminhoDBBaseLocal;            // [BASE] base_local
  int64_t kLimiteCamada = 1000;              // [ETC] limite_registros_camada
  double kTempoMaxConsulta = 10.0;           // [ETC] tempo_maximo_consulta, seconds
  bool bDemo = false;                        // [INICIO] demo
  bool ligacao_socio_filial = false;         // [ETC] ligacao_socio_filial (read, unused)
};

inline constexpr char kCaractereSeparadorLimite = '#';

// Code tables of the registry. A code without description maps to nullopt.
struct DicionariosCodigosCNPJ {
  using Mapa = std::map<std::string, std::optional<std::string>>;
  Mapa dicSituacaoCadastral;
  Mapa dicPorteEmpresa;
  Mapa dicMotivoSituacao;
  Mapa dicCnae;
  Mapa dicNaturezaJuridica;

  // The description of a code; "" for a missing code or a null description.
  static std::string descricao(const Mapa& mapa, const std::string& codigo) {
    auto it = mapa.find(codigo);
    if (it == mapa.end() || !it->second) {
      return {};
    }
    return *it->second;
  }
};

// What every engine operation reads: the settings and the code tables
// (gdic), built once at start (inicia) and handed to each call.
struct Motor {
  Configuracao configuracao;
  DicionariosCodigosCNPJ gdic;
};

}  // namespace vorsa_sqlite_cnpj
