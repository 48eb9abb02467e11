#pragma once
// Graph document to ANX chart: every node becomes an entity (type chosen by
// its icon, label made of its id and description), every link a chart link.
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace i2 {

// When an export must stop: the request's deadline, and whether its client
// has left (asked at most every 100 ms). The default never stops.
struct Prazo {
  std::chrono::steady_clock::time_point limite = std::chrono::steady_clock::time_point::max();
  std::function<bool()> desistiu = nullptr;
};

// What an export that its Prazo stopped throws.
class ExportacaoInterrompida : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The chart text (UTF-8, ASCII in practice) for a graph document with the
// keys "no" and "ligacao". Throws std::runtime_error on a malformed document
// (a missing key, a value of the wrong type, a link end that names no node);
// the writer's errors pass through. The work is linear in the document's
// size; `prazo` is looked at for every node, link and chart item, and stops
// it with ExportacaoInterrompida.
std::string jsonParai2(const nlohmann::ordered_json& grafo, const Prazo& prazo = {});
// The same, the document given up: it is emptied once read, before the chart
// is made, so that a large graph is not held beside its chart.
std::string jsonParai2(nlohmann::ordered_json&& grafo, const Prazo& prazo = {});
inline std::string jsonParai2Texto(const nlohmann::ordered_json& grafo) {
  return jsonParai2(grafo);
}

// The text decomposed (NFKD) and reduced to printable ASCII: digits, letters,
// punctuation and the six whitespace characters; everything else is dropped.
std::string removeAcentos(std::string_view texto);

// True when `padrao` occurs in `texto`; time linear in both lengths, whatever
// the texts (no search that starts again at every position).
bool contem(std::string_view texto, std::string_view padrao);

// Entity type of a node icon ("icone-grafo-empresa.png" -> "Office"); any
// other icon gives "Document".
std::string tipoDeEntidade(std::string_view imagem);

}  // namespace i2
