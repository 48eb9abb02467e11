#include "modulos/busca/mapa/rota.hpp"

#include <iostream>
#include <stdexcept>
#include <string>

#include "comum/texto.hpp"

namespace busca {

namespace {

// A graph document is a few levels deep; this bounds what a client can send.
constexpr int kProfundidadeMaximaGrafo = 64;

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

http::json leGrafo(const std::string& texto) {
  http::json::parser_callback_t limita = [](int profundidade, http::json::parse_event_t,
                                            http::json&) {
    if (profundidade > kProfundidadeMaximaGrafo) {
      throw std::runtime_error("JSON aninhado além de " + std::to_string(kProfundidadeMaximaGrafo) +
                               " níveis");
    }
    return true;
  };
  return http::json::parse(texto, limita);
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
    const std::optional<std::string> data = req.campo("data");
    if (!data) {
      throw std::runtime_error("campo data ausente");
    }
    const http::json grafo = leGrafo(*data);
    if (!grafo.is_object() || !grafo.contains("no")) {
      throw std::runtime_error("o gráfico não tem a lista no");
    }
    pagina = geraMapa(grafo["no"], ggeocode_max, !http::clienteMovel(req), dicMun, cfg);
  } catch (const std::exception& e) {
    std::cout << "erro em mapa: " << e.what() << std::endl;
    return http::Resposta::texto("", 500);
  }
  http::Resposta r = http::Resposta::texto(std::move(pagina), 200, "text/html");
  r.cabecalhos.emplace_back("Content-Disposition", "inline; filename=\"mapa.html\"");
  return r;
}

}  // namespace busca
