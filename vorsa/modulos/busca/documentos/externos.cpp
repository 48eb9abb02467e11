// The document kinds that Debian's programs read: DOC, XLS and PPT through
// catdoc's programs, images through tesseract.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "../unicode.hpp"
#include "comum/texto.hpp"
#include "leitores.hpp"

// Must stay at global scope: declared inside the namespace it would name another variable.
extern char** environ;

namespace busca::documentos {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kLimiteCatdoc{60};
constexpr std::chrono::seconds kLimiteOcr{120};
// Limit on the error text kept, not on what is read.
constexpr std::size_t kMaximoErros = 4096;

// Owns one descriptor and closes it on every way out, exceptions included. fecha may be called
// again, as it leaves -1 behind. Do not copy one: both copies would close the same number.
struct Descritor {
  int fd = -1;
  ~Descritor() { fecha(); }
  void fecha() {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
};

enum class Queixa { falha, ignorada };

// The program's standard output in UTF-8; an error when it exits with a
// failure or, with Queixa::falha, says nothing but complaints (xls2csv and
// catppt exit with 0 on a file they cannot read).
std::string texto(const std::vector<std::string>& argv, std::chrono::milliseconds limite,
                  const fs::path& caminho, Queixa queixa = Queixa::falha) {
  // Checked first, so a missing or oversized file throws before a process is started.
  verificaArquivo(caminho);
  SaidaPrograma s = executa(argv, limite, kTamanhoMaximoDocumento);
  const std::string erros = texto::aparaBrancos(s.erros, "\n\r", texto::Pontas::fim);
  // With Queixa::falha, exit 0 with no output and no complaint is an empty document, not an error.
  if (s.status != 0 || (queixa == Queixa::falha && s.saida.empty() && !erros.empty())) {
    throw ErroExtrator(caminho.string() + ": " + argv[0] + " falhou" +
                       (erros.empty() ? std::string() : ": " + erros));
  }
  return unicode::decodificaProvavel(s.saida);
}

// Absolute, so that a file name beginning with "-" is never an option.
std::string absoluto(const fs::path& caminho) { return fs::absolute(caminho).string(); }

}  // namespace

// Runs argv[0], found through PATH, without a shell, so arguments need no quoting; argv must not
// be empty. Throws when the program cannot start, runs out of time or writes too much. A failing
// exit status is only returned, for the caller to judge.
SaidaPrograma executa(const std::vector<std::string>& argv, std::chrono::milliseconds limite,
                      std::size_t maxSaida) {
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  // O_CLOEXEC keeps these ends out of started programs, where a stray write end would hold back
  // the end of file. The copies made by dup2 below lack the flag and survive.
  if (::pipe2(out.data(), O_CLOEXEC) != 0) {
    throw ErroExtrator(argv[0] + ": " + std::strerror(errno));
  }
  Descritor outL{out[0]}, outE{out[1]};
  if (::pipe2(err.data(), O_CLOEXEC) != 0) {
    throw ErroExtrator(argv[0] + ": " + std::strerror(errno));
  }
  Descritor errL{err[0]}, errE{err[1]};

  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&acoes, out[1], 1);
  posix_spawn_file_actions_adddup2(&acoes, err[1], 2);

