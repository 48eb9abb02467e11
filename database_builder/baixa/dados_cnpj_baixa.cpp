#include "baixa/dados_cnpj_baixa.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "baixa/transferencias.hpp"
#include "comum/json_limitado.hpp"
#include "configura/configura.hpp"
#include "saida/programas.hpp"
#include "saida/saida.hpp"

namespace fs = std::filesystem;

namespace dados_cnpj_baixa {

namespace {

const char* const kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Windows; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/103.0.5060.114 Safari/537.36";
// The update-path document is a small flat object.
constexpr size_t kMaxDocumento = 64 * 1024;
constexpr int kProfundidadeDocumento = 4;
constexpr long kLimiteDocumentoSegundos = 30;

// Ends of the names of the dump's members, as they come out of the archives.
const char* const kFinsDeMembros[] = {".CNAECSV",  ".MOTICSV",  ".MUNICCSV",
                                      ".NATJUCSV", ".PAISCSV",  ".QUALSCSV",
                                      ".EMPRECSV", ".ESTABELE", ".SOCIOCSV"};
const char* const kMeioDeMembroSimples = ".SIMPLES.CSV.";
// The databases that the parts build, their work names, and SQLite's files beside each.
const char* const kBases[] = {"cnpj.db", "vorsa.db", "vorsa_search.db", "cnpj_links_ete.db"};
const char* const kFinsDeTrabalho[] = {"", ".parcial"};
const char* const kBaseDeTrabalhoLinks = "cnpj_links_ete.db.tmp.db";
const char* const kFinsSqlite[] = {"", "-journal", "-wal", "-shm"};

struct Corpo {
  std::string texto;
};

size_t acumula(char* p, size_t t, size_t n, void* destino) {
  auto* c = static_cast<Corpo*>(destino);
  if (c->texto.size() + t * n > kMaxDocumento) {
    return 0;
  }
  c->texto.append(p, t * n);
  return t * n;
}

// The path with which the program was started.
std::string caminhoDoPrograma() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string primeiro;
  std::getline(f, primeiro, '\0');
  return primeiro;
}

// GET of the update-path document; empty values when none was obtained.
nlohmann::json leCaminhoSiteVorsa(const Ambiente& a) {
  nlohmann::json vazio = {
      {"anoMes", ""}, {"urlBaseArquivosDoMes", ""}, {"urlPaginaDownloadMeses", ""}};
  if (a.siteVorsa.empty()) {
    return vazio;
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) {
    return vazio;
  }
  Corpo corpo;
  std::string url = a.siteVorsa + "/demo/caminho_base_cnpj";
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c.get(), CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, acumula);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &corpo);
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, kLimiteDocumentoSegundos);
  CURLcode rc = curl_easy_perform(c.get());
  long status = 0;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK) {
    return vazio;
  }
  if (status != 200) {
    saida::mostra("Request failed with status code:", status);
    saida::mostra("Response text:", corpo.texto);
    return vazio;
  }
  json_limitado::Leitura j = json_limitado::le(corpo.texto, kProfundidadeDocumento);
  return j.falha == json_limitado::Falha::nenhuma ? j.valor : vazio;
}

std::string textoDe(const nlohmann::json& j, const char* chave) {
  if (!j.is_object() || !j.contains(chave) || !j[chave].is_string()) {
    return "";
  }
  return j[chave].get<std::string>();
}

bool terminaCom(const std::string& s, const std::string& fim) {
  return s.size() >= fim.size() && s.compare(s.size() - fim.size(), fim.size(), fim) == 0;
}

std::vector<fs::path> zipsDaPasta(const fs::path& pasta) {
  std::vector<fs::path> r;
  std::error_code e;
  for (fs::directory_iterator it(pasta, e), fim; !e && it != fim; it.increment(e)) {
    if (it->is_regular_file() && terminaCom(it->path().filename().string(), ".zip")) {
      r.push_back(it->path());
    }
  }
  std::sort(r.begin(), r.end());
  return r;
}

