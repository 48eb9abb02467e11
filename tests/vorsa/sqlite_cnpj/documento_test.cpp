// Graph document assembly: node and link objects field by field and in
// order, company data from the registry, demonstration mode, icons, colours,
// notes and the sort by camada.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/mundo_motor.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "config/console.hpp"
#include "sqlite_cnpj/base_local.hpp"

namespace {

using namespace mundo;
using vorsa_sqlite_cnpj::ajustaLabelIcone;
using vorsa_sqlite_cnpj::camadasVorsa;
using vorsa_sqlite_cnpj::json;

// Checks the graph document that camadasVorsa returns, both as a whole and through
// ajustaLabelIcone and provavelSexo, which settle icons, colours and probable sex. Most tests
// expand a few entries by zero or one layer and compare nodes and links as dumped text, so member
// order counts. Tests that need another configuration change a copy and apply it with usa before
// expanding. The final test stores data in a local database first, because the expansion overlays
// it on the registry's values.
class Documento : public MotorTeste {
 protected:
  json expande(const std::vector<std::string>& entradas, int64_t camada) {
    console::Captura captura;
    json doc = camadasVorsa(motor(), entradas, camada);
    return doc;
  }
};

TEST_F(Documento, CompanyNodesCarryRegistryDataInOrder) {
  json doc = expande({A, B, C, D, X, N}, 0);
  // A start item has camada 0 and is orange; the icon follows from cod_nat_juridica.
  EXPECT_EQ(
      no(doc, A).dump(),
      R"({"id":"PJ_11222333000181","descricao":"ALFA COMERCIO LTDA","nome_fantasia":"ALFA",)"
      R"("camada":0,"tipo":0,"situacao_ativa":true,"logradouro":"RUA DAS FLORES, 10",)"
      R"("logradouro_complemento":"SALA 1-CENTRO","municipio":"SAO PAULO","uf":"SP",)"
      R"("cod_nat_juridica":"2062","nota":"","imagem":"icone-grafo-empresa.png","cor":"orange"})");
  // closed, trailing CPF removed, type already in the street, no number, no district
  EXPECT_EQ(no(doc, B).dump(),
            R"({"id":"PJ_22333444000155","descricao":"BETA SERVICOS","nome_fantasia":"",)"
            R"("camada":0,"tipo":0,"situacao_ativa":false,"logradouro":"AVENIDA BRASIL, ",)"
            R"("logradouro_complemento":"","municipio":"SAO PAULO","uf":"SP",)"
            R"("cod_nat_juridica":"2135","nota":"","imagem":"icone-grafo-empresa-individual.png",)"
            R"("cor":"orange"})");
  EXPECT_EQ(no(doc, C)["situacao_ativa"], false);
  EXPECT_EQ(no(doc, C)["situacao_fiscal"], "Suspensa");
  EXPECT_EQ(no(doc, C)["logradouro_complemento"], "CENTRO");
  EXPECT_EQ(no(doc, D)["situacao_ativa"], true);  // "2" reads as the number 2
  EXPECT_FALSE(no(doc, D).contains("situacao_fiscal"));
  EXPECT_EQ(no(doc, D)["municipio"], "");
  EXPECT_EQ(no(doc, D)["imagem"], "icone-grafo-empresa-publica.png");
  // abroad: district as municipality, country, complement alone
  EXPECT_EQ(no(doc, X).dump(),
            R"({"id":"PJ_55666777000188","descricao":"EXTERIOR TRADING","nome_fantasia":"",)"
            R"("camada":0,"tipo":0,"situacao_ativa":true,"logradouro":"RUA DAS FLORES, 10",)"
            R"("logradouro_complemento":"ANDAR 2","municipio":"LISBOA","uf":"EX",)"
            R"("cod_nat_juridica":"5002","pais":"PORTUGAL","nota":"",)"
            R"("imagem":"icone-grafo-empresa-estrangeira.png","cor":"orange"})");
  // A company missing from the registry still gets a node, so links to it have an end. It counts
  // as active, has empty address fields and lacks nome_fantasia.
  EXPECT_EQ(
      no(doc, N).dump(),
      R"({"id":"PJ_99888777000166","descricao":"NÃO FOI LOCALIZADO NA BASE","camada":0,)"
      R"("tipo":0,"situacao_ativa":true,"logradouro":"","municipio":"","uf":"",)"
      R"("cod_nat_juridica":"","nota":"","imagem":"icone-grafo-empresa.png","cor":"orange"})");
  EXPECT_EQ(doc["ligacao"], json::array());
  EXPECT_EQ(doc["mensagem"], "");
}

TEST_F(Documento, StatusThatIsNoNumberCountsAsNotActive) {
  // Uses its own capture because expande discards the output, and this test needs the log message.
  console::Captura captura;
  json doc = camadasVorsa(motor(), {S}, 0);
  std::string saida = captura.saida();
  // The value X1 cannot be read as a number: the node is marked inactive and the log names both
  // the company and the value, but the expansion still finishes.
  EXPECT_EQ(no(doc, S)["situacao_ativa"], false);
  EXPECT_FALSE(no(doc, S).contains("situacao_fiscal"));
  EXPECT_NE(saida.find("dadosDosNosCNPJs: situacao_cadastral não numérica em " + S + ": 'X1'"),
            std::string::npos)
      << saida;
}

TEST_F(Documento, DemonstrationModeHidesStreetAndComplement) {
  auto cfg = configuracao();
  cfg.bDemo = true;
  usa(cfg);
  json n = no(expande({A}, 0), A);
  // Demonstration mode blanks the street and complement in graph nodes, whereas company records
  // show a placeholder text. City and state remain.
  EXPECT_EQ(n["logradouro"], "");
  EXPECT_EQ(n["logradouro_complemento"], "");
  EXPECT_EQ(n["municipio"], "SAO PAULO");
  EXPECT_EQ(n["uf"], "SP");
}

TEST_F(Documento, StartItemsOfOtherKindsAndLinkEnds) {
  auto cfg = configuracao();
  cfg.caminhoDBEnderecoNormalizado = "";
  usa(cfg);
  // a PF_ start item without links gives no node; a PE_ one does
  json doc = expande({P1, PE, "ID_XYZ", "EN_SEM LINK", "UG_XYZ"}, 0);
  // Of the five start items two become nodes; the person, the ID_ item and the address without
  // links vanish silently.
  EXPECT_EQ(idsDosNos(doc), (std::set<std::string>{PE, "UG_XYZ"}));
  EXPECT_EQ(
      no(doc, PE).dump(),
      R"({"id":"PE_GLOBAL HOLDINGS","descricao":"","camada":0,"tipo":0,"situacao_ativa":true,)"
      R"("cod_nat_juridica":"","imagem":"icone-grafo-empresa.png","cor":"orange","nota":""})");

  doc = expande({A}, 1);
  // A person's node has sexo instead of company fields. Its colour is empty because it was reached
  // through a link and is not a start item.
  EXPECT_EQ(no(doc, P1).dump(),
            R"({"id":"PF_***444777**-JOAO DA SILVA","descricao":"JOAO DA SILVA","camada":1,)"
            R"("sexo":1,"imagem":"icone-grafo-masculino.png","cor":"","nota":""})");
  // The description depends on how the node was reached: as a start item at layer 0 it was empty,
  // and through a link it gets this fixed text.
  EXPECT_EQ(no(doc, PE)["descricao"], "(EMPRESA SÓCIA NO EXTERIOR)");
  EXPECT_EQ(no(doc, C)["camada"], 1);
  EXPECT_EQ(no(doc, C)["cor"], "");
  // every node of mark 1 before every node of mark 0
  bool viuZero = false;
  // Once a node of mark 0 has been seen, a later node with another mark breaks the descending
  // order.
  for (const auto& n : doc["no"]) {
    if (n["camada"] == 0) {
      viuZero = true;
    } else {
      EXPECT_FALSE(viuZero) << n["id"];
    }
  }
  // With A as the sole start item, the sort puts it last.
  EXPECT_EQ(doc["no"].back()["id"], A);
  for (const auto& l : doc["ligacao"]) {
    if (l["origem"] == C) {
      // The link has camada 0 although the node of C has 1, so the two marks are not
      // interchangeable.
      EXPECT_EQ(l.dump(),
                R"({"origem":"PJ_33444555000166","destino":"PJ_11222333000181",)"
                R"("label":"Sócio Pessoa Jurídica","cor":"silver","camada":0,"tipoDescricao":""})");
    }
  }
  // a link without label keeps a null label
  doc = expande({B}, 1);
  for (const auto& l : doc["ligacao"]) {
    if (l["origem"] == CARLOS) {
      // The null must not turn into an empty string on its way into the document.
      EXPECT_TRUE(l["label"].is_null());
    }
  }
}

TEST_F(Documento, IconsColoursAndNotes) {
  struct Caso {
    json no;
    std::string imagem;
    std::string cor;
  };
  // The id prefix chooses the icon, refined by first name for people and by cod_nat_juridica for
  // companies: 2135 and 4014 give the individual icon, and no code gives the plain company one. An
  // empty or null camada is treated like 0, so the node turns orange.
  const std::vector<Caso> casos{
      {{{"id", "PF_***1**-MARIA SOUZA"}, {"camada", 1}}, "icone-grafo-feminino.png", ""},
      {{{"id", "PF_***1**-JOAO"}, {"camada", 1}}, "icone-grafo-masculino.png", ""},
      {{{"id", "PF_***1**-RUTH"}, {"camada", 1}}, "icone-grafo-desconhecido.png", ""},
      {{{"id", "PJ_1"}, {"camada", 1}, {"cod_nat_juridica", "2135"}},
       "icone-grafo-empresa-individual.png",
       ""},
      {{{"id", "PJ_1"}, {"camada", 1}, {"cod_nat_juridica", "2062"}},
       "icone-grafo-empresa.png",
       ""},
      {{{"id", "PJ_1"}, {"camada", 1}, {"cod_nat_juridica", "1015"}},
       "icone-grafo-empresa-publica.png",
       ""},
      {{{"id", "PJ_1"}, {"camada", 1}, {"cod_nat_juridica", "3069"}},
       "icone-grafo-empresa-fundacao.png",
       ""},
      {{{"id", "PJ_1"}, {"camada", 1}, {"cod_nat_juridica", "4014"}},
       "icone-grafo-empresa-individual.png",
       ""},
      {{{"id", "PJ_1"}, {"camada", 1}, {"cod_nat_juridica", "5002"}},
       "icone-grafo-empresa-estrangeira.png",
       ""},
      {{{"id", "PJ_1"}, {"camada", 1}}, "icone-grafo-empresa.png", ""},
      {{{"id", "EN_X"}, {"camada", 1}}, "icone-grafo-endereco.png", ""},
      {{{"id", "TE_X"}, {"camada", 1}}, "icone-grafo-telefone.png", ""},
      {{{"id", "EM_X"}, {"camada", 1}}, "icone-grafo-email.png", ""},
      {{{"id", "UG_X"}, {"camada", 1}}, "icone-grafo-ug.png", ""},
      {{{"id", "ID_X"}, {"camada", 1}}, "icone-grafo-id.png", ""},
      {{{"id", "LI_http://x"}, {"camada", 1}}, "icone-grafo-id.png", ""},
      // own values win, except that a start item is always orange
      {{{"id", "EN_X"}, {"camada", 1}, {"cor", "red"}, {"imagem", "x.png"}}, "x.png", "red"},
      {{{"id", "EN_X"}, {"camada", 0}, {"cor", "red"}}, "icone-grafo-endereco.png", "orange"},
      {{{"id", "EN_X"}, {"camada", ""}}, "icone-grafo-endereco.png", "orange"},
      {{{"id", "EN_X"}, {"camada", nullptr}}, "icone-grafo-endereco.png", "orange"},
  };
  json nos = json::array();
  for (const auto& c : casos) {
    nos.push_back(c.no);
  }
  // All nodes go through one call and are matched by index afterwards, so the function must keep
  // both their number and their order.
  json r = ajustaLabelIcone(nos);
  ASSERT_EQ(r.size(), casos.size());
  for (std::size_t i = 0; i < casos.size(); ++i) {
    EXPECT_EQ(r[i]["imagem"], casos[i].imagem) << casos[i].no.dump();
    EXPECT_EQ(r[i]["cor"], casos[i].cor) << casos[i].no.dump();
    // A node that arrives without nota gets an empty one.
    EXPECT_EQ(r[i]["nota"], "") << casos[i].no.dump();
  }
  // The given sexo of 1 contradicts the name ANA and must be replaced by 2, while the given nota
  // has to survive.
  json pessoa = {{"id", "PF_***1**-ANA"}, {"camada", 1}, {"sexo", 1}, {"nota", "visto"}};
  json p = ajustaLabelIcone(json::array({pessoa}))[0];
  EXPECT_EQ(p["sexo"], 2);  // always computed
  EXPECT_EQ(p["nota"], "visto");
  EXPECT_EQ(nos[0].contains("imagem"), false);  // the input is not changed
}

TEST_F(Documento, ProbableSexFromTheFirstWord) {
  using vorsa_sqlite_cnpj::provavelSexo;
  struct Caso {
    std::string texto;
    int sexo;
  };
  // The part up to the name is skipped, and letter case and leading spaces make no difference. 1
  // stands for male, 2 for female and 0 for a name that settles neither, as with RUTH or empty
  // text.
  for (const auto& c : std::vector<Caso>{{"PF_***1**-MARIA SILVA", 2},
                                         {"PF_***1**-JOAO", 1},
                                         {"PF_***1**-joao", 1},
                                         {"PF_***1**-RUTH DA SILVA", 0},
                                         {"  maria", 2},
                                         {"", 0}}) {
    EXPECT_EQ(provavelSexo(c.texto), c.sexo) << c.texto;
  }
}

TEST_F(Documento, LocalDataOverlaysNodes) {
  auto cfg = configuracao();
  cfg.caminhoDBEnderecoNormalizado = "";
  apoio::PastaTemporaria pasta;
  // The database file is created in the temporary folder before usa applies the configuration that
  // points to it.
  cfg.caminhoDBBaseLocal = pasta.arquivo("local.db");
  { sqlite::Db criar(cfg.caminhoDBBaseLocal); }
  usa(cfg);
  // A gets values that compete with registry data and the start colour; C, reached through a link,
  // gets its own colour, its own icon and a nested position.
  json guardado = {
      {"no",
       {{{"id", A}, {"descricao", "MINHA ALFA"}, {"cor", "red"}, {"nota", "ver"}},
        {{"id", C}, {"cor", "blue"}, {"imagem", "c.png"}, {"posicao", {{"x", 1}, {"y", 2}}}}}},
      {"ligacao", json::array()}};
  console::Captura captura;
  // Has to come after usa(cfg), since the engine writes to the local database named in its
  // configuration.
  vorsa_sqlite_cnpj::carregaJSONemBaseLocal(motor(), guardado);
  json doc = expande({A}, 1);
  EXPECT_EQ(no(doc, A)["descricao"], "MINHA ALFA");
  // The stored red loses to the start colour, while the stored blue of C below is kept because C
  // is not a start item.
  EXPECT_EQ(no(doc, A)["cor"], "orange");  // a start item
  EXPECT_EQ(no(doc, A)["nota"], "ver");
  EXPECT_EQ(no(doc, C)["cor"], "blue");
  EXPECT_EQ(no(doc, C)["imagem"], "c.png");
  // Nested objects come back from storage with their structure intact, not as text.
  EXPECT_EQ(no(doc, C)["posicao"]["y"], 2);
}

}  // namespace
