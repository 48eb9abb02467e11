// Names of the user files: the safe name of a text, extensions, the room
// left in a name, the names of uploads and of remote saves, and where a name
// leads in the store.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>

#include "comum/texto.hpp"
#include "web/arquivos_usuario.hpp"
#include "web/arquivos_usuario/interno.hpp"

namespace arquivos {

namespace fs = std::filesystem;
using http::json;
using http::Requisicao;
using http::Resposta;
using interno::arquivoRegular;
using interno::contem;
using interno::nomeSemPasta;
using interno::temParteDePasta;

namespace {

// ASCII whitespace as the scripting language's split() sees it.
bool espacoBranco(char c) {
  // Vertical tab, form feed and the four separators from 0x1C to 0x1F count as well, and unlike
  // std::isspace the answer does not depend on the locale.
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}

// Windows reserves these names whatever follows the first dot, so just the part before it is
// compared: "nul.tar.gz" is a device, "nulo.txt" is not.
bool nomeDispositivoWindows(std::string_view nome) {
  std::string antes = texto::maiusculasAscii(nome.substr(0, nome.find('.')));
  if (antes == "CON" || antes == "PRN" || antes == "AUX" || antes == "NUL") {
    return true;
  }
  // Exactly four characters, so "com1" matches and "COM10" is an ordinary name.
  return antes.size() == 4 && (antes.starts_with("COM") || antes.starts_with("LPT")) &&
         std::isdigit(static_cast<unsigned char>(antes[3]));
}

}  // namespace

// Works in stages whose order matters: decompose and keep ASCII, turn separators into blanks, join
// the words with "_", drop other characters, trim dots and underscores, then guard device names. "
// Relatório 2024/maio.json" becomes "Relatorio_2024_maio.json". A text with nothing usable, such
// as "...", gives "", which callers must handle.
std::string nomeArquivoSeguro(std::string_view nome, Sistema sistema) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  std::string ascii;
  if (U_SUCCESS(status)) {
    // NFKD splits "ó" into "o" and a combining accent, so the letter survives the ASCII filter
    // below and the accent does not. If normalization fails, nothing is copied and the result is
    // "".
    icu::UnicodeString u = nfkd->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                               nome.data(), static_cast<int32_t>(nome.size()))),
                                           status);
    for (int32_t i = 0; U_SUCCESS(status) && i < u.length(); ++i) {
      if (u.charAt(i) < 0x80) {
        ascii += static_cast<char>(u.charAt(i));
      }
    }
  }
  for (char& c : ascii) {
    // A separator becomes a blank instead of vanishing, so the parts on either side stay apart:
    // "a/b" gives "a_b". Outside Windows a backslash is left for the later filter, which drops it:
    // "a\b" gives "ab".
    if (c == '/' || (sistema == Sistema::Windows && c == '\\')) {
      c = ' ';
    }
  }
  std::string juntado;
  std::size_t i = 0;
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
  limpo = texto::aparaBrancos(limpo, "._");
  if (limpo.empty()) {
    return "";
  }
  // Must come after the trimming, which would take the added "_" off again.
  if (sistema == Sistema::Windows && nomeDispositivoWindows(limpo)) {
    limpo = "_" + limpo;
  }
  return limpo;
}

// The extension keeps its dot and its case, and folders are ignored: "x.y/a.tar.gz" gives ".gz".
// Leading dots belong to the name, so ".json" and "..." have no extension, while "a." gives ".".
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

// Shortens the stem and keeps the extension, so that `acrescimo` more bytes still fit. Were the
// limit 20, an addition of 4 and ".json" would leave 11 bytes for the stem.
std::string cabeNoNome(std::string_view nome, std::size_t acrescimo) {
  const std::string ext = extensao(nome);
  // The sizes are unsigned: without the comparison, a long extension would wrap the subtraction
  // into a huge room instead of 0.
  const std::size_t espaco =
      kTamanhoMaximoNome > acrescimo + ext.size() ? kTamanhoMaximoNome - acrescimo - ext.size() : 0;
  const std::string_view base = nome.substr(0, nome.size() - ext.size());
  if (base.size() <= espaco) {
    return std::string(nome);
  }
  // Cut between two characters, so that a UTF-8 name stays UTF-8.
  return std::string(texto::inicioAte(base, espaco)) + ext;
}

