/*
 * Cuts, escapes, converts and parses text held as UTF-8 bytes, with no state kept between calls.
 * The byte helpers look at single chars, while the helpers for characters mainly walk code points
 * with ICU's U8_NEXT and U8_PREV, where a malformed sequence counts as one character that is not
 * white space. ehEspaco is the shared test behind trimming, taking the first word, collapsing
 * blanks and, through aparaVista, reading numbers as users write them.
 */
#include "comum/texto.hpp"

#include <sys/random.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace texto {

std::string aparaBrancos(std::string_view s, std::string_view quais, Pontas pontas) {
  return std::string(aparaBrancosVista(s, quais, pontas));
}

std::string_view aparaBrancosVista(std::string_view s, std::string_view quais, Pontas pontas) {
  // With Pontas::fim the start stays at 0, blanks and all, and a text of nothing but `quais` bytes
  // is caught by the search from the end instead.
  auto a = pontas == Pontas::ambas ? s.find_first_not_of(quais) : std::size_t{0};
  if (a == std::string_view::npos) {
    return {};
  }
  auto b = s.find_last_not_of(quais);
  if (b == std::string_view::npos) {
    return {};
  }
  return s.substr(a, b - a + 1);
}

std::string soDigitos(std::string_view s) {
  std::string r;
  for (char c : s) {
    if (ehDigito(c)) {
      r += c;
    }
  }
  return r;
}

namespace {

// Control characters that XML 1.0 does not allow in a document.
bool controleProibidoXml(unsigned char c) {
  // The byte must come in unsigned: as a signed char, the bytes of a non-ASCII character would be
  // negative, count as below 0x20 and be dropped.
  return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

}  // namespace

// Goes over the input once and never rereads its own output, so text that is already escaped is
// escaped again: "&lt;" gives "&amp;lt;".
std::string escapaMarcacao(std::string_view texto, Marcacao destino) {
  std::string s;
  s.reserve(texto.size());
  for (char c : texto) {
    switch (c) {
      case '&':
        s += "&amp;";
        continue;
      case '<':
        s += "&lt;";
        continue;
      case '>':
        s += "&gt;";
        continue;
      default:
        break;
    }
    if (destino == Marcacao::html) {
      if (c == '"') {
        s += "&quot;";
      } else if (c == '\'') {
        s += "&#39;";
      } else {
        s += c;
      }
      continue;
    }
    if (destino == Marcacao::atributoXml && (c == '\t' || c == '\n' || c == '\r')) {
      s += c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;";
      continue;
    }
    if (!controleProibidoXml(static_cast<unsigned char>(c))) {
      s += c;
    }
  }
  return s;
}

std::string minusculasAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return r;
}

std::string maiusculasAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return r;
}

bool soAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// "a;;b" split at ';' gives "a", "" and "b"; an empty text gives one empty piece, never an empty
// vector.
std::vector<std::string> divide(std::string_view s, char separador) {
  std::vector<std::string> r;
  size_t inicio = 0;
  while (true) {
    auto p = s.find(separador, inicio);
    if (p == std::string_view::npos) {
      r.emplace_back(s.substr(inicio));
      return r;
    }
    r.emplace_back(s.substr(inicio, p - inicio));
    inicio = p + 1;
  }
}

std::string substituiTodos(std::string texto, std::string_view de, std::string_view para) {
  // An empty `de` is found at every position, so the loop below would never end.
  if (de.empty()) {
    return texto;
  }
  std::size_t p = 0;
  while ((p = texto.find(de, p)) != std::string::npos) {
    texto.replace(p, de.size(), para);
    p += para.size();
  }
  return texto;
}

std::string codificaPercentual(std::string_view texto, std::string_view livres) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(texto.size() * 3);
  for (char ch : texto) {
    // The unsigned value keeps c >> 4 within 0 to 15 as an index; "ç", the bytes C3 A7, becomes
    // "%C3%A7".
    const auto c = static_cast<unsigned char>(ch);
    const bool livre =
        ehAlfanumericoAscii(ch) || (c != '\0' && livres.find(ch) != std::string_view::npos);
    if (livre) {
      r += ch;
    } else {
      r += '%';
      r += kHex[c >> 4];
      r += kHex[c & 15];
    }
  }
  return r;
}

