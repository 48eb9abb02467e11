#pragma once
// Files that a part writes on its way to a result: its databases under their
// work names ("cnpj.db.parcial"), renamed to their final names only after the
// part's last step, and its work databases. A work file is removed, with the
// journals SQLite keeps beside it, when the part starts to make it (what a
// killed run left behind) and when the part leaves it by a failure, so that
// a final name only ever holds a complete database.
#include <string>

namespace arquivo_trabalho {

// "<final>.parcial": the work name of a database file.
std::string parcial(const std::string& caminhoFinal);

// Removes a file and its "-journal", "-wal" and "-shm" files, those that
// exist. Throws erro::Erro naming the file when one cannot be removed.
void apaga(const std::string& caminho);

class ArquivoTrabalho {
 public:
  // Removes what a previous run left at `caminho` (throws as apaga()).
  explicit ArquivoTrabalho(std::string caminho);
  // Removes the file unless it was renamed; failures are ignored.
  ~ArquivoTrabalho();
  ArquivoTrabalho(const ArquivoTrabalho&) = delete;
  ArquivoTrabalho& operator=(const ArquivoTrabalho&) = delete;

  const std::string& caminho() const { return caminho_; }

  // Gives the complete file its final name (no file may hold it yet) and
  // leaves it there. Throws erro::Erro when it cannot.
  void renomeia(const std::string& destino);

 private:
  std::string caminho_;
  bool renomeado_ = false;
};

}  // namespace arquivo_trabalho
