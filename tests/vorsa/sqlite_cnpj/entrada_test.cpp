// Entry resolution: node ids, ";" lists, "#" limits, CNPJs, roots, CPFs,
// masked CPFs and name searches over id_search.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apoio/bases_teste_suite.hpp"
#include "comum/sqlite_db.hpp"
#include "config/console.hpp"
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
const std::string kAuto1 = "PE_AUTO ESCOLA 1";
const std::string kAuto2 = "PE_AUTO ESCOLA 2";
const std::string kAuto3 = "PE_AUTO ESCOLA 3";
const std::string kKiloDescricao = "PJ_66000000000101";  // KILO WATT
const std::string kKiloId = "PE_KILO BRAVO";
const std::string kXavi = "PE_XAVI QUINTAS";
const std::string kZulu = "PE_ZULU NOT YANKEES";
const std::string kQuebec = "PE_QUEBEC OR ROMEOX";
const std::string kSierra = "PE_SIERRA TANGO";
const std::string kVictor = "PE_VICTOR TANGO";
std::string autoPecas(int i) {
  char id[32];
  std::snprintf(id, sizeof id, "PJ_550000000001%02d", i);
  return id;
}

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
    // More rows fit "AUTO*" than any limit: three ids that hold the word (the
    // third also in its description), then 30 descriptions whose ids come in
    // descending order.
    b.buscaExtra.push_back({kAuto1, ""});
    b.buscaExtra.push_back({kAuto2, ""});
    b.buscaExtra.push_back({kAuto3, "AUTO ESCOLA 3"});
    for (int i = 30; i >= 1; --i) {
      b.buscaExtra.push_back({autoPecas(i), "AUTO PECAS " + std::to_string(i)});
    }
    // A description that fits "KILO*" comes before an id that does.
    b.buscaExtra.push_back({kKiloDescricao, "KILO WATT"});
    b.buscaExtra.push_back({kKiloId, ""});
    // Rows whose column fits the pattern while the words lie elsewhere: the
    // id fits "XAVI*QUINTAS" but the word XAVI is only in the description;
    // the id holds ZULU and not YANKEE, while the row holds YANKEE; the id
    // holds QUEBEC and not ROMEO.
    b.buscaExtra.push_back({"PE_XAVIERA QUINTAS", "XAVI"});
    b.buscaExtra.push_back({kXavi, ""});
    b.buscaExtra.push_back({kZulu, "YANKEE"});
    b.buscaExtra.push_back({kQuebec, ""});
    // Rows that hold TANGO: the first ones do not end in it, the last two do.
    for (int i = 1; i <= 5; ++i) {
      b.buscaExtra.push_back({"PE_TANGO UNIFORM " + std::to_string(i), ""});
    }
    b.buscaExtra.push_back({kSierra, ""});
    b.buscaExtra.push_back({kVictor, ""});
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
  console::Captura captura;
  for (const auto& c : casos) {
    EXPECT_EQ(ids(c.entrada), c.esperado) << c.entrada;
  }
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

// A wildcard search reads the rows in index order, whichever column fits,
// and stops once it holds the limit of distinct ids; a row whose id and
// description both fit counts once. Once four rows per result went by
// without giving the limit, it reads from the last row down as well, one row
// from each end in turn, until the two meet.
TEST_F(Entrada, WildcardSearchStopsAtTheLimitInIndexOrder) {
  struct Caso {
    std::string entrada;
    Ids esperado;
  };
  Ids todos{kAuto1, kAuto2, kAuto3};
  for (int i = 1; i <= 30; ++i) {
    todos.insert(autoPecas(i));
  }
  const std::vector<Caso> casos{
      {"AUTO*#2", {kAuto1, kAuto2}},
      {"AUTO*#4", {kAuto1, kAuto2, kAuto3, autoPecas(30)}},
      {"AUTO*",
       {kAuto1, kAuto2, kAuto3, autoPecas(30), autoPecas(29), autoPecas(28), autoPecas(27),
        autoPecas(26), autoPecas(25), autoPecas(24)}},
      {"AUTO PECAS*#3", {autoPecas(30), autoPecas(29), autoPecas(28)}},
      {"AUTO*#100", todos},
      {"KILO*#1", {kKiloDescricao}},
      {"KILO*", {kKiloDescricao, kKiloId}},
      {"*TANGO#1", {kVictor}},
      {"*TANGO#2", {kSierra, kVictor}},
      {"*TANGO#4", {kSierra, kVictor}},
      {"TANGO*#1", {"PE_TANGO UNIFORM 1"}},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ids(c.entrada), c.esperado) << c.entrada;
  }
}

// The words must lie in the column that fits: a row that holds them only
// across both columns is no result; a NOT in the text excludes a word from
// that column only, and an OR asks the column for either word.
TEST_F(Entrada, WildcardSearchMatchesTheWordsInTheColumnThatFits) {
  struct Caso {
    std::string entrada;
    Ids esperado;
  };
  const std::vector<Caso> casos{
      {"XAVI*QUINTAS", {kXavi}}, {"\"ZULU NOT YANKEE\"", {kZulu}},   {"ZULU*YANKEES", {kZulu}},
      {"ZULU*YANKEE", {}},       {"\"QUEBEC OR ROMEO\"", {kQuebec}}, {"\"QUEBEC ROMEO\"", {}},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ids(c.entrada), c.esperado) << c.entrada;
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
  console::Captura captura;
  auto r = vorsa_sqlite_cnpj::buscaPorNome(motor(), "NOT", 10);
  std::string saida = captura.saida();
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(saida.rfind("ERROR : ", 0), 0u) << saida;
  EXPECT_NE(saida.find("syntax error"), std::string::npos) << saida;
}

