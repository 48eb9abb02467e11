/*
 * Reads zip packages through libzip and their XML through pugixml. A Pacote holds one read-only
 * archive handle from construction to destruction; numeradas finds entry names in it, and parte
 * unpacks one named entry whole into a string. The free functions go on from there: xml parses
 * those bytes, and textoDosRuns walks the tree, matching elements by nomeLocal. Failures leave as
 * ErroPacote, with a kind for the caller to put into words.
 */
#include "ooxml/pacote.hpp"

#include <zip.h>

#include <map>
#include <memory>

#include "comum/texto.hpp"

namespace ooxml {

Pacote::Pacote(const std::filesystem::path& caminho) {
  int erro = 0;
  zip_ = zip_open(caminho.c_str(), ZIP_RDONLY, &erro);
  if (!zip_) {
    throw ErroPacote(ErroPacote::Tipo::naoEZip, "");
  }
}

// Closes without writing anything back. The constructor throws when it gets no handle, so there is
// one here.
Pacote::~Pacote() { zip_discard(zip_); }

std::optional<std::string> Pacote::parte(const std::string& nome) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip_, nome.c_str(), 0, &st) != 0) {
    return std::nullopt;
  }
  // The size comes from the zip's own directory: it is checked before
  // anything is allocated for it.
  if ((st.valid & ZIP_STAT_SIZE) == 0 || st.size > kTamanhoMaximoParte) {
    throw ErroPacote(ErroPacote::Tipo::parteGrandeDemais, nome);
  }
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen(zip_, nome.c_str(), 0), zip_fclose);
  if (!f) {
    throw ErroPacote(ErroPacote::Tipo::parteIlegivel, nome);
  }
  std::string r(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t lidos = zip_fread(f.get(), r.data(), r.size());
  // An error is a negative count, tested first because the cast would turn it into a huge number.
  if (lidos < 0 || static_cast<zip_uint64_t>(lidos) != st.size) {
    throw ErroPacote(ErroPacote::Tipo::parteDanificada, nome);
  }
  return r;
}

std::vector<std::string> Pacote::numeradas(std::string_view prefixo) const {
  // Keyed by number, so the map's own order is the numeric one; when two names give the same
  // number, the later entry replaces the earlier.
  std::map<int64_t, std::string> porNumero;
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* nome = zip_get_name(zip_, static_cast<zip_uint64_t>(i), 0);
    if (!nome) {
      continue;
    }
    std::string_view s = nome;
    if (!s.starts_with(prefixo) || !s.ends_with(".xml")) {
      continue;
    }
    // The 4 is the length of ".xml": "slide12.xml" with prefix "slide" leaves 11 - 5 - 4 = 2
    // characters, "12".
    std::string_view meio = s.substr(prefixo.size(), s.size() - prefixo.size() - 4);
    const std::optional<int64_t> numero =
        texto::inteiro(meio, texto::Escrita::digitos, texto::Excesso::recusa);
    if (!numero || meio.size() > 9) {
      continue;
    }
    porNumero[*numero] = std::string(s);
  }
  std::vector<std::string> r;
  for (auto& [k, v] : porNumero) {
    r.push_back(std::move(v));
  }
  return r;
}

pugi::xml_document xml(const std::string& bytes, const std::string& nome) {
  pugi::xml_document d;
  if (!d.load_buffer(bytes.data(), bytes.size())) {
    throw ErroPacote(ErroPacote::Tipo::xmlDanificado, nome);
  }
  return d;
}

std::string_view nomeLocal(const pugi::xml_node& no) {
  std::string_view nome = no.name();
  auto dp = nome.find(':');
  return dp == std::string_view::npos ? nome : nome.substr(dp + 1);
}

std::string textoDosRuns(const pugi::xml_node& raiz, Foneticas foneticas) {
  std::string r;
  struct Item {
    pugi::xml_node no;
    bool saida;
  };
  std::vector<Item> pilha = {{raiz, false}};
  while (!pilha.empty()) {
    Item it = pilha.back();
    pilha.pop_back();
    std::string_view nome = nomeLocal(it.no);
    if (it.saida) {
      if (nome == "p") {
        r += '\n';
      }
      continue;
    }
    if (nome == "t") {
      r += it.no.text().get();
      continue;
    }
    if (nome == "rPh" && foneticas == Foneticas::omitidas) {
      continue;
    }
    if (nome == "tab") {
      r += '\t';
    } else if (nome == "br") {
      r += '\n';
    }
    // The exit mark goes in before the children and so comes out after them, which puts a
    // paragraph's line end behind its text.
    pilha.push_back({it.no, true});
    std::vector<pugi::xml_node> filhos;
    for (pugi::xml_node f = it.no.first_child(); f; f = f.next_sibling()) {
      if (f.type() == pugi::node_element) {
        filhos.push_back(f);
      }
    }
    // Pushed last to first, since the stack hands back the newest first: children a, b are then
    // read as a, b.
    for (auto f = filhos.rbegin(); f != filhos.rend(); ++f) {
      pilha.push_back({*f, false});
    }
  }
  return r;
}

}  // namespace ooxml
