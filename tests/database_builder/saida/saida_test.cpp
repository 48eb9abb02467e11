/*
 * Installs a recording destination, calls the output and prompt functions and compares the lines
 * it collected, then checks the shape of the clock text and the status that the stop exception
 * carries.
 */
#include "saida/saida.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace {

class Gravador : public saida::Destino {
 public:
  std::vector<std::string> linhas;
  void mostra(const std::string& texto) override { linhas.push_back(texto); }
  std::string pergunta(const std::string& mensagem, bool) override {
    linhas.push_back("?" + mensagem);
    return "y";
  }
};

}  // namespace

TEST(Saida, JoinsValuesWithABlankAndRoutesToTheDestination) {
  Gravador g;
  saida::defineDestino(&g);
  saida::mostra("Qtde de sócios:", 42);
  EXPECT_EQ(saida::pergunta("Continuar (y/n)?"), "y");
  // g is a local, so the destination is cleared before it goes out of scope, and before the ASSERT
  // below, which can leave the function early.
  saida::defineDestino(nullptr);
  ASSERT_EQ(g.linhas.size(), 2u);
  EXPECT_EQ(g.linhas[0], "Qtde de sócios: 42");
  EXPECT_EQ(g.linhas[1], "?Continuar (y/n)?");
}

TEST(Saida, TimeHasTheAsctimeForm) {
  std::string t = saida::agora();
  EXPECT_EQ(t.size(), 24u);
  EXPECT_TRUE(std::regex_match(
      t, std::regex(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 123]\d \d\d:\d\d:\d\d \d{4})")))
      << t;
}

TEST(Saida, StopCarriesItsStatus) {
  try {
    saida::para(3);
  } catch (const saida::Parada& p) {
    EXPECT_EQ(p.status, 3);
  }
}