TEST_F(Entrada, MissingSearchDatabaseReachesTheCallerOfRootSearch) {
  auto cfg = bases_teste::configuracaoPara(caminhos_);
  cfg.caminhoDBVorsaSearch = pasta_->arquivo("nao_existe.db");
  usa(cfg);
  EXPECT_THROW(separaEntrada(motor(), {kRaiz}), sqlite::Erro);
  console::Captura captura;
  EXPECT_TRUE(ids("MARIA").empty());  // the name search prints and goes on
  EXPECT_EQ(captura.saida().rfind("ERROR : ", 0), 0u);
}

// Every search is a full-text query whose rows come as they are found: no
// temporary b-tree gathers them first (the one of DISTINCT only tests each row
// as it comes).
TEST_F(Entrada, SearchesUseTheFullTextIndexAndStream) {
  namespace in = vorsa_sqlite_cnpj::interno;
  struct Caso {
    const char* sql;
    const char* indice;  // the start of the index's plan, after the ":"
  };
  sqlite::Db db = sqlite::Db::memoria();
  vorsa_sqlite_cnpj::anexaBase(db, caminhos_.busca, "busca");
  in::registraColunas(db);
  for (const auto& c : std::vector<Caso>{{in::kSqlBuscaId, "M"},
                                         {in::kSqlBuscaNome, "M"},
                                         {in::kSqlBuscaNomeCuringa, "M"},
                                         {in::kSqlBuscaNomeCuringaDoFim, "M"},
                                         {in::kSqlBuscaNomeCuringaColunas, "M"}}) {
    auto st = db.prepare(std::string("EXPLAIN QUERY PLAN ") + c.sql);
    int virtuais = 0;
    while (st.step()) {
      std::string detalhe = st.texto(3);
      if (detalhe.find("VIRTUAL TABLE INDEX") != std::string::npos) {
        ++virtuais;
        EXPECT_NE(detalhe.find(std::string(":") + c.indice), std::string::npos)
            << c.sql << ": " << detalhe;
      } else if (detalhe.find("TEMP B-TREE") != std::string::npos) {
        EXPECT_EQ(detalhe, "USE TEMP B-TREE FOR DISTINCT") << c.sql;
      }
    }
    EXPECT_GT(virtuais, 0) << c.sql;
  }
}

// Resolution on a workspace runs its searches on that connection, under the
// caller's deadline: a deadline already passed or a caller gone stops it with
// SQLite's "interrupted" error before any search (no name search swallows
// it), asking a caller that may have gone once.
TEST_F(Entrada, ADeadlineOrACallerGoneStopsTheResolution) {
  using vorsa_sqlite_cnpj::Prazo;
  namespace in = vorsa_sqlite_cnpj::interno;
  const std::vector<std::string> entradas = {"JOAO;MARIA;" + kRaiz + ";***444777**", "AUTO*"};
  int perguntas = 0;
  const Prazo prazos[] = {{.limite = std::chrono::steady_clock::now()},
                          {.desistiu = [&perguntas] { return ++perguntas > 0; }}};
  for (const Prazo& prazo : prazos) {
    console::Captura captura;
    sqlite::Db con = sqlite::Db::memoria();
    try {
      separaEntrada(motor(), con, entradas, prazo);
      ADD_FAILURE() << "esperava a interrupção";
    } catch (const sqlite::Erro& e) {
      EXPECT_TRUE(in::interrompida(e)) << e.what();
    }
    EXPECT_EQ(captura.saida(), "");
    EXPECT_FALSE(in::anexada(con, "busca"));
  }
  EXPECT_EQ(perguntas, 1);

  // A caller that stays gets what a resolution of its own would give, found
  // through the search database attached to the connection.
  sqlite::Db con = sqlite::Db::memoria();
  auto r = separaEntrada(motor(), con, entradas, Prazo{.desistiu = [] { return false; }});
  EXPECT_EQ(r.ids, separaEntrada(motor(), entradas).ids);
  EXPECT_TRUE(r.ids.count(kMaria));
  EXPECT_TRUE(in::anexada(con, "busca"));
}

// The pieces that the routes' entry caps count: the ";"-separated pieces
// that are not blank, as the resolution takes them.
TEST(ContaPedacos, CountsTheNonBlankPiecesOfAnEntry) {
  struct Caso {
    std::string entrada;
    std::size_t pedacos;
  };
  const std::vector<Caso> casos{
      {"", 0},        {"  ", 0},    {"A", 1},           {"A;B", 2},
      {"A; ;B;;", 2}, {";;;", 0},   {" PJ_1 ; x#2", 2}, {"JOAO DA SILVA", 1},
      {"\t;a", 1},    {"a;b;c", 3},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(vorsa_sqlite_cnpj::contaPedacos(c.entrada), c.pedacos) << c.entrada;
  }
  std::string muitos;
  for (int i = 0; i < 150000; ++i) {
    muitos += "NOME " + std::to_string(i) + ";";
  }
  EXPECT_EQ(vorsa_sqlite_cnpj::contaPedacos(muitos), 150000u);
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
