#include "modulos/busca/mapa/mapa.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "config/console.hpp"
#include "modulos/busca/mapa/interno.hpp"

namespace busca {

namespace mapa_interno {

std::optional<std::string> campo(const json& no, const char* chave) {
  auto it = no.find(chave);
  if (it == no.end() || it->is_null()) {
    return std::nullopt;
  }
  if (it->is_string()) {
    return it->get<std::string>();
  }
  return it->dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string campoOuVazio(const json& no, const char* chave) {
  return campo(no, chave).value_or("");
}

std::optional<double> numeroDe(const json& v) {
  if (v.is_number()) {
    double d = v.get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (!v.is_string()) {
    return std::nullopt;
  }
  const std::string& s = v.get_ref<const std::string&>();
  const char* ini = s.data();
  const char* fim = s.data() + s.size();
  auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (ini < fim && branco(*ini)) {
    ++ini;
  }
  while (fim > ini && branco(fim[-1])) {
    --fim;
  }
  if (fim - ini > 1 && ini[0] == '+' && ini[1] != '-') {
    ++ini;
  }
  double d = 0;
  auto [p, erro] = std::from_chars(ini, fim, d);
  if (ini == fim || erro != std::errc() || p != fim || !std::isfinite(d)) {
    return std::nullopt;
  }
  return d;
}

std::string semBarraFinal(std::string_view url) {
  while (!url.empty() && url.back() == '/') {
    url.remove_suffix(1);
  }
  return std::string(url);
}

}  // namespace mapa_interno

namespace {

using mapa_interno::campoOuVazio;

constexpr double kPassoGeocoding = 0.00001;
constexpr double kPassoMunicipio = 0.00002;
constexpr const char* kComentarioMunicipio = "Coordenadas do Município";
constexpr const char* kComentarioErro = "Erro no geocoding. ";

using Posicao = std::pair<double, double>;

// The positions taken on one map, and for each point and step the nudges
// already found taken, so that each marker resumes where the last one of
// its point stopped instead of stepping again from zero. Positions are only
// ever added, so the nudges passed stay taken: the result is the same.
struct Posicoes {
  struct Avanco {
    size_t passos = 0;
    double d = 0;
  };
  std::set<Posicao> usadas;
  std::map<std::tuple<double, double, double>, Avanco> avancos;
};

// The first of (lat, lon) × (1 + d), d = 0, passo, 2·passo, … that no marker
// of this map holds yet. Where the product cannot move the point (0, 0) the
// nudge is added instead. Every step gives a new candidate, so the walk of
// one point takes at most as many steps as there are positions; the bound
// keeps it so even if rounding ever made two candidates equal.
Coordenadas afasta(double lat, double lon, double passo, Posicoes& posicoes) {
  auto candidata = [&](double d) {
    Posicao p{lat * (1 + d), lon * (1 + d)};
    if (d != 0 && p == Posicao{lat, lon}) {
      p = {lat + d, lon + d};
    }
    return p;
  };
  Posicoes::Avanco& a = posicoes.avancos[{lat, lon, passo}];
  Posicao p = candidata(a.d);
  while (a.passos <= posicoes.usadas.size() && posicoes.usadas.count(p)) {
    ++a.passos;
    a.d += passo;
    p = candidata(a.d);
  }
  posicoes.usadas.insert(p);
  return {p.first, p.second};
}

// Throws MapaInterrompido once the request's deadline has passed or its
// client has left.
void confere(const PrazoMapa& prazo) {
  if (std::chrono::steady_clock::now() > prazo.limite) {
    throw MapaInterrompido("mapa interrompido no tempo limite da requisição");
  }
  if (prazo.desistiu && prazo.desistiu()) {
    throw MapaInterrompido("mapa interrompido: o cliente saiu");
  }
}

// Nodes and markers between two looks at the deadline.
constexpr size_t kPassoConferencia = 1024;

}  // namespace

bool noComEndereco(const json& no) {
  if (!no.is_object()) {
    return false;
  }
  for (const char* chave : {"municipio", "logradouro", "uf", "pais"}) {
    if (no.contains(chave)) {
      return true;
    }
  }
  return false;
}

std::vector<Marcador> marcadoresMapa(const json& dados, int64_t qteMaximaGeocoding,
                                     const TabelaMunicipios& dicMun, const ConfigMapa& cfg,
                                     const PrazoMapa& prazo) {
  if (!dados.is_array()) {
    throw ErroMapa("a lista de nós não é uma lista");
  }
  std::vector<const json*> comEndereco;
  size_t vistos = 0;
  for (const json& no : dados) {
    if (++vistos % kPassoConferencia == 0) {
      confere(prazo);
    }
    if (noComEndereco(no)) {
      comEndereco.push_back(&no);
    }
  }
  const bool usaGeocoding = static_cast<int64_t>(comEndereco.size()) <= qteMaximaGeocoding;
  auto agora = [&cfg] { return cfg.agora ? cfg.agora() : std::chrono::steady_clock::now(); };
  const auto fimGeocoding = agora() + cfg.prazoGeocoding;
  bool prazoAvisado = false;

  std::vector<Marcador> marcadores;
  Posicoes posicoes;
  for (const json* no : comEndereco) {
    if (++vistos % kPassoConferencia == 0) {
      confere(prazo);
    }
    std::optional<Coordenadas> ponto;
    std::string comentario;
    double passo = kPassoGeocoding;
    if (usaGeocoding) {
      auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fimGeocoding - agora());
      if (prazo.limite != std::chrono::steady_clock::time_point::max()) {
        resta = std::min(resta, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    prazo.limite - std::chrono::steady_clock::now()));
      }
      if (resta.count() > 0) {
        if (auto lugar = geocode(*no, cfg, std::min(resta, cfg.tempoLimiteGeocode), prazo)) {
          // geocode answers only places whose lat and lon are numbers.
          ponto = Coordenadas{*mapa_interno::numeroDe((*lugar)["lat"]),
                              *mapa_interno::numeroDe((*lugar)["lon"])};
        }
      } else if (!prazoAvisado) {
        prazoAvisado = true;
        console::linha(
            "mapa: prazo do geocoding esgotado; os demais endereços ficam no centro do "
            "município");
      }
    }
    if (!ponto) {
      auto it = dicMun.find(campoOuVazio(*no, "uf") + "/" + campoOuVazio(*no, "municipio"));
      if (it == dicMun.end()) {
        continue;
      }
      ponto = it->second;
      comentario = std::string(usaGeocoding ? kComentarioErro : "") + kComentarioMunicipio;
      passo = kPassoMunicipio;
    }
    Marcador m;
    m.posicao = afasta(ponto->latitude, ponto->longitude, passo, posicoes);
    m.comentario = std::move(comentario);
    m.textos = textosMarcador(*no, cfg);
    marcadores.push_back(std::move(m));
  }
  return marcadores;
}

std::string geraMapa(const json& dados, int64_t qteMaximaGeocoding, bool mostraTooltip,
                     const TabelaMunicipios& dicMun, const ConfigMapa& cfg,
                     const PrazoMapa& prazo) {
  std::vector<Marcador> marcadores = marcadoresMapa(dados, qteMaximaGeocoding, dicMun, cfg, prazo);
  confere(prazo);
  return paginaMapa(marcadores, mostraTooltip, cfg);
}

}  // namespace busca
