#include "modulos/busca/busca_google.hpp"

#include <gtest/gtest.h>

#include "apoio/servidor_falso.hpp"
#include "apoio_busca.hpp"

namespace {

using busca::Cliente;
using busca::json;
using busca::ParametrosBuscaGoogle;

// Member order matters here: the module takes the metasearch address, the folder and the keyword
// module when it is built, and its configuration holds callbacks into `reg`. Declared after them,
// it is also destroyed before them.
struct Rota : ::testing::Test {
  apoio_busca::Registro reg;
  apoio::PastaTemporaria pasta;
  apoio_busca::PalavrasFalsas pf;
  // Any non-zero value makes the metasearch answer 503. The handler reads it at each request, so a
  // test can switch the failure on after the module is built.
  int falhaMetabusca = 0;
  ServidorFalso paginas{[](const PedidoFalso& p) {
    return apoio_busca::responde(200, "text/html",
                                 "<p>Página da Acme Ltda em " + p.caminho + "</p>");
  }};
  ServidorFalso metabusca{[this](const PedidoFalso&) {
    if (falhaMetabusca) {
      return apoio_busca::responde(503, "text/plain", "fora");
    }
    nlohmann::json j = {
        {"results", {{{"url", paginas.base() + "/r1"}, {"title", "R1"}, {"content", "c"}}}}};
    return apoio_busca::responde(200, "application/json", j.dump());
  }};
  busca::VorsaBusca modulo{reg.config(metabusca.base(), pasta.caminho()),
                           pf.cria({{"Acme Ltda", "ORG"}})};
  std::vector<std::string> resolvidos;
  // The resolver has three outcomes: no value for a refused name, an empty string for a file that
  // does not exist, and otherwise the full path. Names are recorded as received, which shows that
  // the route has already removed the "AR_" prefix.
  busca::ResolveArquivo resolve = [this](std::string_view nome) -> std::optional<std::string> {
    resolvidos.emplace_back(nome);
    if (nome == "proibido.exe") {
      return std::nullopt;
    }
    auto p = pasta.caminho() / std::string(nome);
    return std::filesystem::exists(p) ? p.string() : std::string();
  };

