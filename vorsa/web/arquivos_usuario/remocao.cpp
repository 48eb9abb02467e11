// Deleting a stored file.
#include "comum/texto.hpp"
#include "web/arquivos_usuario.hpp"
#include "web/arquivos_usuario/interno.hpp"
#include "web/usuario_local.hpp"

namespace arquivos::interno {

namespace fs = std::filesystem;
using http::Requisicao;
using http::Resposta;

Resposta apagaArquivo(const Requisicao& req, const fs::path& caminho, const std::string& nome,
                      std::string_view arquivopath) {
  const std::string ext = extensao(nome);
  // Decided from the name alone, before the disk is read, so a refused request gets the same
  // answer whether or not the file exists.
  if (!pagina::usuarioLocal(req) && !nomeFormaToken(nome)) {
    return Resposta::texto(kMsgNaoAutorizada, 400);
  }
  std::optional<std::string> conteudo =
      arquivoRegular(caminho) ? texto::leArquivo(caminho) : std::nullopt;
  if (!conteudo) {
    return Resposta::texto(kMsgNaoLocalizado, 400);
  }
  if (ext == ".json") {
    std::error_code ec;
    // The content is already in memory, so it can be answered after the removal. With `ec` a
    // failed removal does not throw, and the answer stays the same.
    fs::remove(caminho, ec);
  }
  return Resposta::emLinha(std::move(*conteudo), arquivopath, "application/json");
}

}  // namespace arquivos::interno
