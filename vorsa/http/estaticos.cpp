/*
 * Serves files from a folder, with an optional second folder behind it, and derives a version from
 * their names and contents. Pages put that version in their addresses; when a request brings it
 * back and it is still current, the answer may be cached for a year, otherwise the browser must
 * ask again. File digests and folder versions are remembered between calls under one mutex, and
 * the second folders under another. The version and the lookup of a file must both prefer the
 * first folder, or the version would not describe what is served.
 */
#include "http/estaticos.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "comum/texto.hpp"

namespace http {

namespace fs = std::filesystem;
using texto::minusculasAscii;

std::string tipoConteudo(const std::string& nomeArquivo) {
  static const std::map<std::string, std::string> kTipos = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".xml", "text/xml; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/vnd.microsoft.icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".pdf", "application/pdf"},
      {".zip", "application/zip"},
      {".xls", "application/vnd.ms-excel"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".doc", "application/msword"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".ppt", "application/vnd.ms-powerpoint"},
      {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {".map", "application/json"},
  };
  // Only the last extension counts, in any case: "FOTO.JPG" is looked up as ".jpg" and "a.min.js"
  // as ".js". A name such as ".css" has no extension for std::filesystem and gets the default
  // type.
  auto ext = minusculasAscii(fs::path(nomeArquivo).extension().string());
  auto it = kTipos.find(ext);
  return it == kTipos.end() ? "application/octet-stream" : it->second;
}

namespace {

// FNV-1a, 64 bits: a fast, stable digest for validators (not a secret).
struct Digesto {
  uint64_t h = 14695981039346656037ull;
  void soma(std::string_view s) {
    for (unsigned char c : s) {
      // The xor comes before the multiplication; the other order is a different hash (FNV-1) and
      // would change every version and ETag. The product wraps at 64 bits by design.
      h ^= c;
      h *= 1099511628211ull;
    }
  }
  void soma(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      soma(std::string_view(reinterpret_cast<const char*>(&v) + i, 1));
    }
  }
  std::string hex() const {
    char buf[17];
    // Padded with zeros to 16 digits, so the length is fixed; the 17th byte holds the terminator.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
  }
};

// The digest of each file's content, kept while its size and time stay:
// a copy that rewrites a file unchanged (the build's copy of the npm
// packages) leaves the version as it was.
struct DigestoDeArquivo {
  uintmax_t tamanho;
  fs::file_time_type quando;
  std::string hex;
};

std::string digestoDoArquivo(const fs::path& caminho, uintmax_t tamanho, fs::file_time_type quando,
                             std::map<std::string, DigestoDeArquivo>& lembrados) {
  auto it = lembrados.find(caminho.string());
  if (it != lembrados.end() && it->second.tamanho == tamanho && it->second.quando == quando) {
    return it->second.hex;
  }
  Digesto d;
  // A file that cannot be read is digested as empty text, so its name still counts in the version.
  d.soma(texto::leArquivo(caminho).value_or(""));
  // The key is the whole path, so files of the same relative name in the two folders keep separate
  // entries.
  lembrados[caminho.string()] = {tamanho, quando, d.hex()};
  return d.hex();
}

// Called under the lock of versaoEstaticos, which guards `lembrados`.
// The second folder of each static folder that has one.
std::mutex gMutexReservas;
// Keyed by the folder's exact text: "static" and "static/" are different keys, so callers must
// spell the folder the same way everywhere.
std::map<std::string, std::string> gReservas;

std::string reservaDe(const std::string& pasta) {
  std::lock_guard<std::mutex> g(gMutexReservas);
  auto it = gReservas.find(pasta);
  return it == gReservas.end() ? std::string() : it->second;
}

// Appends "name\ndigest" of every file below `pasta` whose name is not in
// `nomes` yet, and adds the names to `nomes`.
void linhasDaPasta(const fs::path& pasta, std::map<std::string, DigestoDeArquivo>& lembrados,
                   std::set<std::string>& nomes, std::vector<std::string>& linhas) {
  // Errors go to codes instead of exceptions. A missing folder sets `ec` at once and adds no
  // lines, which calculaVersao relies on when only the second folder exists.
  std::error_code ec;
  for (fs::recursive_directory_iterator
           it(pasta, fs::directory_options::skip_permission_denied, ec),
       fim;
       !ec && it != fim; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_regular_file(e2)) {
      continue;
    }
    // Relative and with forward slashes, so the version does not depend on where the folder is
    // installed.
    std::string nome = fs::relative(it->path(), pasta, e2).generic_string();
    // A name already taken is skipped; as the first folder is walked first, its file hides the one
    // of the same name in the second.
    if (!nomes.insert(nome).second) {
      continue;
    }
    const uintmax_t tamanho = it->file_size(e2);
    const fs::file_time_type quando = it->last_write_time(e2);
    linhas.push_back(nome + '\n' + digestoDoArquivo(it->path(), tamanho, quando, lembrados));
  }
}

