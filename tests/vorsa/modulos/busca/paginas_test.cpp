/*
 * Downloads pages from a local fake server and reads documents from a temporary folder, then
 * checks the text taken from them and the keyword graphs built on it. A test first fills the
 * fixture's routes or folder, then builds a module with `modulo()` and calls it; the answers come
 * back in the order of the addresses asked for. Many failures do not throw but give an empty text
 * and a console line, so the tests check both, reading the lines from the shared `reg`. Keyword
 * tests put in a fake recogniser with fixed names, which leaves only the graph building under
 * test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>

#include "apoio/servidor_falso.hpp"
#include "apoio_busca.hpp"
#include "documentos_teste.hpp"
#include "modulos/busca/documentos/extrator.hpp"
#include "modulos/busca/vorsa_busca.hpp"

namespace {

namespace fs = std::filesystem;
using busca::Cliente;
using busca::json;

// An empty `tipo` stands for an answer without a Content-Type, as the "/semtipo" case expects.
RespostaFalsa resposta(std::string tipo, std::string corpo, unsigned status = 200) {
  RespostaFalsa r;
  r.status = status;
  r.tipo = std::move(tipo);
  r.corpo = std::move(corpo);
  return r;
}

// Member order matters: the server's handler uses `rotas` and `soltou`, so both are declared
// before the server and destroyed after it.
struct Paginas : ::testing::Test {
  apoio_busca::Registro reg;
  apoio::PastaTemporaria pasta;
  // Filled by each test before its first request; the handler reads it without a lock, so it must
  // not change while a download runs.
  std::map<std::string, RespostaFalsa> rotas;
  // "/presa" answers only when the test has ended.
  std::promise<void> solta;
  // A promise gives out its future only once; the shared form lets any number of held requests
  // wait on it.
  std::shared_future<void> soltou = solta.get_future().share();
  ServidorFalso servidor{[this](const PedidoFalso& p) {
    if (p.caminho == "/presa") {
      soltou.wait();
    }
    auto it = rotas.find(p.caminho);
    // An unknown path answers 404 with the text "?", so a mistyped route shows up as a wrong text
    // instead of a hang.
    return it == rotas.end() ? resposta("text/plain", "?", 404) : it->second;
  }};

  // A page's time limit far above what any answer here takes, even a 10 MB
  // one on a loaded machine under the sanitizers; the limit's own test sets
  // a short one.
  busca::VorsaBusca modulo(std::unique_ptr<busca::VorsaPalavras> p = nullptr,
                           std::chrono::milliseconds limite = std::chrono::minutes(5)) {
    busca::ConfigBusca c = reg.config("http://127.0.0.1:1", pasta.caminho());
    c.limitePagina = limite;
    // The module takes ownership of the keyword part. A null one is allowed and stands for a
    // module without keywords.
    return busca::VorsaBusca(c, std::move(p));
  }
  std::string url(const std::string& caminho) { return servidor.base() + caminho; }
  // The destructor's body runs before the members are destroyed, so a handler still waiting in
  // "/presa" is let go before the server is torn down. Without this the server would be taken down
  // with a request that can never end.
  ~Paginas() override { solta.set_value(); }
};

TEST_F(Paginas, TextOfEachAnswer) {
  // The visible paragraph takes 11 characters and the comment marks 7, so 18 are taken off the
  // filler and the page is exactly 10,000,000 bytes. That size still passes, while "/grande", one
  // byte longer, is refused.
  const std::string dezMilhoes = "<p>Cabe</p><!--" + std::string(10'000'000 - 18, 'x') + "-->";
  ASSERT_EQ(dezMilhoes.size(), 10'000'000u);
  // The byte e3 is "ã" in the declared charset. The case also needs the entity decoded, the tags
  // dropped and the script's content left out.
  rotas["/html"] = resposta("text/html; charset=ISO-8859-1",
                            "<p>Jo\xe3o &amp; <b>Maria</b></p><script>x()</script>");
  rotas["/texto"] = resposta("text/plain", "linha <i>um</i> dois");
  rotas["/pdf"] = resposta("application/pdf", documentos_teste::pdf({"Relat\xf3rio da Vale"}));
  // A parameter after the PDF type is enough for the answer to be refused, though its body is a
  // readable PDF.
  rotas["/pdfparam"] = resposta("application/pdf; qs=0.001", documentos_teste::pdf({"nunca lido"}));
  rotas["/json"] = resposta("application/json", R"({"a":1})");
  // The status is not held against the page: a 404 with HTML gives its text like any other.
  rotas["/erro"] = resposta("text/html", "<h1>Página não encontrada</h1>", 404);
  rotas["/semtipo"] = resposta("", "sem tipo");
  // The byte e1 followed by a plain letter is not valid UTF-8, so the declared charset is a false
  // one; the text is dropped rather than guessed.
  rotas["/ruim"] = resposta("text/html; charset=utf-8", "inv\xe1lido");
  rotas["/dezmilhoes"] = resposta("text/html", dezMilhoes);
  rotas["/grande"] = resposta("text/html", std::string(10'000'001, 'a'));
  // One character over the limit for text and the whole text is ignored, not cut; the 1,000,000 of
  // the next route are kept.
  rotas["/texto_longo"] = resposta("text/plain", std::string(1'000'001, 'b'));
  rotas["/texto_limite"] = resposta("text/plain", std::string(1'000'000, 'c'));
  struct Caso {
    const char* caminho;
    std::string texto;
    const char* linha;  // a console line that starts so, or ""
  };
  const std::vector<Caso> casos = {
      {"/html", "João & Maria", ""},
      {"/texto", "linha um dois", ""},
      {"/pdf", "Relatório da Vale", "pdf em latin-1"},
      {"/pdfparam", "", "Não baixou arquivo tipo  application/pdf; qs=0.001"},
      {"/json", "", "Não baixou arquivo tipo  application/json"},
      {"/erro", "Página não encontrada", ""},
      {"/semtipo", "", "erro em textoURL:  resposta sem Content-Type"},
      {"/ruim", "", "erro em textoURL:  texto fora da codificação utf-8"},
      {"/dezmilhoes", "Cabe", ""},
      {"/grande", "", "Arquivo não baixado por ser grande:  10  MB "},
      {"/texto_longo", "", "texto muito grande, será ignorado"},
      {"/texto_limite", std::string(1'000'000, 'c'), ""},
  };
  // Built in the order of `casos`, so that result, address and case can be compared by one index
  // below.
  std::vector<std::string> lista;
  for (const Caso& c : casos) {
    lista.push_back(url(c.caminho));
  }
  auto m = modulo();
  std::vector<busca::TextoPagina> r = m.downloadLista(lista, Cliente::usuarioLocal);
  ASSERT_EQ(r.size(), casos.size());
  for (std::size_t i = 0; i < casos.size(); ++i) {
    EXPECT_EQ(r[i].url, lista[i]);
    std::string t = r[i].texto;
    // Extracted text may end in line breaks, which the expected texts leave out.
    while (!t.empty() && t.back() == '\n') {
      t.pop_back();
    }
    // Texts of 100 bytes or more are compared by length, so a failure prints "1000000" instead of
    // a million letters. If a short text was expected, the length still differs from it and the
    // check fails.
    EXPECT_EQ(t.size() < 100 ? t : std::to_string(t.size()),
              casos[i].texto.size() < 100 ? casos[i].texto : std::to_string(casos[i].texto.size()))
        << casos[i].caminho;
    if (*casos[i].linha) {
      EXPECT_TRUE(reg.temLinha(casos[i].linha)) << casos[i].linha;
    }
  }
  for (const PedidoFalso& p : servidor.pedidos()) {
    EXPECT_EQ(p.cabecalhos.at("User-Agent"), busca::user_agent);
  }
}

TEST_F(Paginas, TimeLimitGivesAnEmptyText) {
  // The route has a text, so a download that waited past its limit would show "tarde" and not pass
  // for an empty answer. The page asked for beside it must still arrive.
  rotas["/presa"] = resposta("text/html", "<p>tarde</p>");
  rotas["/rapida"] = resposta("text/html", "<p>cedo</p>");
  auto m = modulo(nullptr, std::chrono::seconds(2));
  auto r = m.downloadLista({url("/presa"), url("/rapida")}, Cliente::usuarioLocal);
  EXPECT_EQ(r[0].texto, "");
  EXPECT_EQ(r[1].texto, "cedo");
  EXPECT_TRUE(reg.temLinha("erro em textoURL:  tempo esgotado"));
}

TEST_F(Paginas, PrivateAddressesOnlyForTheLocalUser) {
  rotas["/interna"] = resposta("text/html", "<p>rede interna</p>");
  auto m = modulo();
  EXPECT_EQ(m.downloadLista({url("/interna")}, Cliente::remoto)[0].texto, "");
  EXPECT_TRUE(reg.temLinha("erro em textoURL:  endereço não permitido: 127.0.0.1"));
  // The refusal comes before any connection is made: the server saw no request. The local user's
  // download of the same address then shows that the route itself works.
  EXPECT_EQ(servidor.quantos(), 0u);
  EXPECT_EQ(m.downloadLista({url("/interna")}, Cliente::usuarioLocal)[0].texto, "rede interna");
}

TEST_F(Paginas, AFailedPdfLeavesNoTemporaryFile) {
  apoio::PastaTemporaria tmp;
  const char* antes = std::getenv("TMPDIR");
  // The value is copied because the pointer from getenv may no longer be valid after setenv
  // changes the variable.
  std::string anterior = antes ? antes : "";
  ::setenv("TMPDIR", tmp.caminho().c_str(), 1);
  rotas["/quebrado"] = resposta("application/pdf", "%PDF-1.4 nada");
  rotas["/bom"] = resposta("application/pdf", documentos_teste::pdf({"ok"}));
  auto m = modulo();
  auto r = m.downloadLista({url("/quebrado"), url("/bom")}, Cliente::usuarioLocal);
  // Put back before the checks so that later tests find the environment as it was. A variable that
  // was not set is removed, since an empty one is not the same thing.
  if (antes) {
    ::setenv("TMPDIR", anterior.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(r[0].texto, "");
  EXPECT_NE(r[1].texto.find("ok"), std::string::npos);
  EXPECT_TRUE(reg.temLinha("erro em textoURL:  "));
  EXPECT_TRUE(fs::is_empty(tmp.caminho()));
}

TEST_F(Paginas, KeywordGraphOfPages) {
  rotas["/a"] = resposta("text/html", "<p>A Acme Ltda e Ana Lima. Acme Ltda.</p>");
  rotas["/b"] = resposta("text/plain", "Ana Lima visitou a Acme Ltda");
  rotas["/vazia"] = resposta("text/html", "");
  apoio_busca::PalavrasFalsas pf;
  auto m = modulo(pf.cria({{"Acme Ltda", "ORG"}, {"Ana Lima", "PER"}}));
  json doc =
      m.json_busca_palavras_urls({url("/a"), url("/vazia"), url("/b")}, 5, Cliente::usuarioLocal);
  json no = {{"id", "CH_Acme Ltda"}, {"descricao", ""}, {"nota", ""},
             {"imagem", "key.png"},  {"cor", ""},       {"camada", 2}};
  // Comparing the dumps holds the written form of the node, not only its values.
  EXPECT_EQ(doc["no"][0].dump(), no.dump());
  json lig = {
      {"origem", "LI_" + url("/a")}, {"destino", "CH_Acme Ltda"}, {"cor", "silver"}, {"camada", 0},
      {"tipoDescricao", "link"},     {"label", "chave"}};
  EXPECT_EQ(doc["ligacao"][0].dump(), lig.dump());
  std::vector<std::string> ids, origens;
  for (const json& n : doc["no"]) {
    ids.push_back(n["id"]);
  }
  for (const json& l : doc["ligacao"]) {
    origens.push_back(l["origem"]);
  }
  // Nodes are listed page by page and not merged across pages: "/a" gives Acme then Ana, "/b"
  // gives Ana then Acme, so two names make four nodes. The second Acme within "/a" adds nothing,
  // and the empty page between them leaves no trace.
  EXPECT_EQ(ids, (std::vector<std::string>{"CH_Acme Ltda", "CH_Ana Lima", "CH_Ana Lima",
                                           "CH_Acme Ltda"}));
  EXPECT_EQ(origens, (std::vector<std::string>{"LI_" + url("/a"), "LI_" + url("/a"),
                                               "LI_" + url("/b"), "LI_" + url("/b")}));
  EXPECT_EQ(doc["mensagem"], "");
  EXPECT_TRUE(reg.temLinha("tempo download "));
  EXPECT_TRUE(reg.temLinha("tempo parse keys "));
}

TEST_F(Paginas, NoKeywordsStillDownloads) {
  rotas["/a"] = resposta("text/html", "<p>Acme Ltda</p>");
  apoio_busca::PalavrasFalsas pf;
  auto m = modulo(pf.cria({{"Acme Ltda", "ORG"}}));
  json doc = m.json_busca_palavras_urls({url("/a")}, 0, Cliente::usuarioLocal);
  EXPECT_TRUE(doc["no"].empty());
  EXPECT_EQ(servidor.quantos(), 1u);
  EXPECT_EQ(pf.carregamentos, 2);  // the models loaded, the recogniser ran
  // With no keyword part the call does not throw; it gives an empty graph and a console line.
  auto semModulo = modulo();
  EXPECT_TRUE(
      semModulo.json_busca_palavras_urls({url("/a")}, 5, Cliente::usuarioLocal)["no"].empty());
  EXPECT_TRUE(reg.temLinha("erro na sopa:  módulo de palavras-chave não carregado"));
}

TEST_F(Paginas, LocalDocuments) {
  pasta.escreve("CARTA.PDF", documentos_teste::pdf({"Opera\xe7\xe3o Lava Jato"}));
  pasta.escreve("carta.pdf", documentos_teste::pdf({"Opera\xe7\xe3o Lava Jato"}));
  pasta.escreve("nota.txt", "Ação da Acme Ltda");
  pasta.escreve("virus.exe", "MZ");
  auto m = modulo();
  struct Caso {
    const char* arquivo;
    const char* texto;
    const char* linha;
  };
  // The first two files have the same content and give the same text, yet the capital extension
  // takes another way through the decoding, seen only in the console line. The executable exists
  // but is not read: empty text, no error.
  const Caso casos[] = {
      {"CARTA.PDF", "Operação Lava Jato", "em latin-1"},
      {"carta.pdf", "Operação Lava Jato", "em utf-8"},
      {"nota.txt", "Ação da Acme Ltda", "em latin-1"},
      {"virus.exe", "", ""},
  };
  for (const Caso& c : casos) {
    // Cleared for each case, or the "em latin-1" line of the first file would also satisfy the
    // check for the third.
    reg.linhas.clear();
    std::string t = m.textoDocumentoLocal(pasta.caminho() / c.arquivo);
    while (!t.empty() && t.back() == '\n') {
      t.pop_back();
    }
    EXPECT_EQ(t, c.texto) << c.arquivo;
    if (*c.linha) {
      EXPECT_TRUE(reg.temLinha(c.linha)) << c.arquivo;
    }
  }
  // A missing file of a supported type throws, unlike the unsupported type above.
  EXPECT_THROW(m.textoDocumentoLocal(pasta.caminho() / "falta.pdf"),
               busca::documentos::ErroExtrator);
}

TEST_F(Paginas, KeywordGraphOfALocalDocument) {
  pasta.escreve("nota.txt", "Reunião com a Acme Ltda");
  apoio_busca::PalavrasFalsas pf;
  auto m = modulo(pf.cria({{"Acme Ltda", "ORG"}}));
  json doc = m.json_busca_palavras_doc("AR_nota.txt", (pasta.caminho() / "nota.txt").string(), 5);
  ASSERT_EQ(doc["ligacao"].size(), 1u);
  // The id passed in is the origin of the link as it stands, without the "LI_" put before a page's
  // address.
  EXPECT_EQ(doc["ligacao"][0]["origem"], "AR_nota.txt");
  EXPECT_EQ(doc["no"][0]["id"], "CH_Acme Ltda");
  // This file was never written, so the empty graph shows that the extension is judged before the
  // file is opened. The missing PDF below gets past that and fails in the extractor, while an
  // absent or empty path is refused as an error of the search.
  EXPECT_TRUE(
      m.json_busca_palavras_doc("AR_x.exe", (pasta.caminho() / "x.exe").string(), 5)["no"].empty());
  EXPECT_THROW(m.json_busca_palavras_doc("AR_x", std::nullopt, 5), busca::ErroBusca);
  EXPECT_THROW(m.json_busca_palavras_doc("AR_x", "", 5), busca::ErroBusca);
  EXPECT_THROW(m.json_busca_palavras_doc("AR_x.pdf", (pasta.caminho() / "x.pdf").string(), 5),
               busca::documentos::ErroExtrator);
}

}  // namespace
