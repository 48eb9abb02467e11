#include "web/arquivos_usuario.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "comum/texto.hpp"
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
  return !nome.empty() && nome != "." && nome != ".." &&
         nome.find_first_of("/\\") == std::string_view::npos &&
         nome.find('\0') == std::string_view::npos;
}

bool temParteDePasta(std::string_view nome) {
  return nome.find('/') != std::string_view::npos || nome.find('\\') != std::string_view::npos;
}

bool arquivoRegular(const fs::path& caminho) {
  std::error_code ec;
  return fs::is_regular_file(caminho, ec);
}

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

void escreveTextoAscii(std::string& out, const std::string& s) {
  out += '"';
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  char buf[8];
  for (int32_t i = 0; i < u.length(); ++i) {
    char16_t c = u.charAt(i);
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
        } else {
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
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

Resposta respostaMensagem(const std::string& mensagem) {
  return Resposta::comJson(json{{"mensagem", mensagem}});
}

// The user files folder must exist before anything is stored in it.
void criaPasta(const fs::path& pasta) {
  std::error_code ec;
  fs::create_directories(pasta, ec);
}

}  // namespace

std::string nomeArquivoSeguro(std::string_view nome, Sistema sistema) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  std::string ascii;
  if (U_SUCCESS(status)) {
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

std::optional<fs::path> nomeArquivoNovo(const fs::path& nome) {
  std::string ext = extensao(nome.filename().string());
  std::string semExt = nome.string().substr(0, nome.string().size() - ext.size());
  for (int n = 0; n < 100; ++n) {
    std::string candidato = nome.string();
    if (n > 0) {
      char contador[8];
      std::snprintf(contador, sizeof contador, "%04d", n);
      candidato = semExt + contador + ext;
    }
    int fd = ::open(candidato.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return fs::path(candidato);
    }
    if (errno != EEXIST) {
      return std::nullopt;
    }
  }
  std::cout << "algo errado em nomeArquivoNovo" << std::endl;
  return std::nullopt;
}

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

bool gravaArquivo(const fs::path& destino, std::string_view conteudo) {
  fs::path temporario = destino.parent_path() / ("." + destino.filename().string() + "." +
                                                 texto::tokenAleatorio() + ".tmp");
  int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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
  if (!ok || ::rename(temporario.c_str(), destino.c_str()) != 0) {
    ::unlink(temporario.c_str());
    return false;
  }
  return true;
}

std::string disposicaoConteudo(std::string_view tipo, std::string_view nome) {
  bool simples = !nome.empty() && std::all_of(nome.begin(), nome.end(), [](char c) {
    return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\' && c != '%';
  });
  std::string r(tipo);
  if (simples) {
    return r + "; filename=\"" + std::string(nome) + "\"";
  }
  std::string reserva;
  std::string codificado;
  static const char* hex = "0123456789ABCDEF";
  for (char c : nome) {
    auto u = static_cast<unsigned char>(c);
    reserva += (u >= 0x20 && u <= 0x7e && c != '"' && c != '\\' && c != '%') ? c : '_';
    if (std::isalnum(u) || std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos) {
      codificado += c;
    } else {
      codificado += '%';
      codificado += hex[u >> 4];
      codificado += hex[u & 15];
    }
  }
  return r + "; filename=\"" + reserva + "\"; filename*=UTF-8''" + codificado;
}

std::string decodificaUrl(std::string_view texto) {
  return texto::decodificaPercentual(texto, false);
}

fs::path pastaDoPrograma() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return fs::current_path();
  }
  return exe.parent_path();
}

bool abreComAplicativoPadrao(const fs::path& caminho) {
#ifdef __APPLE__
  const char* abridor = "open";
#else
  const char* abridor = "xdg-open";
#endif
  std::string arquivo = caminho.string();
  std::array<char*, 3> argv = {const_cast<char*>(abridor), arquivo.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, abridor, nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  std::thread([pid] {
    int estado = 0;
    ::waitpid(pid, &estado, 0);
  }).detach();
  return true;
}

ConfigArquivos configArquivos(std::string_view pasta_arquivos, const fs::path& pastaPrograma,
                              bool bDemo, bool bArquivosDownload) {
  ConfigArquivos cfg;
  fs::path pasta(pasta_arquivos.empty() ? std::string_view("arquivos") : pasta_arquivos);
  cfg.local_file_dir = pasta.is_absolute() ? pasta : pastaPrograma / pasta;
  cfg.local_file_dir_baixar = cfg.local_file_dir / kpasta_arquivos_baixar;
  cfg.bDemo = bDemo;
  cfg.bArquivosDownload = bArquivosDownload;
  return cfg;
}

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
  if (!contem(kExtensaoDeArquivosPermitidos, texto::minusculasAscii(extensao(caminho.string())))) {
    return std::nullopt;
  }
  return caminho.string();
}

namespace {

// The file of form field `arquivo`; nullptr when there is none.
const http::ArquivoEnviado* arquivoDoCampo(const Requisicao& req) {
  auto it = std::find_if(req.arquivos.begin(), req.arquivos.end(),
                         [](const http::ArquivoEnviado& a) { return a.campo == "arquivo"; });
  return it == req.arquivos.end() ? nullptr : &*it;
}

// The first element of the posted JSON list, when it is a text.
std::optional<std::string> nomeParaAbrir(const Requisicao& req) {
  std::optional<json> lista = req.corpoJson();
  if (!lista || !lista->is_array() || lista->empty() || !(*lista)[0].is_string()) {
    return std::nullopt;
  }
  return (*lista)[0].get<std::string>();
}

}  // namespace

