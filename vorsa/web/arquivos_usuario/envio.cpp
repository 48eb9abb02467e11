// Storing what the page sends: a graph saved under its name (numbered for
// the local user, with a random token for others, or over the file it
// replaces) and an uploaded file.
#include <algorithm>

#include "comum/texto.hpp"
#include "web/arquivos_usuario.hpp"
#include "web/arquivos_usuario/interno.hpp"
#include "web/usuario_local.hpp"

namespace arquivos {

namespace fs = std::filesystem;
using http::json;
using http::Requisicao;
using http::Resposta;
using interno::arquivoRegular;
using interno::contem;
using interno::criaPasta;
using interno::gravaNoPrimeiroLivre;
using interno::gravaNumerado;
using interno::kMsgDemo;
using interno::naoGravado;
using interno::nomeSemPasta;
using interno::respostaMensagem;

namespace {

// The file of form field `arquivo`; nullptr when there is none.
const http::ArquivoEnviado* arquivoDoCampo(const Requisicao& req) {
  // With several fields of that name the first one counts. The pointer leads into `req.arquivos`,
  // so it is valid only as long as the request is.
  auto it = std::find_if(req.arquivos.begin(), req.arquivos.end(),
                         [](const http::ArquivoEnviado& a) { return a.campo == "arquivo"; });
  return it == req.arquivos.end() ? nullptr : &*it;
}

}  // namespace

Resposta recusaDemo() { return respostaMensagem(kMsgDemo); }

Resposta serve_arquivos_json_upload(const Requisicao& req, const ConfigArquivos& cfg) {
  // Decoding comes before the filter, so that an encoded separator is filtered too: "a%2Fb"
  // becomes "a/b" and then "a_b".
  std::string nome = nomeArquivoSeguro(decodificaUrl(req.parametro("nomeArquivo")));
  const json* dados = req.corpoJson();
  if (!dados) {
    return Resposta::texto("JSON inválido na requisição", 400);
  }
  // A name that the filter empties would be stored as ".json" or
  // ".<token>.json", which no request can open again.
  if (nome.empty()) {
    return respostaMensagem("Nome de arquivo inválido: use letras ou números.");
  }
  const bool local = pagina::usuarioLocal(req);
  const bool reescreve = req.arg("reescreve").value_or("") == "S";
  // Only a list under the key "no" of an object is counted, and exactly 100000 nodes still pass.
  // The test comes before the conversion, so a refused document is not turned into text.
  if (dados->is_object() && dados->contains("no") && (*dados)["no"].is_array() &&
      (*dados)["no"].size() > kMaximoNosGrafoSalvo) {
    return respostaMensagem("O arquivo é muito grande e não foi salvo");
  }
  const std::string conteudo = jsonParaArquivo(*dados);
  criaPasta(cfg.local_file_dir);
  std::optional<fs::path> destino;
  // Here the name is used as filtered, with no ".json" added, so the request must carry the full
  // stored name, extension included.
  if (reescreve) {
    std::string naoEncontrado = "O arquivo " + nome + " não foi encontrado no servidor.";
    // Another user than the local one can replace only a name in token form. The answer is the
    // same as for a missing file, so it does not tell whether the name exists.
    if (!local && !nomeFormaToken(nome)) {
      return respostaMensagem(naoEncontrado);
    }
    // The file must already be there, since gravaArquivo by itself would also create a new one.
    if (!nomeSemPasta(nome) || !arquivoRegular(cfg.local_file_dir / nome)) {
      return respostaMensagem(naoEncontrado);
    }
    destino = cfg.local_file_dir / nome;
    if (!gravaArquivo(*destino, conteudo)) {
      return Resposta::texto("Erro ao gravar o arquivo", 500);
    }
  } else {
    bool todosOcupados = false;
    // A new name is cut to what the file system takes, with room for what
    // is added to it.
    if (local) {
      // The added ".json" counts towards the limit: at most 251 bytes stay here, which makes 255
      // with a counter such as "0001".
      nome = cabeNoNome(nome + ".json", kTamanhoContador);
      destino = gravaNumerado(cfg.local_file_dir / nome, conteudo, todosOcupados);
    } else {
      // The extra byte is the dot before the token: 234 bytes stay with ".json" and 229 without
      // it, then 1 + 20 + 5 more make 255.
      nome = cabeNoNome(nome + ".json", kTamanhoToken + 1);
      nome.resize(nome.size() - 5);
      std::vector<fs::path> candidatos;
      // Three names are prepared at once; the content is written a single time, and a later name
      // is tried only when the one before it is taken.
      for (int tentativa = 0; tentativa < 3; ++tentativa) {
        candidatos.push_back(cfg.local_file_dir / (nome + "." + texto::tokenAleatorio() + ".json"));
      }
      destino = gravaNoPrimeiroLivre(candidatos, conteudo, todosOcupados);
    }
    if (!destino) {
      return naoGravado(todosOcupados, nome);
    }
  }
  return Resposta::comJson(json{{"nomeArquivoServidor", destino->filename().string()}});
}

Resposta recusaUploadNaoAutorizado() {
  return Resposta::comJson(
      json{{"nomeArquivoServidor", ""}, {"mensagem", "salvamento de arquivo não autorizado"}});
}

std::optional<Resposta> recusaUpload(const Requisicao& req, const ConfigArquivos& cfg) {
  if (!cfg.bArquivosDownload) {
    return recusaUploadNaoAutorizado();
  }
  const http::ArquivoEnviado* arquivo = arquivoDoCampo(req);
  if (!arquivo) {
    return Resposta::texto("Sem o arquivo no campo arquivo", 400);
  }
  // Case counts, because the extension is compared as sent: ".pdf" passes and ".PDF" does not.
  if (!contem(kExtensaoDeArquivosPermitidos, extensao(arquivo->nomeArquivo))) {
    return respostaMensagem("extensão de arquivo não permitido");
  }
  return std::nullopt;
}

Resposta serve_arquivos_upload(const Requisicao& req, const ConfigArquivos& cfg) {
  const http::ArquivoEnviado* arquivo = arquivoDoCampo(req);
  if (!arquivo) {
    return Resposta::texto("Sem o arquivo no campo arquivo", 400);
  }
  std::string nome = nomeDeEnvio(arquivo->nomeArquivo);
  if (!nomeSemPasta(nome)) {
    return respostaMensagem("extensão de arquivo não permitido");
  }
  criaPasta(cfg.local_file_dir);
  bool todosOcupados = false;
  // When "plano.pdf" exists the content goes to "plano0001.pdf", so an upload does not replace a
  // stored file; the answer carries the name really used.
  std::optional<fs::path> destino =
      gravaNumerado(cfg.local_file_dir / nome, arquivo->conteudo, todosOcupados);
  if (!destino) {
    return naoGravado(todosOcupados, nome);
  }
  return Resposta::comJson(json{{"nomeArquivoServidor", destino->filename().string()}});
}

}  // namespace arquivos
