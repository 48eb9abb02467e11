#pragma once
// The work files of the spreadsheet export. They live in a folder of the
// server's own inside the system's temporary folder (TMPDIR). A work file
// in use is locked (flock) by the server that made it for as long as the
// file exists, so that a server killed during an export leaves files that
// the next start can tell apart and remove, whatever pid the name carries:
// servers of one user that share a TMPDIR from different PID namespaces see
// each other's pids as gone, or as other processes, but never a lock that
// one of them holds as free.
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
// empty), locked through a descriptor of its own from before it can be
// taken for a leftover until it is removed, when the object goes. Others
// (such as the spreadsheet writer) may open the file by its path and
// rewrite it in place. Throws ErroMotor when it cannot be made.
class ArquivoDeTrabalho {
 public:
  explicit ArquivoDeTrabalho(const std::filesystem::path& pasta = {});
  ~ArquivoDeTrabalho();
  ArquivoDeTrabalho(const ArquivoDeTrabalho&) = delete;
  ArquivoDeTrabalho& operator=(const ArquivoDeTrabalho&) = delete;
  const std::string& caminho() const { return caminho_; }
  // The file's bytes as they are now, read through the locked descriptor.
  // Throws ErroMotor when it cannot be read, or when the path no longer
  // names the locked file (replaced or removed by someone else).
  std::string conteudo() const;

 private:
  std::string caminho_;
  int fd_ = -1;
};

// Removes from `pasta` the work files that no server holds locked (left by
// an export cut short by a kill); those in use, and every entry of another
// name or kind, stay. Answers how many it removed; a missing folder gives 0.
std::size_t limpaArquivosDeTrabalho(const std::filesystem::path& pasta);

}  // namespace vorsa_sqlite_cnpj
