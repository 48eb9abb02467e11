#include "baixa/dados_cnpj_baixa.hpp"

#include <gtest/gtest.h>

#include <set>

#include "apoio/apoio.hpp"
#include "apoio/servidor_arquivos.hpp"
#include "baixa/mes_do_dump.hpp"
#include "configura/configura.hpp"

namespace fs = std::filesystem;
using Servidor = apoio::ServidorArquivos;

namespace {

// Compared character by character with the User-Agent of the archive requests, so a change to the
// string the downloader sends must be repeated here.
const std::string kAgente =
    "Mozilla/5.0 (Windows NT 10.0; Windows; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/103.0.5060.114 Safari/537.36";

// Records the progress display as well.
class Gravador : public apoio::Gravador {
 public:
  using apoio::Gravador::Gravador;
  void progresso(const std::string& texto, bool fim) override {
    progressos.push_back(texto);
    // Adds 1 for a call marked as final and 0 otherwise; the first test expects exactly one final
    // call in a whole run.
    fins += fim;
  }
  // Matches only at the start of a line, for messages whose tail is not fixed, such as the error
  // text after "Falhou o download de Simples.zip: ".
  bool comeca(const std::string& inicio) const {
    for (const std::string& l : linhas) {
      if (l.rfind(inicio, 0) == 0) {
        return true;
      }
    }
    return false;
  }
  std::vector<std::string> progressos;
  int fins = 0;
};

// The name goes into the member's name and content, so two archives differ in their bytes.
// zipEmBytes gives members a fixed time, so a second call with the same name yields identical
// bytes, and tests can compare a downloaded file with a fresh zipDe().
std::string zipDe(const std::string& nome) {
  return apoio::zipEmBytes({{nome + ".membro", "conteúdo de " + nome}});
}

class Parte01 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stand-in server is local: no proxy of the environment in between.
    setenv("no_proxy", "127.0.0.1", 1);
    // The last argument, 1, overwrites a value inherited from the environment; both spellings are
    // set so that neither keeps an older one.
    setenv("NO_PROXY", "127.0.0.1", 1);
    define(false);
    publicaMes("/public.php/dav/files/ABC/2026-05/");
  }
  // Runs before the fixture's members are destroyed, so the global settings stop naming the
  // temporary folder while it still exists.
  void TearDown() override { configura::define({}); }
  // Replaces the whole configuration, so a test may call it again after SetUp to switch to test
  // mode; the two folders stay the same.
  void define(bool teste) {
    configura::Configuracao c;
    c.pasta_cnpj = dados().string();
    c.pasta_zip = zip().string();
    c.btesteDownload = teste;
    configura::define(c);
  }
  fs::path dados() const { return pasta / "dados"; }
  fs::path zip() const { return pasta / "zip"; }

  // The 37 archives under `pastaDoMes` and a document that names them.
  void publicaMes(const std::string& pastaDoMes) {
    // Kept because tests build server paths from it and pedidosDoMes() counts by it. It must begin
    // and end with "/", as file names are appended directly. A second call moves `mes` to the new
    // folder and overwrites the document, while the archives of the earlier folder remain served.
    mes = pastaDoMes;
    for (const std::string& n : dados_cnpj_baixa::nomesArquivos(false)) {
      servidor.define(mes + n, Servidor::arquivo(zipDe(n)));
    }
    documento(200, R"({"anoMes":"2026-05","urlBaseArquivosDoMes":")" + servidor.base() + mes +
                       R"(","urlPaginaDownloadMeses":"x"})");
  }
  void documento(unsigned status, const std::string& corpo) {
    servidor.define("/demo/caminho_base_cnpj", Servidor::arquivo(corpo, status));
  }
  dados_cnpj_baixa::Ambiente ambiente() {
    dados_cnpj_baixa::Ambiente a;
    a.siteVorsa = servidor.base();
    a.servidorArquivos = servidor.base();
    a.paginaDadosAbertos = "http://127.0.0.1:1/portal";
    a.abreNavegador = [this](const std::string& u) { abertos.push_back(u); };
    a.limiteSemProgresso = 10;
    a.esperaEntreTentativas = std::chrono::milliseconds(1);
    return a;
  }
  // The part's stop status; -1 when it returned, -2 when it failed (`erro`).
  int roda(const dados_cnpj_baixa::Ambiente& a) {
    try {
      dados_cnpj_baixa::executa(a);
    } catch (const saida::Parada& p) {
      return p.status;
    } catch (const std::runtime_error& e) {
      erro = e.what();
      return -2;
    }
    return -1;
  }
  int roda() { return roda(ambiente()); }
  // Sorted because directory iteration has no fixed order; expected lists must therefore be sorted
  // as well. Throws when the folder does not exist.
  std::vector<std::string> arquivos(const fs::path& p) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(p)) {
      r.push_back(e.path().filename().string());
    }
    std::sort(r.begin(), r.end());
    return r;
  }
  // Counts requests, not files: a repeated attempt at one archive adds again, and methods other
  // than GET add nothing.
  int pedidosDoMes() {
    int n = 0;
    for (const auto& p : servidor.pedidos()) {
      n += p.metodo == "GET" && p.caminho.rfind(mes, 0) == 0;
    }
    return n;
  }

  apoio::PastaTemporaria pasta;
  Servidor servidor;
  std::string mes;
  std::vector<std::string> abertos;
  // Set only when roda() returns -2 and not cleared by a later run.
  std::string erro;
};

