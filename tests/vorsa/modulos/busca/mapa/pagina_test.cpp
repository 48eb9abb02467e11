// The HTML of the address map: tooltips and popups as the analyst reads and
// clicks them, every node value escaped for its context, and the page that
// carries the markers to Leaflet.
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

const std::string kImgGoogle =
    R"(<img src="../static/imagem/google.png" alt="Google" style="width:11px;height:11px;" >)";
const std::string kImgVorsa =
    R"(<img src="../static/imagem/favicon.ico?v=1" alt="Vorsa" style="width:11px;height:11px;" />)";
const std::string kImgDados =
    R"(<img src="../static/imagem/drivers-license-o.png" alt="Dados" style="width:11px;height:11px;" />)";
const std::string kImgSeleciona =
    R"(<img src="../static/imagem/hand-o-left.png" alt="Dados" style="width:11px;height:11px;" />)";

json empresaCompleta() {
  return json{{"id", "PJ_12345678000195"},      {"descricao", "EMPRESA & FILHOS <LTDA>"},
              {"logradouro", "AVENIDA L2 601"}, {"logradouro_complemento", "MODULO G ASA NORTE"},
              {"municipio", "BRASILIA"},        {"uf", "DF"}};
}

// The first attribute value in single quotes after `inicio`.
std::string atributo(const std::string& html, const std::string& inicio) {
  size_t i = html.find(inicio);
  if (i == std::string::npos) {
    return "<ausente>";
  }
  i += inicio.size();
  return html.substr(i, html.find('\'', i) - i);
}

TEST(Popup, ACompanyNodeGivesTheFourControlsAndItsTooltip) {
  const json no = empresaCompleta();
  const std::string tooltip = busca::htmlTooltip(no, "Coordenadas do Município");
  EXPECT_EQ(tooltip,
            "CNPJ <b>12345678000195</b><br><br><b>EMPRESA &amp; FILHOS &lt;LTDA&gt;</b><br><br>"
            "AVENIDA L2 601<br>MODULO G ASA NORTE<br>BRASILIA/DF<br><br>Coordenadas do Município");
  EXPECT_EQ(busca::htmlPopup(no, tooltip, config("")),
            "<a href='https://mapa.exemplo/maps/place/AVENIDA%20L2%20601,BRASILIA-DF ' "
            "target='_blank' title='Abrir no Google Maps'>" +
                kImgGoogle +
                "</a>   <a href='/vorsa/grafico/1/PJ_12345678000195' target='_blank' "
                "title='Abrir Vorsa deste cnpj em nova aba'>" +
                kImgVorsa +
                "</a>   <button onclick='javascript:window.opener.menu_dados(true, "
                "&quot;PJ_12345678000195&quot;);' title='Dados do cnpj'>" +
                kImgDados +
                "</button>   <button onclick='javascript:window.opener.selecionaNoid("
                "&quot;PJ_12345678000195&quot;, false); javascript:window.blur(); "
                "javascript:window.opener.focus();' title='Seleciona na Vorsa de origem'>" +
                kImgSeleciona + "</button><br>" + tooltip);
}

TEST(Tooltip, EachAddressPartAppearsOnlyWhenTheNodeHasIt) {
  struct Caso {
    std::string nome;
    json no;
    std::string comentario;
    std::string tooltip;
  };
  const std::vector<Caso> casos = {
      {"person",
       {{"id", "PF_***123456**-JOSE"},
        {"descricao", "JOSE"},
        {"logradouro", "RUA X"},
        {"municipio", "SAO PAULO"},
        {"uf", "SP"}},
       "",
       "<b>PF_***123456**-JOSE</b><br><br><b>JOSE</b><br><br>RUA X<br>SAO PAULO/SP"},
      {"foreign",
       {{"id", "PJ_00000000000191"},
        {"descricao", "D"},
        {"logradouro", "MAIN ST 1"},
        {"logradouro_complemento", ""},
        {"municipio", "MIAMI"},
        {"uf", "EX"},
        {"pais", "ESTADOS UNIDOS"}},
       "",
       "CNPJ <b>00000000000191</b><br><br><b>D</b><br><br>MAIN ST 1<br>MIAMI - ESTADOS UNIDOS"},
      {"no municipality",
       {{"id", "EN_RUA X"}, {"descricao", "D"}, {"uf", "SP"}},
       "",
       "<b>EN_RUA X</b><br><br><b>D</b><br><br>/SP"},
      {"Brazil named, empty state, null fields",
       {{"id", "ID_1"},
        {"pais", "Brasil"},
        {"uf", ""},
        {"municipio", nullptr},
        {"logradouro_complemento", nullptr}},
       "Coordenadas do Município",
       "<b>ID_1</b><br><br><b></b><br><br><br><br>Coordenadas do Município"},
      {"PJ without underscore",
       {{"id", "PJX"}, {"descricao", "D"}, {"municipio", "X"}},
       "",
       "CNPJ <b>PJX</b><br><br><b>D</b><br><br><br>X"},
      {"numbers as values",
       {{"id", "PJ_1"}, {"descricao", 7}, {"logradouro", 12}},
       "",
       "CNPJ <b>1</b><br><br><b>7</b><br><br>12"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(busca::htmlTooltip(c.no, c.comentario), c.tooltip);
  }
}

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
       base + "R.%20D%27%C3%81GUA%20%26%20%3C1%3E, A&apos;B"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    json no = c.no;
    no["id"] = "PJ_1";
    EXPECT_EQ(atributo(busca::htmlPopup(no, "", config("")), "<a href='"), c.href);
  }
}

