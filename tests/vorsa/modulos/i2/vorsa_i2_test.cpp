// Graph document to chart text: the builder's document and the mapping of
// nodes and links.
#include "modulos/i2/vorsa_i2.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "config/console.hpp"
#include "modulos/i2/anx.hpp"
#include "modulos/i2/movane.hpp"

namespace i2 {
namespace {

using json = nlohmann::ordered_json;

// A file that cannot be opened gives an empty string, which then fails the comparison or the JSON
// parse in the test that asked for it.
std::string leArquivo(const std::string& caminho) {
  std::ifstream f(caminho);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Reads a written chart back, for checks on particular elements.
std::unique_ptr<Chart> releChart(const std::string& texto) {
  // The parsed document is destroyed on return, so the chart handed back has to stand without it.
  auto doc = DocumentoXml::deTexto(texto);
  return constroi<Chart>(doc->raiz());
}

TEST(Movane, DoisNosEUmLinkNoTextoExato) {
  json grafo = json::parse(leArquivo(VORSA_FIXTURES_DIR "/i2/dois_nos.json"));
  EXPECT_EQ(jsonParai2(grafo), leArquivo(VORSA_FIXTURES_DIR "/i2/dois_nos.anx"));
  EXPECT_EQ(jsonParai2Texto(grafo), leArquivo(VORSA_FIXTURES_DIR "/i2/dois_nos.anx"));
}

// A document given up is emptied before the chart is made, and a builder
// used up by its chart writes the same text as one kept: each text is moved
// into the chart once, in the same order.
TEST(Movane, DocumentoEConstrutorConsumidosDaoOMesmoTexto) {
  const std::string esperado = leArquivo(VORSA_FIXTURES_DIR "/i2/dois_nos.anx");
  json grafo = json::parse(leArquivo(VORSA_FIXTURES_DIR "/i2/dois_nos.json"));
  EXPECT_EQ(jsonParai2(std::move(grafo)), esperado);
  // std::move alone changes nothing, so a null value here proves that the function really took the
  // contents.
  EXPECT_TRUE(grafo.is_null());

  // Builds the same graph anew for each use. The draw is fixed at 7, so node b, which gives no
  // position, lands at the same place each time and the texts can be compared byte for byte.
  // Inside this test the name hides the constroi template used by releChart.
  auto constroi = [] {
    Movane m([](long long, long long) { return 7; });
    m.add_node("Person", "a", "da", 1, 2);
    m.add_node("Office", "b", "db");
    m.add_node("Person", "a", "de novo", 3, 4);  // replaces a, keeping its place
    m.add_edge("a", "b", "socio", 0, "Dashed", "l1");
    m.add_edge("b", "a", "", 5);
    return m;
  };
  Movane guardado = constroi();
  // A call on a named builder leaves it intact, which the second call on the same object confirms.
  const std::string texto = guardado.createStream();
  EXPECT_EQ(guardado.createStream(), texto);
  EXPECT_EQ(constroi().createStream(), texto);
  Movane usado = constroi();
  EXPECT_EQ(std::move(usado).createStream(), texto);
  auto chart = releChart(texto);
  // The first collection holds the entities and the second the links. Node a was added twice but
  // counts once, and its later description wins. The last argument of add_edge comes back as the
  // link's Description.
  ASSERT_EQ(chart->ChartItemCollection.size(), 2u);
  ASSERT_EQ(chart->ChartItemCollection[0]->ChartItem.size(), 2u);
  EXPECT_EQ(chart->ChartItemCollection[0]->ChartItem[0]->Description, "de novo");
  EXPECT_EQ(chart->ChartItemCollection[1]->ChartItem[0]->Description, "l1");
}

// The text of an element that cannot be written is not left half written.
TEST(Movane, EscritaQueFalhaNaoDeixaTexto) {
  Chart chart;
  auto itens = std::make_unique<ChartItemCollection>();
  // The first label can be written and the second cannot, so the failure strikes after part of the
  // chart has already been produced.
  for (const char* rotulo : {"a", "S\xc3\xa3o"}) {
    itens->ChartItem.push_back(std::make_unique<ChartItem>());
    itens->ChartItem.back()->Label = rotulo;
  }
  chart.ChartItemCollection.push_back(std::move(itens));
  std::string texto = "antes\n";
  EXPECT_THROW(chart.export_(texto, 0), EncodingError);
  // export_ appends to the caller's string, and on failure the string must be back to what it held
  // before the call. Once the offending item is removed, the same call succeeds and appends after
  // the earlier text.
  EXPECT_EQ(texto, "antes\n");
  chart.ChartItemCollection[0]->ChartItem.pop_back();
  chart.export_(texto, 0);
  EXPECT_EQ(texto.rfind("antes\n<Chart", 0), 0u);
}

TEST(Movane, GrafoVazio) {
  EXPECT_EQ(jsonParai2(json{{"no", json::array()}, {"ligacao", json::array()}}),
            leArquivo(VORSA_FIXTURES_DIR "/i2/vazio.anx"));
}

TEST(Movane, PosicoesSorteadasETruncadas) {
  // Records the range of each draw, while the answers count up from 700, so a position in the
  // chart tells which draw it came from.
  std::vector<std::pair<long long, long long>> pedidos;
  long long proximo = 700;
  Movane m([&](long long lo, long long hi) {
    pedidos.emplace_back(lo, hi);
    return proximo++;
  });
  // A numeric 0 counts as no position given, so x is drawn and becomes 700, while 250 is kept.
  m.add_node("Person", "a", "", 0, 250);
  // Fractions are cut towards zero: 12.9 becomes 12 and -3.5 becomes -3, where rounding down would
  // give -4. No draw is made for this node.
  m.add_node("Person", "b", "", 12.9, -3.5);
  m.add_node("Person", "c", "", nullptr, "0");  // a non-empty text is a given position
  // An empty text counts as absent and takes the third draw, 702, while the text "17" is read as a
  // number.
  m.add_node("Person", "d", "", "", "17");
  auto chart = releChart(m.createStream());
  const auto& itens = chart->ChartItemCollection[0]->ChartItem;
  ASSERT_EQ(itens.size(), 4u);
  auto xy = [&](std::size_t i) {
    return std::make_tuple(*itens[i]->XPosition, *itens[i]->End->X, *itens[i]->End->Y);
  };
  EXPECT_EQ(xy(0), std::make_tuple(700LL, 700LL, 250LL));
  EXPECT_EQ(xy(1), std::make_tuple(12LL, 12LL, -3LL));
  EXPECT_EQ(xy(2), std::make_tuple(701LL, 701LL, 0LL));
  EXPECT_EQ(xy(3), std::make_tuple(702LL, 702LL, 17LL));
  // Exactly three draws, for the x of a, c and d, each asked for the range 0 to 1000. Any draw for
  // a given coordinate would add a pair here.
  EXPECT_EQ(pedidos, (std::vector<std::pair<long long, long long>>(3, {0, 1000})));
}

TEST(Movane, SorteioDoProcessoFicaNoIntervalo) {
  Movane m;
  // No position and no draw function are given, so both coordinates come from the builder's own
  // source; fifty nodes give a hundred draws. Both ends of the range are allowed.
  for (int i = 0; i < 50; ++i) {
    m.add_node("Person", "n" + std::to_string(i));
  }
  auto chart = releChart(m.createStream());
  for (const auto& item : chart->ChartItemCollection[0]->ChartItem) {
    EXPECT_GE(*item->End->X, 0);
    EXPECT_LE(*item->End->X, 1000);
    EXPECT_GE(*item->End->Y, 0);
    EXPECT_LE(*item->End->Y, 1000);
    EXPECT_EQ(item->XPosition, item->End->X);
  }
}

TEST(Movane, RotuloRepetidoSubstituiNoMesmoLugar) {
  Movane m;
  m.add_node("Person", "x", "", 10, 10);
  m.add_node("Place", "y", "", 5, 5);
  // Same label as the first node, so the item is replaced and keeps the first place, now with the
  // new type and position.
  m.add_node("Office", "x", "", 20, 20);
  auto chart = releChart(m.createStream());
  const auto& tipos = chart->EntityTypeCollection[0]->EntityType;
  // The type list grows in order of first appearance and is not pruned: Person stays although no
  // item uses it after the replacement.
  ASSERT_EQ(tipos.size(), 3u);
  EXPECT_EQ(tipos[0]->Name, "Person");
  EXPECT_EQ(tipos[1]->Name, "Place");
  EXPECT_EQ(tipos[2]->Name, "Office");
  const auto& itens = chart->ChartItemCollection[0]->ChartItem;
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_EQ(itens[0]->Label, "x");
  EXPECT_EQ(itens[0]->End->X, 20);
  EXPECT_EQ(itens[0]->End->Entity->Icon->IconStyle->Type, "Office");
}

TEST(Movane, CorZeroSaiDaLinhaSoNoEstilo) {
  Movane m;
  m.add_node("Person", "a", "", 1, 1);
  // The label holds the very text that is removed from the style, to show that the removal does
  // not touch labels. Since it contains double quotes, it is written between single quotes.
  m.add_edge("a", "a", "LineColour=\"0\"", 0);
  // Node b was never added, and the builder accepts the link all the same.
  m.add_edge("a", "b", "", 5, "Dashed", "d");
  std::string texto = m.createStream();
  EXPECT_NE(texto.find("Label='LineColour=\"0\"'"), std::string::npos);
  // The zero colour is replaced by one space, and together with the spaces on either side that
  // makes three. A colour other than zero, such as 5 below, stays as it is.
  EXPECT_NE(texto.find("<LinkStyle ArrowStyle=\"ArrowOnHead\" StrengthReference=\"Solid\"   "
                       "MlStyle=\"MultiplicityMultiple\" Type=\"Link\"/>"),
            std::string::npos);
  EXPECT_NE(texto.find("<LinkStyle ArrowStyle=\"ArrowOnHead\" StrengthReference=\"Dashed\" "
                       "LineColour=\"5\" MlStyle=\"MultiplicityMultiple\" Type=\"Link\"/>"),
            std::string::npos);
  // With false the whole chart comes out on one line, so the removal cannot depend on each element
  // having a line to itself.
  std::string linha = m.createStream(false);
  EXPECT_EQ(linha.find('\n'), std::string::npos);
  // The space after the closing quote matters: in the label a single quote follows, so this search
  // can only hit the attribute in the style.
  EXPECT_EQ(linha.find("LineColour=\"0\" "), std::string::npos);
  EXPECT_NE(linha.find("StrengthReference=\"Solid\"   MlStyle"), std::string::npos);
  // The element name must match in full, so LinkStyleX keeps its colour. In LinkStyle the space
  // before the attribute and the one that replaces it leave two before the slash.
  EXPECT_EQ(removeCorZeroDasLinhas("<LinkStyleX LineColour=\"0\"/><LinkStyle LineColour=\"0\"/>"),
            "<LinkStyleX LineColour=\"0\"/><LinkStyle  />");
}

TEST(Movane, FalhasDoEscritor) {
  Movane m;
  // Neither add_node call below fails. The bad label and the position "abc" are only found when
  // the text is made, so a caller must expect these errors from createStream.
  m.add_node("Person", "S\xc3\xa3o", "", 1, 1);
  EXPECT_THROW(m.createStream(), EncodingError);
  Movane p;
  p.add_node("Person", "a", "", "abc", 1);
  EXPECT_THROW(p.createStream(), ValueError);
}

TEST(Movane, ReleituraDaExportacao) {
  json grafo = json::parse(leArquivo(VORSA_FIXTURES_DIR "/i2/dois_nos.json"));
  std::string texto = jsonParai2(grafo);
  std::string reescrito;
  releChart(texto)->export_(reescrito, 0, "", "Chart", "");
  std::string esperado = texto;
  // Reading and writing again evens out the three spaces left by the removed colour. The 17 is the
  // length of the text being replaced, quotes included.
  esperado.replace(esperado.find("\"Solid\"   MlStyle"), 17, "\"Solid\" MlStyle");
  EXPECT_EQ(reescrito, esperado);
}

// ---------------------------------------------------------------------------

json no(const json& id, const json& descricao, const char* imagem = "icone-grafo-empresa.png") {
  // Both coordinates are 1, which counts as given, so no test using this helper depends on a draw.
  return json{
      {"id", id}, {"descricao", descricao}, {"imagem", imagem}, {"posicao", {{"x", 1}, {"y", 1}}}};
}

// Exports the graph, reads it back and lists the node labels, then the link labels marked "link:".
// It indexes the second collection unconditionally, so the chart must carry both even when there
// are no links.
std::vector<std::string> rotulos(const json& grafo) {
  auto chart = releChart(jsonParai2(grafo));
  std::vector<std::string> r;
  for (const auto& item : chart->ChartItemCollection[0]->ChartItem) {
    r.push_back(*item->Label);
  }
  for (const auto& item : chart->ChartItemCollection[1]->ChartItem) {
    r.push_back("link:" + *item->Label);
  }
  return r;
}

TEST(JsonParai2, RotulosDosNos) {
  struct Caso {
    json id, descricao;
    std::string rotulo;
  };
  // The label drops the first three characters of the id and adds the description after a hyphen,
  // unless the id already contains it; an empty description is contained in any id. The comparison
  // comes before accents are removed: the accented JOSÉ is not found in the plain id, so the name
  // appears twice once the accent is gone. With "ID_" nothing is left before the hyphen, and a
  // null id counts as empty.
  const Caso casos[] = {
      {"PJ_12345678000195", "ACME LTDA", "12345678000195-ACME LTDA"},
      {"PF_***123456**-JOSE DA SILVA", "JOSE DA SILVA", "***123456**-JOSE DA SILVA"},
      {"PF_***123456**-JOSE DA SILVA", "JOS\xc3\x89 DA SILVA",
       "***123456**-JOSE DA SILVA-JOSE DA SILVA"},
      {"EN_RUA A 10", "", "RUA A 10"},
      {"PF_S\xc3\xa3o", "x", "Sao-x"},
      {"ID_", "q", "-q"},
      {nullptr, "", ""},
  };
  for (const auto& c : casos) {
    json grafo{{"no", json::array({no(c.id, c.descricao)})}, {"ligacao", json::array()}};
    EXPECT_EQ(rotulos(grafo), std::vector<std::string>{c.rotulo}) << c.id.dump();
  }
}

TEST(JsonParai2, RotulosDasLigacoes) {
  struct Caso {
    json label;
    std::string esperado;
  };
  // Some link labels are blanked, and case matters: "tel" and "email" disappear while "Tel 1" and
  // "Email" stay. "endereco x" shows that blanking is not limited to the bare words. A null label
  // becomes empty, and labels that are kept lose their accents.
  const Caso casos[] = {
      {"end", ""},
      {"tel", ""},
      {"email", ""},
      {"chave", ""},
      {"endereco x", ""},
      {"Tel 1", "Tel 1"},
      {nullptr, ""},
      {"s\xc3\xb3"
       "cio",
       "socio"},
      {"Email", "Email"},
  };
  for (const auto& c : casos) {
    json grafo{
        {"no", json::array({no("PJ_1", "A"), no("PJ_2", "B")})},
        {"ligacao", json::array({{{"origem", "PJ_1"}, {"destino", "PJ_2"}, {"label", c.label}}})}};
    // The graph has one link and rotulos lists links last, so back() is its label.
    EXPECT_EQ(rotulos(grafo).back(), "link:" + c.esperado) << c.label.dump();
  }
}

TEST(JsonParai2, TipoPeloIcone) {
  // The entity type that a node gets in the chart, by the icon that the
  // engine or the search gave it: the icon's name looked up exactly, and a
  // document for any other.
  struct Caso {
    const char* tipo;
    std::vector<const char*> imagens;
  };
  // In the last row the upper-case icon name falls to Document, although the same name in lower
  // case gives Office: the lookup is case sensitive.
  const Caso casos[] = {
      {"Person", {"icone-grafo-desconhecido.png", "icone-grafo-masculino.png"}},
      {"Woman", {"icone-grafo-feminino.png"}},
      {"Office", {"icone-grafo-empresa.png"}},
      {"House", {"icone-grafo-empresa-publica.png", "icone-grafo-empresa-estrangeira.png"}},
      {"Workshop", {"icone-grafo-empresa-fundacao.png", "icone-grafo-empresa-individual.png"}},
      {"Phone", {"icone-grafo-telefone.png"}},
      {"Place", {"icone-grafo-endereco.png"}},
      {"Email", {"icone-grafo-email.png"}},
      {"Account", {"Conta"}},
      {"Search", {"google.png", "key.png"}},
      {"Document", {"link.png", "search.png", "icone-grafo-id.png", "ICONE-GRAFO-EMPRESA.PNG"}},
  };
  for (const auto& c : casos) {
    // Each icon is checked twice, by the lookup alone and through a whole export, so a right table
    // used wrongly would still fail.
    for (const char* imagem : c.imagens) {
      EXPECT_EQ(tipoDeEntidade(imagem), c.tipo) << imagem;
      json um{{"no", json::array({no("PJ_1", "A", imagem)})}, {"ligacao", json::array()}};
      auto chart = releChart(jsonParai2(um));
      EXPECT_EQ(chart->EntityTypeCollection[0]->EntityType[0]->Name, c.tipo) << imagem;
    }
  }
  json grafo{{"no", json::array({no("PJ_1", "A", "key.png"), no("PJ_2", "B", "search.png")})},
             {"ligacao", json::array()}};
  // The key is present but null, which is accepted and gives Document. Leaving the key out
  // altogether is an error, as DocumentoMalFormado checks.
  grafo["no"][1]["imagem"] = nullptr;
  auto chart = releChart(jsonParai2(grafo));
  EXPECT_EQ(chart->EntityTypeCollection[0]->EntityType[0]->Name, "Search");
  EXPECT_EQ(chart->EntityTypeCollection[0]->EntityType[1]->Name, "Document");
}

TEST(JsonParai2, RemoveAcentos) {
  struct Caso {
    const char* texto;
    const char* esperado;
  };
  // Letters are split into base and accent and only ASCII is kept, so the ligature becomes two
  // letters and the no-break space a plain one, while the euro sign, the sharp s and the Chinese
  // character have no ASCII part and vanish. Tabs, line breaks and the like stay, other control
  // characters go. The literal with "b" is split because a hex escape would otherwise take the b
  // as a further digit.
  const Caso casos[] = {
      {"S\xc3\xa3o Paulo", "Sao Paulo"},
      {"\xef\xac\x81m", "fim"},  // ligature fi
      {"a\xc2\xa0"
       "b",
       "a b"},                       // no-break space
      {"\xe2\x82\xac\xc3\x9f", ""},  // euro sign, sharp s
      {"a\tb\nc\rd\ve\ff", "a\tb\nc\rd\ve\ff"},
      {"x\x01y\x7f", "xy"},
      {"\xe4\xb8\xad", ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(removeAcentos(c.texto), c.esperado) << c.texto;
  }
}

TEST(JsonParai2, IdsQueSeConfundemViramUmaEntidade) {
  json grafo{
      {"no", json::array({no("PF_Jos\xc3\xa9", "x"), no("PF_Jose", "x"), no("PF_Ana", "A")})},
      {"ligacao", json::array({{{"origem", "PF_Jose"}, {"destino", "PF_Ana"}, {"label", "s"}}})}};
  // "José" and "Jose" both give "Jose-x", so the two nodes become one entity, and the link that
  // names PF_Jose still finds it. "A" occurs in the id PF_Ana, so Ana gets no suffix.
  EXPECT_EQ(rotulos(grafo), (std::vector<std::string>{"Jose-x", "Ana", "link:s"}));
  // Different ids whose labels coincide: one entity, and a console line.
  json outro{{"no", json::array({no("PJ_1", "PJ_1"), no("PF_1", "PF_1")})},
             {"ligacao", json::array()}};
  // The capture has to exist before the export runs inside rotulos. Both labels are "1" because
  // each description equals its whole id: the search covers the id with its prefix, not the
  // shortened text, in which "PJ_1" would not be found.
  console::Captura captura;
  EXPECT_EQ(rotulos(outro), std::vector<std::string>{"1"});
  EXPECT_EQ(captura.saida(),
            "exportacao i2: os nos PJ_1 e PF_1 tem o mesmo rotulo \"1\" e viram uma entidade\n");
}

TEST(JsonParai2, DocumentoMalFormado) {
  // Starts from a valid node and removes a single key, so that the error can only come from that
  // key.
  auto semChave = [](const char* nome) {
    json n = no("PJ_1", "A");
    n.erase(nome);
    return json{{"no", json::array({n})}, {"ligacao", json::array()}};
  };
  struct Caso {
    json grafo;
    std::string mensagem;
  };
  // There are two kinds of message: a missing key, or an endpoint that no node has, is reported as
  // the bare name in quotes, while a value of the wrong type names the field and shows the value.
  // An id may be null, a description may not.
  const Caso casos[] = {
      {json{{"ligacao", json::array()}}, "'no'"},
      {json{{"no", json::array()}}, "'ligacao'"},
      {json{{"no", "x"}, {"ligacao", json::array()}}, "no deve ser uma lista"},
      {semChave("id"), "'id'"},
      {semChave("descricao"), "'descricao'"},
      {semChave("imagem"), "'imagem'"},
      {semChave("posicao"), "'posicao'"},
      {json{{"no",
             json::array({json{
                 {"id", "PJ_1"}, {"descricao", "A"}, {"imagem", ""}, {"posicao", {{"x", 1}}}}})},
            {"ligacao", json::array()}},
       "'y'"},
      {json{{"no", json::array({no("PJ_1", nullptr)})}, {"ligacao", json::array()}},
       "descricao deve ser texto: null"},
      {json{{"no", json::array({no(5, "A")})}, {"ligacao", json::array()}},
       "id deve ser texto ou null: 5"},
      {json{{"no", json::array({no("PJ_1", "A")})},
            {"ligacao", json::array({{{"origem", "PJ_1"}, {"destino", "PJ_9"}, {"label", "x"}}})}},
       "'PJ_9'"},
      {json{{"no", json::array({no("PJ_1", "A")})},
            {"ligacao", json::array({{{"origem", "PJ_1"}, {"destino", "PJ_1"}}})}},
       "'label'"},
      {json{{"no", json::array({no("PJ_1", "A")})},
            {"ligacao", json::array({{{"origem", "PJ_1"}, {"destino", "PJ_1"}, {"label", 3}}})}},
       "label deve ser texto ou null: 3"},
  };
  for (const auto& c : casos) {
    try {
      jsonParai2(c.grafo);
      // Reached only when the export did not throw. An exception of another type is not caught
      // here and fails the test as well.
      ADD_FAILURE() << "accepted " << c.grafo.dump();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.mensagem) << c.grafo.dump();
    }
  }
}

// ------------------------------------------------------ work and deadline

// The label search: whether the description occurs in the id, for texts
// that repeat a letter, borders and near misses, in time linear in both.
TEST(Contem, AchaOPadraoEmQualquerPosicao) {
  struct Caso {
    std::string texto, padrao;
    bool contem;
  };
  // An empty pattern occurs in any text, even an empty one. In "ababac" the pattern "abac" fails
  // at the fourth letter after matching "aba"; its last "a" already begins the real match at
  // position 2, so a search that threw away the partial match would miss it.
  const Caso casos[] = {
      {"", "", true},          {"abc", "", true},        {"", "a", false},
      {"abc", "abc", true},    {"abc", "abcd", false},   {"xxabc", "abc", true},
      {"abcxx", "abc", true},  {"ababac", "abac", true}, {"aaaab", "aab", true},
      {"aaaaa", "aab", false}, {"abaab", "aab", true},   {"abcabd", "abd", true},
      {"abcabc", "cab", true}, {"aabaab", "abaa", true}, {"aabaac", "abab", false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(contem(c.texto, c.padrao), c.contem) << c.texto << " / " << c.padrao;
  }
}

// The issue's node: an id of 3 M letters and a description of 1.5 M letters
// and "#", which a search that starts again at every position cannot end;
// the description does not occur, so the label is the id and the
// description. The same description without "#" occurs: the id alone.
TEST(JsonParai2, RotuloDeTextosEnormesEhLinear) {
  // Trying each of the roughly 1.5 million start positions and comparing up to 1.5 million letters
  // at each would take over two million million steps, so a search of that kind shows up as a test
  // that does not finish.
  const std::string id = "PJ_" + std::string(3000000, 'A');
  struct Caso {
    std::string descricao;
    std::string rotulo;
  };
  // The first label has 3,000,000 letters, a hyphen and 1,500,001 characters of description,
  // 4,500,002 in all. It must come through the writing and the reading back without being cut.
  const Caso casos[] = {
      {std::string(1500000, 'A') + "#", id.substr(3) + "-" + std::string(1500000, 'A') + "#"},
      {std::string(1500000, 'A'), id.substr(3)},
  };
  for (const auto& c : casos) {
    json grafo{{"no", json::array({no(id, c.descricao)})}, {"ligacao", json::array()}};
    EXPECT_EQ(rotulos(grafo), std::vector<std::string>{c.rotulo});
  }
}

// A deadline already passed or a client gone stops the export with
// ExportacaoInterrompida (the client asked once); one that stays gets the
// chart.
TEST(JsonParai2, PrazoVencidoOuClienteAusenteInterrompe) {
  json grafo = json::parse(leArquivo(VORSA_FIXTURES_DIR "/i2/dois_nos.json"));
  int perguntas = 0;
  // Each entry sets one condition and leaves the other at its default, so either must be enough on
  // its own. The time limit is the present moment, already past when the export looks at it.
  const Prazo prazos[] = {{.limite = std::chrono::steady_clock::now()},
                          {.desistiu = [&perguntas] { return ++perguntas > 0; }}};
  for (const Prazo& prazo : prazos) {
    EXPECT_THROW(jsonParai2(grafo, prazo), ExportacaoInterrompida);
  }
  // The first entry has no client to ask, and the second must stop at the first yes, so a count
  // above one would mean that the export went on asking after the answer.
  EXPECT_EQ(perguntas, 1);
  EXPECT_EQ(jsonParai2(grafo, {.desistiu = [] { return false; }}),
            leArquivo(VORSA_FIXTURES_DIR "/i2/dois_nos.anx"));
}

// The builder looks at the deadline before each chart item and before the
// writing, and a look that throws stops it there.
TEST(Movane, OlhaOPrazoACadaItem) {
  Movane m([](long long, long long) { return 5; });
  for (int i = 0; i < 4; ++i) {
    m.add_node("Person", "p" + std::to_string(i));
  }
  m.add_edge("p0", "p1");
  m.add_edge("p1", "p2");
  int olhadas = 0;
  EXPECT_FALSE(m.createStream(true, [&olhadas] { ++olhadas; }).empty());
  // One look for each of the four nodes and two links, and one before the writing, seven in all.
  EXPECT_EQ(olhadas, 4 + 2 + 1);
  int ate = 0;
  EXPECT_THROW(m.createStream(true,
                              [&ate] {
                                // The third look comes before the third node. The exception must
                                // reach the caller unchanged, and the counter staying at 3 shows
                                // that the builder did not look again afterwards.
                                if (++ate == 3) {
                                  throw ExportacaoInterrompida("parou");
                                }
                              }),
               ExportacaoInterrompida);
  EXPECT_EQ(ate, 3);
}

}  // namespace
}  // namespace i2
