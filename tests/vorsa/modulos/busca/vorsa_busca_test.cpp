#include "modulos/busca/vorsa_busca.hpp"

#include <gtest/gtest.h>

#include "apoio/servidor_falso.hpp"
#include "apoio_busca.hpp"

namespace {

using busca::json;

// The answer of the stand-in metasearch service for results given as
// (url, title, content).
std::string respostaMetabusca(const std::vector<std::array<std::string, 3>>& rs) {
  nlohmann::json j = {{"query", "x"}, {"results", nlohmann::json::array()}};
  for (const auto& r : rs) {
    j["results"].push_back({{"url", r[0]}, {"title", r[1]}, {"content", r[2]}, {"engine", "bing"}});
  }
  return j.dump();
}

// Fixture whose service answers from `resultados` as long as `resposta` has an empty body; a test
// that sets a body takes over the whole answer. Both are read at each request, so they may change
// between searches.
struct Busca : ::testing::Test {
  apoio_busca::Registro reg;
  apoio::PastaTemporaria pasta;
  std::vector<std::array<std::string, 3>> resultados;
  RespostaFalsa resposta = apoio_busca::responde(200, "application/json", "");
  ServidorFalso metabusca{[this](const PedidoFalso&) {
    // Works on a copy: filling in the body of `resposta` itself would freeze the first answer and
    // hide later changes to `resultados`.
    RespostaFalsa r = resposta;
    if (r.corpo.empty()) {
      r.corpo = respostaMetabusca(resultados);
    }
    return r;
  }};

  // Each call gives a new module with its own state, such as the skip list it has read. Without an
  // argument it has no word recogniser, which suits searches that read no page.
  std::unique_ptr<busca::VorsaBusca> modulo(std::unique_ptr<busca::VorsaPalavras> p = nullptr) {
    return std::make_unique<busca::VorsaBusca>(reg.config(metabusca.base(), pasta.caminho()),
                                               std::move(p));
  }
};

// `busca::json` keeps the order of keys, so comparing the dumps checks field order too. In the
// root's id the space becomes "%20" and "ã" becomes "%C3%A3" while "/" stays; the service receives
// the text undamaged, and the page number 3 as `pageno`.
TEST_F(Busca, ResultNodesAndLinksFieldByFieldInOrder) {
  resultados = {{"https://a.com.br/x", "Título A", "trecho A"},
                {"https://b.org/y?z=1", "Título B", "trecho B"}};
  json doc = modulo()->json_google_chaves_sincrono("João da Silva/SA", 3, 0);
  json esperado = json::parse(R"({
    "no": [
      {"id": "LI_https://busca.exemplo/?q=Jo%C3%A3o%20da%20Silva/SA", "descricao": "João da Silva/SA",
       "imagem": "search.png", "cor": "dodgerblue", "camada": 0},
      {"id": "LI_https://a.com.br/x", "descricao": "Título A", "nota": "trecho A", "imagem": "",
       "cor": "yellow", "camada": 1},
      {"id": "LI_https://b.org/y?z=1", "descricao": "Título B", "nota": "trecho B", "imagem": "",
       "cor": "yellow", "camada": 1}],
    "ligacao": [
      {"origem": "LI_https://busca.exemplo/?q=Jo%C3%A3o%20da%20Silva/SA", "destino": "LI_https://a.com.br/x",
       "cor": "silver", "camada": 0, "tipoDescricao": "link", "label": "busca"},
      {"origem": "LI_https://busca.exemplo/?q=Jo%C3%A3o%20da%20Silva/SA", "destino": "LI_https://b.org/y?z=1",
       "cor": "silver", "camada": 0, "tipoDescricao": "link", "label": "busca"}],
    "mensagem": ""})");
  EXPECT_EQ(doc.dump(), esperado.dump());
  auto pedidos = metabusca.pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].caminho, "/search");
  EXPECT_EQ(pedidos[0].consulta["q"], "João da Silva/SA");
  EXPECT_EQ(pedidos[0].consulta["format"], "json");
  EXPECT_EQ(pedidos[0].consulta["pageno"], "3");
  EXPECT_EQ(pedidos[0].consulta["language"], "pt-BR");
  EXPECT_EQ(pedidos[0].consulta["engines"], "yandex,bing,duckduckgo");
  // One pause per search, of 2.0 when the caller gives no other value.
  EXPECT_EQ(reg.pausas, std::vector<double>{2.0});
}

