// The route "busca_google" over HTTP, through the server's route table: its
// two variants and their switches, the answers' texts and content type, the
// query arguments, the files of "AR_" ids, the remote client's refusals and
// the rate limit.
#include <gtest/gtest.h>

#include <thread>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/servidor_falso.hpp"
#include "apoio/servidor_rotas.hpp"
#include "apoio_busca.hpp"
#include "modulos/busca/busca_google.hpp"
#include "vorsa.hpp"

namespace {

using busca::json;

// A compact graph document as the route writes it.
std::string vazio(std::string_view mensagem) {
  // The message goes in unescaped, so it must hold no quote or backslash. Tests compare the whole
  // body as text, so the key order and the lack of spaces matter here.
  return R"({"no":[],"ligacao":[],"mensagem":")" + std::string(mensagem) + R"("})";
}

struct RotaBusca : ::testing::Test {
  apoio_busca::Registro reg;
  apoio::PastaTemporaria modulo;
  apoio::PastaTemporaria arquivos;
  apoio_busca::PalavrasFalsas pf;
  // Read at each request, so a test can set it midway and make the next search fail on a route
  // table that is already running.
  bool falhaMetabusca = false;
  // Whatever the path, the page holds the same two names, so each page fetched yields the same two
  // keywords. The count of its requests tells the tests whether the route downloaded anything.
  ServidorFalso paginas{[](const PedidoFalso& p) {
    return apoio_busca::responde(200, "text/html",
                                 "<p>Contrato da Acme Ltda com Ana Lima em " + p.caminho + "</p>");
  }};
  // A single result, whose address is on the pages server: a search with keywords therefore leads
  // to a request that `paginas` records.
  ServidorFalso metabusca{[this](const PedidoFalso&) {
    if (falhaMetabusca) {
      return apoio_busca::responde(502, "text/html", "<h1>Bad gateway</h1>");
    }
    json j = {
        {"results", {{{"url", paginas.base() + "/r1"}, {"title", "Um"}, {"content", "primeiro"}}}}};
    return apoio_busca::responde(200, "application/json", j.dump());
  }};

