/*
 * Fills the zip folder with the archives of one month. executa first lets requisitos create the
 * folders and delete or keep what they hold, then lists the archives left, gets the month folder's
 * address from the server document or from a page the user pastes, and has a few threads work
 * through one queue of missing files. The listing must come after requisitos, which may delete
 * those files. A failed transfer leaves no archive under its final name, so a later run that keeps
 * the existing files queues it again.
 */
#include "dados_cnpj_baixa.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>

#include "configura.hpp"
#include "formulario_web.hpp"
#include "saida.hpp"

namespace fs = std::filesystem;

namespace dados_cnpj_baixa {

namespace {

constexpr int kTransferenciasSimultaneas = 5;
const char* const kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Windows; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/103.0.5060.114 Safari/537.36";

// libcurl calls this once per received piece, so the body is built by appending. Returning any
// count other than t * n would make it abort the transfer.
size_t acumula(char* p, size_t t, size_t n, void* destino) {
  static_cast<std::string*>(destino)->append(p, t * n);
  return t * n;
}

// fwrite counts items, hence the multiplication back to bytes. A short write, as on a full disk,
// returns less than libcurl handed over; the transfer then ends in an error and baixa discards the
// file.
size_t gravaArquivo(char* p, size_t t, size_t n, void* destino) {
  return std::fwrite(p, t, n, static_cast<std::FILE*>(destino)) * t;
}

// The path with which the program was started.
std::string caminhoDoPrograma() {
  // The kernel separates the arguments in this file with NUL bytes, so reading up to the first one
  // gives the program's path, spaces included. If the file cannot be opened the result is empty.
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string primeiro;
  std::getline(f, primeiro, '\0');
  return primeiro;
}

// GET of the update-path document; empty values when none was obtained.
nlohmann::json leCaminhoSiteVorsa(const Ambiente& a) {
  nlohmann::json vazio = {
      {"anoMes", ""}, {"urlBaseArquivosDoMes", ""}, {"urlPaginaDownloadMeses", ""}};
  CURL* c = curl_easy_init();
  if (!c) {
    return vazio;
  }
  std::string corpo;
  std::string url = a.siteVorsa + "/demo/caminho_base_cnpj";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, acumula);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &corpo);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(c);
  // Without a completed transfer there is no status worth showing, so this case returns quietly; a
  // reply other than 200 is shown to the user first.
  if (rc != CURLE_OK) {
    return vazio;
  }
  if (status != 200) {
    saida::mostra("Request failed with status code:", status);
    saida::mostra("Response text:", corpo);
    return vazio;
  }
  // The last argument turns parse exceptions off, so malformed text yields a discarded value and
  // is replaced by `vazio`. Valid JSON of another shape passes through and is handled by textoDe.
  nlohmann::json j = nlohmann::json::parse(corpo, nullptr, false);
  return j.is_discarded() ? vazio : j;
}

std::string textoDe(const nlohmann::json& j, const char* chave) {
  // The order matters: operator[] on a const object must not be given a missing key, so contains
  // has to be asked first.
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
  // The error_code forms make a missing or unreadable folder give an empty or shorter list instead
  // of an exception. The result is sorted because directory order is unspecified.
  for (fs::directory_iterator it(pasta, e), fim; !e && it != fim; it.increment(e)) {
    if (it->is_regular_file() && terminaCom(it->path().filename().string(), ".zip")) {
      r.push_back(it->path());
    }
  }
  std::sort(r.begin(), r.end());
  return r;
}

void requisitos(const fs::path& pastaCnpj, const fs::path& pastaZip) {
  for (const fs::path& p : {pastaCnpj, pastaZip}) {
    if (!fs::is_directory(p)) {
      // Creates only the last level of the path; if its parent does not exist this throws.
      fs::create_directory(p);
    }
  }
  std::vector<fs::path> existentes;
  for (const auto& e : fs::directory_iterator(pastaCnpj)) {
    // In the data folder only files with a '.' in their name are listed, and so offered for
    // deletion; the zip folder contributes just its ".zip" files.
    if (e.is_regular_file() && e.path().filename().string().find('.') != std::string::npos) {
      existentes.push_back(e.path());
    }
  }
  std::sort(existentes.begin(), existentes.end());
  for (const fs::path& z : zipsDaPasta(pastaZip)) {
    existentes.push_back(z);
  }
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
  // Anything but y or Y keeps the files and leads to the second question, where anything but y or
  // Y stops the run with status 1.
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

// Downloads one file into `destino`; a failed transfer leaves nothing.
void baixa(const std::string& url, const fs::path& destino, long limite) {
  // Data goes to a name such as "Simples.zip.parcial", which zipsDaPasta does not match, so an
  // interrupted transfer is not mistaken for a finished archive. Opening with "wb" empties any
  // leftover of that name.
  fs::path parcial = destino.string() + ".parcial";
  std::FILE* f = std::fopen(parcial.c_str(), "wb");
  if (!f) {
    return;
  }
  CURL* c = curl_easy_init();
  curl_slist* cabecalhos =
      curl_slist_append(nullptr, (std::string("User-Agent: ") + kUserAgent).c_str());
  cabecalhos = curl_slist_append(cabecalhos, "Accept: */*");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, gravaArquivo);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, f);
  // Without this an error reply such as 404 would count as success and its page would be saved as
  // the archive.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, limite);
  CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(cabecalhos);
  curl_easy_cleanup(c);
  // fclose stands first so that the file is closed even when the transfer failed. Its result
  // counts because buffered bytes may only reach the disk here.
  bool ok = std::fclose(f) == 0 && rc == CURLE_OK;
  std::error_code e;
  if (ok) {
    fs::rename(parcial, destino, e);
  } else {
    fs::remove(parcial, e);
  }
}

