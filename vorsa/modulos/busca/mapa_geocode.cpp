// Geocoding of one node through a structured search
// ("<service>/search?country=…&state=…&city=…&street=…&format=json").
#include <iostream>
#include <stdexcept>
#include <thread>

#include "modulos/busca/mapa.hpp"
#include "modulos/busca/mapa_interno.hpp"

namespace busca {

namespace {

using mapa_interno::campo;
using mapa_interno::campoOuVazio;
using mapa_interno::codificaPercentual;

// A geocoder's answer is a flat list of flat objects.
constexpr int kProfundidadeMaxima = 32;

// The search resumes after the inserted text, so a `para` that contains `de` is not replaced
// again. `de` must not be empty, since an empty text is found at every position and the loop would
// not end.
std::string trocaTodos(std::string texto, std::string_view de, std::string_view para) {
  for (size_t i = texto.find(de); i != std::string::npos; i = texto.find(de, i + para.size())) {
    texto.replace(i, de.size(), para);
  }
  return texto;
}

// The query part of the address, already percent-encoded, and whether it is for another country,
// which geocode prints.
struct Consulta {
  std::string texto;
  bool estrangeira = false;
};

// A node without `pais` counts as Brazilian. There "S/N" becomes a blank before encoding, and a
// missing field is sent as an empty parameter.
Consulta consultaDe(const json& k) {
  const std::optional<std::string> pais = campo(k, "pais");
  if (!pais || *pais == "Brasil") {
    std::string rua = trocaTodos(campoOuVazio(k, "logradouro"), "S/N", " ");
    return {"country=Brasil&state=" + codificaPercentual(campoOuVazio(k, "uf")) +
                "&city=" + codificaPercentual(campoOuVazio(k, "municipio")) +
                "&street=" + codificaPercentual(rua),
            false};
  }
  // Keeps the country up to the first "(" or ",": "HOLANDA (PAISES BAIXOS)" gives "HOLANDA " with
  // its last blank. Without either mark the whole name stays.
  std::string pa = pais->substr(0, pais->find_first_of("(,"));
  std::string cidade = campoOuVazio(k, "municipio");
  // A city whose name lies within the country's adds nothing to the search, so only the country is
  // sent.
  if (pa.find(cidade) != std::string::npos) {  // also when the city is empty
    cidade.clear();
  }
  std::string texto = "country=" + codificaPercentual(pa);
  if (!cidade.empty()) {
    texto += "&city=" + codificaPercentual(cidade);
  }
  return {texto, true};
}

// Parses an answer or throws runtime_error, with the content type in the message when there is
// one.
json leJson(const std::string& corpo, const std::string& tipo) {
  // The callback runs while the text is parsed, so a too deep answer stops there and not after its
  // tree is built. Returning true keeps the value.
  json::parser_callback_t limita = [](int profundidade, json::parse_event_t, json&) {
    if (profundidade > kProfundidadeMaxima) {
      throw std::runtime_error("resposta JSON aninhada além de " +
                               std::to_string(kProfundidadeMaxima) + " níveis");
    }
    return true;
  };
  json j = json::parse(corpo, limita, false);
  if (j.is_discarded()) {
    throw std::runtime_error("resposta não é JSON" + (tipo.empty() ? "" : " (" + tipo + ")"));
  }
  return j;
}

}  // namespace

// Gives the first place of the answer, with `lat` and `lon` known to be numeric. An empty answer
// and a failure both give nullopt; only the failure is printed as an exception.
std::optional<json> geocode(const json& k, const ConfigMapa& cfg) {
  const Consulta consulta = consultaDe(k);
  const std::string endereco = mapa_interno::semBarraFinal(cfg.urlGeocode) + "/search?";
  if (consulta.estrangeira) {
    std::cout << endereco << consulta.texto << std::endl;
  }
  try {
    const std::string url = endereco + consulta.texto + "&format=json";
    RespostaHttp r = cfg.buscaHttp ? cfg.buscaHttp(url, cfg.tempoLimiteGeocode)
                                   : buscaHttpPadrao(url, cfg.tempoLimiteGeocode);
    if (r.status < 200 || r.status > 299) {
      throw std::runtime_error("status " + std::to_string(r.status));
    }
    // buscaHttpPadrao already keeps to this limit, but a function set in cfg.buscaHttp may not, so
    // the size is tested again before parsing.
    if (r.corpo.size() > kTamanhoMaximoRespostaHttp) {
      throw std::runtime_error("resposta maior que " + std::to_string(kTamanhoMaximoRespostaHttp) +
                               " bytes");
    }
    json lugares = leJson(r.corpo, r.tipo);
    // Has to come before `lugares[0]`, which needs at least one element. An empty object also
    // counts as no place found.
    if ((lugares.is_array() || lugares.is_object()) && lugares.empty()) {
      return std::nullopt;
    }
    if (!lugares.is_array() || !lugares[0].is_object()) {
      throw std::runtime_error("resposta não é uma lista de lugares");
    }
    json lugar = lugares[0];
    // The contains tests come first because operator[] on this non-const object would insert a
    // null for a missing key.
    if (!lugar.contains("lat") || !lugar.contains("lon") || !mapa_interno::numeroDe(lugar["lat"]) ||
        !mapa_interno::numeroDe(lugar["lon"])) {
      throw std::runtime_error("lugar sem lat e lon numéricos");
    }
    // Only a usable place is followed by the pause. cfg.dorme, when set, takes the place of the
    // real sleep.
    if (cfg.pausaGeocode.count() > 0) {
      if (cfg.dorme) {
        cfg.dorme(cfg.pausaGeocode);
      } else {
        std::this_thread::sleep_for(cfg.pausaGeocode);
      }
    }
    return lugar;
  } catch (const std::exception& e) {
    std::cout << "exception em geocode: " << e.what() << std::endl;
    return std::nullopt;
  }
}

}  // namespace busca
