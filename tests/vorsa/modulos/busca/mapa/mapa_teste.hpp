#pragma once
// Fixtures of the address map's tests: a small centroid table, company nodes,
// and settings that point the geocoder at a stand-in and record the pauses.
#include <string>
#include <vector>

#include "apoio/servidor_falso.hpp"
#include "modulos/busca/mapa/mapa.hpp"

namespace mapa_teste {

using busca::json;

// Three municipalities; "SP/CAMPINAS" stands on (0, 0) for the nudge tests.
inline const busca::TabelaMunicipios& dicMun() {
  static const busca::TabelaMunicipios t = {
      {"DF/BRASILIA", {-15.7795, -47.9297}},
      {"SP/SAO PAULO", {-23.5329, -46.6395}},
      {"SP/CAMPINAS", {0, 0}},
  };
  return t;
}

// An answer of the stand-in geocoder.
inline RespostaFalsa responde(unsigned status, std::string tipo, std::string corpo) {
  RespostaFalsa r;
  r.status = status;
  r.tipo = std::move(tipo);
  r.corpo = std::move(corpo);
  return r;
}

// A company node of the registry in the form the graph engine writes it.
inline json empresa(const std::string& cnpj, const std::string& municipio = "BRASILIA",
                    const std::string& uf = "DF",
                    const std::string& logradouro = "AVENIDA L2 601") {
  return json{{"id", "PJ_" + cnpj},
              {"descricao", "EMPRESA " + cnpj},
              {"camada", 1},
              {"logradouro", logradouro},
              {"logradouro_complemento", ""},
              {"municipio", municipio},
              {"uf", uf}};
}

// `n` company nodes of Brasília, with a person between them (no address).
inline json nosComEndereco(size_t n) {
  json nos = json::array();
  for (size_t i = 0; i < n; ++i) {
    nos.push_back(empresa(std::to_string(10000000000000 + i)));
    nos.push_back(
        json{{"id", "PF_***123456**-PESSOA " + std::to_string(i)}, {"descricao", "PESSOA"}});
  }
  return nos;
}

// Settings aimed at `urlGeocode`, with no real pause: every pause asked for
// is recorded in `pausas`.
inline busca::ConfigMapa config(const std::string& urlGeocode,
                                std::vector<std::chrono::milliseconds>* pausas = nullptr) {
  busca::ConfigMapa c;
  c.urlGeocode = urlGeocode;
  c.urlMapaWeb = "https://mapa.exemplo";
  c.urlTiles = "http://127.0.0.1:9/{z}/{x}/{y}.png";
  c.tempoLimiteGeocode = std::chrono::milliseconds(2000);
  c.dorme = [pausas](std::chrono::milliseconds d) {
    if (pausas) {
      pausas->push_back(d);
    }
  };
  return c;
}

// The data that the page hands to its script.
inline json dadosDaPagina(const std::string& pagina) {
  const std::string inicio = "const dadosMapa = ";
  size_t i = pagina.find(inicio);
  size_t f = pagina.find(";\n(function", i);
  if (i == std::string::npos || f == std::string::npos) {
    return nullptr;
  }
  i += inicio.size();
  return json::parse(pagina.substr(i, f - i));
}

}  // namespace mapa_teste
