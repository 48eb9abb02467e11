// Entry resolution: node ids, ";" lists, "#" limits, CNPJs, roots, CPFs,
// masked CPFs and name searches over id_search.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apoio/bases_teste_suite.hpp"
#include "comum/sqlite_db.hpp"
#include "sqlite_cnpj/interno.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace {

using vorsa_sqlite_cnpj::separaEntrada;
using Ids = std::set<std::string>;

const std::string kJoao = "PF_***444777**-JOAO DA SILVA";
const std::string kJose = "PF_***444777**-JOSE SANTOS";
const std::string kZe = "PF_***000001**-ZE NINGUEM";
const std::string kEmpresaJoao = "PJ_77666555000144";  // JOAO DA SILVA COMERCIO
const std::string kMaria = "PJ_88777666000133";        // MARIA DA SILVA
const std::string kInvertido = "PJ_99888777000122";    // SILVA JOAO DA
const std::string kRaiz = "22333444";
const std::string kAlfa = "PJ_12ABC34501DE35";        // a branch of an alphanumeric root
const std::string kAlfaMatriz = "PJ_12ABC345000188";  // its head office

class Entrada : public bases_teste::TesteComBases<Entrada> {
 public:
  static bases_teste::Bases bases() {
    bases_teste::Bases b;
    b.ligacoes = {{kJoao, "PJ_11222333000181", "Sócio"},
                  {kJose, "PJ_11222333000181", "Sócio"},
                  {kZe, "PJ_11222333000181", "Sócio"},
                  {"PE_GLOBAL HOLDINGS", "PJ_11222333000181", "Sócio"}};
    b.buscaExtra = {{kEmpresaJoao, "JOAO DA SILVA COMERCIO"},
                    {kMaria, "MARIA DA SILVA"},
                    {kInvertido, "SILVA JOAO DA"},
                    {kAlfa, "ALFA DIGITAL"},
                    {kAlfaMatriz, "ALFA DIGITAL"}};
    for (int i = 1; i <= 250; ++i) {
      char ordem[8];
      std::snprintf(ordem, sizeof ordem, "%04d", i);
      b.buscaExtra.push_back({"PJ_" + kRaiz + ordem + "00", ""});
    }
    return b;
  }

 protected:
  Ids ids(const std::string& entrada) const { return separaEntrada(motor(), {entrada}).ids; }
};

TEST_F(Entrada, ResolvesEveryKindOfEntry) {
  struct Caso {
    std::string entrada;
    Ids esperado;
  };
  const std::vector<Caso> casos{
      {"11.222.333/0001-81", {"PJ_11222333000181"}},
      {"11.222.333/0001-80", {"PJ_11222333000180"}},  // 14 digits: no check-digit test
      {"PJ_11222333000181", {"PJ_11222333000181"}},
      {"pj_11222333000181", {"PJ_11222333000181"}},  // not an id: its 14 digits
      {"EN_RUA DAS FLORES 10", {"EN_RUA DAS FLORES 10"}},
      {"ÁB_x", {"ÁB_x"}},  // counted in characters
      {"111.444.777-35", {kJoao, kJose}},
      {"***444777**", {kJoao, kJose}},
      {"CPF ***444777** DE ALGUEM", {kJoao, kJose}},
      {"***.444.777-**", {}},
      {"191", {kZe, "PJ_00000000000191"}},  // passes both check-digit tests
      {"11222333000181 ; PJ_11222333000181;;", {"PJ_11222333000181"}},
      {";;", {}},
      {"12", {}},
      {"pj_joao", {kJoao, kEmpresaJoao, kInvertido}},
      {"joão da SILVA", {kJoao, kEmpresaJoao, kInvertido}},
      {"NOT", {}},
      {"\"JOAO DA SILVA\"", {kJoao, kEmpresaJoao}},
      {"JOAO*SILVA", {kJoao}},
      {"SILV?", {kJoao, kMaria}},
      {"*", {}},
      {"SILVA#0", {}},  // "#0" stays part of the text
      // CNPJs and roots with letters
      {"12.ABC.345/01DE-35", {kAlfa}},
      {"12ABC34501DE35", {kAlfa}},
      {" 12ABC34501DE35 #3", {kAlfa}},
      {"12.ABC.345/01DE-36", {"PJ_12ABC34501DE36"}},  // written as a CNPJ: no check
      {"12ABC34501DE36", {}},                         // wrong check digits: a word, found nowhere
      {"12ABC345", {kAlfa, kAlfaMatriz}},
      {"12.ABC.345", {kAlfa, kAlfaMatriz}},
      {"ZZZZ9999", {}},             // a root of no establishment: a word
      {"12abc34501de35", {kAlfa}},  // lower case: a word, found in the ids
  };
  testing::internal::CaptureStdout();
  for (const auto& c : casos) {
    EXPECT_EQ(ids(c.entrada), c.esperado) << c.entrada;
  }
  testing::internal::GetCapturedStdout();
}

