/*
 * Saves, uploads, serves, deletes and opens user files for HTTP requests. Names for saving,
 * uploading, serving and deleting pass through nomeArquivoSeguro before they are joined to a
 * folder, while the functions that open a local file take the name as given. New content goes
 * whole into a hidden work file beside its destination, which then takes the final name: replacing
 * the old file on a rewrite, or only if the name is free for a new file. recusaUpload and
 * recusaAbrirArquivo hold tests that their handlers do not repeat in full, so they have to run
 * first.
 */
#include "web/arquivos_usuario.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "web/usuario_local.hpp"

extern char** environ;

namespace arquivos {

namespace fs = std::filesystem;
using http::json;
using http::Requisicao;
using http::Resposta;

namespace {

const char* kMsgDemo = "Opção não disponível na versão DEMO.";
const char* kMsgNaoAutorizada = "Solicitação não autorizada";
const char* kMsgNaoLocalizado = "Arquivo não localizado";

// ASCII whitespace as the scripting language's split() sees it.
bool espacoBranco(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}

// Windows reserves these names whatever extension follows, so only the part before the first dot
// counts: "con.txt" is a device name, "COM1" too, but "COM10" is not because it has five
// characters.
bool nomeDispositivoWindows(std::string_view nome) {
  std::string antes = texto::maiusculasAscii(nome.substr(0, nome.find('.')));
  if (antes == "CON" || antes == "PRN" || antes == "AUX" || antes == "NUL") {
    return true;
  }
  return antes.size() == 4 && (antes.starts_with("COM") || antes.starts_with("LPT")) &&
         std::isdigit(static_cast<unsigned char>(antes[3]));
}

bool contem(const std::vector<std::string>& lista, const std::string& valor) {
  return std::find(lista.begin(), lista.end(), valor) != lista.end();
}

// A file name without folder part can be joined to a folder without leaving it.
bool nomeSemPasta(std::string_view nome) {
  // A null byte is refused because system calls read the path as a C string and would stop there.
  return !nome.empty() && nome != "." && nome != ".." &&
         nome.find_first_of("/\\") == std::string_view::npos &&
         nome.find('\0') == std::string_view::npos;
}

// Both separators count on every platform, so a backslash marks a folder part on Linux too.
bool temParteDePasta(std::string_view nome) {
  return nome.find('/') != std::string_view::npos || nome.find('\\') != std::string_view::npos;
}

bool arquivoRegular(const fs::path& caminho) {
  std::error_code ec;
  // With an error code the test answers false instead of throwing when the path is missing or
  // cannot be examined. Symbolic links are followed, so a link to a regular file passes.
  return fs::is_regular_file(caminho, ec);
}

// Expects the extension with its dot and in lower case; the comparison is exact, and anything
// outside the table is served as plain bytes.
std::string tipoPorExtensao(const std::string& ext) {
  static const std::array<std::pair<const char*, const char*>, 5> tipos = {{
      {".json", "application/json"},
      {".csv", "text/csv; charset=utf-8"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".pdf", "application/pdf"},
      {".zip", "application/zip"},
  }};
  for (const auto& [e, t] : tipos) {
    if (ext == e) {
      return t;
    }
  }
  return "application/octet-stream";
}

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
    // Moves i past the whole character and sets c to a negative value when the bytes are
    // malformed, which the default branch turns into U+FFFD.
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

// Walks the value recursively, one call per nesting level, with a blank after each comma and
// colon. Strings and keys go through escreveTextoAscii, so the whole result is ASCII; numbers,
// booleans and null use the library's own form.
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

Resposta respostaMensagem(const std::string& mensagem) {
  return Resposta::comJson(json{{"mensagem", mensagem}});
}

// The user files folder must exist before anything is stored in it.
void criaPasta(const fs::path& pasta) {
  std::error_code ec;
  // A failure is not reported here: it shows up when the work file cannot be created in the
  // folder.
  fs::create_directories(pasta, ec);
}

}  // namespace

// Reduces any text to a plain ASCII file name in steps: decompose accents, drop what is not ASCII,
// turn separators into blanks, join the words with "_", filter the characters, trim the ends.
// "Relatório de Março.json" becomes "Relatorio_de_Marco.json". The result is empty when nothing
// usable remains, as for a name written only in Chinese characters, so callers have to handle "".
std::string nomeArquivoSeguro(std::string_view nome, Sistema sistema) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  std::string ascii;
  if (U_SUCCESS(status)) {
    icu::UnicodeString u = nfkd->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                               nome.data(), static_cast<int32_t>(nome.size()))),
                                           status);
    for (int32_t i = 0; U_SUCCESS(status) && i < u.length(); ++i) {
      // After the decomposition an accent is a separate unit above 0x7f, so dropping it leaves the
      // base letter. Both halves of a surrogate pair are dropped as well.
      if (u.charAt(i) < 0x80) {
        ascii += static_cast<char>(u.charAt(i));
      }
    }
  }
  for (char& c : ascii) {
    // A separator becomes a blank and later "_", so "a/b.json" gives "a_b.json". Outside Windows a
    // backslash is left for the character filter, which removes it: "a\b" gives "ab".
    if (c == '/' || (sistema == Sistema::Windows && c == '\\')) {
      c = ' ';
    }
  }
  std::string juntado;
  std::size_t i = 0;
  // Rebuilds the text word by word, so a run of white space gives a single "_" and white space at
  // the ends gives none.
  while (i < ascii.size()) {
    while (i < ascii.size() && espacoBranco(ascii[i])) {
      ++i;
    }
    std::size_t inicio = i;
    while (i < ascii.size() && !espacoBranco(ascii[i])) {
      ++i;
    }
    if (i > inicio) {
      if (!juntado.empty()) {
        juntado += '_';
      }
      juntado.append(ascii, inicio, i - inicio);
    }
  }
  std::string limpo;
  for (char c : juntado) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-') {
      limpo += c;
    }
  }
  // Trimming dots and underscores keeps the result from being "..", or a hidden file: "../x" has
  // become ".._x" by now and ends as "x".
  std::size_t a = limpo.find_first_not_of("._");
  if (a == std::string::npos) {
    return "";
  }
  std::size_t b = limpo.find_last_not_of("._");
  limpo = limpo.substr(a, b - a + 1);
  if (sistema == Sistema::Windows && nomeDispositivoWindows(limpo)) {
    limpo = "_" + limpo;
  }
  return limpo;
}

