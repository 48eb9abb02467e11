// Value-link expansion: the compact value text, the row limit, the per-node
// quota, the value range, repeated pairs, invalid rows and the stop messages.
#include "sqlite_cnpj/links.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <iomanip>
#include <limits>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/registro_teste.hpp"
#include "comum/sqlite_db.hpp"
#include "config/console.hpp"

namespace {

using vorsa_sqlite_cnpj::json;
using namespace registro;

// The unit is chosen before rounding, which is why 9999999999 gives "10,0 Bi" with a decimal while
// 25300000000 gives "25 Bi". Exact ties go to the even digit: 12500 is 12.5 thousand and gives "12
// mil", 1250 is 1.25 thousand and gives "1,2 mil". Negative values get no unit, whatever their
// size.
TEST(AjustaValor, FormaCompacta) {
  struct Caso {
    double valor;
    std::string esperado;
  } casos[] = {
      {0, ""},
      {25300000000, "25 Bi"},
      {1540000000, "1,5 Bi"},
      {9999999999, "10,0 Bi"},
      {18700000, "19 Mi"},
      {2260000, "2,3 Mi"},
      {45800, "46 mil"},
      {12500, "12 mil"},
      {1980, "2,0 mil"},
      {1250, "1,2 mil"},
      {1000, "1,0 mil"},
      {999.994, "999,99"},
      {12.5, "12,50"},
      {-20000, "-20000,00"},
      {-5, "-5,00"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(vorsa_sqlite_cnpj::ajustaValor(c.valor), c.esperado)
        << std::setprecision(15) << c.valor;
  }
}

const std::string kH = "PJ_" + H;
const std::string kF = "PJ_" + F;

// Gives each test a small link graph. kH has five rows worth 500 down to 100, and kF and ID_A2
// lead on to a second ring. ID_Z and ID_C1 start separate groups, so tests on them do not disturb
// the counts taken from kH. Apart from the repeated zero row, the values are all different, which
// leaves no ties in the order by value.
class LinksValor : public RegistroTeste {
 protected:
  void SetUp() override {
    RegistroTeste::SetUp();
    caminhoLinks_ = pastaLinks_.arquivo("links.db");
    sqlite::Db db(caminhoLinks_);
    // The column outra is filled with 'x' and shows up in no expected link.
    db.exec("CREATE TABLE links (id1 TEXT, id2 TEXT, descricao TEXT, valor REAL, outra TEXT)");
    struct Linha {
      const char* id1;
      const char* id2;
      const char* descricao;
      double valor;
    };
    // The rows below keep pointers into these strings, which therefore have to live until the
    // inserts are done.
    const std::string h = kH, f = kF;
    const Linha linhas[] = {
        {h.c_str(), f.c_str(), "contrato", 500},
        {h.c_str(), "ID_A2", "contrato", 400},
        {"ID_A3", h.c_str(), "pagamento", 300},
        {h.c_str(), "ID_A4", "contrato", 200},
        {h.c_str(), "ID_A5", "contrato", 100},
        {f.c_str(), "ID_B1", "repasse", 50},
        {"ID_A2", "ID_B2", "repasse", 40},
        {f.c_str(), "ID_B3", "repasse", 30},
        {"ID_Z", "", "vazio", 9},
        {"ID_Z", "ID_W", "sem valor", 0},
        {"ID_Z", "ID_W", "sem valor", 0},  // equal in all four columns: counts once
        {"ID_C1", "PF_***444777**-JOAO DA SILVA", "pagamento", 70},
        {"PE_GLOBAL HOLDINGS", "ID_C1", "pagamento", 60},
    };
    auto st = db.prepare("INSERT INTO links VALUES (?, ?, ?, ?, 'x')");
    for (const auto& l : linhas) {
      st.binds(l.id1, l.id2, l.descricao, l.valor);
      st.run();
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      st.reset();
    }
    auto c = configuracao();
    // The tests that change a limit repeat this assignment, because they start again from
    // configuracao(), which sets no link database.
    c.caminhoDBLinks = caminhoLinks_;
    usa(c);
  }

  // Writes each link as "origin>destination label @layer" in document order, so a comparison also
  // checks the order in which links were emitted.
  static std::vector<std::string> ligacoes(const json& doc) {
    std::vector<std::string> r;
    for (const auto& l : doc["ligacao"]) {
      r.push_back(l["origem"].get<std::string>() + ">" + l["destino"].get<std::string>() + " " +
                  l["label"].get<std::string>() + " @" +
                  std::to_string(l["camada"].get<int64_t>()));
    }
    return r;
  }
  // Maps each node id to its layer. The map sorts by id, so comparisons made with it say nothing
  // about node order.
  static std::map<std::string, int64_t> camadas(const json& doc) {
    std::map<std::string, int64_t> r;
    for (const auto& no : doc["no"]) {
      r[no["id"].get<std::string>()] = no["camada"].get<int64_t>();
    }
    return r;
  }

  apoio::PastaTemporaria pastaLinks_;
  std::string caminhoLinks_;
};

TEST_F(LinksValor, LimiteDeLinhasECotaPorNo) {
  json doc = vorsa_sqlite_cnpj::camadaLink(motor(), {kH}, 2, 2);
  // Layer 1 takes the two rows of highest value. Layer 2 (limit 8) meets
  // H>F again: H still has 2 accepted rows (not more than 2), so the row is
  // accepted as a repeat and H reaches 3; H>A2 is then over the quota. F
  // accepts B1 (its second row) and then, at 3 rows, refuses B3.
  EXPECT_EQ(ligacoes(doc), (std::vector<std::string>{
                               kH + ">" + kF + " contrato: 500,00 @1",
                               kH + ">ID_A2 contrato: 400,00 @1",
                               kF + ">ID_B1 repasse: 50,00 @2",
                               "ID_A2>ID_B2 repasse: 40,00 @2",
                           }));
  // ID_B3 is absent: a row refused by the quota brings in no node either.
  EXPECT_EQ(camadas(doc), (std::map<std::string, int64_t>{
                              {kH, 0}, {kF, 1}, {"ID_A2", 1}, {"ID_B1", 2}, {"ID_B2", 2}}));
  EXPECT_EQ(doc["mensagem"], "");
  for (const auto& l : doc["ligacao"]) {
    EXPECT_EQ(l["cor"], "gold");
  }
  // The member names are gathered in the order they are stored, so this checks the order of the
  // JSON keys as well as their presence.
  std::vector<std::string> membros;
  for (const auto& [k, v] : doc["ligacao"][0].items()) {
    membros.push_back(k);
  }
  EXPECT_EQ(membros, (std::vector<std::string>{"origem", "destino", "cor", "camada", "label",
                                               "tipoDescricao"}));
  EXPECT_EQ(doc["ligacao"][0]["tipoDescricao"], "contrato");
}

TEST_F(LinksValor, NosDaExpansao) {
  json doc = vorsa_sqlite_cnpj::camadaLink(motor(), {kH}, 1, 1);
  // One row is allowed, the 500 one from kH to kF, hence two nodes. The assertion stops the test
  // before the indexing below could go out of range.
  ASSERT_EQ(doc["no"].size(), 2u);
  // Company nodes come from the registry, highest layer first.
  EXPECT_EQ(doc["no"][0]["id"], kF);
  EXPECT_EQ(doc["no"][0]["descricao"], "ALFA COMERCIO LTDA");
  EXPECT_EQ(doc["no"][0]["camada"], 1);
  EXPECT_EQ(doc["no"][1]["id"], kH);
  EXPECT_EQ(doc["no"][1]["cor"], "orange");
}

TEST_F(LinksValor, NosQueNaoSaoEmpresas) {
  // The final 0 means no row limit. ID_C1 is the origin of one row and the destination of the
  // other, and both are followed.
  json doc = vorsa_sqlite_cnpj::camadaLink(motor(), {"ID_C1"}, 1, 0);
  // In order of first reach; a person's description is the name in the id,
  // any other id has an empty one.
  struct Esperado {
    std::string id, descricao;
    int64_t camada;
    std::string cor;
  } esperados[] = {
      {"ID_C1", "", 0, "orange"},
      {"PF_***444777**-JOAO DA SILVA", "JOAO DA SILVA", 1, ""},
      {"PE_GLOBAL HOLDINGS", "", 1, ""},
  };
  ASSERT_EQ(doc["no"].size(), std::size(esperados));
  for (size_t i = 0; i < std::size(esperados); ++i) {
    const json& no = doc["no"][i];
    // The iterator walks the members in stored order. EXPECT_EQ evaluates its arguments once, so
    // each increment moves exactly one member on.
    auto it = no.begin();
    EXPECT_EQ(it.key(), "id");
    EXPECT_EQ((++it).key(), "descricao");
    EXPECT_EQ((++it).key(), "camada");
    EXPECT_EQ(no["id"], esperados[i].id);
    EXPECT_EQ(no["descricao"], esperados[i].descricao) << esperados[i].id;
    EXPECT_EQ(no["camada"], esperados[i].camada) << esperados[i].id;
    EXPECT_EQ(no["cor"], esperados[i].cor) << esperados[i].id;
  }
  EXPECT_EQ(ligacoes(doc),
            (std::vector<std::string>{"ID_C1>PF_***444777**-JOAO DA SILVA pagamento: 70,00 @1",
                                      "PE_GLOBAL HOLDINGS>ID_C1 pagamento: 60,00 @1"}));
}

// A bound of 0 is open: with 150 and 0, the rows of 500, 400, 300 and 200 pass and the one of 100
// does not. In the last case the limit of 2 takes 500 and 400, the maximum of 450 then drops 500,
// and 300 is not fetched in its place.
TEST_F(LinksValor, FaixaDeValoresConsomeOLimite) {
  struct Caso {
    int64_t n, minimo, maximo;
    std::vector<std::string> destinos;
  } casos[] = {
      // No limit, inclusive bounds.
      {0, 200, 400, {"ID_A2", "ID_A3", "ID_A4"}},
      {0, 300, 300, {"ID_A3"}},
      {0, 150, 0, {kF, "ID_A2", "ID_A3", "ID_A4"}},
      // The rejected 500 still uses one of the two rows.
      {2, 0, 450, {"ID_A2"}},
  };
  for (const auto& c : casos) {
    json doc = vorsa_sqlite_cnpj::camadaLink(motor(), {kH}, 1, c.n, c.minimo, c.maximo);
    std::vector<std::string> outros;
    for (const auto& l : doc["ligacao"]) {
      // kH is the destination in the row from ID_A3, so the other end has to be picked for each
      // link.
      outros.push_back(l["origem"] == kH ? l["destino"].get<std::string>()
                                         : l["origem"].get<std::string>());
    }
    EXPECT_EQ(outros, c.destinos) << c.n << " " << c.minimo << " " << c.maximo;
  }
}

TEST_F(LinksValor, LinhaInvalidaEValorZero) {
  json doc = vorsa_sqlite_cnpj::camadaLink(motor(), {"ID_Z"}, 1, 0);
  // Of the three rows of ID_Z, the one with an empty id2 is dropped and the two equal ones give a
  // single link. A value of 0 has an empty text, which leaves two spaces before the "@".
  EXPECT_EQ(ligacoes(doc), (std::vector<std::string>{"ID_Z>ID_W sem valor:  @1"}));
}

TEST_F(LinksValor, MensagensDeParada) {
  // Layer 2 reaches nothing new (only the pair already emitted).
  EXPECT_EQ(vorsa_sqlite_cnpj::camadaLink(motor(), {"ID_Z"}, 3, 0)["mensagem"],
            "A camada 3 não foi alcançada,  pois não havia mais itens. Chegou na camada 1.");
  // Never after the last layer.
  EXPECT_EQ(vorsa_sqlite_cnpj::camadaLink(motor(), {"ID_Z"}, 2, 0)["mensagem"], "");
  // The lowered limit comes after the ID_Z checks, since it would change their messages: ID_Z and
  // ID_W are already more than one item.
  auto c = configuracao();
  c.caminhoDBLinks = caminhoLinks_;
  c.kLimiteCamada = 1;
  usa(c);
  json doc = vorsa_sqlite_cnpj::camadaLink(motor(), {kH}, 3, 2);
  EXPECT_EQ(doc["mensagem"],
            "A camada 3 não foi alcançada, pois excedeu o limite de itens. Chegou até a camada 1.");
  // The item limit is tested between layers and does not cut one short: layer 1 keeps both its
  // links although the limit is 1.
  EXPECT_EQ(doc["ligacao"].size(), 2u);
  EXPECT_EQ(vorsa_sqlite_cnpj::camadaLink(motor(), {kH}, 1, 2)["mensagem"], "");
}

TEST_F(LinksValor, LimiteDaPrimeiraCamadaCompartilhado) {
  // N = 2 rows for the whole start set: F's two best rows (500 and 50) take
  // it, so ID_B2's only row (40) is left out; alone, ID_B2 gets it.
  EXPECT_EQ(ligacoes(vorsa_sqlite_cnpj::camadaLink(motor(), {kF, "ID_B2"}, 1, 2)),
            (std::vector<std::string>{kH + ">" + kF + " contrato: 500,00 @1",
                                      kF + ">ID_B1 repasse: 50,00 @1"}));
  EXPECT_EQ(ligacoes(vorsa_sqlite_cnpj::camadaLink(motor(), {"ID_B2"}, 1, 2)),
            (std::vector<std::string>{"ID_A2>ID_B2 repasse: 40,00 @1"}));
}

// A maximum time of -1 is exceeded by any elapsed time, so these cases need no waiting. In the
// last case neither limit is reached: layers 1 and 2 give two links each and layer 3 adds none,
// without a message because it is the last one asked for.
TEST_F(LinksValor, OrdemDosTestesDeParada) {
  struct Caso {
    int64_t limiteItens;
    double tempoMaximo;
    int64_t camada;
    std::string mensagem;
    size_t ligacoes;
  } casos[] = {
      // The time limit, once exceeded, stops before the next layer...
      {1000, -1, 3,
       "A camada 3 não foi alcançada, pois excedeu o tempo máximo de consulta. Chegou até a camada "
       "1.",
       2},
      // ...but the item limit is tested first...
      {1, -1, 3,
       "A camada 3 não foi alcançada, pois excedeu o limite de itens. Chegou até a camada 1.", 2},
      // ...and neither after the last layer.
      {1, -1, 1, "", 2},
      {1000, 10, 3, "", 4},
  };
  for (const auto& c : casos) {
    // Each case starts from a fresh configuration, so no limit carries over from the one before.
    auto cfg = configuracao();
    cfg.caminhoDBLinks = caminhoLinks_;
    cfg.kLimiteCamada = c.limiteItens;
    cfg.kTempoMaxConsulta = c.tempoMaximo;
    usa(cfg);
    json doc = vorsa_sqlite_cnpj::camadaLink(motor(), {kH}, c.camada, 2);
    EXPECT_EQ(doc["mensagem"], c.mensagem) << c.limiteItens << " " << c.tempoMaximo;
    EXPECT_EQ(doc["ligacao"].size(), c.ligacoes) << c.limiteItens << " " << c.tempoMaximo;
  }
}

TEST_F(LinksValor, CasosSemExpansao) {
  json vazio = vorsa_sqlite_cnpj::camadaLink(motor(), {});
  EXPECT_EQ(vazio.dump(), R"({"no":[],"ligacao":[],"mensagem":""})");
  // With zero layers the start nodes are still returned, in layer 0, without links.
  json zero = vorsa_sqlite_cnpj::camadaLink(motor(), {kH, "ID_A2"}, 0);
  EXPECT_EQ(zero["ligacao"].size(), 0u);
  EXPECT_EQ(camadas(zero), (std::map<std::string, int64_t>{{kH, 0}, {"ID_A2", 0}}));
  EXPECT_EQ(zero["mensagem"], "");
  // Drops the link database set by SetUp, so this check has to follow those that need it. Not even
  // the start node is returned.
  usa(configuracao());
  EXPECT_EQ(vorsa_sqlite_cnpj::camadaLink(motor(), {kH}).dump(),
            R"({"no":[],"ligacao":[],"mensagem":"Não há tabela de links configurada."})");
}

TEST_F(LinksValor, PrazoVencidoOuClienteAusenteInterrompe) {
  // The deadline is the present moment, already reached when the query checks it. The other Prazo
  // sets no deadline and reports at once that the client is gone.
  vorsa_sqlite_cnpj::Prazo vencido{.limite = std::chrono::steady_clock::now()};
  vorsa_sqlite_cnpj::Prazo semCliente{.desistiu = [] { return true; }};
  for (const auto& prazo : {vencido, semCliente}) {
    console::Captura captura;
    json doc = vorsa_sqlite_cnpj::camadaLink(motor(), {kH}, 3, 15, 0, 0, "link", prazo);
    // An interrupted query returns no partial result: even the start node is missing.
    EXPECT_EQ(doc.dump(), R"({"no":[],"ligacao":[],"mensagem":"A consulta foi interrompida, )"
                          R"(pois excedeu o tempo limite da requisição."})");
  }
}

// The product, 3.2e19, is beyond the largest signed 64-bit integer, about 9.2e18. A wrapped limit
// could cut rows, so the result is compared with an unlimited run: five links from kH, two more
// from kF and one from ID_A2 make the 8.
TEST_F(LinksValor, LimiteMuitoGrandeNaoTransborda) {
  // 4e9 rows, then 4e9 × 8e9: the limit saturates instead of wrapping.
  json doc = vorsa_sqlite_cnpj::camadaLink(motor(), {kH}, 3, 4000000000LL);
  json semLimite = vorsa_sqlite_cnpj::camadaLink(motor(), {kH}, 3, 0);
  EXPECT_EQ(ligacoes(doc), ligacoes(semLimite));
  EXPECT_EQ(doc["ligacao"].size(), 8u);
}

}  // namespace
