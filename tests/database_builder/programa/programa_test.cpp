// The build tool as a user runs it: its own process, its ini file, its web
// form driven over HTTP.
#include "apoio/programa.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "apoio/apoio.hpp"
#include "apoio/dump_teste.hpp"
#include "comum/sqlite_db.hpp"

namespace fs = std::filesystem;

namespace {

// Starts the build tool as a separate process in a temporary folder and checks its messages, exit
// status and the files it leaves. Most tests share one sequence: write the inputs and the ini
// file, start the program, submit the menu, collect the events while answering questions, wait for
// the exit status, then inspect the output and the data folder. The flag chooses whether questions
// arrive as web events or are read from standard input. The text ends inside the [ETC] section, so
// a case can append further keys of that section.
std::string ini(bool web) {
  return std::string(
             "[FOLDER]\ndados-publicos = dados-publicos\ndados-publicos-zip = "
             "dados-publicos-zip\n") +
         "[ETC]\nroda_como_webapp = " + (web ? "true" : "false") +
         "\nurl_dados_abertos = https://dados.exemplo\n";
}

// Compares whole texts, line breaks included; part of a message is not enough.
bool contem(const std::vector<std::string>& v, const std::string& t) {
  return std::find(v.begin(), v.end(), t) != v.end();
}

// The program gives up while reading its configuration, so no menu is submitted here: the test
// only waits for status 1 and compares the complete output, which leaves no room for an extra
// line.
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
      {"bad download setting", ini(false) + "url_servidor_arquivos = arquivos.exemplo\n",
       "vorsa_cria.ini: valor inválido para a chave url_servidor_arquivos na seção [ETC]: "
       "\"arquivos.exemplo\" (use um endereço que comece com http:// ou https://). Parando...\n"},
  };
  for (const Caso& c : casos) {
    apoio::PastaTemporaria pasta;
    // An empty text means that no file is written at all, which is the first case; it does not
    // mean an empty file.
    if (!c.ini.empty()) {
      apoio::escreve(pasta / "vorsa_cria.ini", c.ini);
    }
    programa::Programa p(pasta.caminho());
    EXPECT_EQ(p.espera(), 1) << c.nome;
    EXPECT_EQ(p.saida(), c.saida) << c.nome;
  }
}

// Two ways to finish without work: the exit action, and the run action with nothing ticked. Both
// end with status 0 and differ in their last line.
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
    // Calling back() on an empty vector is undefined, so the test stops here if no text arrived.
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), c.ultima);
    EXPECT_EQ(eventos.back()["tipo"], "fim");
  }
}

// Each test gets a new fixture and so a new folder. Only the data folder is made in advance; tests
// that need archives call dump_teste::escreve themselves.
class ProgramaParte02 : public ::testing::Test {
 protected:
  fs::path zip() const { return pasta / "dados-publicos-zip"; }
  fs::path db() const { return pasta / "dados-publicos" / "cnpj.db"; }
  void SetUp() override { fs::create_directories(pasta / "dados-publicos"); }
  apoio::PastaTemporaria pasta;
};

TEST_F(ProgramaParte02, BuildsTheDatabaseInConsoleMode) {
  dump_teste::escreve(zip());
  // Console mode changes where questions are asked, not how parts are chosen: the menu is still
  // submitted over HTTP.
  apoio::escreve(pasta / "vorsa_cria.ini", ini(false));
  programa::Programa p(pasta.caminho());
  p.submeteMenu({{"action", "executar"}, {"itens_selecionados", "cnpj"}});
  std::vector<std::string> t = programa::textos(p.acompanha());
  EXPECT_EQ(p.espera(), 0);
  EXPECT_TRUE(contem(t,
                     "Fim. Criou as bases cnpj.\nPara utilizar na quelmor, copie os arquivos "
                     "cnpj.db, vorsa.db, vorsa_search.db, cnpj_links_ete.db da pasta "
                     "dados-publicos para a pasta vorsa/bases do Aplicativo quelmor."));
  std::string saida = p.saida();
  // The line breaks on both sides make this a match on a full line, so a count such as 110 would
  // not pass for 11.
  EXPECT_NE(saida.find("\nQtde de estabelecimentos (matrizes e fiiais): 11\n"), std::string::npos);
  EXPECT_NE(saida.find("\nFoi criado o arquivo dados-publicos/cnpj.db, com a base de dados no "
                       "formato SQLITE.\n"),
            std::string::npos);
  sqlite::Db base(db().string(), sqlite::Db::kSoLeitura);
  EXPECT_EQ(base.textoUnico("SELECT valor FROM _referencia WHERE referencia = 'cnpj_qtde'"), "11");
}

