/*
 * Converts text between UTF-8 and other encodings, maps case, strips accents and classifies
 * characters, with ICU doing the Unicode work. The string functions take and return UTF-8, and
 * those that need ICU's string operations pass through its UTF-16 string by way of deUtf8 and
 * paraUtf8. Case mapping and accent removal first take a shortcut for plain ASCII. Nothing is kept
 * between calls. Lengths are handed to ICU as int32_t, so a text has to stay below 2 GiB.
 */
#include "unicode.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

#include "comum/texto.hpp"

namespace busca::unicode {

namespace {

// Ill-formed sequences become U+FFFD here instead of raising an error.
icu::UnicodeString deUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string paraUtf8(const icu::UnicodeString& u) {
  std::string r;
  u.toUTF8String(r);
  return r;
}

}  // namespace

std::string deLatin1(std::string_view bytes) {
  std::string r;
  // Room for one byte in eight to double in size; a text with more non-ASCII bytes just makes the
  // string grow.
  r.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      r += static_cast<char>(c);
    } else {
      // The two-byte UTF-8 form: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9, which is
      // "é".
      r += static_cast<char>(0xC0 | (c >> 6));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

std::string paraLatin1(std::string_view utf8) {
  std::string r;
  r.reserve(utf8.size());
  for (const CodePoint& cp : codePoints(utf8)) {
    // The first 256 code points equal the Latin-1 bytes, so U+00FF still fits. An ill-formed byte
    // arrives as U+FFFD and so also becomes "?".
    r += cp.c < 0x100 ? static_cast<char>(cp.c) : '?';
  }
  return r;
}

std::string decodifica(std::string_view bytes, std::string_view charset) {
  std::string nome(charset);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> conv(ucnv_open(nome.c_str(), &status),
                                                          ucnv_close);
  if (U_FAILURE(status) || !conv) {
    throw ErroCodificacao("codificação desconhecida: " + nome);
  }
  status = U_ZERO_ERROR;
  // ICU's default callback would replace bad bytes with U+FFFD; the stop callback turns them into
  // a failed status, which the check below needs.
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  icu::UnicodeString u(bytes.data(), static_cast<int32_t>(bytes.size()), conv.get(), status);
  if (U_FAILURE(status)) {
    throw ErroCodificacao("texto fora da codificação " + nome);
  }
  if (u.length() > 0 && u.charAt(0) == 0xFEFF) {
    u.remove(0, 1);
  }
  return paraUtf8(u);
}

std::string decodificaProvavel(std::string_view bytes) {
  // UTF-8 has to be tried first, since a single-byte charset would also accept its bytes and
  // garble them. A lone 0xE9 between ASCII letters is not UTF-8 and is read as "é" below.
  if (texto::utf8Valido(bytes)) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
      bytes.remove_prefix(3);
    }
    return std::string(bytes);
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> conv(ucnv_open("windows-1252", &status),
                                                          ucnv_close);
  if (U_FAILURE(status) || !conv) {
    return deLatin1(bytes);
  }
  icu::UnicodeString u(bytes.data(), static_cast<int32_t>(bytes.size()), conv.get(), status);
  return U_FAILURE(status) ? deLatin1(bytes) : paraUtf8(u);
}

std::vector<CodePoint> codePoints(std::string_view s) {
  std::vector<CodePoint> r;
  // A code point takes at least one byte, so this is an upper bound.
  r.reserve(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    int32_t ini = i;
    UChar32 c = 0;
    // Advances i past the sequence and sets c negative when it is ill-formed. Each fim is
    // therefore the next ini: "aé" gives offsets 0 to 1 and 1 to 3.
    U8_NEXT(p, i, n, c);
    r.push_back({c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c), static_cast<std::size_t>(ini),
                 static_cast<std::size_t>(i)});
  }
  return r;
}

std::string minusculas(std::string_view s) {
  if (texto::soAscii(s)) {
    return texto::minusculasAscii(s);
  }
  auto u = deUtf8(s);
  // The root locale keeps the result independent of the machine's settings; a Turkish locale would
  // lower "I" to a dotless "ı".
  u.toLower(icu::Locale::getRoot());
  return paraUtf8(u);
}

std::string maiusculas(std::string_view s) {
  if (texto::soAscii(s)) {
    return texto::maiusculasAscii(s);
  }
  auto u = deUtf8(s);
  u.toUpper(icu::Locale::getRoot());
  return paraUtf8(u);
}

std::string utf8(char32_t c) {
  icu::UnicodeString u(static_cast<UChar32>(c));
  return paraUtf8(u);
}

std::string semAcentos(std::string_view s) {
  if (texto::soAscii(s)) {
    return std::string(s);
  }
  UErrorCode erro = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(erro);
  if (U_FAILURE(erro)) {
    return std::string(s);
  }
  // NFD splits "é" into "e" and U+0301, so that the loop can drop the mark. What remains is not
  // recomposed: a Hangul syllable stays split into its jamo.
  icu::UnicodeString u = nfd->normalize(deUtf8(s), erro);
  if (U_FAILURE(erro)) {
    return std::string(s);
  }
  icu::UnicodeString r;
  for (int32_t i = 0; i < u.length();) {
    UChar32 c = u.char32At(i);
    if (!marca(static_cast<char32_t>(c))) {
      r.append(c);
    }
    // A code point above U+FFFF takes two UTF-16 units; stepping by one would land in the middle
    // of the pair.
    i += U16_LENGTH(c);
  }
  return paraUtf8(r);
}

// The result is a string because one character may map to several, as "ß" does in upper case.
std::string minusculas(char32_t c) { return minusculas(utf8(c)); }
std::string maiusculas(char32_t c) { return maiusculas(utf8(c)); }

bool letra(char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; }

bool numero(char32_t c) {
  auto t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool maiuscula(char32_t c) {
  auto t = u_charType(static_cast<UChar32>(c));
  return t == U_UPPERCASE_LETTER || t == U_TITLECASE_LETTER;
}

bool espaco(char32_t c) {
  // ICU's White_Space test leaves out the separators 28 to 31, which Python's isspace counts.
  return (c >= 28 && c <= 31) || u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

bool marca(char32_t c) {
  auto t = u_charType(static_cast<UChar32>(c));
  return t == U_NON_SPACING_MARK || t == U_COMBINING_SPACING_MARK || t == U_ENCLOSING_MARK;
}

// Counts without building the vector of codePoints. A decomposed "é" counts as two.
std::size_t tamanho(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  std::size_t k = 0;
  while (i < n) {
    U8_FWD_1(p, i, n);
    ++k;
  }
  return k;
}

}  // namespace busca::unicode
