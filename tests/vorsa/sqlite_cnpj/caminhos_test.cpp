// Path search: shortest paths between groups, the three criteria, ties,
// both orientations of every pair, group labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/mundo_motor.hpp"
#include "config/console.hpp"

namespace {

using namespace mundo;
using vorsa_sqlite_cnpj::camadasVorsa;
using vorsa_sqlite_cnpj::json;
using Ids = std::set<std::string>;
using Ligs = std::multiset<std::string>;

// Runs camadasVorsa with groups of entries instead of a plain entry list and checks the paths it
// reports between them. The fixture swaps in its own configuration before a test starts, and busca
// parses the groups, runs the search and keeps the console output for later checks. The helpers g
// and lig build group input and expected links, while pares flattens origem_destino into
// comparable text. Expectations are multisets, so order is free but repeated rows still count.
class Caminhos : public MotorTeste {
 protected:
  void SetUp() override {
    MotorTeste::SetUp();
    auto cfg = configuracao();
    cfg.caminhoDBEnderecoNormalizado = "";
    usa(cfg);
  }
  // The entry list stays empty because the groups supply the start items. The output is read while
  // captura is still alive.
  json busca(const std::string& grupos, int64_t camada, const std::string& criterio) {
    console::Captura captura;
    json doc = camadasVorsa(motor(), {}, camada, json::parse(grupos), criterio);
    saida_ = captura.saida();
    return doc;
  }
  // A row reads like "A>B 1>2 2": the two ids, their group labels and the path length. Using
  // dump() keeps the label's JSON type visible, so the number 1 differs from a quoted key.
  static std::multiset<std::string> pares(const json& doc) {
    std::multiset<std::string> r;
    for (const auto& p : doc["origem_destino"]) {
      r.insert(p["id_origem"].get<std::string>() + ">" + p["id_destino"].get<std::string>() + " " +
               p["grupo_origem"].dump() + ">" + p["grupo_destino"].dump() + " " +
               p["camada_caminho"].dump());
    }
    return r;
  }
  std::string saida_;
};

std::string lig(const std::string& a, const std::string& b) { return a + " > " + b; }
// g({A}, {B}) yields [["A"],["B"]], whose groups are then labelled 1 and 2 by position.
std::string g(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return json::array({json(a), json(b)}).dump();
}

TEST_F(Caminhos, CommonPartnersJoinTwoCompaniesAtLengthTwo) {
  // A and B share the partners P1 and Q: two shortest paths, both kept
  json doc = busca(g({A}, {B}), 1, "caminhos");
  // Two shortest paths still give one row per orientation; their number shows in the links, 2
  // paths of 2 links in 2 orientations, making 8.
  EXPECT_EQ(pares(doc),
            (std::multiset<std::string>{A + ">" + B + " 1>2 2", B + ">" + A + " 2>1 2"}));
  EXPECT_EQ(idsDosNos(doc), (Ids{A, B, P1, Q}));
  // each link once per orientation, in its own direction
  EXPECT_EQ(ligacoesDe(doc), (Ligs{lig(P1, A), lig(P1, A), lig(P1, B), lig(P1, B), lig(Q, A),
                                   lig(Q, A), lig(Q, B), lig(Q, B)}));
  EXPECT_EQ(doc["mensagem"], "");
  EXPECT_EQ(no(doc, A)["nota"], "1");
  EXPECT_EQ(no(doc, A)["cor"], "orange");
  EXPECT_EQ(no(doc, P1)["camada"], 1);
  EXPECT_NE(saida_.find("'camadasVorsa_caminhos'  "), std::string::npos);
  EXPECT_NE(saida_.find("'camadasVorsa'  "), std::string::npos);
}

TEST_F(Caminhos, PartnerAndHisRepresentative) {
  // R6 represents P1, partner of B: length 2, the partner is a node
  json doc = busca(g({R6}, {B}), 1, "extra");
  EXPECT_EQ(pares(doc),
            (std::multiset<std::string>{R6 + ">" + B + " 1>2 2", B + ">" + R6 + " 2>1 2"}));
  EXPECT_EQ(ligacoesDe(doc), (Ligs{lig(R6, P1), lig(R6, P1), lig(P1, B), lig(P1, B)}));
  EXPECT_EQ(idsDosNos(doc), (Ids{R6, P1, B}));
}

TEST_F(Caminhos, CriteriaCompareGroups) {
  struct Caso {
    std::string grupos;
    std::string criterio;
    // Counts rows of origem_destino, so one joined pair is 2.
    std::size_t pares;
  };
  const std::vector<Caso> casos{
      {g({A}, {C}), "extra", 2},
      {g({A}, {C}), "intra", 0},
      {g({A}, {C}), "caminhos", 2},
      {json::array({json::array({A, C})}).dump(), "intra", 2},
      {json::array({json::array({A, C})}).dump(), "extra", 0},
      {json::array({json::array({A, C})}).dump(), "caminhos", 2},
      {g({A}, {B}), "intra", 0},
  };
  for (const auto& c : casos) {
    json doc = busca(c.grupos, 1, c.criterio);
    EXPECT_EQ(doc["origem_destino"].size(), c.pares) << c.grupos << " " << c.criterio;
    if (c.pares == 0) {
      EXPECT_EQ(doc["no"], json::array());
      EXPECT_EQ(doc["ligacao"], json::array());
      EXPECT_EQ(doc["mensagem"], "");
    }
  }
  // a direct link: length 1, listed once per orientation
  json doc = busca(g({A}, {C}), 1, "extra");
  EXPECT_EQ(pares(doc),
            (std::multiset<std::string>{A + ">" + C + " 1>2 1", C + ">" + A + " 2>1 1"}));
  // The link runs from C to A in both orientations, because a link keeps its own direction
  // whichever end the path starts from.
  EXPECT_EQ(ligacoesDe(doc), (Ligs{lig(C, A), lig(C, A)}));
  EXPECT_EQ(idsDosNos(doc), (Ids{A, C}));
}

TEST_F(Caminhos, UnknownCriterionFails) {
  for (const std::string criterio : {"INTRA", "todos", "caminhos-intra"}) {
    console::Captura captura;
    try {
      // Called directly rather than through busca, since an exception would leave saida_ unset;
      // captura sits outside the try so it can still be read afterwards.
      camadasVorsa(motor(), {}, 1, json::parse(g({A}, {B})), criterio);
      ADD_FAILURE() << criterio;
    } catch (const vorsa_sqlite_cnpj::ErroMotor& e) {
      EXPECT_STREQ(e.what(), "critério de caminhos não previsto.");
    }
    // The closing log line for the whole call must be missing when the criterion is refused.
    EXPECT_EQ(captura.saida().find("'camadasVorsa'"), std::string::npos);
  }
}

TEST_F(Caminhos, GroupLabelsAsNumbersOrKeys) {
  json doc = busca(R"({"empresas":[")" + A + R"("],"outras":[")" + B + R"("]})", 1, "extra");
  EXPECT_EQ(pares(doc), (std::multiset<std::string>{A + ">" + B + " \"empresas\">\"outras\" 2",
                                                    B + ">" + A + " \"outras\">\"empresas\" 2"}));
  EXPECT_EQ(no(doc, B)["nota"], "outras");
  // an entry in two groups is one origin of both, never paired with itself
  doc = busca(json::array({json::array({A}), json::array({A, B})}).dump(), 1, "caminhos");
  // A belongs to groups 1 and 2 and B to 2, so A>B appears as 1>2 and as 2>2, and the reverse
  // orientation doubles that to four rows.
  EXPECT_EQ(pares(doc),
            (std::multiset<std::string>{A + ">" + B + " 1>2 2", A + ">" + B + " 2>2 2",
                                        B + ">" + A + " 2>1 2", B + ">" + A + " 2>2 2"}));
  EXPECT_EQ(no(doc, A)["nota"], "1,2");
}

TEST_F(Caminhos, NothingToJoin) {
  json doc = busca(g({A}, {S}), 2, "caminhos");
  // Comparing the dump also fixes the member order, with origem_destino last.
  EXPECT_EQ(doc.dump(), R"({"no":[],"ligacao":[],"mensagem":"","origem_destino":[]})");
  doc = busca(g({A}, {B}), 0, "caminhos");  // no layer, no link
  EXPECT_EQ(doc["origem_destino"], json::array());
  // up to one layer group entries are resolved: names that find nothing
  doc = busca(g({"XX"}, {"YY"}), 1, "caminhos");
  // Here origem_destino is absent altogether, unlike a search that ran and found no path.
  EXPECT_EQ(doc.dump(), R"({"no":[],"ligacao":[],"mensagem":"Não encontrou informações."})");
  doc = busca("[[],[]]", 1, "caminhos");
  EXPECT_EQ(doc.dump(), R"({"no":[],"ligacao":[],"mensagem":"Não encontrou informações."})");
}

}  // namespace