// Returns the last extension with its dot, or "" when there is none. Leading dots belong to the
// name: ".perfil" has no extension, "a.tar.gz" has ".gz", and "a." has just ".". Dots in the
// folder part are ignored.
std::string extensao(std::string_view nome) {
  std::size_t barra = nome.find_last_of("/\\");
  std::string_view base = barra == std::string_view::npos ? nome : nome.substr(barra + 1);
  std::size_t inicio = base.find_first_not_of('.');
  std::size_t ponto = base.rfind('.');
  if (ponto == std::string_view::npos || inicio == std::string_view::npos || ponto < inicio) {
    return "";
  }
  return std::string(base.substr(ponto));
}

namespace {

// The work name of a write into `destino`'s folder.
fs::path nomeTemporario(const fs::path& destino) {
  // The work name adds 26 bytes to the name, which keeps at most what
  // leaves them room in a file name.
  const std::string nome = destino.filename().string().substr(0, kTamanhoMaximoNome - 26);
  // The work file sits in the destination's own folder because a rename cannot cross file systems.
  // Its form has to match what limpaTemporarios looks for; the added bytes are the two dots, the
  // token and ".tmp": 1 + 1 + 20 + 4 = 26.
  return destino.parent_path() / ("." + nome + "." + texto::tokenAleatorio() + ".tmp");
}

// Writes `conteudo` whole into a new file at `caminho`; false (and nothing
// left) when it cannot.
bool escreveNovo(const fs::path& caminho, std::string_view conteudo) {
  // O_EXCL makes the call fail if the work name already exists, so another writer's file is never
  // overwritten. O_CLOEXEC keeps the descriptor out of programs started meanwhile, such as the one
  // abreComAplicativoPadrao launches.
  int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  std::size_t escritos = 0;
  bool ok = true;
  while (escritos < conteudo.size()) {
    // A single write may store only part of the data, so the loop continues from the first byte
    // not yet written.
    ssize_t n = ::write(fd, conteudo.data() + escritos, conteudo.size() - escritos);
    if (n < 0) {
      // A signal interrupted the call before anything was written, so it is simply repeated.
      if (errno == EINTR) {
        continue;
      }
      ok = false;
      break;
    }
    escritos += static_cast<std::size_t>(n);
  }
  // The close comes first in the expression so that it also runs after a failed write. Its own
  // result counts too, since some file systems report a write error only at that point.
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
  // The kernel tests the name and takes it in one step, so two simultaneous saves cannot both get
  // the same name, as could happen with a separate existence test.
  if (::renameat2(AT_FDCWD, temporario.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  // These codes mean that the exclusive rename is not supported here; any other one, EEXIST
  // included, is the real answer.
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

// Writes `conteudo` under a work name and gives it the first free name of
// `candidatos`; nullopt when writing fails or every name is taken (then
// `todosOcupados`), leaving nothing behind.
std::optional<fs::path> gravaNoPrimeiroLivre(const std::vector<fs::path>& candidatos,
                                             std::string_view conteudo, bool& todosOcupados) {
  todosOcupados = false;
  if (candidatos.empty()) {
    return std::nullopt;
  }
  // The content is written once and only the naming is retried. The work file lies in the first
  // candidate's folder, so all candidates should be in that same folder.
  const fs::path temporario = nomeTemporario(candidatos.front());
  if (!escreveNovo(temporario, conteudo)) {
    return std::nullopt;
  }
  for (const fs::path& candidato : candidatos) {
    int r = tomaNome(temporario, candidato);
    if (r == 0) {
      return candidato;
    }
    // Only a taken name is worth another try; any other error ends the search.
    if (r != EEXIST) {
      break;
    }
    // Comparing addresses tells whether this is the last candidate. Three taken names out of three
    // give true; two taken and then a different error leave it false, which naoGravado reports as
    // a failed write.
    todosOcupados = &candidato == &candidatos.back();
  }
  ::unlink(temporario.c_str());
  return std::nullopt;
}

// nomeArquivoNovo, telling apart every name taken (`todosOcupados`) from a
// failed write.
std::optional<fs::path> gravaNumerado(const fs::path& nome, std::string_view conteudo,
                                      bool& todosOcupados) {
  // Taken from the file name alone, so that a dot in a folder name is not mistaken for an
  // extension.
  std::string ext = extensao(nome.filename().string());
  std::string semExt = nome.string().substr(0, nome.string().size() - ext.size());
  std::vector<fs::path> candidatos;
  // Tries the plain name and then 99 numbered ones, with the counter before the extension:
  // "g.json", "g0001.json", up to "g0099.json".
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

// The answer of a save or upload that stored nothing.
Resposta naoGravado(bool todosOcupados, const std::string& nome) {
  // Taken names are explained to the user in a message, while a failed write answers with status
  // 500.
  if (todosOcupados) {
    return respostaMensagem("Não foi possível escolher um nome livre para o arquivo " + nome);
  }
  return Resposta::texto("Erro ao gravar o arquivo", 500);
}

}  // namespace

std::optional<fs::path> nomeArquivoNovo(const fs::path& nome, std::string_view conteudo) {
  bool todosOcupados = false;
  return gravaNumerado(nome, conteudo, todosOcupados);
}

// Tells whether a name ends in a 20-digit hexadecimal token and "json", as the names given to
// non-local saves do: "g.0123456789abcdef0123.json" passes, while the same name without "g." has
// only two parts and fails. Only the form is tested, not whether such a file exists. Non-local
// users can rewrite or delete only names of this form.
bool nomeFormaToken(std::string_view nome) {
  std::vector<std::string_view> partes;
  std::size_t inicio = 0;
  while (true) {
    std::size_t p = nome.find('.', inicio);
    partes.push_back(
        nome.substr(inicio, p == std::string_view::npos ? std::string_view::npos : p - inicio));
    if (p == std::string_view::npos) {
      break;
    }
    inicio = p + 1;
  }
  if (partes.size() < 3 || partes.back() != "json") {
    return false;
  }
  std::string_view token = partes[partes.size() - 2];
  return token.size() == 20 && std::all_of(token.begin(), token.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c));
         });
}

std::string jsonParaArquivo(const json& valor) {
  std::string out;
  escreveJsonAscii(out, valor);
  return out;
}

// Replaces `destino` or creates it. The rename swaps the whole file at once, so a reader sees
// either the old content or the new, and a failed write leaves the old file untouched. The folder
// must already exist.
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
  // Work files younger than a minute are kept, because a save may still be writing them.
  const auto limite = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  std::size_t removidos = 0;
  for (const auto& entrada : fs::directory_iterator(pasta, ec)) {
    const std::string nome = entrada.path().filename().string();
    // Counted from the end, ".tmp" takes 4 bytes, the token the 20 before it and its dot stands at
    // n - 25. With the leading dot that makes 26, so 27 is the shortest length that leaves one
    // character for the name.
    const std::size_t n = nome.size();
    // ".", a name, ".", 20 hexadecimal digits, ".tmp".
    if (n < 27 || nome[0] != '.' || !nome.ends_with(".tmp") || nome[n - 25] != '.' ||
        !std::all_of(nome.begin() + static_cast<std::ptrdiff_t>(n - 24),
                     nome.begin() + static_cast<std::ptrdiff_t>(n - 4),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      continue;
    }
    std::error_code e2;
    // On an error last_write_time returns the smallest possible time, which would look old enough
    // to delete; the final test of e2 keeps such a file.
    if (!entrada.is_regular_file(e2) || entrada.last_write_time(e2) > limite || e2) {
      continue;
    }
    if (fs::remove(entrada.path(), e2)) {
      ++removidos;
    }
  }
  return removidos;
}

std::string decodificaUrl(std::string_view texto) {
  return texto::decodificaPercentual(texto, false);
}

// Starts the desktop's opener for the file and returns at once. True means only that the program
// was started, not that the document was shown.
bool abreComAplicativoPadrao(const fs::path& caminho) {
#ifdef __APPLE__
  const char* abridor = "open";
#else
  const char* abridor = "xdg-open";
#endif
  std::string arquivo = caminho.string();
  // The path is one argument and no shell is involved, so blanks and quotes in it need no
  // escaping. The list must end with a null pointer.
  std::array<char*, 3> argv = {const_cast<char*>(abridor), arquivo.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, abridor, nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  // Somebody has to wait for the child, or it would stay as a zombie after it ends. A detached
  // thread does so without holding up the request.
  std::thread([pid] {
    int estado = 0;
    ::waitpid(pid, &estado, 0);
  }).detach();
  return true;
}

ConfigArquivos configArquivos(std::string_view pasta_arquivos, const fs::path& pastaPrograma,
                              bool bDemo, bool bArquivosDownload) {
  ConfigArquivos cfg;
  // An empty setting means "arquivos". A relative folder is placed under the program's folder and
  // an absolute one is used as it stands: with "/p" as program folder, "dados" gives "/p/dados".
  fs::path pasta(pasta_arquivos.empty() ? std::string_view("arquivos") : pasta_arquivos);
  cfg.local_file_dir = pasta.is_absolute() ? pasta : pastaPrograma / pasta;
  cfg.local_file_dir_baixar = cfg.local_file_dir / kpasta_arquivos_baixar;
  cfg.bDemo = bDemo;
  cfg.bArquivosDownload = bArquivosDownload;
  return cfg;
}

// Has three outcomes that callers must tell apart: the path when the file may be used; an empty
// string when it does not exist, its name is unusable, or a non-local user gave a folder part;
// nullopt when the file exists but its extension is not permitted.
std::optional<std::string> caminhoArquivoLocal(std::string_view nomeArquivo, bool bUsuarioLocal,
                                               const fs::path& local_file_dir) {
  fs::path caminho;
  if (temParteDePasta(nomeArquivo)) {
    if (!bUsuarioLocal) {
      return std::string();
    }
    caminho = fs::path(nomeArquivo);
  } else {
    if (!nomeSemPasta(nomeArquivo)) {
      return std::string();
    }
    caminho = local_file_dir / nomeArquivo;
  }
  if (!arquivoRegular(caminho)) {
    return std::string();
  }
  // The extension is lower-cased before the comparison, so ".CSV" counts as ".csv".
  if (!contem(kExtensaoDeArquivosPermitidos, texto::minusculasAscii(extensao(caminho.string())))) {
    return std::nullopt;
  }
  return caminho.string();
}

namespace {

// The file of form field `arquivo`; nullptr when there is none.
const http::ArquivoEnviado* arquivoDoCampo(const Requisicao& req) {
  // If the field was sent more than once, the first one wins. The returned pointer refers into the
  // request and is valid only as long as that is.
  auto it = std::find_if(req.arquivos.begin(), req.arquivos.end(),
                         [](const http::ArquivoEnviado& a) { return a.campo == "arquivo"; });
  return it == req.arquivos.end() ? nullptr : &*it;
}

// The first element of the posted JSON list, when it is a text.
std::optional<std::string> nomeParaAbrir(const Requisicao& req) {
  const json* lista = req.corpoJson();
  // The order matters: the element may be read only once the body is known to be a list that is
  // not empty.
  if (!lista || !lista->is_array() || lista->empty() || !(*lista)[0].is_string()) {
    return std::nullopt;
  }
  return (*lista)[0].get<std::string>();
}

}  // namespace

Resposta recusaDemo() { return respostaMensagem(kMsgDemo); }

// Shortens a name so that `acrescimo` more bytes still fit, cutting only the part before the
// extension. With a limit of 10, an addition of 4 and "abcdef.csv", espaco is 10 - 4 - 4 = 2 and
// the result is "ab.csv".
std::string cabeNoNome(std::string_view nome, std::size_t acrescimo) {
  const std::string ext = extensao(nome);
  // The sizes are unsigned, so the comparison comes first: a long extension would otherwise wrap
  // the subtraction round to a huge number.
  const std::size_t espaco =
      kTamanhoMaximoNome > acrescimo + ext.size() ? kTamanhoMaximoNome - acrescimo - ext.size() : 0;
  std::string base(nome.substr(0, nome.size() - ext.size()));
  if (base.size() <= espaco) {
    return std::string(nome);
  }
  // Cut at a character's first byte, so that a UTF-8 name stays UTF-8.
  std::size_t corte = espaco;
  // A byte of the form 10xxxxxx continues a character. In "ação" a cut at 2 would split the "ç",
  // which occupies bytes 1 and 2, so it moves back to 1 and leaves "a".
  while (corte > 0 && (static_cast<unsigned char>(base[corte]) & 0xC0) == 0x80) {
    --corte;
  }
  base.resize(corte);
  return base + ext;
}

// Makes the stored name of an upload, keeping the client's extension even when the filter eats the
// rest. "日本.csv" filters to "csv", which has lost its extension; base and extension are then
// filtered separately and the empty base is replaced by kNomeEnvioSemLetras.
std::string nomeDeEnvio(std::string_view nomeCliente) {
  const std::string ext = extensao(nomeCliente);
  std::string nome = nomeArquivoSeguro(nomeCliente);
  if (ext.empty() || extensao(nome) != ext) {
    std::string base = nomeArquivoSeguro(nomeCliente.substr(0, nomeCliente.size() - ext.size()));
    const std::string semPonto = ext.empty() ? std::string() : nomeArquivoSeguro(ext.substr(1));
    nome = (base.empty() ? std::string(kNomeEnvioSemLetras) : base) +
           (semPonto.empty() ? std::string() : "." + semPonto);
  }
  // Leaves room for the counter that gravaNumerado may insert.
  return cabeNoNome(nome, kTamanhoContador);
}

// Stores the posted JSON, either over an existing file (reescreve=S) or under a new name, and
// answers with the name actually used. The client needs that name for later requests, since a
// counter or token may have been added.
Resposta serve_arquivos_json_upload(const Requisicao& req, const ConfigArquivos& cfg) {
  auto segmento = req.parametros.find("nomeArquivo");
  std::string nome = nomeArquivoSeguro(
      decodificaUrl(segmento == req.parametros.end() ? std::string() : segmento->second));
  const json* dados = req.corpoJson();
  if (!dados) {
    return Resposta::texto("JSON inválido na requisição", 400);
  }
  // A name that the filter empties would be stored as ".json" or
  // ".<token>.json", which no request can open again.
  if (nome.empty()) {
    return respostaMensagem("Nome de arquivo inválido: use letras ou números.");
  }
  const bool local = pagina::usuarioLocal(req);
  const bool reescreve = req.arg("reescreve").value_or("") == "S";
  // Checked before the document is turned into text, so an oversized graph costs no further work.
  if (dados->is_object() && dados->contains("no") && (*dados)["no"].is_array() &&
      (*dados)["no"].size() > kMaximoNosGrafoSalvo) {
    return respostaMensagem("O arquivo é muito grande e não foi salvo");
  }
  const std::string conteudo = jsonParaArquivo(*dados);
  criaPasta(cfg.local_file_dir);
  std::optional<fs::path> destino;
  if (reescreve) {
    std::string naoEncontrado = "O arquivo " + nome + " não foi encontrado no servidor.";
    // A non-local user can rewrite only names with a token; another name gets the same answer as a
    // missing file.
    if (!local && !nomeFormaToken(nome)) {
      return respostaMensagem(naoEncontrado);
    }
    // A rewrite never creates a file: the target must already be there.
    if (!nomeSemPasta(nome) || !arquivoRegular(cfg.local_file_dir / nome)) {
      return respostaMensagem(naoEncontrado);
    }
    destino = cfg.local_file_dir / nome;
    if (!gravaArquivo(*destino, conteudo)) {
      return Resposta::texto("Erro ao gravar o arquivo", 500);
    }
  } else {
    bool todosOcupados = false;
    // A new name is cut to what the file system takes, with room for what
    // is added to it.
    if (local) {
      nome = cabeNoNome(nome + ".json", kTamanhoContador);
      destino = gravaNumerado(cfg.local_file_dir / nome, conteudo, todosOcupados);
    } else {
      // Reserves room for the token and its dot, with ".json" counted as the extension; the next
      // line takes those 5 bytes off again so that the token can go between: "g" becomes
      // "g.<token>.json", the form nomeFormaToken accepts.
      nome = cabeNoNome(nome + ".json", kTamanhoToken + 1);
      nome.resize(nome.size() - 5);
      std::vector<fs::path> candidatos;
      for (int tentativa = 0; tentativa < 3; ++tentativa) {
        candidatos.push_back(cfg.local_file_dir / (nome + "." + texto::tokenAleatorio() + ".json"));
      }
      destino = gravaNoPrimeiroLivre(candidatos, conteudo, todosOcupados);
    }
    if (!destino) {
      return naoGravado(todosOcupados, nome);
    }
  }
  return Resposta::comJson(json{{"nomeArquivoServidor", destino->filename().string()}});
}

Resposta recusaUploadNaoAutorizado() {
  return Resposta::comJson(
      json{{"nomeArquivoServidor", ""}, {"mensagem", "salvamento de arquivo não autorizado"}});
}

// Returns the refusal to send, or nullopt when the upload may go on to serve_arquivos_upload,
// which does not test the permission or the list of extensions again.
std::optional<Resposta> recusaUpload(const Requisicao& req, const ConfigArquivos& cfg) {
  if (!cfg.bArquivosDownload) {
    return recusaUploadNaoAutorizado();
  }
  const http::ArquivoEnviado* arquivo = arquivoDoCampo(req);
  if (!arquivo) {
    return Resposta::texto("Sem o arquivo no campo arquivo", 400);
  }
  if (!contem(kExtensaoDeArquivosPermitidos, extensao(arquivo->nomeArquivo))) {
    return respostaMensagem("extensão de arquivo não permitido");
  }
  return std::nullopt;
}

Resposta serve_arquivos_upload(const Requisicao& req, const ConfigArquivos& cfg) {
  const http::ArquivoEnviado* arquivo = arquivoDoCampo(req);
  if (!arquivo) {
    return Resposta::texto("Sem o arquivo no campo arquivo", 400);
  }
  std::string nome = nomeDeEnvio(arquivo->nomeArquivo);
  if (!nomeSemPasta(nome)) {
    return respostaMensagem("extensão de arquivo não permitido");
  }
  criaPasta(cfg.local_file_dir);
  bool todosOcupados = false;
  std::optional<fs::path> destino =
      gravaNumerado(cfg.local_file_dir / nome, arquivo->conteudo, todosOcupados);
  if (!destino) {
    return naoGravado(todosOcupados, nome);
  }
  return Resposta::comJson(json{{"nomeArquivoServidor", destino->filename().string()}});
}

// Serves or deletes one file of `pasta` for both download routes, which differ only in the folder
// they pass. A name without extension is taken as JSON, so "g" means "g.json".
Resposta serve_arquivos_json_base(const Requisicao& req, std::string_view arquivopath,
                                  const fs::path& pasta) {
  std::string nome = nomeArquivoSeguro(arquivopath);
  std::string ext = extensao(nome);
  if (ext.empty()) {
    nome += ".json";
    ext = ".json";
  }
  if (!contem(kExtensaoDeArquivosServidos, ext) || !nomeSemPasta(nome)) {
    return Resposta::texto(kMsgNaoAutorizada, 400);
  }
  fs::path caminho = pasta / nome;
  if (req.metodo == "DELETE") {
    if (!pagina::usuarioLocal(req) && !nomeFormaToken(nome)) {
      return Resposta::texto(kMsgNaoAutorizada, 400);
    }
    // The content is read before anything is removed because it is the answer to the request; a
    // file that cannot be read is therefore not deleted either.
    std::optional<std::string> conteudo =
        arquivoRegular(caminho) ? texto::leArquivo(caminho) : std::nullopt;
    if (!conteudo) {
      return Resposta::texto(kMsgNaoLocalizado, 400);
    }
    // Only JSON files are removed; for another served extension the request just returns the
    // content.
    if (ext == ".json") {
      std::error_code ec;
      fs::remove(caminho, ec);
    }
    return Resposta::emLinha(std::move(*conteudo), arquivopath, "application/json");
  }
  // The file in the folder itself wins over one of the same name in the subfolder of fixed files.
  // An unreadable first file also leads to the second; a DELETE never looks in the subfolder.
  for (const fs::path& candidato : {caminho, pasta / kpasta_arquivos_fixos / nome}) {
    if (!arquivoRegular(candidato)) {
      continue;
    }
    std::optional<std::string> conteudo = texto::leArquivo(candidato);
    if (conteudo) {
      return Resposta::texto(std::move(*conteudo), 200, tipoPorExtensao(ext));
    }
  }
  return Resposta::texto(kMsgNaoLocalizado, 400);
}

Resposta serve_arquivos_json(const Requisicao& req, const ConfigArquivos& cfg) {
  auto p = req.parametros.find("arquivopath");
  return serve_arquivos_json_base(req, p == req.parametros.end() ? "" : p->second,
                                  cfg.local_file_dir);
}

Resposta baixar_arquivo_r(const Requisicao& req, const ConfigArquivos& cfg) {
  auto p = req.parametros.find("arquivopath");
  return serve_arquivos_json_base(req, p == req.parametros.end() ? "" : p->second,
                                  cfg.local_file_dir_baixar);
}

std::optional<Resposta> recusaAbrirArquivo(const Requisicao& req, const ConfigArquivos& cfg) {
  if (!cfg.bArquivosDownload || !nomeParaAbrir(req)) {
    return Resposta::texto(kMsgNaoAutorizada, 400);
  }
  return std::nullopt;
}

// Writes the requested name and the sender's address to the console, then answers with the
// refusal. It makes no decision itself: the caller has to find out that the request is not local.
Resposta recusaAbrirNaoLocal(const Requisicao& req) {
  console::linha("serve_abrirArquivoLocal: " + nomeParaAbrir(req).value_or(""));
  console::linha("operação negada. " + req.enderecoRemoto);
  return Resposta::comJson(json{{"retorno", false}, {"mensagem", "Operação não autorizada,"}});
}

Resposta serve_abrirArquivoLocal(const Requisicao& req, const ConfigArquivos& cfg) {
  std::optional<std::string> nomePosto = nomeParaAbrir(req);
  if (!nomePosto) {
    return Resposta::texto(kMsgNaoAutorizada, 400);
  }
  const std::string& nome = *nomePosto;
  bool comPasta = temParteDePasta(nome);
  // A name with a folder part is used as given, so a relative one starts at the process's working
  // folder; a bare name is looked up in the user files folder.
  fs::path caminho = comPasta ? fs::path(nome) : cfg.local_file_dir / nome;
  console::linha("serve_abrirArquivoLocal: " + caminho.string());
  if (!arquivoRegular(caminho)) {
    return Resposta::comJson(
        json{{"retorno", false},
             {"mensagem", comPasta ? "Arquivo não localizado,"
                                   : "Não foi localizado na pasta arquivos do projeto."}});
  }
  if (!contem(kExtensaoDeArquivosPermitidos, texto::minusculasAscii(extensao(caminho.string())))) {
    return Resposta::comJson(
        json{{"retorno", false}, {"mensagem", "Extensão de arquivo não autorizada,"}});
  }
  // An opener that was never set is answered like one that failed.
  if (!cfg.abreArquivo || !cfg.abreArquivo(caminho)) {
    return Resposta::comJson(
        json{{"retorno", false}, {"mensagem", "Não foi possível abrir o arquivo,"}});
  }
  return Resposta::comJson(json{{"retorno", true}, {"mensagem", "Arquivo aberto,"}});
}

}  // namespace arquivos
