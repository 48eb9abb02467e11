#pragma once
// Text helpers of the graph engine that follow the rules users see: lengths
// and positions counted in characters (code points of UTF-8 text), full
// Unicode upper-casing, white space as the registry tools count it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorsa_sqlite_cnpj::texto {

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

}  // namespace vorsa_sqlite_cnpj::texto
