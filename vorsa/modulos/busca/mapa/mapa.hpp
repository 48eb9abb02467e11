#pragma once
// Address map: the nodes of a graph that carry an address, drawn as markers on
// a standalone HTML page (Leaflet from the server's /static/vendor/leaflet/).
// When a graph holds few addresses each is looked up in a geocoding service
// with structured search; otherwise, and whenever a lookup fails, a node stands
// at the centre of its municipality, from the centroid table beside this
// module. Markers at equal positions are nudged apart. Each popup offers the
// place in a web map, the node's graph in a new tab, and the node's record and
// selection in the graph page that opened the map (window.opener). The page's
// script (templates/mapa.html) builds the tooltips and popups from the texts
// of each marker that this module hands it in the page's data.
//
// Thread-safe: every call builds its own map; the table and the settings are
// only read.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "modulos/busca/cliente_http.hpp"

namespace busca {

using json = nlohmann::ordered_json;

// Defaults of the settings [ETC] url_tiles, url_mapa_web and url_geocode.
inline constexpr std::string_view kUrlTilesPadrao =
    "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
inline constexpr std::string_view kAtribuicaoTilesPadrao =
    "&copy; <a href=\"https://www.openstreetmap.org/copyright\">OpenStreetMap</a>";
inline constexpr std::string_view kUrlMapaWebPadrao = "https://www.google.com";
inline constexpr std::string_view kUrlGeocodePadrao = "https://nominatim.openstreetmap.org";

// The centroid table, relative to the server's folder.
inline constexpr std::string_view kArquivoMunicipios =
    "modulos/busca/mapa_municipios_lat_long.json";

// The most bytes of a geocoder's answer that are read (one answers a few
// kilobytes).
inline constexpr std::uint64_t kTamanhoMaximoRespostaGeocode = 4 << 20;

// The one outside call of the map: a GET as the server's web client makes
// it. Tests stand in for it.
using BuscaHttp = std::function<RespostaWeb(const PedidoWeb&)>;

struct ConfigMapa {
  // Tile address with {z}, {x} and {y} (and {s} when the server has
  // subdomains), and the attribution shown in the map's corner (HTML).
  std::string urlTiles{kUrlTilesPadrao};
  std::string atribuicaoTiles{kAtribuicaoTilesPadrao};
  // Web map whose place search lies under "/maps/place/".
  std::string urlMapaWeb{kUrlMapaWebPadrao};
  // Geocoding service whose structured search lies under "/search?".
  std::string urlGeocode{kUrlGeocodePadrao};
  // [LOGIN] subdomain: the popups link to "<caminhoBase>grafico/1/<id>".
  std::string caminhoBase = "/vorsa/";
  std::chrono::milliseconds tempoLimiteGeocode{10000};  // per lookup
  std::chrono::milliseconds pausaGeocode{1000};         // after every place found
  // All the lookups of one map, pauses included: once it has passed, the
  // nodes not yet looked up stand at their municipality's centre.
  std::chrono::milliseconds prazoGeocoding{60000};
  BuscaHttp buscaHttp;  // empty: obtem
  // The pause after a place found; empty: a wait that ends at the
  // request's deadline or when its client leaves.
  std::function<void(std::chrono::milliseconds)> dorme;
  std::function<std::chrono::steady_clock::time_point()> agora;  // empty: steady_clock
};

// A problem of the centroid table or of the node list: the map is not made.
class ErroMapa : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The map stopped before it was done: the request's deadline passed or its
// client left.
class MapaInterrompido : public ErroMapa {
 public:
  using ErroMapa::ErroMapa;
};

// When a map must stop: the request's deadline, and whether its client has
// left (asked now and then). The default never stops.
struct PrazoMapa {
  std::chrono::steady_clock::time_point limite = std::chrono::steady_clock::time_point::max();
  std::function<bool()> desistiu = nullptr;
};

struct Coordenadas {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const Coordenadas&) const = default;
};

