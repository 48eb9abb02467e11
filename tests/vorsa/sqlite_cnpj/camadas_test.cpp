// Layer expansion: directions, the branch rule, NULL labels, the stop rules
// and their messages, the extra hop, and the query plans of its queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "apoio/mundo_motor.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "config/console.hpp"
#include "esquemas_sql.hpp"
#include "sqlite_cnpj/interno.hpp"

namespace {

using namespace mundo;
using vorsa_sqlite_cnpj::camadasVorsa;
using vorsa_sqlite_cnpj::json;
using Ids = std::set<std::string>;
using Ligs = std::multiset<std::string>;

class Camadas : public MotorTeste {
 protected:
  // Without the shared-contact database, for the tests of ligacao alone.
  void semContatos() {
    auto cfg = configuracao();
    cfg.caminhoDBEnderecoNormalizado = "";
    usa(cfg);
  }
  json expande(const std::vector<std::string>& entradas, int64_t camada) {
    console::Captura captura;
    json doc = camadasVorsa(motor(), entradas, camada);
    saida_ = captura.saida();
    return doc;
  }
  std::string saida_;
};

std::string lig(const std::string& a, const std::string& b) { return a + " > " + b; }

TEST_F(Camadas, FollowsLinksBothWaysButNeverFromHeadOfficeToBranches) {
  semContatos();
  struct Caso {
    std::vector<std::string> entradas;
    int64_t camada;
    Ids nos;
    Ligs ligacoes;
  };
  const std::vector<Caso> casos{
      {{A}, 1, {A, C, P1, PE, Q}, {lig(C, A), lig(P1, A), lig(PE, A), lig(Q, A)}},
      // the branch reaches its head office, then the head office's partners
      {{A2}, 1, {A2, A}, {lig(A2, A)}},
      {{A2}, 2, {A2, A, C, P1, PE, Q}, {lig(A2, A), lig(C, A), lig(P1, A), lig(PE, A), lig(Q, A)}},
      // a NULL label is followed from its second end
      {{B}, 1, {B, P1, Q, CARLOS}, {lig(P1, B), lig(Q, B), lig(CARLOS, B)}},
      // links between two items first reached in the last layer stay out
      {{R6}, 2, {R6, P1, A, B}, {lig(R6, P1), lig(P1, A), lig(P1, B)}},
  };
  for (const auto& c : casos) {
    json doc = expande(c.entradas, c.camada);
    EXPECT_EQ(idsDosNos(doc), c.nos) << c.entradas[0] << " " << c.camada;
    EXPECT_EQ(ligacoesDe(doc), c.ligacoes) << c.entradas[0] << " " << c.camada;
    EXPECT_EQ(doc["mensagem"], "");
  }
  for (int camada = 1; camada <= 6; ++camada) {
    EXPECT_FALSE(idsDosNos(expande({A}, camada)).count(A3)) << camada;
  }
}

TEST_F(Camadas, StopRulesSayWhyInOneSentence) {
  struct Caso {
    std::vector<std::string> entradas;
    int64_t camada;
    int64_t limite;
    double tempo;
    std::string mensagem;
    std::size_t nos;
  };
  const std::vector<Caso> casos{
      {{S}, 1, 1000, 10, "", 1},
      {{S},
       2,
       1000,
       10,
       "A camada 2 não foi alcançada, pois não havia mais itens além da camada 1.",
       1},
      {{A},
       5,
       1000,
       10,
       "A camada 5 não foi alcançada, pois não havia mais itens além da camada 3.",
       10},
      {{A},
       3,
       4,
       10,
       "A camada 3 não foi alcançada, pois excedeu o limite de itens por camada (4). Chegou até a "
       "camada 1.",
       5},
      {{A}, 1, 2, -1, "", 5},  // neither limit applies to a single layer
      {{A},
       2,
       2,
       -1,
       "A camada 2 não foi alcançada, pois excedeu o limite de itens por camada (2). Chegou até a "
       "camada 1.",
       5},
      {{A},
       3,
       1000,
       -1,
       "A camada 3 não foi alcançada, pois excedeu o tempo máximo de consulta. Chegou até a camada "
       "1.",
       5},
      {{A}, 2, 5, 10, "", 9},  // the limit is only crossed when above it
  };
  for (const auto& c : casos) {
    auto cfg = configuracao();
    cfg.caminhoDBEnderecoNormalizado = "";
    cfg.kLimiteCamada = c.limite;
    cfg.kTempoMaxConsulta = c.tempo;
    usa(cfg);
    json doc = expande(c.entradas, c.camada);
    EXPECT_EQ(doc["mensagem"], c.mensagem) << c.entradas[0] << " " << c.camada;
    EXPECT_EQ(doc["no"].size(), c.nos) << c.entradas[0] << " " << c.camada;
  }
}

TEST_F(Camadas, ExtraHopAddsSharedContactsOnce) {
  json doc = expande({D}, 1);
  EXPECT_EQ(idsDosNos(doc), (Ids{D, EN, TE}));
  EXPECT_EQ(ligacoesDe(doc), (Ligs{lig(D, EN), lig(D, TE)}));
  // from the address itself: every company at it, and nothing beyond them
  doc = expande({EN}, 1);
  EXPECT_EQ(idsDosNos(doc), (Ids{A, D, EN}));
  doc = expande({EN}, 0);
  EXPECT_EQ(idsDosNos(doc), Ids{});  // no hop at layer 0, and EN_ start items get no node
  auto cfg = configuracao();
  cfg.caminhoDBEnderecoNormalizado = "";
  usa(cfg);
  EXPECT_EQ(idsDosNos(expande({D}, 1)), (Ids{D}));
}

TEST_F(Camadas, DemoModeLeavesOutTheSharedContactHop) {
  auto cfg = configuracao();
  cfg.bDemo = true;
  usa(cfg);
  EXPECT_EQ(idsDosNos(expande({D}, 1)), (Ids{D}));
  EXPECT_EQ(idsDosNos(expande({EN}, 1)), Ids{});
  EXPECT_EQ(idsDosNos(expande({A}, 1)), (Ids{A, C, P1, PE, Q}));
}

TEST_F(Camadas, ADeadlineOrACallerGoneStopsTheQueries) {
  using vorsa_sqlite_cnpj::Prazo;
  struct Caso {
    Prazo prazo;
    std::string criterio;
    std::string esperado;
  };
  const std::string interrompida =
      "\"mensagem\":\"A consulta foi interrompida, pois excedeu o tempo limite da requisição.\"";
  int perguntas = 0;
  const Caso casos[] = {
      {{.limite = std::chrono::steady_clock::now()},
       "",
       R"({"no":[],"ligacao":[],)" + interrompida + "}"},
      {{.desistiu = [&perguntas] { return ++perguntas > 0; }},
       "caminhos",
       R"({"no":[],"ligacao":[],)" + interrompida + R"(,"origem_destino":[])" + "}"},
      {{.desistiu = [] { return false; }}, "", ""},
  };
  for (const Caso& c : casos) {
    console::Captura captura;
    json doc = c.criterio.empty()
                   ? camadasVorsa(motor(), {A}, 3, json(), "", c.prazo)
                   : camadasVorsa(motor(), {}, 3, json::array({{A}, {B}}), c.criterio, c.prazo);
    if (c.esperado.empty()) {
      EXPECT_FALSE(doc["no"].empty());
    } else {
      EXPECT_EQ(doc.dump(), c.esperado);
    }
  }
  EXPECT_GT(perguntas, 0);
}

// From 0 and 1 layers the entries are resolved, and the deadline stops the
// resolution too: a name, a root or a CPF, stopped, answers the interrupted
// document, also in a path search by groups.
TEST_F(Camadas, ADeadlineStopsTheEntryResolution) {
  using vorsa_sqlite_cnpj::Prazo;
  const std::string interrompida =
      R"({"no":[],"ligacao":[],"mensagem":"A consulta foi interrompida, pois excedeu o tempo )"
      R"(limite da requisição.")";
  const Prazo vencido{.limite = std::chrono::steady_clock::now()};
  for (int64_t camada : {0, 1}) {
    console::Captura captura;
    EXPECT_EQ(
        camadasVorsa(motor(), {"JOAO;11222333;***444777**"}, camada, json(), "", vencido).dump(),
        interrompida + "}")
        << camada;
    EXPECT_EQ(
        camadasVorsa(motor(), {}, camada, json::array({{"JOAO"}, {B}}), "caminhos", vencido).dump(),
        interrompida + R"(,"origem_destino":[]})")
        << camada;
  }
}

