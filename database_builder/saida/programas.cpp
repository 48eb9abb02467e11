#include "saida/programas.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace programas {

namespace {

// Starts a program (argument vector, found on PATH) without waiting for it;
// false when it cannot be started.
bool iniciaPrograma(const std::vector<std::string>& argumentos) {
  if (argumentos.empty() || argumentos[0].empty()) {
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& a : argumentos) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  // Reap it whenever it ends; nobody waits for it.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

bool sessaoGrafica() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

// One command of $BROWSER split at blanks, "%s" replaced by the address (or
// the address added at the end when there is no "%s").
std::vector<std::string> comandoDoNavegador(const std::string& comando,
                                            const std::string& endereco) {
  std::istringstream partes(comando);
  std::vector<std::string> argv;
  bool temEndereco = false;
  for (std::string p; partes >> p;) {
    if (size_t k = p.find("%s"); k != std::string::npos) {
      p.replace(k, 2, endereco);
      temEndereco = true;
    }
    argv.push_back(p);
  }
  if (!argv.empty() && !temEndereco) {
    argv.push_back(endereco);
  }
  return argv;
}

}  // namespace

void abreNavegador(const std::string& endereco) {
  const char* browser = std::getenv("BROWSER");
  if (!browser || !*browser) {
    if (sessaoGrafica()) {
      iniciaPrograma({"xdg-open", endereco});
    }
    return;
  }
  // The first command of the list that starts.
  std::string lista = browser;
  for (size_t ini = 0; ini <= lista.size();) {
    size_t fim = lista.find(':', ini);
    std::string comando =
        lista.substr(ini, fim == std::string::npos ? std::string::npos : fim - ini);
    std::vector<std::string> argv = comandoDoNavegador(comando, endereco);
    if (!argv.empty() && iniciaPrograma(argv)) {
      return;
    }
    if (fim == std::string::npos) {
      return;
    }
    ini = fim + 1;
  }
}

void abreNaPasta(const std::string& caminho) {
  // The file managers of this platform open folders; no graphical session, no file manager.
  if (!sessaoGrafica()) {
    return;
  }
  std::string c = caminho;
  for (char& ch : c) {
    if (ch == '\\') {
      ch = '/';
    }
  }
  std::filesystem::path pasta = std::filesystem::path(c).parent_path();
  iniciaPrograma({"xdg-open", pasta.empty() ? "." : pasta.string()});
}

}  // namespace programas
