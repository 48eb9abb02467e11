#pragma once
// Graph document to ANX chart: every node becomes an entity (type chosen by
// its icon, label made of its id and description), every link a chart link.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace i2 {

// The chart text (UTF-8, ASCII in practice) for a graph document with the
// keys "no" and "ligacao". Throws std::runtime_error on a malformed document
// (a missing key, a value of the wrong type, a link end that names no node);
// the writer's errors pass through.
std::string jsonParai2(const nlohmann::ordered_json& grafo);
inline std::string jsonParai2Texto(const nlohmann::ordered_json& grafo) {
  return jsonParai2(grafo);
}

// The text decomposed (NFKD) and reduced to printable ASCII: digits, letters,
// punctuation and the six whitespace characters; everything else is dropped.
std::string removeAcentos(std::string_view texto);

// Entity type of a node icon ("icone-grafo-empresa.png" -> "Office"); any
// other icon gives "Document".
std::string tipoDeEntidade(std::string_view imagem);

}  // namespace i2
