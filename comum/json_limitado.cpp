#include "comum/json_limitado.hpp"

namespace json_limitado {

namespace {

// Thrown by the parser's callback to stop at the first value too deep.
struct AninhadoDemais {};

template <class Json>
LeituraDe<Json> leComo(std::string_view texto, int niveis) {
  auto limita = [niveis](int profundidade, typename Json::parse_event_t, Json&) {
    if (profundidade > niveis) {
      throw AninhadoDemais{};
    }
    return true;
  };
  LeituraDe<Json> r;
  try {
    r.valor = Json::parse(texto, limita, false);
  } catch (const AninhadoDemais&) {
    return {nullptr, Falha::aninhadoDemais};
  }
  if (r.valor.is_discarded()) {
    return {nullptr, Falha::naoEJson};
  }
  return r;
}

}  // namespace

Leitura le(std::string_view texto, int niveis) { return leComo<nlohmann::json>(texto, niveis); }

LeituraDe<nlohmann::ordered_json> leOrdenado(std::string_view texto, int niveis) {
  return leComo<nlohmann::ordered_json>(texto, niveis);
}

}  // namespace json_limitado
