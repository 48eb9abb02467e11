// The build tool downloading a generated dump from a stand-in file server,
// driven through its web form, and building cnpj.db in the same run.
#include <gtest/gtest.h>

#include <algorithm>

#include "apoio/apoio.hpp"
#include "apoio/programa.hpp"
#include "apoio/servidor_arquivos.hpp"
#include "comum/sqlite_db.hpp"
#include "gera_amostra.hpp"

namespace fs = std::filesystem;

namespace {

// Serves a generated dump from a local HTTP server and checks what the build tool makes of it. The
// fixture publishes the files under one month's folder, adds a JSON document that points there,
// and writes an ini file that directs the tool to this server. One test compares the downloaded
// archives byte for byte with their source and reads the resulting database; the other plants a
// damaged archive and expects no database. The path ends in a slash because file names are
// appended to it directly.
const std::string kMes = "/public.php/dav/files/gn672Ad4CF8N6TK/Dados/Cadastros/CNPJ/2026-01/";

class ProgramaParte01 : public ::testing::Test {
 protected:
  void SetUp() override {
    // A proxy configured on the machine could otherwise take the requests to 127.0.0.1. Both
    // spellings are set because clients differ in which one they read.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    gera_amostra::Opcoes o;
    o.saida = amostra.caminho();
    o.estabelecimentos = 400;
    o.semente = 7;
    // The date comes back in the first test as "10/01/2026" in _referencia, and its month agrees
    // with the folder in kMes.
    o.data = {2026, 1, 10};
    totais = gera_amostra::geraAmostra(o);
    for (const auto& e : fs::directory_iterator(amostra.caminho())) {
      servidor.define(kMes + e.path().filename().string(),
                      apoio::ServidorArquivos::arquivo(apoio::le(e.path())));
    }
    // The address of the month's folder is built from the running server's base, and the first
    // test expects the same text after "url para baixar: ".
    servidor.define("/demo/caminho_base_cnpj",
                    apoio::ServidorArquivos::arquivo(
                        R"({"anoMes":"2026-01","urlBaseArquivosDoMes":")" + servidor.base() + kMes +
                        R"(","urlPaginaDownloadMeses":"x"})"));
    apoio::escreve(pasta / "vorsa_cria.ini",
                   "[FOLDER]\ndados-publicos = dados-publicos\n"
                   "dados-publicos-zip = dados-publicos-zip\n"
                   "[ETC]\nroda_como_webapp = true\nurl_dados_abertos = https://dados.exemplo\n"
                   "url_site_vorsa = " +
                       servidor.base() + "\nurl_servidor_arquivos = " + servidor.base() +
                       "\ndownloads_simultaneos = 3\ntempo_limite_download = 30\n");
  }
  fs::path zip() const { return pasta / "dados-publicos-zip"; }
  fs::path db() const { return pasta / "dados-publicos" / "cnpj.db"; }

  // The source files and the tool's working folder are kept apart, so the comparison after the
  // download is between two separate copies.
  apoio::PastaTemporaria amostra;
  apoio::PastaTemporaria pasta;
  apoio::ServidorArquivos servidor;
  gera_amostra::Totais totais;
};

bool contem(const std::vector<std::string>& v, const std::string& t) {
  return std::find(v.begin(), v.end(), t) != v.end();
}

TEST_F(ProgramaParte01, DownloadsTheDumpAndBuildsTheRegistryInTheSameRun) {
  programa::Programa p(pasta.caminho());
  ASSERT_EQ(p.submeteMenu({{"action", "executar"},
                           {"itens_selecionados", "cnpj"},
                           {"itens_selecionados", "baixar"}}),
            200);
  std::vector<nlohmann::json> eventos = p.acompanha();
  ASSERT_EQ(p.espera(), 0) << p.saida();
  std::vector<std::string> t = programa::textos(eventos);
  EXPECT_TRUE(contem(t, "O script irá fazer consulta ao site " + servidor.base() +
                            " e baixar arquivos de " + servidor.base()));
  EXPECT_TRUE(contem(t, "url para baixar: " + servidor.base() + kMes));
  EXPECT_TRUE(contem(t, "A pasta dados-publicos-zip tem 37 arquivos."));
  EXPECT_TRUE(contem(t,
                     "Fim. Criou as bases baixar, cnpj.\nPara utilizar na quelmor, copie os "
                     "arquivos cnpj.db, vorsa.db, vorsa_search.db, cnpj_links_ete.db da pasta "
                     "dados-publicos para a pasta vorsa/bases do Aplicativo quelmor."));
  std::string ultimoAndamento;
  for (const auto& e : eventos) {
    // Not every progress event need carry "andamento"; reading a missing key from a const json
    // object is undefined, so contains comes first. Each match overwrites the last, leaving the
    // final state.
    if (e["tipo"] == "progresso" && e.contains("andamento")) {
      ultimoAndamento = e["andamento"];
    }
  }
  EXPECT_EQ(ultimoAndamento.rfind("Total: 37 de 37 arquivos, ", 0), 0u) << ultimoAndamento;

  for (const auto& e : fs::directory_iterator(amostra.caminho())) {
    EXPECT_EQ(apoio::le(zip() / e.path().filename()), apoio::le(e.path())) << e.path();
  }
  sqlite::Db base(db().string(), sqlite::Db::kSoLeitura);
  // The expected count is the generator's own total, not the number asked for in the options.
  EXPECT_EQ(base.textoUnico("SELECT valor FROM _referencia WHERE referencia = 'cnpj_qtde'"),
            std::to_string(totais.estabelecimentos));
  EXPECT_EQ(base.textoUnico("SELECT valor FROM _referencia WHERE referencia = 'CNPJ'"),
            "10/01/2026");
}

// A damaged archive already in the zip folder fails part 01, so part 02
// does not start on the incomplete set.
TEST_F(ProgramaParte01, ADamagedArchiveStopsTheRunBeforeTheRegistryIsBuilt) {
  fs::create_directories(zip());
  apoio::escreve(zip() / "Empresas3.zip", "truncado");
  programa::Programa p(pasta.caminho());
  p.submeteMenu(
      {{"action", "executar"}, {"itens_selecionados", "baixar"}, {"itens_selecionados", "cnpj"}});
  std::vector<std::string> t = programa::textos(p.acompanha({"n", "y"}));
  EXPECT_EQ(p.espera(), 1) << p.saida();
  // With fewer than two texts the unsigned subtraction below would wrap round to a huge index.
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[t.size() - 2],
            "Aconteceu um ERRO: Download incompleto na pasta dados-publicos-zip: "
            "Empresas3.zip");
  for (const std::string& l : t) {
    EXPECT_EQ(l.find("Executando parte 02"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(db()));
  // The planted archive must come through the failed run unchanged.
  EXPECT_EQ(apoio::le(zip() / "Empresas3.zip"), "truncado");
}

}  // namespace
