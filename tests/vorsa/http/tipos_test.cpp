// The answer values' file headers: one Content-Disposition for every file
// answer, whatever the download name holds.
#include "http/tipos.hpp"

#include <gtest/gtest.h>

namespace {

// A name that holds only plain characters gives `filename` alone. Once a character has to be
// replaced, the quoted form carries underscores and `filename*` is added with the real name
// percent-encoded as UTF-8.
TEST(DisposicaoConteudo, AnyNameStaysInsideItsQuotesAndItsHeader) {
  struct Caso {
    std::string tipo;
    std::string nome;
    std::string esperado;
  };
  // Replacement goes byte by byte: "ç" and "ã" take two bytes each in UTF-8, so "ação" becomes
  // "a____o" in quotes and "a%C3%A7%C3%A3o" in `filename*`. Spaces stay in the quoted form but
  // become %20 in the encoded one.
  const Caso casos[] = {
      {"inline", "grafo.json", "inline; filename=\"grafo.json\""},
      {"attachment", "ação \"x\".json",
       "attachment; filename=\"a____o _x_.json\"; filename*=UTF-8''a%C3%A7%C3%A3o%20%22x%22.json"},
      {"inline", "a\r\nb", "inline; filename=\"a__b\"; filename*=UTF-8''a%0D%0Ab"},
      // A name that tries to add a parameter of its own.
      {"attachment", "a\"; filename=x.exe",
       "attachment; filename=\"a__ filename=x.exe\"; filename*=UTF-8''a%22%3B%20filename%3Dx.exe"},
      {"inline", "a; filename=x",
       "inline; filename=\"a_ filename=x\"; filename*=UTF-8''a%3B%20filename%3Dx"},
      {"inline", "100%.json", "inline; filename=\"100_.json\"; filename*=UTF-8''100%25.json"},
      {"inline", "a\\b", "inline; filename=\"a_b\"; filename*=UTF-8''a%5Cb"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(http::disposicaoConteudo(c.tipo, c.nome), c.esperado) << c.nome;
  }
}

TEST(DisposicaoConteudo, FileAnswersCarryIt) {
  http::Resposta a = http::Resposta::anexo("x", "quelmor-2025-03-02_14h05m.xlsx", "application/x");
  // Stops the test here if the header is absent, since the next lines index the first element.
  ASSERT_EQ(a.cabecalhos.size(), 1u);
  EXPECT_EQ(a.cabecalhos[0].first, "Content-Disposition");
  EXPECT_EQ(a.cabecalhos[0].second, "attachment; filename=\"quelmor-2025-03-02_14h05m.xlsx\"");
  // CR and LF each become one underscore, so the name cannot end the header line.
  http::Resposta e = http::Resposta::emLinha("x", "mapa\r\n.html", "text/html");
  EXPECT_EQ(e.tipo, "text/html");
  EXPECT_EQ(e.cabecalhos[0].second,
            "inline; filename=\"mapa__.html\"; filename*=UTF-8''mapa%0D%0A.html");
}

}  // namespace