TEST_F(Camadas, LocalDatabaseLinksJoinTheExpansion) {
  apoio::PastaTemporaria pasta;
  const std::string local = pasta.arquivo("local.db");
  { sqlite::Db criar(local); }  // before its first save: no table yet
  auto cfg = configuracao();
  cfg.caminhoDBEnderecoNormalizado = "";
  cfg.caminhoDBBaseLocal = local;
  usa(cfg);
  EXPECT_EQ(idsDosNos(expande({S}, 1)), (Ids{S}));
  {
    sqlite::Db db(local);
    db.exec(esquemas_sql::kBaseLocalSql);
    db.run("INSERT INTO links VALUES (?, ?, 'visto', '', '')", S, "ID_NOTA");
    db.run("INSERT INTO links VALUES (?, ?, 'Sócio', '', '')", Q, A);
  }
  json doc = expande({S}, 1);
  EXPECT_EQ(idsDosNos(doc), (Ids{S, "ID_NOTA"}));
  EXPECT_EQ(no(doc, "ID_NOTA")["camada"], 1);
  // a stored link equal to one of ligacao is listed twice
  doc = expande({Q}, 1);
  EXPECT_EQ(ligacoesDe(doc), (Ligs{lig(Q, A), lig(Q, A), lig(Q, B)}));
}

