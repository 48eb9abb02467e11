#pragma once
// The pieces of our recogniser (reconhecedor.hpp) shared by its steps, one
// file each: the words of a text and what the model's lists say of them
// (palavras.cpp), the runs of capitalised words, cut and split (corridas.cpp),
// their labels (rotulos.cpp) and what the rest of the text says of them
// (evidencias.cpp). The models are read in modelo.cpp.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "modulos/busca/reconhecedor.hpp"
#include "modulos/busca/unicode.hpp"

namespace busca::reconhecedor {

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

using Corrida = std::vector<std::size_t>;  // token indices of one run

// A title before "de" names a role: in a company ("diretor da X": X is one
// even alone) or elsewhere ("secretário de Educação").
enum class Cargo { nenhum, empresa, outro };

struct Achado {
  Corrida c;
  std::string rotulo;
};

inline bool continuaPalavra(char32_t c) { return unicode::letraOuNumero(c) || unicode::marca(c); }

inline bool ligaPalavra(char32_t c) { return c == U'-' || c == U'\'' || c == U'\u2019'; }

inline bool quebraDeLinha(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\t' || c == U'\u2028' || c == U'\u2029' || c == U'\f' ||
         c == U'\v';
}

inline bool fimDeFrase(std::string_view s) {
  return s == "." || s == "!" || s == "?" || s == ":" || s == ";" || s == "\u2026" ||
         s == "\u2022" || s == "|";
}

inline bool abreCitacao(std::string_view s) {
  return s == "\"" || s == "\u201C" || s == "\u2018" || s == "(" || s == "[" || s == "\u00AB" ||
         s == "'" || s == "\u2014" || s == "\u2013" || s == "-";
}

// Signs that may stand between a name and what describes it: ", diretor",
// "- Presidente".
inline bool separaAposto(std::string_view s) {
  return s == "," || s == "-" || s == "\u2013" || s == "\u2014" || s == ":" || s == "(";
}

inline std::string semPontoFinal(std::string b) {
  if (b.ends_with('.')) {
    b.pop_back();
  }
  return b;
}

class Reconhecedor : public ModeloEntidades {
 public:
  explicit Reconhecedor(DadosModelo d) : d_(std::move(d)) {}

  std::vector<Entidade> entidades(std::string_view texto) const override;

 private:
  // ---- words (palavras.cpp) ----

  // A lower-case word that may join the words of a name ("de", "&"; "em"
  // inside a legal name).
  bool conector(const Token& t) const;

  // "em", "no", "na": a connector of legal names only.
  bool conectorOrganizacao(const Token& t) const;

  // "Recicla Norte Ltda.": at the end of a sentence the "." of a legal
  // form is the sentence's own.
  bool fechaFrase(const std::vector<Token>& ts, std::size_t k) const;

  // True when a name cannot go on into token j: the word before it is a
  // legal form with its "." ("Ltda.", "S.A."), the end of a name.
  bool terminaFrase(const std::vector<Token>& ts, std::size_t j) const;

  // Words, signs and breaks (line ends, tabs, two blanks or more).
  std::vector<Token> tokens(std::string_view texto) const;

  // On a line written in capitals, connectors and common words in capitals
  // ("DA", "PELA", "O") are no part of a name.
  void linhasEmCaixaAlta(std::vector<Token>& ts) const;

  // The palavra before token k, skipping opening quotes; nullptr at the
  // start of a sentence or a line.
  const Token* anterior(const std::vector<Token>& ts, std::size_t k) const;

  // A title, its plural, or a title before a hyphen ("Sócio-Administrador").
  bool ehTitulo(const Token& t) const;

  // "e", "and", "&": where a run of two names is split.
  bool ehSeparador(const Token& t) const;

  // The word or its singular ("Drogarias", "Construções") is in the list.
  bool emLista(const std::unordered_set<std::string>& lista, const std::string& b) const;

  // A cue word that heads organisations, also as the first part of a
  // hyphenated word ("Controladoria-Geral").
  bool cabecaOrganizacao(const Token& t) const;

  // A head cue or a trade.
  bool pistaOrganizacao(const Token& t) const;

  // A legal form, which ends a name ("Ltda", "S.A.").
  bool formaJuridica(const Token& t) const;

  // The run in lower case, a blank between its entries.
  std::string baixoDe(const std::vector<Token>& ts, const Corrida& c) const;

  // The capitalised words of the run.
  std::size_t palavras(const std::vector<Token>& ts, const Corrida& c) const;

