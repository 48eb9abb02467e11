#pragma once
// The work files of the spreadsheet export. They live in a folder of the
// server's own inside the system's temporary folder (TMPDIR), named after
// the process that made them, so that a server killed during an export
// leaves nothing that the next start cannot tell apart and remove.
#include <cstddef>
#include <filesystem>
#include <string>

namespace vorsa_sqlite_cnpj {

// The folder of the work files: "vorsa_trabalho_<uid>" in the system's
// temporary folder, made (mode 0700) when missing. Throws ErroMotor when it
// cannot be made, or when what stands there is no folder of this user that
// only this user may enter (a link, another user's folder).
std::filesystem::path pastaDeTrabalho();

// A new empty work file "xlsx_<pid>_XXXXXX" in `pasta` (pastaDeTrabalho when
// empty), removed when the object goes. Throws ErroMotor when it cannot be
// made.
class ArquivoDeTrabalho {
 public:
  explicit ArquivoDeTrabalho(const std::filesystem::path& pasta = {});
  ~ArquivoDeTrabalho();
  ArquivoDeTrabalho(const ArquivoDeTrabalho&) = delete;
  ArquivoDeTrabalho& operator=(const ArquivoDeTrabalho&) = delete;
  const std::string& caminho() const { return caminho_; }

 private:
  std::string caminho_;
};

// Removes from `pasta` the work files of processes that no longer run (an
// export cut short by a kill); those of running servers, and every file of
// another name, stay. Answers how many it removed; a missing folder gives 0.
std::size_t limpaArquivosDeTrabalho(const std::filesystem::path& pasta);

}  // namespace vorsa_sqlite_cnpj
