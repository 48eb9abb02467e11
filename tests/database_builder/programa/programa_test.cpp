// The build tool as a user runs it: its own process, its ini file, its web
// form driven over HTTP.
#include "programa.hpp"

#include <gtest/gtest.h>

#include "../cnpj_db/dump_teste.hpp"
#include "apoio.hpp"
#include "sqlite_db.hpp"

namespace fs = std::filesystem;

namespace {

std::string ini(bool web) {
  return std::string("[FOLDER]\ndados-publicos = dados-publicos\ndados-publicos-zip = dados-publicos-zip\n") +
         "[ETC]\nroda_como_webapp = " + (web ? "true" : "false") +
         "\nurl_dados_abertos = https://dados.exemplo\n";
}

bool contem(const std::vector<std::string>& v, const std::string& t) {
  return std::find(v.begin(), v.end(), t) != v.end();
}

TEST(Programa, StopsAtStartOnABadIniFile) {
  struct Caso {
    std::string nome;
    std::string ini;  // "" for no file
    std::string saida;
  };
  const Caso casos[] = {
      {"no file", "", "O arquivo de configuracao vorsa_cria.ini não foi localizado. Parando...\n"},
      {"bad boolean", ini(false) + "teste_download = sim\n",
       "vorsa_cria.ini: valor inválido para a chave teste_download na seção [ETC]: \"sim\" (use 1, "
       "yes, true, on, 0, no, false ou off). Parando...\n"},
      {"missing key", "[FOLDER]\ndados-publicos = a\n[ETC]\nurl_dados_abertos = u\n",
       "vorsa_cria.ini: falta a chave dados-publicos-zip na seção [FOLDER]. Parando...\n"},
  };
  for (const Caso& c : casos) {
    apoio::PastaTemporaria pasta;
    if (!c.ini.empty()) {
      apoio::escreve(pasta / "vorsa_cria.ini", c.ini);
    }
    programa::Programa p(pasta.caminho());
    EXPECT_EQ(p.espera(), 1) << c.nome;
    EXPECT_EQ(p.saida(), c.saida) << c.nome;
  }
}

TEST(Programa, MenuDrivenOverHttpEndsWithoutRunning) {
  struct Caso {
    std::vector<std::pair<std::string, std::string>> campos;
    std::string ultima;
  };
  const Caso casos[] = {
      {{{"action", "sair"}}, "Saindo do programa..."},
      {{{"action", "executar"}}, "Não foi selecionado nenhuma parte. Saindo do programa..."},
  };
  for (const Caso& c : casos) {
    apoio::PastaTemporaria pasta;
    apoio::escreve(pasta / "vorsa_cria.ini", ini(true));
    programa::Programa p(pasta.caminho());
    std::string url = p.endereco();
    ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u);
    // Without the token nothing answers.
    EXPECT_EQ(programa::http(url.substr(0, url.find('/', 7) + 1)).status, 404);
    EXPECT_EQ(p.submeteMenu(c.campos), 200);
    std::vector<nlohmann::json> eventos = p.acompanha();
    EXPECT_EQ(p.espera(), 0);
    std::vector<std::string> t = programa::textos(eventos);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), c.ultima);
    EXPECT_EQ(eventos.back()["tipo"], "fim");
  }
}

class ProgramaParte02 : public ::testing::Test {
 protected:
  fs::path zip() const { return pasta / "dados-publicos-zip"; }
  fs::path db() const { return pasta / "dados-publicos" / "cnpj.db"; }
  void SetUp() override { fs::create_directories(pasta / "dados-publicos"); }
  apoio::PastaTemporaria pasta;
};

