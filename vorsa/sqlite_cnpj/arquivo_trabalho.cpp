#include "sqlite_cnpj/arquivo_trabalho.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "comum/texto.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefixo = "xlsx_";
constexpr std::size_t kSufixoAleatorio = 6;  // the "XXXXXX" of mkstemp

[[noreturn]] void falha(const std::string& texto) {
  throw ErroMotor("pasta de trabalho: " + texto);
}

// The pid of a work file's name "xlsx_<pid>_XXXXXX"; nullopt for any other
// name.
std::optional<pid_t> pidDoNome(std::string_view nome) {
  if (!nome.starts_with(kPrefixo) || nome.size() < kPrefixo.size() + 2 + kSufixoAleatorio) {
    return std::nullopt;
  }
  std::string_view resto = nome.substr(kPrefixo.size());
  const std::size_t sublinhado = resto.size() - kSufixoAleatorio - 1;
  if (resto[sublinhado] != '_') {
    return std::nullopt;
  }
  const std::string_view aleatorio = resto.substr(sublinhado + 1);
  if (!std::all_of(aleatorio.begin(), aleatorio.end(), texto::ehAlfanumericoAscii)) {
    return std::nullopt;
  }
  std::string_view digitos = resto.substr(0, sublinhado);
  if (digitos.size() > 9) {
    return std::nullopt;
  }
  auto pid = texto::inteiro(digitos, texto::Escrita::digitos);
  if (!pid || *pid <= 0) {
    return std::nullopt;
  }
  return static_cast<pid_t>(*pid);
}

// A process that runs: kill finds it and, where /proc tells, it is no
// zombie (a process killed a moment ago may still be one when a supervisor
// restarts the server).
bool processoRoda(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno != EPERM) {
    return false;
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string linha;
  if (!std::getline(stat, linha)) {
    return true;
  }
  // "pid (name) state ...": the name may hold blanks and parentheses.
  const std::size_t fim = linha.rfind(')');
  if (fim == std::string::npos || fim + 2 >= linha.size()) {
    return true;
  }
  const char estado = linha[fim + 2];
  return estado != 'Z' && estado != 'X';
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

ArquivoDeTrabalho::ArquivoDeTrabalho(const fs::path& pasta) {
  const fs::path dir = pasta.empty() ? pastaDeTrabalho() : pasta;
  std::string modelo =
      (dir / (std::string(kPrefixo) + std::to_string(::getpid()) + "_XXXXXX")).string();
  std::vector<char> nome(modelo.begin(), modelo.end());
  nome.push_back('\0');
  int fd = ::mkstemp(nome.data());
  if (fd < 0) {
    throw ErroMotor("dadosParaExportar: não foi possível criar o arquivo temporário");
  }
  ::close(fd);
  caminho_ = nome.data();
}

ArquivoDeTrabalho::~ArquivoDeTrabalho() {
  std::error_code ec;
  fs::remove(caminho_, ec);
}

std::size_t limpaArquivosDeTrabalho(const fs::path& pasta) {
  std::error_code ec;
  std::size_t removidos = 0;
  for (const auto& entrada : fs::directory_iterator(pasta, ec)) {
    const std::optional<pid_t> pid = pidDoNome(entrada.path().filename().string());
    std::error_code e2;
    if (!pid || processoRoda(*pid) || !entrada.is_regular_file(e2) || e2) {
      continue;
    }
    if (fs::remove(entrada.path(), e2)) {
      ++removidos;
    }
  }
  return removidos;
}

}  // namespace vorsa_sqlite_cnpj
