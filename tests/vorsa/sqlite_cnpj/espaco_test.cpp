// The per-call workspace: start table, group labels, resolved entries,
// read-only attachment and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/mundo_motor.hpp"

namespace {

using mundo::A;
using mundo::B;
using mundo::P1;
using vorsa_sqlite_cnpj::criaTabelasTmpParaCamadas;
using vorsa_sqlite_cnpj::ErroMotor;
using vorsa_sqlite_cnpj::json;

// Turns each table of a workspace into plain texts, so that a test compares whole rows, storage
// type included, instead of asking column by column.
class Espaco : public mundo::MotorTeste {
 protected:
  // The rows of a table as "a|b|c" texts, in rowid order; integers marked "#".
  static std::vector<std::string> linhas(sqlite::Db& con, const std::string& tabela) {
    std::vector<std::string> r;
    auto st = con.prepare("SELECT * FROM " + tabela + " ORDER BY rowid");
    while (st.step()) {
      std::string l;
      for (int i = 0; i < st.colunas(); ++i) {
        // The "#" comes from the stored type: an integer 0 reads "#0" and a text "0" reads "0", so
        // a column that changed its type fails the comparison.
        l += (i ? "|" : "") + std::string(st.tipo(i) == SQLITE_INTEGER ? "#" : "") + st.texto(i);
      }
      r.push_back(l);
    }
    return r;
  }
  // A set hides the row order and also repeats: a row inserted twice looks like one here, so tests
  // that care about either use linhas.
  static std::set<std::string> conjunto(sqlite::Db& con, const std::string& tabela) {
    auto l = linhas(con, tabela);
    return {l.begin(), l.end()};
  }
  // Catches ErroMotor alone; another exception leaves the helper and fails the test. A call that
  // returns gives a text that no expected message equals, so a missing error shows up too.
  static std::string mensagemDe(const std::function<void()>& f) {
    try {
      f();
    } catch (const ErroMotor& e) {
      return e.what();
    }
    return "(nenhum erro)";
  }
};

// With no table list nothing is split or trimmed: the ";" pair stays one entry and " " + A keeps
// its space. B comes twice, so four entries leave three layers.
TEST_F(Espaco, WithoutTableListTakesEntriesUnchanged) {
  auto ws =
      criaTabelasTmpParaCamadas(motor(), caminhos_.vorsa, "vorsa", {B, A + ";" + B, " " + A, B});
  // The tables put their own underscore after the prefix, hence tmp__ids here and tmp_ids where a
  // test passes "tmp".
  EXPECT_EQ(ws.prefixo, "tmp_");
  EXPECT_EQ(conjunto(ws.con, "tmp__ids"),
            (std::set<std::string>{" " + A + "||" + " " + A + "|#0", B + "||" + B + "|#0",
                                   A + ";" + B + "||" + A + ";" + B + "|#0"}));
  EXPECT_EQ(ws.camadasIds.size(), 3u);
  EXPECT_EQ(ws.camadasIds.at(B), 0);
  // These sets are filled by resolving entries, which this form of the call does not do.
  EXPECT_TRUE(ws.cnpjs.empty());
  EXPECT_TRUE(ws.cpfnomes.empty());
  EXPECT_EQ(ws.con.inteiroUnico("SELECT count(*) FROM vorsa.ligacao"), 12);
}

// Naming tables turns the resolution on: the entry is split at ";" and the punctuated CNPJ becomes
// its node id. In cpfpjnomes a company has its digits and no name, a person the masked CPF and the
// name.
TEST_F(Espaco, TableListResolvesEntries) {
  auto ws = criaTabelasTmpParaCamadas(motor(), caminhos_.cnpj, "cnpj", {"11.222.333/0001-81;" + P1},
                                      json(), "", std::vector<std::string>{"ids", "cpfpjnomes"});
  EXPECT_EQ(conjunto(ws.con, "tmp__ids"),
            (std::set<std::string>{A + "||" + A + "|#0", P1 + "||" + P1 + "|#0"}));
  EXPECT_EQ(conjunto(ws.con, "tmp__cpfpjnomes"),
            (std::set<std::string>{"***444777**|JOAO DA SILVA|#0", "11222333000181||#0"}));
  EXPECT_EQ(ws.cnpjs, (std::set<std::string>{"11222333000181"}));
  EXPECT_EQ(ws.cpfnomes,
            (std::set<vorsa_sqlite_cnpj::ParCpfNome>{{"***444777**", "JOAO DA SILVA"}}));

  // Tables that are not named are not made, not even the one of the ids.
  auto soNomes = criaTabelasTmpParaCamadas(motor(), caminhos_.cnpj, "cnpj", {A}, json(), "x",
                                           std::vector<std::string>{"cpfpjnomes"});
  EXPECT_EQ(soNomes.con.inteiroUnico("SELECT count(*) FROM sqlite_master WHERE name = 'x_ids'"), 0);
  // An empty list differs from no list: the bare digits are still resolved to A, and the ids table
  // is made.
  auto vazia = criaTabelasTmpParaCamadas(motor(), caminhos_.cnpj, "cnpj", {"11222333000181"},
                                         json(), "x", std::vector<std::string>{});
  EXPECT_EQ(linhas(vazia.con, "x_ids"), (std::vector<std::string>{A + "||" + A + "|#0"}));
}

// Groups take the place of the entries, so "ignorada" appears nowhere. A list labels its groups by
// position from 1, an object by its keys in the order written. PJ_1 is in both lists and has a row
// for each, but one layer.
TEST_F(Espaco, GroupsLabelEntriesByKeyOrPosition) {
  auto lista = criaTabelasTmpParaCamadas(motor(), caminhos_.vorsa, "vorsa", {"ignorada"},
                                         json::parse(R"([["PJ_1","PJ_2"],["PJ_1"]])"), "tmp");
  EXPECT_EQ(linhas(lista.con, "tmp_ids"),
            (std::vector<std::string>{"PJ_1|#1|PJ_1|#0", "PJ_2|#1|PJ_2|#0", "PJ_1|#2|PJ_1|#0"}));
  EXPECT_EQ(lista.camadasIds.size(), 2u);

  auto mapa = criaTabelasTmpParaCamadas(motor(), caminhos_.vorsa, "vorsa", {},
                                        json::parse(R"({"sul":["PJ_1"],"norte":["PJ_2"]})"), "tmp");
  EXPECT_EQ(linhas(mapa.con, "tmp_ids"),
            (std::vector<std::string>{"PJ_1|sul|PJ_1|#0", "PJ_2|norte|PJ_2|#0"}));
}

// Two refusals: a group of the wrong shape, at the top or inside, and an empty group while there
// are no entries either.
TEST_F(Espaco, RefusesWrongGroupsAndNoEntries) {
  const std::string tipo = "tipo de grupo não disponível";
  for (const char* grupo : {R"("PJ_1")", R"(["PJ_1"])", R"({"a":"PJ_1"})", R"([[1]])", "7"}) {
    EXPECT_EQ(mensagemDe([&] {
                criaTabelasTmpParaCamadas(motor(), caminhos_.vorsa, "vorsa", {},
                                          json::parse(grupo));
              }),
              tipo)
        << grupo;
  }
  for (const char* grupo : {"null", "[]", "{}", R"("")"}) {
    EXPECT_EQ(mensagemDe([&] {
                criaTabelasTmpParaCamadas(motor(), caminhos_.vorsa, "vorsa", {},
                                          json::parse(grupo));
              }),
              "situação não prevista, grupo e listaIds vazios na função criaTabelasTmpParaCamadas")
        << grupo;
  }
}

TEST_F(Espaco, AttachesReadOnlyMappedAndFailsOnMissingFile) {
  auto ws = criaTabelasTmpParaCamadas(motor(), caminhos_.vorsa, "vorsa", {A});
  EXPECT_THROW(ws.con.exec("DELETE FROM vorsa.ligacao"), sqlite::Erro);
  // the file is read through a memory map, not into the empty page cache
  EXPECT_GT(ws.con.inteiroUnico("PRAGMA vorsa.mmap_size"), 0);
  // main holds just the tables in memory, so it has no file to map.
  EXPECT_EQ(ws.con.inteiroUnico("PRAGMA main.mmap_size"), 0);
  // SQLite can create a missing file when it attaches one; here the absence has to surface as an
  // error, not as an empty database.
  EXPECT_THROW(criaTabelasTmpParaCamadas(motor(), pasta_->arquivo("falta.db"), "vorsa", {A}),
               sqlite::Erro);
}

// Both workspaces use the prefix "tmp" and live at once; the counts 1 and 2 show that neither sees
// the other's table.
TEST_F(Espaco, EachWorkspaceIsItsOwnDatabase) {
  auto um = criaTabelasTmpParaCamadas(motor(), caminhos_.vorsa, "vorsa", {A}, json(), "tmp");
  auto outro = criaTabelasTmpParaCamadas(motor(), caminhos_.vorsa, "vorsa", {B, P1}, json(), "tmp");
  EXPECT_EQ(um.con.inteiroUnico("SELECT count(*) FROM tmp_ids"), 1);
  EXPECT_EQ(outro.con.inteiroUnico("SELECT count(*) FROM tmp_ids"), 2);
}

}  // namespace
