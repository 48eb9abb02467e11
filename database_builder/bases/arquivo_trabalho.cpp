/*
 * Deletes a database file together with its SQLite journals, and ties the life of a work file to
 * an object. The constructor clears the path, the caller fills it, and renomeia() sets the flag
 * that keeps the destructor from deleting.
 */
#include "bases/arquivo_trabalho.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "saida/erro.hpp"

namespace fs = std::filesystem;

namespace arquivo_trabalho {

namespace {

constexpr const char* kAnexos[] = {"", "-journal", "-wal", "-shm"};

}  // namespace

std::string parcial(const std::string& caminhoFinal) { return caminhoFinal + ".parcial"; }

void apaga(const std::string& caminho) {
  for (const char* sufixo : kAnexos) {
    std::error_code e;
    // A file that does not exist sets no error, so absent journals pass.
    fs::remove(caminho + sufixo, e);
    if (e) {
      throw erro::Erro(caminho + sufixo + ": não foi possível apagar o arquivo: " + e.message());
    }
  }
}

ArquivoTrabalho::ArquivoTrabalho(std::string caminho) : caminho_(std::move(caminho)) {
  apaga(caminho_);
}

ArquivoTrabalho::~ArquivoTrabalho() {
  if (renomeado_) {
    return;
  }
  for (const char* sufixo : kAnexos) {
    std::error_code e;
    fs::remove(caminho_ + sufixo, e);
  }
}

void ArquivoTrabalho::renomeia(const std::string& destino) {
  std::error_code e;
  if (fs::exists(destino, e)) {
    throw erro::Erro(destino + ": o arquivo já existe; " + caminho_ + " não foi renomeado");
  }
  // Only the main file moves: the database must be closed, its journals merged, before this.
  fs::rename(caminho_, destino, e);
  if (e) {
    throw erro::Erro(caminho_ + ": não foi possível renomear para " + destino + ": " + e.message());
  }
  renomeado_ = true;
}

}  // namespace arquivo_trabalho
