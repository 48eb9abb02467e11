#include "reconhecedor.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "unicode.hpp"

namespace busca {

namespace fs = std::filesystem;

namespace {

enum class Tipo { palavra, sinal, quebra };

struct Token {
  Tipo tipo = Tipo::sinal;
  std::size_t ini = 0;  // byte offsets
  std::size_t fim = 0;
  std::string texto;
  std::string baixo;       // lower case
  std::string dobrado;     // lower case without accents, for given names
  bool capital = false;    // begins with an upper-case letter (and may start a name)
  bool caixaAlta = false;  // two or more letters, none lower case
  bool digito = false;     // holds a digit
  bool linhaAlta = false;  // on a line written in capitals
  bool rompe = false;      // a connector that joins no names on such a line ("AO")
};

using Corrida = std::vector<std::size_t>;

// A title before "de" names a role: in a company ("diretor da X": X is one
// even alone) or elsewhere ("secretário de Educação").
enum class Cargo { nenhum, empresa, outro };  // token indices of one run

struct Achado {
  Corrida c;
  std::string rotulo;
};

bool continuaPalavra(char32_t c) { return unicode::letraOuNumero(c) || unicode::marca(c); }

bool ligaPalavra(char32_t c) { return c == U'-' || c == U'\'' || c == U'\u2019'; }

bool quebraDeLinha(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\t' || c == U'\u2028' || c == U'\u2029' || c == U'\f' ||
         c == U'\v';
}

bool fimDeFrase(std::string_view s) {
  return s == "." || s == "!" || s == "?" || s == ":" || s == ";" || s == "\u2026" ||
         s == "\u2022" || s == "|";
}

bool abreCitacao(std::string_view s) {
  return s == "\"" || s == "\u201C" || s == "\u2018" || s == "(" || s == "[" || s == "\u00AB" ||
         s == "'" || s == "\u2014" || s == "\u2013" || s == "-";
}

// Signs that may stand between a name and what describes it: ", diretor",
// "- Presidente".
bool separaAposto(std::string_view s) {
  return s == "," || s == "-" || s == "\u2013" || s == "\u2014" || s == ":" || s == "(";
}

std::string semPontoFinal(std::string b) {
  if (b.ends_with('.')) {
    b.pop_back();
  }
  return b;
}

class Reconhecedor : public ModeloEntidades {
 public:
  explicit Reconhecedor(DadosModelo d) : d_(std::move(d)) {}

  std::vector<Entidade> entidades(std::string_view texto) const override {
    if (unicode::tamanho(texto) > kTamanhoMaximoReconhecedor) {
      throw ErroModelo("texto maior que " + std::to_string(kTamanhoMaximoReconhecedor) +
                       " caracteres");
    }
    std::vector<Token> ts = tokens(texto);
    linhasEmCaixaAlta(ts);
    std::vector<Achado> achados;
    std::size_t k = 0;
    while (k < ts.size()) {
      if (!ts[k].capital) {
        ++k;
        continue;
      }
      Corrida corrida = {k};
      std::size_t j = k + 1;
      while (j < ts.size()) {
        if (ts[j].capital && !terminaFrase(ts, j)) {
          corrida.push_back(j++);
          continue;
        }
        std::size_t c = j;
        while (c < ts.size() && c - j < 2 && conector(ts[c])) {
          ++c;
        }
        if (c > j && c < ts.size() && ts[c].capital) {
          for (std::size_t x = j; x <= c; ++x) {
            corrida.push_back(x);
          }
          j = c + 1;
          continue;
        }
        break;
      }
      processa(ts, corrida, achados);
      k = j;
    }
    comEvidencias(ts, achados);
    std::vector<Entidade> r;
    r.reserve(achados.size());
    for (const Achado& a : achados) {
      Entidade e;
      e.inicio = ts[a.c.front()].ini;
      e.fim = ts[a.c.back()].fim;
      if (fechaFrase(ts, a.c.back())) {
        --e.fim;
      }
      e.texto = std::string(texto.substr(e.inicio, e.fim - e.inicio));
      e.rotulo = a.rotulo;
      r.push_back(std::move(e));
    }
    return r;
  }

 private:
  // ---- words ----

  bool conector(const Token& t) const {
    if (t.tipo == Tipo::quebra || t.capital || t.rompe) {
      return false;
    }
    return d_.conectores.count(t.baixo) > 0 || d_.conectoresOrganizacao.count(t.baixo) > 0;
  }

  bool conectorOrganizacao(const Token& t) const {
    return t.tipo == Tipo::palavra && !t.capital && d_.conectoresOrganizacao.count(t.baixo) > 0 &&
           d_.conectores.count(t.baixo) == 0;
  }

