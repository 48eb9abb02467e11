/*
 * Checks and answers the graph request. recusaGrafo validates the kind, the content type and
 * `listaIds`, and leaves a PedidoGrafo in req.verificado; serve_vorsa_json_cnpj takes it from
 * there and calls the engine, so the check must have accepted the request first. The PedidoGrafo
 * points into the parsed body, which must stay alive and unchanged in between. An empty criterion
 * means one list of start texts, any other a search over groups of lists.
 */
#include "web/rota_grafo.hpp"

#include <algorithm>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "http/corpo.hpp"
#include "web/definicoes.hpp"

namespace vorsa {

using vorsa_sqlite_cnpj::ErroMotor;
using vorsa_sqlite_cnpj::json;

namespace {

bool enviadoComoJson(const http::Requisicao& req) {
  std::string tipo = texto::minusculasAscii(req.cabecalho("content-type"));
  // Drops parameters after the semicolon: "Application/JSON; charset=utf-8" becomes
  // "application/json". The suffix test below also admits types such as "application/geo+json".
  tipo = texto::apara(tipo.substr(0, tipo.find(';')));
  return tipo == "application/json" ||
         (tipo.size() > 5 && tipo.compare(tipo.size() - 5, 5, "+json") == 0);
}

// The path criterion of a kind: "" for "cnpj", nullopt for a kind refused.
std::optional<std::string> criterioDoTipo(const std::string& tipo) {
  // Matches at position 0 only. "caminhos-x" gives "x", cutting the 9 characters of "caminhos-";
  // plain "caminhos" is its own criterion.
  if (tipo.rfind("caminhos", 0) == 0) {
    return tipo.rfind("caminhos-", 0) == 0 ? tipo.substr(9) : tipo;
  }
  if (tipo == "cnpj") {
    return std::string();
  }
  return std::nullopt;
}

http::Resposta recusa(const std::string& texto) { return http::Resposta::texto(texto, 400); }

// Adds the number of entry pieces of a list of texts to `entradas` (each
// ";"-separated piece counts) and sets `textoRuim` when one holds a NUL;
// false when it is no list or holds anything else.
bool contaTextos(const json& lista, std::size_t& entradas, bool& textoRuim) {
  if (!lista.is_array()) {
    return false;
  }
  for (const auto& e : lista) {
    if (!e.is_string()) {
      return false;
    }
    const std::string& texto = e.get_ref<const std::string&>();
    if (!http::textoAceito(texto)) {
      // Only flagged, so the scan goes on and an element of the wrong type is still found and
      // reported first.
      textoRuim = true;
    }
    entradas += vorsa_sqlite_cnpj::contaPedacos(texto);
  }
  return true;
}

}  // namespace

http::Resposta recusaEntradasDemais(std::size_t n) {
  return recusa("A consulta tem " + std::to_string(n) + " entradas; o limite é " +
                std::to_string(kMaximoEntradas) + ".");
}

vorsa_sqlite_cnpj::Prazo prazoDaRequisicao(const http::Requisicao& req) {
  vorsa_sqlite_cnpj::Prazo prazo;
  prazo.limite = req.prazo;
  // Without a callback, prazo.desistiu keeps its default.
  if (req.clienteSaiu) {
    prazo.desistiu = req.clienteSaiu;
  }
  return prazo;
}

// No value returned means accepted, and only then is req.verificado set. The order of checks fixes
// the answer when several things are wrong: 404 for the kind, then 415, then 400.
std::optional<http::Resposta> recusaGrafo(http::Requisicao& req) {
  const std::optional<std::string> criterio = criterioDoTipo(req.parametro("tipo"));
  if (!criterio) {
    return http::Resposta::texto("Recurso não encontrado", 404);
  }
  if (!enviadoComoJson(req)) {
    return http::Resposta::texto("Unsupported Media Type", 415);
  }
  const json* corpo = req.corpoJson();
  if (!corpo) {
    return recusa("Bad Request");
  }
  if (!corpo->is_object()) {
    return recusa("O corpo deve ser um objeto JSON com listaIds");
  }
  auto it = corpo->find("listaIds");
  // An absent or null list is accepted; the null pointer makes the handler answer with an empty
  // graph.
  if (it == corpo->end() || it->is_null()) {
    req.verificado = PedidoGrafo{*criterio, nullptr};
    return std::nullopt;
  }
  std::size_t entradas = 0;
  bool textoRuim = false;
  if (criterio->empty()) {
    if (!contaTextos(*it, entradas, textoRuim)) {
      return recusa("listaIds deve ser uma lista de textos");
    }
  } else {
    // Groups may come as an array or as an object, whose values are walked:
    // {"a":["x"],"b":["y;z"]} counts 3 entries. An empty container passes.
    const bool forma = it->is_array() || it->is_object();
    bool listas = forma;
    if (forma) {
      for (const auto& grupo : *it) {
        listas = listas && contaTextos(grupo, entradas, textoRuim);
      }
    }
    if (!listas) {
      return recusa("listaIds deve ser uma lista de listas de textos");
    }
  }
  if (textoRuim) {
    return recusa("listaIds tem um texto com o caractere NUL");
  }
  // Exactly kMaximoEntradas entries still pass.
  if (entradas > kMaximoEntradas) {
    return recusaEntradasDemais(entradas);
  }
  req.verificado = PedidoGrafo{*criterio, &*it};
  return std::nullopt;
}

http::Resposta serve_vorsa_json_cnpj(const http::Requisicao& req,
                                     const vorsa_sqlite_cnpj::Motor& motor) {
  // Throws std::bad_any_cast unless recusaGrafo has stored a PedidoGrafo in this request.
  const auto& pedido = std::any_cast<const PedidoGrafo&>(req.verificado);
  const std::string& criterio = pedido.criterio;
  try {
    auto camada = texto::inteiro(req.parametro("camada"));
    if (!camada) {
      // Caught below, so the client sees a plain 500 and the reason goes to the console.
      throw ErroMotor("camada inválida: " + req.parametro("camada"));
    }
    // The sign is ignored and the size capped: -3 asks for 3 layers.
    int64_t n = std::min<int64_t>(*camada < 0 ? -*camada : *camada, kCamadaMaxima);
    // An empty start set answers like entries that resolve to nothing.
    if (!pedido.listaIds || pedido.listaIds->empty()) {
      json vazio = json::object();
      vazio["no"] = json::array();
      vazio["ligacao"] = json::array();
      vazio["mensagem"] = "Não encontrou informações.";
      return http::Resposta::comJson(vazio);
    }
    const json& listaIds = *pedido.listaIds;
    json doc;
    // The criterion decides which argument carries the ids; the other stays empty. The conversion
    // to strings relies on contaTextos having checked each element.
    if (criterio.empty()) {
      doc = vorsa_sqlite_cnpj::camadasVorsa(motor, listaIds.get<std::vector<std::string>>(), n,
                                            json(), "", prazoDaRequisicao(req));
    } else {
      doc =
          vorsa_sqlite_cnpj::camadasVorsa(motor, {}, n, listaIds, criterio, prazoDaRequisicao(req));
    }
    return http::Resposta::comJson(doc);
  } catch (const std::exception& e) {
    console::linha(std::string("ERROR : ") + e.what());
    return http::Resposta::texto("Internal Server Error", 500);
  }
}

}  // namespace vorsa
