/*
 * Finds the persons and organisations named in a text and returns the most frequent as keywords.
 * carrega reads two word lists into one string and builds a sorted index of offsets into it, which
 * listada searches by bisection. palavrasChave loads the language models on its first call, picks
 * one by the detected language, filters its entities through aceita and ranks the rest by count.
 * The string and the index must not change after carrega, since the offsets point into the one and
 * the search relies on the order of the other. The models are kept in a map guarded by a mutex.
 */
#include "vorsa_palavras.hpp"

#include <algorithm>
#include <fstream>
#include <unordered_map>

#include "comum/texto.hpp"
#include "idioma.hpp"
#include "reconhecedor.hpp"
#include "unicode.hpp"

namespace busca {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kArquivoPalavras = "palavras.txt";
constexpr std::string_view kArquivoConjugacoes = "palavras_conjugacoes.txt";

// Appends the file's bytes to `destino`.
void leLista(const fs::path& caminho, std::string& destino) {
  std::error_code ec;
  const std::uintmax_t tamanho = fs::file_size(caminho, ec);
  std::ifstream f(caminho, std::ios::binary);
  if (ec || !f) {
    throw ErroPalavras(caminho.string() + ": lista de palavras não encontrada");
  }
  // Line positions are stored in 32 bits, so a file of this size is refused before memory is set
  // aside for it; carrega checks the joined text again.
  if (tamanho >= UINT32_MAX) {
    throw ErroPalavras(caminho.string() + ": lista de palavras grande demais");
  }
  const std::size_t inicio = destino.size();
  destino.resize(inicio + static_cast<std::size_t>(tamanho));
  f.read(destino.data() + inicio, static_cast<std::streamsize>(tamanho));
  // Also catches a file that became shorter after its size was taken, which would leave zero bytes
  // at the end of the text.
  if (f.bad() || static_cast<std::uintmax_t>(f.gcount()) != tamanho) {
    throw ErroPalavras(caminho.string() + ": lista de palavras ilegível");
  }
  // Checks only the part just added; what was there before is left alone.
  if (!texto::utf8Valido(std::string_view(destino).substr(inicio))) {
    throw ErroPalavras(caminho.string() + ": lista de palavras fora de UTF-8");
  }
}

// A character that the pattern "([^\s\w]|_)" finds: neither white space nor
// a letter or number, or the underscore.
bool sinal(char32_t c) { return c == U'_' || !(unicode::espaco(c) || unicode::letraOuNumero(c)); }

// A combining mark is neither a letter nor a number, so a name with a decomposed "é" counts as
// having a sign, just as "S.A." does for its full stops.
bool temSinal(std::string_view t) {
  for (const unicode::CodePoint& cp : unicode::codePoints(t)) {
    if (sinal(cp.c)) {
      return true;
    }
  }
  return false;
}

// Lower case here means that upper-casing changes the first character, so a digit does not count.
// An empty text gives true, which makes aceita refuse it.
bool comecaMinuscula(std::string_view t) {
  auto cps = unicode::codePoints(t);
  if (cps.empty()) {
    return true;
  }
  return unicode::maiusculas(cps.front().c) != unicode::utf8(cps.front().c);
}

std::string_view semEspacosNasPontas(std::string_view t) {
  auto cps = unicode::codePoints(t);
  std::size_t a = 0;
  std::size_t b = cps.size();
  while (a < b && unicode::espaco(cps[a].c)) {
    ++a;
  }
  while (b > a && unicode::espaco(cps[b - 1].c)) {
    --b;
  }
  // The offsets of the first and last characters kept cut the view on whole code points. The
  // result points into t and lives no longer than it.
  return a == b ? std::string_view() : t.substr(cps[a].ini, cps[b - 1].fim - cps[a].ini);
}

}  // namespace

PlataformaPalavras plataformaPadrao(const fs::path& pasta) {
  PlataformaPalavras p;
  // The folder is captured by value because the function is kept and called later, when the
  // argument may be gone.
  p.carregaModelo = [pasta](std::string_view idioma) -> std::unique_ptr<ModeloEntidades> {
    return carregaReconhecedor(pasta, idioma);
  };
  p.detectaIdioma = [](std::string_view texto) { return detectaIdioma(texto); };
  return p;
}

