// The value formatters and parsers of the chart binding.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "comum/texto.hpp"
#include "modulos/i2/anx_base.hpp"
#include "modulos/i2/anx_interno.hpp"

namespace i2 {

namespace {

// Python-like repr of a text, for the conversion error messages.
std::string repr(std::string_view s) {
  // Double quotes are chosen just for a text with a single quote and no double one, so it's comes
  // out as "it's"; a text with both kinds keeps single quotes and has its inner ones escaped.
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

std::string doisDigitos(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

bool bissexto(int a) { return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0; }

// m must be 1 to 12, since it indexes the table; strptimeIso has refused other months before it
// calls this. February has 29 days in 2000 but 28 in 1900.
int diasNoMes(int a, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && bissexto(a) ? 29 : d[m - 1];
}

// One field of a strptime pattern: two digits when they give a value in range,
// else one digit.
bool campoData(std::string_view s, std::size_t& i, int maximo, int& valor, bool umDigito = true) {
  // Two digits above the maximum are no error yet: with maximo 12, "13" falls through to the
  // one-digit branch, which takes the 1 and leaves the 3 for the caller's next literal to refuse.
  if (i + 1 < s.size() && texto::ehDigito(s[i]) && texto::ehDigito(s[i + 1])) {
    int v = (s[i] - '0') * 10 + (s[i + 1] - '0');
    if (v <= maximo) {
      valor = v;
      i += 2;
      return true;
    }
  }
  if (umDigito && i < s.size() && texto::ehDigito(s[i])) {
    valor = s[i] - '0';
    ++i;
    return true;
  }
  return false;
}

// strptime with "%Y-%m-%dT%H:%M:%S" or, with fraction, "...%S.%f".
DataHora strptimeIso(std::string_view s, bool comFracao) {
  const std::string formato = comFracao ? "%Y-%m-%dT%H:%M:%S.%f" : "%Y-%m-%dT%H:%M:%S";
  // Builds the error without throwing it, so that each check below throws the same message with
  // the whole text and the pattern.
  auto falha = [&]() -> ValueError {
    return ValueError("time data " + repr(s) + " does not match format '" + formato + "'");
  };
  DataHora d;
  std::size_t i = 0;
  if (s.size() < 4 || !std::all_of(s.begin(), s.begin() + 4, texto::ehDigito)) {
    throw falha();
  }
  // Four digits were checked just above, so the reading has a value to dereference.
  d.ano = static_cast<int>(*texto::inteiro(s.substr(0, 4), texto::Escrita::digitos));
  i = 4;
  auto literal = [&](char c) {
    if (i >= s.size() || s[i] != c) {
      throw falha();
    }
    ++i;
  };
  literal('-');
  // campoData checks the upper bound alone, so a zero month is refused here, and a zero day below.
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
  // The field takes values up to 61, as strptime does for leap seconds; 60 and 61 then fail the
  // range check at the end, with a message of their own.
  if (!campoData(s, i, 61, d.segundo)) {
    throw falha();
  }
  if (comFracao) {
    literal('.');
    std::size_t inicio = i;
    // At most six digits belong to the fraction; a seventh stays unread and is reported as
    // unconverted data.
    while (i < s.size() && texto::ehDigito(s[i]) && i - inicio < 6) {
      ++i;
    }
    if (i == inicio) {
      throw falha();
    }
    std::string f(s.substr(inicio, i - inicio));
    // Zeros on the right turn the digits into microseconds: "5" becomes "500000", and "000123"
    // gives 123.
    f.resize(6, '0');
    d.microssegundo = static_cast<int>(*texto::inteiro(f, texto::Escrita::digitos));
  }
  if (i != s.size()) {
    throw ValueError("unconverted data remains: " + std::string(s.substr(i)));
  }
  // The length of the month can be checked only now that year and month are known: the field
  // itself let 31 through for every month.
  if (d.dia > diasNoMes(d.ano, d.mes)) {
    throw ValueError("day is out of range for month");
  }
  if (d.segundo > 59) {
    throw ValueError("second must be in 0..59");
  }
  return d;
}

}  // namespace

namespace interno {

// Decimal whole number as a scripting language's int() reads it: blanks around,
// an optional sign, digits with single underscores between them.
std::optional<long long> leInteiro(std::string_view texto, std::string& erro) {
  const std::string_view s = texto::aparaBrancosVista(texto);
  const std::optional<int64_t> v =
      texto::inteiro(s, texto::Escrita::comSinal, texto::Excesso::recusa);
  if (!v) {
    // The second reading saturates and so tells the two failures apart: it still gives a value for
    // a well-formed number that does not fit, and none for a text that is no number.
    erro = texto::inteiro(s, texto::Escrita::comSinal, texto::Excesso::satura)
               ? "integer out of range: " + repr(texto)
               : "invalid literal for int() with base 10: " + repr(texto);
    return std::nullopt;
  }
  return *v;
}

// Floating-point number as float() reads it, independent of the locale.
std::optional<double> leDuplo(std::string_view texto, std::string& erro) {
  std::string_view s = texto::aparaBrancosVista(texto);
  std::string limpo;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An underscore is dropped only between two digits: "1_000" becomes "1000", while "1__0" keeps
    // both and is refused because the number then ends before the text does.
    if (s[i] == '_' && i > 0 && i + 1 < s.size() && texto::ehDigito(s[i - 1]) &&
        texto::ehDigito(s[i + 1])) {
      continue;
    }
    limpo += s[i];
  }
  std::string_view v = limpo;
  bool negativo = false;
  // from_chars takes no leading plus, so the sign comes off here and is applied to the result; the
  // test of the next character refuses a second sign, as in "+-1".
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negativo = v[0] == '-';
    v.remove_prefix(1);
  }
  double d = 0;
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

}  // namespace interno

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
  // One digit, the point, six digits and an exponent: 1.5 is written 1.500000e+00, whatever the
  // locale. The longest such text has 14 characters, far below the buffer's size, so the error
  // code can be ignored.
  auto [p, ec] = std::to_chars(b, b + sizeof b, valor, std::chars_format::scientific, 6);
  (void)ec;
  return std::string(b, p);
}

std::string AnxElementBase::anx_format_datetime(const DataHora& v, std::string_view) {
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d", v.ano, v.mes, v.dia, v.hora, v.minuto,
                v.segundo);
  std::string r = b;
  // A zero fraction is left out. The parser picks its pattern by the presence of a dot, so both
  // forms can be read back.
  if (v.microssegundo != 0) {
    std::snprintf(b, sizeof b, ".%06d", v.microssegundo);
    r += b;
  }
  if (v.offsetMinutos) {
    int o = *v.offsetMinutos;
    if (o == 0) {
      r += 'Z';
    } else {
      r += o < 0 ? '-' : '+';
      // The sign is already written, so hours and minutes come from the absolute value; -210
      // becomes -03:30.
      o = o < 0 ? -o : o;
      r += doisDigitos(o / 60) + ":" + doisDigitos(o % 60);
    }
  }
  return r;
}