  // The route table over `ini` ([ETC] switches and limit), with a search
  // module whose recogniser finds "Acme Ltda" and "Ana Lima".
  std::unique_ptr<apoio::ServidorRotas> servidor(const std::string& ini) {
    return std::make_unique<apoio::ServidorRotas>([&](vorsa::Contexto& c) {
      c.definicoes = apoio::definicoesDe(ini, arquivos.caminho().string());
      c.vorsa_google =
          std::make_unique<busca::VorsaBusca>(reg.config(metabusca.base(), modulo.caminho()),
                                              pf.cria({{"Acme Ltda", "ORG"}, {"Ana Lima", "PER"}}));
    });
  }
  // `consulta` is joined to the path as it stands: it is empty or starts with "?", and its values
  // must already be percent-encoded. An empty `origem` stands for the local user.
  static RespostaHttp pede(const apoio::ServidorRotas& s, const std::string& consulta,
                           const std::string& metodo = "GET", const std::string& origem = "") {
    PedidoHttp p;
    p.metodo = metodo;
    p.caminho = "busca_google" + consulta;
    p.origem = origem;
    return s.pede(p);
  }
  // Keeps document order and repeats, so a comparison checks the sequence of nodes as well. A body
  // that is not JSON throws in the parse and fails the test.
  static std::vector<std::string> ids(const std::string& corpo) {
    std::vector<std::string> r;
    const json doc = json::parse(corpo);
    for (const json& n : doc["no"]) {
      r.push_back(n["id"]);
    }
    return r;
  }
};

// The [ETC] switches, and a rate limit that the tests do not reach unless
// they ask for one.
std::string etc(bool google, bool chaves, const std::string& limite = "100/minute") {
  return std::string("[ETC]\nbusca_google = ") + (google ? "1" : "0") +
         "\nbusca_chaves = " + (chaves ? "1" : "0") + "\nlimiter_google = " + limite + "\n";
}
const std::string kChaves = etc(true, true);
const std::string kSoBusca = etc(true, false);

// With both switches off the route answers 404. `busca_chaves` on selects the keyword variant
// whatever `busca_google` says; `busca_google` alone gives the plain variant, which turns down a
// request for keywords with a message.
TEST_F(RotaBusca, SwitchesChooseTheVariant) {
  struct Caso {
    std::string ini;
    long status;
    std::vector<std::string> ids;  // of the answer to q=acme&palavras_chave=5
  };
  const std::string r1 = "LI_" + paginas.base() + "/r1";
  const std::vector<Caso> casos = {
      {etc(false, false), 404, {}},
      {kSoBusca, 200, {}},
      {etc(false, true),
       200,
       {"LI_https://busca.exemplo/?q=acme", r1, "CH_Acme Ltda", "CH_Ana Lima"}},
      {kChaves, 200, {"LI_https://busca.exemplo/?q=acme", r1, "CH_Acme Ltda", "CH_Ana Lima"}},
  };
  for (const Caso& c : casos) {
    auto s = servidor(c.ini);
    RespostaHttp r = pede(*s, "?q=acme&palavras_chave=5");
    EXPECT_EQ(r.status, c.status) << c.ini;
    if (c.status != 200) {
      continue;
    }
    EXPECT_EQ(r.cabecalhos["content-type"], "application/json") << c.ini;
    // Status 200 with no expected ids marks the plain variant's case: there the message is checked
    // in place of the nodes.
    if (c.ids.empty()) {
      EXPECT_EQ(json::parse(r.corpo)["mensagem"], std::string(busca::kMensagemSemChaves)) << c.ini;
    } else {
      EXPECT_EQ(ids(r.corpo), c.ids) << c.ini;
    }
  }
}

// The body is compared as raw text, which fixes field order and spacing as well as values. "a%20b"
// is decoded to "a b" for the description and the service, then encoded again in the root's id.
TEST_F(RotaBusca, AnswersOfThePlainVariant) {
  auto s = servidor(kSoBusca);
  RespostaHttp r = pede(*s, "?q=a%20b&pag=dois", "POST");
  ASSERT_EQ(r.status, 200);
  const std::string raiz = "LI_https://busca.exemplo/?q=a%20b";
  EXPECT_EQ(
      r.corpo,
      R"({"no":[{"id":")" + raiz +
          R"(","descricao":"a b","imagem":"search.png","cor":"dodgerblue","camada":0},)"
          R"({"id":"LI_)" +
          paginas.base() +
          R"(/r1","descricao":"Um","nota":"primeiro","imagem":"","cor":"yellow","camada":1}],)"
          R"("ligacao":[{"origem":")" +
          raiz + R"(","destino":"LI_)" + paginas.base() +
          R"(/r1","cor":"silver","camada":0,"tipoDescricao":"link","label":"busca"}],)"
          R"("mensagem":""})");
  // "dois" is not a number, so the page falls back to 1 and the request still goes through.
  EXPECT_EQ(metabusca.pedidos().back().consulta["pageno"], "1");
  EXPECT_EQ(metabusca.pedidos().back().consulta["q"], "a b");
  EXPECT_EQ(paginas.quantos(), 0u);

  // The plain variant needs `q`: an empty one is refused, and so is a `link` without `q`, since
  // this variant does not follow links.
  EXPECT_EQ(pede(*s, "?q=&pag=2").corpo, vazio("Sem texto"));
  EXPECT_EQ(pede(*s, "?link=LI_x").corpo, vazio("Sem texto"));
  // A count of 3 asks for keywords and gets the message. "tres" is not a number and counts as no
  // request for them, so the search runs and gives the root and one result.
  EXPECT_EQ(pede(*s, "?q=x&palavras_chave=3").corpo, vazio(busca::kMensagemSemChaves));
  EXPECT_EQ(ids(pede(*s, "?q=x&palavras_chave=tres").corpo).size(), 2u);
  // From here the service answers 502. The plain variant's text for this ends in "-C", while the
  // keyword variant ends the same failure in "-A".
  falhaMetabusca = true;
  EXPECT_EQ(pede(*s, "?q=x").corpo, vazio("Servidor não foi configurado para esta ação-C"));
  EXPECT_EQ(pede(*s, "?q=x", "DELETE").status, 405);
}

// Refusals come back as status 200 with empty lists and the reason in `mensagem`, so a caller
// cannot tell them by the status. A page link with a keyword count of 0 is no error: its message
// is empty.
TEST_F(RotaBusca, AnswersOfTheKeywordVariant) {
  auto s = servidor(kChaves);
  struct Caso {
    std::string consulta;
    std::string corpo;
  };
  const std::vector<Caso> casos = {
      {"", vazio("Sem texto")},
      {"?q=&link=&palavras_chave=5", vazio("Sem texto")},
      {"?link=XX_abc&palavras_chave=5", vazio("Servidor não foi configurado para esta ação-A")},
      {"?link=AR_falta.txt&palavras_chave=5",
       vazio("Servidor não foi configurado para esta ação-A")},
      {"?link=LI_" + paginas.base() + "/so&palavras_chave=0", vazio("")},
  };
  for (const Caso& c : casos) {
    RespostaHttp r = pede(*s, c.consulta);
    EXPECT_EQ(r.status, 200) << c.consulta;
    EXPECT_EQ(r.cabecalhos["content-type"], "application/json") << c.consulta;
    EXPECT_EQ(r.corpo, c.corpo) << c.consulta;
  }
  // The client's message is the same for an unknown prefix and a missing file; the log line is
  // what names the unknown type.
  EXPECT_TRUE(reg.temLinha("erro em serve_busca_google link de tipo desconhecido: XX_abc"));
  falhaMetabusca = true;
  EXPECT_EQ(pede(*s, "?q=x&palavras_chave=5").corpo,
            vazio("Servidor não foi configurado para esta ação-A"));
}