TEST_F(Parte01, DownloadsTheMonthFromTheDocumentSkippingFilesAlreadyThere) {
  fs::create_directories(zip());
  // A sound zip whose bytes differ from the published Empresas3.zip, so finding them unchanged
  // afterwards shows the file was neither fetched nor replaced.
  apoio::escreve(zip() / "Empresas3.zip", zipDe("antigo"));
  // "n" declines deleting the existing files, "y" continues with them.
  Gravador g({"n", "y"});
  ASSERT_EQ(roda(), -1) << erro;
  EXPECT_TRUE(g.mostrou("Não irá baixar Empresas3.zip"));
  EXPECT_TRUE(g.mostrou("anoMes mais recente: 2026-05"));
  EXPECT_TRUE(g.mostrou("url para baixar: " + servidor.base() + mes));
  EXPECT_TRUE(g.mostrou("A pasta " + zip().string() + " tem 37 arquivos."));
  EXPECT_FALSE(g.comeca("Falhou o download de "));
  std::vector<std::string> esperado = dados_cnpj_baixa::nomesArquivos(false);
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(arquivos(zip()), esperado);
  EXPECT_EQ(apoio::le(zip() / "Empresas3.zip"), zipDe("antigo"));
  EXPECT_EQ(apoio::le(zip() / "Cnaes.zip"), zipDe("Cnaes.zip"));
  // Agent and Accept header are joined into a set, so a single element at the end means that all
  // archive requests sent the same pair. The document request is left out.
  std::set<std::string> agentes;
  for (const auto& p : servidor.pedidos()) {
    if (p.caminho != "/demo/caminho_base_cnpj") {
      agentes.insert(p.agente + "|" + p.aceita);
    }
    EXPECT_NE(p.caminho, mes + "Empresas3.zip");
  }
  EXPECT_EQ(agentes, std::set<std::string>{kAgente + "|*/*"});
  // 37 archives less the one already there. The progress total below still says 37 of 37, so it
  // includes the skipped file.
  EXPECT_EQ(pedidosDoMes(), 36);
  EXPECT_TRUE(abertos.empty());
  ASSERT_FALSE(g.progressos.empty());
  EXPECT_EQ(g.fins, 1);
  EXPECT_EQ(g.progressos.back().rfind("Total: 37 de 37 arquivos, ", 0), 0u) << g.progressos.back();
}

TEST_F(Parte01, TestModeFetchesTheTenArchives) {
  define(true);
  // No answers are scripted: the folders hold no earlier files to ask about, and the document
  // supplies the month.
  Gravador g;
  ASSERT_EQ(roda(), -1) << erro;
  std::vector<std::string> esperado = {
      "Cnaes.zip",     "Empresas9.zip", "Estabelecimentos9.zip", "Motivos.zip", "Municipios.zip",
      "Naturezas.zip", "Paises.zip",    "Qualificacoes.zip",     "Simples.zip", "Socios9.zip"};
  EXPECT_EQ(arquivos(zip()), esperado);
  EXPECT_TRUE(
      g.mostrou("MODO DE TESTE. Apenas alguns arquivos serão baixados para testar a rotina."));
  EXPECT_TRUE(g.mostrou(
      "O script irá baixar os arquivos Cnaes.zip, Motivos.zip, Municipios.zip, Naturezas.zip, "
      "Paises.zip, Qualificacoes.zip, Simples.zip, Empresas9.zip, Estabelecimentos9.zip, "
      "Socios9.zip da url " +
      servidor.base() + mes));
}

