#include "modulos/i2/vorsa_i2.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <map>
#include <stdexcept>

#include "config/console.hpp"
#include "modulos/i2/movane.hpp"

namespace i2 {

namespace {

using json = nlohmann::ordered_json;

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

std::string semTresPrimeiros(const std::string& s) {
  return s.size() > 3 ? s.substr(3) : std::string();
}

}  // namespace

std::string removeAcentos(std::string_view texto) {
  UErrorCode erro = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(erro);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())));
  icu::UnicodeString d = U_SUCCESS(erro) ? nfkd->normalize(u, erro) : u;
  if (U_FAILURE(erro)) {
    d = u;
  }
  std::string r;
  r.reserve(texto.size());
  for (int32_t i = 0; i < d.length(); ++i) {
    char16_t c = d.charAt(i);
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
  auto it = tabela.find(imagem);
  return std::string(it == tabela.end() ? std::string_view("Document") : it->second);
}

std::string jsonParai2(const json& grafo) {
  Movane movane;
  std::map<std::string, std::string> rotuloDoId;  // accent-free id -> chart label
  std::map<std::string, std::string> idDoRotulo;  // chart label -> first accent-free id
  for (const json& no : lista(grafo, "no")) {
    std::string id = removeAcentos(textoOuVazio(chave(no, "id", "no"), "id"));
    const json& descricaoJson = chave(no, "descricao", "no");
    const json& imagem = chave(no, "imagem", "no");
    const json& posicao = chave(no, "posicao", "no");
    if (!descricaoJson.is_string()) {
      throw std::runtime_error("descricao deve ser texto: " + descricaoJson.dump());
    }
    const std::string& descricao = descricaoJson.get_ref<const std::string&>();
    std::string rotulo = id.find(descricao) != std::string::npos
                             ? semTresPrimeiros(id)
                             : removeAcentos(semTresPrimeiros(id) + "-" + descricao);
    std::string tipo = tipoDeEntidade(imagem.is_string() ? imagem.get<std::string>() : "");
    const json& x = chave(posicao, "x", "posicao");
    const json& y = chave(posicao, "y", "posicao");
    auto [it, novo] = idDoRotulo.emplace(rotulo, id);
    if (!novo && it->second != id) {
      console::linha("exportacao i2: os nos " + it->second + " e " + id + " tem o mesmo rotulo \"" +
                     rotulo + "\" e viram uma entidade");
    }
    rotuloDoId[id] = movane.add_node(tipo, rotulo, "", x, y);
  }
  for (const json& ligacao : lista(grafo, "ligacao")) {
    std::string origem = removeAcentos(textoOuVazio(chave(ligacao, "origem", "ligacao"), "origem"));
    std::string destino =
        removeAcentos(textoOuVazio(chave(ligacao, "destino", "ligacao"), "destino"));
    std::string label = textoOuVazio(chave(ligacao, "label", "ligacao"), "label");
    bool semRotulo = false;
    for (std::string_view p : {"end", "tel", "email", "chave"}) {
      semRotulo = semRotulo || label.rfind(p, 0) == 0;
    }
    auto o = rotuloDoId.find(origem);
    if (o == rotuloDoId.end()) {
      throw std::runtime_error("'" + origem + "'");
    }
    auto d = rotuloDoId.find(destino);
    if (d == rotuloDoId.end()) {
      throw std::runtime_error("'" + destino + "'");
    }
    movane.add_edge(o->second, d->second, semRotulo ? std::string() : removeAcentos(label));
  }
  return movane.createStream();
}

}  // namespace i2
