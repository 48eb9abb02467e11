/*
 * Checks a JSON reader that takes a limit on nesting and answers with a value and a failure code.
 * One test runs a table of texts through json_limitado::le, the other checks that leOrdenado keeps
 * the order of members and reports the same kinds of failure.
 */
#include "comum/json_limitado.hpp"

#include <gtest/gtest.h>

namespace {

TEST(JsonLimitado, RefusesTheWholeDocumentPastTheCap) {
  using json_limitado::Falha;
  struct Caso {
    std::string texto;
    int niveis;
    Falha falha;
  };
  // Objects and arrays each count as one level and a bare value as none: {"a": [1]} has two, so it
  // fails with a cap of 1 and passes with 2.
  const Caso casos[] = {
      {R"({"a": 1})", 1, Falha::nenhuma},
      {R"({"a": [1]})", 1, Falha::aninhadoDemais},
      {R"({"a": [1]})", 2, Falha::nenhuma},
      {R"({"ok": 1, "fundo": [[[[[1]]]]]})", 4, Falha::aninhadoDemais},
      {"7", 0, Falha::nenhuma},
      {"[1]", 0, Falha::aninhadoDemais},
      {std::string(100000, '[') + std::string(100000, ']'), 32, Falha::aninhadoDemais},
      {"{\"a\": ", 4, Falha::naoEJson},
      {"", 4, Falha::naoEJson},
      {"<html>", 4, Falha::naoEJson},
      // The depth is measured before anything is decoded: text that is no
      // JSON fails for its depth too, and closings do not hide openings.
      {"<html>" + std::string(40, '['), 32, Falha::aninhadoDemais},
      {"]]]]" + std::string(33, '['), 32, Falha::aninhadoDemais},
      {"[\"" + std::string(40, '[') + "\"]", 1, Falha::nenhuma},  // brackets in a text
      {std::string("[1,\0 2]", 7), 4, Falha::naoEJson},
  };
  for (const Caso& c : casos) {
    json_limitado::Leitura l = json_limitado::le(c.texto, c.niveis);
    EXPECT_EQ(l.falha, c.falha) << c.texto.substr(0, 40);
    // A refused text must leave no partial value behind.
    if (c.falha != Falha::nenhuma) {
      EXPECT_TRUE(l.valor.is_null()) << c.texto.substr(0, 40);
    }
  }
  // Object, array and inner object make three levels, exactly the cap, so the limit is inclusive.
  EXPECT_EQ(json_limitado::le(R"({"a": [1, {"b": "c"}]})", 3).valor,
            nlohmann::json::parse(R"({"a": [1, {"b": "c"}]})"));
}

TEST(JsonLimitado, TheOrderedReadingKeepsTheMembersInTheOrderOfTheText) {
  using json_limitado::Falha;
  json_limitado::LeituraDe<nlohmann::ordered_json> l =
      json_limitado::leOrdenado(R"({"z": 1, "a": {"y": 2, "b": 3}})", 2);
  EXPECT_EQ(l.falha, Falha::nenhuma);
  EXPECT_EQ(l.valor.dump(), R"({"z":1,"a":{"y":2,"b":3}})");
  EXPECT_EQ(json_limitado::leOrdenado(R"({"a": [[1]]})", 2).falha, Falha::aninhadoDemais);
  EXPECT_EQ(json_limitado::leOrdenado("{", 2).falha, Falha::naoEJson);
}

}  // namespace
