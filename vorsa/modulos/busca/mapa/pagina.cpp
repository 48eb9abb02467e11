// The texts of the map's tooltips and popups and the standalone page (the
// template templates/mapa.html, whose script builds the tooltips and popups
// from those texts).
#include <kainjow/mustache.hpp>

#include "http/modelos.hpp"
#include "modulos/busca/mapa/interno.hpp"
#include "modulos/busca/mapa/mapa.hpp"

namespace busca {

// templates/mapa.html, generated at build time. Leaflet comes from the
// server's own static files (copied there from npm): the page loads nothing
// from elsewhere but the tiles.
extern const std::string_view kModeloMapa;

namespace {

using mapa_interno::campo;
using mapa_interno::campoOuVazio;

bool comecaCom(std::string_view s, std::string_view prefixo) {
  return s.substr(0, prefixo.size()) == prefixo;
}

// The web map's place search: street (one trailing "S/N" left out), city,
// state (not for a foreign node) and country.
std::string enderecoLugar(const json& no, const ConfigMapa& cfg) {
  std::string logradouro = campoOuVazio(no, "logradouro");
  if (logradouro.size() >= 3 && logradouro.compare(logradouro.size() - 3, 3, "S/N") == 0) {
    logradouro.resize(logradouro.size() - 3);
  }
  std::string r = mapa_interno::semBarraFinal(cfg.urlMapaWeb) + "/maps/place/" +
                  codificaUrl(logradouro, Barra::mantem) + "," +
                  codificaUrl(campoOuVazio(no, "municipio"), Barra::mantem);
  if (auto uf = campo(no, "uf"); uf && *uf != "EX") {
    r += "-" + *uf;
  }
  return r + " " + campoOuVazio(no, "pais");
}

}  // namespace

TextosMarcador textosMarcador(const json& no, const ConfigMapa& cfg) {
  TextosMarcador t;
  t.id = campoOuVazio(no, "id");
  t.cnpj = comecaCom(t.id, "PJ");
  t.idMostrado = comecaCom(t.id, "PJ_") ? t.id.substr(3) : t.id;
  t.descricao = campoOuVazio(no, "descricao");
  t.logradouro = campoOuVazio(no, "logradouro");
  t.complemento = campoOuVazio(no, "logradouro_complemento");
  t.municipio = campoOuVazio(no, "municipio");
  if (std::string uf = campoOuVazio(no, "uf"); uf != "EX") {
    t.uf = std::move(uf);
  }
  if (std::string pais = campo(no, "pais").value_or("Brasil"); pais != "Brasil") {
    t.pais = std::move(pais);
  }
  t.lugar = enderecoLugar(no, cfg);
  // The id is one path segment of the graph route.
  t.grafo = cfg.caminhoBase + "grafico/1/" + codificaUrl(t.id);
  return t;
}

std::string paginaMapa(const std::vector<Marcador>& marcadores, bool mostraTooltip,
                       const ConfigMapa& cfg) {
  json lista = json::array();
  for (const Marcador& m : marcadores) {
    const TextosMarcador& t = m.textos;
    lista.push_back({{"lat", m.posicao.latitude},
                     {"lon", m.posicao.longitude},
                     {"id", t.id},
                     {"cnpj", t.cnpj},
                     {"idMostrado", t.idMostrado},
                     {"descricao", t.descricao},
                     {"logradouro", t.logradouro},
                     {"complemento", t.complemento},
                     {"municipio", t.municipio},
                     {"uf", t.uf},
                     {"pais", t.pais},
                     {"comentario", m.comentario},
                     {"lugar", t.lugar},
                     {"grafo", t.grafo}});
  }
  json dados = {{"centro", {-15.7801, -47.9292}}, {"zoom", 4},
                {"tiles", cfg.urlTiles},          {"atribuicao", cfg.atribuicaoTiles},
                {"tooltips", mostraTooltip},      {"marcadores", std::move(lista)}};
  kainjow::mustache::mustache modelo{std::string(kModeloMapa)};
  kainjow::mustache::data valores;
  valores.set("dadosMapa", http::jsonSeguroEmScript(dados, http::Ascii::sim));
  return modelo.render(valores);
}

}  // namespace busca
