#pragma once
// Text helpers of the web search and keyword modules over ICU: decoding
// bytes in a named charset, ISO-8859-1 both ways, code points with their
// byte offsets, full Unicode case mappings and the character classes that
// keyword filtering uses (letters and numbers as Python's str methods
// count them).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace busca::unicode {

// Text that cannot be decoded in the charset asked for, or a charset that
// does not exist.
struct ErroCodificacao : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ISO-8859-1 bytes (each byte one character) as UTF-8. Never fails.
std::string deLatin1(std::string_view bytes);

// UTF-8 text as ISO-8859-1 bytes; a character outside ISO-8859-1 becomes "?".
std::string paraLatin1(std::string_view utf8);

// The bytes decoded from `charset` (an IANA or ICU name, any case) into
// UTF-8. Throws ErroCodificacao for an unknown charset or bytes that it does
// not hold. A leading byte-order mark is dropped.
std::string decodifica(std::string_view bytes, std::string_view charset);

// UTF-8 when the bytes are well-formed UTF-8, otherwise windows-1252 (whose
// printable range includes ISO-8859-1's).
std::string decodificaProvavel(std::string_view bytes);

struct CodePoint {
  char32_t c;
  std::size_t ini;  // byte offsets in the text
  std::size_t fim;
};
// The code points of UTF-8 text; an ill-formed byte is U+FFFD.
std::vector<CodePoint> codePoints(std::string_view s);

// Full case mappings of the root locale ("ß" upper-cases to "SS").
std::string minusculas(std::string_view s);
std::string maiusculas(std::string_view s);
std::string minusculas(char32_t c);
std::string maiusculas(char32_t c);
std::string utf8(char32_t c);
// The text without its combining marks after canonical decomposition: "é"
// and "ç" become "e" and "c" ("Antônia" gives "Antonia").
std::string semAcentos(std::string_view s);

// A letter (general category L*).
bool letra(char32_t c);
// A number with a numeric value (Nd, Nl, No).
bool numero(char32_t c);
inline bool letraOuNumero(char32_t c) { return letra(c) || numero(c); }
// An upper-case letter (Lu or Lt).
bool maiuscula(char32_t c);
// White space: the White_Space property, plus ASCII 28 to 31.
bool espaco(char32_t c);
// A combining mark (Mn, Mc, Me).
bool marca(char32_t c);

// Number of code points.
std::size_t tamanho(std::string_view s);

}  // namespace busca::unicode