TEST(Popup, AnIdWithQuotesStaysOneStringInEveryControl) {
  const json no = {{"id", "PE_D'ÁVILA \"SA\" \\ #2"}, {"descricao", "X"}, {"pais", "PORTUGAL"}};
  const std::string popup = busca::htmlPopup(no, busca::htmlTooltip(no, ""), config(""));
  EXPECT_EQ(atributo(popup, "</a>   <a href='"),
            "/vorsa/grafico/1/PE_D%27%C3%81VILA%20%22SA%22%20%5C%20%232");
  // The attribute holds a script string literal, then HTML character references.
  EXPECT_EQ(atributo(popup, "<button onclick='"),
            "javascript:window.opener.menu_dados(true, &quot;PE_D&apos;ÁVILA "
            "\\&quot;SA\\&quot; \\\\ #2&quot;);");
  EXPECT_EQ(atributo(popup, "</button>   <button onclick='"),
            "javascript:window.opener.selecionaNoid(&quot;PE_D&apos;ÁVILA \\&quot;SA\\&quot; "
            "\\\\ #2&quot;, false); javascript:window.blur(); javascript:window.opener.focus();");
  EXPECT_NE(popup.find("<br><b>PE_D&apos;ÁVILA &quot;SA&quot; \\ #2</b>"), std::string::npos);
}

TEST(Popup, TheGraphLinkFollowsTheConfiguredBasePath) {
  busca::ConfigMapa cfg = config("");
  cfg.caminhoBase = "/consulta/";
  EXPECT_EQ(atributo(busca::htmlPopup(empresaCompleta(), "", cfg), "</a>   <a href='"),
            "/consulta/grafico/1/PJ_12345678000195");
}

size_t ocorrencias(const std::string& texto, const std::string& parte) {
  size_t n = 0;
  for (size_t i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) {
    ++n;
  }
  return n;
}

TEST(Pagina, TheMarkersReachTheScriptWithTooltipsOnlyWhenAsked) {
  std::vector<busca::Marcador> marcadores = {
      {{-15.5, -47.25}, "popup <b>1</b>", "tooltip 1", ""},
      {{0.1, 0.2}, "popup 2", "tooltip 2", "Coordenadas do Município"}};
  busca::ConfigMapa cfg = config("");
  for (bool mostraTooltip : {true, false}) {
    SCOPED_TRACE(mostraTooltip);
    json d = dadosDaPagina(busca::paginaMapa(marcadores, mostraTooltip, cfg));
    EXPECT_EQ(d["centro"], json::array({-15.7801, -47.9292}));
    EXPECT_EQ(d["zoom"], 4);
    EXPECT_EQ(d["tiles"], cfg.urlTiles);
    EXPECT_EQ(d["atribuicao"], busca::kAtribuicaoTilesPadrao);
    ASSERT_EQ(d["marcadores"].size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const json& m = d["marcadores"][i];
      EXPECT_EQ(m["lat"].get<double>(), marcadores[i].posicao.latitude);
      EXPECT_EQ(m["lon"].get<double>(), marcadores[i].posicao.longitude);
      EXPECT_EQ(m["popup"], marcadores[i].popup);
      EXPECT_EQ(m.contains("tooltip"), mostraTooltip);
      if (mostraTooltip) {
        EXPECT_EQ(m["tooltip"], marcadores[i].tooltip);
      }
    }
  }
}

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
  EXPECT_NE(d["marcadores"][0]["popup"].get<std::string>().find(
                "<b>&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;&lt;!-- \u2028</b>"),
            std::string::npos);
  for (unsigned char c : pagina.substr(pagina.find("const dadosMapa"))) {
    ASSERT_LT(c, 0x80);  // the data is ASCII
  }
}

TEST(Pagina, AMapWithoutMarkersIsStillAPage) {
  json d = dadosDaPagina(busca::geraMapa(json::array(), 15, true, dicMun(), config("")));
  EXPECT_EQ(d["marcadores"], json::array());
}

}  // namespace