// Traced for "%2526": reading the query gives "%26", and the route's own decoding gives "&". With
// one decoding fewer, the page would be asked for under a path that still holds "%3F".
TEST_F(RotaBusca, TheLinkIsDecodedOnceMore) {
  auto s = servidor(kChaves);
  // The page encodes the id twice: "?" and "=" of the address reach the
  // route as "%3F" and "%3D".
  RespostaHttp r = pede(*s, "?palavras_chave=5&link=LI_" + paginas.base() + "/p%253Fx%253D1%2526y");
  // A document made from a link has no root node: the first node is already a keyword, and each of
  // the two keywords has one link that starts at the given address.
  json doc = json::parse(r.corpo);
  ASSERT_EQ(doc["ligacao"].size(), 2u) << r.corpo;
  EXPECT_EQ(doc["ligacao"][0]["origem"], "LI_" + paginas.base() + "/p?x=1&y");
  EXPECT_EQ(
      doc["no"][0].dump(),
      R"({"id":"CH_Acme Ltda","descricao":"","nota":"","imagem":"key.png","cor":"","camada":2})");
  // The pages server sees `x` as an argument, so the decoded "?" really splits path from query.
  // Following a link does not ask the metasearch service.
  EXPECT_EQ(paginas.pedidos().back().consulta["x"], "1");
  EXPECT_EQ(metabusca.quantos(), 0u);
}

TEST_F(RotaBusca, FileIdsThroughTheUserFilesStore) {
  arquivos.escreve("ata.txt", "Ata: Ana Lima e a Acme Ltda.");
  // This file exists and holds a known name, so its refusal further down comes from the extension
  // and not from a missing file or an empty result.
  arquivos.escreve("ata.exe", "Acme Ltda");
  apoio::PastaTemporaria outra;
  outra.escreve("fora.txt", "Acme Ltda de fora");
  // A full path outside the user files folder, which the local user may name and the remote client
  // may not.
  const std::string fora = (outra.caminho() / "fora.txt").string();
  auto s = servidor(kChaves);
  struct Caso {
    std::string link;
    std::string origem;  // "" the local user, "127.0.0.2" another client
    std::vector<std::string> origens;
  };
  // One origin is expected per keyword found: "ata.txt" holds both names and gives two links,
  // "fora.txt" holds one and gives one. A bare file name works for the remote client too.
  const std::vector<Caso> casos = {
      {"AR_ata.txt", "", {"AR_ata.txt", "AR_ata.txt"}},
      {"AR_ata.txt", "127.0.0.2", {"AR_ata.txt", "AR_ata.txt"}},
      {"AR_" + fora, "", {"AR_" + fora}},
  };
  for (const Caso& c : casos) {
    RespostaHttp r = pede(*s, "?palavras_chave=5&link=" + c.link, "GET", c.origem);
    json doc = json::parse(r.corpo);
    std::vector<std::string> origens;
    for (const json& l : doc["ligacao"]) {
      origens.push_back(l["origem"]);
    }
    EXPECT_EQ(origens, c.origens) << c.link << " " << c.origem;
    EXPECT_EQ(doc["mensagem"], "") << c.link;
  }
  // A path with folders is the local user's only; an extension outside the
  // allowed ones is no file.
  for (const std::string& link : {"AR_" + fora, std::string("AR_ata.exe")}) {
    RespostaHttp r = pede(*s, "?palavras_chave=5&link=" + link, "GET", "127.0.0.2");
    EXPECT_EQ(r.corpo, vazio("Servidor não foi configurado para esta ação-A")) << link;
  }
}