// A file of the data folder that this program makes: an extracted member of
// the dump, a database, a database's work name, or SQLite's file beside one.
bool feitoPeloPrograma(const std::string& nome) {
  for (const char* fim : kFinsDeMembros) {
    if (terminaCom(nome, fim)) {
      return true;
    }
  }
  if (nome.find(kMeioDeMembroSimples) != std::string::npos) {
    return true;
  }
  for (const char* sqlite : kFinsSqlite) {
    if (nome == std::string(kBaseDeTrabalhoLinks) + sqlite) {
      return true;
    }
    for (const char* base : kBases) {
      for (const char* trabalho : kFinsDeTrabalho) {
        if (nome == std::string(base) + trabalho + sqlite) {
          return true;
        }
      }
    }
  }
  return false;
}

// The files of both folders that this program makes or fetches: in the data
// folder those of feitoPeloPrograma, in the zip folder the dump's archives
// and their work files. Each folder sorted.
std::vector<fs::path> arquivosDoPrograma(const fs::path& pastaCnpj, const fs::path& pastaZip) {
  std::vector<fs::path> dados;
  std::error_code e;
  for (fs::directory_iterator it(pastaCnpj, e), fim; !e && it != fim; it.increment(e)) {
    if (!it->is_directory() && feitoPeloPrograma(it->path().filename().string())) {
      dados.push_back(it->path());
    }
  }
  std::sort(dados.begin(), dados.end());
  std::set<std::string> doDump;
  for (const std::string& n : nomesArquivos(false)) {
    doDump.insert(n);
    doDump.insert(n + ".part");
  }
  std::vector<fs::path> zips;
  for (fs::directory_iterator it(pastaZip, e), fim; !e && it != fim; it.increment(e)) {
    if (!it->is_directory() && doDump.count(it->path().filename().string())) {
      zips.push_back(it->path());
    }
  }
  std::sort(zips.begin(), zips.end());
  dados.insert(dados.end(), zips.begin(), zips.end());
  return dados;
}

void requisitos(const fs::path& pastaCnpj, const fs::path& pastaZip) {
  for (const fs::path& p : {pastaCnpj, pastaZip}) {
    if (!fs::is_directory(p)) {
      fs::create_directory(p);
    }
  }
  std::vector<fs::path> existentes = arquivosDoPrograma(pastaCnpj, pastaZip);
  if (existentes.empty()) {
    return;
  }
  saida::mostra("Os seguintes arquivos já estão nas pastas:");
  for (const fs::path& p : existentes) {
    saida::mostra(p.string());
  }
  std::string r = saida::pergunta(
      "Há arquivos nas pastas " + pastaCnpj.string() + " e " + pastaZip.string() +
      "?\n\nATENÇÃO: SE FOR EXECUTAR APENAS ALGUMA PARTE DO PROGRAMA, NÃO SELECIONE ESTA OPÇÃO, "
      "APAGUE MANUALMENTE. \nNÃO SERÁ POSSÍVEL REVERTER!!!!\nDeseja APAGAR OS ARQUIVOS(y/n)??");
  if (r == "y" || r == "Y") {
    for (const fs::path& p : existentes) {
      saida::mostra("Apagando arquivo " + p.string());
      fs::remove(p);
    }
    return;
  }
  r = saida::pergunta(
      "CONTINUAR com os arquivos já existentes? Se o download dos arquivos do portal de dados "
      "abertos não foi concluída, serão baixados apenas os arquivos que faltam. Deseja prosseguir "
      "(y/n)?");
  if (r != "y" && r != "Y") {
    saida::para(1);
  }
}

bool mesValido(const std::string& m) {
  if (m.size() != 7 || m[4] != '-') {
    return false;
  }
  for (size_t i : {0, 1, 2, 3, 5, 6}) {
    if (m[i] < '0' || m[i] > '9') {
      return false;
    }
  }
  return true;
}

std::string semEspacos(std::string s) {
  const char* espacos = " \t\r\n";
  size_t a = s.find_first_not_of(espacos);
  if (a == std::string::npos) {
    return "";
  }
  return s.substr(a, s.find_last_not_of(espacos) - a + 1);
}