TEST_F(Entrada, LimitSuffixIsCappedAndDefaults) {
  struct Caso {
    std::string entrada;
    std::size_t quantos;
  };
  const std::vector<Caso> casos{
      {kRaiz, 10},          {kRaiz + "#50", 50}, {kRaiz + " # 50 ", 50}, {kRaiz + "#500", 200},
      {kRaiz + "#-5", 1},   {kRaiz + "#x", 1},   {"SILVA", 4},           {"SILVA#2", 2},
      {"***444777**#1", 1}, {"SILVA#1_0", 4},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ids(c.entrada).size(), c.quantos) << c.entrada;
  }
}

TEST_F(Entrada, TestSampleReadsTheLinkTable) {
  const Ids primeiros{kJoao, kJose, kZe, "PE_GLOBAL HOLDINGS"};
  for (const auto& [entrada, maximo] :
       std::vector<std::pair<std::string, std::size_t>>{{"#TESTE#", 1}, {"#teste##3", 3}}) {
    Ids r = ids(entrada);
    EXPECT_LE(r.size(), maximo) << entrada;
    for (const auto& id : r) {
      EXPECT_TRUE(primeiros.count(id)) << id;
    }
  }
}

TEST_F(Entrada, SortsIdsIntoTheirSets) {
  auto r = separaEntrada(motor(), {"PJ_11222333000181;PE_GLOBAL HOLDINGS", kJoao + ";EN_X 1"});
  EXPECT_EQ(r.ids, (Ids{"PJ_11222333000181", "PE_GLOBAL HOLDINGS", kJoao, "EN_X 1"}));
  EXPECT_EQ(r.cnpjs, (Ids{"11222333000181"}));
  using Par = vorsa_sqlite_cnpj::ParCpfNome;
  EXPECT_EQ(r.cpfnomes, (std::set<Par>{{"***444777**", "JOAO DA SILVA"}, {"", "GLOBAL HOLDINGS"}}));
  EXPECT_EQ(r.outrosIds, (Ids{"EN_X 1"}));
  EXPECT_EQ(r.cpfpjnomes, (std::set<Par>{{"***444777**", "JOAO DA SILVA"},
                                         {"", "GLOBAL HOLDINGS"},
                                         {"11222333000181", ""}}));
}

TEST_F(Entrada, BadFullTextQueryPrintsAndGivesNothing) {
  testing::internal::CaptureStdout();
  auto r = vorsa_sqlite_cnpj::buscaPorNome(motor(), "NOT", 10);
  std::string saida = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(saida.rfind("ERROR : ", 0), 0u) << saida;
  EXPECT_NE(saida.find("syntax error"), std::string::npos) << saida;
}

TEST_F(Entrada, MissingSearchDatabaseReachesTheCallerOfRootSearch) {
  auto cfg = bases_teste::configuracaoPara(caminhos_);
  cfg.caminhoDBVorsaSearch = pasta_->arquivo("nao_existe.db");
  usa(cfg);
  EXPECT_THROW(separaEntrada(motor(), {kRaiz}), sqlite::Erro);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(ids("MARIA").empty());  // the name search prints and goes on
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ERROR : ", 0), 0u);
}

TEST_F(Entrada, SearchesUseTheFullTextIndex) {
  sqlite::Db db(caminhos_.busca, sqlite::Db::kSoLeitura);
  for (const char* sql :
       {vorsa_sqlite_cnpj::interno::kSqlBuscaId, vorsa_sqlite_cnpj::interno::kSqlBuscaNome,
        vorsa_sqlite_cnpj::interno::kSqlBuscaNomeCuringa}) {
    auto st = db.prepare(std::string("EXPLAIN QUERY PLAN ") + sql);
    int virtuais = 0;
    while (st.step()) {
      std::string detalhe = st.texto(3);
      if (detalhe.find("VIRTUAL TABLE INDEX") != std::string::npos) {
        ++virtuais;
        EXPECT_NE(detalhe.find(":M"), std::string::npos) << sql << ": " << detalhe;
      }
    }
    EXPECT_GT(virtuais, 0) << sql;
  }
}

TEST(IdsDeNo, BuildAndTakeApart) {
  using namespace vorsa_sqlite_cnpj;
  EXPECT_EQ(cnpj2id("11222333000181"), "PJ_11222333000181");
  EXPECT_EQ(cpfnome2id("***444777**", "JOAO"), "PF_***444777**-JOAO");
  EXPECT_EQ(cpfnome2id("", "GLOBAL"), "PE_GLOBAL");
  EXPECT_EQ(id2cpfnome("PF_***444777**-JOÃO DA SILVA"),
            (std::pair<std::string, std::string>{"***444777**", "JOÃO DA SILVA"}));
  EXPECT_EQ(id2cpfnome("PE_GLOBAL"), (std::pair<std::string, std::string>{"", "GLOBAL"}));
  EXPECT_FALSE(id2cpfnome("PJ_1").has_value());
  EXPECT_EQ(id2cnpj("PJ_11222333000181"), "11222333000181");
  struct Caso {
    std::string texto;
    bool id;
  };
  for (const auto& c : std::vector<Caso>{{"PJ_1", true},
                                         {"PJ_", false},
                                         {"pj_1", false},
                                         {"P1_x", true},
                                         {"ÉÉ_x", true},
                                         {"éé_x", false},
                                         {"PJX1", false},
                                         {"_J_x", true}}) {
    EXPECT_EQ(ehIdDeNo(c.texto), c.id) << c.texto;
  }
}

}  // namespace
