/*
 * Loads a plug-in library at most once and hands it each action with its graph as JSON text,
 * turning a missing plug-in or a bad answer into nullopt.
 */
#include "web/acao.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace vorsa {

namespace fs = std::filesystem;

Acao::~Acao() {
  if (biblioteca_) {
    dlclose(biblioteca_);
  }
}

void Acao::carrega(const fs::path& pasta) {
  fs::path caminho = pasta / "vorsa_acao.so";
  std::error_code ec;
  if (funcao_ || !fs::exists(caminho, ec)) {
    return;
  }
  void* h = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    return;
  }
  auto* f = reinterpret_cast<Funcao>(dlsym(h, "vorsa_acao"));
  if (!f) {
    dlclose(h);
    return;
  }
  biblioteca_ = h;
  funcao_ = f;
}

std::optional<http::json> Acao::chama(const std::string& acao, const http::json& grafo) const {
  if (!funcao_) {
    return std::nullopt;
  }
  // A strict dump would throw on invalid UTF-8; this one puts the replacement character instead.
  std::string texto = grafo.dump(-1, ' ', false, http::json::error_handler_t::replace);
  char* r = nullptr;
  {
    std::lock_guard<std::mutex> guarda(mutex_);
    r = funcao_(acao.c_str(), texto.c_str());
  }
  if (!r) {
    return std::nullopt;
  }
  // Copied first, because the plug-in's malloc buffer is released on the next line.
  std::string resposta(r);
  std::free(r);
  http::json j = http::json::parse(resposta, nullptr, false);
  if (j.is_discarded()) {
    return std::nullopt;
  }
  return j;
}

}  // namespace vorsa
