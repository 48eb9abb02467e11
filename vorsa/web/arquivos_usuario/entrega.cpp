// Serving the stored files: a graph or table of the user files folder (or of
// its fixed files) and the downloads folder's files.
#include <array>

#include "comum/texto.hpp"
#include "web/arquivos_usuario.hpp"
#include "web/arquivos_usuario/interno.hpp"

namespace arquivos {

namespace fs = std::filesystem;
using http::json;
using http::Requisicao;
using http::Resposta;
using interno::arquivoRegular;
using interno::contem;
using interno::kMsgNaoAutorizada;
using interno::kMsgNaoLocalizado;
using interno::nomeSemPasta;

namespace {

// The five entries match kExtensaoDeArquivosServidos, which the caller checks first; an extension
// added there but not here would go out as application/octet-stream.
std::string tipoPorExtensao(const std::string& ext) {
  static const std::array<std::pair<const char*, const char*>, 5> tipos = {{
      {".json", "application/json"},
      {".csv", "text/csv; charset=utf-8"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".pdf", "application/pdf"},
      {".zip", "application/zip"},
  }};
  for (const auto& [e, t] : tipos) {
    if (ext == e) {
      return t;
    }
  }
  return "application/octet-stream";
}

}  // namespace

Resposta serve_arquivos_json_base(const Requisicao& req, std::string_view arquivopath,
                                  const fs::path& pasta) {
  std::string nome = nomeArquivoSeguro(arquivopath);
  std::string ext = extensao(nome);
  // A name without an extension is taken as a JSON document: "grafo" becomes "grafo.json".
  // "mapa.v2" keeps ".v2" and is refused below.
  if (ext.empty()) {
    nome += ".json";
    ext = ".json";
  }
  if (!contem(kExtensaoDeArquivosServidos, ext) || !nomeSemPasta(nome)) {
    return Resposta::texto(kMsgNaoAutorizada, 400);
  }
  fs::path caminho = pasta / nome;
  // Decided before the lookup below, so a deletion is given only the path directly in `pasta`, not
  // the one among the fixed files.
  if (req.metodo == "DELETE") {
    return interno::apagaArquivo(req, caminho, nome, arquivopath);
  }
  // The folder's own file comes first and hides a fixed file of the same name; the fixed one also
  // answers when the first cannot be read.
  for (const fs::path& candidato : {caminho, pasta / kpasta_arquivos_fixos / nome}) {
    if (!arquivoRegular(candidato)) {
      continue;
    }
    std::optional<std::string> conteudo = texto::leArquivo(candidato);
    if (conteudo) {
      return Resposta::texto(std::move(*conteudo), 200, tipoPorExtensao(ext));
    }
  }
  return Resposta::texto(kMsgNaoLocalizado, 400);
}

Resposta serve_arquivos_json(const Requisicao& req, const ConfigArquivos& cfg) {
  return serve_arquivos_json_base(req, req.parametro("arquivopath"), cfg.local_file_dir);
}

// The fixed files offered here come from the downloads folder's own "arquivos_fixos" subfolder,
// not from that of the user files folder.
Resposta baixar_arquivo_r(const Requisicao& req, const ConfigArquivos& cfg) {
  return serve_arquivos_json_base(req, req.parametro("arquivopath"), cfg.local_file_dir_baixar);
}

}  // namespace arquivos