std::string calculaVersao(const fs::path& pasta,
                          std::map<std::string, DigestoDeArquivo>& lembrados) {
  std::error_code ec;
  const std::string reserva = reservaDe(pasta.string());
  if (!fs::is_directory(pasta, ec) && (reserva.empty() || !fs::is_directory(reserva, ec))) {
    return std::string(16, '0');
  }
  std::vector<std::string> linhas;
  std::set<std::string> nomes;
  linhasDaPasta(pasta, lembrados, nomes, linhas);
  if (!reserva.empty()) {
    linhasDaPasta(reserva, lembrados, nomes, linhas);
  }
  // Directory order is unspecified; without the sort, the same files could give different
  // versions.
  std::sort(linhas.begin(), linhas.end());
  Digesto d;
  for (const std::string& l : linhas) {
    d.soma(l);
    d.soma("\n\n");
  }
  return d.hex();
}

// The date of an HTTP header (RFC 9110 IMF-fixdate), independent of the
// process's locale.
std::string dataHttp(std::time_t t) {
  static const char* const kDias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMeses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  // The _r form fills the caller's struct instead of a shared static one, as several threads may
  // be answering at once.
  gmtime_r(&t, &tm);
  char buf[40];
  // tm_year counts from 1900 and tm_wday from Sunday: t = 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDias[tm.tm_wday],
                tm.tm_mday, kMeses[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::time_t segundosDesdeEpoca(fs::file_time_type quando) {
  // The file clock may have another epoch than the system clock, so its count cannot be used as a
  // time_t directly.
  return std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::chrono::file_clock::to_sys(quando)));
}

// Strips blanks and the weak mark but keeps the quotes: W/"ab" and "ab" both become "ab" in
// quotes, which is what makes the comparison weak.
std::string semPeso(std::string_view etag) {
  etag = texto::aparaBrancosVista(etag, " \t");
  if (etag.substr(0, 2) == "W/") {
    etag.remove_prefix(2);
  }
  return std::string(etag);
}

// If-None-Match holds `etag` (weak comparison) or "*".
bool casaEtag(const std::string& cabecalho, const std::string& etag) {
  const std::string alvo = semPeso(etag);
  for (const std::string& item : texto::divide(cabecalho, ',')) {
    std::string e = semPeso(item);
    if (e == "*" || e == alvo) {
      return true;
    }
  }
  return false;
}

const char* const kPrefixoVersao = "~";

}  // namespace

std::string versaoEstaticos(const std::string& pasta) {
  struct Lembrada {
    std::chrono::steady_clock::time_point quando;
    std::string versao;
  };
  // Held during the whole calculation, so threads that arrive together wait for one scan of the
  // folder. calculaVersao takes gMutexReservas while this one is held; never take them in the
  // reverse order.
  static std::mutex mutex;
  static std::map<std::string, Lembrada> lembradas;
  static std::map<std::string, DigestoDeArquivo> arquivos;
  const auto agora = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> g(mutex);
  auto it = lembradas.find(pasta);
  // `agora` was read before the lock, so after a wait it may be earlier than `quando`; the
  // negative difference also passes the test and the fresh version is used.
  if (it != lembradas.end() && agora - it->second.quando < std::chrono::seconds(1)) {
    return it->second.versao;
  }
  std::string versao = calculaVersao(pasta, arquivos);
  lembradas[pasta] = {agora, versao};
  return versao;
}

