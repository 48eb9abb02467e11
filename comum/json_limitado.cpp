/*
 * Measures JSON text in one scan and passes it to the nlohmann parser only once the depth and NUL
 * checks succeed. The reading functions share one template and differ in the JSON type built and
 * in who supplies the measure.
 */
#include "comum/json_limitado.hpp"

namespace json_limitado {

Medida mede(std::string_view texto) {
  Medida m;
  // Each further value follows an opening bracket or a comma: "[1,2]" gives 3, while "[]" gives 2
  // for its single value.
  m.valores = 1;
  std::size_t profundidade = 0;
  bool emTexto = false;
  bool escape = false;
  for (char c : texto) {
    if (c == '\0') {
      m.nul = true;
      continue;
    }
    if (emTexto) {
      if (escape) {
        escape = false;
      } else if (c == '\\') {
        escape = true;
      } else if (c == '"') {
        emTexto = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        emTexto = true;
        break;
      case '[':
      case '{':
        ++profundidade;
        ++m.valores;
        if (profundidade > m.profundidade) {
          m.profundidade = profundidade;
        }
        break;
      case ']':
      case '}':
        // The count is unsigned, so a stray closing bracket would wrap it; "][" measures 1.
        if (profundidade > 0) {
          --profundidade;
        }
        break;
      case ',':
        ++m.valores;
        break;
      default:
        break;
    }
  }
  return m;
}

namespace {

template <class Json>
LeituraDe<Json> leComo(std::string_view texto, int niveis, const Medida& medida) {
  // A negative cap is refused before the cast, which would turn it into a huge one.
  if (niveis < 0 || medida.profundidade > static_cast<std::size_t>(niveis)) {
    return {nullptr, Falha::aninhadoDemais};
  }
  // The parser would take a NUL byte for the end of a C string; here it is
  // simply no JSON.
  if (medida.nul) {
    return {nullptr, Falha::naoEJson};
  }
  LeituraDe<Json> r;
  // With false, bad text yields a discarded value instead of an exception.
  r.valor = Json::parse(texto, nullptr, false);
  if (r.valor.is_discarded()) {
    return {nullptr, Falha::naoEJson};
  }
  return r;
}

}  // namespace

Leitura le(std::string_view texto, int niveis) {
  return leComo<nlohmann::json>(texto, niveis, mede(texto));
}

LeituraDe<nlohmann::ordered_json> leOrdenado(std::string_view texto, int niveis) {
  return leComo<nlohmann::ordered_json>(texto, niveis, mede(texto));
}

LeituraDe<nlohmann::ordered_json> leOrdenado(std::string_view texto, int niveis,
                                             const Medida& medida) {
  return leComo<nlohmann::ordered_json>(texto, niveis, medida);
}

}  // namespace json_limitado
