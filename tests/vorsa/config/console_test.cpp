/*
 * Checks the console functions by capturing what they write and comparing it byte for byte. Google
 * Test's own capture shows what reaches the real stdout and stderr, while console::Captura takes
 * the place of those streams so that nesting, flushing and concurrent writers can be examined.
 */
#include "config/console.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

TEST(Console, LinesReachTheirOwnStreamWithALineBreak) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  console::linha("pasta de trabalho /x");
  console::erro("Erro.");
  // An empty line still writes its line break, so saida ends in two of them.
  console::linha("");
  const std::string saida = testing::internal::GetCapturedStdout();
  const std::string erros = testing::internal::GetCapturedStderr();
  EXPECT_EQ(saida, "pasta de trabalho /x\n\n");
  EXPECT_EQ(erros, "Erro.\n");
}

TEST(Console, CaptureCollectsInsteadOfTheStreamsAndNests) {
  testing::internal::CaptureStdout();
  {
    console::Captura fora;
    console::linha("a");
    {
      // The inner capture takes both streams until its scope ends; fora then collects again, so it
      // holds a and d but neither b nor c.
      console::Captura dentro;
      console::linha("b");
      console::erro("c");
      EXPECT_EQ(dentro.saida(), "b\n");
      EXPECT_EQ(dentro.erros(), "c\n");
    }
    console::linha("d");
    EXPECT_EQ(fora.saida(), "a\nd\n");
    EXPECT_EQ(fora.erros(), "");
  }
  console::linha("e");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "e\n");
}

TEST(Console, StreamsHandOnEachEndedLineAndTheRestOnFlush) {
  console::Captura captura;
  std::ostream& saida = console::fluxoSaida();
  saida << "uso: vorsa [-h]\n"
        << "vorsa: error: ";
  // The unfinished "vorsa: error: " is held back until x and a line break complete it.
  EXPECT_EQ(captura.saida(), "uso: vorsa [-h]\n");
  saida << "x" << '\n';
  EXPECT_EQ(captura.saida(), "uso: vorsa [-h]\nvorsa: error: x\n");
  saida << "Pressione Enter" << std::flush;
  EXPECT_EQ(captura.saida(), "uso: vorsa [-h]\nvorsa: error: x\nPressione Enter");
  console::fluxoErro() << "Erro." << std::endl;
  EXPECT_EQ(captura.erros(), "Erro.\n");
}

TEST(Console, LinesOfManyThreadsNeverMix) {
  console::Captura captura;
  // Each line carries its thread's digit, 0 to 7, at both ends: the size must be 4002 and the
  // first and last characters equal, which a line cut by another thread would break.
  const std::string longa(4000, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &longa] {
      for (int i = 0; i < 200; ++i) {
        console::linha(std::to_string(t) + longa + std::to_string(t));
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  const std::string saida = captura.saida();
  size_t inicio = 0;
  int linhas = 0;
  while (inicio < saida.size()) {
    const size_t fim = saida.find('\n', inicio);
    ASSERT_NE(fim, std::string::npos);
    const std::string linha = saida.substr(inicio, fim - inicio);
    ASSERT_EQ(linha.size(), longa.size() + 2);
    EXPECT_EQ(linha.front(), linha.back());
    inicio = fim + 1;
    ++linhas;
  }
  EXPECT_EQ(linhas, 8 * 200);
}
