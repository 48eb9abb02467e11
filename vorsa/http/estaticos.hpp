#pragma once
// Content types by file extension, for static files and downloads.
#include <string>

namespace http {

// Content type of a file name by its extension ("application/octet-stream"
// when unknown).
std::string tipoConteudo(const std::string& nomeArquivo);

}  // namespace http