void defineReservaEstatica(const std::string& pasta, const std::string& reserva) {
  std::lock_guard<std::mutex> g(gMutexReservas);
  gReservas[pasta] = reserva;
}

std::string raizEstatica(const std::string& pasta) {
  return std::string("/static/") + kPrefixoVersao + versaoEstaticos(pasta) + "/";
}

std::optional<Resposta> respostaEstatica(const std::string& pasta,
                                         std::vector<std::string> segmentos,
                                         const Requisicao& req) {
  bool versaoAtual = false;
  if (!segmentos.empty() && segmentos[0].rfind(kPrefixoVersao, 0) == 0) {
    // An outdated version still serves the file and only loses the long cache lifetime. The
    // segment is removed in both cases, since it names no folder on disk.
    versaoAtual = segmentos[0].substr(1) == versaoEstaticos(pasta);
    segmentos.erase(segmentos.begin());
  }
  if (segmentos.empty()) {
    return std::nullopt;
  }
  fs::path relativo;
  for (const std::string& s : segmentos) {
    // The segments are already decoded, so an encoded slash appears here as a real one. Appending
    // a segment that starts with "/" would replace the whole path, and ".." would climb out of the
    // folder.
    if (s.empty() || s == "." || s == ".." || s.find('/') != std::string::npos ||
        s.find('\\') != std::string::npos || s.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    relativo /= s;
  }
  fs::path caminho = fs::path(pasta) / relativo;
  std::error_code ec;
  if (!fs::is_regular_file(caminho, ec)) {
    const std::string reserva = reservaDe(pasta);
    caminho = fs::path(reserva) / relativo;
    // With no second folder, `caminho` is the relative path alone, which would be looked up in the
    // working directory; the empty test comes first to prevent that.
    if (reserva.empty() || !fs::is_regular_file(caminho, ec)) {
      return std::nullopt;
    }
  }
  // This call resets `ec`, so the test below sees only its own failure, such as a file removed
  // since the check above.
  auto quando = fs::last_write_time(caminho, ec);
  std::optional<std::string> conteudo = texto::leArquivo(caminho);
  if (!conteudo || ec) {
    return std::nullopt;
  }
  Digesto d;
  d.soma(*conteudo);
  const std::string etag = "W/\"" + d.hex() + "\"";
  const std::string modificado = dataHttp(segundosDesdeEpoca(quando));
  // Under an old prefix the content may be newer than the address says, so it must not be stored
  // there for a year.
  const std::string cache = versaoAtual ? "public, max-age=31536000, immutable" : "no-cache";
  const std::string seNao = req.cabecalho("if-none-match");
  const std::string seModificado = req.cabecalho("if-modified-since");
  // If-None-Match decides alone when present. The date is compared as text with the one sent in
  // Last-Modified, so a different date, even a later one, gets the full file.
  const bool naoMudou = !seNao.empty() ? casaEtag(seNao, etag)
                                       : (!seModificado.empty() && seModificado == modificado);
  // The content is moved out only for a 200; the digest above had to be taken before that.
  Resposta r = naoMudou ? Resposta::texto("", 304, tipoConteudo(caminho.filename().string()))
                        : Resposta::texto(std::move(*conteudo), 200,
                                          tipoConteudo(caminho.filename().string()));
  r.cabecalhos.emplace_back("ETag", etag);
  r.cabecalhos.emplace_back("Last-Modified", modificado);
  r.cabecalhos.emplace_back("Cache-Control", cache);
  return r;
}

}  // namespace http
