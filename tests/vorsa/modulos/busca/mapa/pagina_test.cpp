// The address map's page: the texts of the tooltips and popups as the
// analyst reads and clicks them, handed to the page's script in its data,
// and the page that carries the markers to Leaflet without letting any node
// text out of its data. (The browser test reads the popups the script
// builds.)
#include <gtest/gtest.h>

#include "apoio/servidor_falso.hpp"
#include "mapa_teste.hpp"
#include "modulos/busca/mapa/mapa.hpp"

namespace {

using busca::json;
using mapa_teste::config;
using mapa_teste::dadosDaPagina;
using mapa_teste::dicMun;
using mapa_teste::responde;

// The description holds "&", "<" and ">" on purpose, so that any escaping on the way to the page's
// data would show.
json empresaCompleta() {
  return json{{"id", "PJ_12345678000195"},      {"descricao", "EMPRESA & FILHOS <LTDA>"},
              {"logradouro", "AVENIDA L2 601"}, {"logradouro_complemento", "MODULO G ASA NORTE"},
              {"municipio", "BRASILIA"},        {"uf", "DF"}};
}

// The texts of the node's marker as the page hands them to its script.
json textosNaPagina(const json& no, const std::string& comentario, const busca::ConfigMapa& cfg) {
  // The marker is built by hand, without the map or the geocoder, so these tests cover only the
  // making of the texts and their passage through the page.
  const busca::Marcador m{{-15.5, -47.25}, busca::textosMarcador(no, cfg), comentario};
  json d = dadosDaPagina(busca::paginaMapa({m}, true, cfg));
  return d["marcadores"][0];
}

// What the tooltip shows, in its order: the id (after "CNPJ " for a
// company), the description, the street, the complement, the municipality,
// the state, the country, the comment.
json mostrado(const json& m) {
  // The keys are read from a const object, where a missing one is not created, so the page must
  // write all of them; a part the node lacks arrives as an empty text or false.
  return json::array({m["cnpj"], m["idMostrado"], m["descricao"], m["logradouro"], m["complemento"],
                      m["municipio"], m["uf"], m["pais"], m["comentario"]});
}

TEST(Popup, ACompanyNodeGivesTheFourControlsAndItsTooltip) {
  const json m = textosNaPagina(empresaCompleta(), "Coordenadas do Município", config(""));
  // Plain texts: the page writes them as text, so nothing is escaped.
  EXPECT_EQ(mostrado(m),
            json::array({true, "12345678000195", "EMPRESA & FILHOS <LTDA>", "AVENIDA L2 601",
                         "MODULO G ASA NORTE", "BRASILIA", "DF", "", "Coordenadas do Município"}));
  // The address is the encoded street, a comma, the municipality, a hyphen and the state, then a
  // blank and the country. A Brazilian node has no country to show, which leaves the blank at the
  // end.
  EXPECT_EQ(m["lugar"], "https://mapa.exemplo/maps/place/AVENIDA%20L2%20601,BRASILIA-DF ");
  EXPECT_EQ(m["grafo"], "/vorsa/grafico/1/PJ_12345678000195");
  // The id handed to the opener's menu_dados and selecionaNoid.
  EXPECT_EQ(m["id"], "PJ_12345678000195");
}

// Absent, null and empty fields all arrive as "". The state "EX" and the country "Brasil" are
// hidden as well, since they tell the reader nothing. An id beginning with "PJ" marks a company
// and loses what stands before the underscore, so "PJ_1" shows "1", while "PJX" has no underscore
// and stays whole. Numbers become texts.
TEST(Tooltip, EachAddressPartAppearsOnlyWhenTheNodeHasIt) {
  struct Caso {
    std::string nome;
    json no;
    std::string comentario;
    json mostrado;
  };
  const std::vector<Caso> casos = {
      {"person",
       {{"id", "PF_***123456**-JOSE"},
        {"descricao", "JOSE"},
        {"logradouro", "RUA X"},
        {"municipio", "SAO PAULO"},
        {"uf", "SP"}},
       "",
       {false, "PF_***123456**-JOSE", "JOSE", "RUA X", "", "SAO PAULO", "SP", "", ""}},
      {"foreign",
       {{"id", "PJ_00000000000191"},
        {"descricao", "D"},
        {"logradouro", "MAIN ST 1"},
        {"logradouro_complemento", ""},
        {"municipio", "MIAMI"},
        {"uf", "EX"},
        {"pais", "ESTADOS UNIDOS"}},
       "",
       {true, "00000000000191", "D", "MAIN ST 1", "", "MIAMI", "", "ESTADOS UNIDOS", ""}},
      {"no municipality",
       {{"id", "EN_RUA X"}, {"descricao", "D"}, {"uf", "SP"}},
       "",
       {false, "EN_RUA X", "D", "", "", "", "SP", "", ""}},
      {"Brazil named, empty state, null fields",
       {{"id", "ID_1"},
        {"pais", "Brasil"},
        {"uf", ""},
        {"municipio", nullptr},
        {"logradouro_complemento", nullptr}},
       "Coordenadas do Município",
       {false, "ID_1", "", "", "", "", "", "", "Coordenadas do Município"}},
      {"PJ without underscore",
       {{"id", "PJX"}, {"descricao", "D"}, {"municipio", "X"}},
       "",
       {true, "PJX", "D", "", "", "X", "", "", ""}},
      {"numbers as values",
       {{"id", "PJ_1"}, {"descricao", 7}, {"logradouro", 12}},
       "",
       {true, "1", "7", "12", "", "", "", "", ""}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(mostrado(textosNaPagina(c.no, c.comentario, config(""))), c.mostrado);
  }
}

// Only an "S/N" at the end of the street is removed, and the blank before it stays: "RUA A S/N"
// gives "RUA%20A%20". The geocoder's query differs, for there an "S/N" in the middle is replaced
// too. An empty state still leaves its hyphen ("X- "), a missing one does not ("X "), and the
// country is added without encoding.
TEST(Popup, ThePlaceAddressLeavesOutATrailingSNAndAForeignState) {
  struct Caso {
    std::string nome;
    json no;
    std::string href;
  };
  const std::string base = "https://mapa.exemplo/maps/place/";
  const std::vector<Caso> casos = {
      {"trailing S/N",
       {{"logradouro", "RUA A S/N"}, {"municipio", "SAO PAULO"}, {"uf", "SP"}},
       base + "RUA%20A%20,SAO%20PAULO-SP "},
      {"S/N inside stays",
       {{"logradouro", "RUA S/N 5"}, {"municipio", "X"}, {"uf", "SP"}},
       base + "RUA%20S/N%205,X-SP "},
      {"foreign",
       {{"logradouro", "MAIN ST 1"},
        {"municipio", "MIAMI"},
        {"uf", "EX"},
        {"pais", "ESTADOS UNIDOS"}},
       base + "MAIN%20ST%201,MIAMI ESTADOS UNIDOS"},
      {"empty state", {{"municipio", "X"}, {"uf", ""}}, base + ",X- "},
      {"no state", {{"municipio", "X"}}, base + ",X "},
      {"characters of HTML",
       {{"logradouro", "R. D'ÁGUA & <1>"}, {"pais", "A'B"}},
       base + "R.%20D%27%C3%81GUA%20%26%20%3C1%3E, A'B"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The cases are const and say nothing of the id, so each node is copied and given one here.
    json no = c.no;
    no["id"] = "PJ_1";
    EXPECT_EQ(textosNaPagina(no, "", config(""))["lugar"], c.href);
  }
}

TEST(Popup, AnIdWithQuotesStaysOneStringInEveryControl) {
  const json no = {{"id", "PE_D'ÁVILA \"SA\" \\ #2"}, {"descricao", "X"}, {"pais", "PORTUGAL"}};
  const json m = textosNaPagina(no, "", config(""));
  // Quotes, the backslash and "#" must be encoded in the link: a bare "#" would end the path and
  // turn the rest of the id into a fragment.
  EXPECT_EQ(m["grafo"], "/vorsa/grafico/1/PE_D%27%C3%81VILA%20%22SA%22%20%5C%20%232");
  // The record and select buttons hand the opener this text as it stands.
  EXPECT_EQ(m["id"], "PE_D'ÁVILA \"SA\" \\ #2");
  EXPECT_EQ(m["idMostrado"], "PE_D'ÁVILA \"SA\" \\ #2");
}

// The base path replaces "/vorsa/" and already ends in a slash, so the link must not gain a second
// one.
TEST(Popup, TheGraphLinkFollowsTheConfiguredBasePath) {
  busca::ConfigMapa cfg = config("");
  cfg.caminhoBase = "/consulta/";
  EXPECT_EQ(textosNaPagina(empresaCompleta(), "", cfg)["grafo"],
            "/consulta/grafico/1/PJ_12345678000195");
}

size_t ocorrencias(const std::string& texto, const std::string& parte) {
  size_t n = 0;
  for (size_t i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) {
    ++n;
  }
  return n;
}

// The texts travel with the markers in both runs, and only the "tooltips" flag changes, because
// the popups need the same data. The centre and the zoom are fixed and do not follow the markers.
TEST(Pagina, TheMarkersReachTheScriptWithTooltipsOnlyWhenAsked) {
  busca::ConfigMapa cfg = config("");
  std::vector<busca::Marcador> marcadores = {
      {{-15.5, -47.25}, busca::textosMarcador(empresaCompleta(), cfg), ""},
      {{0.1, 0.2},
       busca::textosMarcador(json{{"id", "PF_X"}, {"descricao", "X"}}, cfg),
       "Coordenadas do Município"}};
  for (bool mostraTooltip : {true, false}) {
    SCOPED_TRACE(mostraTooltip);
    json d = dadosDaPagina(busca::paginaMapa(marcadores, mostraTooltip, cfg));
    EXPECT_EQ(d["centro"], json::array({-15.7801, -47.9292}));
    EXPECT_EQ(d["zoom"], 4);
    EXPECT_EQ(d["tiles"], cfg.urlTiles);
    EXPECT_EQ(d["atribuicao"], busca::kAtribuicaoTilesPadrao);
    EXPECT_EQ(d["tooltips"], mostraTooltip);
    ASSERT_EQ(d["marcadores"].size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const json& m = d["marcadores"][i];
      // Compared without tolerance: the coordinates must come through the page's JSON as the same
      // doubles.
      EXPECT_EQ(m["lat"].get<double>(), marcadores[i].posicao.latitude);
      EXPECT_EQ(m["lon"].get<double>(), marcadores[i].posicao.longitude);
      EXPECT_EQ(m["id"], marcadores[i].textos.id);
      EXPECT_EQ(m["descricao"], marcadores[i].textos.descricao);
      EXPECT_EQ(m["lugar"], marcadores[i].textos.lugar);
      EXPECT_EQ(m["comentario"], marcadores[i].comentario);
    }
  }
}

// The geocoder finds nothing, so the node stands at Brasília's centre. It needs a marker, for
// otherwise its texts would never reach the page and the counts below would prove nothing.
TEST(Pagina, NoNodeTextCanCloseTheScriptOrLoadAnythingElse) {
  ServidorFalso geo([](const PedidoFalso&) { return responde(200, "application/json", "[]"); });
  json no = mapa_teste::empresa("11111111000111");
  no["descricao"] = "</script><script>alert(1)</script><!-- \u2028";
  no["logradouro"] = "<img src=x onerror=alert(2)>";
  const std::string pagina =
      busca::geraMapa(json::array({no}), 10, true, dicMun(), config(geo.base()));
  EXPECT_EQ(ocorrencias(pagina, "</script>"), 2u);  // Leaflet's and the page's own
  EXPECT_EQ(ocorrencias(pagina, "<!--"), 0u);
  EXPECT_EQ(ocorrencias(pagina, "<img"), 0u);
  EXPECT_EQ(ocorrencias(pagina, "<script src="), 1u);
  EXPECT_NE(pagina.find(R"(<script src="/static/vendor/leaflet/leaflet.js"></script>)"),
            std::string::npos);
  EXPECT_NE(pagina.find(R"(<link rel="stylesheet" href="/static/vendor/leaflet/leaflet.css">)"),
            std::string::npos);
  json d = dadosDaPagina(pagina);
  ASSERT_EQ(d["marcadores"].size(), 1u);
  // The texts arrive as they are, for the script to write as text.
  EXPECT_EQ(d["marcadores"][0]["descricao"], "</script><script>alert(1)</script><!-- \u2028");
  EXPECT_EQ(d["marcadores"][0]["logradouro"], "<img src=x onerror=alert(2)>");
  // The bytes are read as unsigned: where char is signed, those from 0x80 up would be negative and
  // pass the comparison. U+2028 takes three such bytes in UTF-8, so it has to be written as an
  // escape.
  for (unsigned char c : pagina.substr(pagina.find("const dadosMapa"))) {
    ASSERT_LT(c, 0x80);  // the data is ASCII
  }
}

// The data must hold an empty list and not null, which would compare as different here.
TEST(Pagina, AMapWithoutMarkersIsStillAPage) {
  json d = dadosDaPagina(busca::geraMapa(json::array(), 15, true, dicMun(), config("")));
  EXPECT_EQ(d["marcadores"], json::array());
}

}  // namespace
