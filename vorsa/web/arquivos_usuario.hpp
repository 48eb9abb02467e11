#pragma once
// The user files folder: graph documents saved from the page, files uploaded
// by the local user, files put there by the administrator for download, and
// the fixed files that are always offered. Every name that comes from a
// request passes `nomeArquivoSeguro` and is then joined to its folder only
// when it cannot leave it. One file per job in arquivos_usuario/: the names
// (nomes.cpp), writing files (gravacao.cpp), saves and uploads (envio.cpp),
// serving (entrega.cpp), deleting (remocao.cpp) and opening (abertura.cpp).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/tipos.hpp"

namespace arquivos {

// The 17 extensions a user file may have (opening, uploading, file ids).
inline const std::vector<std::string> kExtensaoDeArquivosPermitidos = {
    ".xls",  ".xlsx", ".txt", ".docx", ".doc", ".pdf", ".ppt", ".pptx", ".csv",
    ".html", ".htm",  ".jpg", ".jpeg", ".png", ".svg", ".anx", ".anb"};
// The five extensions that may be served and deleted.
inline const std::vector<std::string> kExtensaoDeArquivosServidos = {".json", ".csv", ".xlsx",
                                                                     ".pdf", ".zip"};
inline constexpr std::string_view kpasta_arquivos_fixos = "arquivos_fixos";
inline constexpr std::string_view kpasta_arquivos_baixar = "arquivos_baixar";
// Most nodes a saved graph document may hold.
inline constexpr std::size_t kMaximoNosGrafoSalvo = 100000;
// Most bytes of a file name (NAME_MAX of the file systems in use), and what
// the store may add to a name: the counter of nomeArquivoNovo, the token of
// a remote save.
inline constexpr std::size_t kTamanhoMaximoNome = 255;
inline constexpr std::size_t kTamanhoContador = 4;
inline constexpr std::size_t kTamanhoToken = 20;
// The name of an upload whose name the filter empties before its extension.
inline constexpr std::string_view kNomeEnvioSemLetras = "arquivo";

enum class Sistema { Posix, Windows };
#ifdef _WIN32
inline constexpr Sistema kSistema = Sistema::Windows;
#else
inline constexpr Sistema kSistema = Sistema::Posix;
#endif

// The safe-file-name filter: NFKD and ASCII only, path separators and runs of
// whitespace become "_", only letters, digits, "_", "." and "-" stay, "." and
// "_" go from both ends; on Windows a device name gets a leading "_". The
// result may be empty.
std::string nomeArquivoSeguro(std::string_view nome, Sistema sistema = kSistema);

// The extension of a file name: from its last "." (case unchanged), "" when
// the name has none (a leading "." starts no extension).
std::string extensao(std::string_view nome);

// Stores `conteudo` under the first free one of `nome`, then `nome` without
// its extension plus "0001" ... "0099" plus the extension, and answers its
// path. The content is written whole under a work name first and then takes
// the free name atomically, so a name never shows a partial file and no
// name is taken when writing fails. When all 100 exist it prints "algo
// errado em nomeArquivoNovo" and answers nullopt; nullopt also when writing
// fails.
std::optional<std::filesystem::path> nomeArquivoNovo(const std::filesystem::path& nome,
                                                     std::string_view conteudo = {});

// `nome` with the part before its extension cut (at a character's start) so
// that the name and `acrescimo` more bytes fit in kTamanhoMaximoNome; the
// extension stays. A name that fits is answered as it is.
std::string cabeNoNome(std::string_view nome, std::size_t acrescimo);

// The stored name of an upload, given the client's name: the filtered name
// when it keeps the extension sent; otherwise (a name in another script,
// which the filter empties up to its ".") the filtered part before the
// extension, or kNomeEnvioSemLetras when that is empty, and the extension.
// Cut by cabeNoNome with room for the counter.
std::string nomeDeEnvio(std::string_view nomeCliente);

// True when `nome` split at "." has at least three parts, the last "json"
// and the one before it 20 hexadecimal digits of either case.
bool nomeFormaToken(std::string_view nome);

// A saved graph document as text: ", " between items, ": " after keys, no
// indentation, every non-ASCII character escaped, so the text is ASCII.
std::string jsonParaArquivo(const http::json& valor);

// Replaces the content of `destino` atomically: writes a temporary file in
// the same folder (".<name>.<token>.tmp") and renames it over `destino`.
// False when writing fails; the temporary file is then removed.
bool gravaArquivo(const std::filesystem::path& destino, std::string_view conteudo);

// Removes from `pasta` the temporary files of interrupted writes
// (".<name>.<token>.tmp") that are older than a minute, so that a write in
// progress elsewhere keeps its own; answers how many it removed.
std::size_t limpaTemporarios(const std::filesystem::path& pasta);

// One "%XX" decoding pass (as a second decoding of a path segment); "+" and
// malformed escapes stay as they are.
std::string decodificaUrl(std::string_view texto);

// The desktop's default application opens `caminho` (argument vector, no
// shell). False when the opener cannot be started.
bool abreComAplicativoPadrao(const std::filesystem::path& caminho);

struct ConfigArquivos {
  std::filesystem::path local_file_dir;         // the user files folder
  std::filesystem::path local_file_dir_baixar;  // its downloads subfolder
  bool bDemo = false;
  bool bArquivosDownload = false;  // uploading and opening allowed (-d/-D)
  // Opens a file with the desktop's application; tests put a stand-in here.
  std::function<bool(const std::filesystem::path&)> abreArquivo = abreComAplicativoPadrao;
};

// The folder of option -p / [BASE] pasta_arquivos: relative paths are taken
// inside `pastaPrograma`, absolute ones unchanged; the downloads folder is its
// subfolder "arquivos_baixar".
ConfigArquivos configArquivos(std::string_view pasta_arquivos,
                              const std::filesystem::path& pastaPrograma, bool bDemo,
                              bool bArquivosDownload);

// Resolves the file id of a keyword search: a bare name inside the user files
// folder, a name with folders unchanged for the local user only. Answers ""
// when the file is missing (or refused), its path when its lower-cased
// extension is allowed, and nullopt otherwise.
std::optional<std::string> caminhoArquivoLocal(std::string_view nomeArquivo, bool bUsuarioLocal,
                                               const std::filesystem::path& local_file_dir);

// The refusal of the saving and uploading routes in demonstration mode:
// `mensagem` "Opção não disponível na versão DEMO.".
http::Resposta recusaDemo();

// POST "arquivos_json_upload/<nomeArquivo>" (query `reescreve`; refused in
// demonstration mode by the route table): saves the posted JSON, answers
// `nomeArquivoServidor` or a refusal `mensagem` (among them "Nome de arquivo
// inválido: use letras ou números." for a name that the filter empties).
// The document is written before a name is taken, and nothing is left
// under any name when saving fails.
http::Resposta serve_arquivos_json_upload(const http::Requisicao& req, const ConfigArquivos& cfg);

// The checks of "arquivo_upload/" that come before the local-user test, in
// order: uploads off (-D) answer `nomeArquivoServidor` "" and "salvamento de
// arquivo não autorizado"; no field `arquivo` 400; an extension (as sent)
// that is not allowed `mensagem` "extensão de arquivo não permitido".
std::optional<http::Resposta> recusaUpload(const http::Requisicao& req, const ConfigArquivos& cfg);
// The answer to another user than the local one: as for uploads off.
http::Resposta recusaUploadNaoAutorizado();

// POST "arquivo_upload/", multipart field `arquivo` (demonstration mode,
// recusaUpload and the local-user test are the route table's): stores the
// upload.
http::Resposta serve_arquivos_upload(const http::Requisicao& req, const ConfigArquivos& cfg);

// Serves (GET, POST) or consumes (DELETE) the file `arquivopath` of `pasta`,
// falling back to its "arquivos_fixos" subfolder.
http::Resposta serve_arquivos_json_base(const http::Requisicao& req, std::string_view arquivopath,
                                        const std::filesystem::path& pasta);

// Route "arquivos_json/<arquivopath>" on the user files folder.
http::Resposta serve_arquivos_json(const http::Requisicao& req, const ConfigArquivos& cfg);

// Routes "baixar_arquivo/<arquivopath>" on the downloads folder.
http::Resposta baixar_arquivo_r(const http::Requisicao& req, const ConfigArquivos& cfg);

// The check of "abrir_arquivo" before the local-user test: 400 "Solicitação
// não autorizada" when opening is off (-D) or the body is not a JSON list
// whose first element is a text.
std::optional<http::Resposta> recusaAbrirArquivo(const http::Requisicao& req,
                                                 const ConfigArquivos& cfg);
// The answer to another user than the local one: prints
// "serve_abrirArquivoLocal: " and the name, then "operação negada. " and the
// client's address, and answers `retorno` false, "Operação não autorizada,".
http::Resposta recusaAbrirNaoLocal(const http::Requisicao& req);

// POST "abrir_arquivo", body a JSON list whose first element is a file name
// (recusaAbrirArquivo and the local-user test are the route table's): opens
// the file; answers `retorno` and `mensagem`.
http::Resposta serve_abrirArquivoLocal(const http::Requisicao& req, const ConfigArquivos& cfg);

}  // namespace arquivos
