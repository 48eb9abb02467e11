/*
 * Turns a graph in JSON, with a list of nodes and a list of links, into the text of a chart.
 * jsonParai2 has preenche read the nodes first, since links are resolved through the ids these
 * leave behind, and then lets the chart builder write. One watch object is consulted in both
 * stages, so a single deadline covers reading and writing. Labels are reduced to ASCII on the way,
 * because the writer refuses other characters.
 */
#include "modulos/i2/vorsa_i2.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "config/console.hpp"
#include "modulos/i2/movane.hpp"

namespace i2 {

namespace {

using json = nlohmann::ordered_json;

// The result refers into objeto, which must outlive it. A missing member throws with just its name
// in quotes as the message; a member that is present but null is returned, and the caller decides.
const json& chave(const json& objeto, const char* nome, const char* onde) {
  if (!objeto.is_object()) {
    throw std::runtime_error(std::string(onde) + ": esperado um objeto");
  }
  auto it = objeto.find(nome);
  if (it == objeto.end()) {
    throw std::runtime_error(std::string("'") + nome + "'");
  }
  return *it;
}

// A text member that may be null (null counts as the empty text).
std::string textoOuVazio(const json& v, const char* nome) {
  if (v.is_null()) {
    return {};
  }
  if (!v.is_string()) {
    throw std::runtime_error(std::string(nome) + " deve ser texto ou null: " + v.dump());
  }
  return v.get<std::string>();
}

const json& lista(const json& grafo, const char* nome) {
  const json& l = chave(grafo, nome, "grafo");
  if (!l.is_array()) {
    throw std::runtime_error(std::string(nome) + " deve ser uma lista");
  }
  return l;
}

// Ids of three bytes or fewer give the empty text, where substr would throw for a shorter one. The
// callers pass accent-free ids, so bytes and characters are the same here.
std::string semTresPrimeiros(const std::string& s) {
  return s.size() > 3 ? s.substr(3) : std::string();
}

// Throws ExportacaoInterrompida once the deadline has passed or the client
// has gone; the client is asked at most every 100 ms.
class Vigia {
 public:
  // Keeps a reference, so the deadline object must outlive the watch.
  explicit Vigia(const Prazo& prazo) : prazo_(prazo) {}
  void confere() {
    const auto agora = std::chrono::steady_clock::now();
    if (agora >= prazo_.limite) {
      throw ExportacaoInterrompida("exportação interrompida no tempo limite da requisição");
    }
    if (prazo_.desistiu && agora >= proximaPergunta_) {
      // The next time is set before the question is put. It starts at the clock's epoch, so the
      // first call asks at once.
      proximaPergunta_ = agora + std::chrono::milliseconds(100);
      if (prazo_.desistiu()) {
        throw ExportacaoInterrompida("exportação interrompida: o cliente saiu");
      }
    }
  }

 private:
  const Prazo& prazo_;
  std::chrono::steady_clock::time_point proximaPergunta_{};
};

}  // namespace

bool contem(std::string_view texto, std::string_view padrao) {
  // preenche relies on this: a node with an empty description gets its label from the id alone.
  if (padrao.empty()) {
    return true;
  }
  if (padrao.size() > texto.size()) {
    return false;
  }
  // Knuth-Morris-Pratt: borda[i] is the length of the longest proper border
  // of padrao[0..i].
  std::vector<std::size_t> borda(padrao.size(), 0);
  // For "abab" the borders are 0, 0, 1, 2. On a mismatch k drops to the next shorter border
  // instead of starting over.
  for (std::size_t i = 1, k = 0; i < padrao.size(); ++i) {
    while (k > 0 && padrao[i] != padrao[k]) {
      k = borda[k - 1];
    }
    if (padrao[i] == padrao[k]) {
      ++k;
    }
    borda[i] = k;
  }
  // The index into the text never goes back, so the time grows with the sum of the two lengths,
  // even for long repetitive ids and descriptions.
  for (std::size_t i = 0, k = 0; i < texto.size(); ++i) {
    while (k > 0 && texto[i] != padrao[k]) {
      k = borda[k - 1];
    }
    if (texto[i] == padrao[k]) {
      ++k;
    }
    if (k == padrao.size()) {
      return true;
    }
  }
  return false;
}

std::string removeAcentos(std::string_view texto) {
  UErrorCode erro = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(erro);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())));
  // The decomposition splits an accented letter into its base and a combining mark, and the loop
  // below drops the mark: "ação" becomes "acao". A letter without such a split, like "ø",
  // disappears. If the normalizer fails, the undecomposed text is used and its accented letters
  // are dropped whole.
  icu::UnicodeString d = U_SUCCESS(erro) ? nfkd->normalize(u, erro) : u;
  if (U_FAILURE(erro)) {
    d = u;
  }
  std::string r;
  r.reserve(texto.size());
  for (int32_t i = 0; i < d.length(); ++i) {
    char16_t c = d.charAt(i);
    // The loop goes by UTF-16 units; both halves of a surrogate pair lie outside these ranges, so
    // such a character vanishes entirely. Control characters other than blanks go too.
    bool imprimivel = (c >= 0x21 && c <= 0x7E) || c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                      c == '\v' || c == '\f';
    if (imprimivel) {
      r += static_cast<char>(c);
    }
  }
  return r;
}