std::string decodificaPercentual(std::string_view texto, bool maisEspaco) {
  auto hex = [](char c) -> int {
    if (ehDigito(c)) {
      return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
      return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
      return c - 'A' + 10;
    }
    return -1;
  };
  std::string r;
  r.reserve(texto.size());
  for (size_t i = 0; i < texto.size(); ++i) {
    char c = texto[i];
    // Both digits must lie inside the text: "%41" gives "A", while "%4" at the end stays as it is.
    // Decoded bytes are not read again, so "%2541" gives "%41".
    if (c == '%' && i + 2 < texto.size()) {
      int a = hex(texto[i + 1]);
      int b = hex(texto[i + 2]);
      if (a >= 0 && b >= 0) {
        r.push_back(static_cast<char>(a * 16 + b));
        i += 2;
        continue;
      }
    }
    if (c == '+' && maisEspaco) {
      r.push_back(' ');
      continue;
    }
    r.push_back(c);
  }
  return r;
}

std::optional<std::string> leArquivo(const std::filesystem::path& caminho) {
  std::error_code e;
  // A folder can be opened as a stream on Linux and fail just on reading, so it is turned away
  // first. The error_code overload reports a failed check without throwing, and the open below
  // then decides.
  if (std::filesystem::is_directory(caminho, e)) {
    return std::nullopt;
  }
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) {
    return std::nullopt;
  }
  return bytes;
}