Resposta recusaDemo() { return respostaMensagem(kMsgDemo); }

Resposta serve_arquivos_json_upload(const Requisicao& req, const ConfigArquivos& cfg) {
  auto segmento = req.parametros.find("nomeArquivo");
  std::string nome = nomeArquivoSeguro(
      decodificaUrl(segmento == req.parametros.end() ? std::string() : segmento->second));
  std::optional<json> dados = req.corpoJson();
  if (!dados) {
    return Resposta::texto("JSON inválido na requisição", 400);
  }
  if (dados->is_object() && dados->contains("no") && (*dados)["no"].is_array() &&
      (*dados)["no"].size() > kMaximoNosGrafoSalvo) {
    return respostaMensagem("O arquivo é muito grande e não foi salvo");
  }
  bool local = pagina::usuarioLocal(req);
  criaPasta(cfg.local_file_dir);
  fs::path destino;
  if (req.arg("reescreve").value_or("") == "S") {
    std::string naoEncontrado = "O arquivo " + nome + " não foi encontrado no servidor.";
    if (!local && !nomeFormaToken(nome)) {
      return respostaMensagem(naoEncontrado);
    }
    if (!nomeSemPasta(nome) || !arquivoRegular(cfg.local_file_dir / nome)) {
      return respostaMensagem(naoEncontrado);
    }
    destino = cfg.local_file_dir / nome;
  } else if (local) {
    std::optional<fs::path> livre = nomeArquivoNovo(cfg.local_file_dir / (nome + ".json"));
    if (!livre) {
      return respostaMensagem("Não foi possível escolher um nome livre para o arquivo " + nome);
    }
    destino = *livre;
  } else {
    std::optional<fs::path> livre;
    for (int tentativa = 0; tentativa < 3 && !livre; ++tentativa) {
      fs::path candidato = cfg.local_file_dir / (nome + "." + texto::tokenAleatorio() + ".json");
      int fd = ::open(candidato.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        ::close(fd);
        livre = candidato;
      }
    }
    if (!livre) {
      return respostaMensagem("Não foi possível escolher um nome livre para o arquivo " + nome);
    }
    destino = *livre;
  }
  if (!gravaArquivo(destino, jsonParaArquivo(*dados))) {
    return Resposta::texto("Erro ao gravar o arquivo", 500);
  }
  return Resposta::comJson(json{{"nomeArquivoServidor", destino.filename().string()}});
}

Resposta recusaUploadNaoAutorizado() {
  return Resposta::comJson(
      json{{"nomeArquivoServidor", ""}, {"mensagem", "salvamento de arquivo não autorizado"}});
}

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
  std::string nome = nomeArquivoSeguro(arquivo->nomeArquivo);
  if (!nomeSemPasta(nome)) {
    return respostaMensagem("extensão de arquivo não permitido");
  }
  criaPasta(cfg.local_file_dir);
  std::optional<fs::path> destino = nomeArquivoNovo(cfg.local_file_dir / nome);
  if (!destino) {
    return respostaMensagem("Não foi possível escolher um nome livre para o arquivo " + nome);
  }
  if (!gravaArquivo(*destino, arquivo->conteudo)) {
    return Resposta::texto("Erro ao gravar o arquivo", 500);
  }
  return Resposta::comJson(json{{"nomeArquivoServidor", destino->filename().string()}});
}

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
    std::optional<std::string> conteudo =
        arquivoRegular(caminho) ? texto::leArquivo(caminho) : std::nullopt;
    if (!conteudo) {
      return Resposta::texto(kMsgNaoLocalizado, 400);
    }
    if (ext == ".json") {
      std::error_code ec;
      fs::remove(caminho, ec);
    }
    Resposta r = Resposta::texto(std::move(*conteudo), 200, "application/json");
    r.cabecalhos.emplace_back("Content-Disposition", disposicaoConteudo("inline", arquivopath));
    return r;
  }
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

Resposta recusaAbrirNaoLocal(const Requisicao& req) {
  std::cout << "serve_abrirArquivoLocal: " << nomeParaAbrir(req).value_or("") << std::endl;
  std::cout << "operação negada. " << req.enderecoRemoto << std::endl;
  return Resposta::comJson(json{{"retorno", false}, {"mensagem", "Operação não autorizada,"}});
}

Resposta serve_abrirArquivoLocal(const Requisicao& req, const ConfigArquivos& cfg) {
  std::optional<std::string> nomePosto = nomeParaAbrir(req);
  if (!nomePosto) {
    return Resposta::texto(kMsgNaoAutorizada, 400);
  }
  const std::string& nome = *nomePosto;
  bool comPasta = temParteDePasta(nome);
  fs::path caminho = comPasta ? fs::path(nome) : cfg.local_file_dir / nome;
  std::cout << "serve_abrirArquivoLocal: " << caminho.string() << std::endl;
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
  if (!cfg.abreArquivo || !cfg.abreArquivo(caminho)) {
    return Resposta::comJson(
        json{{"retorno", false}, {"mensagem", "Não foi possível abrir o arquivo,"}});
  }
  return Resposta::comJson(json{{"retorno", true}, {"mensagem", "Arquivo aberto,"}});
}

}  // namespace arquivos