// Takes the zone off the end and leaves the rest to strptimeIso. "2001-02-03T04:05:06.5-03:00"
// gives 500000 microseconds and an offset of -180 minutes. Without a zone the offset stays unset,
// which differs from the zero that "Z" gives.
DataHora AnxElementBase::anx_parse_datetime(std::string_view texto) {
  if (texto.empty()) {
    throw ValueError("empty date-time text");
  }
  std::string_view s = texto;
  std::optional<int> offset;
  std::string nome;
  auto fimOffset = [](std::string_view t) {
    if (t.size() < 6) {
      return false;
    }
    std::string_view f = t.substr(t.size() - 6);
    if ((f[0] != '+' && f[0] != '-') || f[3] != ':') {
      return false;
    }
    // 14:00 is the largest offset taken; below it, hours 00 to 13 go with minutes 00 to 59. An
    // ending such as "+14:30" is not cut off, so strptimeIso meets it as leftover text and throws.
    if (f.substr(1) == "14:00") {
      return true;
    }
    bool hora =
        (f[1] == '0' && texto::ehDigito(f[2])) || (f[1] == '1' && f[2] >= '0' && f[2] <= '3');
    bool minuto = f[4] >= '0' && f[4] <= '5' && texto::ehDigito(f[5]);
    return hora && minuto;
  };
  if (s.back() == 'Z') {
    offset = 0;
    nome = "UTC";
    s.remove_suffix(1);
  } else if (fimOffset(s)) {
    std::string_view f = s.substr(s.size() - 6);
    int m = ((f[1] - '0') * 10 + (f[2] - '0')) * 60 + (f[4] - '0') * 10 + (f[5] - '0');
    offset = f[0] == '-' ? -m : m;
    nome = std::string(f);
    s.remove_suffix(6);
  }
  DataHora d = strptimeIso(s, s.find('.') != std::string_view::npos);
  d.offsetMinutos = offset;
  d.nomeZona = nome;
  return d;
}

std::string AnxElementBase::anx_validate_string(const std::optional<std::string>& texto,
                                                std::string_view) {
  return texto ? *texto : std::string();
}

// Reads the plain form alone: a zone or a fraction at the end is refused as unconverted data.
DataHora dataHora(std::string_view texto) { return strptimeIso(texto, false); }

// Turns the error text of leInteiro into an exception; the chart builder reads positions given as
// text through it.
long long inteiroDeTexto(std::string_view texto) {
  std::string erro;
  auto v = interno::leInteiro(texto, erro);
  if (!v) {
    throw ValueError(erro);
  }
  return *v;
}

}  // namespace i2
