#pragma once
// The centroid table of the server's address map
// (vorsa/modulos/busca/mapa_municipios_lat_long.json): one JSON object, one
// entry per municipality, keyed "UF/NOME" exactly as a company node of the
// graph holds its `uf` and `municipio`, valued [latitude, longitude] in
// decimal degrees; ASCII (other characters as JSON escapes), one entry per
// line, keys in byte order.
//
// Coordinates and states come from the repository's municipality table
// (tools/gera_amostra/dados/municipios.csv), whose rows carry the SIAFI code,
// the registry's own municipality code. Names are joined on that code: taken
// from a dump's municipality table when one is given, otherwise spelled as the
// sample generator writes its dump's table (upper case, without accents).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gera_mapa_municipios {

struct Tabela {
  std::string json;                 // the file's text
  size_t entradas = 0;              // keys written
  std::vector<std::string> avisos;  // registry codes that found no coordinates
};

// The table from the text of municipios.csv and, when given, the code -> name
// map of a dump's municipality table. Throws std::runtime_error naming the
// line of a malformed row, a coordinate out of range, or a key that two
// municipalities share.
Tabela geraTabela(std::string_view csv,
                  const std::optional<std::map<std::string, std::string>>& registro = {});

// Reads a dump's municipality table: latin-1 text, one record per line, two
// fields in double quotes ("" for a quote inside) separated by ";". Gives
// code -> name in UTF-8. Throws std::runtime_error naming a malformed line.
std::map<std::string, std::string> leTabelaRegistro(std::string_view latin1);

// The bytes of the dump's municipality member: the file itself, or the only
// member of the zip archive it is (the registry publishes "Municipios.zip").
// Throws std::runtime_error when the file cannot be read.
std::string leArquivoRegistro(const std::string& caminho);

}  // namespace gera_mapa_municipios