  json chave(ParametrosBuscaGoogle p, Cliente c = Cliente::usuarioLocal) {
    return busca::serve_busca_google_chave(modulo, p, c, resolve);
  }
  // Needs at least one metasearch request before it, since it reads the last one recorded.
  std::string pagenoPedido() { return metabusca.pedidos().back().consulta["pageno"]; }
};

TEST_F(Rota, KeywordVariantMessages) {
  struct Caso {
    ParametrosBuscaGoogle p;
    std::string mensagem;
  };
  // An empty text and an empty link count as absent. An unknown prefix, a missing file and a
  // refused file all give the same message, so the caller cannot tell them apart; for the unknown
  // prefix the log line checked below holds the detail.
  const std::vector<Caso> casos = {
      {{}, "Sem texto"},
      {{"", std::nullopt, std::nullopt, ""}, "Sem texto"},
      {{std::nullopt, std::nullopt, "5", "XX_abc"},
       "Servidor não foi configurado para esta ação-A"},
      {{std::nullopt, std::nullopt, "5", "AR_falta.txt"},
       "Servidor não foi configurado para esta ação-A"},
      {{std::nullopt, std::nullopt, "5", "AR_proibido.exe"},
       "Servidor não foi configurado para esta ação-A"},
  };
  for (const Caso& c : casos) {
    json r = chave(c.p);
    // Comparing the whole dump also proves that no node or link slipped in beside the message.
    EXPECT_EQ(r.dump(), busca::documentoVazio(c.mensagem).dump()) << c.mensagem;
  }
  EXPECT_TRUE(reg.temLinha("erro em serve_busca_google link de tipo desconhecido: XX_abc"));
  falhaMetabusca = 1;
  EXPECT_EQ(chave({"acme", "1", "5", std::nullopt})["mensagem"],
            "Servidor não foi configurado para esta ação-A");
}

TEST_F(Rota, KeywordVariantSearchWinsOverLink) {
  // "dois" is not a number, so the page falls back to 1. The link is ignored because a search text
  // is present: the first page fetched is "/r1", not "/outra".
  json r = chave({"acme", "dois", "5", "LI_" + paginas.base() + "/outra"});
  EXPECT_EQ(pagenoPedido(), "1");
  ASSERT_EQ(r["no"].size(), 3u);
  EXPECT_EQ(r["no"][1]["id"], "LI_" + paginas.base() + "/r1");
  EXPECT_EQ(r["no"][2]["id"], "CH_Acme Ltda");
  EXPECT_EQ(paginas.pedidos().front().caminho, "/r1");
  // The pause is recorded and not slept, so the two seconds cost the test nothing.
  EXPECT_EQ(reg.pausas, std::vector<double>{2.0});
}

TEST_F(Rota, KeywordVariantLinks) {
  // The link comes percent-encoded once more than the query string gives it.
  json r = chave({std::nullopt, std::nullopt, "5", "LI_" + paginas.base() + "/p%3Fx%3D1"});
  // "%3F" and "%3D" are decoded into "?" and "=", so the origin in the graph is the readable
  // address. A link alone goes straight to the page, without the metasearch.
  ASSERT_EQ(r["ligacao"].size(), 1u);
  EXPECT_EQ(r["ligacao"][0]["origem"], "LI_" + paginas.base() + "/p?x=1");
  EXPECT_EQ(metabusca.quantos(), 0u);

  pasta.escreve("ata.txt", "Ata da Acme Ltda");
  json d = chave({std::nullopt, std::nullopt, "5", "AR_ata.txt"});
  ASSERT_EQ(d["ligacao"].size(), 1u);
  EXPECT_EQ(d["ligacao"][0]["origem"], "AR_ata.txt");
  EXPECT_EQ(resolvidos.back(), "ata.txt");
}

TEST_F(Rota, KeywordVariantRemoteClientsReachNoInternalPage) {
  // The page server listens on an internal address, which a remote client may not reach. The
  // result is an empty graph with an empty message, and the server sees no request at all.
  json r = chave({std::nullopt, std::nullopt, "5", "LI_" + paginas.base() + "/p"}, Cliente::remoto);
  EXPECT_TRUE(r["no"].empty());
  EXPECT_EQ(r["mensagem"], "");
  EXPECT_EQ(paginas.quantos(), 0u);
}

TEST_F(Rota, PlainVariant) {
  struct Caso {
    ParametrosBuscaGoogle p;
    std::string mensagem;
  };
  // A keyword count above zero is turned down with its own message even when there is a text. "x"
  // is no number and acts like 0, and this route does not take a link in place of the text.
  const std::vector<Caso> casos = {
      {{"acme", "1", "5", std::nullopt}, std::string(busca::kMensagemSemChaves)},
      {{std::nullopt, "1", "0", std::nullopt}, "Sem texto"},
      {{std::nullopt, "1", "x", "LI_http://a"}, "Sem texto"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(busca::serve_busca_google(modulo, c.p).dump(),
              busca::documentoVazio(c.mensagem).dump());
  }
  EXPECT_TRUE(busca::kMensagemSemChaves.starts_with(
      "Servidor não foi configurado para extrair as chaves."));
  // "zero" also reads as 0, so the search runs and gives two nodes, one fewer than the keyword
  // route, and the result page is never fetched.
  json r = busca::serve_busca_google(modulo, {"acme", "dois", "zero", std::nullopt});
  EXPECT_EQ(pagenoPedido(), "1");
  EXPECT_EQ(r["no"].size(), 2u);
  EXPECT_EQ(paginas.quantos(), 0u);
  EXPECT_EQ(
      busca::serve_busca_google(modulo, {"acme", " 7 ", std::nullopt, std::nullopt})["no"].size(),
      2u);
  EXPECT_EQ(pagenoPedido(), "7");
  falhaMetabusca = 1;
  // The same metasearch failure ends in "C" here and in "A" on the keyword route, which tells the
  // two routes apart.
  EXPECT_EQ(busca::serve_busca_google(modulo, {"acme", "1", "0", std::nullopt}).dump(),
            busca::documentoVazio("Servidor não foi configurado para esta ação-C").dump());
}

TEST(ParametrosBuscaGoogle, FromTheQueryString) {
  http::Requisicao req;
  req.query = {{"q", "a b"}, {"pag", "2"}, {"link", "LI_x"}};
  ParametrosBuscaGoogle p = busca::parametrosBuscaGoogle(req);
  EXPECT_EQ(p.q, "a b");
  EXPECT_EQ(p.pag, "2");
  // A parameter missing from the query string stays without a value and does not become an empty
  // string.
  EXPECT_EQ(p.palavras_chave, std::nullopt);
  EXPECT_EQ(p.link, "LI_x");
}

TEST(VorsaBusca, LoadsTheShippedKeywordModuleOrRunsWithout) {
  apoio::PastaTemporaria vazia;
  busca::ConfigBusca c;
  std::vector<std::string> linhas;
  // The callback must be set before the module is built, because the line about the missing
  // keyword module is written during construction.
  c.diario = [&](const std::string& l) { linhas.push_back(l); };
  c.pastaModulo = vazia.caminho();
  busca::VorsaBusca sem(c);
  EXPECT_FALSE(sem.bpalavras());
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_TRUE(linhas[0].starts_with("módulo vorsa_palavras não foi carregado")) << linhas[0];
}

}  // namespace
