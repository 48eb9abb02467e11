#pragma once
// The text helpers of the server, one home for all of its parts. Two kinds:
// byte helpers (ASCII blanks and case, splitting, replacing, percent
// decoding, whole files, random tokens), and helpers that follow the rules
// users see (lengths and positions counted in characters, the code points of
// UTF-8 text; full Unicode upper-casing; white space as the registry tools
// count it). None of them prints; the two that touch the system say how
// they fail.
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
// Without ASCII blanks at both ends.
std::string aparaBrancos(std::string_view s);
// ASCII letters lower-cased / upper-cased; every other byte unchanged.
std::string minusculasAscii(std::string_view s);
std::string maiusculasAscii(std::string_view s);
// The pieces of s between the separators (n separators give n + 1 pieces,
// empty ones included).
std::vector<std::string> divide(std::string_view s, char separador);
// Every occurrence of `de` (not empty) replaced by `para`, left to right.
std::string substituiTodos(std::string texto, std::string_view de, std::string_view para);
// True when the text holds `parte`.
inline bool contem(std::string_view texto, std::string_view parte) {
  return texto.find(parte) != std::string_view::npos;
}
// Decodes "%XX" escapes (hexadecimal digits of either case); with
// `maisEspaco` a "+" becomes a blank. A malformed escape stays as written.
std::string decodificaPercentual(std::string_view texto, bool maisEspaco);
// The whole content of a file; nullopt when it cannot be opened.
std::optional<std::string> leArquivo(const std::filesystem::path& caminho);
// 20 lower-case hexadecimal digits from the system's secure random source.
// Throws std::runtime_error when the source fails.
std::string tokenAleatorio();

// ------------------------------------------------------------ characters

// Number of characters (code points) of UTF-8 text.
std::size_t tamanho(std::string_view s);
// The characters from position ini (from 0) on, at most n of them.
std::string sub(std::string_view s, std::size_t ini, std::size_t n = std::string_view::npos);
// Full Unicode upper-casing (ß becomes SS).
std::string maiusculas(std::string_view s);
// True for a white-space character (ASCII controls 9-13 and 28-31, blank,
// Unicode separators and spaces).
bool ehEspaco(int32_t c);
// Without white space at both ends.
std::string apara(std::string_view s);
// The first word of the text (words are separated by white space).
std::string primeiraPalavra(std::string_view s);
// Every run of two or more white-space characters becomes one blank.
std::string colapsaEspacos(std::string_view s);
// Compatibility decomposition (NFKD), then only printable ASCII kept,
// then upper-cased: accents go, other non-ASCII characters vanish.
std::string normalizaAscii(std::string_view s);
// A whole number as written by a user: optional sign, decimal digits
// (single "_" between digits allowed), white space around. Saturates at the
// limits of int64_t. nullopt when the text is no number.
std::optional<int64_t> inteiro(std::string_view s);
// A number's text with "." between groups of three digits of its integer
// part, counted from the right; a leading "-" stays in front ("-1234,5" gives
// "-1.234,5"). The integer part ends at the first character that is no digit.
std::string agrupaMilhares(std::string_view numero);

}  // namespace texto