TEST_F(ProgramaParte02, WebModeQuestionsAndAStopLeaveLaterPartsUnrun) {
  // An existing cnpj.db is enough to stop part 02, so no dump is written for this test. The
  // content is a marker that shows at the end whether the file was touched.
  apoio::escreve(db(), "antigo");
  apoio::escreve(pasta / "vorsa_cria.ini", ini(true));
  programa::Programa p(pasta.caminho());
  p.submeteMenu(
      {{"action", "executar"}, {"itens_selecionados", "vorsa"}, {"itens_selecionados", "cnpj"}});
  std::vector<nlohmann::json> eventos = p.acompanha({"ok"});
  // Stopping because the file exists ends with status 0, so the missing later part has to be
  // proved from the texts.
  EXPECT_EQ(p.espera(), 0);
  std::vector<std::string> t = programa::textos(eventos);
  // The checks inside the loop run only if a question arrives; without this flag the test would
  // pass when none was asked.
  bool achou = false;
  for (const auto& e : eventos) {
    if (e["tipo"] == "pergunta") {
      achou = true;
      EXPECT_EQ(e["modo"], "ok");
      EXPECT_EQ(e["mensagem"],
                "O arquivo dados-publicos/cnpj.db já existe. Apague-o primeiro e "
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
  // One archive fewer leaves 36 of the expected 37, which makes the tool ask whether to go on.
  fs::remove(zip() / "Socios9.zip");
  apoio::escreve(pasta / "vorsa_cria.ini", ini(false));
  // The answer ends in a carriage return and a line feed, so the tool has to recognise "n" with
  // the extra character after it.
  programa::Programa p(pasta.caminho(), "n\r\n");
  p.submeteMenu({{"action", "executar"}, {"itens_selecionados", "cnpj"}});
  // No answers are passed because the question is read from standard input. The events are not
  // needed either; the call follows the run to its end.
  p.acompanha();
  EXPECT_EQ(p.espera(), 0);
  std::string saida = p.saida();
  EXPECT_NE(saida.find("mas tem 36. "), std::string::npos);
  EXPECT_NE(saida.find("\nParando...\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(db()));
}

TEST_F(ProgramaParte02, AnErrorIsReportedAndTheStatusIsOne) {
  dump_teste::escreve(zip());
  // The valid archive is replaced by one whose first record has two fields, which is where
  // "registro 1" and "lidos 2" in the expected error come from.
  apoio::criaZip(zip() / "Estabelecimentos0.zip",
                 {{"K3241.K03200Y0.D30610.ESTABELE", "\"1\";\"2\"\n"}});
  apoio::escreve(pasta / "vorsa_cria.ini", ini(true));
  programa::Programa p(pasta.caminho());
  p.submeteMenu(
      {{"action", "executar"}, {"itens_selecionados", "cnpj"}, {"itens_selecionados", "links"}});
  std::vector<std::string> t = programa::textos(p.acompanha());
  EXPECT_EQ(p.espera(), 1);
  // The failure is reported through the event texts and the exit status, while the last HTTP
  // exchange still succeeds.
  EXPECT_EQ(p.ultimoStatus, 200) << p.saida();
  EXPECT_TRUE(contem(t,
                     "Aconteceu um ERRO: dados-publicos-zip/Estabelecimentos0.zip/"
                     "K3241.K03200Y0.D30610.ESTABELE: registro 1: esperados 30 campos, lidos 2"));
  // The error itself comes earlier; the closing line only sends the user to the console.
  EXPECT_EQ(t.back(), "Verifique o console para obter mais detalhes da execução.");
  for (const std::string& linha : t) {
    EXPECT_EQ(linha.find("Executando parte 04"), std::string::npos);
  }
}

TEST_F(ProgramaParte02, PartsTickedOutOfOrderRunInMenuOrder) {
  dump_teste::escreve(zip());
  apoio::escreve(pasta / "vorsa_cria.ini", ini(true));
  programa::Programa p(pasta.caminho());
  ASSERT_EQ(p.submeteMenu({{"action", "executar"},
                           {"itens_selecionados", "links"},
                           {"itens_selecionados", "cnpj"}}),
            200);
  std::vector<std::string> t = programa::textos(p.acompanha());
  ASSERT_EQ(p.espera(), 0) << p.saida();
  const std::string tracos(30, '-');
  // A banner is a single text of five lines: two rows of 30 dashes, the title, and two more rows,
  // with no line break at the end. Callers supply the title's leading space.
  auto faixa = [&](const std::string& linha) {
    return tracos + "\n" + tracos + "\n" + linha + "\n" + tracos + "\n" + tracos;
  };
  // A text that is not found gives t.size(), a position beyond every real one. The order checks
  // below therefore also prove presence: once fim is known to be real, parte04 < fim fails if the
  // banner of part 04 is missing, and parte02 < parte04 fails if that of part 02 is.
  auto posicao = [&](const std::string& texto) {
    return static_cast<size_t>(std::find(t.begin(), t.end(), texto) - t.begin());
  };
  size_t parte02 = posicao(faixa(" Executando parte 02-Criar Base cnpj.db"));
  size_t parte04 = posicao(faixa(" Executando parte 04-Criar Base cnpj_links_ete.db"));
  size_t fim = posicao(
      "Fim. Criou as bases cnpj, links.\nPara utilizar na quelmor, copie os arquivos "
      "cnpj.db, vorsa.db, vorsa_search.db, cnpj_links_ete.db da pasta dados-publicos "
      "para a pasta vorsa/bases do Aplicativo quelmor.");
  ASSERT_LT(fim, t.size());
  EXPECT_LT(parte02, parte04);
  EXPECT_LT(parte04, fim);
  // Part 02 has ended before part 04 begins.
  EXPECT_LT(
      posicao(
          "Foi criado o arquivo dados-publicos/cnpj.db, com a base de dados no formato SQLITE."),
      parte04);
  // Equality with t.size() means that the banner never appeared: part 03 was not ticked and must
  // not run.
  EXPECT_EQ(posicao(faixa(" Executando parte 03-Criar Base vorsa.db e vorsa_search.db")), t.size());
  EXPECT_EQ(t.back(), faixa(" Fim!!!!!!"));
  EXPECT_TRUE(fs::exists(pasta / "dados-publicos" / "cnpj_links_ete.db"));
  EXPECT_FALSE(fs::exists(pasta / "dados-publicos" / "vorsa.db"));
}

// The archive-count question in web mode: two buttons, the message with
// "Sim/Não", and the button's answer decides the run.
TEST_F(ProgramaParte02, WebModeYesNoQuestionDecidesTheRun) {
  struct Caso {
    std::string resposta;
    bool constroi;
  };
  // Both answers end the program with status 0; what differs is whether the database gets built.
  const Caso casos[] = {{"n", false}, {"y", true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.resposta);
    // Both rounds use the fixture's one folder, so the archives and database of the previous round
    // have to go first. Otherwise the existing cnpj.db would raise a different question. In the
    // first round there is nothing to remove, which is not an error.
    fs::remove_all(zip());
    fs::remove(db());
    dump_teste::escreve(zip());
    fs::remove(zip() / "Socios9.zip");
    apoio::escreve(pasta / "vorsa_cria.ini", ini(true));
    programa::Programa p(pasta.caminho());
    p.submeteMenu({{"action", "executar"}, {"itens_selecionados", "cnpj"}});
    std::vector<nlohmann::json> eventos = p.acompanha({c.resposta});
    EXPECT_EQ(p.espera(), 0) << p.saida();
    std::vector<nlohmann::json> perguntas;
    for (const auto& e : eventos) {
      if (e["tipo"] == "pergunta") {
        perguntas.push_back(e);
      }
    }
    // The list is indexed below, and a second question would also mean that the single answer did
    // not settle the matter.
    ASSERT_EQ(perguntas.size(), 1u);
    EXPECT_EQ(perguntas[0]["modo"], "simnao");
    EXPECT_EQ(
        perguntas[0]["mensagem"],
        "A pasta dados-publicos-zip deveria conter 37 arquivos zip, mas tem 36. É recomendável "
        "prosseguir apenas com todos os arquivos, senão a base ficará incompleta. Deseja "
        "prosseguir assim mesmo? (Sim/Não) ");
    std::vector<std::string> t = programa::textos(eventos);
    // Three signs must agree with the answer: the file exists, "Parando..." is absent and the
    // final message is present, or the reverse of all three.
    EXPECT_EQ(fs::exists(db()), c.constroi);
    EXPECT_EQ(contem(t, "Parando..."), !c.constroi);
    EXPECT_EQ(contem(t,
                     "Fim. Criou as bases cnpj.\nPara utilizar na quelmor, copie os arquivos "
                     "cnpj.db, vorsa.db, vorsa_search.db, cnpj_links_ete.db da pasta "
                     "dados-publicos para a pasta vorsa/bases do Aplicativo quelmor."),
              c.constroi);
  }
}

// The refusals of parts 03 and 04 end the program with their status, after
// exactly their lines: the later part does not run, no final message, the
// files found are left as they were.
TEST(Programa, RefusalsOfParts03And04EndTheRunWithTheirStatus) {
  // The free space comes last and has a default, so only a case about disk space needs to give it.
  struct Caso {
    std::string nome;
    std::vector<std::string> existentes;  // files of the data folder before the run
    std::vector<std::string> partes;      // ticked keys
    int status;
    std::vector<std::string> textos;  // after the first part's banner; "?" marks a question
    uint64_t espacoLivre = programa::kEspacoLivrePadrao;  // bytes free on every disk
  };
  // Refusals of part 03 end with status 1 and those of part 04 with status 0, whichever file is
  // missing or in the way. In the first case 3ull << 29 is 1,610,612,736 bytes, exactly 1.5 GiB,
  // the figure quoted in its message. The cases that tick two parts expect only the lines of part
  // 03, which shows that part 04 did not start.
  const Caso casos[] = {
      {"part 03 on a disk with 1.5 GiB free",
       {"cnpj.db"},
       {"vorsa", "links"},
       1,
       {"ATENÇÃO. Este script vai criar arquivos do tamanho de aproximadamente 20G, mas há "
        "somente 1.5 livres no HD. Libere espaço e tente novamente.",
        "?Pressione Enter ou OK", "Parando..."},
       3ull << 29},
      {"vorsa.db exists",
       {"cnpj.db", "vorsa.db"},
       {"vorsa", "links"},
       1,
       {"o arquivo dados-publicos/vorsa.db já existe. Apague-o primeiro.",
        "?Pressione Enter ou OK"}},
      {"vorsa_search.db exists",
       {"cnpj.db", "vorsa_search.db"},
       {"vorsa", "links"},
       1,
       {"o arquivo dados-publicos/vorsa_search.db já existe. Apague-o primeiro.",
        "?Pressione Enter ou OK"}},
      {"part 03 without cnpj.db",
       {},
       {"vorsa", "links"},
       1,
       {"O arquivo dados-publicos/cnpj.db com a base de cnpj não foi localizado. Crie-o primeiro "
        "com a parte "
        "02 (Criar Base cnpj.db)."}},
      {"part 04 without cnpj.db",
       {},
       {"links"},
       0,
       {"O arquivo dados-publicos/cnpj.db com a base de cnpj não foi localizado. Corrija a "
        "variável "
        "camDbSqliteBaseCompleta"}},
      {"cnpj_links_ete.db exists",
       {"cnpj.db", "cnpj_links_ete.db"},
       {"links"},
       0,
       {"O arquivo dados-publicos/cnpj_links_ete.db já existe. Apague primeiro e tente "
        "novamente."}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    apoio::PastaTemporaria pasta;
    const fs::path dados = pasta / "dados-publicos";
    fs::create_directories(dados);
    for (const std::string& nome : c.existentes) {
      apoio::escreve(dados / nome, "antigo");
    }
    apoio::escreve(pasta / "vorsa_cria.ini", ini(true));
    // The empty text is standard input and the zero is the file size limit; both are spelled out
    // only to reach the free-space argument.
    programa::Programa p(pasta.caminho(), "", 0, c.espacoLivre);
    std::vector<std::pair<std::string, std::string>> campos = {{"action", "executar"}};
    for (const std::string& k : c.partes) {
      campos.emplace_back("itens_selecionados", k);
    }
    ASSERT_EQ(p.submeteMenu(campos), 200);
    // The answer serves the cases whose expected texts include a question; the others end without
    // using it.
    std::vector<std::string> t = programa::textos(p.acompanha({"ok"}));
    EXPECT_EQ(p.espera(), c.status) << p.saida();
    auto banner = std::find_if(t.begin(), t.end(), [](const std::string& l) {
      return l.find(" Executando parte ") != std::string::npos;
    });
    // The comparison starts one past the banner, which would be out of range if none had been
    // found.
    ASSERT_NE(banner, t.end());
    // Comparing everything up to the end, and not searching for single lines, rules out a second
    // banner and a final success message.
    EXPECT_EQ(std::vector<std::string>(banner + 1, t.end()), c.textos);
    // All four database names are checked, not just those created beforehand, so a refused part
    // that left a new file behind would fail here.
    for (const char* nome : {"cnpj.db", "vorsa.db", "vorsa_search.db", "cnpj_links_ete.db"}) {
      bool existia =
          std::find(c.existentes.begin(), c.existentes.end(), nome) != c.existentes.end();
      EXPECT_EQ(fs::exists(dados / nome), existia) << nome;
      if (existia) {
        EXPECT_EQ(apoio::le(dados / nome), "antigo") << nome;
      }
    }
  }
}

}  // namespace