TEST_F(Busca, SkipListByHost) {
  pasta.escreve(std::string(busca::kArquivoSitesAIgnorar), "bloqueado.com\r\nwww.outro.com\n");
  auto m = modulo();
  struct Caso {
    const char* url;
    bool pula;
  };
  const Caso casos[] = {
      {"https://bloqueado.com/pagina", true}, {"http://www.bloqueado.com/", true},
      {"https://bloqueado.com?x=1", true},    {"https://bloqueado.com:8080/", false},
      {"https://sub.bloqueado.com/", false},  {"https://BLOQUEADO.com/", false},
      {"https://www.outro.com/", false},      {"https://outro.com/", false},
      {"https://livre.com/", false},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(m->pularSite(c.url), c.pula) << c.url;
  }
}

// A missing file counts as an empty list, and that result is kept too: a file written after the
// first question is seen by a new module only.
TEST_F(Busca, SkipListIsReadOnceOnFirstUse) {
  auto m = modulo();
  EXPECT_FALSE(m->pularSite("https://tardio.com/"));
  pasta.escreve(std::string(busca::kArquivoSitesAIgnorar), "tardio.com\n");
  EXPECT_FALSE(m->pularSite("https://tardio.com/"));
  EXPECT_TRUE(modulo()->pularSite("https://tardio.com/"));
}

// The service gives 14 results, 2 of them on the skip list. The limit of ten is applied after
// skipping, so the last node is "/10"; a limit applied first would have ended at "/8".
TEST_F(Busca, AtMostTenResultsSkippedOnesNotCounted) {
  pasta.escreve(std::string(busca::kArquivoSitesAIgnorar), "pula.com\n");
  resultados.push_back({"https://pula.com/0", "p", ""});
  for (int i = 1; i <= 12; ++i) {
    resultados.push_back({"https://r.com/" + std::to_string(i), "t", ""});
    if (i == 3) {
      resultados.push_back({"https://www.pula.com/3", "p", ""});
    }
  }
  json doc = modulo()->json_google_chaves_sincrono("x", 1, 0);
  ASSERT_EQ(doc["no"].size(), 11u);
  EXPECT_EQ(doc["no"][1]["id"], "LI_https://r.com/1");
  EXPECT_EQ(doc["no"][10]["id"], "LI_https://r.com/10");
  EXPECT_EQ(doc["ligacao"].size(), 10u);
}

// Keywords are asked for although the module has no recogniser, which does no harm as there is no
// page to read. The pause is still made.
TEST_F(Busca, NoResultsOrAllSkippedGiveTheRootAlone) {
  json doc = modulo()->json_google_chaves("nada", 1, 5);
  EXPECT_EQ(doc["no"].size(), 1u);
  EXPECT_EQ(doc["ligacao"].size(), 0u);
  EXPECT_EQ(doc["mensagem"], "");
  EXPECT_EQ(reg.pausas.size(), 1u);
}

TEST_F(Busca, DuplicateAddressesTwoNodesOneDownload) {
  ServidorFalso paginas([](const PedidoFalso&) {
    return apoio_busca::responde(200, "text/html", "<p>Fala Banco Acme Ltda hoje</p>");
  });
  resultados = {{paginas.base() + "/p", "um", ""}, {paginas.base() + "/p", "dois", ""}};
  apoio_busca::PalavrasFalsas pf;
  auto m = modulo(pf.cria({{"Banco Acme Ltda", "ORG"}}));
  // The page is on this machine, so the search runs as the local user; a remote client would not
  // be allowed to have it fetched.
  json doc = m->json_google_chaves("acme", 1, 5, std::nullopt, busca::Cliente::usuarioLocal);
  ASSERT_EQ(doc["no"].size(), 4u);
  EXPECT_EQ(doc["no"][1]["id"], doc["no"][2]["id"]);
  EXPECT_EQ(doc["no"][3]["id"], "CH_Banco Acme Ltda");
  // Two links run from the root to the repeated result and one from the page to its keyword, so
  // the page's keywords are not added twice.
  EXPECT_EQ(doc["ligacao"].size(), 3u);
  EXPECT_EQ(doc["ligacao"][2]["origem"], "LI_" + paginas.base() + "/p");
  EXPECT_EQ(paginas.quantos(), 1u);
}

