// Opening a user file with the desktop's application, for the local user.
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <thread>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "web/arquivos_usuario.hpp"
#include "web/arquivos_usuario/interno.hpp"

// POSIX leaves this declaration to the program; through it the opener inherits the whole
// environment, which xdg-open needs to find the desktop session.
extern char** environ;

namespace arquivos {

namespace fs = std::filesystem;
using http::json;
using http::Requisicao;
using http::Resposta;
using interno::arquivoRegular;
using interno::contem;
using interno::kMsgNaoAutorizada;
using interno::temParteDePasta;

namespace {

// The first element of the posted JSON list, when it is a text.
std::optional<std::string> nomeParaAbrir(const Requisicao& req) {
  const json* lista = req.corpoJson();
  // The tests run from left to right, so element 0 is read only from a list that has one; `[]` and
  // `[5]` both give nullopt.
  if (!lista || !lista->is_array() || lista->empty() || !(*lista)[0].is_string()) {
    return std::nullopt;
  }
  return (*lista)[0].get<std::string>();
}

}  // namespace

bool abreComAplicativoPadrao(const fs::path& caminho) {
#ifdef __APPLE__
  const char* abridor = "open";
#else
  const char* abridor = "xdg-open";
#endif
  std::string arquivo = caminho.string();
  std::array<char*, 3> argv = {const_cast<char*>(abridor), arquivo.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno. Zero means only that the
  // opener started, so a failure inside it later still counts as true.
  if (::posix_spawnp(&pid, abridor, nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  // Waiting in a detached thread reaps the child, which would otherwise stay a zombie, and lets
  // the request answer at once. The pid is copied because this function may return first.
  std::thread([pid] {
    int estado = 0;
    ::waitpid(pid, &estado, 0);
  }).detach();
  return true;
}

std::optional<Resposta> recusaAbrirArquivo(const Requisicao& req, const ConfigArquivos& cfg) {
  if (!cfg.bArquivosDownload || !nomeParaAbrir(req)) {
    return Resposta::texto(kMsgNaoAutorizada, 400);
  }
  return std::nullopt;
}

Resposta recusaAbrirNaoLocal(const Requisicao& req) {
  console::linha("serve_abrirArquivoLocal: " + nomeParaAbrir(req).value_or(""));
  console::linha("operação negada. " + req.enderecoRemoto);
  return Resposta::comJson(json{{"retorno", false}, {"mensagem", "Operação não autorizada,"}});
}

Resposta serve_abrirArquivoLocal(const Requisicao& req, const ConfigArquivos& cfg) {
  std::optional<std::string> nomePosto = nomeParaAbrir(req);
  if (!nomePosto) {
    return Resposta::texto(kMsgNaoAutorizada, 400);
  }
  const std::string& nome = *nomePosto;
  bool comPasta = temParteDePasta(nome);
  // "plano.pdf" is looked up in the user files folder, while "docs/plano.pdf" is used as sent,
  // relative to the working directory.
  fs::path caminho = comPasta ? fs::path(nome) : cfg.local_file_dir / nome;
  console::linha("serve_abrirArquivoLocal: " + caminho.string());
  if (!arquivoRegular(caminho)) {
    return Resposta::comJson(
        json{{"retorno", false},
             {"mensagem", comPasta ? "Arquivo não localizado,"
                                   : "Não foi localizado na pasta arquivos do projeto."}});
  }
  // Lower-cased first, so that "PLANO.PDF" passes the list, which holds lower case only.
  if (!contem(kExtensaoDeArquivosPermitidos, texto::minusculasAscii(extensao(caminho.string())))) {
    return Resposta::comJson(
        json{{"retorno", false}, {"mensagem", "Extensão de arquivo não autorizada,"}});
  }
  // An empty std::function would throw when called, so it is tested first.
  if (!cfg.abreArquivo || !cfg.abreArquivo(caminho)) {
    return Resposta::comJson(
        json{{"retorno", false}, {"mensagem", "Não foi possível abrir o arquivo,"}});
  }
  return Resposta::comJson(json{{"retorno", true}, {"mensagem", "Arquivo aberto,"}});
}

}  // namespace arquivos