  // "Recicla Norte Ltda.": at the end of a sentence the "." of a legal
  // form is the sentence's own.
  bool fechaFrase(const std::vector<Token>& ts, std::size_t k) const {
    const Token& t = ts[k];
    if (!t.baixo.ends_with('.') || std::count(t.baixo.begin(), t.baixo.end(), '.') != 1 ||
        !formaJuridica(t)) {
      return false;
    }
    return k + 1 == ts.size() || ts[k + 1].tipo == Tipo::quebra ||
           (ts[k + 1].tipo == Tipo::palavra && ts[k + 1].capital);
  }

  // True when a name cannot go on into token j: the word before it is a
  // legal form with its "." ("Ltda.", "S.A."), the end of a name.
  bool terminaFrase(const std::vector<Token>& ts, std::size_t j) const {
    const std::string& b = ts[j - 1].baixo;
    if (!b.ends_with('.')) {
      return false;
    }
    return d_.formasJuridicas.count(b) > 0 || d_.formasJuridicas.count(semPontoFinal(b)) > 0;
  }

  std::vector<Token> tokens(std::string_view texto) const {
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
        while (j < n && unicode::espaco(cps[j].c) && !quebraDeLinha(cps[j].c)) {
          ++j;
        }
        if (j - i >= 2) {
          quebra(cps[i].ini, cps[j - 1].fim);
        }
        i = j;
        continue;
      }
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
      std::size_t j = i + 1;
      while (j < n) {
        if (continuaPalavra(cps[j].c)) {
          ++j;
        } else if (ligaPalavra(cps[j].c) && j + 1 < n && unicode::letraOuNumero(cps[j + 1].c)) {
          j += 2;
        } else {
          break;
        }
      }
      // "Apple's": the possessive is a word of its own.
      if (j - i > 2 && (cps[j - 2].c == U'\'' || cps[j - 2].c == U'\u2019') &&
          (cps[j - 1].c == U's' || cps[j - 1].c == U'S')) {
        j -= 2;
      }
      std::size_t letras = j - i;
      // "S/A": one word.
      if (letras == 1 && j + 1 < n && cps[j].c == U'/' && unicode::letra(cps[j + 1].c) &&
          (j + 2 >= n || !unicode::letraOuNumero(cps[j + 2].c))) {
        j += 2;
      }
      Token t;
      t.tipo = Tipo::palavra;
      t.ini = cps[i].ini;
      t.fim = cps[j - 1].fim;
      std::string_view bruto = texto.substr(t.ini, t.fim - t.ini);
      t.baixo = unicode::minusculas(bruto);
      // An initial ("B.") or an abbreviation ("Sr.", "Ltda.") keeps its ".".
      if (j < n && cps[j].c == U'.' &&
          ((letras == 1 && unicode::maiuscula(cps[i].c)) || d_.abreviaturas.count(t.baixo) > 0)) {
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
      t.caixaAlta = nLetras >= 2 && !algumaMinuscula;
      ts.push_back(std::move(t));
      i = j;
    }
    return ts;
  }

  // On a line written in capitals, connectors and common words in capitals
  // ("DA", "PELA", "O") are no part of a name.
  void linhasEmCaixaAlta(std::vector<Token>& ts) const {
    std::size_t ini = 0;
    while (ini < ts.size()) {
      std::size_t fim = ini;
      std::size_t altas = 0;
      std::size_t baixas = 0;
      while (fim < ts.size() && ts[fim].tipo != Tipo::quebra) {
        const Token& t = ts[fim];
        if (t.tipo == Tipo::palavra && !t.digito) {
          altas += t.caixaAlta ? 1 : 0;
          baixas += !t.capital ? 1 : 0;
        }
        ++fim;
      }
      if (altas >= 3 && altas >= 4 * baixas) {
        for (std::size_t k = ini; k < fim; ++k) {
          Token& t = ts[k];
          t.linhaAlta = true;
          if (t.tipo != Tipo::palavra || !t.capital) {
            continue;
          }
          if (d_.conectores.count(t.baixo) > 0 || d_.conectoresOrganizacao.count(t.baixo) > 0) {
            t.capital = false;
            t.rompe = d_.conectoresCaixaAlta.count(t.baixo) == 0;
          } else if (d_.naoEntidade.count(t.baixo) > 0 && !ehTitulo(t)) {
            t.capital = false;
          }
        }
      }
      ini = fim + 1;
    }
  }

