/*
 * Runs the download step from start to finish: it settles what happens to files left by earlier
 * runs, finds the month's folder, lists the archives, hands the list to transfere and reports what
 * failed. The folders and the test flag come from configura::configuracao(), while the addresses
 * and limits travel in an Ambiente that the caller may supply. Item and Desfecho are matched by
 * index, so their order must hold from itensDoMes to relataFalhas. Failed archives are reported
 * after all the transfers have ended, in one exception that names them together.
 */
#include "baixa/dados_cnpj_baixa.hpp"

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "baixa/arquivos_do_programa.hpp"
#include "baixa/mes_do_dump.hpp"
#include "baixa/transferencias.hpp"
#include "bases/arquivos_zip.hpp"
#include "configura/configura.hpp"
#include "saida/programas.hpp"
#include "saida/saida.hpp"

namespace fs = std::filesystem;

namespace dados_cnpj_baixa {

namespace {

const char* const kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Windows; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/103.0.5060.114 Safari/537.36";

// The path with which the program was started.
std::string caminhoDoPrograma() {
  // The kernel separates the arguments with NUL bytes, so reading up to the first one gives
  // argv[0]. If the file cannot be opened, the text stays empty.
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string primeiro;
  std::getline(f, primeiro, '\0');
  return primeiro;
}

// Makes the folders; when they hold files of the program, deletes them or
// goes on with them as the user answers, or stops the run.
void requisitos(const fs::path& pastaCnpj, const fs::path& pastaZip) {
  for (const fs::path& p : {pastaCnpj, pastaZip}) {
    if (!fs::is_directory(p)) {
      // Makes one level only: when the parent folder is missing this throws, before the user is
      // asked anything.
      fs::create_directory(p);
    }
  }
  // Taken once, so the files deleted below are exactly those shown to the user.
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
  // Any other answer, an empty one included, keeps the files and leads to the second question.
  if (r == "y" || r == "Y") {
    for (const fs::path& p : existentes) {
      saida::mostra("Apagando arquivo " + p.string());
      // Throws when a file cannot be deleted, which ends the part with the rest of the list still
      // on disk.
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

// The month from the public deployment, or else from the page that the user
// finds on the portal and pastes; an empty answer stops the run.
MesDoDump descobreMes(const Ambiente& a) {
  if (std::optional<MesDoDump> mes = mesDoSite(a.siteVorsa)) {
    return *mes;
  }
  saida::mostra("Será aberto a página de dados abertos no navegador, " + a.paginaDadosAbertos);
  saida::mostra(
      "Nessa página\nClique em RECURSOS, depois em\nINSCRIÇÕES NO CNPJ no botão "
      "\"Acessar Recurso\"");
  saida::mostra("Clique no mês desejado e \nCopie a URL na barra do navegador, algo como " +
                a.servidorArquivos +
                "/index.php/s/gn672Ad4CF8N6TK?dir=/Dados/Cadastros/CNPJ/2026-01");
  // An empty std::function would throw if called. The address was shown above, so the user can
  // still open it by hand.
  if (a.abreNavegador) {
    a.abreNavegador(a.paginaDadosAbertos);
  }
  std::string pagina = saida::perguntaTexto(
      "Cole a url da página do mês com os dados desejados e pressione Enter: ");
  if (pagina.empty()) {
    saida::para(0);
  }
  MesDoDump mes;
  // Fills both fields: the folder is the return value and the month comes back through the
  // reference. It throws when the pasted address names no month.
  mes.urlPasta = pastaDoMes(a.servidorArquivos, pagina, mes.anoMes);
  return mes;
}

// One item per archive of the month; those already in the zip folder are
// only checked.
std::vector<Item> itensDoMes(const std::string& urlPasta, const fs::path& pastaZip, bool teste) {
  std::set<std::string> jaBaixados;
  for (const fs::path& z : arquivos_zip::zipsDaPasta(pastaZip)) {
    jaBaixados.insert(z.filename().string());
  }
  std::vector<std::string> nomes = nomesArquivos(teste);
  std::string lista;
  for (const std::string& n : nomes) {
    lista += (lista.empty() ? "" : ", ") + n;
  }
  saida::mostra("O script irá baixar os arquivos " + lista + " da url " + urlPasta);
  saida::mostra(saida::agora(), "Início do Download dos arquivos...");
  std::vector<Item> itens;
  for (const std::string& n : nomes) {
    std::string url = urlPasta + n;
    // Takes what follows the last "/", so urlPasta must end with one: ".../2026-01/" gives
    // "Cnaes.zip", but ".../2026-01" would give "2026-01Cnaes.zip", which matches no file in the
    // folder.
    std::string nome = url.substr(url.rfind('/') + 1);
    // Decided by the exact file name alone; the content is checked later, by transfere.
    bool presente = jaBaixados.count(nome) > 0;
    if (presente) {
      saida::mostra("Não irá baixar " + nome);
    }
    // Archives already there are listed too, so that transfere checks them and every name has an
    // outcome.
    itens.push_back({url, pastaZip / nome, presente});
  }
  return itens;
}

// Translates the Ambiente into transfere's options; those not set here keep their defaults.
// transfere calls both observer functions on the calling thread, so its workers never write to
// saida:: themselves.
std::vector<Desfecho> baixaItens(const std::vector<Item>& itens, const Ambiente& a) {
  OpcoesTransferencias opcoes;
  opcoes.simultaneos = a.simultaneos;
  opcoes.limiteSemProgresso = a.limiteSemProgresso;
  opcoes.espera = a.esperaEntreTentativas;
  opcoes.cabecalhos = {std::string("User-Agent: ") + kUserAgent, "Accept: */*"};
  Observador observador;
  observador.mensagem = [](const std::string& m) { saida::mostra(m); };
  observador.progresso = [](const std::string& t, bool fim) { saida::progresso(t, fim); };
  return transfere(itens, opcoes, observador);
}

// Names every archive that failed; throws when there is one.
void relataFalhas(const std::vector<Item>& itens, const std::vector<Desfecho>& desfechos,
                  const fs::path& pastaZip) {
  std::string faltam;
  for (size_t i = 0; i < itens.size(); ++i) {
    if (desfechos[i].ok) {
      continue;
    }
    const Item& item = itens[i];
    std::string nome = item.destino.filename().string();
    // trataItem does not download an item marked present, so a broken one stays until the user
    // deletes it. A failed download may instead resume from its ".part" file on the next run.
    if (item.presente) {
      saida::mostra("O arquivo " + item.destino.string() +
                    " já estava na pasta, mas não é um zip válido (" + desfechos[i].erro +
                    "). Apague-o e rode esta parte novamente.");
    } else {
      saida::mostra("Falhou o download de " + nome + ": " + desfechos[i].erro);
    }
    faltam += (faltam.empty() ? "" : ", ") + nome;
  }
  // Thrown after the loop, so that each failure has been shown with its own reason.
  if (!faltam.empty()) {
    throw std::runtime_error("Download incompleto na pasta " + pastaZip.string() + ": " + faltam);
  }
}

}  // namespace

// Leaves esperaEntreTentativas at the default of the struct, as no setting is read for it.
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

// Seven single archives and ten parts of each of three kinds make 37; test mode takes only part 9
// of each kind, 7 + 3 = 10. The test names are a subset of the full list, which is why
// arquivosDoPrograma can recognise the files of both modes with the full one.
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

void executa() { executa(ambientePadrao()); }

void executa(const Ambiente& a) {
  const configura::Configuracao& cfg = configura::configuracao();
  fs::path pastaCnpj = cfg.pasta_cnpj;
  fs::path pastaZip = cfg.pasta_zip;
  // Must come before itensDoMes: a deletion here changes which archives count as present.
  requisitos(pastaCnpj, pastaZip);
  std::string programa = caminhoDoPrograma();
  saida::mostra(saida::agora(), "Início de " + programa + ":");

  MesDoDump mes = descobreMes(a);
  saida::mostra("anoMes mais recente:", mes.anoMes);
  saida::mostra("url para baixar: " + mes.urlPasta);
  if (cfg.btesteDownload) {
    saida::mostra("MODO DE TESTE. Apenas alguns arquivos serão baixados para testar a rotina.");
  }
  std::vector<Item> itens = itensDoMes(mes.urlPasta, pastaZip, cfg.btesteDownload);
  std::vector<Desfecho> desfechos = baixaItens(itens, a);

  saida::mostra("\n\n" + saida::agora(), "Finalizou " + programa + "!!!");
  saida::mostra("A pasta " + pastaZip.string() + " tem " +
                std::to_string(arquivos_zip::zipsDaPasta(pastaZip).size()) + " arquivos.");
  // Comes last because it may throw; the closing messages and the file count appear even when
  // archives failed.
  relataFalhas(itens, desfechos, pastaZip);
}

}  // namespace dados_cnpj_baixa