  std::vector<std::string> ambiente;
  for (char** e = environ; e && *e; ++e) {
    // An inherited value is dropped, so that the one added below is the only one; 17 is the length
    // of the prefix.
    if (std::strncmp(*e, "OMP_THREAD_LIMIT=", 17) != 0) {
      ambiente.emplace_back(*e);
    }
  }
  ambiente.emplace_back("OMP_THREAD_LIMIT=1");  // tesseract: one core per document
  std::vector<char*> env;
  // Pointers are taken only once the vector is complete, since growing it could move the strings.
  for (std::string& e : ambiente) {
    env.push_back(e.data());
  }
  env.push_back(nullptr);
  std::vector<std::string> args(argv);
  std::vector<char*> av;
  for (std::string& a : args) {
    av.push_back(a.data());
  }
  av.push_back(nullptr);

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, av[0], &acoes, nullptr, av.data(), env.data());
  posix_spawn_file_actions_destroy(&acoes);
  // posix_spawnp returns the error code itself and does not report through errno.
  if (rc != 0) {
    throw ErroExtrator(argv[0] + ": não foi possível executar (" + std::strerror(rc) + ")");
  }
  // The parent's write ends must go, or the reads below would never see the end of file.
  outE.fecha();
  errE.fecha();

  SaidaPrograma r;
  // One deadline for all the reading, so a program that trickles output cannot extend it.
  const auto fim = std::chrono::steady_clock::now() + limite;
  bool estourou = false;
  bool excedeu = false;
  std::array<char, 65536> buf{};
  while (outL.fd >= 0 || errL.fd >= 0) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        fim - std::chrono::steady_clock::now());
    if (resta.count() <= 0) {
      estourou = true;
      break;
    }
    // Both pipes are watched together, or the program could block on a full one while the other is
    // read. poll skips a closed one, whose descriptor is -1.
    std::array<pollfd, 2> pf{{{outL.fd, POLLIN, 0}, {errL.fd, POLLIN, 0}}};
    int n = ::poll(pf.data(), pf.size(), static_cast<int>(resta.count()));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      break;
    }
    for (int k = 0; k < 2; ++k) {
      Descritor& d = k == 0 ? outL : errL;
      // Any event leads to a read, not just POLLIN: a hang-up may come alone, and the read then
      // returns 0 and closes the pipe.
      if (d.fd < 0 || pf[k].revents == 0) {
        continue;
      }
      ssize_t lidos = ::read(d.fd, buf.data(), buf.size());
      if (lidos <= 0) {
        if (lidos < 0 && errno == EINTR) {
          continue;
        }
        d.fecha();
        continue;
      }
      if (k == 0) {
        r.saida.append(buf.data(), static_cast<std::size_t>(lidos));
        excedeu = r.saida.size() > maxSaida;
      } else if (r.erros.size() < kMaximoErros) {
        r.erros.append(buf.data(),
                       std::min(static_cast<std::size_t>(lidos), kMaximoErros - r.erros.size()));
      }
    }
    if (excedeu) {
      break;
    }
  }
  if (estourou || excedeu) {
    ::kill(pid, SIGKILL);
  }
  int estado = 0;
  // The child is reaped before any of the errors below is thrown, so no zombie stays behind.
  while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  if (estourou) {
    throw ErroExtrator(argv[0] + ": tempo esgotado após " + std::to_string(limite.count()) + " ms");
  }
  if (excedeu) {
    throw ErroExtrator(argv[0] + ": saída maior que " + std::to_string(maxSaida) + " bytes");
  }
  // Death by a signal gives -1, which texto treats as a failure like any other nonzero status.
  r.status = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  return r;
}

std::string leDoc(const fs::path& caminho) {
  return texto({"catdoc", "-d", "utf-8", absoluto(caminho)}, kLimiteCatdoc, caminho);
}

std::string leXls(const fs::path& caminho) {
  return texto({"xls2csv", "-d", "utf-8", absoluto(caminho)}, kLimiteCatdoc, caminho);
}

std::string lePpt(const fs::path& caminho) {
  return texto({"catppt", "-d", "utf-8", absoluto(caminho)}, kLimiteCatdoc, caminho);
}

// Complaints are ignored because tesseract also writes notices to standard error; a picture
// without text then gives an empty string.
std::string leImagem(const fs::path& caminho) {
  std::string t = texto({"tesseract", absoluto(caminho), "stdout", "-l", "por"}, kLimiteOcr,
                        caminho, Queixa::ignorada);
  for (char& c : t) {
    if (c == '\f') {
      c = '\n';  // the page separator
    }
  }
  return t;
}

}  // namespace busca::documentos