// The value of `chave` in a query text ("a=1&dir=/x#y"), percent-decoded.
bool valorDaConsulta(const std::string& consulta, const std::string& chave, std::string& valor) {
  std::string q = consulta.substr(0, consulta.find('#'));
  for (size_t ini = 0; ini <= q.size();) {
    size_t fim = q.find('&', ini);
    std::string par = q.substr(ini, fim == std::string::npos ? std::string::npos : fim - ini);
    if (par.rfind(chave + "=", 0) == 0) {
      std::string codificado = par.substr(chave.size() + 1);
      int n = 0;
      char* t =
          curl_easy_unescape(nullptr, codificado.c_str(), static_cast<int>(codificado.size()), &n);
      if (!t) {
        return false;
      }
      valor.assign(t, static_cast<size_t>(n));
      curl_free(t);
      return true;
    }
    if (fim == std::string::npos) {
      break;
    }
    ini = fim + 1;
  }
  return false;
}

// A folder path written for a URL: each segment percent-encoded.
std::string caminhoParaUrl(const std::string& caminho) {
  std::string r;
  for (size_t ini = 0; ini <= caminho.size();) {
    size_t fim = caminho.find('/', ini);
    std::string seg = caminho.substr(ini, fim == std::string::npos ? std::string::npos : fim - ini);
    char* t = curl_easy_escape(nullptr, seg.c_str(), static_cast<int>(seg.size()));
    r += t ? t : "";
    curl_free(t);
    if (fim == std::string::npos) {
      break;
    }
    r += '/';
    ini = fim + 1;
  }
  return r;
}

}  // namespace

Ambiente ambientePadrao() {
  const configura::Configuracao& cfg = configura::configuracao();
  Ambiente a;
  a.siteVorsa = cfg.url_site_vorsa;
  a.servidorArquivos = cfg.url_servidor_arquivos;
  a.paginaDadosAbertos = cfg.url_portal_dados;
  a.abreNavegador = programas::abreNavegador;
  a.simultaneos = cfg.downloads_simultaneos;
  a.limiteSemProgresso = cfg.tempo_limite_download;
  return a;
}

std::vector<std::string> nomesArquivos(bool teste) {
  std::vector<std::string> n = {"Cnaes.zip",     "Motivos.zip", "Municipios.zip",
                                "Naturezas.zip", "Paises.zip",  "Qualificacoes.zip",
                                "Simples.zip"};
  for (const char* k : {"Empresas", "Estabelecimentos", "Socios"}) {
    if (teste) {
      n.push_back(std::string(k) + "9.zip");
      continue;
    }
    for (int i = 0; i < 10; ++i) {
      n.push_back(k + std::to_string(i) + ".zip");
    }
  }
  return n;
}

std::string pastaDoMes(const std::string& servidorArquivos, const std::string& pagina,
                       std::string& anoMes) {
  const std::string texto = semEspacos(pagina);
  const size_t q = texto.find('?');
  std::string antes = texto.substr(0, q);
  std::string id = antes.substr(antes.rfind('/') == std::string::npos ? 0 : antes.rfind('/') + 1);
  std::string dir;
  if (q == std::string::npos || !valorDaConsulta(texto.substr(q + 1), "dir", dir)) {
    throw std::runtime_error("Não encontrou pasta de ano-mês");
  }
  while (!dir.empty() && dir.back() == '/') {
    dir.pop_back();
  }
  if (dir.empty() || dir[0] != '/') {
    dir.insert(dir.begin(), '/');
  }
  anoMes = dir.substr(dir.rfind('/') + 1);
  if (!mesValido(anoMes)) {
    throw std::runtime_error("Não encontrou pasta de ano-mês");
  }
  return servidorArquivos + "/public.php/dav/files/" + caminhoParaUrl(id) + caminhoParaUrl(dir) +
         "/";
}

void executa() { executa(ambientePadrao()); }