std::string tipoDeEntidade(std::string_view imagem) {
  static const std::map<std::string_view, std::string_view> tabela = {
      {"icone-grafo-desconhecido.png", "Person"},
      {"icone-grafo-masculino.png", "Person"},
      {"icone-grafo-feminino.png", "Woman"},
      {"icone-grafo-empresa.png", "Office"},
      {"icone-grafo-empresa-publica.png", "House"},
      {"icone-grafo-empresa-estrangeira.png", "House"},
      {"icone-grafo-empresa-fundacao.png", "Workshop"},
      {"icone-grafo-empresa-individual.png", "Workshop"},
      {"icone-grafo-telefone.png", "Phone"},
      {"icone-grafo-endereco.png", "Place"},
      {"icone-grafo-email.png", "Email"},
      {"Conta", "Account"},
      {"google.png", "Search"},
      {"key.png", "Search"},
      {"link.png", "Document"},
  };
  // The match is exact, and an unknown image gives "Document"; so does an image that is not text,
  // which preenche passes as the empty text.
  auto it = tabela.find(imagem);
  return std::string(it == tabela.end() ? std::string_view("Document") : it->second);
}

namespace {

// The nodes and links of the document into the builder.
void preenche(const json& grafo, Movane& movane, Vigia& vigia) {
  std::map<std::string, std::string> rotuloDoId;  // accent-free id -> chart label
  std::map<std::string, std::string> idDoRotulo;  // chart label -> first accent-free id
  for (const json& no : lista(grafo, "no")) {
    vigia.confere();
    std::string id = removeAcentos(textoOuVazio(chave(no, "id", "no"), "id"));
    const json& descricaoJson = chave(no, "descricao", "no");
    const json& imagem = chave(no, "imagem", "no");
    const json& posicao = chave(no, "posicao", "no");
    if (!descricaoJson.is_string()) {
      throw std::runtime_error("descricao deve ser texto: " + descricaoJson.dump());
    }
    const std::string& descricao = descricaoJson.get_ref<const std::string&>();
    // The description is added only when the id does not contain it: id "ab-123" with "Ana" gives
    // "123-Ana", while id "ab-Ana" with "Ana" gives "Ana".
    std::string rotulo = contem(id, descricao)
                             ? semTresPrimeiros(id)
                             : removeAcentos(semTresPrimeiros(id) + "-" + descricao);
    std::string tipo = tipoDeEntidade(imagem.is_string() ? imagem.get<std::string>() : "");
    const json& x = chave(posicao, "x", "posicao");
    const json& y = chave(posicao, "y", "posicao");
    // emplace keeps the first id of a label, so a second, different id is noticed and logged. The
    // export goes on: the builder keeps one entity, with the type and position of the later node.
    auto [it, novo] = idDoRotulo.emplace(rotulo, id);
    if (!novo && it->second != id) {
      console::linha("exportacao i2: os nos " + it->second + " e " + id + " tem o mesmo rotulo \"" +
                     rotulo + "\" e viram uma entidade");
    }
    // Links are resolved through this map, so ids that share a label lead to the same entity.
    rotuloDoId[id] = movane.add_node(tipo, rotulo, "", x, y);
  }
  for (const json& ligacao : lista(grafo, "ligacao")) {
    vigia.confere();
    std::string origem = removeAcentos(textoOuVazio(chave(ligacao, "origem", "ligacao"), "origem"));
    std::string destino =
        removeAcentos(textoOuVazio(chave(ligacao, "destino", "ligacao"), "destino"));
    std::string label = textoOuVazio(chave(ligacao, "label", "ligacao"), "label");
    bool semRotulo = false;
    for (std::string_view p : {"end", "tel", "email", "chave"}) {
      // rfind from position 0 tests the beginning alone. A label such as "telefone" starts with
      // "tel", so its link is drawn without text.
      semRotulo = semRotulo || label.rfind(p, 0) == 0;
    }
    auto o = rotuloDoId.find(origem);
    // A link whose end is not among the nodes stops the export, with the unknown id in quotes as
    // the message; the builder itself would not check it.
    if (o == rotuloDoId.end()) {
      throw std::runtime_error("'" + origem + "'");
    }
    auto d = rotuloDoId.find(destino);
    if (d == rotuloDoId.end()) {
      throw std::runtime_error("'" + destino + "'");
    }
    // Colour and style take the builder's defaults, a zero colour and a solid line.
    movane.add_edge(o->second, d->second, semRotulo ? std::string() : removeAcentos(label));
  }
}

}  // namespace

std::string jsonParai2(const json& grafo, const Prazo& prazo) {
  Vigia vigia(prazo);
  Movane movane;
  preenche(grafo, movane, vigia);
  // The builder is local and not needed afterwards, so the form that uses it up is chosen, which
  // avoids holding the texts twice.
  return std::move(movane).createStream(true, [&vigia] { vigia.confere(); });
}

// Gives the same chart but empties grafo between reading and writing, so that a large graph is not
// held beside the chart text. The swap must come after preenche, which reads through references
// into the graph; if preenche throws, the caller's graph is still whole.
std::string jsonParai2(json&& grafo, const Prazo& prazo) {
  Vigia vigia(prazo);
  Movane movane;
  preenche(grafo, movane, vigia);
  json().swap(grafo);  // read: the builder holds what the chart needs
  return std::move(movane).createStream(true, [&vigia] { vigia.confere(); });
}

}  // namespace i2
