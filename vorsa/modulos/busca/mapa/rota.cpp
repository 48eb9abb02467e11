/*
 * Reads the addresses of the map's outside services from the settings and answers the map request.
 * configMapaDoIni passes each address through leUrl, so a bad one ends in ErroIni before a
 * ConfigMapa is returned. serve_mapa gets the posted graph from leGrafo, gives its `no` value to
 * geraMapa and sorts the failures: an interrupted map answers 503, a refused body goes on to the
 * caller, other exceptions answer 500.
 */
#include "modulos/busca/mapa/rota.hpp"

#include <stdexcept>
#include <string>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "http/corpo.hpp"

namespace busca {

namespace {

std::string leUrl(const vorsa_config::Ini& config, const std::string& chave,
                  std::string_view padrao) {
  std::string url = config.textoAparado("ETC", chave, "");
  if (url.empty()) {
    return std::string(padrao);
  }
  const std::string esquema = texto::minusculasAscii(url.substr(0, url.find(':')));
  if (url.find("://") == std::string::npos || (esquema != "http" && esquema != "https")) {
    throw vorsa_config::ErroIni("vorsa.ini: [ETC] " + chave +
                                ": esperado um endereço http:// ou https://: '" + url + "'");
  }
  return url;
}

// The posted graph, read as every JSON of a request is (linear, within the
// memory budget of JSON, under the shared nesting cap). A text that is not
// JSON, or nests too deep, is an error of the form; a refusal for want of
// memory goes to the dispatcher as it is.
http::json leGrafo(const http::Requisicao& req, std::string_view texto) {
  std::optional<http::json> grafo;
  try {
    grafo = http::leJson(req, texto);
  } catch (const http::CorpoRecusado& recusa) {
    // A 400 becomes a plain runtime_error, which serve_mapa logs and answers with 500. Other
    // statuses keep their type.
    if (recusa.resposta().status != 400) {
      throw;
    }
    throw std::runtime_error(recusa.what());
  }
  if (!grafo) {
    throw std::runtime_error("o campo data não é JSON");
  }
  return std::move(*grafo);
}

}  // namespace

ConfigMapa configMapaDoIni(const vorsa_config::Ini& config) {
  ConfigMapa c;
  c.urlTiles = leUrl(config, "url_tiles", kUrlTilesPadrao);
  for (const char* marca : {"{z}", "{x}", "{y}"}) {
    if (!texto::contem(c.urlTiles, marca)) {
      throw vorsa_config::ErroIni("vorsa.ini: [ETC] url_tiles: falta " + std::string(marca) +
                                  " no endereço: '" + c.urlTiles + "'");
    }
  }
  c.urlMapaWeb = leUrl(config, "url_mapa_web", kUrlMapaWebPadrao);
  c.urlGeocode = leUrl(config, "url_geocode", kUrlGeocodePadrao);
  return c;
}

http::Resposta serve_mapa(const http::Requisicao& req, int64_t ggeocode_max,
                          const TabelaMunicipios& dicMun, const ConfigMapa& cfg) {
  std::string pagina;
  try {
    const std::optional<std::string_view> data = req.campo("data");
    if (!data) {
      throw std::runtime_error("campo data ausente");
    }
    const http::json grafo = leGrafo(req, *data);
    // The contains test has to precede `grafo["no"]`: on a const json, operator[] with a missing
    // key is undefined behaviour.
    if (!grafo.is_object() || !grafo.contains("no")) {
      throw std::runtime_error("o gráfico não tem a lista no");
    }
    pagina = geraMapa(grafo["no"], ggeocode_max, !http::clienteMovel(req), dicMun, cfg,
                      PrazoMapa{req.prazo, req.clienteSaiu});
  } catch (const MapaInterrompido& e) {
    console::linha(std::string("erro em mapa: ") + e.what());
    return http::Resposta::texto(kMensagemMapaInterrompido, 503);
  } catch (const http::CorpoRecusado&) {
    // This handler has to stay ahead of the general one, which would turn a refusal into a 500.
    throw;
  } catch (const std::exception& e) {
    console::linha(std::string("erro em mapa: ") + e.what());
    return http::Resposta::texto("", 500);
  }
  return http::Resposta::emLinha(std::move(pagina), "mapa.html", "text/html");
}

}  // namespace busca
