#include "sqlite_cnpj/arquivo_trabalho.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "comum/texto.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefixo = "xlsx_";
constexpr std::size_t kSufixoAleatorio = 6;  // the "XXXXXX" of mkstemp
// Names tried for a new work file before giving up (a name is given up
// only when a cleaning took it for a leftover in the moment between its
// creation and its lock).
constexpr int kTentativas = 100;

[[noreturn]] void falha(const std::string& texto) {
  throw ErroMotor("pasta de trabalho: " + texto);
}

// A work file's name: "xlsx_", a pid (digits), "_" and six letters or
// digits. The pid only tells people whose file it was: in another PID
// namespace it names another process, or none.
bool ehNomeDeTrabalho(std::string_view nome) {
  if (!nome.starts_with(kPrefixo) || nome.size() < kPrefixo.size() + 2 + kSufixoAleatorio) {
    return false;
  }
  std::string_view resto = nome.substr(kPrefixo.size());
  const std::size_t sublinhado = resto.size() - kSufixoAleatorio - 1;
  if (resto[sublinhado] != '_') {
    return false;
  }
  const std::string_view aleatorio = resto.substr(sublinhado + 1);
  const std::string_view digitos = resto.substr(0, sublinhado);
  return std::all_of(aleatorio.begin(), aleatorio.end(), texto::ehAlfanumericoAscii) &&
         std::all_of(digitos.begin(), digitos.end(), texto::ehDigito);
}

// The path names, now, the file open at `fd` (not another one put in its
// place, nor nothing).
bool mesmoArquivo(int fd, const std::string& caminho) {
  struct stat aberto {};
  struct stat nomeado {};
  return ::fstat(fd, &aberto) == 0 && ::lstat(caminho.c_str(), &nomeado) == 0 &&
         aberto.st_dev == nomeado.st_dev && aberto.st_ino == nomeado.st_ino;
}

}  // namespace

fs::path pastaDeTrabalho() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) {
    falha("sem pasta temporária: " + ec.message());
  }
  fs::path pasta = base / ("vorsa_trabalho_" + std::to_string(::geteuid()));
  if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) {
    falha(pasta.string() + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::lstat(pasta.c_str(), &st) != 0) {
    falha(pasta.string() + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    falha(pasta.string() + " não é uma pasta própria do servidor");
  }
  return pasta;
}

// The file is made under its final name and locked right after: a cleaning
// (of another server) may come in between, take the lock and remove it.
// Once locked, the name is checked to still be this file's; after that no
// cleaning removes it.
ArquivoDeTrabalho::ArquivoDeTrabalho(const fs::path& pasta) {
  const fs::path dir = pasta.empty() ? pastaDeTrabalho() : pasta;
  const std::string modelo =
      (dir / (std::string(kPrefixo) + std::to_string(::getpid()) + "_XXXXXX")).string();
  for (int i = 0; i < kTentativas; ++i) {
    std::vector<char> nome(modelo.begin(), modelo.end());
    nome.push_back('\0');
    const int fd = ::mkostemp(nome.data(), O_CLOEXEC);
    if (fd < 0) {
      break;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int erro = errno;
      ::close(fd);
      if (erro == EWOULDBLOCK) {
        continue;  // a cleaning holds it, and removes it
      }
      ::unlink(nome.data());
      throw ErroMotor(
          std::string("dadosParaExportar: o arquivo temporário não pôde ser travado: ") +
          std::strerror(erro));
    }
    if (mesmoArquivo(fd, nome.data())) {
      fd_ = fd;
      caminho_ = nome.data();
      return;
    }
    ::close(fd);  // a cleaning removed it before the lock
  }
  throw ErroMotor("dadosParaExportar: não foi possível criar o arquivo temporário");
}

// Removed while still locked, so that no cleaning can take it meanwhile.
ArquivoDeTrabalho::~ArquivoDeTrabalho() {
  if (mesmoArquivo(fd_, caminho_)) {
    ::unlink(caminho_.c_str());
  }
  ::close(fd_);
}

std::string ArquivoDeTrabalho::conteudo() const {
  if (!mesmoArquivo(fd_, caminho_)) {
    throw ErroMotor("dadosParaExportar: a pasta de trabalho foi substituída ou removida");
  }
  std::string bytes;
  char buf[1 << 16];
  for (off_t pos = 0;;) {
    const ssize_t n = ::pread(fd_, buf, sizeof buf, pos);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      throw ErroMotor("dadosParaExportar: não foi possível ler a pasta de trabalho");
    }
    if (n == 0) {
      return bytes;
    }
    bytes.append(buf, static_cast<std::size_t>(n));
    pos += n;
  }
}

// A file is removed only while this cleaning holds its lock, and only when
// its name still names the file locked.
std::size_t limpaArquivosDeTrabalho(const fs::path& pasta) {
  std::error_code ec;
  std::size_t removidos = 0;
  for (const auto& entrada : fs::directory_iterator(pasta, ec)) {
    if (!ehNomeDeTrabalho(entrada.path().filename().string())) {
      continue;
    }
    const std::string caminho = entrada.path().string();
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        mesmoArquivo(fd, caminho) && ::unlink(caminho.c_str()) == 0) {
      ++removidos;
    }
    ::close(fd);
  }
  return removidos;
}

}  // namespace vorsa_sqlite_cnpj
