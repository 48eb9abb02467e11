/*
 * Reads ini text into sections of raw strings and hands the values out as text, booleans or
 * numbers. leTexto gathers one text's lines by section and key in a local map, and junta merges
 * them into the document only once the whole text has passed, so a text that throws changes
 * nothing. A read goes the other way: bruto finds the raw value, first in the section and then in
 * [DEFAULT], interpola resolves its references, and the free readers convert the result.
 * References are resolved at read time, so a file read later can still change what an earlier
 * value expands to.
 */
#include "config/ini.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

#include "comum/texto.hpp"

namespace vorsa_config {

namespace {

constexpr std::string_view kBlancos = texto::kBrancos;
// Bounds the recursion of interpola, so keys that refer to each other end in an error.
// textoOpcional starts at 1 and a reference followed adds 1: nine links reach 10 and pass, a tenth
// reaches 11 and throws.
constexpr int kProfundidadeMaxima = 10;

// Splits text into lines at "\n", "\r\n" or "\r".
std::vector<std::string_view> linhas(std::string_view t) {
  // The views point into the text given, which must outlive them. "a\r\n\nb" gives "a", "" and
  // "b".
  std::vector<std::string_view> r;
  size_t inicio = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\n' || t[i] == '\r') {
      r.push_back(t.substr(inicio, i - inicio));
      // Skips the "\n" of a "\r\n" pair; counted apart, it would add an empty line and put the
      // line numbers of the error texts off.
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
        ++i;
      }
      inicio = i + 1;
    }
  }
  if (inicio < t.size()) {
    r.push_back(t.substr(inicio));
  }
  return r;
}

// Removes "_" placed between two digits; nullopt when an "_" stands elsewhere.
std::optional<std::string> semSublinhados(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '_') {
      r.push_back(s[i]);
      continue;
    }
    // Both neighbours must be digits, so "1_000" becomes "1000" while "_1", "1_" and "1__0" are
    // refused.
    bool antesDigito = i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]));
    bool depoisDigito = i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]));
    if (!antesDigito || !depoisDigito) {
      return std::nullopt;
    }
  }
  return r;
}

}  // namespace

// Compares the whole text without trimming it: "Yes" is true, but " yes" and the empty text give
// nullopt.
std::optional<bool> leBooleano(std::string_view texto) {
  // The parameter hides the namespace of the same name, but before "::" the lookup considers only
  // namespaces and types, so texto:: still reaches it.
  std::string v = texto::minusculasAscii(texto);
  if (v == "1" || v == "yes" || v == "true" || v == "on") {
    return true;
  }
  if (v == "0" || v == "no" || v == "false" || v == "off") {
    return false;
  }
  return std::nullopt;
}

std::optional<int64_t> leInteiro(std::string_view texto) {
  // The scripting language's int(): blanks around the number (the ASCII
  // ones, as the reader trims values), no value past the range.
  return texto::inteiro(texto::aparaBrancos(texto), texto::Escrita::comSinal,
                        texto::Excesso::recusa);
}