// The result stays in the document, but its page is not opened. The 0.5 passed by the caller
// replaces the usual pause of 2.0.
TEST_F(Busca, KeywordCountZeroDownloadsNothing) {
  ServidorFalso paginas(
      [](const PedidoFalso&) { return apoio_busca::responde(200, "text/html", "x"); });
  resultados = {{paginas.base() + "/p", "um", ""}};
  json doc = modulo()->json_google_chaves("x", 1, 0, 0.5);
  EXPECT_EQ(doc["no"].size(), 2u);
  EXPECT_EQ(paginas.quantos(), 0u);
  EXPECT_EQ(reg.pausas, std::vector<double>{0.5});
}

TEST_F(Busca, ServiceFailuresEndTheSearchBeforeThePause) {
  struct Caso {
    RespostaFalsa resposta;
    const char* porque;
  };
  // The body is a valid answer, so the delay is the one thing that can make this case fail.
  RespostaFalsa lenta = apoio_busca::responde(200, "application/json", R"({"results":[]})");
  lenta.retida = true;
  const Caso casos[] = {
      {apoio_busca::responde(500, "application/json", R"({"results":[]})"), "status"},
      {apoio_busca::responde(200, "text/html", "<html>captcha</html>"), "não é JSON"},
      {apoio_busca::responde(200, "application/json", R"({"answers":[]})"), "sem results"},
      {apoio_busca::responde(
           200, "application/json",
           R"({"results":)" + std::string(100000, '[') + std::string(100000, ']') + "}"),
       "aninhado demais"},
      {lenta, "tempo"},
      {apoio_busca::responde(200, "application/json",
                             R"({"results":[],"unresponsive_engines":[["yandex","CAPTCHA"],)"
                             R"(["bing","timeout"],["duckduckgo","access denied"]]})"),
       "nenhum mecanismo respondeu"},
  };
  for (const Caso& c : casos) {
    resposta = c.resposta;
    busca::ConfigBusca cfg = reg.config(metabusca.base(), pasta.caminho());
    // A short limit lets the held answer time out without slowing the test.
    cfg.limiteMetabusca = std::chrono::milliseconds(300);
    busca::VorsaBusca m(cfg, nullptr);
    EXPECT_THROW(m.json_google_chaves_sincrono("x"), busca::ErroBusca) << c.porque;
  }
  // The pause comes after the answer has been accepted, so none of these failures records one.
  EXPECT_TRUE(reg.pausas.empty());
}

// Three engines are asked. Two silent ones leave an empty but valid answer from the third; with
// all three silent, an empty list would pass for "nothing found", so it becomes an error.
TEST_F(Busca, SomeEnginesSilentIsAnEmptyAnswerAllOfThemAnError) {
  resposta = apoio_busca::responde(
      200, "application/json",
      R"({"results":[],"unresponsive_engines":[["bing","timeout"],["yandex","CAPTCHA"]]})");
  auto m = modulo();
  json doc = m->json_google_chaves_sincrono("x");
  EXPECT_EQ(doc["no"].size(), 1u);  // duckduckgo answered, with nothing
  resposta = apoio_busca::responde(
      200, "application/json",
      R"({"results":[],"unresponsive_engines":[["bing","timeout"],["yandex","CAPTCHA"],)"
      R"(["duckduckgo","Suspended: access denied"]]})");
  try {
    m->json_google_chaves_sincrono("x");
    ADD_FAILURE() << "sem erro";
  } catch (const busca::ErroBusca& e) {
    // The engines are named in the order they were asked, yandex first, although the service
    // listed bing first.
    EXPECT_EQ(std::string(e.what()),
              "metabusca: nenhum mecanismo respondeu: yandex (CAPTCHA), bing (timeout), "
              "duckduckgo (Suspended: access denied)");
  }
}

// The lists "no" and "ligacao" grow, and a repeated id stays twice. Other fields of the target
// keep their values: "mensagem" remains "m" and not "x".
TEST(JuntaJson, AppendsCopiesWithoutDeDuplicating) {
  json a = json::parse(R"({"no":[{"id":"A"}],"ligacao":[],"mensagem":"m","outra":1})");
  json b =
      json::parse(R"({"no":[{"id":"A"},{"id":"B"}],"ligacao":[{"origem":"A"}],"mensagem":"x"})");
  busca::juntaJson(a, b);
  EXPECT_EQ(
      a.dump(),
      R"({"no":[{"id":"A"},{"id":"A"},{"id":"B"}],"ligacao":[{"origem":"A"}],"mensagem":"m","outra":1})");
  // Changing the source afterwards must not reach the target, whose entry 1 came from the source's
  // entry 0.
  b["no"][0]["id"] = "mudou";
  EXPECT_EQ(a["no"][1]["id"], "A");
}

}  // namespace