void executa(const Ambiente& a) {
  const configura::Configuracao& cfg = configura::configuracao();
  fs::path pastaCnpj = cfg.pasta_cnpj;
  fs::path pastaZip = cfg.pasta_zip;
  requisitos(pastaCnpj, pastaZip);
  std::string programa = caminhoDoPrograma();
  saida::mostra(saida::agora(), "Início de " + programa + ":");

  std::set<std::string> jaBaixados;
  for (const fs::path& z : zipsDaPasta(pastaZip)) {
    jaBaixados.insert(z.filename().string());
  }

  nlohmann::json doc = leCaminhoSiteVorsa(a);
  std::string anoMes = textoDe(doc, "anoMes");
  std::string urlPasta = textoDe(doc, "urlBaseArquivosDoMes");
  if (anoMes.empty() || urlPasta.empty()) {
    saida::mostra("Será aberto a página de dados abertos no navegador, " + a.paginaDadosAbertos);
    saida::mostra(
        "Nessa página\nClique em RECURSOS, depois em\nINSCRIÇÕES NO CNPJ no botão "
        "\"Acessar Recurso\"");
    saida::mostra("Clique no mês desejado e \nCopie a URL na barra do navegador, algo como " +
                  a.servidorArquivos +
                  "/index.php/s/gn672Ad4CF8N6TK?dir=/Dados/Cadastros/CNPJ/2026-01");
    if (a.abreNavegador) {
      a.abreNavegador(a.paginaDadosAbertos);
    }
    std::string pagina = saida::perguntaTexto(
        "Cole a url da página do mês com os dados desejados e pressione Enter: ");
    if (pagina.empty()) {
      saida::para(0);
    }
    urlPasta = pastaDoMes(a.servidorArquivos, pagina, anoMes);
  }
  saida::mostra("anoMes mais recente:", anoMes);
  saida::mostra("url para baixar: " + urlPasta);

  if (cfg.btesteDownload) {
    saida::mostra("MODO DE TESTE. Apenas alguns arquivos serão baixados para testar a rotina.");
  }
  std::vector<std::string> nomes = nomesArquivos(cfg.btesteDownload);
  std::string lista;
  for (const std::string& n : nomes) {
    lista += (lista.empty() ? "" : ", ") + n;
  }
  saida::mostra("O script irá baixar os arquivos " + lista + " da url " + urlPasta);
  saida::mostra(saida::agora(), "Início do Download dos arquivos...");

  std::vector<Item> itens;
  for (const std::string& n : nomes) {
    std::string url = urlPasta + n;
    std::string nome = url.substr(url.rfind('/') + 1);
    bool presente = jaBaixados.count(nome) > 0;
    if (presente) {
      saida::mostra("Não irá baixar " + nome);
    }
    itens.push_back({url, pastaZip / nome, presente});
  }
  OpcoesTransferencias opcoes;
  opcoes.simultaneos = a.simultaneos;
  opcoes.limiteSemProgresso = a.limiteSemProgresso;
  opcoes.espera = a.esperaEntreTentativas;
  opcoes.cabecalhos = {std::string("User-Agent: ") + kUserAgent, "Accept: */*"};
  Observador observador;
  observador.mensagem = [](const std::string& m) { saida::mostra(m); };
  observador.progresso = [](const std::string& t, bool fim) { saida::progresso(t, fim); };
  std::vector<Desfecho> desfechos = transfere(itens, opcoes, observador);

  saida::mostra("\n\n" + saida::agora(), "Finalizou " + programa + "!!!");
  saida::mostra("A pasta " + pastaZip.string() + " tem " +
                std::to_string(zipsDaPasta(pastaZip).size()) + " arquivos.");
  std::string faltam;
  for (size_t i = 0; i < itens.size(); ++i) {
    if (desfechos[i].ok) {
      continue;
    }
    const Item& item = itens[i];
    std::string nome = item.destino.filename().string();
    if (item.presente) {
      saida::mostra("O arquivo " + item.destino.string() +
                    " já estava na pasta, mas não é um zip válido (" + desfechos[i].erro +
                    "). Apague-o e rode esta parte novamente.");
    } else {
      saida::mostra("Falhou o download de " + nome + ": " + desfechos[i].erro);
    }
    faltam += (faltam.empty() ? "" : ", ") + nome;
  }
  if (!faltam.empty()) {
    throw std::runtime_error("Download incompleto na pasta " + pastaZip.string() + ": " + faltam);
  }
}

}  // namespace dados_cnpj_baixa
