/*
 * Small helpers shared by the file routes: name and path tests, the JSON answer that holds just a
 * message, and folder creation that does not throw on file system errors.
 */
#include "web/arquivos_usuario/interno.hpp"

#include <algorithm>

namespace arquivos::interno {

namespace fs = std::filesystem;
using http::json;
using http::Resposta;

bool contem(const std::vector<std::string>& lista, const std::string& valor) {
  return std::find(lista.begin(), lista.end(), valor) != lista.end();
}

bool nomeSemPasta(std::string_view nome) {
  // A NUL is refused because it would end the path early in system calls.
  return !nome.empty() && nome != "." && nome != ".." &&
         nome.find_first_of("/\\") == std::string_view::npos &&
         nome.find('\0') == std::string_view::npos;
}

bool temParteDePasta(std::string_view nome) {
  return nome.find('/') != std::string_view::npos || nome.find('\\') != std::string_view::npos;
}

bool arquivoRegular(const fs::path& caminho) {
  std::error_code ec;
  return fs::is_regular_file(caminho, ec);
}

Resposta respostaMensagem(const std::string& mensagem) {
  return Resposta::comJson(json{{"mensagem", mensagem}});
}

void criaPasta(const fs::path& pasta) {
  std::error_code ec;
  // The error is dropped here; without the folder, the write that follows fails.
  fs::create_directories(pasta, ec);
}

}  // namespace arquivos::interno
