#pragma once
// Helpers of the build tool's tests: temporary folders (apoio::PastaTemporaria,
// shared with the other tests), small zip archives
// and a stand-in for the console that records messages and gives scripted
// answers.
#include <zip.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apoio/pasta_temporaria.hpp"
#include "comum/texto.hpp"
#include "saida/saida.hpp"

namespace apoio {

inline void escreve(const std::filesystem::path& caminho, const std::string& texto) {
  std::ofstream f(caminho, std::ios::binary);
  f << texto;
}

// The whole file; throws when it cannot be read.
inline std::string le(const std::filesystem::path& caminho) {
  std::optional<std::string> bytes = texto::leArquivo(caminho);
  if (!bytes) {
    throw std::runtime_error(caminho.string() + ": não foi possível ler o arquivo");
  }
  return *bytes;
}

// A zip archive holding the members (name, bytes).
inline void criaZip(const std::filesystem::path& caminho,
                    const std::vector<std::pair<std::string, std::string>>& membros) {
  int erro = 0;
  zip_t* z = zip_open(caminho.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
  if (!z) {
    throw std::runtime_error("zip_open");
  }
  for (const auto& [nome, dados] : membros) {
    zip_source_t* s = zip_source_buffer(z, dados.data(), dados.size(), 0);
    if (!s || zip_file_add(z, nome.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(s);
      zip_discard(z);
      throw std::runtime_error("zip_file_add");
    }
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    throw std::runtime_error("zip_close");
  }
}

// Records every message; answers questions from a list ("" when it runs out).
class Gravador : public saida::Destino {
 public:
  explicit Gravador(std::deque<std::string> respostas = {}) : respostas_(std::move(respostas)) {
    saida::defineDestino(this);
  }
  ~Gravador() override { saida::defineDestino(nullptr); }
  Gravador(const Gravador&) = delete;
  Gravador& operator=(const Gravador&) = delete;

  void mostra(const std::string& texto) override { linhas.push_back(texto); }
  std::string pergunta(const std::string& mensagem, bool) override {
    perguntas.push_back(mensagem);
    if (respostas_.empty()) {
      return "";
    }
    std::string r = respostas_.front();
    respostas_.pop_front();
    return r;
  }
  bool mostrou(const std::string& texto) const {
    for (const std::string& l : linhas) {
      if (l == texto) {
        return true;
      }
    }
    return false;
  }

  std::vector<std::string> linhas;
  std::vector<std::string> perguntas;

 private:
  std::deque<std::string> respostas_;
};

}  // namespace apoio
