#pragma once
// The text helpers of the build tool, in one place: white space and trimming
// as the registry's scripting tools count them, ASCII and Unicode case,
// UTF-8 and latin-1 conversions, splitting, whole-file reads and random
// tokens. Nothing here prints; the only failures are exceptions of erro.hpp.
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace util_texto {

// White space as the registry tools' scripting language counts it: the ASCII
// controls tab to carriage return, the four separators 0x1C-0x1F, the blank,
// and every Unicode space separator, line and paragraph separator (no-break
// space too).
bool espaco(char32_t c);

// The text without white space (espaco) at both ends; UTF-8 in and out.
std::string_view apara(std::string_view texto);
std::u32string_view apara(std::u32string_view texto);

// The text without the ASCII white space " \t\n\r\v\f" at both ends.
std::string_view aparaAscii(std::string_view texto);

// True when every byte is below 0x80.
bool soAscii(std::string_view texto);

// Only the letters A-Z and a-z change.
std::string minusculasAscii(std::string_view texto);
std::string maiusculasAscii(std::string_view texto);

// Full Unicode case mapping of the root locale; invalid UTF-8 becomes U+FFFD.
std::string minusculas(std::string_view utf8);
std::string maiusculas(std::string_view utf8);

// UTF-8 to code points (an invalid sequence gives U+FFFD) and back (a value
// that is no code point is dropped).
std::u32string paraU32(std::string_view utf8);
std::string paraUtf8(std::u32string_view texto);

// Appends latin-1 bytes as UTF-8.
inline void acrescentaLatin1(std::string& saida, const char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && static_cast<unsigned char>(p[j]) < 0x80) {
      ++j;
    }
    saida.append(p + i, j - i);
    i = j;
    while (i < n && static_cast<unsigned char>(p[i]) >= 0x80) {
      auto c = static_cast<unsigned char>(p[i]);
      saida.push_back(static_cast<char>(0xc0 | (c >> 6)));
      saida.push_back(static_cast<char>(0x80 | (c & 0x3f)));
      ++i;
    }
  }
}

// The pieces joined, in one allocation ("a" + b + "c" without temporaries).
template <class... Partes>
std::string concatena(const Partes&... partes) {
  const std::array<std::string_view, sizeof...(Partes)> vistas = {std::string_view(partes)...};
  size_t n = 0;
  for (std::string_view v : vistas) {
    n += v.size();
  }
  std::string saida;
  saida.reserve(n);
  for (std::string_view v : vistas) {
    saida.append(v);
  }
  return saida;
}

// The text split at every `separador`, every piece kept ("a;;b;" gives "a",
// "", "b", "").
std::vector<std::string_view> divide(std::string_view texto, char separador);

// The whole file as bytes. Throws erro::Erro naming the file when it cannot
// be read.
std::string leArquivo(const std::filesystem::path& caminho);

// `bytes` bytes of the system's random source as lower-case hexadecimal
// (two characters a byte).
std::string tokenAleatorio(size_t bytes);

}  // namespace util_texto