// Archives that cannot be fetched, and one already there that is no sound
// zip, are named at the end, and the part fails: part 02 must not start.
TEST_F(Parte01, MissingOrDamagedArchivesAreReportedAndFailThePart) {
  servidor.define(mes + "Socios5.zip", Servidor::arquivo("não há", 404));
  Servidor::Arquivo cortado = Servidor::arquivo(zipDe("Simples.zip"));
  // Far more breaks than attempts, so no attempt completes. The first answer stops after bytes 0
  // to 9; a retry asking for "bytes=10-" starts at the break itself, gets 0 bytes and fails again.
  // The partial file thus stays at 10 bytes.
  cortado.cortes = 1000;
  cortado.corteEm = 10;
  servidor.define(mes + "Simples.zip", cortado);
  fs::create_directories(zip());
  apoio::escreve(zip() / "Empresas3.zip", "truncado");
  Gravador g({"n", "y"});
  ASSERT_EQ(roda(), -2);
  // The names follow the order of the archive list, not the kind of failure: the damaged
  // Empresas3.zip stands between the two failed downloads.
  EXPECT_EQ(erro, "Download incompleto na pasta " + zip().string() +
                      ": Simples.zip, Empresas3.zip, Socios5.zip");
  EXPECT_TRUE(g.mostrou("Não irá baixar Empresas3.zip"));
  EXPECT_TRUE(g.mostrou("Falhou o download de Socios5.zip: status HTTP 404"));
  EXPECT_TRUE(g.comeca("Falhou o download de Simples.zip: "));
  EXPECT_TRUE(g.comeca("O arquivo " + (zip() / "Empresas3.zip").string() +
                       " já estava na pasta, mas não é um zip válido (não abre como zip: "));
  // 37 less Socios5.zip and Simples.zip: the damaged Empresas3.zip is still counted, the ".part"
  // file is not.
  EXPECT_TRUE(g.mostrou("A pasta " + zip().string() + " tem 35 arquivos."));
  EXPECT_FALSE(fs::exists(zip() / "Socios5.zip"));
  EXPECT_EQ(apoio::le(zip() / "Simples.zip.part"), zipDe("Simples.zip").substr(0, 10));
  // Three requests mean three attempts, for an HTTP error as well as for a broken transfer.
  EXPECT_EQ(servidor.pedidosDe(mes + "Socios5.zip").size(), 3u);
  EXPECT_EQ(servidor.pedidosDe(mes + "Simples.zip").size(), 3u);
  EXPECT_EQ(servidor.pedidosDe(mes + "Empresas3.zip").size(), 0u);
}