// `dicMun`: "UF/MUNICIPIO" as a company node holds `uf` and `municipio`.
using TabelaMunicipios = std::unordered_map<std::string, Coordenadas>;

// Reads the centroid table: one JSON object whose values are lists of two
// numbers (or numeric texts), latitude and longitude. Throws ErroMapa naming
// the file when it is missing, is not JSON, or holds a value of another form.
TabelaMunicipios carregaDicMun(const std::filesystem::path& arquivo);

// A node with any of the keys "municipio", "logradouro", "uf" or "pais".
bool noComEndereco(const json& no);

// The first place that the geocoding service finds for the node's address
// (an object whose "lat" and "lon" hold numbers or numeric texts), after the
// pause cfg.pausaGeocode; nothing, at once, when it finds none. A failed
// request or an answer that is not a list of places prints
// "exception em geocode: " and the reason, and gives nothing. `limite`
// bounds the request (default cfg.tempoLimiteGeocode); the pause ends early
// at the deadline of `prazo` or once its client has left (asked every
// 100 ms).
std::optional<json> geocode(const json& k, const ConfigMapa& cfg,
                            std::optional<std::chrono::milliseconds> limite = std::nullopt,
                            const PrazoMapa& prazo = {});

// What the tooltip and the popup of a marker show, as plain texts (the page
// writes them as text, never as HTML). The tooltip: "CNPJ " when `cnpj`, the
// id shown in bold; the description in bold; the street; then, each only
// when not empty, the complement and the municipality on lines of their
// own, "/" and the state, " - " and the country, and the comment after a
// blank line. The popup: four controls (the web map at `lugar`, the graph
// at `grafo` in a new tab, the record and the selection of `id` in the page
// that opened the map), then the tooltip's content.
struct TextosMarcador {
  std::string id;          // the node's id, handed to the opener's functions
  bool cnpj = false;       // the id begins with "PJ"
  std::string idMostrado;  // the id, without "PJ_" for a company
  std::string descricao;
  std::string logradouro;
  std::string complemento;
  std::string municipio;
  std::string uf;     // empty for a foreign node ("EX")
  std::string pais;   // empty for Brazil (also when absent)
  std::string lugar;  // the web map's place search of the address
  std::string grafo;  // the node's graph route
};

struct Marcador {
  Coordenadas posicao;
  TextosMarcador textos;
  std::string comentario;  // "", "Coordenadas do Município" or "Erro no geocoding. " and that
};

// The markers of the address nodes of `dados` (a list of node objects), in
// order: geocoded when there are at most `qteMaximaGeocoding` address nodes,
// otherwise (and after a failed lookup, or once cfg.prazoGeocoding or the
// deadline of `prazo` has passed) at their municipality's centroid; a node
// found in neither is left out. Markers at a position already taken move
// to the next free nudge of their point. Time linear in the nodes. Throws
// ErroMapa when `dados` is not a list, MapaInterrompido when `prazo` stops
// it.
std::vector<Marcador> marcadoresMapa(const json& dados, int64_t qteMaximaGeocoding,
                                     const TabelaMunicipios& dicMun, const ConfigMapa& cfg,
                                     const PrazoMapa& prazo = {});

// The texts of a node's tooltip and popup. Values that are not texts (a
// number) are written as JSON writes them; an absent or null field is empty.
TextosMarcador textosMarcador(const json& no, const ConfigMapa& cfg);

// The standalone page (UTF-8): the map centred on Brazil, the markers with
// their texts, which the page's script makes into popups, and into
// tooltips too when `mostraTooltip`.
std::string paginaMapa(const std::vector<Marcador>& marcadores, bool mostraTooltip,
                       const ConfigMapa& cfg);

// marcadoresMapa and paginaMapa: the page that the map route answers.
std::string geraMapa(const json& dados, int64_t qteMaximaGeocoding, bool mostraTooltip,
                     const TabelaMunicipios& dicMun, const ConfigMapa& cfg,
                     const PrazoMapa& prazo = {});

}  // namespace busca