TEST_F(ProgramaParte02, BuildsTheDatabaseInConsoleMode) {
  dump_teste::escreve(zip());
  apoio::escreve(pasta / "vorsa_cria.ini", ini(false));
  programa::Programa p(pasta.caminho());
  p.submeteMenu({{"action", "executar"}, {"itens_selecionados", "cnpj"}});
  std::vector<std::string> t = programa::textos(p.acompanha());
  EXPECT_EQ(p.espera(), 0);
  EXPECT_TRUE(contem(t, "Fim. Criou as bases cnpj.\nPara utilizar na quelmor, copie os arquivos "
                        "cnpj.db, vorsa.db, vorsa_search.db, cnpj_links_ete.db da pasta "
                        "dados-publicos para a pasta vorsa/bases do Aplicativo quelmor."));
  std::string saida = p.saida();
  EXPECT_NE(saida.find("\nQtde de estabelecimentos (matrizes e fiiais): 3\n"), std::string::npos);
  EXPECT_NE(saida.find("\nFoi criado o arquivo dados-publicos/cnpj.db, com a base de dados no "
                       "formato SQLITE.\n"),
            std::string::npos);
  sqlite::Db base(db().string(), sqlite::Db::kSoLeitura);
  EXPECT_EQ(base.textoUnico("SELECT valor FROM _referencia WHERE referencia = 'cnpj_qtde'"), "3");
}

TEST_F(ProgramaParte02, WebModeQuestionsAndAStopLeaveLaterPartsUnrun) {
  apoio::escreve(db(), "antigo");
  apoio::escreve(pasta / "vorsa_cria.ini", ini(true));
  programa::Programa p(pasta.caminho());
  p.submeteMenu({{"action", "executar"},
                                {"itens_selecionados", "vorsa"},
                                {"itens_selecionados", "cnpj"}});
  std::vector<nlohmann::json> eventos = p.acompanha({"ok"});
  EXPECT_EQ(p.espera(), 0);
  std::vector<std::string> t = programa::textos(eventos);
  bool achou = false;
  for (const auto& e : eventos) {
    if (e["tipo"] == "pergunta") {
      achou = true;
      EXPECT_EQ(e["modo"], "ok");
      EXPECT_EQ(e["mensagem"], "O arquivo dados-publicos/cnpj.db já existe. Apague-o primeiro e "
                               "rode este script novamente. Pressione Enter ou OK.");
    }
  }
  EXPECT_TRUE(achou);
  for (const std::string& linha : t) {
    EXPECT_EQ(linha.find("Executando parte 03"), std::string::npos);
    EXPECT_NE(linha.rfind("Fim. Criou as bases", 0), 0u);
  }
  EXPECT_EQ(apoio::le(db()), "antigo");
}

TEST_F(ProgramaParte02, ConsoleQuestionsReadStandardInput) {
  dump_teste::escreve(zip());
  fs::remove(zip() / "Socios9.zip");
  apoio::escreve(pasta / "vorsa_cria.ini", ini(false));
  programa::Programa p(pasta.caminho(), "n\r\n");
  p.submeteMenu({{"action", "executar"}, {"itens_selecionados", "cnpj"}});
  p.acompanha();
  EXPECT_EQ(p.espera(), 0);
  std::string saida = p.saida();
  EXPECT_NE(saida.find("mas tem 36. "), std::string::npos);
  EXPECT_NE(saida.find("\nParando...\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(db()));
}

TEST_F(ProgramaParte02, AnErrorIsReportedAndTheStatusIsOne) {
  dump_teste::escreve(zip());
  apoio::criaZip(zip() / "Estabelecimentos0.zip",
                 {{"K3241.K03200Y0.D30610.ESTABELE", "\"1\";\"2\"\n"}});
  apoio::escreve(pasta / "vorsa_cria.ini", ini(true));
  programa::Programa p(pasta.caminho());
  p.submeteMenu({{"action", "executar"},
                                {"itens_selecionados", "cnpj"},
                                {"itens_selecionados", "links"}});
  std::vector<std::string> t = programa::textos(p.acompanha());
  EXPECT_EQ(p.espera(), 1);
  EXPECT_EQ(p.ultimoStatus, 200) << p.saida();
  EXPECT_TRUE(contem(t, "Aconteceu um ERRO: dados-publicos-zip/Estabelecimentos0.zip/"
                        "K3241.K03200Y0.D30610.ESTABELE: registro 1: esperados 30 campos, lidos 2"));
  EXPECT_EQ(t.back(), "Verifique o console para obter mais detalhes da execução.");
  for (const std::string& linha : t) {
    EXPECT_EQ(linha.find("Executando parte 04"), std::string::npos);
  }
}

}  // namespace