// Whatever spoils the discovery, the user gets the same instructions and question, and an empty
// answer ends the part with status 0. Only an HTTP error adds lines of its own before them.
TEST_F(Parte01, AFailedDiscoveryAsksForTheMonthPage) {
  struct Caso {
    std::string nome;
    bool comSite;
    unsigned status;
    std::string documento;
    std::vector<std::string> linhas;  // shown before the question
  };
  const std::string introducao =
      "Será aberto a página de dados abertos no navegador, "
      "http://127.0.0.1:1/portal";
  const Caso casos[] = {
      {"empty anoMes", true, 200, R"({"anoMes":"","urlBaseArquivosDoMes":"http://x/m/"})", {}},
      {"no folder", true, 200, R"({"anoMes":"2026-05"})", {}},
      {"not JSON", true, 200, "não é json", {}},
      {"a list", true, 200, R"(["2026-05"])", {}},
      {"status 500",
       true,
       500,
       "falhou",
       {"Request failed with status code: 500", "Response text: falhou"}},
      {"no public deployment configured", false, 200, "", {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    documento(c.status, c.documento);
    // The cases share one fixture, so the recorded addresses are cleared here and the server's
    // requests are counted from `antes`.
    abertos.clear();
    dados_cnpj_baixa::Ambiente a = ambiente();
    if (!c.comSite) {
      a.siteVorsa = "";
    }
    size_t antes = servidor.pedidos().size();
    Gravador g({""});
    EXPECT_EQ(roda(a), 0);
    EXPECT_EQ(g.perguntas,
              std::vector<std::string>{
                  "Cole a url da página do mês com os dados desejados e pressione Enter: "});
    EXPECT_EQ(abertos, std::vector<std::string>{"http://127.0.0.1:1/portal"});
    // The first line shown is left out of the comparison; the rest must match exactly and in
    // order.
    std::vector<std::string> linhas(g.linhas.begin() + 1, g.linhas.end());
    std::vector<std::string> esperadas = c.linhas;
    esperadas.insert(
        esperadas.end(),
        {introducao,
         "Nessa página\nClique em RECURSOS, depois em\nINSCRIÇÕES NO CNPJ no botão \"Acessar "
         "Recurso\"",
         "Clique no mês desejado e \nCopie a URL na barra do navegador, algo como " +
             servidor.base() + "/index.php/s/gn672Ad4CF8N6TK?dir=/Dados/Cadastros/CNPJ/2026-01"});
    EXPECT_EQ(linhas, esperadas);
    // One request even for status 500: the document is not asked for again. Without a configured
    // site there is none.
    EXPECT_EQ(servidor.pedidos().size() - antes, c.comSite ? 1u : 0u);
  }
}

TEST_F(Parte01, TheMonthPageGivesTheFolderFromTheWholeDirPath) {
  struct Caso {
    std::string pagina;  // after the server's address
    std::string pasta;   // "" : "Não encontrou pasta de ano-mês"
    std::string anoMes;
  };
  // The share code after "/s/" and the decoded `dir` value form the folder. In the fourth row
  // `dir` is not the first parameter, the trailing slash, space and newline are dropped, and the
  // inner space becomes "%20". The last four rows are refused: a one-digit month, no month at the
  // end, no `dir` parameter, and an extra character after the month.
  const Caso casos[] = {
      {"/index.php/s/Xy12?dir=/2026-01", "/public.php/dav/files/Xy12/2026-01/", "2026-01"},
      {"/index.php/s/gn672Ad4CF8N6TK?dir=/Dados/Cadastros/CNPJ/2026-01",
       "/public.php/dav/files/gn672Ad4CF8N6TK/Dados/Cadastros/CNPJ/2026-01/", "2026-01"},
      {"/index.php/s/gn672Ad4CF8N6TK?dir=%2FDados%2FCadastros%2FCNPJ%2F2025-12&openfile=true",
       "/public.php/dav/files/gn672Ad4CF8N6TK/Dados/Cadastros/CNPJ/2025-12/", "2025-12"},
      {"/index.php/s/Xy12?path=x&dir=/Dados Abertos/2026-02/ \n",
       "/public.php/dav/files/Xy12/Dados%20Abertos/2026-02/", "2026-02"},
      {"/index.php/s/Xy12?dir=/2026-1", "", ""},
      {"/index.php/s/Xy12?dir=/Dados/Cadastros/CNPJ", "", ""},
      {"/index.php/s/Xy12/2026-01", "", ""},
      {"/index.php/s/Xy12?dir=/2026-01x", "", ""},
  };
  for (const Caso& c : casos) {
    std::string mesLido;
    try {
      std::string p = dados_cnpj_baixa::pastaDoMes("http://s", "http://s" + c.pagina, mesLido);
      EXPECT_EQ(p, "http://s" + c.pasta) << c.pagina;
      EXPECT_EQ(mesLido, c.anoMes) << c.pagina;
    } catch (const std::runtime_error& e) {
      // Reached by a valid row too if it throws; its non-empty `pasta` then fails this check.
      EXPECT_EQ(c.pasta, "") << c.pagina;
      EXPECT_STREQ(e.what(), "Não encontrou pasta de ano-mês");
    }
  }
}

TEST_F(Parte01, TheFolderOfTheCurrentLayoutIsDownloaded) {
  publicaMes("/public.php/dav/files/gn672Ad4CF8N6TK/Dados/Cadastros/CNPJ/2026-01/");
  // Must come after publicaMes(), which publishes a working document; with that one in place the
  // month page would not be asked for.
  documento(404, "");
  define(true);
  Gravador g({servidor.base() + "/index.php/s/gn672Ad4CF8N6TK?dir=/Dados/Cadastros/CNPJ/2026-01"});
  ASSERT_EQ(roda(), -1) << erro;
  EXPECT_TRUE(g.mostrou("anoMes mais recente: 2026-01"));
  EXPECT_EQ(arquivos(zip()).size(), 10u);
  EXPECT_EQ(pedidosDoMes(), 10);
}

TEST_F(Parte01, AMonthPageWithoutAMonthFailsThePart) {
  documento(404, "");
  Gravador g({servidor.base() + "/index.php/s/Xy12?dir=/2026-1"});
  EXPECT_EQ(roda(), -2);
  EXPECT_EQ(erro, "Não encontrou pasta de ano-mês");
}

// Only what this program makes or fetches is listed and deleted; other
// files of the two folders are left alone.
TEST_F(Parte01, TheExistingFilesQuestionsListAndDeleteOnlyThisProgramsFiles) {
  // In name order, because the listing shown to the user is compared line by line with it.
  const std::vector<std::string> doPrograma = {
      "F.K03200$W.SIMPLES.CSV.D30610",
      "F.K03200$Z.D30610.CNAECSV",
      "K3241.K03200Y0.D30610.ESTABELE",
      "cnpj.db",
      "cnpj.db-journal",
      "cnpj_links_ete.db.parcial",
      "cnpj_links_ete.db.tmp.db",
      "cnpj_links_ete.db.tmp.db-journal",
      "vorsa.db.parcial-wal",
      "vorsa_search.db-shm",
  };
  // Near misses: a known database name with a foreign ending, and a database with another name.
  // Sorted, since the list is later compared with arquivos().
  const std::vector<std::string> alheios = {"LEIAME", "cnpj.db.bak", "fotos.db", "notas.txt"};
  const std::vector<std::string> zipsDoPrograma = {"Cnaes.zip", "Empresas0.zip.part"};
  // "Socios10.zip" is just past the numbered archives, which run from 0 to 9.
  const std::vector<std::string> zipsAlheios = {"outro.zip", "Socios10.zip"};
  auto prepara = [&] {
    fs::create_directories(dados());
    fs::create_directories(zip());
    for (const auto& n : doPrograma) {
      apoio::escreve(dados() / n, "x");
    }
    for (const auto& n : alheios) {
      apoio::escreve(dados() / n, "x");
    }
    for (const auto& n : zipsDoPrograma) {
      apoio::escreve(zip() / n, "x");
    }
    for (const auto& n : zipsAlheios) {
      apoio::escreve(zip() / n, "x");
    }
  };
  std::vector<std::string> listados = {"Os seguintes arquivos já estão nas pastas:"};
  for (const auto& n : doPrograma) {
    listados.push_back((dados() / n).string());
  }
  for (const auto& n : zipsDoPrograma) {
    listados.push_back((zip() / n).string());
  }
  prepara();
  {
    // Refusing both to delete and to continue stops the part with status 1 and leaves the files in
    // place.
    Gravador g({"n", "n"});
    EXPECT_EQ(roda(), 1);
    ASSERT_EQ(g.perguntas.size(), 2u);
    EXPECT_EQ(g.perguntas[0],
              "Há arquivos nas pastas " + dados().string() + " e " + zip().string() +
                  "?\n\nATENÇÃO: SE FOR EXECUTAR APENAS ALGUMA PARTE DO PROGRAMA, NÃO SELECIONE "
                  "ESTA OPÇÃO, APAGUE MANUALMENTE. \nNÃO SERÁ POSSÍVEL REVERTER!!!!\nDeseja "
                  "APAGAR OS ARQUIVOS(y/n)??");
    EXPECT_EQ(g.perguntas[1].rfind("CONTINUAR com os arquivos já existentes? ", 0), 0u);
    EXPECT_EQ(g.linhas, listados);
    EXPECT_EQ(arquivos(dados()).size(), doPrograma.size() + alheios.size());
  }
  define(true);
  // A capital "Y" is accepted as well. Test mode keeps the download that follows the deletion to
  // ten archives.
  Gravador g({"Y"});
  ASSERT_EQ(roda(), -1) << erro;
  // Starts at 1 because entry 0 is the heading of the listing, not a file.
  for (size_t i = 1; i < listados.size(); ++i) {
    EXPECT_TRUE(g.mostrou("Apagando arquivo " + listados[i])) << listados[i];
  }
  EXPECT_EQ(arquivos(dados()), alheios);
  for (const auto& n : zipsAlheios) {
    EXPECT_TRUE(fs::exists(zip() / n)) << n;
  }
  EXPECT_FALSE(fs::exists(zip() / "Empresas0.zip.part"));
  // The file held just "x" before, so the published bytes show that it was deleted and fetched
  // anew.
  EXPECT_EQ(apoio::le(zip() / "Cnaes.zip"), zipDe("Cnaes.zip"));
}

}  // namespace
