// Writing the user files: a whole file under a work name first, then the
// name it keeps (the first free one of the numbered names, or the one it
// replaces), and the work files a cut-short save left behind.
#include <fcntl.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "web/arquivos_usuario.hpp"
#include "web/arquivos_usuario/interno.hpp"

namespace arquivos {

namespace fs = std::filesystem;
using http::json;
using http::Requisicao;
using http::Resposta;
using interno::respostaMensagem;

namespace {

void escreveUnidade(std::string& out, uint32_t unidade) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(unidade));
  out += buf;
}

// A JSON text in ASCII, read code point by code point from its UTF-8 (the
// decoder checked it); characters beyond the BMP as surrogate pairs.
void escreveTextoAscii(std::string& out, const std::string& s) {
  out += '"';
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, n, c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c >= 0x20 && c <= 0x7e) {
          out += static_cast<char>(c);
        } else if (c < 0) {
          escreveUnidade(out, 0xfffd);
        } else if (c > 0xffff) {
          escreveUnidade(out, U16_LEAD(c));
          escreveUnidade(out, U16_TRAIL(c));
        } else {
          escreveUnidade(out, static_cast<uint32_t>(c));
        }
    }
  }
  out += '"';
}

void escreveJsonAscii(std::string& out, const json& v) {
  switch (v.type()) {
    case json::value_t::object: {
      out += '{';
      bool primeiro = true;
      for (const auto& [chave, valor] : v.items()) {
        if (!primeiro) {
          out += ", ";
        }
        primeiro = false;
        escreveTextoAscii(out, chave);
        out += ": ";
        escreveJsonAscii(out, valor);
      }
      out += '}';
      break;
    }
    case json::value_t::array: {
      out += '[';
      bool primeiro = true;
      for (const auto& valor : v) {
        if (!primeiro) {
          out += ", ";
        }
        primeiro = false;
        escreveJsonAscii(out, valor);
      }
      out += ']';
      break;
    }
    case json::value_t::string:
      escreveTextoAscii(out, v.get_ref<const std::string&>());
      break;
    default:
      out += v.dump();
  }
}

// The work name of a write into `destino`'s folder.
fs::path nomeTemporario(const fs::path& destino) {
  // The work name adds 26 bytes to the name, which keeps at most what
  // leaves them room in a file name.
  const std::string nome = destino.filename().string().substr(0, kTamanhoMaximoNome - 26);
  return destino.parent_path() / ("." + nome + "." + texto::tokenAleatorio() + ".tmp");
}

// Writes `conteudo` whole into a new file at `caminho`; false (and nothing
// left) when it cannot.
bool escreveNovo(const fs::path& caminho, std::string_view conteudo) {
  int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  std::size_t escritos = 0;
  bool ok = true;
  while (escritos < conteudo.size()) {
    ssize_t n = ::write(fd, conteudo.data() + escritos, conteudo.size() - escritos);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      ok = false;
      break;
    }
    escritos += static_cast<std::size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(caminho.c_str());
  }
  return ok;
}

// Gives the written file `temporario` the name `destino` unless that name
// exists: 0 when done, EEXIST when the name is taken, another errno on
// failure. The temporary file stays where it was unless done.
int tomaNome(const fs::path& temporario, const fs::path& destino) {
  if (::renameat2(AT_FDCWD, temporario.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return errno;
  }
  // A file system without the exclusive rename: a hard link is exclusive too.
  if (::link(temporario.c_str(), destino.c_str()) != 0) {
    return errno;
  }
  ::unlink(temporario.c_str());
  return 0;
}

}  // namespace

namespace interno {

std::optional<fs::path> gravaNoPrimeiroLivre(const std::vector<fs::path>& candidatos,
                                             std::string_view conteudo, bool& todosOcupados) {
  todosOcupados = false;
  if (candidatos.empty()) {
    return std::nullopt;
  }
  const fs::path temporario = nomeTemporario(candidatos.front());
  if (!escreveNovo(temporario, conteudo)) {
    return std::nullopt;
  }
  for (const fs::path& candidato : candidatos) {
    int r = tomaNome(temporario, candidato);
    if (r == 0) {
      return candidato;
    }
    if (r != EEXIST) {
      break;
    }
    todosOcupados = &candidato == &candidatos.back();
  }
  ::unlink(temporario.c_str());
  return std::nullopt;
}

std::optional<fs::path> gravaNumerado(const fs::path& nome, std::string_view conteudo,
                                      bool& todosOcupados) {
  std::string ext = extensao(nome.filename().string());
  std::string semExt = nome.string().substr(0, nome.string().size() - ext.size());
  std::vector<fs::path> candidatos;
  for (int n = 0; n < 100; ++n) {
    std::string candidato = nome.string();
    if (n > 0) {
      char contador[8];
      std::snprintf(contador, sizeof contador, "%04d", n);
      candidato = semExt + contador + ext;
    }
    candidatos.emplace_back(candidato);
  }
  std::optional<fs::path> r = gravaNoPrimeiroLivre(candidatos, conteudo, todosOcupados);
  if (todosOcupados) {
    console::linha("algo errado em nomeArquivoNovo");
  }
  return r;
}

Resposta naoGravado(bool todosOcupados, const std::string& nome) {
  if (todosOcupados) {
    return respostaMensagem("Não foi possível escolher um nome livre para o arquivo " + nome);
  }
  return Resposta::texto("Erro ao gravar o arquivo", 500);
}

}  // namespace interno

std::optional<fs::path> nomeArquivoNovo(const fs::path& nome, std::string_view conteudo) {
  bool todosOcupados = false;
  return interno::gravaNumerado(nome, conteudo, todosOcupados);
}

std::string jsonParaArquivo(const json& valor) {
  std::string out;
  escreveJsonAscii(out, valor);
  return out;
}

bool gravaArquivo(const fs::path& destino, std::string_view conteudo) {
  fs::path temporario = nomeTemporario(destino);
  if (!escreveNovo(temporario, conteudo)) {
    return false;
  }
  if (::rename(temporario.c_str(), destino.c_str()) != 0) {
    ::unlink(temporario.c_str());
    return false;
  }
  return true;
}

std::size_t limpaTemporarios(const fs::path& pasta) {
  std::error_code ec;
  const auto limite = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  std::size_t removidos = 0;
  for (const auto& entrada : fs::directory_iterator(pasta, ec)) {
    const std::string nome = entrada.path().filename().string();
    const std::size_t n = nome.size();
    // ".", a name, ".", 20 hexadecimal digits, ".tmp".
    if (n < 27 || nome[0] != '.' || !nome.ends_with(".tmp") || nome[n - 25] != '.' ||
        !std::all_of(nome.begin() + static_cast<std::ptrdiff_t>(n - 24),
                     nome.begin() + static_cast<std::ptrdiff_t>(n - 4),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      continue;
    }
    std::error_code e2;
    if (!entrada.is_regular_file(e2) || entrada.last_write_time(e2) > limite || e2) {
      continue;
    }
    if (fs::remove(entrada.path(), e2)) {
      ++removidos;
    }
  }
  return removidos;
}

}  // namespace arquivos
