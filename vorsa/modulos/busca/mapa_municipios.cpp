// The centroid table `dicMun`, read once at start.
#include <fstream>
#include <sstream>

#include "modulos/busca/mapa.hpp"
#include "modulos/busca/mapa_interno.hpp"

namespace busca {

// Fills the table from a JSON object of `"key": [latitude, longitude]` entries. It throws ErroMapa
// at the first entry of another shape, so no partly filled table is returned.
TabelaMunicipios carregaDicMun(const std::filesystem::path& arquivo) {
  const std::string onde = arquivo.string() + ": ";
  std::ifstream f(arquivo, std::ios::binary);
  if (!f) {
    throw ErroMapa(onde + "tabela de coordenadas dos municípios não encontrada");
  }
  std::ostringstream s;
  s << f.rdbuf();
  // The `false` turns a syntax error into a discarded value. An empty file also ends here, as an
  // empty text is not JSON.
  json j = json::parse(s.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    throw ErroMapa(onde + "a tabela de coordenadas dos municípios não é um objeto JSON");
  }
  TabelaMunicipios t;
  t.reserve(j.size());
  for (const auto& [chave, valor] : j.items()) {
    // Declared inside the loop so that no coordinate of the previous entry carries over.
    std::optional<double> lat, lon;
    if (valor.is_array() && valor.size() == 2) {
      lat = mapa_interno::numeroDe(valor[0]);
      lon = mapa_interno::numeroDe(valor[1]);
    }
    if (!lat || !lon) {
      throw ErroMapa(onde + "\"" + chave + "\" não tem [latitude, longitude]");
    }
    t[chave] = {*lat, *lon};
  }
  return t;
}

}  // namespace busca