TEST_F(Camadas, EntriesAreResolvedOnlyUpToOneLayer) {
  semContatos();
  EXPECT_EQ(idsDosNos(expande({"11.222.333/0002-62"}, 1)), (Ids{A2, A}));
  // from 2 layers on entries are ids as sent
  // (an unknown start item of no known kind still becomes a node of its own)
  json doc = expande({"11.222.333/0002-62"}, 2);
  EXPECT_EQ(idsDosNos(doc), Ids{"11.222.333/0002-62"});
  EXPECT_EQ(doc["ligacao"], json::array());
  EXPECT_EQ(doc["mensagem"],
            "A camada 2 não foi alcançada, pois não havia mais itens além da camada 1.");
  doc = expande({" " + A2, A2 + ";" + A}, 2);
  EXPECT_EQ(idsDosNos(doc), (Ids{" " + A2, A2 + ";" + A}));
  EXPECT_EQ(doc["ligacao"], json::array());
  doc = expande({"nada consta aqui"}, 1);
  EXPECT_EQ(doc.dump(), R"({"no":[],"ligacao":[],"mensagem":"Não encontrou informações."})");
}

TEST_F(Camadas, PrintsItsTimingLine) {
  expande({A}, 1);
  ASSERT_FALSE(saida_.empty());
  std::string linha = saida_.substr(saida_.rfind('\n', saida_.size() - 2) + 1);
  if (saida_.find('\n') == saida_.size() - 1) {
    linha = saida_;
  }
  // "Wed Dec 16 08:03:01 2026 'camadasVorsa'  1.23 ms"
  ASSERT_GT(linha.size(), 25u);
  EXPECT_EQ(linha.substr(24, 17), " 'camadasVorsa'  ");
  EXPECT_EQ(linha.substr(linha.size() - 4), " ms\n");
  EXPECT_THROW(camadasVorsa(motor(), {}, 1), vorsa_sqlite_cnpj::ErroMotor);
}

// Every query that reads a file database is an index seek.
TEST_F(Camadas, QueriesSeekIndexes) {
  auto ws = vorsa_sqlite_cnpj::criaTabelasTmpParaCamadas(motor(), caminhos_.vorsa, "vorsa", {A},
                                                         json(), "tmp");
  vorsa_sqlite_cnpj::anexaBase(ws.con, caminhos_.ete, "endereco");
  vorsa_sqlite_cnpj::anexaBase(ws.con, caminhos_.cnpj, "cnpj");
  namespace in = vorsa_sqlite_cnpj::interno;
  in::preparaExpansao(ws.con, "tmp");
  in::preparaCamadas(ws.con, "tmp");
  in::preparaCnpjs(ws.con, "tmp");
  // The indexes that each query must seek; it may scan workspace tables only.
  struct Caso {
    std::string sql;
    std::vector<std::string> indices;
  };
  const std::vector<Caso> casos{
      {in::sqlLigacoesDaCamada("tmp"), {"idx_ligacao_origem", "idx_ligacao_destino"}},
      {in::sqlSaltoExtra("tmp", "endereco.link_ete"), {"ix_link_ete_id1", "ix_link_ete_id2"}},
      {in::sqlSaltoExtra("tmp", "vorsa.ligacao"), {"idx_ligacao_origem", "idx_ligacao_destino"}},
      {in::sqlDadosCnpjs("tmp"),
       {"idx_estabelecimento_cnpj", "idx_empresas_cnpj_basico", "idx_municipio", "idx_pais"}},
  };
  for (const auto& c : casos) {
    auto st = ws.con.prepare("EXPLAIN QUERY PLAN " + c.sql);
    std::vector<std::string> linhas;
    while (st.step()) {
      linhas.push_back(st.texto(3));
    }
    std::string plano;
    for (const auto& l : linhas) {
      plano += l + "\n";
      if (l.rfind("SCAN", 0) == 0) {
        bool doEspaco = l.rfind("SCAN tmp_", 0) == 0 || l == "SCAN c";
        EXPECT_TRUE(doEspaco) << c.sql << "\n" << l;
      }
    }
    for (const auto& indice : c.indices) {
      bool busca = std::any_of(linhas.begin(), linhas.end(), [&](const std::string& l) {
        return l.rfind("SEARCH", 0) == 0 &&
               l.find("USING INDEX " + indice + " ") != std::string::npos;
      });
      EXPECT_TRUE(busca) << indice << "\n" << plano;
    }
  }
}

}  // namespace