std::optional<double> leNumero(std::string_view texto) {
  // The sign is taken off here and put back at the end, since from_chars accepts no leading "+".
  std::string s = texto::aparaBrancos(texto);
  bool negativo = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negativo = s[0] == '-';
    s.erase(0, 1);
  }
  // A second sign is refused here, as from_chars would take the "-5" left over from "+-5".
  if (s.empty() || s[0] == '+' || s[0] == '-') {
    return std::nullopt;
  }
  std::string m = texto::minusculasAscii(s);
  double v = 0;
  if (m == "inf" || m == "infinity") {
    v = std::numeric_limits<double>::infinity();
  } else if (m == "nan") {
    v = std::numeric_limits<double>::quiet_NaN();
  } else {
    auto limpo = semSublinhados(s);
    if (!limpo || limpo->empty()) {
      return std::nullopt;
    }
    // Only digits, one point and an exponent: from_chars would also take
    // "nan(...)" and forms the configuration never held.
    for (char c : *limpo) {
      if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != 'e' && c != 'E' &&
          c != '+' && c != '-') {
        return std::nullopt;
      }
    }
    const char* fim = limpo->data() + limpo->size();
    auto [p, ec] = std::from_chars(limpo->data(), fim, v);
    if (ec == std::errc::result_out_of_range) {
      // Python reads an overflowing literal as infinity and an underflowing
      // one as zero; from_chars leaves v untouched in both cases.
      bool expNegativo =
          limpo->find("e-") != std::string::npos || limpo->find("E-") != std::string::npos;
      v = expNegativo ? 0.0 : std::numeric_limits<double>::infinity();
      p = fim;
    } else if (ec != std::errc()) {
      return std::nullopt;
    }
    // from_chars stops at the first character that does not fit, so "1.2.3" is read up to "1.2"
    // and the text left over makes it no number.
    if (p != fim) {
      return std::nullopt;
    }
  }
  return negativo ? -v : v;
}

void Ini::leTexto(std::string_view texto, const std::string& origem) {
  // Left in place, the mark would stand before the first "[" and hide that header.
  if (texto.substr(0, 3) == "\xEF\xBB\xBF") {
    texto.remove_prefix(3);
  }
  if (!texto::utf8Valido(texto)) {
    throw ErroIni(origem + ": o arquivo não está em UTF-8");
  }
  // Values are collected as lists of lines, joined at the end.
  LinhasLidas lidos;
  // Kept beside the map, which sorts by name, so that junta can add new sections in the order of
  // the text.
  std::vector<std::string> ordemLida;
  std::set<std::string> secoesVistas;
  std::set<std::pair<std::string, std::string>> chavesVistas;
  std::vector<std::pair<std::string, std::string>> ordemChaves;

  std::optional<std::string> secaoAtual;
  std::optional<std::string> chaveAtual;
  size_t indentacao = std::numeric_limits<size_t>::max();
  int numero = 0;
  for (std::string_view linha : linhas(texto)) {
    ++numero;
    std::string onde = origem + ": linha " + std::to_string(numero);
    std::string valor = texto::aparaBrancos(linha);
    bool comentario = !valor.empty() && (valor[0] == '#' || valor[0] == ';');
    if (valor.empty() || comentario) {
      // An empty line joins the open value, since more of it may follow; a comment line adds
      // nothing and leaves the value open.
      if (!comentario && secaoAtual && chaveAtual) {
        lidos[*secaoAtual][*chaveAtual].push_back("");
      }
      continue;
    }
    size_t indent = linha.find_first_not_of(kBlancos);
    // Comes before the header and key tests, so a deeper line is value text whatever it looks
    // like: under "a = 1", the line "  b = 2" makes a "1\nb = 2".
    if (secaoAtual && chaveAtual && indent > indentacao) {
      lidos[*secaoAtual][*chaveAtual].push_back(valor);
      continue;
    }
    // Set by header and key lines, not by continuations, so the lines of one value may vary in
    // depth as long as they stay deeper than the key.
    indentacao = indent;
    if (valor[0] == '[') {
      // The last "]" closes the name, and what follows it is ignored. "[]" is no header and goes
      // on to be read as a key line.
      auto fecha = valor.rfind(']');
      if (fecha != std::string::npos && fecha > 1) {
        std::string nome = valor.substr(1, fecha - 1);
        if (secoesVistas.count(nome)) {
          throw ErroIni(onde + ": seção [" + nome + "] repetida");
        }
        secoesVistas.insert(nome);
        if (!lidos.count(nome)) {
          ordemLida.push_back(nome);
        }
        lidos[nome];
        secaoAtual = nome;
        // With no open key, an indented first key of the new section is read as a key and not as
        // more of the previous value.
        chaveAtual.reset();
        continue;
      }
    }
    if (!secaoAtual) {
      throw ErroIni(onde + ": linha fora de uma seção: " + valor);
    }
    auto sep = valor.find_first_of("=:");
    if (sep == std::string::npos) {
      throw ErroIni(onde + ": linha sem \"=\": " + valor);
    }
    // Lower-cased before the duplicate check, so "Porta" and "porta" in one section clash; bruto
    // lowers the name asked for in the same way.
    std::string chave = texto::minusculasAscii(texto::aparaBrancos(valor.substr(0, sep)));
    if (chave.empty()) {
      throw ErroIni(onde + ": linha sem nome de chave: " + valor);
    }
    if (chavesVistas.count({*secaoAtual, chave})) {
      throw ErroIni(onde + ": chave " + chave + " repetida na seção [" + *secaoAtual + "]");
    }
    chavesVistas.insert({*secaoAtual, chave});
    // A key with nothing after the separator is stored as an empty value. It counts as present, so
    // the typed reads do not fall back to their default.
    lidos[*secaoAtual][chave] = {texto::aparaBrancos(valor.substr(sep + 1))};
    chaveAtual = chave;
  }

  junta(lidos, ordemLida);
}

