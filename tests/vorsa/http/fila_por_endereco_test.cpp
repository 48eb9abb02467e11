// The line that goes round by client address: one address's many items
// never pass another's one, an address that may not go now keeps its turn,
// and items taken out of the middle leave the others in order.
#include "http/fila_por_endereco.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Fila = http::FilaPorEndereco<std::string>;

// Puts each "A1" as item "A1" of address "A".
void poe(Fila& f, const std::vector<std::string>& itens) {
  for (const std::string& i : itens) {
    f.poe(i.substr(0, 1), i);
  }
}

std::vector<std::string> tiraTodos(Fila& f) {
  std::vector<std::string> r;
  // With no condition given, an empty optional means that nothing is left, which ends the loop.
  while (std::optional<std::string> i = f.tira()) {
    r.push_back(*i);
  }
  return r;
}

// In the first case A1 goes out and A moves behind B, so B1 passes A2 and A3, which came earlier;
// then A is alone and drains in order.
TEST(FilaPorEndereco, AddressesTakeTurnsInTheOrderTheyCame) {
  struct Caso {
    std::vector<std::string> chegada;
    std::vector<std::string> saida;
  };
  const Caso casos[] = {
      {{"A1", "A2", "A3", "B1"}, {"A1", "B1", "A2", "A3"}},
      {{"A1", "A2", "B1", "C1", "A3", "B2"}, {"A1", "B1", "C1", "A2", "B2", "A3"}},
      {{"B1", "A1", "A2", "A3", "A4"}, {"B1", "A1", "A2", "A3", "A4"}},
      {{"A1"}, {"A1"}},
      {{}, {}},
  };
  for (const Caso& c : casos) {
    Fila f;
    poe(f, c.chegada);
    EXPECT_EQ(f.tamanho(), c.chegada.size());
    EXPECT_EQ(tiraTodos(f), c.saida);
    EXPECT_TRUE(f.vazia());
  }
}

// Taking A1 empties A's line, so A loses its place. A2 then joins behind B, which is still
// waiting: B1, A2, and only then B2.
TEST(FilaPorEndereco, AnAddressThatCameBackAfterItsLineEmptiedTakesTheLastTurn) {
  Fila f;
  poe(f, {"A1", "B1", "B2"});
  EXPECT_EQ(f.tira(), "A1");
  poe(f, {"A2"});
  EXPECT_EQ(tiraTodos(f), (std::vector<std::string>{"B1", "A2", "B2"}));
}

TEST(FilaPorEndereco, AnAddressThatMayNotGoKeepsItsTurn) {
  Fila f;
  poe(f, {"A1", "A2", "B1", "C1", "B2"});
  const std::set<std::string> presas = {"A"};
  // The set holds std::string and has no transparent comparison, so the view must be made into a
  // string for the lookup.
  auto pode = [&presas](std::string_view e) { return !presas.contains(std::string(e)); };
  EXPECT_EQ(f.tira(pode), "B1");
  EXPECT_EQ(f.tira(pode), "C1");
  EXPECT_EQ(f.tira(pode), "B2");
  // Here an empty result does not mean an empty line: A1 and A2 are still waiting, but their
  // address may not go.
  EXPECT_EQ(f.tira(pode), std::nullopt);
  EXPECT_EQ(f.tamanho(), 2u);
  EXPECT_EQ(tiraTodos(f), (std::vector<std::string>{"A1", "A2"}));
}

TEST(FilaPorEndereco, ItemsTakenOutOfTheMiddleLeaveTheOthersInOrder) {
  Fila f;
  poe(f, {"A1", "B1", "A2", "C1", "A3"});
  // The items taken out come back in order, and C, left with none, drops out of the round: the
  // listing below shows only A and B.
  std::vector<std::string> fora =
      f.retira([](const std::string& i) { return i == "A2" || i == "C1"; });
  EXPECT_EQ(fora, (std::vector<std::string>{"A2", "C1"}));
  EXPECT_EQ(f.tamanho(), 3u);
  std::vector<std::string> linhas;
  f.porEndereco([&](std::string_view e, const std::deque<std::string>& itens) {
    linhas.push_back(std::string(e) + ":" + std::to_string(itens.size()));
  });
  EXPECT_EQ(linhas, (std::vector<std::string>{"A:2", "B:1"}));
  EXPECT_EQ(tiraTodos(f), (std::vector<std::string>{"A1", "B1", "A3"}));
}

}  // namespace
