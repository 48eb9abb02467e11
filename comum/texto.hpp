#pragma once
// The text helpers of both programs, one home for all of their parts. Two
// kinds: byte helpers (ASCII blanks and case, splitting, joining, replacing,
// percent decoding, whole files, random tokens), and helpers that follow the
// rules users see (lengths and positions counted in characters, the code
// points of UTF-8 text; full Unicode case mapping; white space as the
// registry tools count it; whole numbers). None of them prints; the two that
// touch the system say how they fail.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace texto {

// ---------------------------------------------------------------- bytes

// The ASCII blanks: space, TAB, LF, VT, FF and CR.
inline constexpr std::string_view kBrancos = " \t\n\v\f\r";
// Which ends of a text a trim takes bytes from.
enum class Pontas { ambas, fim };
// Without the bytes of `quais` (by default the ASCII blanks) at both ends, or
// at the end alone: a copy, or a view into the text.
std::string aparaBrancos(std::string_view s, std::string_view quais = kBrancos,
                         Pontas pontas = Pontas::ambas);
std::string_view aparaBrancosVista(std::string_view s, std::string_view quais = kBrancos,
                                   Pontas pontas = Pontas::ambas);
// A decimal digit, "0" to "9".
inline bool ehDigito(char c) { return c >= '0' && c <= '9'; }
// An ASCII letter or decimal digit.
inline bool ehAlfanumericoAscii(char c) {
  return ehDigito(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The decimal digits of the text, in order; every other byte left out.
std::string soDigitos(std::string_view s);
// ASCII letters lower-cased / upper-cased; every other byte unchanged.
std::string minusculasAscii(std::string_view s);
std::string maiusculasAscii(std::string_view s);
// True when every byte is below 0x80.
bool soAscii(std::string_view s);
// The pieces of s between the separators (n separators give n + 1 pieces,
// empty ones included).
std::vector<std::string> divide(std::string_view s, char separador);
// The pieces joined, in one allocation ("a" + b + "c" without temporaries).
template <class... Partes>
std::string concatena(const Partes&... partes) {
  const std::array<std::string_view, sizeof...(Partes)> vistas = {std::string_view(partes)...};
  std::size_t n = 0;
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
// Every occurrence of `de` (not empty) replaced by `para`, left to right.
std::string substituiTodos(std::string texto, std::string_view de, std::string_view para);
// True when the text holds `parte`.
inline bool contem(std::string_view texto, std::string_view parte) {
  return texto.find(parte) != std::string_view::npos;
}
// Decodes "%XX" escapes (hexadecimal digits of either case); with
// `maisEspaco` a "+" becomes a blank. A malformed escape stays as written.
std::string decodificaPercentual(std::string_view texto, bool maisEspaco);
// Percent-encoding: every byte that is no ASCII letter or digit and not one
// of `livres` becomes "%XX" with upper-case hexadecimal digits.
std::string codificaPercentual(std::string_view texto, std::string_view livres);
// The characters besides letters and digits that a URL carries as they are
// (RFC 3986 "unreserved").
inline constexpr std::string_view kLivresUrl = "-._~";
// Where escaped text goes, which says what becomes a character reference
// besides "&", "<" and ">" (always "&amp;", "&lt;", "&gt;").
enum class Marcacao {
  html,         // '"' and "'" too ("&quot;", "&#39;"): a page's text or attribute value
  textoXml,     // nothing more; the control characters that XML 1.0 forbids are dropped
  atributoXml,  // TAB, LF and CR too ("&#9;", "&#10;", "&#13;"), which an attribute value
                // would give back as blanks; the forbidden controls are dropped
};
// The text with the characters that markup reads written as references.
std::string escapaMarcacao(std::string_view texto, Marcacao destino);
// The whole content of a file, as bytes; nullopt when it cannot be opened or
// read (a folder among them).
std::optional<std::string> leArquivo(const std::filesystem::path& caminho);
// `bytes` bytes (by default 10) from the system's secure random source, as
// lower-case hexadecimal digits, two a byte. Throws std::runtime_error when
// the source fails.
std::string tokenAleatorio(std::size_t bytes = 10);

// ------------------------------------------------------------ characters

// True when the bytes are well-formed UTF-8 (no overlong form, surrogate or
// value past U+10FFFF; NUL is a character like any other).
bool utf8Valido(std::string_view s);
// Number of characters (code points) of UTF-8 text.
std::size_t tamanho(std::string_view s);
// The characters from position ini (from 0) on, at most n of them.
std::string sub(std::string_view s, std::size_t ini, std::size_t n = std::string_view::npos);
// The longest start of UTF-8 text of at most `bytes` bytes that ends between
// two characters, never inside one (the whole text when it fits).
std::string_view inicioAte(std::string_view s, std::size_t bytes);
// Full Unicode case mapping of the root locale (ß becomes SS); invalid UTF-8
// becomes U+FFFD.
std::string maiusculas(std::string_view s);
std::string minusculas(std::string_view s);
// UTF-8 to code points (an invalid sequence gives U+FFFD) and back (a value
// that is no code point is dropped).
std::u32string paraU32(std::string_view utf8);
std::string paraUtf8(std::u32string_view texto);
// True for a white-space character as the registry tools' scripting language
// counts it: the ASCII controls 9-13 and 28-31, the blank, and every Unicode
// space separator, line and paragraph separator (no-break space too).
bool ehEspaco(int32_t c);
// Without white space at both ends: a copy, or a view into the text.
std::string apara(std::string_view s);
std::string_view aparaVista(std::string_view s);
std::u32string_view aparaVista(std::u32string_view s);
// The first word of the text (words are separated by white space).
std::string primeiraPalavra(std::string_view s);
// Every run of two or more white-space characters becomes one blank.
std::string colapsaEspacos(std::string_view s);
// Compatibility decomposition (NFKD), then only printable ASCII kept,
// then upper-cased: accents go, other non-ASCII characters vanish.
std::string normalizaAscii(std::string_view s);
// How a whole number is written, for `inteiro`.
enum class Escrita {
  usuario,   // comSinal with white space (ehEspaco) around
  comSinal,  // an optional sign, then decimal digits with single "_" between them
  digitos,   // decimal digits only: no sign, blank or "_"
};
// What a value past the range of int64_t gives: the limit (a magnitude past
// INT64_MAX reads as INT64_MAX, with its sign), or nullopt.
enum class Excesso { satura, recusa };
// The one reader of whole numbers in text. nullopt when the text is not
// written as `escrita` says (an empty text among them) or, with
// Excesso::recusa, when its value is past int64_t.
std::optional<int64_t> inteiro(std::string_view s, Escrita escrita = Escrita::usuario,
                               Excesso excesso = Excesso::satura);
// A number's text with "." between groups of three digits of its integer
// part, counted from the right; a leading "-" stays in front ("-1234,5" gives
// "-1.234,5"). The integer part ends at the first character that is no digit.
std::string agrupaMilhares(std::string_view numero);

}  // namespace texto
