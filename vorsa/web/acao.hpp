#pragma once
// The optional action plug-in vorsa_acao.so of the working folder: a shared
// library exporting
//   char* vorsa_acao(const char* acao, const char* grafoJson)
// that takes an action name and a graph document as JSON text and returns
// JSON text allocated with malloc (nullptr on failure).
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "http/tipos.hpp"

namespace vorsa {

class Acao {
 public:
  Acao() = default;  // no plug-in
  ~Acao();
  Acao(const Acao&) = delete;
  Acao& operator=(const Acao&) = delete;

  // Tries to load `pasta`/vorsa_acao.so; silently nothing when it is absent
  // or does not load.
  void carrega(const std::filesystem::path& pasta);
  bool carregada() const { return funcao_ != nullptr; }
  // Calls the plug-in (one call at a time); nullopt when it is not loaded,
  // fails, or answers text that is not JSON.
  std::optional<http::json> chama(const std::string& acao, const http::json& grafo) const;

 private:
  using Funcao = char* (*)(const char* acao, const char* grafoJson);
  void* biblioteca_ = nullptr;
  Funcao funcao_ = nullptr;
  mutable std::mutex mutex_;
};

}  // namespace vorsa