TEST_F(RotaBusca, RemoteClientsMakeTheServerFetchNoInternalAddress) {
  auto s = servidor(kChaves);
  const std::string link = "?palavras_chave=5&link=LI_" + paginas.base() + "/interna";
  // The refused client gets an empty document with an empty message; the reason is written to the
  // log alone.
  EXPECT_EQ(pede(*s, link, "GET", "127.0.0.2").corpo, vazio(""));
  EXPECT_EQ(paginas.quantos(), 0u);
  EXPECT_TRUE(reg.temLinha("erro em textoURL:  endereço não permitido: 127.0.0.1"));
  // Results of a search name pages too: a remote client's search keeps its
  // result nodes and fetches none of them.
  RespostaHttp r = pede(*s, "?q=acme&palavras_chave=5", "GET", "127.0.0.2");
  // Two ids are the root and the result, with no keywords although 5 were asked for. The search
  // itself still works: the limit covers the pages, not the configured metasearch address.
  EXPECT_EQ(ids(r.corpo).size(), 2u);
  EXPECT_EQ(paginas.quantos(), 0u);
  // The local user's request does fetch the page, so the earlier refusal was not kept as the
  // answer for this address.
  EXPECT_EQ(ids(pede(*s, link).corpo), (std::vector<std::string>{"CH_Acme Ltda", "CH_Ana Lima"}));
  EXPECT_EQ(paginas.quantos(), 1u);
}

TEST_F(RotaBusca, RateLimitOfTheSearchAndNoLock) {
  auto s = servidor(etc(true, true, "2/minute"));
  // The database lock held elsewhere does not hold a search back.
  s->ctx().gLock.lock();
  // The lock is released after both requests, so a route that waited for it would never answer
  // here.
  EXPECT_EQ(pede(*s, "?q=x").status, 200);
  EXPECT_EQ(pede(*s, "?q=x", "POST").status, 200);
  s->ctx().gLock.unlock();
  EXPECT_EQ(pede(*s, "?q=x").status, 429);
  EXPECT_EQ(pede(*s, "?q=x", "GET", "127.0.0.2").status, 200);
}

TEST(ConfigBusca, SettingsOfTheIniFile) {
  vorsa_config::Ini config;
  // The sections are present but empty, so the values checked next are the defaults.
  config.leTexto("[LOGIN]\n[ETC]\n[INICIO]\n[API]\n[BASE]\n[RFB]\n", "vorsa.ini");
  busca::ConfigBusca c = vorsa::configBusca(config, "/programa");
  EXPECT_EQ(c.url_metabusca, "");
  EXPECT_EQ(c.url_pagina_busca, "https://html.duckduckgo.com/html");
  EXPECT_EQ(c.pastaModulo, "/programa/modulos/busca");
  // A second text read into the same object adds to the first. The spaces around the metasearch
  // address are trimmed from the value.
  config.leTexto(
      "[ETC]\nurl_metabusca =  http://10.0.0.5:8888 \nurl_pagina_busca = https://b.exemplo/s\n",
      "sobre.ini");
  c = vorsa::configBusca(config, "/programa");
  EXPECT_EQ(c.url_metabusca, "http://10.0.0.5:8888");
  EXPECT_EQ(c.url_pagina_busca, "https://b.exemplo/s");
}

// The word lists, which the build makes beside the program, are read from
// the working folder when it has them and from beside the program when only
// that folder has them.
TEST(ConfigBusca, WordListsOfTheWorkingFolderFirstThenBesideTheProgram) {
  vorsa_config::Ini config;
  config.leTexto("[LOGIN]\n[ETC]\n[INICIO]\n[API]\n[BASE]\n[RFB]\n", "vorsa.ini");
  apoio::PastaTemporaria trabalho;
  apoio::PastaTemporaria programa;
  const std::filesystem::path doTrabalho = trabalho.caminho() / "modulos/busca";
  const std::filesystem::path doPrograma = programa.caminho() / "modulos/busca";
  // The settings are worked out anew at each call, so a list file written between calls changes
  // the answer. `pastaModulo` stays in the working folder whichever folder supplies the lists.
  auto listas = [&] {
    busca::ConfigBusca c = vorsa::configBusca(config, trabalho.caminho(), programa.caminho());
    EXPECT_EQ(c.pastaModulo, doTrabalho);
    return c.pastaListas;
  };
  // With the lists in neither folder the answer is the working folder, the same as when no program
  // folder is given.
  EXPECT_EQ(listas(), doTrabalho);
  programa.escreve("modulos/busca/palavras.txt", "casa\n");
  EXPECT_EQ(listas(), doPrograma);
  trabalho.escreve("modulos/busca/palavras.txt", "casa\n");
  EXPECT_EQ(listas(), doTrabalho);
  EXPECT_EQ(vorsa::configBusca(config, trabalho.caminho()).pastaListas, doTrabalho);
}

}  // namespace
