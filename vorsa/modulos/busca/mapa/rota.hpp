#pragma once
// The map route POST "mapa" (rate limit `limiter_padrao`, no database lock)
// and the settings of the map's outside services, read at start:
//
//   [ETC]
//   url_tiles = https://tile.openstreetmap.org/{z}/{x}/{y}.png
//   url_mapa_web = https://www.google.com        (place search under /maps/place/)
//   url_geocode = https://nominatim.openstreetmap.org   (structured search under /search?)
//
// An absent or empty key takes the default shown.
#include <cstdint>

#include "config/ini.hpp"
#include "http/tipos.hpp"
#include "modulos/busca/mapa/mapa.hpp"

namespace busca {

// The three settings above over the defaults of ConfigMapa. Throws
// vorsa_config::ErroIni, naming the key, for an address that is not http or
// https, or a tile address without {z}, {x} and {y}.
ConfigMapa configMapaDoIni(const vorsa_config::Ini& config);

inline constexpr const char* kMensagemMapaInterrompido =
    "O mapa não ficou pronto no tempo limite da requisição.";

// Form field `data` (a graph document) drawn by geraMapa: its `no` list,
// geocoded up to `ggeocode_max` address nodes, with tooltips unless the
// browser is a mobile one; answered inline as "mapa.html". A field that is
// missing, is not JSON (or nests deeper than the cap of every request's
// JSON) or has no list `no` prints "erro em mapa: " and the reason, and
// answers 500. The map stops at the request's deadline, answering 503
// kMensagemMapaInterrompido, and when its client leaves; a graph beyond the
// memory budget of JSON gets the dispatcher's 413 or 503.
http::Resposta serve_mapa(const http::Requisicao& req, int64_t ggeocode_max,
                          const TabelaMunicipios& dicMun, const ConfigMapa& cfg);

}  // namespace busca
