/*
 * Turns UTF-8 source text into one byte per character and wraps field values in quotes;
 * acrescentaCampo copies bytes as they come, so text is converted before it is quoted.
 */
#include "texto.hpp"

#include <stdexcept>

namespace gera_amostra {

std::string paraLatin1(std::string_view utf8) {
  std::string saida;
  saida.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      saida.push_back(static_cast<char>(c));
      continue;
    }
    // Only two-byte sequences reach U+00FF.
    if ((c & 0xE0) != 0xC0 || i + 1 >= utf8.size()) {
      throw std::invalid_argument("texto fora de latin-1: " + std::string(utf8));
    }
    auto d = static_cast<unsigned char>(utf8[i + 1]);
    if ((d & 0xC0) != 0x80) {
      throw std::invalid_argument("UTF-8 malformado: " + std::string(utf8));
    }
    // "Ç" is C3 87, which gives (3 << 6) | 7 = 199, or 0xC7.
    unsigned cp = ((c & 0x1Fu) << 6) | (d & 0x3Fu);
    // Below 0x80 means an overlong form: C1 81 would decode to 0x41, a second spelling of "A".
    if (cp < 0x80 || cp > 0xFF) {
      throw std::invalid_argument("texto fora de latin-1: " + std::string(utf8));
    }
    saida.push_back(static_cast<char>(cp));
    ++i;
  }
  return saida;
}

void acrescentaCampo(std::string& linha, std::string_view valor) {
  linha.push_back('"');
  for (char c : valor) {
    if (c == '"') {
      linha.push_back('"');
    }
    linha.push_back(c);
  }
  linha.push_back('"');
}

}  // namespace gera_amostra
