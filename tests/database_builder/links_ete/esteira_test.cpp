/*
 * Sends numbered batches through a pipeline of worker threads and one writer, then checks what the
 * writer received. Order, the passing on of failures and early destruction are each tested.
 * Results are compared after termina, or after the pipeline is destroyed.
 */
#include "links_ete/esteira.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(Esteira, WritesResultsInTheOrderTheBatchesWereSent) {
  for (int trabalhadores : {1, 3, 8}) {
    SCOPED_TRACE(trabalhadores);
    std::vector<int> gravados;
    Esteira<int, std::vector<int>> esteira(
        trabalhadores, 4,
        [](int& lote) {
          // Uneven work so that later batches often finish first.
          volatile long soma = 0;
          for (long i = 0; i < (lote % 7) * 20000; ++i) {
            soma = soma + i;
          }
          return std::vector<int>{lote, lote};
        },
        [&gravados](std::vector<int>& r) { gravados.insert(gravados.end(), r.begin(), r.end()); });
    for (int i = 0; i < 300; ++i) {
      esteira.envia(i);
    }
    // Waits for the pending results; comparing before this would miss some.
    esteira.termina();
    std::vector<int> esperado;
    for (int i = 0; i < 300; ++i) {
      esperado.push_back(i);
      esperado.push_back(i);
    }
    EXPECT_EQ(gravados, esperado);
  }
}

TEST(Esteira, TheFirstFailureStopsThePipelineAndIsThrownToTheSender) {
  struct Caso {
    std::string onde;
    int loteRuim;
  };
  for (const Caso& c : {Caso{"trabalhador", 40}, Caso{"escritor", 60}}) {
    SCOPED_TRACE(c.onde);
    int gravados = 0;
    Esteira<int, int> esteira(
        3, 4,
        [&c](int& lote) {
          if (c.onde == "trabalhador" && lote == c.loteRuim) {
            throw std::runtime_error("falha no lote " + std::to_string(lote));
          }
          return lote;
        },
        [&c, &gravados](int& r) {
          if (c.onde == "escritor" && r == c.loteRuim) {
            throw std::runtime_error("falha no lote " + std::to_string(r));
          }
          ++gravados;
        });
    std::string mensagem;
    // The failure may surface in a later envia or only in termina, so both are inside the try.
    try {
      for (int i = 0; i < 1000; ++i) {
        esteira.envia(i);
      }
      esteira.termina();
    } catch (const std::runtime_error& e) {
      mensagem = e.what();
    }
    EXPECT_EQ(mensagem, "falha no lote " + std::to_string(c.loteRuim));
    // Order bounds the count: if batch 40 fails, only 0 to 39 can have been written, at most 40
    // results.
    EXPECT_LE(gravados, c.loteRuim);
  }
}

TEST(Esteira, StopsCleanlyWhenTheSenderGivesUp) {
  // Declared outside the inner block because the writer may still use it while the pipeline is
  // being destroyed.
  int gravados = 0;
  {
    Esteira<int, int> esteira(
        2, 2, [](int& lote) { return lote; }, [&gravados](int&) { ++gravados; });
    esteira.envia(1);
    esteira.envia(2);
  }  // destroyed without termina(), as when the reader throws
  EXPECT_LE(gravados, 2);
}

}  // namespace