// Tests only the shape dddd-dd of the first seven characters; the month's range and whatever
// follows are not examined.
bool mesValido(const std::string& m) {
  if (m.size() < 7) {
    return false;
  }
  for (int i : {0, 1, 2, 3, 5, 6}) {
    if (m[static_cast<size_t>(i)] < '0' || m[static_cast<size_t>(i)] > '9') {
      return false;
    }
  }
  return m[4] == '-';
}

}  // namespace

Ambiente ambientePadrao() {
  Ambiente a;
  a.siteVorsa = "https://www.quelmor.org";
  a.servidorArquivos = "https://arquivos.receitafederal.gov.br";
  a.paginaDadosAbertos =
      "https://dados.gov.br/dados/conjuntos-dados/cadastro-nacional-da-pessoa-juridica---cnpj";
  a.abreNavegador = formulario_web::abreNavegador;
  return a;
}

// Seven fixed names plus three groups of ten parts make 37; in test mode each group gives only its
// part 9, so 7 + 3 = 10.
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
  // The query is cut off first because it contains a '/' of its own. With S as the server,
  // "S/index.php/s/AbC?dir=/2026-01" gives id "AbC" and anoMes "2026-01", and the result is
  // "S/public.php/dav/files/AbC/2026-01/". The final '/' is needed because executa appends the
  // archive name directly.
  std::string antes = pagina.substr(0, pagina.find('?'));
  std::string id = antes.substr(antes.rfind('/') == std::string::npos ? 0 : antes.rfind('/') + 1);
  anoMes = pagina.substr(pagina.rfind('/') == std::string::npos ? 0 : pagina.rfind('/') + 1);
  if (!mesValido(anoMes)) {
    throw std::runtime_error("Não encontrou pasta de ano-mês");
  }
  return servidorArquivos + "/public.php/dav/files/" + id + "/" + anoMes + "/";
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

  // This runs before the threads start, so the global setup that libcurl does on a first
  // curl_easy_init happens on a single thread.
  nlohmann::json doc = leCaminhoSiteVorsa(a);
  std::string anoMes = textoDe(doc, "anoMes");
  std::string urlPasta = textoDe(doc, "urlBaseArquivosDoMes");
  // Both values are needed; if either is empty the user is asked, and pastaDoMes then replaces
  // both.
  if (anoMes.empty() || urlPasta.empty()) {
    saida::mostra("Será aberto a página de dados abertos no navegador, " + a.paginaDadosAbertos);
    saida::mostra(
        "Nessa página\nClique em RECURSOS, depois em\nINSCRIÇÕES NO CNPJ no botão "
        "\"Acessar Recurso\"");
    saida::mostra("Clique no mês desejado e \nCopie a URL na barra do navegador, algo como " +
                  a.servidorArquivos + "/index.php/s/XXXXXXXXXXXXXXX?dir=/2026-01");
    // Calling an empty std::function would throw, so an Ambiente without a browser opener just
    // skips this step.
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

  std::vector<std::string> fila;
  for (const std::string& n : nomes) {
    std::string url = urlPasta + n;
    std::string nome = url.substr(url.rfind('/') + 1);
    if (jaBaixados.count(nome)) {
      saida::mostra("Não irá baixar " + nome);
      continue;
    }
    fila.push_back(url);
  }
  std::atomic<size_t> proximo{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kTransferenciasSimultaneas; ++i) {
    threads.emplace_back([&] {
      // proximo++ hands each index to exactly one thread, and a thread stops once its index
      // reaches the end. The queue is not changed after the threads start, so it needs no lock;
      // when it is empty they finish at once.
      for (size_t k = proximo++; k < fila.size(); k = proximo++) {
        const std::string& url = fila[k];
        baixa(url, pastaZip / url.substr(url.rfind('/') + 1), a.limiteSegundos);
      }
    });
  }
  // The threads use fila, proximo and pastaZip by reference, so all must end before these go out
  // of scope.
  for (auto& t : threads) {
    t.join();
  }
  saida::mostra("\n\n" + saida::agora(), "Finalizou " + programa + "!!!");
  // Counts every archive now in the folder, including those kept from earlier runs, not just this
  // run's downloads.
  saida::mostra("A pasta " + pastaZip.string() + " tem " +
                std::to_string(zipsDaPasta(pastaZip).size()) + " arquivos.");
}

}  // namespace dados_cnpj_baixa
