#pragma once
// JSON from outside the program (a peer's answer, a posted body) read with a
// cap on its nesting, so that a hostile document cannot grow a deep tree: the
// text is measured first, in one pass that decodes nothing, and text that
// nests deeper than the cap is refused before any of it is decoded.
#include <cstddef>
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

// What one pass over JSON text tells, decoding nothing: its deepest nesting
// (the most arrays and objects open at once, counted from the brackets
// outside texts, in text that is no JSON too: "[1]" nests 1 deep, "7" 0), an
// upper bound of the number of its values, and whether it holds a NUL byte.
struct Medida {
  std::size_t profundidade = 0;
  std::size_t valores = 0;
  bool nul = false;
};
Medida mede(std::string_view texto);

// Parses `texto`. Text that nests deeper than `niveis` (as mede counts) fails
// whole with aninhadoDemais, whether or not it is JSON; other text that is
// no JSON (a NUL byte in it among them) fails with naoEJson. Never throws on
// bad input.
Leitura le(std::string_view texto, int niveis);
// The same into an ordered_json, whose members keep the order of the text.
LeituraDe<nlohmann::ordered_json> leOrdenado(std::string_view texto, int niveis);
// The same for text already measured (`medida` is mede(texto)), for a
// caller that acts on the measure before anything is decoded.
LeituraDe<nlohmann::ordered_json> leOrdenado(std::string_view texto, int niveis,
                                             const Medida& medida);

}  // namespace json_limitado
