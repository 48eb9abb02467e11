#pragma once
// A small registry for the tests of company records, the API record, the
// lookup page and the local database:
//
//   H  11222333000181  head office, two partners (ZELIA, ANTONIO), MEI row
//   F  11222333000262  branch of H
//   X  55666777000181  abroad (uf EX, Lisbon, Portugal)
//   O  44555666000181  establishment whose company row is missing
//   P1 -> H link in vorsa.db, so that a graph from H shows a person
#include <string>

#include "apoio/bases_teste_suite.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace registro {

inline const std::string H = "11222333000181";
inline const std::string F = "11222333000262";
inline const std::string X = "55666777000181";
inline const std::string O = "44555666000181";
inline const std::string P1 = "PF_***444777**-JOAO DA SILVA";

inline bases_teste::Bases bases() {
  using namespace bases_teste;
  Bases b = comCodigos();
  b.pais.push_back({"999", std::nullopt});
  b.qualificacao_socio.push_back({"05", "Administrador"});
  b.motivo.push_back({"01", "EXTINCAO"});
  b.cnae.push_back({"4751201", "Comércio de informática"});

  Empresa h = empresa(H, "ALFA COMERCIO LTDA 12345678901");
  h.porte_empresa = "03";
  h.capital_social = 1234567.5;
  Empresa x = empresa(X, "EXTERIOR TRADING");
  x.porte_empresa = "05";
  b.empresas = {h, x};

  b.estabelecimentos = {
      {.cnpj = H,
       .nome_fantasia = "ALFA",
       .data_situacao_cadastral = "20200315",
       .motivo_situacao_cadastral = "0",
       .cnae_fiscal_secundaria = "4751201,,9999999",
       .logradouro = "RUA  DAS FLORES ",
       .complemento = ";SALA 1;",
       .ddd1 = "11",
       .telefone1 = "33334444",
       .ddd_fax = "11",
       .fax = "33335555",
       .correio_eletronico = "contato@alfa.com.br"},
      {.cnpj = F,
       .matriz_filial = "2",
       .nome_fantasia = "ALFA FILIAL",
       .situacao_cadastral = "08",
       .motivo_situacao_cadastral = "01",
       .tipo_logradouro = "AV",
       .logradouro = "PAULISTA",
       .numero = "",
       .bairro = "BELA VISTA"},
      {.cnpj = X,
       .pais = "607",
       .tipo_logradouro = "",
       .logradouro = "AVENIDA DA LIBERDADE",
       .complemento = "ANDAR 2",
       .bairro = "LISBOA",
       .uf = "EX",
       .municipio = ""},
      {.cnpj = O, .nome_cidade_exterior = "CIDADE SEM CODIGO", .municipio = "8888"},
  };

  Socio antonio = socio(H, "ANTONIO REIS", "***333444**", "22");
  antonio.pais = "607";
  antonio.representante_legal = "***555666**";
  antonio.nome_representante = "PAULO REIS";
  antonio.qualificacao_representante_legal = "05";
  b.socios = {socio(H, "ZELIA MATOS", "***111222**"), antonio};
  b.simples = {{H.substr(0, 8), "S", "20180101", "", "N", "", ""}};
  b.ligacoes = {{P1, "PJ_" + H, "Sócio-Administrador"}};
  return b;
}

// Writes the registry once per suite; every test starts from its settings
// and code tables.
class RegistroTeste : public bases_teste::TesteComBases<RegistroTeste> {
 public:
  static bases_teste::Bases bases() { return registro::bases(); }
  static vorsa_sqlite_cnpj::DicionariosCodigosCNPJ dicionarios() {
    auto dic = bases_teste::dicionarios();
    dic.dicPorteEmpresa.insert({{"00", "Não informado"},
                                {"03", "Empresa de pequeno porte"},
                                {"05", "Demais (Médio ou Grande porte)"}});
    dic.dicMotivoSituacao.insert({"01", "EXTINCAO"});
    dic.dicCnae.insert({"4751201", "Comércio de informática"});
    return dic;
  }
};

}  // namespace registro
