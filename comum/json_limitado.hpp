#pragma once
// JSON from outside the program (a peer's answer, a posted body) read with a
// cap on its nesting, so that a hostile document cannot grow a deep tree: the
// reading stops at the first value nested deeper than the cap.
#include <nlohmann/json.hpp>
#include <string_view>

namespace json_limitado {

enum class Falha { nenhuma, naoEJson, aninhadoDemais };

template <class Json>
struct LeituraDe {
  Json valor;  // null unless falha is nenhuma
  Falha falha = Falha::nenhuma;
};
using Leitura = LeituraDe<nlohmann::json>;

// Parses `texto`. A value enclosed by more than `niveis` arrays and objects
// (the top value is enclosed by none, its members by one) makes the whole
// document fail with aninhadoDemais; text that is no JSON fails with
// naoEJson. Never throws on bad input.
Leitura le(std::string_view texto, int niveis);
// The same into an ordered_json, whose members keep the order of the text.
LeituraDe<nlohmann::ordered_json> leOrdenado(std::string_view texto, int niveis);

}  // namespace json_limitado
