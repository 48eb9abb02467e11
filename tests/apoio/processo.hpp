#pragma once
// Runs a program of the build (the sample generator, a tool) to its end, as
// the tests of the build tool and of the tools do: an argument vector, no
// shell, standard output and error into one file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace apoio {

struct Rodada {
  int status = -1;    // the exit status; -1 when it did not start or did not exit
  std::string saida;  // what it wrote on its standard output and error
};

// Runs `args` (args[0] the program's path) with this process's environment,
// its standard output and error written to the file `saida`, and waits for
// its end.
inline Rodada roda(std::vector<std::string> args,
                   const std::filesystem::path& saida = "/dev/null") {
  std::vector<char*> argv;
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, saida.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&acoes, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  int erro = posix_spawn(&pid, args[0].c_str(), &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (erro != 0) {
    return {-1, "posix_spawn: " + std::string(std::strerror(erro))};
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return {-1, "waitpid: " + std::string(std::strerror(errno))};
    }
  }
  std::ifstream f(saida, std::ios::binary);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>())};
}

}  // namespace apoio