// Gives an upload a safe name that keeps its extension even when the stem has no ASCII letters,
// and leaves kTamanhoContador bytes unused.
std::string nomeDeEnvio(std::string_view nomeCliente) {
  const std::string ext = extensao(nomeCliente);
  std::string nome = nomeArquivoSeguro(nomeCliente);
  // The filter can eat the dot: "日本.json" is reduced to ".json" and trimmed to "json", which has
  // no extension. Stem and extension are then cleaned apart and joined again, here as
  // kNomeEnvioSemLetras and ".json".
  if (ext.empty() || extensao(nome) != ext) {
    std::string base = nomeArquivoSeguro(nomeCliente.substr(0, nomeCliente.size() - ext.size()));
    const std::string semPonto = ext.empty() ? std::string() : nomeArquivoSeguro(ext.substr(1));
    nome = (base.empty() ? std::string(kNomeEnvioSemLetras) : base) +
           (semPonto.empty() ? std::string() : "." + semPonto);
  }
  return cabeNoNome(nome, kTamanhoContador);
}

// Accepts names ending in a part of 20 hexadecimal digits and "json", with at least one part
// before them, as in "grafo.0123456789abcdef0123.json". The ending is compared with its case.
// apagaArquivo relies on this to decide what a user who is not local may delete.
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

std::string decodificaUrl(std::string_view texto) {
  return texto::decodificaPercentual(texto, false);
}

ConfigArquivos configArquivos(std::string_view pasta_arquivos, const fs::path& pastaPrograma,
                              bool bDemo, bool bArquivosDownload) {
  ConfigArquivos cfg;
  fs::path pasta(pasta_arquivos.empty() ? std::string_view("arquivos") : pasta_arquivos);
  // An absolute folder is used as given; a relative one hangs from the program folder, not from
  // the current directory.
  cfg.local_file_dir = pasta.is_absolute() ? pasta : pastaPrograma / pasta;
  cfg.local_file_dir_baixar = cfg.local_file_dir / kpasta_arquivos_baixar;
  cfg.bDemo = bDemo;
  cfg.bArquivosDownload = bArquivosDownload;
  return cfg;
}

// Three outcomes: the path when the file may be used, "" when it is absent or the name is refused,
// nullopt when it exists but its extension is not permitted. Existence is tested first, so a
// missing "x.exe" gives "" and not nullopt.
std::optional<std::string> caminhoArquivoLocal(std::string_view nomeArquivo, bool bUsuarioLocal,
                                               const fs::path& local_file_dir) {
  fs::path caminho;
  if (temParteDePasta(nomeArquivo)) {
    // Just the local user may name a file by its path; for others a separator ends the matter
    // before the disk is consulted.
    if (!bUsuarioLocal) {
      return std::string();
    }
    caminho = fs::path(nomeArquivo);
  } else {
    // Having no separator is not enough to stay inside the folder, hence this second test before
    // joining.
    if (!nomeSemPasta(nomeArquivo)) {
      return std::string();
    }
    caminho = local_file_dir / nomeArquivo;
  }
  if (!arquivoRegular(caminho)) {
    return std::string();
  }
  // Lower-cased for the lookup, so "GRAFO.JSON" is treated as ".json"; the returned path keeps its
  // case.
  if (!contem(kExtensaoDeArquivosPermitidos, texto::minusculasAscii(extensao(caminho.string())))) {
    return std::nullopt;
  }
  return caminho.string();
}

}  // namespace arquivos
