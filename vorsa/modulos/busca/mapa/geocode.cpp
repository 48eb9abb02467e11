// Geocoding of one node through a structured search
// ("<service>/search?country=…&state=…&city=…&street=…&format=json").
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "comum/json_limitado.hpp"
#include "comum/texto.hpp"
#include "config/console.hpp"
#include "modulos/busca/mapa/interno.hpp"
#include "modulos/busca/mapa/mapa.hpp"

namespace busca {

namespace {

using mapa_interno::campo;
using mapa_interno::campoOuVazio;

std::string codifica(std::string_view texto) { return codificaUrl(texto, Barra::mantem); }

// A geocoder's answer is a flat list of flat objects.
constexpr int kProfundidadeMaxima = 32;

// The encoded query without the format parameter; `estrangeira` makes geocode print the address
// before it asks.
struct Consulta {
  std::string texto;
  bool estrangeira = false;
};

// A node without a country counts as Brazilian and sends all four parameters, empty ones included:
// uf "SP", municipio "Santos" and no street give "country=Brasil&state=SP&city=Santos&street=".
Consulta consultaDe(const json& k) {
  const std::optional<std::string> pais = campo(k, "pais");
  if (!pais || *pais == "Brasil") {
    std::string rua = texto::substituiTodos(campoOuVazio(k, "logradouro"), "S/N", " ");
    return {"country=Brasil&state=" + codifica(campoOuVazio(k, "uf")) +
                "&city=" + codifica(campoOuVazio(k, "municipio")) + "&street=" + codifica(rua),
            false};
  }
  // Keeps what stands before the first "(" or ",": "Portugal (Lisboa)" becomes "Portugal ", its
  // blank included. Without either mark find_first_of answers npos and substr keeps the whole
  // name.
  std::string pa = pais->substr(0, pais->find_first_of("(,"));
  std::string cidade = campoOuVazio(k, "municipio");
  // A city already contained in the country's name is not sent a second time.
  if (pa.find(cidade) != std::string::npos) {  // also when the city is empty
    cidade.clear();
  }
  std::string texto = "country=" + codifica(pa);
  if (!cidade.empty()) {
    texto += "&city=" + codifica(cidade);
  }
  return {texto, true};
}

json leJson(const std::string& corpo, const std::string& tipo) {
  json_limitado::LeituraDe<json> j = json_limitado::leOrdenado(corpo, kProfundidadeMaxima);
  if (j.falha == json_limitado::Falha::aninhadoDemais) {
    throw std::runtime_error("resposta JSON aninhada além de " +
                             std::to_string(kProfundidadeMaxima) + " níveis");
  }
  if (j.falha != json_limitado::Falha::nenhuma) {
    throw std::runtime_error("resposta não é JSON" + (tipo.empty() ? "" : " (" + tipo + ")"));
  }
  return std::move(j.valor);
}

// How often a pause asks whether its client has left.
constexpr std::chrono::milliseconds kPassoPausa{100};

// Waits `pausa`, less once the request's deadline comes or its client
// leaves first.
void pausaAte(std::chrono::milliseconds pausa, const PrazoMapa& prazo) {
  using Instante = std::chrono::steady_clock;
  // The deadline caps the pause, so one that has already passed ends the wait before any sleep.
  const auto fim = std::min(prazo.limite, Instante::now() + pausa);
  while (true) {
    const auto agora = Instante::now();
    if (agora >= fim || (prazo.desistiu && prazo.desistiu())) {
      return;
    }
    // Short sleeps let the loop ask again whether the client has left: a pause of 250 ms sleeps
    // about 100, 100 and 50 ms.
    std::this_thread::sleep_for(std::min<Instante::duration>(fim - agora, kPassoPausa));
  }
}

}  // namespace

std::optional<json> geocode(const json& k, const ConfigMapa& cfg,
                            std::optional<std::chrono::milliseconds> limite,
                            const PrazoMapa& prazo) {
  const Consulta consulta = consultaDe(k);
  const std::string endereco = mapa_interno::semBarraFinal(cfg.urlGeocode) + "/search?";
  if (consulta.estrangeira) {
    console::linha(endereco + consulta.texto);
  }
  // Whatever fails from here on, request, status, parsing or shape, is thrown to the one catch
  // below, which prints it and answers nothing; marcadoresMapa then falls back to the
  // municipality's centre.
  try {
    PedidoWeb pedido;
    pedido.url = endereco + consulta.texto + "&format=json";
    // Public geocoders ask every client to name itself.
    pedido.cabecalhos = {{"User-Agent", "quelmor-vorsa"}};
    pedido.limite = limite.value_or(cfg.tempoLimiteGeocode);
    pedido.tamanhoMaximo = kTamanhoMaximoRespostaGeocode;
    // The service is the administrator's setting, a local one included.
    pedido.verifica = VerificaEndereco::nao;
    pedido.maxRedirecionamentos = 3;
    const RespostaWeb r = cfg.buscaHttp ? cfg.buscaHttp(pedido) : obtem(pedido);
    if (!r.ok) {
      throw std::runtime_error(r.erro);
    }
    if (r.status < 200 || r.status > 299) {
      throw std::runtime_error("status " + std::to_string(r.status));
    }
    json lugares = leJson(r.corpo, r.tipo.value_or(""));
    // An empty list or object means that no place was found, which is no error: nothing is printed
    // and no pause follows. The type is tested first because empty() is also true for a JSON null,
    // which must go on to the error below.
    if ((lugares.is_array() || lugares.is_object()) && lugares.empty()) {
      return std::nullopt;
    }
    // The order matters: index 0 is read only once the answer is known to be a list, and the
    // return above has ruled out an empty one.
    if (!lugares.is_array() || !lugares[0].is_object()) {
      throw std::runtime_error("resposta não é uma lista de lugares");
    }
    json lugar = lugares[0];
    // contains comes before the lookups because [] on a mutable object would insert a missing key
    // as null. marcadoresMapa dereferences numeroDe of both fields without a test, so a place must
    // not leave here unless both convert.
    if (!lugar.contains("lat") || !lugar.contains("lon") || !mapa_interno::numeroDe(lugar["lat"]) ||
        !mapa_interno::numeroDe(lugar["lon"])) {
      throw std::runtime_error("lugar sem lat e lon numéricos");
    }
    if (cfg.pausaGeocode.count() > 0) {
      if (cfg.dorme) {
        cfg.dorme(cfg.pausaGeocode);
      } else {
        pausaAte(cfg.pausaGeocode, prazo);
      }
    }
    return lugar;
  } catch (const std::exception& e) {
    console::linha(std::string("exception em geocode: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace busca
