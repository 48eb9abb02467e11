// The framework's error pages: Portuguese pages in the style of the main
// page, one template for all, with their status codes and headers kept.
#include "http/erros.hpp"

#include <gtest/gtest.h>

namespace {

// Builds the framework's error answers directly, with no server running, and cuts the wanted
// pieces out of their HTML by plain text search, so that they are compared as strings. The search
// answers "(ausente)" when the opening text is not found, so a lost element shows up as a failed
// comparison rather than an exception. One table covers the pages that share the template; the
// Allow header and the HTML escaping have checks of their own.
std::string entre(const std::string& texto, const std::string& antes, const std::string& depois) {
  const auto i = texto.find(antes);
  if (i == std::string::npos) {
    return "(ausente)";
  }
  const auto inicio = i + antes.size();
  // If `depois` is absent, find gives npos and substr cuts the oversized count to what remains:
  // the rest of the page comes back and the comparison fails.
  return texto.substr(inicio, texto.find(depois, inicio) - inicio);
}

TEST(PaginasDeErro, EachStatusHasItsPortugueseTitleAndText) {
  struct Caso {
    http::Resposta resposta;
    int status;
    std::string titulo;
    std::string texto;
  };
  const Caso casos[] = {
      {http::naoEncontrado(), 404, "Página não encontrada",
       "O endereço pedido não existe neste servidor. Confira o endereço ou volte à página "
       "inicial."},
      {http::metodoNaoPermitido({"GET", "HEAD", "OPTIONS"}), 405, "Método não permitido",
       "Este endereço não aceita esse tipo de requisição (aceita: GET, HEAD, OPTIONS)."},
      {http::muitasRequisicoes("20/minute"), 429, "Muitas requisições",
       "Foram feitas muitas requisições em pouco tempo (limite: 20/minute). Aguarde um pouco e "
       "tente de novo."},
      {http::erroInterno(), 500, "Erro interno do servidor",
       "O servidor encontrou um erro e não conseguiu completar a requisição. Tente de novo; se o "
       "erro continuar, avise o administrador do servidor."},
      {http::corpoMalFormado(), 400, "Requisição inválida",
       "Os dados do formulário enviado estão mal formados."},
      {http::muitoGrande(), 413, "Conteúdo grande demais",
       "Os dados enviados passam do tamanho que este servidor aceita."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.status);
    const std::string& p = c.resposta.corpo;
    EXPECT_EQ(c.resposta.status, c.status);
    EXPECT_EQ(c.resposta.tipo, "text/html; charset=utf-8");
    // A search backwards from position 0 can only match at 0, so this is a test of the prefix.
    EXPECT_EQ(p.rfind("<!doctype html>", 0), 0u);
    EXPECT_EQ(entre(p, "<title>", "</title>"), std::to_string(c.status) + " " + c.titulo);
    EXPECT_EQ(entre(p, "<p class=\"codigo\">", "</p>"), std::to_string(c.status));
    EXPECT_EQ(entre(p, "<h1>", "</h1>"), c.titulo);
    // None of the expected texts holds a character that HTML escaping changes, so they can be
    // compared as written.
    EXPECT_EQ(entre(p, "<p class=\"texto\">", "</p>"), c.texto);
    EXPECT_NE(p.find("<a class=\"botao\" href=\"/\">Voltar à página inicial</a>"),
              std::string::npos);
  }
  http::Resposta m = http::metodoNaoPermitido({"GET", "POST"});
  // Stops the test here when there is no header, since the next line reads element 0.
  ASSERT_EQ(m.cabecalhos.size(), 1u);
  EXPECT_EQ(m.cabecalhos[0], (std::pair<std::string, std::string>{"Allow", "GET, POST"}));
}

TEST(PaginasDeErro, TheTextIsEscapedForHtml) {
  // The ampersand has to be escaped before the other characters: done last, it would turn "&lt;"
  // into "&amp;lt;".
  const std::string p = http::paginaErro(400, "<b>", "a < b & \"c\"");
  EXPECT_EQ(entre(p, "<h1>", "</h1>"), "&lt;b&gt;");
  EXPECT_EQ(entre(p, "<p class=\"texto\">", "</p>"), "a &lt; b &amp; &quot;c&quot;");
}

}  // namespace
