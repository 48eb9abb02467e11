#pragma once
// Our named-entity recogniser, a small rule-based one: runs of capitalised
// words joined by connectors ("de", "da", "&"), cut and split where a name
// cannot go on, then labelled by cues and by what the text says elsewhere.
//
//   ORG   a cue word of organisations ("Banco", "Ministério") or of trades
//         ("Logística", "Auditores") in a run of two or more words, a
//         legal-form suffix ("Ltda", "S.A."), a known organisation, an
//         acronym that is not a common abbreviation ("CADE", not "CPF"), a
//         run right after a word that introduces one ("a consultoria X",
//         "diretor da X"), or a part of an organisation named in the text
//         ("Rodomar" after "Rodomar Logística Integrada");
//   LOC   a place of the gazetteer (municipalities and states of Brazil,
//         countries) or a street, unless a given name starts it and no place
//         preposition comes before it ("João Pessoa disse" is a person);
//   PER   a run that starts with a given name (of the model or of the list
//         of Brazilian first names, accents ignored), follows a title
//         ("ministro", "Sr.", "Pregoeira:"), precedes a speech verb
//         ("disse"), a title or a personal detail (", diretor da",
//         ", brasileiro"), shares a surname or a first name with a person of
//         the text, or stands in one list with persons;
//   MISC  any other run.
// Where a run is cut or split:
// - line ends, tabs and two blanks or more (columns of a PDF) end it;
// - words that begin sentences without being names ("O", "Segundo") and
//   titles leave its start; a title followed by "de" names a role in what
//   follows ("CEO da Acme Ltda" gives "Acme Ltda", "Secretário Municipal de
//   Obras" nothing); so do internal bodies ("Conselho de Administração da")
//   and a word before "de" and an organisation ("Sede do Banco X");
// - "em", "no", "na", "para" join words only inside a name with a legal
//   form ("Soluções em Resíduos Ltda"); elsewhere they split it;
// - "e", "and" and "&" split a run that is no organisation, and one that
//   joins two organisations ("Banco X e Banco Y");
// - on a line in capitals, connectors and common words in capitals ("DA",
//   "PELA", "O") count as in lower case, so clauses do not join.
//
// A model is a text file `entidades_<idioma>.txt` beside the module, in
// sections ("[nomes]", one entry a line, "#" comments), plus the gazetteer
// `lugares.txt` and the first names `nomes_proprios.txt` shared by the
// models. Models other than "pt" also take the Portuguese connectors and
// organisation cues, for Brazilian names on pages in other languages.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vorsa_palavras.hpp"

namespace busca {

struct ErroModelo : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Longest text, in characters, that the recogniser takes.
inline constexpr std::size_t kTamanhoMaximoReconhecedor = 1'000'000;

// The lists of one model, every entry in lower case.
struct DadosModelo {
  std::unordered_set<std::string> conectores;
  std::unordered_set<std::string> conectoresOrganizacao;  // "em": only inside a legal name
  std::unordered_set<std::string>
      conectoresCaixaAlta;                          // those that still join on a line in capitals
  std::unordered_set<std::string> organizacao;      // cue words that head a name
  std::unordered_set<std::string> setores;          // trades: cue words anywhere in it
  std::unordered_set<std::string> organizacoes;     // known organisations, whole names
  std::unordered_set<std::string> formasJuridicas;  // the last word of a name
  std::unordered_set<std::string> introdutores;     // "a consultoria X": X is one
  std::unordered_set<std::string> cargos;           // "diretor da X": X is one
  std::unordered_set<std::string> genericos;        // internal bodies, never one
  std::unordered_set<std::string> abreviaturas;     // words a "." follows without ending a sentence
  std::unordered_set<std::string> nomes;            // given names, without accents
  std::unordered_set<std::string> titulos;
  std::unordered_set<std::string> modificadoresTitulo;  // "Secretário Municipal"
  std::unordered_set<std::string> apostosPessoa;        // ", brasileiro, casado"
  std::unordered_set<std::string> naoEntidade;
  std::unordered_set<std::string> siglasComuns;
  std::unordered_set<std::string> preposicoesLugar;
  std::unordered_set<std::string> contextosLugar;  // "cidade de": the two words before a place
  std::unordered_set<std::string> vias;            // "rua": a street, a place
  std::unordered_set<std::string> verbosFala;
  std::unordered_set<std::string> lugares;
};

// Reads the sections of a model text into `dados` (lists are added to);
// throws ErroModelo for an unknown section or an entry outside a section.
// Given names are stored without accents.
void leModelo(std::string_view texto, DadosModelo& dados, std::string_view origem);

// A recogniser over the lists given.
std::unique_ptr<ModeloEntidades> criaReconhecedor(DadosModelo dados);

// Loads `entidades_<idioma>.txt`, `lugares.txt` and `nomes_proprios.txt` of
// `pasta` (and, for a language other than "pt", the connectors and
// organisation cues of `entidades_pt.txt`). Throws ErroModelo when a file is
// missing or malformed.
std::unique_ptr<ModeloEntidades> carregaReconhecedor(const std::filesystem::path& pasta,
                                                     std::string_view idioma);

}  // namespace busca
