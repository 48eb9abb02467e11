#pragma once
// The check that a downloaded archive is whole: it opens as a zip (with the
// central directory checked against the local headers) and every member
// reads to its end with the size and CRC that the directory records.
#include <filesystem>
#include <string>

namespace dados_cnpj_baixa {

// "" when the archive passes; otherwise why it does not, in Portuguese
// ("não abre como zip: ...", "<member>: CRC errado", ...).
std::string verificaZip(const std::filesystem::path& caminho);

}  // namespace dados_cnpj_baixa
