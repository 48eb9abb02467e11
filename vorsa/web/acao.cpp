#include "web/acao.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace vorsa {

namespace fs = std::filesystem;

namespace {

// The plug-in's C entry point: takes the action name and the graph document
// as JSON text, returns JSON text allocated with malloc (nullptr on failure).
using FuncaoAcao = char* (*)(const char* acao, const char* grafoJson);

struct Acao {
  void* biblioteca = nullptr;
  FuncaoAcao funcao = nullptr;
  std::mutex mutex;
};

Acao& acaoGlobal() {
  static Acao a;
  return a;
}

}  // namespace

void carregaAcao(const fs::path& pasta) {
  Acao& a = acaoGlobal();
  fs::path caminho = pasta / "vorsa_acao.so";
  std::error_code ec;
  if (!fs::exists(caminho, ec)) {
    return;
  }
  void* h = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    return;
  }
  auto* f = reinterpret_cast<FuncaoAcao>(dlsym(h, "vorsa_acao"));
  if (!f) {
    dlclose(h);
    return;
  }
  a.biblioteca = h;
  a.funcao = f;
}

bool acaoCarregada() { return acaoGlobal().funcao != nullptr; }

std::optional<http::json> chamaAcao(const std::string& acao, const http::json& grafo) {
  Acao& a = acaoGlobal();
  if (!a.funcao) {
    return std::nullopt;
  }
  std::string texto = grafo.dump(-1, ' ', false, http::json::error_handler_t::replace);
  char* r = nullptr;
  {
    std::lock_guard<std::mutex> guarda(a.mutex);
    r = a.funcao(acao.c_str(), texto.c_str());
  }
  if (!r) {
    return std::nullopt;
  }
  std::string resposta(r);
  std::free(r);
  http::json j = http::json::parse(resposta, nullptr, false);
  if (j.is_discarded()) {
    return std::nullopt;
  }
  return j;
}

}  // namespace vorsa