  // The palavra before token k, skipping opening quotes; nullptr at the
  // start of a sentence or a line.
  const Token* anterior(const std::vector<Token>& ts, std::size_t k) const {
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

  bool ehTitulo(const Token& t) const {
    if (t.tipo != Tipo::palavra) {
      return false;
    }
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
    return h != std::string::npos && h > 0 && d_.titulos.count(b.substr(0, h)) > 0;
  }

  bool ehSeparador(const Token& t) const {
    return t.tipo != Tipo::quebra && !t.capital &&
           (t.baixo == "e" || t.baixo == "and" || t.baixo == "&");
  }

  bool emLista(const std::unordered_set<std::string>& lista, const std::string& b) const {
    if (lista.count(b) > 0) {
      return true;
    }
    // "Drogarias", "Laticínios", "Construções": plurals of a listed word.
    if (b.size() > 4 && b.ends_with("ões")) {
      return lista.count(b.substr(0, b.size() - 4) + "ão") > 0;
    }
    return b.size() > 3 && b.ends_with('s') && lista.count(b.substr(0, b.size() - 1)) > 0;
  }

  // A cue word that heads organisations, also as the first part of a
  // hyphenated word ("Controladoria-Geral").
  bool cabecaOrganizacao(const Token& t) const {
    if (t.tipo != Tipo::palavra || d_.setores.count(t.baixo) > 0) {
      return false;
    }
    if (emLista(d_.organizacao, t.baixo)) {
      return true;
    }
    auto h = t.baixo.find('-');
    return h != std::string::npos && d_.organizacao.count(t.baixo.substr(0, h)) > 0;
  }

  bool pistaOrganizacao(const Token& t) const {
    return cabecaOrganizacao(t) || (t.tipo == Tipo::palavra && emLista(d_.setores, t.baixo));
  }

  bool formaJuridica(const Token& t) const {
    const bool forma =
        d_.formasJuridicas.count(t.baixo) > 0 ||
        (t.baixo.ends_with('.') && d_.formasJuridicas.count(semPontoFinal(t.baixo)) > 0);
    // On a line in capitals "ASSOCIADOS" is as likely the word as the form.
    return forma && (!t.linhaAlta || unicode::tamanho(t.baixo) <= 6);
  }

  bool nomeProprio(const Token& t) const { return t.capital && d_.nomes.count(t.dobrado) > 0; }

  bool lugar(const std::string& baixo) const { return d_.lugares.count(baixo) > 0; }

  std::string baixoDe(const std::vector<Token>& ts, const Corrida& c) const {
    std::string r;
    for (std::size_t i : c) {
      if (!r.empty()) {
        r += ' ';
      }
      r += ts[i].baixo;
    }
    return r;
  }

  std::size_t palavras(const std::vector<Token>& ts, const Corrida& c) const {
    std::size_t n = 0;
    for (std::size_t i : c) {
      n += ts[i].capital ? 1 : 0;
    }
    return n;
  }

  bool organizacaoPorPista(const std::vector<Token>& ts, const Corrida& c) const {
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
    for (std::size_t i : c) {
      if (ts[i].capital && pistaOrganizacao(ts[i])) {
        return true;
      }
    }
    return false;
  }

  // ---- runs ----

  // The run without its first `n` entries.
  static Corrida semInicio(const Corrida& c, std::size_t n) {
    return Corrida(c.begin() + static_cast<std::ptrdiff_t>(std::min(n, c.size())), c.end());
  }

  // The entries of the run from `ini` to `fim` (exclusive).
  static Corrida trecho(const Corrida& c, std::size_t ini, std::size_t fim) {
    return Corrida(c.begin() + static_cast<std::ptrdiff_t>(ini),
                   c.begin() + static_cast<std::ptrdiff_t>(fim));
  }

  // Entries from position `k` on that are connectors: their count.
  std::size_t conectoresDesde(const std::vector<Token>& ts, const Corrida& c, std::size_t k) const {
    std::size_t n = 0;
    while (k + n < c.size() && !ts[c[k + n]].capital) {
      ++n;
    }
    return n;
  }

  // The number of entries that an internal body with its connector takes at
  // the start of the run ("Conselho de Administração da"), or 0.
  std::size_t generico(const std::vector<Token>& ts, const Corrida& c) const {
    std::string b;
    for (std::size_t k = 0; k + 1 < c.size(); ++k) {
      if (!b.empty()) {
        b += ' ';
      }
      b += ts[c[k]].baixo;
      if (ts[c[k]].capital && !ts[c[k + 1]].capital && d_.genericos.count(b) > 0) {
        std::size_t n = conectoresDesde(ts, c, k + 1);
        if (k + 1 + n < c.size()) {
          return k + 1 + n;
        }
      }
    }
    return 0;
  }

  void processa(const std::vector<Token>& ts, Corrida c, std::vector<Achado>& r) const {
    bool depoisDeTitulo = false;
    Cargo cargo = Cargo::nenhum;
    // Words that start sentences leave the run, and so do titles, unless
    // the run names an organisation ("General Motors") or a place
    // ("Presidente Prudente").
    while (!c.empty()) {
      const Token& t = ts[c.front()];
      if (!t.capital || (d_.naoEntidade.count(t.baixo) > 0 && !t.caixaAlta)) {
        c.erase(c.begin());
        continue;
      }
      if (ehTitulo(t) && c.size() > 1 && !lugar(baixoDe(ts, c))) {
        // "Secretário Municipal de", "CEO da": a role in what follows.
        std::size_t k = 1;
        while (k < c.size() && ts[c[k]].capital && d_.modificadoresTitulo.count(ts[c[k]].baixo)) {
          ++k;
        }
        if (k == c.size()) {
          return;  // "Diretora Financeira": a title alone
        }
        if (k < c.size() && !ts[c[k]].capital) {
          cargo = d_.cargos.count(semPontoFinal(t.baixo)) > 0 ? Cargo::empresa : Cargo::outro;
          c = semInicio(c, k + conectoresDesde(ts, c, k));
          depoisDeTitulo = false;
          continue;
        }
        if (!organizacaoPorPista(ts, c)) {
          depoisDeTitulo = true;
          c.erase(c.begin());
          continue;
        }
      }
      if (std::size_t n = generico(ts, c)) {
        c = semInicio(c, n);
        continue;
      }
      break;
    }
    if (c.empty()) {
      return;
    }
    // "Sede do Banco X", "Concurso da Prefeitura de Y", "CONTRATAÇÃO DO
    // ESCRITÓRIO X": words that name no organisation, before one.
    const Token& cabeca = ts[c.front()];
    if (!pistaOrganizacao(cabeca) && !nomeProprio(cabeca) &&
        d_.organizacoes.count(cabeca.baixo) == 0 && !lugar(baixoDe(ts, c))) {
      for (std::size_t k = 1; k + 1 < c.size(); ++k) {
        const Token& t = ts[c[k + 1]];
        if (ts[c[k]].capital && pistaOrganizacao(ts[c[k]])) {
          break;  // "Superior Tribunal de Justiça"
        }
        if (!ts[c[k]].capital && !ehSeparador(ts[c[k]]) && t.capital &&
            (cabecaOrganizacao(t) || emLista(d_.introdutores, t.baixo) ||
             d_.organizacoes.count(t.baixo) > 0)) {
          c = semInicio(c, k + 1);
          break;
        }
      }
    }
    if (c.size() > 1 && ts[c[1]].capital && !cabecaOrganizacao(ts[c.front()]) &&
        emLista(d_.introdutores, ts[c.front()].baixo)) {
      c.erase(c.begin());
    }
    // "secretário de Educação Júlio Lima", "Assinou Ana Lima": a word
    // before a given name, after "de" or at the start of a sentence.
    if (c.size() >= 3 && ts[c[1]].capital && nomeProprio(ts[c[1]]) && ts[c[2]].capital &&
        !nomeProprio(ts[c.front()]) && !pistaOrganizacao(ts[c.front()]) &&
        d_.organizacoes.count(ts[c.front()].baixo) == 0 && !lugar(baixoDe(ts, c)) &&
        !lugar(ts[c.front()].baixo) &&
        (!anterior(ts, c.front()) || (c.front() > 0 && ts[c.front() - 1].tipo == Tipo::palavra &&
                                      d_.conectores.count(ts[c.front() - 1].baixo) > 0))) {
      c.erase(c.begin());
    }
    // "em", "no", "na" join words only in a name with a legal form, or in
    // one headed by a cue with another after them ("Sindicato dos
    // Trabalhadores nas Indústrias Moveleiras", not "Banco Alfa no Rio").
    if (!formaJuridica(ts[c.back()])) {
      for (std::size_t k = 1; k + 1 < c.size(); ++k) {
        if (conectorOrganizacao(ts[c[k]]) &&
            !(cabecaOrganizacao(ts[c.front()]) && pistaOrganizacao(ts[c[k + 1]]) &&
              comPistaForaDeLugar(ts, semInicio(c, k + 1)))) {
          processa(ts, trecho(c, 0, k), r);
          processa(ts, semInicio(c, k + 1), r);
          return;
        }
      }
    }
    if (!organizacaoPorPista(ts, c) || duasOrganizacoes(ts, c) || verboNaCaixaAlta(ts, c)) {
      // "Maria e João", "Brasil e Argentina", "Banco X e Banco Y": one
      // entity each.
      Corrida parte;
      bool dividiu = false;
      for (std::size_t i : c) {
        if (ehSeparador(ts[i])) {
          dividiu = true;
          if (!parte.empty()) {
            classifica(ts, parte, depoisDeTitulo, cargo, r);
          }
          parte.clear();
          continue;
        }
        parte.push_back(i);
      }
      if (dividiu) {
        if (!parte.empty()) {
          classifica(ts, parte, depoisDeTitulo, cargo, r);
        }
        return;
      }
    }
    classifica(ts, c, depoisDeTitulo, cargo, r);
  }

  // A cue word in the run, which is no place.
  bool comPistaForaDeLugar(const std::vector<Token>& ts, const Corrida& c) const {
    if (c.empty() || lugar(baixoDe(ts, c))) {
      return false;
    }
    for (std::size_t i : c) {
      if (ts[i].capital && pistaOrganizacao(ts[i])) {
        return true;
      }
    }
    return false;
  }

  // "Construtora X e Engenharia Y": both sides head an organisation of
  // their own, and the first is no "Secretaria de Obras e Serviços"; or an
  // article after "and" ("X and the Y").
  bool duasOrganizacoes(const std::vector<Token>& ts, const Corrida& c) const {
    for (std::size_t k = 1; k + 1 < c.size(); ++k) {
      if (!ehSeparador(ts[c[k]])) {
        continue;
      }
      if (!ts[c[k + 1]].capital) {
        return true;
      }
      Corrida esquerda = trecho(c, 0, k);
      Corrida direita = semInicio(c, k + 1);
      bool conectorAntes = false;
      for (std::size_t i : esquerda) {
        conectorAntes = conectorAntes || !ts[i].capital;
      }
      return !conectorAntes && cabecaOrganizacao(ts[c.front()]) &&
             cabecaOrganizacao(ts[direita.front()]) && palavras(ts, esquerda) >= 2 &&
             palavras(ts, direita) >= 2;
    }
    return false;
  }

  // "JUNTA COMERCIAL DO PARANÁ E ASSINADA": on a line in capitals, an
  // organisation of its own before "E" and one word without a cue after it.
  bool verboNaCaixaAlta(const std::vector<Token>& ts, const Corrida& c) const {
    if (!ts[c.front()].linhaAlta || c.size() < 3 || !ehSeparador(ts[c[c.size() - 2]])) {
      return false;
    }
    const Token& ultima = ts[c.back()];
    return !pistaOrganizacao(ultima) && !formaJuridica(ultima) &&
           organizacaoPorPista(ts, trecho(c, 0, c.size() - 2));
  }

  void classifica(const std::vector<Token>& ts, Corrida c, bool depoisDeTitulo, Cargo cargo,
                  std::vector<Achado>& r) const {
    while (!c.empty() && !ts[c.back()].capital) {
      c.pop_back();
    }
    while (!c.empty() && !ts[c.front()].capital) {
      c.erase(c.begin());
    }
    if (c.empty()) {
      return;
    }
    const std::string baixo = baixoDe(ts, c);
    const Token* antes = anterior(ts, c.front());
    const Token& primeiro = ts[c.front()];
    const std::size_t n = palavras(ts, c);
    std::string rotulo = "MISC";
    bool posLugar = antes && d_.preposicoesLugar.count(antes->baixo) > 0;
    if (!posLugar && antes && c.front() >= 2) {
      const Token* antes2 = anterior(ts, c.front() - 1);
      posLugar = antes2 && d_.contextosLugar.count(antes2->baixo + " " + antes->baixo) > 0;
    }
    const bool posTitulo = depoisDeTitulo || (antes && ehTitulo(*antes));
    const bool nome = nomeProprio(primeiro);
    const bool sigla = n == 1 && primeiro.caixaAlta;
    // "3ª Vara Cível": a numbered name, whose number is part of it.
    if (d_.genericos.count(baixo) > 0 ||
        (c.front() > 0 && ts[c.front() - 1].tipo == Tipo::palavra && ts[c.front() - 1].digito)) {
      r.push_back({c, "MISC"});
      return;
    }
    // "diretor de Compras e Logística", "secretário de Educação": after a
    // title and "de" comes an area, unless an organisation is named.
    if (cargo == Cargo::nenhum && antes && !antes->capital && antes->baixo == "de" &&
        c.front() >= 2) {
      const Token* titulo = anterior(ts, c.front() - 1);
      if (titulo && !titulo->capital && ehTitulo(*titulo)) {
        cargo = Cargo::outro;
      }
    }
    if (cargo != Cargo::nenhum) {
      // What a role is held in: an organisation, or nothing ("Secretário
      // Municipal de Obras e Serviços Urbanos" is a title).
      if ((organizacaoPorPista(ts, c) &&
           (cabecaOrganizacao(primeiro) || formaJuridica(ts[c.back()]) ||
            d_.organizacoes.count(primeiro.baixo) > 0 || d_.organizacoes.count(baixo) > 0)) ||
          (cargo == Cargo::empresa && n == 1 && !lugar(baixo) && !primeiro.digito &&
           d_.siglasComuns.count(baixo) == 0 && !primeiro.linhaAlta)) {
        r.push_back({c, "ORG"});
      }
      return;
    }
    if (d_.vias.count(primeiro.baixo) > 0 && n >= 2) {
      rotulo = "LOC";
    } else if (organizacaoPorPista(ts, c)) {
      rotulo = "ORG";
    } else if (lugar(baixo)) {
      // The gazetteer wins over a given name ("cantinas de Bento
      // Gonçalves") unless the text says it is a person.
      rotulo = n >= 2 && !posLugar && (posTitulo || depoisVemPessoa(ts, c.back())) ? "PER" : "LOC";
    } else if (sigla) {
      // On a line in capitals every word looks like an acronym.
      rotulo = d_.siglasComuns.count(baixo) > 0 || primeiro.digito || primeiro.linhaAlta ? "MISC"
                                                                                         : "ORG";
    } else if (posTitulo) {
      rotulo = "PER";
    } else if (introduzida(ts, c.front())) {
      rotulo = "ORG";
    } else if (nome) {
      rotulo = "PER";
    } else if (n >= 2 && (depoisVemPessoa(ts, c.back()) || rotuloAntes(ts, c.front()) ||
                          apostoDeTitulo(ts, c.front()))) {
      rotulo = "PER";
    }
    r.push_back({c, rotulo});
  }

  // "a consultoria X", "o fundo X", "diretor da X": the words before the
  // run say that it names an organisation.
  bool introduzida(const std::vector<Token>& ts, std::size_t ini) const {
    const Token* antes = anterior(ts, ini);
    if (!antes || antes->capital) {
      return false;
    }
    if (emLista(d_.introdutores, antes->baixo)) {
      return true;
    }
    // "diretor da X", not "diretor de Compras": "de" names an area.
    if (d_.conectores.count(antes->baixo) == 0 || antes->baixo == "de" || antes->baixo == "of" ||
        ini < 2) {
      return false;
    }
    const Token* cargo = anterior(ts, ini - 1);
    return cargo && !cargo->capital && d_.cargos.count(cargo->baixo) > 0;
  }

  // A speech verb ("disse"), or a title or a personal detail after a comma,
  // a dash or on the next line (", diretor", "- Presidente", ", brasileiro").
  bool depoisVemPessoa(const std::vector<Token>& ts, std::size_t ultimo) const {
    std::size_t k = ultimo + 1;
    if (k < ts.size() && ts[k].tipo == Tipo::palavra && d_.verbosFala.count(ts[k].baixo) > 0) {
      return true;
    }
    std::size_t pulos = 0;
    while (
        k < ts.size() && pulos < 2 &&
        (ts[k].tipo == Tipo::quebra || (ts[k].tipo == Tipo::sinal && separaAposto(ts[k].texto)))) {
      ++k;
      ++pulos;
    }
    if (pulos == 0 || k >= ts.size() || ts[k].tipo != Tipo::palavra) {
      return false;
    }
    // ", ex-diretor", ", diretor", ", o diretor"
    if (d_.naoEntidade.count(ts[k].baixo) > 0 && k + 1 < ts.size()) {
      ++k;
    }
    // "Autor:" on the next line labels another field.
    if (k + 1 < ts.size() && ts[k + 1].texto == ":") {
      return false;
    }
    return ehTitulo(ts[k]) || d_.apostosPessoa.count(ts[k].baixo) > 0;
  }

  // "o presidente da empresa, X": a comma before the run, after a phrase of
  // a few words with a title.
  bool apostoDeTitulo(const std::vector<Token>& ts, std::size_t ini) const {
    if (ini < 2 || ts[ini - 1].texto != ",") {
      return false;
    }
    for (std::size_t k = ini - 1, vistas = 0; k > 0 && vistas < 5; --k) {
      const Token& t = ts[k - 1];
      if (t.tipo == Tipo::quebra ||
          (t.tipo == Tipo::sinal && (fimDeFrase(t.texto) || t.texto == ","))) {
        return false;
      }
      if (t.tipo != Tipo::palavra) {
        continue;
      }
      if (ehTitulo(t)) {
        return true;
      }
      ++vistas;
    }
    return false;
  }

  // A title with a colon, or alone on the line before ("Pregoeira: X",
  // "<td>Presidente</td><td>X</td>").
  bool rotuloAntes(const std::vector<Token>& ts, std::size_t ini) const {
    std::size_t k = ini;
    std::size_t pulos = 0;
    while (k > 0 && pulos < 2 &&
           (ts[k - 1].tipo == Tipo::quebra ||
            (ts[k - 1].tipo == Tipo::sinal && ts[k - 1].texto == ":"))) {
      --k;
      ++pulos;
    }
    if (pulos == 0 || k == 0 || !ehTitulo(ts[k - 1])) {
      return false;
    }
    // The title is the whole line or follows only a line end.
    return k < 2 || ts[k - 2].tipo == Tipo::quebra || ts[k - 2].tipo == Tipo::sinal;
  }

  // ---- evidence from the rest of the text ----

  void comEvidencias(const std::vector<Token>& ts, std::vector<Achado>& achados) const {
    std::unordered_set<std::string> partesOrg;   // prefixes and suffixes of organisations
    std::unordered_set<std::string> sobrenomes;  // last words of persons
    std::unordered_set<std::string> prenomes;    // first words of persons
    std::unordered_set<std::string> palavrasDePessoas;
    for (const Achado& a : achados) {
      std::vector<std::size_t> ps;
      for (std::size_t i : a.c) {
        if (ts[i].capital) {
          ps.push_back(i);
        }
      }
      if (a.rotulo == "PER" && ps.size() >= 2) {
        sobrenomes.insert(ts[ps.back()].baixo);
        prenomes.insert(ts[ps.front()].baixo);
        for (std::size_t i : ps) {
          palavrasDePessoas.insert(ts[i].baixo);
        }
      }
      if (a.rotulo != "ORG" || ps.size() < 2) {
        continue;
      }
      // Word-aligned prefixes and suffixes, connectors kept inside; a word
      // alone only as the first ("Rodomar" of "Rodomar Logística").
      for (std::size_t k = 1; k < a.c.size(); ++k) {
        if (!ts[a.c[k]].capital || !ts[a.c[k - 1]].capital) {
          continue;
        }
        partesOrg.insert(baixoDe(ts, trecho(a.c, 0, k)));
        if (a.c.size() - k >= 2) {
          partesOrg.insert(baixoDe(ts, semInicio(a.c, k)));
        }
      }
    }
    for (int volta = 0; volta < 2; ++volta) {
      for (std::size_t x = 0; x < achados.size(); ++x) {
        Achado& a = achados[x];
        if (a.rotulo != "MISC") {
          continue;
        }
        const std::string baixo = baixoDe(ts, a.c);
        const std::size_t n = palavras(ts, a.c);
        const Token& primeiro = ts[a.c.front()];
        const Token& ultimo = ts[a.c.back()];
        if (partesOrg.count(baixo) > 0 && !lugar(baixo) &&
            (n >= 2 || parteSozinha(primeiro, palavrasDePessoas))) {
          a.rotulo = "ORG";
          continue;
        }
        if (n < 2 || lugar(baixo) || d_.vias.count(primeiro.baixo) > 0) {
          continue;
        }
        bool pessoa = (sobrenomes.count(ultimo.baixo) > 0 && ultimo.baixo.size() >= 3) ||
                      prenomes.count(primeiro.baixo) > 0;
        pessoa = pessoa || (x > 0 && achados[x - 1].rotulo == "PER" &&
                            emListaCom(ts, achados[x - 1].c.back(), a.c.front()));
        pessoa = pessoa || (x + 1 < achados.size() && achados[x + 1].rotulo == "PER" &&
                            emListaCom(ts, a.c.back(), achados[x + 1].c.front()));
        if (pessoa) {
          a.rotulo = "PER";
        }
      }
    }
  }

  // A word alone that may stand for the organisation it begins or ends:
  // no cue, no common word, no given name, no word of a person.
  bool parteSozinha(const Token& t,
                    const std::unordered_set<std::string>& palavrasDePessoas) const {
    return t.tipo == Tipo::palavra && unicode::tamanho(t.baixo) >= 4 && !pistaOrganizacao(t) &&
           !formaJuridica(t) && d_.naoEntidade.count(t.baixo) == 0 && !nomeProprio(t) &&
           !ehTitulo(t) && !lugar(t.baixo) && palavrasDePessoas.count(t.baixo) == 0 && !t.digito;
  }

  // Only a comma, a semicolon or "e" between tokens a and b: two items of
  // one list.
  bool emListaCom(const std::vector<Token>& ts, std::size_t a, std::size_t b) const {
    if (b <= a + 1 || b - a > 3) {
      return false;
    }
    for (std::size_t k = a + 1; k < b; ++k) {
      const Token& t = ts[k];
      if (!(t.texto == "," || t.texto == ";" || t.baixo == "e" || t.baixo == "and")) {
        return false;
      }
    }
    return true;
  }

  DadosModelo d_;
};

std::string leArquivoModelo(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    throw ErroModelo(caminho.string() + ": modelo não encontrado");
  }
  std::stringstream s;
  s << f.rdbuf();
  std::string t = s.str();
  if (!unicode::utf8Valido(t)) {
    throw ErroModelo(caminho.string() + ": modelo fora de UTF-8");
  }
  return t;
}

}  // namespace

