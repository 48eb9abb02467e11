/*
 * Moves data between XML text and typed element objects through member tables: an element's class
 * supplies a list of members, and one generic engine walks that list both to read and to write.
 * Reading goes from DocumentoXml, which parses the text and records where lines start, through No,
 * a cursor on one element, to build, which fills the object and recurses into child elements.
 * Writing goes back through export_ for XML or exportLiteral for constructor-style text, and both
 * fill a local buffer first, so an exception leaves the caller's string untouched. A No points
 * back at its document for line numbers, so the document must outlive it.
 */
#include "modulos/i2/anx_base.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace i2 {

namespace {

// Python-like repr of a text, for the conversion error messages.
std::string repr(std::string_view s) {
  // Double quotes are chosen when the text has an apostrophe and no double quote: it's becomes
  // "it's". With both kinds present, single quotes are used and the apostrophe is escaped below.
  char q = (s.find('\'') != std::string_view::npos && s.find('"') == std::string_view::npos) ? '"'
                                                                                             : '\'';
  std::string r(1, q);
  for (char c : s) {
    if (c == q || c == '\\') {
      r += '\\';
      r += c;
    } else if (c == '\n') {
      r += "\\n";
    } else if (c == '\t') {
      r += "\\t";
    } else if (c == '\r') {
      r += "\\r";
    } else {
      r += c;
    }
  }
  r += q;
  return r;
}

// Compares plain characters, so the result does not depend on the locale and bytes above 0x7F,
// which may be negative as char, are harmless, unlike with std::isspace.
bool eEspaco(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text and lives no longer than it. Text made of blanks
// alone gives an empty view.
std::string_view apara(std::string_view s) {
  while (!s.empty() && eEspaco(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && eEspaco(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

bool eDigito(char c) { return c >= '0' && c <= '9'; }

// Decimal whole number as a scripting language's int() reads it: blanks around,
// an optional sign, digits with single underscores between them.
std::optional<long long> leInteiro(std::string_view texto, std::string& erro) {
  // The sign is kept apart from the digits because std::from_chars accepts a minus but refuses a
  // plus. For " +1_000 " the loop collects "1000"; "_1", "1_" and "1__0" are refused.
  std::string_view s = apara(texto);
  std::string digitos;
  std::size_t i = 0;
  bool negativo = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negativo = s[i] == '-';
    ++i;
  }
  // Blank text or a lone sign fails here, before the loop.
  bool ok = i < s.size();
  bool anteriorDigito = false;
  for (; i < s.size() && ok; ++i) {
    if (eDigito(s[i])) {
      digitos += s[i];
      anteriorDigito = true;
    } else if (s[i] == '_' && anteriorDigito && i + 1 < s.size() && eDigito(s[i + 1])) {
      // The underscore is dropped. The look-ahead has already made sure that a digit follows, so
      // the next turn sets the flag again.
      anteriorDigito = false;
    } else {
      ok = false;
    }
  }
  if (!ok || digitos.empty()) {
    erro = "invalid literal for int() with base 10: " + repr(texto);
    return std::nullopt;
  }
  // The minus goes back in before the conversion, not after it: the lowest value,
  // -9223372036854775808, has a magnitude that does not fit in long long, so negating afterwards
  // would refuse it.
  if (negativo) {
    digitos.insert(digitos.begin(), '-');
  }
  long long v = 0;
  auto [p, ec] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), v);
  if (ec != std::errc() || p != digitos.data() + digitos.size()) {
    erro = "integer out of range: " + repr(texto);
    return std::nullopt;
  }
  return v;
}

// Floating-point number as float() reads it, independent of the locale.
std::optional<double> leDuplo(std::string_view texto, std::string& erro) {
  std::string_view s = apara(texto);
  std::string limpo;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An underscore between two digits is skipped, so "1_0.5" is read as "10.5". Any other
    // underscore stays in the text, where from_chars stops at it and the whole text is refused.
    if (s[i] == '_' && i > 0 && i + 1 < s.size() && eDigito(s[i - 1]) && eDigito(s[i + 1])) {
      continue;
    }
    limpo += s[i];
  }
  std::string_view v = limpo;
  bool negativo = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negativo = v[0] == '-';
    v.remove_prefix(1);
  }
  double d = 0;
  // One sign has been removed already. Without this test "+-1" would pass, because from_chars
  // would accept the remaining "-1".
  bool ok = !v.empty() && v[0] != '+' && v[0] != '-';
  if (ok) {
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    ok = (ec == std::errc() || ec == std::errc::result_out_of_range) && p == v.data() + v.size();
    // from_chars reads "nan(...)", which float() refuses.
    if (ok && v.find('(') != std::string_view::npos) {
      ok = false;
    }
  }
  if (!ok) {
    erro = "could not convert string to float: " + repr(texto);
    return std::nullopt;
  }
  return negativo ? -d : d;
}

std::string doisDigitos(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// Gregorian rule: 2000 is a leap year, 1900 is not, 2024 is.
bool bissexto(int a) { return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; strptimeIso checks that before calling.
int diasNoMes(int a, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && bissexto(a) ? 29 : d[m - 1];
}

// One field of a strptime pattern: two digits when they give a value in range,
// else one digit.
bool campoData(std::string_view s, std::size_t& i, int maximo, int& valor, bool umDigito = true) {
  // The upper limit decides how many digits are taken. With a maximum of 12, "11" is read whole,
  // while "45" gives 4 and leaves the 5 for the next literal to refuse. Zero is not refused here,
  // and on failure neither the position nor the value changes.
  if (i + 1 < s.size() && eDigito(s[i]) && eDigito(s[i + 1])) {
    int v = (s[i] - '0') * 10 + (s[i + 1] - '0');
    if (v <= maximo) {
      valor = v;
      i += 2;
      return true;
    }
  }
  if (umDigito && i < s.size() && eDigito(s[i])) {
    valor = s[i] - '0';
    ++i;
    return true;
  }
  return false;
}

// strptime with "%Y-%m-%dT%H:%M:%S" or, with fraction, "...%S.%f".
DataHora strptimeIso(std::string_view s, bool comFracao) {
  const std::string formato = comFracao ? "%Y-%m-%dT%H:%M:%S.%f" : "%Y-%m-%dT%H:%M:%S";
  // Builds the exception without throwing it, so the throw stays visible at each point of failure.
  auto falha = [&]() -> ValueError {
    return ValueError("time data " + repr(s) + " does not match format '" + formato + "'");
  };
  DataHora d;
  std::size_t i = 0;
  // The year needs four digits, with no shorter form. Checking them first also means that
  // std::stoi cannot fail.
  if (s.size() < 4 || !std::all_of(s.begin(), s.begin() + 4, eDigito)) {
    throw falha();
  }
  d.ano = std::stoi(std::string(s.substr(0, 4)));
  i = 4;
  // Consumes one fixed character of the pattern or throws; it shares the position with campoData,
  // so the calls must follow the order of the text.
  auto literal = [&](char c) {
    if (i >= s.size() || s[i] != c) {
      throw falha();
    }
    ++i;
  };
  literal('-');
  // campoData checks the upper limit alone, so month zero, and day zero below, are refused here.
  if (!campoData(s, i, 12, d.mes) || d.mes == 0) {
    throw falha();
  }
  literal('-');
  if (!campoData(s, i, 31, d.dia) || d.dia == 0) {
    throw falha();
  }
  literal('T');
  if (!campoData(s, i, 23, d.hora)) {
    throw falha();
  }
  literal(':');
  if (!campoData(s, i, 59, d.minuto)) {
    throw falha();
  }
  literal(':');
  // Up to 61 matches the pattern, as in strptime; 60 and 61 are refused further down with a
  // message of their own.
  if (!campoData(s, i, 61, d.segundo)) {
    throw falha();
  }
  if (comFracao) {
    literal('.');
    std::size_t inicio = i;
    // At most six digits are taken. A seventh stays in the text and is reported as unconverted
    // data.
    while (i < s.size() && eDigito(s[i]) && i - inicio < 6) {
      ++i;
    }
    if (i == inicio) {
      throw falha();
    }
    std::string f(s.substr(inicio, i - inicio));
    // Padding on the right turns the digits into microseconds: "5" becomes "500000" and "05"
    // becomes "050000", that is 50000.
    f.resize(6, '0');
    d.microssegundo = std::stoi(f);
  }
  if (i != s.size()) {
    throw ValueError("unconverted data remains: " + std::string(s.substr(i)));
  }
  // This needs year and month together, so it waits until the fields are read: 2023-02-29 passes
  // the limit of 31 but fails here, where February has 28 days.
  if (d.dia > diasNoMes(d.ano, d.mes)) {
    throw ValueError("day is out of range for month");
  }
  if (d.segundo > 59) {
    throw ValueError("second must be in 0..59");
  }
  return d;
}

// Decodes one UTF-8 sequence at i (a stray byte counts as one character).
unsigned decodificaUtf8(std::string_view s, std::size_t& i) {
  // The position must be inside the text. It moves forward by at least one byte, so a calling loop
  // ends even on malformed input.
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte tells how many continuation bytes follow, and the mask keeps its payload bits.
  // For C3 A9, n is 1 and the mask 0x1F leaves 3; then (3 << 6) | 0x29 gives 0xE9.
  int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  unsigned cp = n == 0 ? c : (c & (0x3F >> n));
  ++i;
  for (int k = 0; k < n && i < s.size(); ++k) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // A sequence cut short ends here, and the byte that broke it is left for the next call.
    if ((b & 0xC0) != 0x80) {
      break;
    }
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

// Control characters that XML 1.0 does not allow in a document.
bool controleProibido(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Quotes pass unchanged because the result is used as element text; attribute values go through
// quote_attrib instead.
std::string escapaMarcacao(std::string_view v) {
  std::string r;
  r.reserve(v.size());
  for (char c : v) {
    if (c == '&') {
      r += "&amp;";
    } else if (c == '<') {
      r += "&lt;";
    } else if (c == '>') {
      r += "&gt;";
    } else if (controleProibido(static_cast<unsigned char>(c))) {
      // These are dropped, not escaped, because XML 1.0 does not allow them even as character
      // references.
      continue;
    } else {
      r += c;
    }
  }
  return r;
}

// Text between double quotes in a literal line, with \ and " escaped.
std::string literalAspas(std::string_view v) {
  // Line ends and tabs become escapes, so the literal stays on one output line.
  std::string r = "\"";
  for (char c : v) {
    switch (c) {
      case '\\':
        r += "\\\\";
        break;
      case '"':
        r += "\\\"";
        break;
      case '\n':
        r += "\\n";
        break;
      case '\r':
        r += "\\r";
        break;
      case '\t':
        r += "\\t";
        break;
      default:
        r += c;
    }
  }
  r += '"';
  return r;
}

// Tells whether an EnumerationBare value can stand without quotes in the literal output. Empty
// text cannot.
bool tokenSimples(std::string_view v) {
  return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || eDigito(c) || c == '_' || c == '.' ||
           c == '-' || c == '+';
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// Formatters and parsers.

std::string AnxElementBase::anx_format_string(std::string_view valor, std::string_view) {
  return std::string(valor);
}

std::string AnxElementBase::anx_format_integer(long long valor, std::string_view) {
  return std::to_string(valor);
}

std::string AnxElementBase::anx_format_boolean(bool valor, std::string_view) {
  return valor ? "true" : "false";
}

std::string AnxElementBase::anx_format_double(double valor, std::string_view) {
  char b[64];
  // Always six decimals and a dot whatever the locale: 1.5 gives "1.500000e+00". The longest
  // finite result, such as -1.234567e-308, has 14 characters, so the buffer cannot run out and the
  // error code needs no test.
  auto [p, ec] = std::to_chars(b, b + sizeof b, valor, std::chars_format::scientific, 6);
  (void)ec;
  return std::string(b, p);
}

std::string AnxElementBase::anx_format_datetime(const DataHora& v, std::string_view) {
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d", v.ano, v.mes, v.dia, v.hora, v.minuto,
                v.segundo);
  std::string r = b;
  // The fraction is left out when it is zero and otherwise has all six digits, which is the most
  // that strptimeIso accepts.
  if (v.microssegundo != 0) {
    std::snprintf(b, sizeof b, ".%06d", v.microssegundo);
    r += b;
  }
  if (v.offsetMinutos) {
    int o = *v.offsetMinutos;
    if (o == 0) {
      r += 'Z';
    } else {
      // The sign is written first and the value made positive, because division keeps the sign in
      // both parts: -210 would give -3 and -30, where the text must be "-03:30".
      r += o < 0 ? '-' : '+';
      o = o < 0 ? -o : o;
      r += doisDigitos(o / 60) + ":" + doisDigitos(o % 60);
    }
  }
  return r;
}

DataHora AnxElementBase::anx_parse_datetime(std::string_view texto) {
  if (texto.empty()) {
    throw ValueError("empty date-time text");
  }
  std::string_view s = texto;
  std::optional<int> offset;
  std::string nome;
  // Recognises a sign, hours and minutes at the end of the text, from 00:00 to 13:59 plus exactly
  // 14:00. A time without zone ends like ":20:30", whose first character is no sign. An offset
  // outside the range is not cut off, so strptimeIso later refuses it as leftover text.
  auto fimOffset = [](std::string_view t) {
    if (t.size() < 6) {
      return false;
    }
    std::string_view f = t.substr(t.size() - 6);
    if ((f[0] != '+' && f[0] != '-') || f[3] != ':') {
      return false;
    }
    if (f.substr(1) == "14:00") {
      return true;
    }
    bool hora = (f[1] == '0' && eDigito(f[2])) || (f[1] == '1' && f[2] >= '0' && f[2] <= '3');
    bool minuto = f[4] >= '0' && f[4] <= '5' && eDigito(f[5]);
    return hora && minuto;
  };
  if (s.back() == 'Z') {
    offset = 0;
    nome = "UTC";
    s.remove_suffix(1);
  } else if (fimOffset(s)) {
    std::string_view f = s.substr(s.size() - 6);
    // For "-03:30" this is 3 * 60 + 30 = 210, and the sign makes it -210 minutes.
    int m = ((f[1] - '0') * 10 + (f[2] - '0')) * 60 + (f[4] - '0') * 10 + (f[5] - '0');
    offset = f[0] == '-' ? -m : m;
    nome = std::string(f);
    s.remove_suffix(6);
  }
  // The zone has to be cut off by now, since strptimeIso accepts nothing after the seconds or
  // fraction. A dot in what remains selects the pattern with a fraction.
  DataHora d = strptimeIso(s, s.find('.') != std::string_view::npos);
  // The clock fields stay as written; they are not shifted to UTC. Without a zone the offset stays
  // empty, which is different from zero, and the zone name is empty.
  d.offsetMinutos = offset;
  d.nomeZona = nome;
  return d;
}

std::string AnxElementBase::anx_validate_string(const std::optional<std::string>& texto,
                                                std::string_view) {
  // An unset text becomes an empty one, so a text member filled through here counts as set.
  return texto ? *texto : std::string();
}

// Accepts neither fraction nor zone: a trailing "Z" is reported as unconverted data.
DataHora dataHora(std::string_view texto) { return strptimeIso(texto, false); }

long long inteiroDeTexto(std::string_view texto) {
  std::string erro;
  auto v = leInteiro(texto, erro);
  if (!v) {
    throw ValueError(erro);
  }
  return *v;
}

// ---------------------------------------------------------------------------
// Text helpers.

void showIndent(std::string& outfile, int level, bool pretty_print) {
  if (pretty_print) {
    // A negative level counts as zero; cast directly to an unsigned size it would become a huge
    // count.
    outfile.append(static_cast<std::size_t>(std::max(level, 0)) * 4, ' ');
  }
}

// The result includes the surrounding quotes, so callers place it right after the equals sign.
std::string quote_attrib(std::string_view valor) {
  std::string s;
  s.reserve(valor.size() + 2);
  for (char c : valor) {
    switch (c) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      // A raw tab or line end would come back as a blank.
      case '\t':
        s += "&#9;";
        break;
      case '\n':
        s += "&#10;";
        break;
      case '\r':
        s += "&#13;";
        break;
      default:
        if (!controleProibido(static_cast<unsigned char>(c))) {
          s += c;
        }
    }
  }
  // The quote style is chosen after escaping, which is sound because none of the entities added
  // above contains a quote. Double quotes are preferred, and single ones are used when the value
  // holds double quotes alone.
  bool aspas = s.find('"') != std::string::npos;
  bool apostrofo = s.find('\'') != std::string::npos;
  if (aspas && apostrofo) {
    // With both kinds present, the double quotes turn into entities. This is a second pass, after
    // ampersands were escaped, so the ampersand of &quot; is not escaped again.
    std::string r = "\"";
    for (char c : s) {
      if (c == '"') {
        r += "&quot;";
      } else {
        r += c;
      }
    }
    return r + "\"";
  }
  if (aspas) {
    return "'" + s + "'";
  }
  return "\"" + s + "\"";
}

std::string quote_xml(const std::optional<std::string>& valor) {
  if (!valor || valor->empty()) {
    return {};
  }
  return escapaMarcacao(*valor);
}

std::string quote_literal(std::string_view texto) {
  // Line ends are copied raw into the literal, so text with one needs triple quotes.
  bool linhas = texto.find('\n') != std::string_view::npos;
  std::string corpo;
  if (texto.find('\'') == std::string_view::npos) {
    for (char c : texto) {
      if (c == '\\') {
        corpo += "\\\\";
      } else {
        corpo += c;
      }
    }
    return linhas ? "'''" + corpo + "'''" : "'" + corpo + "'";
  }
  // With an apostrophe in the text the literal uses double quotes, and inner double quotes are
  // escaped so that they cannot close it: it's gives "it's".
  for (char c : texto) {
    if (c == '\\') {
      corpo += "\\\\";
    } else if (c == '"') {
      corpo += "\\\"";
    } else {
      corpo += c;
    }
  }
  return linhas ? "\"\"\"" + corpo + "\"\"\"" : "\"" + corpo + "\"";
}

std::string get_all_text_(const No& node) { return node.todoTexto(); }

std::optional<std::string> find_attr_value_(std::string_view nome, const No& node) {
  // A name without a colon is compared as written. A prefixed name is matched by namespace address
  // and local part, so a document that binds another prefix to the same address is still
  // understood.
  auto dois = nome.find(':');
  if (dois == std::string_view::npos) {
    return node.atributo(nome);
  }
  std::string_view prefixo = nome.substr(0, dois);
  std::string_view local = nome.substr(dois + 1);
  // A name with an empty half or a second colon counts as not found; it raises no error.
  if (prefixo.empty() || local.empty() || local.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  auto uri = node.uriDoPrefixo(prefixo);
  if (!uri) {
    return std::nullopt;
  }
  // Attributes without a prefix are passed over because they belong to no namespace, not even the
  // default one.
  for (auto a : node.pugi().attributes()) {
    std::string_view n = a.name();
    auto p = n.find(':');
    if (p == std::string_view::npos || n.substr(p + 1) != local) {
      continue;
    }
    std::string_view pa = n.substr(0, p);
    // These are namespace declarations, not data.
    if (pa == "xmlns") {
      continue;
    }
    auto u = node.uriDoPrefixo(pa);
    if (u && *u == *uri) {
      return std::string(a.value());
    }
  }
  return std::nullopt;
}

// Does not return. leAtributo relies on this: it dereferences the converted value right after the
// call that reports a failed conversion.
void raise_parse_error(const No& node, std::string_view mensagem) {
  std::string m(mensagem);
  m += " (element " + node.tag();
  if (auto l = node.linha()) {
    m += "/line " + std::to_string(*l);
  }
  m += ")";
  throw AnxParseError(m);
}

std::string Tag_pattern_(std::string_view tag) {
  if (!tag.empty() && tag.front() == '{') {
    // "{address}Name" gives "Name". Without a closing brace the text comes back whole.
    auto fim = tag.rfind('}');
    if (fim != std::string_view::npos) {
      return std::string(tag.substr(fim + 1));
    }
  }
  return std::string(tag);
}

// Throws at the first character outside ASCII, so the reported position is the number of ASCII
// characters before it. For "ação" the message names \xe7 in position 1.
void checaAscii(std::string_view texto) {
  std::size_t i = 0;
  std::size_t posicao = 0;
  while (i < texto.size()) {
    if (static_cast<unsigned char>(texto[i]) < 0x80) {
      ++i;
      ++posicao;
      continue;
    }
    unsigned cp = decodificaUtf8(texto, i);
    char b[16];
    // The escape widens with the code point, to two, four or eight hex digits. The longest form
    // has ten characters and fits the buffer.
    std::snprintf(b, sizeof b, cp <= 0xFF ? "\\x%02x" : cp <= 0xFFFF ? "\\u%04x" : "\\U%08x", cp);
    throw EncodingError("'ascii' codec can't encode character '" + std::string(b) +
                        "' in position " + std::to_string(posicao) + ": ordinal not in range(128)");
  }
}

const std::string& lcxNamespaceUri() {
  static const std::string uri = "http://www.i2group.com/Schemas/2001-12-07/LCXSchema";
  return uri;
}

// The trailing blank keeps this apart from another declaration that exportaElemento may append.
std::string lcxNamespaceDef() { return " xmlns:lcx=\"" + lcxNamespaceUri() + "\" "; }

// ---------------------------------------------------------------------------
// Parsed XML.

std::unique_ptr<DocumentoXml> DocumentoXml::deTexto(std::string texto) {
  auto d = std::make_unique<DocumentoXml>();
  d->texto_ = std::move(texto);
  // Entry k holds the offset where line k + 1 starts. The table must be complete before parsing,
  // because a parse error is turned into a line number through it.
  d->inicioDasLinhas_.push_back(0);
  for (std::size_t i = 0; i < d->texto_.size(); ++i) {
    if (d->texto_[i] == '\n') {
      d->inicioDasLinhas_.push_back(i + 1);
    }
  }
  // By default pugixml drops text made of blanks alone; the extra flag keeps it, so content that
  // is just spaces survives. Naming the encoding turns off detection, and the bytes are read as
  // UTF-8.
  auto r = d->doc_.load_buffer(d->texto_.data(), d->texto_.size(),
                               pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  if (!r) {
    auto linha = d->linhaDoOffset(r.offset);
    throw ValueError(std::string("XML mal formado: ") + r.description() + ": line " +
                     std::to_string(linha.value_or(0)));
  }
  if (!d->doc_.document_element()) {
    throw ValueError("XML mal formado: no root element");
  }
  return d;
}

std::unique_ptr<DocumentoXml> DocumentoXml::deArquivo(const std::string& caminho) {
  // Binary mode keeps line ends as they are in the file. Failure to open throws
  // std::runtime_error, while malformed content throws ValueError from deTexto.
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    throw std::runtime_error(caminho + ": No such file or directory");
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  return deTexto(ss.str());
}

No DocumentoXml::raiz() const { return No(doc_.document_element(), this); }

std::optional<int> DocumentoXml::linhaDoOffset(std::ptrdiff_t offset) const {
  if (offset < 0) {
    return std::nullopt;
  }
  auto it = std::upper_bound(inicioDasLinhas_.begin(), inicioDasLinhas_.end(),
                             static_cast<std::size_t>(offset));
  return static_cast<int>(it - inicioDasLinhas_.begin());
}

std::optional<std::string> No::uriDoPrefixo(std::string_view prefixo) const {
  std::string nome = prefixo.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefixo);
  // The xml prefix is bound by the standard itself and need not be declared in the document.
  if (prefixo == "xml") {
    return std::string("http://www.w3.org/XML/1998/namespace");
  }
  // Walks from the element outwards, so the nearest declaration wins. A declaration with an empty
  // value yields an empty string, not nullopt, and tag() treats both as no namespace.
  for (pugi::xml_node n = no_; n && n.type() == pugi::node_element; n = n.parent()) {
    if (auto a = n.attribute(nome.c_str())) {
      return std::string(a.value());
    }
  }
  return std::nullopt;
}

std::string No::localTag() const {
  std::string_view n = no_.name();
  auto p = n.find(':');
  return std::string(p == std::string_view::npos ? n : n.substr(p + 1));
}

std::string No::tag() const {
  std::string_view n = no_.name();
  auto p = n.find(':');
  std::string_view prefixo = p == std::string_view::npos ? std::string_view() : n.substr(0, p);
  // With a known namespace the result is "{address}local". Otherwise the name is returned as
  // written, including a prefix that nothing declares.
  auto uri = uriDoPrefixo(prefixo);
  if (uri && !uri->empty()) {
    return "{" + *uri + "}" + localTag();
  }
  return std::string(n);
}

// Matches the name as written, prefix included. An attribute that is present but empty gives an
// empty string, while a missing one gives nullopt.
std::optional<std::string> No::atributo(std::string_view nome) const {
  for (auto a : no_.attributes()) {
    if (nome == a.name()) {
      return std::string(a.value());
    }
  }
  return std::nullopt;
}

std::vector<No> No::filhos() const {
  std::vector<No> r;
  for (auto c : no_.children()) {
    if (c.type() == pugi::node_element) {
      r.emplace_back(c, doc_);
    }
  }
  return r;
}

std::string No::texto() const {
  std::string r;
  for (auto c : no_.children()) {
    if (c.type() == pugi::node_element) {
      break;
    }
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      r += c.value();
    }
  }
  return r;
}

// Joins the direct text pieces around child elements, but does not go down into them.
std::string No::todoTexto() const {
  std::string r;
  for (auto c : no_.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      r += c.value();
    }
  }
  return r;
}

std::optional<int> No::linha() const {
  if (!doc_) {
    return std::nullopt;
  }
  return doc_->linhaDoOffset(no_.offset_debug());
}

// ---------------------------------------------------------------------------
// The engine.

namespace {

// Gives typed access to the field behind a member. The pointer from campo has no type, so T must
// match the member's type tag; the case label at each use is what guarantees it, and a wrong
// pairing would be undefined behaviour.
template <class T>
const T& valorDe(const Membro& m, const AnxElementBase& e) {
  // campo takes a non-const element. The cast serves that signature alone, and the reference
  // handed back is const again.
  return *static_cast<const T*>(m.campo(const_cast<AnxElementBase&>(e)));
}
template <class T>
T& valorDe(const Membro& m, AnxElementBase& e) {
  return *static_cast<T*>(m.campo(e));
}

// The attribute text after "=", or nullopt when the member is unset.
std::optional<std::string> textoXml(const Membro& m, const AnxElementBase& e) {
  switch (m.tipo) {
    case Tipo::String: {
      const auto& v = valorDe<Texto>(m, e);
      if (!v) {
        return std::nullopt;
      }
      std::string q = quote_attrib(*v);
      // The check runs on the quoted text, so a reported position counts the opening quote and any
      // expanded entities.
      checaAscii(q);
      return AnxElementBase::anx_format_string(q, m.nome);
    }
    case Tipo::Enumeration:
    case Tipo::EnumerationBare: {
      const auto& v = valorDe<Texto>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return quote_attrib(*v);
    }
    case Tipo::Integer:
    case Tipo::NonNegativeInteger: {
      const auto& v = valorDe<Inteiro>(m, e);
      if (!v) {
        return std::nullopt;
      }
      // The quotes are added directly because digits and a minus sign need no escaping; the same
      // holds for the booleans, doubles and date-times below.
      return "\"" + AnxElementBase::anx_format_integer(*v, m.nome) + "\"";
    }
    case Tipo::Boolean: {
      const auto& v = valorDe<Booleano>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return "\"" + AnxElementBase::anx_format_boolean(*v, m.nome) + "\"";
    }
    case Tipo::Double: {
      const auto& v = valorDe<Duplo>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return "\"" + AnxElementBase::anx_format_double(*v, m.nome) + "\"";
    }
    case Tipo::DateTime: {
      const auto& v = valorDe<DataHoraOpt>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return "\"" + AnxElementBase::anx_format_datetime(*v, m.nome) + "\"";
    }
    default:
      return std::nullopt;
  }
}

// The literal text after "=", or nullopt when the member is unset.
std::optional<std::string> textoLiteral(const Membro& m, const AnxElementBase& e) {
  switch (m.tipo) {
    case Tipo::String:
    case Tipo::Enumeration: {
      const auto& v = valorDe<Texto>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return literalAspas(*v);
    }
    case Tipo::EnumerationBare: {
      const auto& v = valorDe<Texto>(m, e);
      if (!v) {
        return std::nullopt;
      }
      // A value such as Abc_1 is written bare, while one with a blank, or an empty one, gets
      // quotes.
      return tokenSimples(*v) ? *v : literalAspas(*v);
    }
    case Tipo::Integer:
    case Tipo::NonNegativeInteger: {
      const auto& v = valorDe<Inteiro>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return AnxElementBase::anx_format_integer(*v);
    }
    case Tipo::Boolean: {
      const auto& v = valorDe<Booleano>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return std::string(*v ? "True" : "False");
    }
    case Tipo::Double: {
      const auto& v = valorDe<Duplo>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return AnxElementBase::anx_format_double(*v);
    }
    case Tipo::DateTime: {
      const auto& v = valorDe<DataHoraOpt>(m, e);
      if (!v) {
        return std::nullopt;
      }
      // Date-times are written as a call that parses the text again, since the literal form has no
      // direct notation for them.
      return "model_.AnxElementBase.anx_parse_datetime(\"" +
             AnxElementBase::anx_format_datetime(*v) + "\")";
    }
    default:
      return std::nullopt;
  }
}

// State shared by the whole recursion of one export. The flag tells whether an enclosing element
// has already declared the lcx prefix; exportaElemento sets it and puts it back.
struct Escrita {
  std::string& out;
  bool pretty;
  bool lcxDeclarado = false;
};

const Membro* membroConteudo(const Classe& c) {
  for (const auto& m : c.membros) {
    if (m.tipo == Tipo::Content) {
      return &m;
    }
  }
  return nullptr;
}

// Declared ahead because exportaElemento and exportaFilhos call each other.
void exportaElemento(const AnxElementBase& e, Escrita& w, int level, std::string_view ns,
                     std::string_view name, std::optional<std::string_view> nsdef);

void exportaFilhos(const AnxElementBase& e, Escrita& w, int level) {
  const char* eol = w.pretty ? "\n" : "";
  // Children are written in the order of the member table, not in the order in which they were
  // read.
  for (const auto& m : e.classe_().membros) {
    switch (m.tipo) {
      case Tipo::Child:
      case Tipo::List:
        for (const AnxElementBase* f : m.filhos(e)) {
          exportaElemento(*f, w, level, m.prefixo, m.nome, std::nullopt);
        }
        break;
      case Tipo::TextChild: {
        const auto& v = valorDe<Texto>(m, e);
        // A text that is set but empty still writes an opening and a closing tag; an unset one
        // writes nothing.
        if (v) {
          std::string t = quote_xml(*v);
          checaAscii(t);
          showIndent(w.out, level, w.pretty);
          w.out += "<" + std::string(m.nome) + ">" + t + "</" + std::string(m.nome) + ">" + eol;
        }
        break;
      }
      case Tipo::TextList:
        for (const auto& v : valorDe<ListaTexto>(m, e)) {
          std::string t = quote_xml(v);
          checaAscii(t);
          showIndent(w.out, level, w.pretty);
          w.out += "<" + std::string(m.nome) + ">" + t + "</" + std::string(m.nome) + ">" + eol;
        }
        break;
      default:
        break;
    }
  }
}

void exportaElemento(const AnxElementBase& e, Escrita& w, int level, std::string_view ns,
                     std::string_view name, std::optional<std::string_view> nsdef) {
  const Classe& c = e.classe_();
  const char* eol = w.pretty ? "\n" : "";
  // The name recorded by build wins over the one passed in, and the class name is the last resort.
  std::string tag =
      e.original_tagname_ ? *e.original_tagname_ : std::string(name.empty() ? c.nome : name);
  // A declaration given by the caller, even an empty one, replaces the class's own.
  std::string decl = nsdef ? std::string(*nsdef) : (c.declaraLcx ? lcxNamespaceDef() : "");
  // An element written with the catalogue prefix declares it unless an
  // ancestor already did, so that the text can always be read back.
  if (ns == "lcx:" && decl.find("xmlns:lcx=") == std::string::npos && !w.lcxDeclarado) {
    decl = lcxNamespaceDef() + decl;
  }
  showIndent(w.out, level, w.pretty);
  w.out += "<";
  w.out += ns;
  w.out += tag;
  if (!decl.empty()) {
    w.out += " " + decl;
  }
  for (const auto& m : c.membros) {
    if (!m.eAtributo()) {
      continue;
    }
    if (auto t = textoXml(m, e)) {
      w.out += " " + std::string(m.nome) + "=" + *t;
    }
  }
  // A declaration holds for this element and its descendants. The old value is restored at the
  // end, so a following sibling that needs the prefix declares it again.
  bool antes = w.lcxDeclarado;
  if (decl.find("xmlns:lcx=") != std::string::npos) {
    w.lcxDeclarado = true;
  }
  // A class with a content member writes that text and no child elements. No line break or
  // indentation goes inside the tags, since it would become part of the content when read back.
  if (const Membro* conteudo = membroConteudo(c)) {
    const auto& v = valorDe<Texto>(*conteudo, e);
    if (v && !v->empty()) {
      std::string t = quote_xml(*v);
      checaAscii(t);
      w.out += ">" + t + "</" + std::string(ns) + tag + ">" + eol;
    } else {
      w.out += std::string("/>") + eol;
    }
  } else if (e.hasContent_()) {
    w.out += std::string(">") + eol;
    exportaFilhos(e, w, level + 1);
    showIndent(w.out, level, w.pretty);
    w.out += "</" + std::string(ns) + tag + ">" + eol;
  } else {
    w.out += std::string("/>") + eol;
  }
  w.lcxDeclarado = antes;
}

void linhaLiteral(std::string& out, int level, std::string_view texto) {
  showIndent(out, level, true);
  out += texto;
  out += '\n';
}

// Writes the arguments alone; the caller writes the constructor name and the closing parenthesis
// around them. Attributes come first, then content, then children.
void exportaLiteral(const AnxElementBase& e, std::string& out, int level) {
  const Classe& c = e.classe_();
  int L = level + 1;
  for (const auto& m : c.membros) {
    if (!m.eAtributo()) {
      continue;
    }
    if (auto t = textoLiteral(m, e)) {
      linhaLiteral(out, L, std::string(m.nome) + "=" + *t + ",");
    }
  }
  if (const Membro* conteudo = membroConteudo(c)) {
    const auto& v = valorDe<Texto>(*conteudo, e);
    std::string t;
    // Backslashes and double quotes are escaped so that the text cannot end the triple quotes
    // early. An unset content gives an empty literal.
    for (char ch : v.value_or("")) {
      if (ch == '\\' || ch == '"') {
        t += '\\';
      }
      t += ch;
    }
    linhaLiteral(out, L, std::string(conteudo->nome) + " = \"\"\"" + t + "\"\"\",");
  }
  // An element with no content stops here and writes no lists. Once it has some content, its other
  // lists are written even when empty, as an opening and a closing bracket.
  if (!e.hasContent_()) {
    return;
  }
  for (const auto& m : c.membros) {
    switch (m.tipo) {
      case Tipo::Child:
        for (const AnxElementBase* f : m.filhos(e)) {
          linhaLiteral(out, L,
                       std::string(m.nome) + "=model_." + std::string(f->classe_().nome) + "(");
          exportaLiteral(*f, out, L);
          linhaLiteral(out, L, "),");
        }
        break;
      case Tipo::List:
        linhaLiteral(out, L, std::string(m.nome) + "=[");
        for (const AnxElementBase* f : m.filhos(e)) {
          // The constructor is named either after the member or after the class of the item, as
          // the member's flag says.
          std::string_view nome = m.literalPeloNome ? m.nome : f->classe_().nome;
          linhaLiteral(out, L + 1, "model_." + std::string(nome) + "(");
          exportaLiteral(*f, out, L + 1);
          linhaLiteral(out, L + 1, "),");
        }
        linhaLiteral(out, L, "],");
        break;
      case Tipo::TextChild: {
        const auto& v = valorDe<Texto>(m, e);
        if (v) {
          checaAscii(*v);
          linhaLiteral(out, L, std::string(m.nome) + "=" + quote_literal(*v) + ",");
        }
        break;
      }
      case Tipo::TextList:
        linhaLiteral(out, L, std::string(m.nome) + "=[");
        for (const auto& v : valorDe<ListaTexto>(m, e)) {
          checaAscii(v);
          linhaLiteral(out, L + 1, quote_literal(v) + ",");
        }
        linhaLiteral(out, L, "],");
        break;
      default:
        break;
    }
  }
}

// Turns one attribute text into its field. Bad integers and booleans go through raise_parse_error,
// which adds the element and line; bad doubles and date-times throw ValueError with the member
// name.
void leAtributo(const Membro& m, AnxElementBase& e, const No& node, const std::string& texto) {
  std::string erro;
  switch (m.tipo) {
    case Tipo::String:
    case Tipo::Enumeration:
    case Tipo::EnumerationBare:
      valorDe<Texto>(m, e) = texto;  // validators accept every value
      break;
    case Tipo::Integer:
    case Tipo::NonNegativeInteger: {
      auto v = leInteiro(texto, erro);
      if (!v) {
        raise_parse_error(node, "Bad integer attribute: " + erro);
      }
      // The sign is tested on the converted value, so "-0" is accepted and "-1" is refused.
      if (m.tipo == Tipo::NonNegativeInteger && *v < 0) {
        raise_parse_error(node, "Invalid NonNegativeInteger");
      }
      valorDe<Inteiro>(m, e) = *v;
      break;
    }
    case Tipo::Boolean:
      // The comparison is exact: blanks around the word or capital letters are refused.
      if (texto == "true" || texto == "1") {
        valorDe<Booleano>(m, e) = true;
      } else if (texto == "false" || texto == "0") {
        valorDe<Booleano>(m, e) = false;
      } else {
        raise_parse_error(node, "Bad boolean attribute");
      }
      break;
    case Tipo::Double: {
      auto v = leDuplo(texto, erro);
      if (!v) {
        throw ValueError("Bad float/double attribute (" + std::string(m.nome) + "): " + erro);
      }
      valorDe<Duplo>(m, e) = *v;
      break;
    }
    case Tipo::DateTime:
      try {
        valorDe<DataHoraOpt>(m, e) = AnxElementBase::anx_parse_datetime(texto);
      } catch (const ValueError& x) {
        throw ValueError("Bad date-time attribute (" + std::string(m.nome) + "): " + x.what());
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Decides between an open tag with a body and a self-closing one, so it must agree with what
// exportaFilhos writes. Attributes do not count; a child text that is set but empty does, whereas
// empty content does not.
bool AnxElementBase::hasContent_() const {
  for (const auto& m : classe_().membros) {
    switch (m.tipo) {
      case Tipo::Child:
      case Tipo::List:
        if (!m.filhos(*this).empty()) {
          return true;
        }
        break;
      case Tipo::TextChild:
        if (valorDe<Texto>(m, *this)) {
          return true;
        }
        break;
      case Tipo::TextList:
        if (!valorDe<ListaTexto>(m, *this).empty()) {
          return true;
        }
        break;
      case Tipo::Content: {
        const auto& v = valorDe<Texto>(m, *this);
        if (v && !v->empty()) {
          return true;
        }
        break;
      }
      default:
        break;
    }
  }
  return false;
}

void AnxElementBase::export_(std::string& outfile, int level, std::string_view namespace_,
                             std::string_view name_, std::optional<std::string_view> namespacedef_,
                             bool pretty_print) const {
  std::string buffer;
  // The flag starts false for each export, so the first element written with the lcx prefix
  // carries its declaration.
  Escrita w{buffer, pretty_print};
  exportaElemento(*this, w, level, namespace_, name_, namespacedef_);
  outfile += buffer;
}

void AnxElementBase::exportLiteral(std::string& outfile, int level) const {
  std::string buffer;
  exportaLiteral(*this, buffer, level);
  outfile += buffer;
}

// Changes just what the node supplies: a missing attribute keeps the value it had, and text lists
// grow. Use a fresh object, since a second call would append the list items again.
AnxElementBase& AnxElementBase::build(const No& node) {
  const Classe& c = classe_();
  for (const auto& m : c.membros) {
    if (!m.eAtributo()) {
      continue;
    }
    if (auto v = find_attr_value_(m.nome, node)) {
      leAtributo(m, *this, node, *v);
    }
  }
  if (const Membro* conteudo = membroConteudo(c)) {
    // Content is set even when the element is empty; the XML output treats empty and unset content
    // alike.
    valorDe<Texto>(*conteudo, *this) = get_all_text_(node);
  }
  for (const No& filhoNo : node.filhos()) {
    // Children are matched by local name, so their prefix and namespace play no part.
    std::string local = filhoNo.localTag();
    for (const auto& m : c.membros) {
      // The first matching member takes the child, and a child that matches none is ignored
      // without an error.
      if (m.eAtributo() || m.tipo == Tipo::Content || m.nome != local) {
        continue;
      }
      if (m.tipo == Tipo::TextChild) {
        // When such a child is repeated, the last one wins.
        valorDe<Texto>(m, *this) = anx_validate_string(filhoNo.texto(), m.nome);
      } else if (m.tipo == Tipo::TextList) {
        valorDe<ListaTexto>(m, *this).push_back(anx_validate_string(filhoNo.texto(), m.nome));
      } else {
        auto novo = m.classeFilho().fabrica();
        // The child is complete, with its tag name recorded, before guarda takes it over; after
        // the move the local pointer is empty and must not be used.
        novo->build(filhoNo);
        novo->original_tagname_ = local;
        m.guarda(*this, std::move(novo));
      }
      break;
    }
  }
  return *this;
}

// Linear search with an exact, case-sensitive match. Callers must handle the null result for an
// unknown name.
const Classe* classePorNome(std::string_view nome) {
  for (const Classe* c : todasAsClasses()) {
    if (c->nome == nome) {
      return c;
    }
  }
  return nullptr;
}

}  // namespace i2
