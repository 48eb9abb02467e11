/*
 * Builds one fixed set of registry tables and offers it to tests through a fixture. bases() fills
 * the tables in memory, SetUpTestSuite writes them to a temporary folder and keeps the resulting
 * paths, and SetUp puts the code dictionaries and a configuration for those paths in force before
 * each test. TearDown drops the configuration and restores the earlier dictionaries. The written
 * files are shared by the whole suite, so what one test changes in them the later ones see.
 */
#pragma once
// A small registry for the tests of company records, the API record, the
// lookup page and the local database:
//
//   H  11222333000181  head office, two partners (ZELIA, ANTONIO), MEI row
//   F  11222333000262  branch of H
//   X  55666777000181  abroad (uf EX, Lisbon, Portugal)
//   O  44555666000181  establishment whose company row is missing
//   P1 -> H link in vorsa.db, so that a graph from H shows a person
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bases_teste.hpp"
#include "vorsa_sqlite_cnpj.hpp"
#include "vorsa_sqlite_cnpj_config.hpp"

namespace registro {

inline const std::string H = "11222333000181";
inline const std::string F = "11222333000262";
inline const std::string X = "55666777000181";
inline const std::string O = "44555666000181";
inline const std::string P1 = "PF_***444777**-JOAO DA SILVA";

inline bases_teste::Bases bases() {
  using namespace bases_teste;
  Bases b;
  b.municipio = {{"7107", "SAO PAULO"}};
  // Code 999 is present but has no name, which differs from a code that the table lacks.
  b.pais = {{"607", "PORTUGAL"}, {"999", std::nullopt}};
  b.qualificacao_socio = {{"49", "Sócio-Administrador"}, {"05", "Administrador"}};
  b.motivo = {{"00", "SEM MOTIVO"}, {"01", "EXTINCAO"}};
  b.cnae = {{"6201501", "Desenvolvimento de programas"}, {"4751201", "Comércio de informática"}};
  b.natureza_juridica = {{"2062", "Sociedade Empresária Limitada"}};

  Empresa h;
  // Companies are keyed by the first eight digits: 11222333 serves both H and F, so one row covers
  // head office and branch.
  h.cnpj_basico = H.substr(0, 8);
  h.razao_social = "ALFA COMERCIO LTDA 12345678901";
  h.porte_empresa = "03";
  h.capital_social = 1234567.5;
  Empresa x;
  x.cnpj_basico = X.substr(0, 8);
  x.razao_social = "EXTERIOR TRADING";
  x.porte_empresa = "05";
  b.empresas = {h, x};

  Estabelecimento eh;
  eh.cnpj = H;
  eh.nome_fantasia = "ALFA";
  eh.data_situacao_cadastral = "20200315";
  // "0" does not equal the table's key "00"; a lookup by the bare text would miss it.
  eh.motivo_situacao_cadastral = "0";
  // Three items: a code found in b.cnae, an empty one and a code that b.cnae lacks.
  eh.cnae_fiscal_secundaria = "4751201,,9999999";
  eh.logradouro = "RUA  DAS FLORES ";
  eh.complemento = ";SALA 1;";
  eh.ddd1 = "11";
  eh.telefone1 = "33334444";
  eh.ddd_fax = "11";
  eh.fax = "33335555";
  eh.correio_eletronico = "contato@alfa.com.br";
  Estabelecimento ef;
  ef.cnpj = F;
  ef.matriz_filial = "2";
  ef.nome_fantasia = "ALFA FILIAL";
  ef.situacao_cadastral = "08";
  ef.motivo_situacao_cadastral = "01";
  ef.tipo_logradouro = "AV";
  ef.logradouro = "PAULISTA";
  ef.numero = "";
  ef.bairro = "BELA VISTA";
  Estabelecimento ex;
  ex.cnpj = X;
  ex.uf = "EX";
  ex.bairro = "LISBOA";
  ex.pais = "607";
  ex.municipio = "";
  ex.tipo_logradouro = "";
  ex.logradouro = "AVENIDA DA LIBERDADE";
  ex.complemento = "ANDAR 2";
  Estabelecimento eo;
  eo.cnpj = O;
  // b.municipio holds only 7107, so this code has no name there.
  eo.municipio = "8888";
  eo.nome_cidade_exterior = "CIDADE SEM CODIGO";
  b.estabelecimentos = {eh, ef, ex, eo};

  Socio zelia;
  zelia.cnpj = H;
  zelia.nome_socio = "ZELIA MATOS";
  zelia.cnpj_cpf_socio = "***111222**";
  Socio antonio;
  antonio.cnpj = H;
  antonio.nome_socio = "ANTONIO REIS";
  antonio.cnpj_cpf_socio = "***333444**";
  // Not among the two codes of b.qualificacao_socio, unlike the representative's "05" below.
  antonio.qualificacao_socio = "22";
  antonio.pais = "607";
  antonio.representante_legal = "***555666**";
  antonio.nome_representante = "PAULO REIS";
  antonio.qualificacao_representante_legal = "05";
  b.socios = {zelia, antonio};
  // Keyed by the eight digits as well, so the row applies to H and F alike.
  b.simples = {{H.substr(0, 8), "S", "20180101", "", "N", "", ""}};
  b.ligacoes = {{P1, "PJ_" + H, "Sócio-Administrador"}};
  return b;
}

// Writes the registry once per suite; every test starts from its settings
// and code tables.
class RegistroTeste : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder must exist before the tables are written into it, and it is held until the suite
    // ends.
    pasta_ = std::make_unique<bases_teste::PastaTemporaria>();
    caminhos_ = bases_teste::escreve(bases(), pasta_->caminho());
  }
  static void TearDownTestSuite() { pasta_.reset(); }

  void SetUp() override {
    // Kept before defineGdic replaces them, so that TearDown can put them back.
    dicAnterior_ = vorsa_sqlite_cnpj::gdic();
    vorsa_sqlite_cnpj::DicionariosCodigosCNPJ dic;
    dic.dicSituacaoCadastral = {{"01", "Nula"},    {"02", "Ativa"},  {"03", "Suspensa"},
                                {"04", "Inapta"}, {"08", "Baixada"}};
    dic.dicPorteEmpresa = {{"00", "Não informado"},
                           {"01", "Micro empresa"},
                           {"03", "Empresa de pequeno porte"},
                           {"05", "Demais (Médio ou Grande porte)"}};
    dic.dicMotivoSituacao = {{"00", "SEM MOTIVO"}, {"01", "EXTINCAO"}};
    dic.dicCnae = {{"6201501", "Desenvolvimento de programas"},
                   {"4751201", "Comércio de informática"}};
    dic.dicNaturezaJuridica = {{"2062", "Sociedade Empresária Limitada"}};
    vorsa_sqlite_cnpj::defineGdic(dic);
    cfg_ = std::make_unique<bases_teste::ConfiguracaoTemporaria>(configuracao());
  }
  void TearDown() override {
    cfg_.reset();
    vorsa_sqlite_cnpj::defineGdic(dicAnterior_);
  }

  // Builds a new configuration at each call; a test can alter the result and hand it to usa(). It
  // needs the paths that SetUpTestSuite stores.
  static vorsa_sqlite_cnpj::Configuracao configuracao() {
    return bases_teste::configuracaoPara(caminhos_);
  }
  void usa(const vorsa_sqlite_cnpj::Configuracao& c) {
    // Without this reset the new object would be constructed before the old one is destroyed, and
    // their lifetimes would overlap.
    cfg_.reset();
    cfg_ = std::make_unique<bases_teste::ConfiguracaoTemporaria>(c);
  }

  // Static because GoogleTest makes a new fixture object for each test, while the folder and its
  // paths must last for the suite.
  static inline std::unique_ptr<bases_teste::PastaTemporaria> pasta_;
  static inline bases_teste::Caminhos caminhos_;

 private:
  std::unique_ptr<bases_teste::ConfiguracaoTemporaria> cfg_;
  vorsa_sqlite_cnpj::DicionariosCodigosCNPJ dicAnterior_;
};

}  // namespace registro
