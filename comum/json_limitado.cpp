#include "comum/json_limitado.hpp"

namespace json_limitado {

namespace {

// Thrown by the parser's callback to stop at the first value too deep.
struct AninhadoDemais {};

}  // namespace

Leitura le(std::string_view texto, int niveis) {
  auto limita = [niveis](int profundidade, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (profundidade > niveis) {
      throw AninhadoDemais{};
    }
    return true;
  };
  Leitura r;
  try {
    r.valor = nlohmann::json::parse(texto, limita, false);
  } catch (const AninhadoDemais&) {
    return {nullptr, Falha::aninhadoDemais};
  }
  if (r.valor.is_discarded()) {
    return {nullptr, Falha::naoEJson};
  }
  return r;
}

}  // namespace json_limitado
