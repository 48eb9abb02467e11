#pragma once
// Our named-entity recogniser, a small rule-based one: runs of capitalised
// words joined by connectors ("de", "da", "&"), then labelled by cues.
//
//   ORG   a cue word of organisations in a run of two or more words
//         ("Banco", "Ministério", "University"), a legal-form suffix
//         ("Ltda", "S.A.", "Inc."), a known organisation, or an acronym
//         that is not a common abbreviation ("CPF");
//   LOC   a place of the gazetteer (municipalities and states of Brazil,
//         countries), unless a given name starts it and no place
//         preposition comes before it ("João Pessoa disse" is a person);
//   PER   a run that starts with a given name, follows a title ("ministro",
//         "Sr."), precedes a speech verb ("disse") or an apposition with a
//         title (", diretor da");
//   MISC  any other run.
// Words that begin sentences without being names ("O", "Segundo", "The")
// and titles are cut from the start of a run; a run joined by "e", "and" or
// "&" that is not an organisation is split there.
//
// A model is a text file `entidades_<idioma>.txt` beside the module, in
// sections ("[nomes]", one entry a line, "#" comments), plus the gazetteer
// `lugares.txt` shared by the models.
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
  std::unordered_set<std::string> organizacao;      // cue words
  std::unordered_set<std::string> organizacoes;     // known organisations, whole names
  std::unordered_set<std::string> formasJuridicas;  // the last word of a name
  std::unordered_set<std::string> abreviaturas;     // words a "." follows without ending a sentence
  std::unordered_set<std::string> nomes;            // given names
  std::unordered_set<std::string> titulos;
  std::unordered_set<std::string> naoEntidade;
  std::unordered_set<std::string> siglasComuns;
  std::unordered_set<std::string> preposicoesLugar;
  std::unordered_set<std::string> contextosLugar;  // "cidade de": the two words before a place
  std::unordered_set<std::string> verbosFala;
  std::unordered_set<std::string> lugares;
};

// Reads the sections of a model text into `dados` (lists are added to);
// throws ErroModelo for an unknown section or an entry outside a section.
void leModelo(std::string_view texto, DadosModelo& dados, std::string_view origem);

// A recogniser over the lists given.
std::unique_ptr<ModeloEntidades> criaReconhecedor(DadosModelo dados);

// Loads `entidades_<idioma>.txt` and `lugares.txt` of `pasta`. Throws
// ErroModelo when a file is missing or malformed.
std::unique_ptr<ModeloEntidades> carregaReconhecedor(const std::filesystem::path& pasta,
                                                     std::string_view idioma);

}  // namespace busca
