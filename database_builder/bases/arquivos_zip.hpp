#pragma once
// The dump's archives as parts 01 and 02 find them in the zip folder.
#include <filesystem>
#include <string>
#include <vector>

namespace arquivos_zip {

// The entries of the folder whose name ends with ".zip" and that are not
// folders, sorted by name; none when the folder is missing or unreadable.
std::vector<std::filesystem::path> zipsDaPasta(const std::filesystem::path& pasta);

// libzip's text for one of its error codes.
std::string textoErroZip(int codigo);

}  // namespace arquivos_zip
