#include "bases/bases_sqlite.hpp"

#include <malloc.h>
#include <sched.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "comum/texto.hpp"
#include "saida/erro.hpp"

namespace bases_sqlite {

std::string caminhoNaPasta(const std::string& pasta, std::string_view nome) {
  std::string caminho =
      (std::filesystem::path(pasta) / std::filesystem::path(std::string(nome))).string();
  std::replace(caminho.begin(), caminho.end(), '\\', '/');
  return caminho;
}

std::vector<std::string> divideScript(std::string_view script) {
  return texto::divide(script, ';');
}

std::string pastaTemporariaSqlite() {
  // SQLite's unix VFS: SQLITE_TMPDIR, TMPDIR, then fixed folders, the first
  // that is a writable folder.
  std::vector<std::string> candidatas;
  for (const char* variavel : {"SQLITE_TMPDIR", "TMPDIR"}) {
    if (const char* valor = std::getenv(variavel)) {
      candidatas.emplace_back(valor);
    }
  }
  for (const char* fixa : {"/var/tmp", "/usr/tmp", "/tmp"}) {
    candidatas.emplace_back(fixa);
  }
  for (const auto& pasta : candidatas) {
    std::error_code erro;
    if (std::filesystem::is_directory(pasta, erro) && access(pasta.c_str(), W_OK | X_OK) == 0) {
      return pasta;
    }
  }
  return ".";
}

double espacoLivreBytes(const std::string& caminho) {
  struct statvfs info {};
  if (statvfs(caminho.c_str(), &info) != 0) {
    throw erro::Erro("espaço livre: não foi possível consultar " + caminho + ": " +
                     std::strerror(errno));
  }
  return static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);
}

void ajustaAlocador() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, kBlocoEmMapa);
#endif
}

void devolveMemoriaLivre() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

int threadsDisponiveis() {
  // The cores this process may run on (a CPU set given to it, as by
  // taskset or a container, counts), else those of the machine.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) {
    return CPU_COUNT(&cpus);
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace bases_sqlite