void Ini::junta(LinhasLidas& lidos, const std::vector<std::string>& ordemLida) {
  for (const std::string& nome : ordemLida) {
    Secao* destino = nullptr;
    // [DEFAULT] stays out of secoes_ and ordem_, so temSecao denies it and reads reach it as the
    // fallback in bruto.
    if (nome == "DEFAULT") {
      destino = &padrao_;
    } else {
      if (!secoes_.count(nome)) {
        ordem_.push_back(nome);
      }
      destino = &secoes_[nome];
    }
    for (auto& [chave, partes] : lidos[nome]) {
      std::string junto;
      for (size_t i = 0; i < partes.size(); ++i) {
        if (i > 0) {
          junto += '\n';
        }
        junto += partes[i];
      }
      // Only the end is trimmed: the lines "", "x" and "" join to "\nx\n" and are stored as "\nx".
      // The assignment replaces an earlier file's value whole.
      destino->valores[chave] = texto::aparaBrancos(junto, kBlancos, texto::Pontas::fim);
    }
  }
}

void Ini::leArquivo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    throw ErroIni(caminho + ": não foi possível ler o arquivo");
  }
  std::ostringstream conteudo;
  // With an empty file this inserts nothing and sets failbit on conteudo; str() then gives an
  // empty text, which adds nothing to the document.
  conteudo << f.rdbuf();
  leTexto(conteudo.str(), caminho);
}

bool Ini::temSecao(const std::string& secao) const { return secoes_.count(secao) > 0; }

bool Ini::temChave(const std::string& secao, const std::string& chave) const {
  // temSecao goes first because bruto throws for a missing section. A key found only in [DEFAULT]
  // counts as present.
  return temSecao(secao) && bruto(secao, chave).has_value();
}

std::vector<std::string> Ini::secoes() const { return ordem_; }

const Ini::Secao& Ini::secao(const std::string& nome) const {
  auto it = secoes_.find(nome);
  if (it == secoes_.end()) {
    throw ErroIni("configuração: falta a seção [" + nome + "]");
  }
  return it->second;
}

std::optional<std::string> Ini::bruto(const std::string& secaoNome,
                                      const std::string& chave) const {
  std::string k = texto::minusculasAscii(chave);
  const Secao& s = secao(secaoNome);
  auto it = s.valores.find(k);
  if (it != s.valores.end()) {
    return it->second;
  }
  auto d = padrao_.valores.find(k);
  if (d != padrao_.valores.end()) {
    return d->second;
  }
  return std::nullopt;
}

