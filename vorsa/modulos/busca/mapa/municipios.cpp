// The centroid table `dicMun`, read once at start.
#include "comum/texto.hpp"
#include "modulos/busca/mapa/interno.hpp"
#include "modulos/busca/mapa/mapa.hpp"

namespace busca {

// Builds the whole table or throws ErroMapa with the file's path in front. One bad entry rejects
// the file, so a returned table has two numbers for each key.
TabelaMunicipios carregaDicMun(const std::filesystem::path& arquivo) {
  const std::string onde = arquivo.string() + ": ";
  const std::optional<std::string> texto = texto::leArquivo(arquivo);
  if (!texto) {
    throw ErroMapa(onde + "tabela de coordenadas dos municípios não encontrada");
  }
  // With exceptions off, bad JSON comes back as a discarded value, tested below.
  json j = json::parse(*texto, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    throw ErroMapa(onde + "a tabela de coordenadas dos municípios não é um objeto JSON");
  }
  TabelaMunicipios t;
  t.reserve(j.size());
  for (const auto& [chave, valor] : j.items()) {
    // Both stay empty unless the value has exactly two elements, so `[-23.5]` ends in the throw
    // below.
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
