/*
 * Trims, splits, converts and changes the case of text, reads a whole file and makes random
 * tokens. The Unicode helpers decode UTF-8 through ICU's macros and strings, while the Ascii ones
 * go byte by byte and leave bytes from 0x80 up as they are. Trimming and splitting return views
 * into the caller's text, which must outlive them; case changes and conversions build new strings.
 */
#include "util_texto.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>

#include "erro.hpp"

namespace util_texto {

// The range stops at U+200A, so the zero-width space U+200B is not white space here.
bool espaco(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

namespace {

// Length in bytes and value of the last code point of a UTF-8 text; a broken
// sequence gives U+FFFD.
std::pair<size_t, char32_t> ultimoCaractere(std::string_view texto) {
  const auto* s = reinterpret_cast<const uint8_t*>(texto.data());
  auto i = static_cast<int32_t>(texto.size());
  UChar32 c;
  U8_PREV(s, 0, i, c);
  // U8_PREV moved i back to the start of the character, so the rest is its length: "aé" has 3
  // bytes, i ends at 1 and the length is 2.
  return {texto.size() - static_cast<size_t>(i), c < 0 ? U'\uFFFD' : static_cast<char32_t>(c)};
}

// The same for the first code point.
std::pair<size_t, char32_t> primeiroCaractere(std::string_view texto) {
  const auto* s = reinterpret_cast<const uint8_t*>(texto.data());
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, static_cast<int32_t>(texto.size()), c);
  return {static_cast<size_t>(i), c < 0 ? U'\uFFFD' : static_cast<char32_t>(c)};
}

bool espacoAscii(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

icu::UnicodeString unicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

}  // namespace

// Works on whole characters because a single byte can mislead: "à" is C3 A0, and its last byte
// alone would look like the no-break space 0xA0. A broken sequence reads as U+FFFD, which is no
// white space, so trimming stops there.
std::string_view apara(std::string_view texto) {
  while (!texto.empty()) {
    auto [n, c] = primeiroCaractere(texto);
    if (!espaco(c)) {
      break;
    }
    texto.remove_prefix(n);
  }
  while (!texto.empty()) {
    auto [n, c] = ultimoCaractere(texto);
    if (!espaco(c)) {
      break;
    }
    texto.remove_suffix(n);
  }
  return texto;
}

std::u32string_view apara(std::u32string_view texto) {
  while (!texto.empty() && espaco(texto.front())) {
    texto.remove_prefix(1);
  }
  while (!texto.empty() && espaco(texto.back())) {
    texto.remove_suffix(1);
  }
  return texto;
}

std::string_view aparaAscii(std::string_view texto) {
  while (!texto.empty() && espacoAscii(texto.front())) {
    texto.remove_prefix(1);
  }
  while (!texto.empty() && espacoAscii(texto.back())) {
    texto.remove_suffix(1);
  }
  return texto;
}

// An empty text counts as ASCII. Without the cast, bytes from 0x80 up would be negative where char
// is signed and would pass the test.
bool soAscii(std::string_view texto) {
  return std::all_of(texto.begin(), texto.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string minusculasAscii(std::string_view texto) {
  std::string saida(texto);
  for (char& c : saida) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return saida;
}

std::string maiusculasAscii(std::string_view texto) {
  std::string saida(texto);
  for (char& c : saida) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return saida;
}

// The root locale keeps the result the same whatever the locale of the machine.
std::string minusculas(std::string_view utf8) {
  std::string saida;
  unicode(utf8).toLower(icu::Locale::getRoot()).toUTF8String(saida);
  return saida;
}

// The result can be longer than the input: "ß" becomes "SS".
std::string maiusculas(std::string_view utf8) {
  std::string saida;
  unicode(utf8).toUpper(icu::Locale::getRoot()).toUTF8String(saida);
  return saida;
}

std::u32string paraU32(std::string_view utf8) {
  std::u32string saida;
  // A code point takes at least one byte, so the byte count is enough room.
  saida.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  auto n = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    saida.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return saida;
}

std::string paraUtf8(std::u32string_view texto) {
  std::string saida;
  saida.reserve(texto.size());
  for (char32_t c : texto) {
    uint8_t buf[4];
    int32_t n = 0;
    // Reset for each character, since U8_APPEND only ever sets it, as for a surrogate or a value
    // above 0x10FFFF.
    UBool erro = false;
    U8_APPEND(buf, n, 4, static_cast<UChar32>(c), erro);
    if (!erro) {
      saida.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
  }
  return saida;
}

std::vector<std::string_view> divide(std::string_view texto, char separador) {
  std::vector<std::string_view> pecas;
  size_t inicio = 0;
  while (true) {
    size_t fim = texto.find(separador, inicio);
    if (fim == std::string_view::npos) {
      // Reached even when nothing is left, so an empty text gives one empty piece. For "a;" the
      // search restarts at 2, the end of the text, and adds "".
      pecas.push_back(texto.substr(inicio));
      return pecas;
    }
    pecas.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
}

std::string leArquivo(const std::filesystem::path& caminho) {
  std::ifstream arquivo(caminho, std::ios::binary);
  std::error_code e;
  // Opening a directory can succeed on Linux, so it is tested apart; the error_code form returns
  // false instead of throwing.
  if (!arquivo || std::filesystem::is_directory(caminho, e)) {
    throw erro::Erro(caminho.string() + ": não foi possível ler o arquivo");
  }
  std::string bytes((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
  if (arquivo.bad()) {
    throw erro::Erro(caminho.string() + ": não foi possível ler o arquivo");
  }
  return bytes;
}

std::string tokenAleatorio(size_t bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device fonte;
  std::string token;
  token.reserve(2 * bytes);
  while (token.size() < 2 * bytes) {
    uint32_t v = fonte();
    // Each draw gives four bytes, lowest first, with the high digit before the low one: 0x12345678
    // becomes "78563412". The size test drops what is left of the last draw, so 6 bytes take two
    // draws and use half of the second.
    for (int k = 0; k < 4 && token.size() < 2 * bytes; ++k) {
      token.push_back(kHex[(v >> (8 * k + 4)) & 0xf]);
      token.push_back(kHex[(v >> (8 * k)) & 0xf]);
    }
  }
  return token;
}

}  // namespace util_texto
