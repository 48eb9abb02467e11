#pragma once
// Keywords of a text: the names of persons and organisations that the
// named-entity recogniser finds in it, filtered against two Portuguese word
// lists and ranked by how often they occur.
//
//   auto m = busca::VorsaPalavras::carrega("modulos/busca",
//                                          busca::plataformaPadrao("modulos/busca"));
//   std::vector<std::string> k = m->palavrasChave(texto, 20);
//
// The word lists `palavras.txt` and `palavras_conjugacoes.txt` are read when
// the module loads; the recogniser's models ("pt", then "en") on the first
// extraction, once, whatever the number of threads asking at the same time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace busca {

// A word list that cannot be read.
struct ErroPalavras : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One entity the recogniser found: its text as it stands, byte offsets in
// the text, and a label ("PER", "ORG", "LOC", "MISC").
struct Entidade {
  std::string texto;
  std::string rotulo;
  std::size_t inicio = 0;
  std::size_t fim = 0;
};

// A loaded recogniser model; `entidades` may be called from several threads
// at once and throws for a text it does not take.
class ModeloEntidades {
 public:
  virtual ~ModeloEntidades() = default;
  virtual std::vector<Entidade> entidades(std::string_view texto) const = 0;
};

struct PlataformaPalavras {
  // The model of a language, "pt" or "en"; throws when it cannot be loaded.
  std::function<std::unique_ptr<ModeloEntidades>(std::string_view idioma)> carregaModelo;
  // The two-letter code of the text's language; throws when none is found.
  std::function<std::string(std::string_view texto)> detectaIdioma;
};

// Our recogniser with its models in `pasta` (see reconhecedor.hpp) and the
// language detector over cld2 (see idioma.hpp).
PlataformaPalavras plataformaPadrao(const std::filesystem::path& pasta);

class VorsaPalavras {
 public:
  // Reads both word lists of `pasta`; throws ErroPalavras when one is
  // missing or unreadable, std::invalid_argument when a platform is missing.
  static std::unique_ptr<VorsaPalavras> carrega(const std::filesystem::path& pasta,
                                                PlataformaPalavras plataforma);

  // At most `ntermos` keywords of the text, most frequent first (equal
  // counts in the order first found), without white space around them.
  // Errors of the models, the detector and the recogniser reach the caller.
  std::vector<std::string> palavrasChave(std::string_view textoIn, int ntermos = 20) const;

  // True when the keyword filters keep the entity: a person or an
  // organisation (a person of two words or more), on one line, beginning
  // with no lower-case letter, without signs or a capital inside a word, and
  // not an ordinary word of the lists (nor its form without a final "s" or
  // with "o" and "a" swapped at the end).
  bool aceita(const Entidade& e) const;

  // True when the text is a line of one of the word lists.
  bool listada(std::string_view palavra) const;

  VorsaPalavras(const VorsaPalavras&) = delete;
  VorsaPalavras& operator=(const VorsaPalavras&) = delete;

 private:
  VorsaPalavras() = default;
  const ModeloEntidades& modelo(const std::string& idioma) const;
  void carregaModelos() const;

  PlataformaPalavras plataforma_;
  // spalavras: both files in one text and its lines as (offset, length),
  // sorted, without repeats (a fifth of the memory of a hash set).
  std::string textoListas_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spalavras_;
  mutable std::mutex guarda_;
  mutable std::map<std::string, std::unique_ptr<ModeloEntidades>> nlps_;
  mutable bool inglesTentado_ = false;
};

// True when a lower-case (or caseless) letter or digit is directly followed
// by an upper-case (or caseless) letter or digit.
bool palavraComMaiusculaNoMeio(std::string_view t);

}  // namespace busca
