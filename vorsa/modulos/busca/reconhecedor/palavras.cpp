// The words of a text and what the model's lists say of them.
#include <algorithm>

#include "modulos/busca/reconhecedor/interno.hpp"

namespace busca::reconhecedor {

// A connector is written in lower case, or stands on a line in capitals where linhasEmCaixaAlta
// cleared `capital`. `rompe` marks the ones that must not join names on such a line. The type is
// not tested beyond the break, so a listed sign would count too.
bool Reconhecedor::conector(const Token& t) const {
  if (t.tipo == Tipo::quebra || t.capital || t.rompe) {
    return false;
  }
  return d_.conectores.count(t.baixo) > 0 || d_.conectoresOrganizacao.count(t.baixo) > 0;
}

// Words that only join the names of organisations: one that is also in the general list is left
// out.
bool Reconhecedor::conectorOrganizacao(const Token& t) const {
  return t.tipo == Tipo::palavra && !t.capital && d_.conectoresOrganizacao.count(t.baixo) > 0 &&
         d_.conectores.count(t.baixo) == 0;
}

// Tells whether the "." kept in a token like "Ltda." also ends the sentence: it does before a
// capitalised word, a break or the end of the text. "S.A." has two points and is refused by the
// count.
bool Reconhecedor::fechaFrase(const std::vector<Token>& ts, std::size_t k) const {
  const Token& t = ts[k];
  if (!t.baixo.ends_with('.') || std::count(t.baixo.begin(), t.baixo.end(), '.') != 1 ||
      !formaJuridica(t)) {
    return false;
  }
  return k + 1 == ts.size() || ts[k + 1].tipo == Tipo::quebra ||
         (ts[k + 1].tipo == Tipo::palavra && ts[k + 1].capital);
}

// Looks at the token before `j`, so `j` must be at least 1. Unlike fechaFrase it ignores what
// follows and how many points there are.
bool Reconhecedor::terminaFrase(const std::vector<Token>& ts, std::size_t j) const {
  const std::string& b = ts[j - 1].baixo;
  if (!b.ends_with('.')) {
    return false;
  }
  return d_.formasJuridicas.count(b) > 0 || d_.formasJuridicas.count(semPontoFinal(b)) > 0;
}

namespace {

// The end of the word that starts at cps[i]: letters, digits and marks,
// joined by a hyphen or an apostrophe before a letter or digit; a possessive
// "'s" ("Apple's") is a word of its own.
std::size_t fimDaPalavra(const std::vector<unicode::CodePoint>& cps, std::size_t i) {
  const std::size_t n = cps.size();
  std::size_t j = i + 1;
  while (j < n) {
    if (continuaPalavra(cps[j].c)) {
      ++j;
    } else if (ligaPalavra(cps[j].c) && j + 1 < n && unicode::letraOuNumero(cps[j + 1].c)) {
      // The joiner and the character after it are taken together, so a hyphen at the end of a word
      // stays outside it.
      j += 2;
    } else {
      break;
    }
  }
  // "Apple's": the possessive is a word of its own.
  if (j - i > 2 && (cps[j - 2].c == U'\'' || cps[j - 2].c == U'\u2019') &&
      (cps[j - 1].c == U's' || cps[j - 1].c == U'S')) {
    // In "Apple's" from 0, `j` goes back from 7 to 5. The length test keeps at least one character
    // in the word, so the caller still advances.
    j -= 2;
  }
  return j;
}

// The word token that starts at cps[j], with `j` moved past it: "S/A" is
// one word; an initial ("B.") or an abbreviation ("Sr.", "Ltda.") keeps its
// ".", and so do the pairs of "S.A.".
Token tokenDePalavra(std::string_view texto, const std::vector<unicode::CodePoint>& cps,
                     const std::unordered_set<std::string>& abreviaturas, std::size_t& j) {
  const std::size_t i = j;
  const std::size_t n = cps.size();
  j = fimDaPalavra(cps, i);
  // Counted before "S/A" is joined, so `letras` stays 1 there and "S/A." can keep its point like
  // an initial.
  std::size_t letras = j - i;
  // "S/A": one word.
  if (letras == 1 && j + 1 < n && cps[j].c == U'/' && unicode::letra(cps[j + 1].c) &&
      (j + 2 >= n || !unicode::letraOuNumero(cps[j + 2].c))) {
    // The letter after the slash must stand alone: "e/ou" stays three tokens.
    j += 2;
  }
  Token t;
  t.tipo = Tipo::palavra;
  t.ini = cps[i].ini;
  t.fim = cps[j - 1].fim;
  std::string_view bruto = texto.substr(t.ini, t.fim - t.ini);
  // A first form without the point, for the lookup in `abreviaturas`; it is computed again below
  // once the end of the token is known.
  t.baixo = unicode::minusculas(bruto);
  // An initial ("B.") or an abbreviation ("Sr.", "Ltda.") keeps its ".".
  if (j < n && cps[j].c == U'.' &&
      ((letras == 1 && unicode::maiuscula(cps[i].c)) || abreviaturas.count(t.baixo) > 0)) {
    t.fim = cps[j].fim;
    ++j;
    // "S.A.": one word.
    while (j + 1 < n && unicode::letra(cps[j].c) && unicode::maiuscula(cps[j].c) &&
           cps[j + 1].c == U'.' && (j + 2 >= n || !unicode::letraOuNumero(cps[j + 2].c))) {
      t.fim = cps[j + 1].fim;
      j += 2;
    }
  }
  t.texto = std::string(texto.substr(t.ini, t.fim - t.ini));
  t.baixo = unicode::minusculas(t.texto);
  t.capital = unicode::maiuscula(cps[i].c);
  // `dobrado` is filled only for capitalised words and stays empty for the others.
  if (t.capital) {
    t.dobrado = unicode::semAcentos(t.baixo);
  }
  std::size_t nLetras = 0;
  bool algumaMinuscula = false;
  for (std::size_t x = i; x < j; ++x) {
    if (unicode::letra(cps[x].c)) {
      ++nLetras;
      algumaMinuscula = algumaMinuscula || !unicode::maiuscula(cps[x].c);
    } else if (unicode::numero(cps[x].c)) {
      t.digito = true;
    }
  }
  // Points and hyphens are not counted, so "S.A." has two letters and is in capitals, while the
  // initial "B." is not.
  t.caixaAlta = nLetras >= 2 && !algumaMinuscula;
  return t;
}

}  // namespace

// Tokens come in text order, and `ini` and `fim` are offsets into `texto`. A single blank leaves
// no token, so neighbours in the vector may or may not touch in the text.
std::vector<Token> Reconhecedor::tokens(std::string_view texto) const {
  std::vector<unicode::CodePoint> cps = unicode::codePoints(texto);
  std::vector<Token> ts;
  std::size_t i = 0;
  const std::size_t n = cps.size();
  auto quebra = [&ts](std::size_t ini, std::size_t fim) {
    Token t;
    t.tipo = Tipo::quebra;
    t.ini = ini;
    t.fim = fim;
    ts.push_back(std::move(t));
  };
  while (i < n) {
    char32_t c = cps[i].c;
    if (quebraDeLinha(c)) {
      quebra(cps[i].ini, cps[i].fim);
      ++i;
      continue;
    }
    if (unicode::espaco(c)) {
      // Two blanks or more: the gap between the columns of a PDF's text.
      std::size_t j = i + 1;
      // The run stops at a line end, which then gets a break of its own.
      while (j < n && unicode::espaco(cps[j].c) && !quebraDeLinha(cps[j].c)) {
        ++j;
      }
      if (j - i >= 2) {
        quebra(cps[i].ini, cps[j - 1].fim);
      }
      i = j;
      continue;
    }
    // One token for each code point, so "),"  gives two signs.
    if (!unicode::letraOuNumero(c)) {
      Token t;
      t.tipo = Tipo::sinal;
      t.ini = cps[i].ini;
      t.fim = cps[i].fim;
      t.texto = std::string(texto.substr(t.ini, t.fim - t.ini));
      t.baixo = t.texto;
      ts.push_back(std::move(t));
      ++i;
      continue;
    }
    std::size_t j = i;
    ts.push_back(tokenDePalavra(texto, cps, d_.abreviaturas, j));
    i = j;
  }
  return ts;
}

// Works on the stretches between breaks, so a column gap ends a "line" here just as a line end
// does. It changes the tokens in place, and has to run before the tests that read `capital`,
// `rompe` or `linhaAlta` can take capitals into account.
void Reconhecedor::linhasEmCaixaAlta(std::vector<Token>& ts) const {
  std::size_t ini = 0;
  while (ini < ts.size()) {
    std::size_t fim = ini;
    std::size_t altas = 0;
    std::size_t baixas = 0;
    while (fim < ts.size() && ts[fim].tipo != Tipo::quebra) {
      const Token& t = ts[fim];
      // Words with digits count on neither side, nor do words like "Silva", which are capitalised
      // but not in capitals.
      if (t.tipo == Tipo::palavra && !t.digito) {
        altas += t.caixaAlta ? 1 : 0;
        baixas += !t.capital ? 1 : 0;
      }
      ++fim;
    }
    // With 2 lower-case words, 8 in capitals are enough and 7 are not; with none, 3 are enough.
    if (altas >= 3 && altas >= 4 * baixas) {
      for (std::size_t k = ini; k < fim; ++k) {
        Token& t = ts[k];
        t.linhaAlta = true;
        if (t.tipo != Tipo::palavra || !t.capital) {
          continue;
        }
        if (d_.conectores.count(t.baixo) > 0 || d_.conectoresOrganizacao.count(t.baixo) > 0) {
          // Here capitals say nothing about a word, so "DA" is put back to what "da" would be.
          // Unless it is in `conectoresCaixaAlta`, `rompe` then makes conector refuse it.
          t.capital = false;
          t.rompe = d_.conectoresCaixaAlta.count(t.baixo) == 0;
        } else if (d_.naoEntidade.count(t.baixo) > 0 && !ehTitulo(t)) {
          // Ordinary words lose their capital so that they do not pass for names; titles keep it.
          t.capital = false;
        }
      }
    }
    ini = fim + 1;
  }
}

// The nearest word before position `k`, crossing only the signs that abreCitacao accepts. A break,
// a sentence end, another sign or the start of the text gives null. The pointer is into `ts` and
// lasts only while the vector is unchanged.
const Token* Reconhecedor::anterior(const std::vector<Token>& ts, std::size_t k) const {
  while (k > 0) {
    const Token& t = ts[k - 1];
    if (t.tipo == Tipo::palavra) {
      return &t;
    }
    if (t.tipo == Tipo::quebra || fimDeFrase(t.texto) || !abreCitacao(t.texto)) {
      return nullptr;
    }
    --k;
  }
  return nullptr;
}

bool Reconhecedor::ehTitulo(const Token& t) const {
  if (t.tipo != Tipo::palavra) {
    return false;
  }
  // The lists are asked without the final point, so an abbreviated title matches an entry written
  // without it.
  std::string b = semPontoFinal(t.baixo);
  if (d_.titulos.count(b) > 0) {
    return true;
  }
  // "sócios", "diretores": the plural of a title.
  if (b.ends_with("es") && d_.titulos.count(b.substr(0, b.size() - 2)) > 0) {
    return true;
  }
  if (b.ends_with('s') && d_.titulos.count(b.substr(0, b.size() - 1)) > 0) {
    return true;
  }
  // "Sócio-Administrador", "Diretor-Presidente".
  auto h = b.find('-');
  // Only the part before the first hyphen is looked up, and as it stands: the plural rules above
  // are not applied to it.
  return h != std::string::npos && h > 0 && d_.titulos.count(b.substr(0, h)) > 0;
}

// A capital "E" is no separator, as it may be an initial, unless linhasEmCaixaAlta has cleared its
// flag.
bool Reconhecedor::ehSeparador(const Token& t) const {
  return t.tipo != Tipo::quebra && !t.capital &&
         (t.baixo == "e" || t.baixo == "and" || t.baixo == "&");
}

bool Reconhecedor::emLista(const std::unordered_set<std::string>& lista,
                           const std::string& b) const {
  if (lista.count(b) > 0) {
    return true;
  }
  // "Drogarias", "Laticínios", "Construções": plurals of a listed word.
  if (b.size() > 4 && b.ends_with("ões")) {
    // Sizes are in bytes and "ões" takes 4 in UTF-8: "construções" becomes "construç" and then
    // "construção". Such a word does not go on to the plain "s" rule.
    return lista.count(b.substr(0, b.size() - 4) + "ão") > 0;
  }
  return b.size() > 3 && b.ends_with('s') && lista.count(b.substr(0, b.size() - 1)) > 0;
}

// A word listed as a sector never heads a name, even if it is in `organizacao` too;
// pistaOrganizacao accepts it as a weaker cue.
bool Reconhecedor::cabecaOrganizacao(const Token& t) const {
  if (t.tipo != Tipo::palavra || d_.setores.count(t.baixo) > 0) {
    return false;
  }
  if (emLista(d_.organizacao, t.baixo)) {
    return true;
  }
  auto h = t.baixo.find('-');
  return h != std::string::npos && d_.organizacao.count(t.baixo.substr(0, h)) > 0;
}

bool Reconhecedor::pistaOrganizacao(const Token& t) const {
  return cabecaOrganizacao(t) || (t.tipo == Tipo::palavra && emLista(d_.setores, t.baixo));
}

bool Reconhecedor::formaJuridica(const Token& t) const {
  const bool forma =
      d_.formasJuridicas.count(t.baixo) > 0 ||
      (t.baixo.ends_with('.') && d_.formasJuridicas.count(semPontoFinal(t.baixo)) > 0);
  // On a line in capitals "ASSOCIADOS" is as likely the word as the form.
  return forma && (!t.linhaAlta || unicode::tamanho(t.baixo) <= 6);
}

// Joins the run with single blanks, the form in which names of several words are looked up in the
// lists.
std::string Reconhecedor::baixoDe(const std::vector<Token>& ts, const Corrida& c) const {
  std::string r;
  for (std::size_t i : c) {
    if (!r.empty()) {
      r += ' ';
    }
    r += ts[i].baixo;
  }
  return r;
}

// Counts the capitalised tokens only, so "Banco do Brasil" has 2.
std::size_t Reconhecedor::palavras(const std::vector<Token>& ts, const Corrida& c) const {
  std::size_t n = 0;
  for (std::size_t i : c) {
    n += ts[i].capital ? 1 : 0;
  }
  return n;
}

// The order matters: a fully listed name wins even when it is a single word or also generic, and
// the weaker cues below need at least two capitalised words.
bool Reconhecedor::organizacaoPorPista(const std::vector<Token>& ts, const Corrida& c) const {
  if (c.empty()) {
    return false;
  }
  const std::string baixo = baixoDe(ts, c);
  if (d_.organizacoes.count(baixo) > 0) {
    return true;
  }
  if (d_.genericos.count(baixo) > 0) {
    return false;
  }
  const std::size_t n = palavras(ts, c);
  if (n < 2) {
    return false;
  }
  // "Itaú Unibanco", "Google Brasil": a known organisation begins the name.
  if (d_.organizacoes.count(ts[c.front()].baixo) > 0) {
    return true;
  }
  if (formaJuridica(ts[c.back()])) {
    return true;
  }
  // Connectors inside the run are passed over, so they cannot serve as a cue.
  for (std::size_t i : c) {
    if (ts[i].capital && pistaOrganizacao(ts[i])) {
      return true;
    }
  }
  return false;
}

}  // namespace busca::reconhecedor
