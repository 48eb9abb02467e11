#pragma once
// Settings of the build tool, read once from vorsa_cria.ini before the menu
// and shared read-only by every part.
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace configura {

// The ini file of the build tool, in the working folder.
inline constexpr const char* kArquivoIni = "vorsa_cria.ini";

// Defaults of the optional download settings of [ETC].
inline constexpr const char* kServidorArquivosPadrao = "https://arquivos.receitafederal.gov.br";
inline constexpr const char* kPortalDadosPadrao =
    "https://dados.gov.br/dados/conjuntos-dados/cadastro-nacional-da-pessoa-juridica---cnpj";
inline constexpr int kMaxDownloadsSimultaneos = 20;
inline constexpr long kMaxTempoLimiteDownload = 3600;

struct Configuracao {
  std::string pasta_cnpj;         // [FOLDER] dados-publicos: data folder
  std::string pasta_zip;          // [FOLDER] dados-publicos-zip: zip folder
  bool bwebapp = false;           // [ETC] roda_como_webapp
  bool btesteDownload = false;    // [ETC] teste_download
  std::string url_dados_abertos;  // [ETC] url_dados_abertos
  // [ETC] url_site_vorsa: public deployment of the server that answers the
  // update-path document; empty: no discovery, the user gives the month page.
  std::string url_site_vorsa;
  // [ETC] url_servidor_arquivos: the tax authority's file server.
  std::string url_servidor_arquivos = kServidorArquivosPadrao;
  // [ETC] url_portal_dados: the open-data portal page of the dataset.
  std::string url_portal_dados = kPortalDadosPadrao;
  int downloads_simultaneos = 5;     // [ETC] downloads_simultaneos: 1 to 20
  long tempo_limite_download = 120;  // [ETC] tempo_limite_download: seconds without progress
};

// The settings in force. Parts read them; the runner (and tests) set them.
const Configuracao& configuracao();
void define(Configuracao nova);

// A configuration that cannot be used; what() is the line shown to the user.
class ErroConfiguracao : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An ini text read the usual way: sections "[name]" matched exactly, keys
// "key = value" or "key: value" lower-cased, values trimmed, "#" and ";"
// comment lines, indented lines continuing a value, keys of [DEFAULT] seen in
// every section, a UTF-8 byte-order mark ignored. Throws ErroConfiguracao
// (naming `nomeArquivo` and the line) on a malformed line or a duplicate.
class Ini {
 public:
  Ini(std::string_view texto, std::string nomeArquivo);
  bool temSecao(const std::string& secao) const;
  // The value, or nullptr when the section or the key is missing.
  const std::string* valor(const std::string& secao, std::string_view chave) const;

 private:
  std::map<std::string, std::map<std::string, std::string>> secoes_;
};

// Booleans of the ini file: "1", "yes", "true", "on" / "0", "no", "false",
// "off" in any case; any other text gives false in `ok`.
bool leBooleano(std::string_view texto, bool& ok);

// Reads the settings from `caminho`; absent optional keys keep the defaults
// above. Throws ErroConfiguracao with the line to show: the missing-file
// message, or one naming the section and the key of a missing section, a
// missing required key, a bad boolean, an address that is not http:// or
// https:// or a number out of its range. The addresses of the file server and
// of the public deployment lose their trailing "/".
Configuracao le(const std::filesystem::path& caminho);

}  // namespace configura