std::unique_ptr<VorsaPalavras> VorsaPalavras::carrega(const fs::path& pasta,
                                                      PlataformaPalavras plataforma) {
  if (!plataforma.carregaModelo || !plataforma.detectaIdioma) {
    throw std::invalid_argument("vorsa_palavras: reconhecedor ou detector de idioma ausente");
  }
  std::unique_ptr<VorsaPalavras> m(new VorsaPalavras());
  m->plataforma_ = std::move(plataforma);
  // Both files in one text, a line end between them.
  std::string& texto = m->textoListas_;
  leLista(pasta / kArquivoPalavras, texto);
  // Also the position of the joining line end, so lines of the second file start after it. If the
  // first file is "a\n", this is 2: its final empty line starts at 2 and the second file at 3.
  const std::size_t fimPrimeira = texto.size();
  texto += '\n';
  leLista(pasta / kArquivoConjugacoes, texto);
  if (texto.size() >= UINT32_MAX) {
    throw ErroPalavras("listas de palavras grandes demais");
  }
  std::string_view t = texto;
  auto& lista = m->spalavras_;
  // Counts LF only; lone CRs also end lines and merely make the vector grow.
  lista.reserve(static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n')) + 1);
  std::size_t ini = 0;
  for (std::size_t i = 0; i <= t.size(); ++i) {
    // The end of the text closes the last line too, which is why the loop runs one step past the
    // last byte.
    if (i == t.size() || t[i] == '\n' || t[i] == '\r') {
      lista.emplace_back(static_cast<std::uint32_t>(ini), static_cast<std::uint32_t>(i - ini));
      if (i < t.size() && t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
        ++i;
      }
      ini = i + 1;
    }
  }
  auto linha = [t](const std::pair<std::uint32_t, std::uint32_t>& e) {
    return t.substr(e.first, e.second);
  };
  // Compares bytes, the same order that listada uses; a different order in either place would make
  // lookups miss words.
  auto menor = [&linha](const auto& x, const auto& y) { return linha(x) < linha(y); };
  // Each list comes sorted from the tool that makes it, but for its final
  // empty line: sort what breaks the order and merge, instead of sorting
  // the 2.7 million lines again at every start.
  auto ordena = [&menor](auto inicio, auto fim) {
    auto quebra = std::is_sorted_until(inicio, fim, menor);
    std::sort(quebra, fim, menor);
    std::inplace_merge(inicio, quebra, fim, menor);
  };
  // Works only while the entries are still in file order, so it has to come before the sorting.
  const auto meio = std::find_if(lista.begin(), lista.end(),
                                 [fimPrimeira](const auto& e) { return e.first > fimPrimeira; });
  ordena(lista.begin(), meio);
  ordena(meio, lista.end());
  std::inplace_merge(lista.begin(), meio, lista.end(), menor);
  // Duplicates are neighbours only after the merge, and unique removes nothing but neighbours.
  lista.erase(std::unique(lista.begin(), lista.end(),
                          [&linha](const auto& x, const auto& y) { return linha(x) == linha(y); }),
              lista.end());
  lista.shrink_to_fit();
  return m;
}

bool VorsaPalavras::listada(std::string_view palavra) const {
  std::string_view t = textoListas_;
  // Finds the first line not less than the word; it may be a longer or later one, hence the test
  // for equality below.
  auto it = std::lower_bound(spalavras_.begin(), spalavras_.end(), palavra,
                             [t](const std::pair<std::uint32_t, std::uint32_t>& e,
                                 std::string_view p) { return t.substr(e.first, e.second) < p; });
  return it != spalavras_.end() && t.substr(it->first, it->second) == palavra;
}

void VorsaPalavras::carregaModelos() const {
  // Held during the whole load, so a concurrent first call waits and does not load the models a
  // second time.
  std::lock_guard<std::mutex> l(guarda_);
  if (!nlps_.empty()) {
    return;
  }
  nlps_["pt"] = plataforma_.carregaModelo("pt");
  if (!inglesTentado_) {
    // Set before the load: if the loader throws, the Portuguese model is already in the map and
    // later calls go on with it.
    inglesTentado_ = true;
    nlps_["en"] = plataforma_.carregaModelo("en");
  }
}

const ModeloEntidades& VorsaPalavras::modelo(const std::string& idioma) const {
  std::lock_guard<std::mutex> l(guarda_);
  auto it = nlps_.find(idioma);
  // A language without a model of its own is read with the Portuguese one. The reference outlives
  // the lock because carregaModelos leaves the map alone once it has entries.
  return it != nlps_.end() ? *it->second : *nlps_.at("pt");
}

// The cheap tests come first and the list lookups last. The lookups take the whole entity in lower
// case, not its separate words, so a name made of listed words passes unless the full phrase is a
// line.
bool VorsaPalavras::aceita(const Entidade& e) const {
  const std::string& t = e.texto;
  if (t.find('\n') != std::string::npos || comecaMinuscula(t)) {
    return false;
  }
  if (e.rotulo != "PER" && e.rotulo != "ORG") {
    return false;
  }
  // A person needs at least two words; an organisation may have one.
  if (e.rotulo == "PER" && t.find(' ') == std::string::npos) {
    return false;
  }
  if (temSinal(t) || palavraComMaiusculaNoMeio(t)) {
    return false;
  }
  std::string m = unicode::minusculas(t);
  if (listada(m)) {
    return false;
  }
  // A rough singular, then a swap of the final vowel, catches inflected forms that the lists lack:
  // "Santos" is tried as "santos", "santo" and "santa".
  if (m.ends_with('s')) {
    m.pop_back();
  }
  if (listada(m)) {
    return false;
  }
  if (m.ends_with('o') && listada(m.substr(0, m.size() - 1) + "a")) {
    return false;
  }
  return !(m.ends_with('a') && listada(m.substr(0, m.size() - 1) + "o"));
}

std::vector<std::string> VorsaPalavras::palavrasChave(std::string_view textoIn, int ntermos) const {
  // Runs even for an empty text, so such a call still loads the models.
  carregaModelos();
  if (textoIn.empty()) {
    return {};
  }
  const ModeloEntidades& nlp = modelo(plataforma_.detectaIdioma(textoIn));
  std::vector<std::string> ordem;
  std::unordered_map<std::string, std::size_t> contagem;
  for (const Entidade& e : nlp.entidades(textoIn)) {
    if (!aceita(e)) {
      continue;
    }
    const std::string& t = e.texto;
    // Counts exact spellings; the first sighting also records the order of appearance.
    if (contagem[t]++ == 0) {
      ordem.push_back(t);
    }
  }
  // The stable sort keeps equally frequent names in order of first appearance.
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&contagem](const std::string& a, const std::string& b) {
                     return contagem[a] > contagem[b];
                   });
  std::vector<std::string> r;
  for (const std::string& t : ordem) {
    // A limit of zero or less gives an empty list.
    if (static_cast<int>(r.size()) >= ntermos) {
      break;
    }
    // Trimming waits until here because the counts are keyed by the text as recognised.
    r.emplace_back(semEspacosNasPontas(t));
  }
  return r;
}

// Looks for two adjacent letters or numbers, the first unchanged by lower-casing and the second
// unchanged by upper-casing. Digits satisfy both, so "abC", "ab1" and "A20" give true, while "ABC"
// and "A2" give false.
bool palavraComMaiusculaNoMeio(std::string_view t) {
  auto cps = unicode::codePoints(t);
  for (std::size_t i = 1; i < cps.size(); ++i) {
    char32_t antes = cps[i - 1].c;
    char32_t c = cps[i].c;
    if (unicode::letraOuNumero(antes) && unicode::minusculas(antes) == unicode::utf8(antes) &&
        unicode::letraOuNumero(c) && unicode::maiusculas(c) == unicode::utf8(c)) {
      return true;
    }
  }
  return false;
}

}  // namespace busca
