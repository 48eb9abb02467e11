#include "menu/partes_juntas.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "apoio/base_cnpj_teste.hpp"
#include "saida/saida.hpp"

namespace {

using base_cnpj_teste::Roteiro;

// A question of the second part waits until the first has ended; its answer
// comes from the destination, in the parts' order.
TEST(PartesJuntas, TheSecondsQuestionWaitsForTheFirstToEnd) {
  Roteiro roteiro({"sim"});
  std::promise<void> perguntou;
  partes_juntas::executa(
      [&] {
        saida::mostra("primeira: início");
        perguntou.get_future().wait();
        saida::mostra("primeira: fim");
      },
      {[&] {
         saida::mostra("segunda: início");
         perguntou.set_value();
         saida::mostra("segunda: " + saida::pergunta("Continuar?"));
       },
       [] { saida::mostra("cabeçalho da segunda"); },
       {}});
  EXPECT_EQ(roteiro.linhas,
            (std::vector<std::string>{"primeira: início", "primeira: fim", "cabeçalho da segunda",
                                      "segunda: início", "?Continuar?", "segunda: sim"}));
}

// A second part that waits on a question when the first fails is released
// and thrown away, its question never shown.
TEST(PartesJuntas, AFailureOfTheFirstReleasesTheSecondsQuestion) {
  Roteiro roteiro;
  std::promise<void> perguntou;
  bool descartou = false;
  EXPECT_THROW(partes_juntas::executa(
                   [&] {
                     perguntou.get_future().wait();
                     throw std::runtime_error("falhou");
                   },
                   {[&] {
                      perguntou.set_value();
                      saida::pergunta("Continuar?");
                      saida::mostra("não deveria aparecer");
                    },
                    {},
                    [&] { descartou = true; }}),
               std::runtime_error);
  EXPECT_TRUE(roteiro.linhas.empty());
  EXPECT_TRUE(descartou);
}

}  // namespace
