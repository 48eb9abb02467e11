#pragma once
// A small registry with every kind of link, shared by the engine tests.
//
//   C ("Sócio Pessoa Jurídica"), P1, PE, Q -> A (head office)     A2, A3 -"filial"-> A
//   R4 "rep-sócio-" -> PE      R5 "rep-sócio-" -> C     R6 "rep-sócio-" -> P1
//   P1, Q -> B        CARLOS -> B with a NULL label
//   A, D share an address and a phone (cnpj_links_ete.db); S has no link.
#include <set>
#include <string>

#include "apoio/bases_teste_suite.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace mundo {

inline const std::string A = "PJ_11222333000181";
inline const std::string A2 = "PJ_11222333000262";
inline const std::string A3 = "PJ_11222333000343";
inline const std::string B = "PJ_22333444000155";
inline const std::string C = "PJ_33444555000166";
inline const std::string D = "PJ_44555666000177";
inline const std::string X = "PJ_55666777000188";
inline const std::string S = "PJ_66777888000199";
inline const std::string N = "PJ_99888777000166";  // not in the registry
inline const std::string P1 = "PF_***444777**-JOAO DA SILVA";
inline const std::string Q = "PF_***999000**-LUCIA ALVES";
inline const std::string PE = "PE_GLOBAL HOLDINGS";
inline const std::string R4 = "PF_***111222**-MARIA SOUZA";
inline const std::string R5 = "PF_***333444**-ANA LIMA";
inline const std::string R6 = "PF_***555666**-PEDRO COSTA";
inline const std::string CARLOS = "PF_***777888**-CARLOS PEREIRA";
inline const std::string EN = "EN_FLORES RUA 10-SAO PAULO-SP";
inline const std::string TE = "TE_11 33334444";

inline bases_teste::Bases bases() {
  using namespace bases_teste;
  Bases b = comCodigos();
  b.municipio.push_back({"9999", std::nullopt});
  b.empresas = {
      empresa(A, "ALFA COMERCIO LTDA", "2062"),    empresa(B, "BETA SERVICOS 12345678901", "2135"),
      empresa(C, "GAMA PARTICIPACOES SA", "2054"), empresa(D, "DELTA INDUSTRIA", "1015"),
      empresa(X, "EXTERIOR TRADING", "5002"),      empresa(S, "SOZINHA ME", "4014")};
  b.estabelecimentos = {
      {.cnpj = A.substr(3), .nome_fantasia = "ALFA", .complemento = " SALA  1 "},
      {.cnpj = A2.substr(3), .matriz_filial = "2", .nome_fantasia = "ALFA FILIAL"},
      {.cnpj = A3.substr(3), .matriz_filial = "2"},
      {.cnpj = B.substr(3),
       .situacao_cadastral = "08",
       .tipo_logradouro = "AVENIDA",
       .logradouro = "AVENIDA BRASIL",
       .numero = "",
       .bairro = ""},
      {.cnpj = C.substr(3), .situacao_cadastral = "03", .complemento = ""},
      {.cnpj = D.substr(3),
       .situacao_cadastral = "2",
       .nome_cidade_exterior = "",
       .municipio = "9999"},
      {.cnpj = X.substr(3),
       .pais = "607",
       .complemento = "ANDAR 2",
       .bairro = "LISBOA",
       .uf = "EX",
       .municipio = ""},
      {.cnpj = S.substr(3), .situacao_cadastral = "X1"},
  };
  b.ligacoes = {
      {C, A, "Sócio Pessoa Jurídica"},
      {P1, A, "Sócio-Administrador"},
      {PE, A, "Sócio"},
      {Q, A, "Sócio"},
      {R4, PE, "rep-sócio-Procurador"},
      {R5, C, "rep-sócio-Diretor"},
      {R6, P1, "rep-sócio-Assistente"},
      {P1, B, "Sócio"},
      {Q, B, "Sócio"},
      {CARLOS, B, std::nullopt},
      {A2, A, "filial", "estabelecimento"},
      {A3, A, "filial", "estabelecimento"},
  };
  b.linksEte = {{A, EN, "end"}, {D, EN, "end"}, {A, TE, "tel"}, {D, TE, "tel"}};
  return b;
}

// Writes the registry once per test suite and points the engine at it for
// every test.
class MotorTeste : public bases_teste::TesteComBases<MotorTeste> {
 public:
  static bases_teste::Bases bases() { return mundo::bases(); }

 protected:
  static std::set<std::string> idsDosNos(const vorsa_sqlite_cnpj::json& doc) {
    std::set<std::string> r;
    for (const auto& no : doc["no"]) {
      r.insert(no["id"].get<std::string>());
    }
    return r;
  }
  static std::multiset<std::string> ligacoesDe(const vorsa_sqlite_cnpj::json& doc) {
    std::multiset<std::string> r;
    for (const auto& l : doc["ligacao"]) {
      r.insert(l["origem"].get<std::string>() + " > " + l["destino"].get<std::string>());
    }
    return r;
  }
  static const vorsa_sqlite_cnpj::json& no(const vorsa_sqlite_cnpj::json& doc,
                                           const std::string& id) {
    for (const auto& n : doc["no"]) {
      if (n["id"] == id) {
        return n;
      }
    }
    static const vorsa_sqlite_cnpj::json nada;
    ADD_FAILURE() << "sem nó " << id;
    return nada;
  }
};

}  // namespace mundo
