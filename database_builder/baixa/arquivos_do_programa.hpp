#pragma once
// The files of the data and zip folders that the build tool makes or
// fetches, the only ones part 01 offers to delete: in the data folder the
// dump's extracted members, the four databases, their work names and
// SQLite's files beside them, and part 04's work database; in the zip
// folder the dump's archives and their ".part" work files.
#include <filesystem>
#include <vector>

namespace dados_cnpj_baixa {

// Those files of both folders: the data folder's sorted, then the zip
// folder's sorted. A missing folder has none.
std::vector<std::filesystem::path> arquivosDoPrograma(const std::filesystem::path& pastaCnpj,
                                                      const std::filesystem::path& pastaZip);

}  // namespace dados_cnpj_baixa