std::string tokenAleatorio(std::size_t bytes) {
  std::vector<unsigned char> aleatorios(bytes);
  std::size_t lidos = 0;
  while (lidos < aleatorios.size()) {
    // getrandom may give fewer bytes than asked, or be interrupted by a signal before giving any,
    // so the loop goes on from `lidos` until the buffer is full.
    ssize_t n = ::getrandom(aleatorios.data() + lidos, aleatorios.size() - lidos, 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("tokenAleatorio: fonte aleatória indisponível");
    }
    lidos += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(2 * bytes);
  for (unsigned char b : aleatorios) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

namespace {

// Decodes the code points of s with their byte offsets; a bad byte counts as
// one character.
struct Caractere {
  // Negative for a malformed sequence, which ehEspaco then takes for something other than white
  // space.
  int32_t c;
  std::size_t ini;
  std::size_t fim;
};

std::vector<Caractere> decodifica(std::string_view s) {
  std::vector<Caractere> r;
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  while (i < n) {
    int32_t ini = i;
    UChar32 c = 0;
    U8_NEXT(p, i, n, c);
    r.push_back({c, static_cast<std::size_t>(ini), static_cast<std::size_t>(i)});
  }
  return r;
}

std::string utf8(const icu::UnicodeString& u) {
  std::string r;
  u.toUTF8String(r);
  return r;
}

icu::UnicodeString unicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// Length in bytes and value of the first / last code point of UTF-8 text; a
// broken sequence gives U+FFFD.
std::pair<std::size_t, char32_t> primeiroCaractere(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t i = 0;
  UChar32 c = 0;
  // U8_NEXT reads a byte before it looks at the length, so s must not be empty; aparaVista checks
  // that before each call.
  U8_NEXT(p, i, static_cast<int32_t>(s.size()), c);
  return {static_cast<std::size_t>(i), c < 0 ? U'\uFFFD' : static_cast<char32_t>(c)};
}

std::pair<std::size_t, char32_t> ultimoCaractere(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  auto i = static_cast<int32_t>(s.size());
  UChar32 c = 0;
  U8_PREV(p, 0, i, c);
  return {s.size() - static_cast<std::size_t>(i), c < 0 ? U'\uFFFD' : static_cast<char32_t>(c)};
}

}  // namespace

bool utf8Valido(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extras = 0;
    uint32_t cp = 0;
    // The smallest value that needs this many bytes. A lower result is an overlong form: C0 80
    // decodes to 0, below 0x80, and is refused.
    uint32_t minimo = 0;
    if ((c & 0xE0) == 0xC0) {
      extras = 1;
      cp = c & 0x1F;
      minimo = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extras = 2;
      cp = c & 0x0F;
      minimo = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extras = 3;
      cp = c & 0x07;
      minimo = 0x10000;
    } else {
      return false;
    }
    // i + extras is the index of the sequence's last byte, so a text cut short is refused before
    // the loop reads past it.
    if (i + extras >= s.size()) {
      return false;
    }
    for (std::size_t k = 1; k <= extras; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) {
        return false;
      }
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
      // sign.
      cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extras + 1;
  }
  return true;
}

namespace {

// The byte at which the character `n` characters after the one that begins
// at byte `de` begins (s.size() when the text ends first), counting as
// decodifica does (a broken sequence is one character).
std::size_t avancaCaracteres(std::string_view s, std::size_t de, std::size_t n) {
  const auto fim = static_cast<int32_t>(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  auto i = static_cast<int32_t>(de);
  for (std::size_t k = 0; k < n && i < fim; ++k) {
    UChar32 c = 0;
    U8_NEXT(p, i, fim, c);
  }
  return static_cast<std::size_t>(i);
}

}  // namespace

std::size_t tamanho(std::string_view s) {
  const auto fim = static_cast<int32_t>(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  std::size_t n = 0;
  for (int32_t i = 0; i < fim; ++n) {
    UChar32 c = 0;
    U8_NEXT(p, i, fim, c);
  }
  return n;
}

std::string sub(std::string_view s, std::size_t ini, std::size_t n) {
  const std::size_t bIni = avancaCaracteres(s, 0, ini);
  // Counting goes on from bIni, so the start is walked once. For "ação", sub(s, 1, 2) has bIni 1
  // and bFim 5 and gives "çã"; an `ini` past the end gives an empty text.
  const std::size_t bFim = n == std::string_view::npos ? s.size() : avancaCaracteres(s, bIni, n);
  return std::string(s.substr(bIni, bFim - bIni));
}

std::string_view inicioAte(std::string_view s, std::size_t bytes) {
  if (s.size() <= bytes) {
    return s;
  }
  std::size_t corte = bytes;
  // s[corte] is the first byte left out. While it is a continuation byte the cut falls inside a
  // character, so it moves back: "ação" with 2 bytes allowed gives "a".
  while (corte > 0 && (static_cast<unsigned char>(s[corte]) & 0xC0) == 0x80) {
    --corte;
  }
  return s.substr(0, corte);
}

std::string maiusculas(std::string_view s) {
  auto u = unicode(s);
  // The root locale keeps the result the same whatever the system's language; under Turkish rules
  // "i" would become "İ".
  u.toUpper(icu::Locale::getRoot());
  return utf8(u);
}

std::string minusculas(std::string_view s) {
  auto u = unicode(s);
  u.toLower(icu::Locale::getRoot());
  return utf8(u);
}

std::u32string paraU32(std::string_view utf8) {
  std::u32string r;
  r.reserve(utf8.size());
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto n = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c = 0;
    U8_NEXT(p, i, n, c);
    r.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return r;
}

std::string paraUtf8(std::u32string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (char32_t c : texto) {
    uint8_t buf[4];
    int32_t n = 0;
    UBool erro = false;
    U8_APPEND(buf, n, 4, static_cast<UChar32>(c), erro);
    // U8_APPEND sets erro for surrogates and values past U+10FFFF.
    if (!erro) {
      r.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
  }
  return r;
}

bool ehEspaco(int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string apara(std::string_view s) { return std::string(aparaVista(s)); }

// Takes whole characters off each end, since a Unicode space may span several bytes. The result
// points into the caller's text and lasts no longer than it.
std::string_view aparaVista(std::string_view s) {
  while (!s.empty()) {
    auto [n, c] = primeiroCaractere(s);
    if (!ehEspaco(static_cast<int32_t>(c))) {
      break;
    }
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    auto [n, c] = ultimoCaractere(s);
    if (!ehEspaco(static_cast<int32_t>(c))) {
      break;
    }
    s.remove_suffix(n);
  }
  return s;
}

std::u32string_view aparaVista(std::u32string_view s) {
  while (!s.empty() && ehEspaco(static_cast<int32_t>(s.front()))) {
    s.remove_prefix(1);
  }
  while (!s.empty() && ehEspaco(static_cast<int32_t>(s.back()))) {
    s.remove_suffix(1);
  }
  return s;
}

std::string primeiraPalavra(std::string_view s) {
  auto cs = decodifica(s);
  std::size_t a = 0;
  while (a < cs.size() && ehEspaco(cs[a].c)) {
    ++a;
  }
  std::size_t b = a;
  while (b < cs.size() && !ehEspaco(cs[b].c)) {
    ++b;
  }
  // Empty or all-white text: a equals cs.size() here, where cs[a] does not exist.
  if (a == b) {
    return {};
  }
  return std::string(s.substr(cs[a].ini, cs[b - 1].fim - cs[a].ini));
}

std::string colapsaEspacos(std::string_view s) {
  auto cs = decodifica(s);
  std::string r;
  std::size_t i = 0;
  while (i < cs.size()) {
    if (!ehEspaco(cs[i].c)) {
      r.append(s.substr(cs[i].ini, cs[i].fim - cs[i].ini));
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < cs.size() && ehEspaco(cs[j].c)) {
      ++j;
    }
    // A lone white-space character is copied as it is, so a single TAB stays a TAB, while a TAB
    // followed by a blank becomes one blank.
    if (j - i >= 2) {
      r += ' ';
    } else {
      r.append(s.substr(cs[i].ini, cs[i].fim - cs[i].ini));
    }
    i = j;
  }
  return r;
}

std::string normalizaAscii(std::string_view s) {
  UErrorCode erro = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(erro);
  auto u = unicode(s);
  icu::UnicodeString decomposto;
  // nfkd is usable only on success. Otherwise the text is filtered undecomposed, and precomposed
  // accented letters vanish whole instead of losing just their accents.
  if (U_SUCCESS(erro)) {
    decomposto = nfkd->normalize(u, erro);
  }
  if (U_FAILURE(erro)) {
    decomposto = u;
  }
  std::string r;
  for (int32_t i = 0; i < decomposto.length(); ++i) {
    char16_t c = decomposto.charAt(i);
    // Combining marks and surrogates lie above 0x7e, so both are left out: "Ação" decomposes to A,
    // c, cedilla, a, tilde, o and gives "ACAO".
    if (c >= 0x20 && c <= 0x7e) {
      r += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
  }
  return r;
}

std::optional<int64_t> inteiro(std::string_view s, Escrita escrita, Excesso excesso) {
  const std::string_view t = escrita == Escrita::usuario ? aparaVista(s) : s;
  std::size_t i = 0;
  bool negativo = false;
  if (escrita != Escrita::digitos && i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negativo = t[i] == '-';
    ++i;
  }
  if (i >= t.size()) {
    return std::nullopt;
  }
  // The largest magnitude kept: INT64_MIN's when it is refused past the range.
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  // A negative number may reach magnitude 9223372036854775808, but only under recusa; satura stops
  // at -9223372036854775807.
  const uint64_t limite = negativo && excesso == Excesso::recusa ? kMax + 1 : kMax;
  uint64_t valor = 0;
  bool anteriorDigito = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '_' && escrita != Escrita::digitos) {
      // A "_" needs a digit on both sides: "1_000" reads as 1000, while "_1", "1_" and "1__0" are
      // refused.
      if (!anteriorDigito || i + 1 >= t.size() || !ehDigito(t[i + 1])) {
        return std::nullopt;
      }
      anteriorDigito = false;
      continue;
    }
    if (!ehDigito(c)) {
      return std::nullopt;
    }
    anteriorDigito = true;
    const auto d = static_cast<uint64_t>(c - '0');
    // Asks whether valor * 10 + d would pass limite without computing it, as the product could
    // wrap. With limite 9223372036854775807 and valor 922337203685477580, a 7 still fits and an 8
    // does not.
    if (valor > (limite - d) / 10) {
      if (excesso == Excesso::recusa) {
        return std::nullopt;
      }
      // Reading goes on after saturating, so a stray character further along still gives nullopt.
      valor = limite;
    } else {
      valor = valor * 10 + d;
    }
  }
  if (!negativo) {
    return static_cast<int64_t>(valor);
  }
  // The magnitude of INT64_MIN has no positive int64_t to negate, so that value is returned
  // directly.
  return valor > kMax ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(valor);
}

std::string agrupaMilhares(std::string_view numero) {
  std::string r;
  r.reserve(numero.size() + numero.size() / 3 + 1);
  std::size_t ini = 0;
  if (!numero.empty() && numero.front() == '-') {
    r.push_back('-');
    ini = 1;
  }
  std::size_t fim = ini;
  while (fim < numero.size() && ehDigito(numero[fim])) {
    ++fim;
  }
  for (std::size_t i = ini; i < fim; ++i) {
    // fim - i digits are left to write, so a dot goes before each full group of three: in
    // "1234567" at i = 1 (6 left) and i = 4 (3 left), giving "1.234.567".
    if (i > ini && (fim - i) % 3 == 0) {
      r.push_back('.');
    }
    r.push_back(numero[i]);
  }
  r.append(numero.data() + fim, numero.size() - fim);
  return r;
}

}  // namespace texto
