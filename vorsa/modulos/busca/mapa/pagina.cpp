// The HTML of the map: tooltips, popups and the standalone page (the
// template templates/mapa.html).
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

std::string html(std::string_view texto) {
  return kainjow::mustache::html_escape<std::string>(std::string(texto));
}

// A JavaScript string literal in double quotes.
std::string textoScript(std::string_view texto) {
  static const char kHex[] = "0123456789abcdef";
  std::string r = "\"";
  for (char ch : texto) {
    auto c = static_cast<unsigned char>(ch);
    if (ch == '\\' || ch == '"') {
      r.push_back('\\');
      r.push_back(ch);
    } else if (c < 0x20) {
      r += "\\u00";
      r.push_back(kHex[c >> 4]);
      r.push_back(kHex[c & 0xF]);
    } else {
      r.push_back(ch);
    }
  }
  r.push_back('"');
  return r;
}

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

constexpr const char* kEstiloImagem = "style=\"width:11px;height:11px;\"";

}  // namespace

std::string htmlTooltip(const json& no, std::string_view comentario) {
  const std::string id = campoOuVazio(no, "id");
  std::string r;
  if (comecaCom(id, "PJ")) {
    r = "CNPJ <b>" + html(comecaCom(id, "PJ_") ? std::string_view(id).substr(3) : id) + "</b>";
  } else {
    r = "<b>" + html(id) + "</b>";
  }
  r += "<br><br><b>" + html(campoOuVazio(no, "descricao")) + "</b><br><br>" +
       html(campoOuVazio(no, "logradouro"));
  if (auto c = campo(no, "logradouro_complemento"); c && !c->empty()) {
    r += "<br>" + html(*c);
  }
  if (auto m = campo(no, "municipio"); m && !m->empty()) {
    r += "<br>" + html(*m);
  }
  if (auto uf = campo(no, "uf"); uf && !uf->empty() && *uf != "EX") {
    r += "/" + html(*uf);
  }
  if (auto pais = campo(no, "pais").value_or("Brasil"); pais != "Brasil") {
    r += " - " + html(pais);
  }
  if (!comentario.empty()) {
    r += "<br><br>" + std::string(comentario);
  }
  return r;
}

std::string htmlPopup(const json& no, std::string_view tooltip, const ConfigMapa& cfg) {
  const std::string id = campoOuVazio(no, "id");
  const std::string idScript = textoScript(id);
  // The id is one path segment of the graph route.
  const std::string grafo = cfg.caminhoBase + "grafico/1/" + codificaUrl(id);
  const std::string sep = "   ";
  return "<a href='" + html(enderecoLugar(no, cfg)) +
         "' target='_blank' title='Abrir no Google Maps'>"
         "<img src=\"../static/imagem/google.png\" alt=\"Google\" " +
         kEstiloImagem + " ></a>" + sep + "<a href='" + html(grafo) +
         "' target='_blank' title='Abrir Vorsa deste cnpj em nova aba'>"
         "<img src=\"../static/imagem/favicon.ico?v=1\" alt=\"Vorsa\" " +
         kEstiloImagem + " /></a>" + sep + "<button onclick='" +
         html("javascript:window.opener.menu_dados(true, " + idScript + ");") +
         "' title='Dados do cnpj'>"
         "<img src=\"../static/imagem/drivers-license-o.png\" alt=\"Dados\" " +
         kEstiloImagem + " /></button>" + sep + "<button onclick='" +
         html("javascript:window.opener.selecionaNoid(" + idScript +
              ", false); javascript:window.blur(); javascript:window.opener.focus();") +
         "' title='Seleciona na Vorsa de origem'>"
         "<img src=\"../static/imagem/hand-o-left.png\" alt=\"Dados\" " +
         kEstiloImagem + " /></button><br>" + std::string(tooltip);
}

std::string paginaMapa(const std::vector<Marcador>& marcadores, bool mostraTooltip,
                       const ConfigMapa& cfg) {
  json lista = json::array();
  for (const Marcador& m : marcadores) {
    json j = {{"lat", m.posicao.latitude}, {"lon", m.posicao.longitude}, {"popup", m.popup}};
    if (mostraTooltip) {
      j["tooltip"] = m.tooltip;
    }
    lista.push_back(std::move(j));
  }
  json dados = {{"centro", {-15.7801, -47.9292}},
                {"zoom", 4},
                {"tiles", cfg.urlTiles},
                {"atribuicao", cfg.atribuicaoTiles},
                {"marcadores", std::move(lista)}};
  kainjow::mustache::mustache modelo{std::string(kModeloMapa)};
  kainjow::mustache::data valores;
  valores.set("dadosMapa", http::jsonSeguroEmScript(dados, http::Ascii::sim));
  return modelo.render(valores);
}

}  // namespace busca
