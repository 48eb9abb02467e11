#include "web/rota_grafo.hpp"

#include <algorithm>
#include <iostream>

#include "comum/texto.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"
#include "web/definicoes.hpp"

namespace vorsa {

using vorsa_sqlite_cnpj::ErroMotor;
using vorsa_sqlite_cnpj::json;

namespace {

std::string parametro(const http::Requisicao& req, const std::string& nome) {
  auto it = req.parametros.find(nome);
  return it == req.parametros.end() ? std::string() : it->second;
}

bool enviadoComoJson(const http::Requisicao& req) {
  std::string tipo = texto::minusculasAscii(req.cabecalho("content-type"));
  tipo = texto::apara(tipo.substr(0, tipo.find(';')));
  return tipo == "application/json" ||
         (tipo.size() > 5 && tipo.compare(tipo.size() - 5, 5, "+json") == 0);
}

}  // namespace

http::Resposta serve_vorsa_json_cnpj(const http::Requisicao& req,
                                     const vorsa_sqlite_cnpj::Motor& motor) {
  const std::string tipo = parametro(req, "tipo");
  std::string criterio;
  if (tipo.rfind("caminhos", 0) == 0) {
    criterio = tipo.rfind("caminhos-", 0) == 0 ? tipo.substr(9) : tipo;
  } else if (tipo != "cnpj") {
    return http::Resposta::texto("Recurso não encontrado", 404);
  }
  if (!enviadoComoJson(req)) {
    return http::Resposta::texto("Unsupported Media Type", 415);
  }
  auto corpo = req.corpoJson();
  if (!corpo) {
    return http::Resposta::texto("Bad Request", 400);
  }
  try {
    auto camada = texto::inteiro(parametro(req, "camada"));
    if (!camada) {
      throw ErroMotor("camada inválida: " + parametro(req, "camada"));
    }
    int64_t n = std::min<int64_t>(*camada < 0 ? -*camada : *camada, kCamadaMaxima);
    json listaIds = json::array();
    if (corpo->is_object() && corpo->contains("listaIds")) {
      listaIds = (*corpo)["listaIds"];
    } else if (!corpo->is_object()) {
      throw ErroMotor("o corpo não é um objeto JSON");
    }
    // An empty start set answers like entries that resolve to nothing.
    if (listaIds.empty()) {
      json vazio = json::object();
      vazio["no"] = json::array();
      vazio["ligacao"] = json::array();
      vazio["mensagem"] = "Não encontrou informações.";
      return http::Resposta::comJson(vazio);
    }
    json doc;
    if (criterio.empty()) {
      doc = vorsa_sqlite_cnpj::camadasVorsa(motor, listaIds.get<std::vector<std::string>>(), n);
    } else {
      doc = vorsa_sqlite_cnpj::camadasVorsa(motor, {}, n, listaIds, criterio);
    }
    return http::Resposta::comJson(doc);
  } catch (const std::exception& e) {
    std::cout << "ERROR : " << e.what() << std::endl;
    return http::Resposta::texto("Internal Server Error", 500);
  }
}

}  // namespace vorsa