// Copies the value, replacing references by the interpolated value of the key they name. The
// lookup starts again from the section being read, even for a value from [DEFAULT]: with "url =
// %(host)s/x" and "host = a" there and "host = b" in the section, url reads "b/x".
std::string Ini::interpola(const std::string& secaoNome, const std::string& chave,
                           const std::string& valor, int profundidade) const {
  std::string onde = "configuração: [" + secaoNome + "] " + texto::minusculasAscii(chave);
  if (profundidade > kProfundidadeMaxima) {
    throw ErroIni(onde + ": referências \"%(...)s\" encadeadas demais");
  }
  std::string r;
  size_t i = 0;
  while (i < valor.size()) {
    if (valor[i] != '%') {
      r.push_back(valor[i++]);
      continue;
    }
    if (i + 1 < valor.size() && valor[i + 1] == '%') {
      r.push_back('%');
      i += 2;
      continue;
    }
    if (i + 1 < valor.size() && valor[i + 1] == '(') {
      auto fecha = valor.find(")s", i + 2);
      if (fecha == std::string::npos) {
        throw ErroIni(onde + ": referência mal formada: " + valor.substr(i));
      }
      std::string ref = valor.substr(i + 2, fecha - (i + 2));
      auto alvo = bruto(secaoNome, ref);
      if (!alvo) {
        throw ErroIni(onde + ": a referência %(" + ref + ")s não existe na seção");
      }
      // The expanded text is appended and not scanned again, so a "%" that came from "%%" in the
      // other key stays a plain character.
      r += interpola(secaoNome, ref, *alvo, profundidade + 1);
      i = fecha + 2;
      continue;
    }
    // A lone "%" is an error: "50%" has to be written "50%%".
    throw ErroIni(onde +
                  ": \"%\" deve ser seguido de \"%\" ou \"(\", encontrado: " + valor.substr(i));
  }
  return r;
}

std::optional<std::string> Ini::textoOpcional(const std::string& secaoNome,
                                              const std::string& chave) const {
  auto v = bruto(secaoNome, chave);
  if (!v) {
    return std::nullopt;
  }
  return interpola(secaoNome, chave, *v, 1);
}

std::string Ini::texto(const std::string& secaoNome, const std::string& chave,
                       const std::string& padrao) const {
  // The default is returned as given, without interpolation.
  return textoOpcional(secaoNome, chave).value_or(padrao);
}

std::string Ini::textoAparado(const std::string& secaoNome, const std::string& chave,
                              const std::string& padrao) const {
  return texto::aparaBrancos(texto(secaoNome, chave, padrao));
}

bool Ini::booleano(const std::string& secaoNome, const std::string& chave, bool padrao) const {
  auto v = textoOpcional(secaoNome, chave);
  if (!v) {
    return padrao;
  }
  auto b = leBooleano(*v);
  if (!b) {
    throw ErroIni("configuração: [" + secaoNome + "] " + texto::minusculasAscii(chave) +
                  ": não é um valor booleano: '" + *v + "'");
  }
  return *b;
}

int64_t Ini::inteiro(const std::string& secaoNome, const std::string& chave, int64_t padrao) const {
  auto v = textoOpcional(secaoNome, chave);
  if (!v) {
    return padrao;
  }
  auto n = leInteiro(*v);
  if (!n) {
    throw ErroIni("configuração: [" + secaoNome + "] " + texto::minusculasAscii(chave) +
                  ": não é um número inteiro: '" + *v + "'");
  }
  return *n;
}

// "inf" and "nan" are accepted, so a caller that needs a finite number has to check for it.
double Ini::numero(const std::string& secaoNome, const std::string& chave, double padrao) const {
  auto v = textoOpcional(secaoNome, chave);
  if (!v) {
    return padrao;
  }
  auto n = leNumero(*v);
  if (!n) {
    throw ErroIni("configuração: [" + secaoNome + "] " + texto::minusculasAscii(chave) +
                  ": não é um número: '" + *v + "'");
  }
  return *n;
}

}  // namespace vorsa_config