namespace {

using Secoes = std::map<std::string_view, std::unordered_set<std::string>*>;

Secoes secoesDe(DadosModelo& d) {
  return {
      {"conectores", &d.conectores},
      {"conectores_organizacao", &d.conectoresOrganizacao},
      {"conectores_caixa_alta", &d.conectoresCaixaAlta},
      {"organizacao", &d.organizacao},
      {"setores", &d.setores},
      {"organizacoes", &d.organizacoes},
      {"formas_juridicas", &d.formasJuridicas},
      {"introdutores", &d.introdutores},
      {"cargos", &d.cargos},
      {"genericos", &d.genericos},
      {"abreviaturas", &d.abreviaturas},
      {"nomes", &d.nomes},
      {"titulos", &d.titulos},
      {"modificadores_titulo", &d.modificadoresTitulo},
      {"apostos_pessoa", &d.apostosPessoa},
      {"nao_entidade", &d.naoEntidade},
      {"siglas_comuns", &d.siglasComuns},
      {"preposicoes_lugar", &d.preposicoesLugar},
      {"contextos_lugar", &d.contextosLugar},
      {"vias", &d.vias},
      {"verbos_fala", &d.verbosFala},
      {"lugares", &d.lugares},
  };
}

// Reads the sections of `texto` whose names `aceita` takes.
template <class Aceita>
void leSecoes(std::string_view texto, DadosModelo& d, std::string_view origem, Aceita aceita) {
  const Secoes secoes = secoesDe(d);
  std::unordered_set<std::string>* atual = nullptr;
  bool lida = false;
  std::size_t numero = 0;
  std::size_t ini = 0;
  while (ini <= texto.size()) {
    std::size_t fim = texto.find('\n', ini);
    if (fim == std::string_view::npos) {
      fim = texto.size();
    }
    std::string_view linha = texto.substr(ini, fim - ini);
    ini = fim + 1;
    ++numero;
    while (!linha.empty() &&
           (linha.back() == '\r' || linha.back() == ' ' || linha.back() == '\t')) {
      linha.remove_suffix(1);
    }
    while (!linha.empty() && (linha.front() == ' ' || linha.front() == '\t')) {
      linha.remove_prefix(1);
    }
    if (linha.empty() || linha.front() == '#') {
      continue;
    }
    if (linha.front() == '[' && linha.back() == ']') {
      const std::string_view nome = linha.substr(1, linha.size() - 2);
      auto it = secoes.find(nome);
      if (it == secoes.end()) {
        throw ErroModelo(std::string(origem) + ": linha " + std::to_string(numero) +
                         ": seção desconhecida " + std::string(linha));
      }
      atual = it->second;
      lida = aceita(nome);
      continue;
    }
    if (!atual) {
      throw ErroModelo(std::string(origem) + ": linha " + std::to_string(numero) +
                       ": entrada fora de seção");
    }
    if (lida) {
      std::string b = unicode::minusculas(linha);
      atual->insert(atual == &d.nomes ? unicode::semAcentos(b) : std::move(b));
    }
  }
}

// Each line of a plain list (no sections, "#" comments) into `lista`.
void leLista(std::string_view texto, std::unordered_set<std::string>& lista, bool dobra) {
  std::size_t ini = 0;
  while (ini < texto.size()) {
    std::size_t fim = texto.find('\n', ini);
    if (fim == std::string::npos) {
      fim = texto.size();
    }
    std::string_view l = texto.substr(ini, fim - ini);
    if (!l.empty() && l.back() == '\r') {
      l.remove_suffix(1);
    }
    if (!l.empty() && l.front() != '#') {
      std::string b = unicode::minusculas(l);
      lista.insert(dobra ? unicode::semAcentos(b) : std::move(b));
    }
    ini = fim + 1;
  }
}

// What a model of another language takes from the Portuguese one: Brazilian
// organisations are written so on pages in any language.
bool emprestadaDoPortugues(std::string_view secao) {
  return secao == "conectores" || secao == "organizacao" || secao == "setores" ||
         secao == "organizacoes" || secao == "formas_juridicas";
}

}  // namespace

void leModelo(std::string_view texto, DadosModelo& d, std::string_view origem) {
  leSecoes(texto, d, origem, [](std::string_view) { return true; });
}

std::unique_ptr<ModeloEntidades> criaReconhecedor(DadosModelo dados) {
  return std::make_unique<Reconhecedor>(std::move(dados));
}

std::unique_ptr<ModeloEntidades> carregaReconhecedor(const fs::path& pasta,
                                                     std::string_view idioma) {
  DadosModelo d;
  const fs::path modelo = pasta / ("entidades_" + std::string(idioma) + ".txt");
  leModelo(leArquivoModelo(modelo), d, modelo.string());
  if (idioma != "pt") {
    const fs::path pt = pasta / "entidades_pt.txt";
    leSecoes(leArquivoModelo(pt), d, pt.string(), emprestadaDoPortugues);
  }
  d.lugares.reserve(d.lugares.size() + 6000);
  leLista(leArquivoModelo(pasta / "lugares.txt"), d.lugares, false);
  d.nomes.reserve(d.nomes.size() + 3000);
  leLista(leArquivoModelo(pasta / "nomes_proprios.txt"), d.nomes, true);
  return criaReconhecedor(std::move(d));
}

}  // namespace busca