  // A known organisation, or two words or more with a cue or a legal form
  // (an internal body never).
  bool organizacaoPorPista(const std::vector<Token>& ts, const Corrida& c) const;

  bool nomeProprio(const Token& t) const { return t.capital && d_.nomes.count(t.dobrado) > 0; }

  bool lugar(const std::string& baixo) const { return d_.lugares.count(baixo) > 0; }

  // ---- runs (corridas.cpp) ----

  // The run without its first `n` entries.
  static Corrida semInicio(const Corrida& c, std::size_t n);

  // The entries of the run from `ini` to `fim` (exclusive).
  static Corrida trecho(const Corrida& c, std::size_t ini, std::size_t fim);

  // Entries from position `k` on that are connectors: their count.
  std::size_t conectoresDesde(const std::vector<Token>& ts, const Corrida& c, std::size_t k) const;

  // The number of entries that an internal body with its connector takes at
  // the start of the run ("Conselho de Administração da"), or 0.
  std::size_t generico(const std::vector<Token>& ts, const Corrida& c) const;

  // Cuts the start of a run and splits it where a name cannot go on, then
  // labels each part.
  void processa(const std::vector<Token>& ts, Corrida c, std::vector<Achado>& r) const;
  // The steps of processa. The run without the words that open a sentence,
  // the titles (the role one gives goes in `cargo`) and internal bodies
  // before the name; false when the run is a title alone.
  bool semAbertura(const std::vector<Token>& ts, Corrida& c, bool& depoisDeTitulo,
                   Cargo& cargo) const;
  // The run without the words before the name that name nothing ("Sede do",
  // a word before a given name).
  void semPalavrasAntes(const std::vector<Token>& ts, Corrida& c) const;
  // "Maria e João": labels each part between separators; false, labelling
  // nothing, when there is no separator.
  bool classificaPartes(const std::vector<Token>& ts, const Corrida& c, bool depoisDeTitulo,
                        Cargo cargo, std::vector<Achado>& r) const;

  // A cue word in the run, which is no place.
  bool comPistaForaDeLugar(const std::vector<Token>& ts, const Corrida& c) const;

  // "Construtora X e Engenharia Y": both sides head an organisation of
  // their own, and the first is no "Secretaria de Obras e Serviços"; or an
  // article after "and" ("X and the Y").
  bool duasOrganizacoes(const std::vector<Token>& ts, const Corrida& c) const;

  // "JUNTA COMERCIAL DO PARANÁ E ASSINADA": on a line in capitals, an
  // organisation of its own before "E" and one word without a cue after it.
  bool verboNaCaixaAlta(const std::vector<Token>& ts, const Corrida& c) const;

  // ---- labels (rotulos.cpp) ----

  // The label of a run by its cues and its neighbours; appends it to `r`.
  void classifica(const std::vector<Token>& ts, Corrida c, bool depoisDeTitulo, Cargo cargo,
                  std::vector<Achado>& r) const;

  // "a consultoria X", "o fundo X", "diretor da X": the words before the
  // run say that it names an organisation.
  bool introduzida(const std::vector<Token>& ts, std::size_t ini) const;

  // A speech verb ("disse"), or a title or a personal detail after a comma,
  // a dash or on the next line (", diretor", "- Presidente", ", brasileiro").
  bool depoisVemPessoa(const std::vector<Token>& ts, std::size_t ultimo) const;

  // "o presidente da empresa, X": a comma before the run, after a phrase of
  // a few words with a title.
  bool apostoDeTitulo(const std::vector<Token>& ts, std::size_t ini) const;

  // A title with a colon, or alone on the line before ("Pregoeira: X",
  // "<td>Presidente</td><td>X</td>").
  bool rotuloAntes(const std::vector<Token>& ts, std::size_t ini) const;

  // ---- evidence from the rest of the text (evidencias.cpp) ----

  // Runs left without a label that take one from the others: a part of an
  // organisation found, a surname or first name of a person found, an item
  // of a list of persons.
  void comEvidencias(const std::vector<Token>& ts, std::vector<Achado>& achados) const;

  // A word alone that may stand for the organisation it begins:
  // no cue, no common word, no given name, no word of a person.
  bool parteSozinha(const Token& t, const std::unordered_set<std::string>& palavrasDePessoas) const;

  // Only a comma, a semicolon or "e" between tokens a and b: two items of
  // one list.
  bool emListaCom(const std::vector<Token>& ts, std::size_t a, std::size_t b) const;

  DadosModelo d_;
};

}  // namespace busca::reconhecedor
