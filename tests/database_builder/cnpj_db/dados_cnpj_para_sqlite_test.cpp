/*
 * Runs the load of the registry from end to end on small generated archives and reads the
 * resulting cnpj.db back. The fixture points the program-wide configuration at a temporary folder;
 * a test then writes the archives, puts a recorder in place for messages and answers, and runs the
 * part, in that order. Successful runs are checked through SQL on a read-only connection, refused
 * ones through the error text and the files left in the data folder. The last two tests call the
 * helpers for dates and member names directly.
 */
#include "cnpj_db/dados_cnpj_para_sqlite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <regex>

#include "apoio/apoio.hpp"
#include "apoio/base_cnpj_teste.hpp"
#include "apoio/dump_teste.hpp"
#include "bases/base_cnpj.hpp"
#include "bases/esquema.hpp"
#include "cnpj_db/membros_zip.hpp"
#include "comum/sqlite_db.hpp"
#include "configura/configura.hpp"

namespace fs = std::filesystem;

namespace {

// Ends the message for a member without records, whether it has no bytes at all or only blank
// lines.
const std::string kSemRegistros = "o arquivo não tem nenhum registro";

// GoogleTest makes a new fixture object for each test, so each has its own temporary folder. SetUp
// makes the data folder but not the archives: a test must call dump_teste::escreve before it runs
// the part. TearDown resets the configuration, which would otherwise still point at the deleted
// folder in later tests.
class Parte02 : public ::testing::Test {
 protected:
  void SetUp() override {
    configura::Configuracao c;
    c.pasta_cnpj = (pasta / "dados-publicos").string();
    c.pasta_zip = (pasta / "dados-publicos-zip").string();
    fs::create_directories(c.pasta_cnpj);
    configura::define(c);
  }
  void TearDown() override { configura::define({}); }

  // The paths are read from the configuration at each call, so a test that redefines it, as
  // MakesAMissingDataFolder does, gets the new places from db() too.
  fs::path pastaCnpj() const { return configura::configuracao().pasta_cnpj; }
  fs::path pastaZip() const { return configura::configuracao().pasta_zip; }
  fs::path db() const { return pastaCnpj() / "cnpj.db"; }
  // The files of the data folder that the part makes (cnpj.db, its work
  // name and the work databases of the load).
  std::vector<std::string> arquivosDaBase() const {
    std::vector<std::string> r;
    // A directory_iterator throws on a folder that doesn't exist. A run refused before the folder
    // is made counts as having left no files.
    if (!fs::exists(pastaCnpj())) {
      return r;
    }
    for (const auto& e : fs::directory_iterator(pastaCnpj())) {
      // With position 0, rfind tests for a prefix, so names that add something to "cnpj.db" are
      // listed as well.
      if (e.path().filename().string().rfind("cnpj.db", 0) == 0) {
        r.push_back(e.path().filename().string());
      }
    }
    return r;
  }

  // Runs the part; gives the stop status, or -1 when it returned.
  int roda() {
    // Only a Parada becomes a number; other exceptions pass through and fail the test. Status 0 is
    // a stop as well, as when the user declines, so a normal return needs a value of its own.
    try {
      dados_cnpj_para_sqlite::executa();
    } catch (const saida::Parada& p) {
      return p.status;
    }
    return -1;
  }
  // Gives the failure's text for comparison. A stop and a normal return get texts of their own, so
  // a case that didn't fail as expected shows what happened instead. The handler for Parada must
  // stay first, or a more general one could take the stop for a failure.
  std::string erroDe() {
    try {
      dados_cnpj_para_sqlite::executa();
    } catch (const saida::Parada& p) {
      return "parada " + std::to_string(p.status);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(sem erro)";
  }

  apoio::PastaTemporaria pasta;
};

// Gives the first column of each row, in the order the query asks for. NULL becomes "<NULL>",
// which keeps it apart from an empty text, a difference several checks depend on.
std::vector<std::string> coluna(sqlite::Db& db, const std::string& sql) {
  std::vector<std::string> r;
  sqlite::Stmt st = db.prepare(sql);
  while (st.step()) {
    r.push_back(st.nulo(0) ? "<NULL>" : st.texto(0));
  }
  return r;
}

// Gives "name type" for each column in table order. The function shares its name with the
// namespace esquema; esquema::cnpj() still finds the namespace, because functions are ignored when
// a name before :: is looked up.
std::vector<std::string> esquema(sqlite::Db& db, const std::string& tabela) {
  std::vector<std::string> r;
  sqlite::Stmt st = db.prepare("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid");
  st.bind(1, tabela);
  while (st.step()) {
    r.push_back(st.texto(0) + " " + st.texto(1));
  }
  return r;
}

TEST_F(Parte02, BuildsEveryTableColumnIndexAndRow) {
  dump_teste::escreve(pastaZip());
  apoio::Gravador g;
  // A value of -1 means the part returned without a stop; without that there is no database to
  // open.
  ASSERT_EQ(roda(), -1);

  sqlite::Db base(db().string(), sqlite::Db::kSoLeitura);
  // The list must match exactly, so a work table left behind, such as socios_original, fails here.
  EXPECT_EQ(coluna(base, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            (std::vector<std::string>{"_referencia", "cnae", "empresas", "estabelecimento",
                                      "motivo", "municipio", "natureza_juridica", "pais",
                                      "qualificacao_socio", "simples", "socios"}));
  EXPECT_EQ(coluna(base,
                   "SELECT m.name || ' ' || m.tbl_name || '(' || c.name || ')' "
                   "FROM sqlite_master m, pragma_index_info(m.name) c "
                   "WHERE m.type = 'index' ORDER BY m.name"),
            (std::vector<std::string>{
                "idx_cnae cnae(codigo)",
                "idx_empresas_cnpj_basico empresas(cnpj_basico)",
                "idx_empresas_razao_social empresas(razao_social)",
                "idx_estabelecimento_cnpj estabelecimento(cnpj)",
                "idx_estabelecimento_cnpj_basico estabelecimento(cnpj_basico)",
                "idx_estabelecimento_nomefantasia estabelecimento(nome_fantasia)",
                "idx_motivo motivo(codigo)",
                "idx_municipio municipio(codigo)",
                "idx_natureza_juridica natureza_juridica(codigo)",
                "idx_pais pais(codigo)",
                "idx_qualificacao_socio qualificacao_socio(codigo)",
                "idx_simples_cnpj_basico simples(cnpj_basico)",
                "idx_socios_cnpj socios(cnpj)",
                "idx_socios_cnpj_cpf_socio socios(cnpj_cpf_socio)",
                "idx_socios_nome_socio socios(nome_socio)",
                "idx_socios_representante socios(representante_legal)",
                "idx_socios_representante_nome socios(nome_representante)",
            }));
  for (const char* t :
       {"cnae", "motivo", "municipio", "natureza_juridica", "pais", "qualificacao_socio"}) {
    EXPECT_EQ(esquema(base, t), (std::vector<std::string>{"codigo TEXT", "descricao TEXT"})) << t;
  }
  // The capital is the fifth field in the file but the last column here, because the script adds
  // it as a new column after the others.
  EXPECT_EQ(
      esquema(base, "empresas"),
      (std::vector<std::string>{"cnpj_basico TEXT", "razao_social TEXT", "natureza_juridica TEXT",
                                "qualificacao_responsavel TEXT", "porte_empresa TEXT",
                                "ente_federativo_responsavel TEXT", "capital_social REAL"}));
  std::vector<std::string> est = esquema(base, "estabelecimento");
  // The file has 30 fields, at positions 0 to 29, and the full CNPJ is added after them at
  // position 30. The size is asserted first because the next lines index up to 30.
  ASSERT_EQ(est.size(), 31u);
  EXPECT_EQ(est[0], "cnpj_basico TEXT");
  EXPECT_EQ(est[4], "nome_fantasia TEXT");
  EXPECT_EQ(est[27], "correio_eletronico TEXT");
  EXPECT_EQ(est[29], "data_situacao_especial TEXT");
  EXPECT_EQ(est[30], "cnpj TEXT");
  // Here the CNPJ comes first: the 11 fields of the file follow the head office's number, which
  // makes 12 columns.
  EXPECT_EQ(esquema(base, "socios"),
            (std::vector<std::string>{
                "cnpj TEXT", "cnpj_basico TEXT", "identificador_de_socio TEXT", "nome_socio TEXT",
                "cnpj_cpf_socio TEXT", "qualificacao_socio TEXT", "data_entrada_sociedade TEXT",
                "pais TEXT", "representante_legal TEXT", "nome_representante TEXT",
                "qualificacao_representante_legal TEXT", "faixa_etaria TEXT"}));
  EXPECT_EQ(
      esquema(base, "simples"),
      (std::vector<std::string>{"cnpj_basico TEXT", "opcao_simples TEXT", "data_opcao_simples TEXT",
                                "data_exclusao_simples TEXT", "opcao_mei TEXT",
                                "data_opcao_mei TEXT", "data_exclusao_mei TEXT"}));
  EXPECT_EQ(esquema(base, "_referencia"),
            (std::vector<std::string>{"referencia TEXT", "valor TEXT"}));

  // Code tables: text codes in file order, NULL for an empty description.
  EXPECT_EQ(coluna(base,
                   "SELECT codigo || '=' || ifnull(descricao, '<NULL>') FROM natureza_juridica "
                   "ORDER BY rowid"),
            (std::vector<std::string>{"2011=Empresa Pública", "2062=<NULL>"}));
  // Codes stay text: as a number, "00" would lose its zeros and no longer match the codes in the
  // large tables.
  EXPECT_EQ(coluna(base, "SELECT codigo FROM motivo ORDER BY rowid"),
            (std::vector<std::string>{"00", "01"}));
  // Large tables: text as read, "" for an empty field, the capital as a number.
  std::vector<std::string> empresas = {"19131243|OPEN KNOWLEDGE BRASIL||real:0.0",
                                       "33683111|SERVIÇO FEDERAL||real:1000.5",
                                       "11111111|SEM MATRIZ LTDA||real:0.0"};
  // The branch 0002 of 33683111 comes before its head office 0001, which shows that rows keep file
  // order and aren't sorted by CNPJ.
  std::vector<std::string> estabelecimentos = {"33683111000280|REGIONAL BRASILIA-DF|text|",
                                               "33683111000105||text|x@serpro.gov.br",
                                               "11111111000263|FILIAL|text|"};
  // Of the three companies written out above, only 33683111 has a head office: 11111111 has just a
  // branch, and 19131243 has no establishment.
  std::vector<std::string> matrizesComSocios = {"33683111000105"};
  // Each filler number stands for one company, its head office and one partner. The three written
  // rows and eight fillers make the 11 that the counts below expect.
  for (int k = dump_teste::kPrimeiroPreenchimento; k <= dump_teste::kUltimoPreenchimento; ++k) {
    std::string raiz = dump_teste::raizPreenchimento(k);
    empresas.push_back(raiz + "|COMPANHIA " + std::to_string(k) + " LTDA||real:100.0");
    estabelecimentos.push_back(raiz + "000100||text|");
    matrizesComSocios.push_back(raiz + "000100");
  }
  EXPECT_EQ(coluna(base,
                   "SELECT cnpj_basico || '|' || razao_social || '|' || "
                   "ente_federativo_responsavel || '|' || typeof(capital_social) || ':' || "
                   "capital_social FROM empresas ORDER BY rowid"),
            empresas);
  EXPECT_EQ(coluna(base,
                   "SELECT cnpj || '|' || nome_fantasia || '|' || typeof(nome_fantasia) || "
                   "'|' || correio_eletronico FROM estabelecimento ORDER BY rowid"),
            estabelecimentos);
  // An empty field in a large table is stored as "" and not as NULL, unlike an empty description
  // in a code table.
  EXPECT_EQ(base.inteiroUnico("SELECT count(*) FROM estabelecimento WHERE pais IS NULL"), 0);
  // Partners only of companies with a head-office row, with its CNPJ first.
  std::sort(matrizesComSocios.begin(), matrizesComSocios.end());
  EXPECT_EQ(coluna(base, "SELECT DISTINCT cnpj FROM socios ORDER BY cnpj"), matrizesComSocios);
  EXPECT_EQ(coluna(base, "SELECT nome_socio || '|' || faixa_etaria FROM socios ORDER BY rowid")[0],
            "ANDRE DE CESERO|6");
  // The join with the head offices drops a partner whose company has none, without an error.
  EXPECT_EQ(base.inteiroUnico("SELECT count(*) FROM socios WHERE nome_socio = 'ORFAO'"), 0);
  EXPECT_EQ(coluna(base, "SELECT opcao_simples || data_exclusao_mei FROM simples"),
            (std::vector<std::string>{"S00000000"}));
  // The date comes from the D30610 in the member names, read as year digit 3, month 06 and day 10.
  // The order of the two rows is fixed too.
  EXPECT_EQ(coluna(base, "SELECT referencia || '=' || valor FROM _referencia ORDER BY rowid"),
            (std::vector<std::string>{"CNPJ=10/06/2023", "cnpj_qtde=11"}));
  // Every index holds exactly the records of its table's rows.
  EXPECT_EQ(coluna(base, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});

  EXPECT_TRUE(g.mostrou("Qtde de empresas (matrizes): 11"));
  EXPECT_TRUE(g.mostrou("Qtde de estabelecimentos (matrizes e fiiais): 11"));
  EXPECT_TRUE(g.mostrou("Foi criado o arquivo " + db().string() +
                        ", com a base de dados no formato SQLITE."));
  // With all 37 archives present and no earlier cnpj.db there is nothing to ask.
  EXPECT_TRUE(g.perguntas.empty());
  // Nothing but the database in the data folder; the archives stay.
  std::vector<std::string> arquivos;
  for (const auto& e : fs::directory_iterator(pastaCnpj())) {
    arquivos.push_back(e.path().filename().string());
  }
  // An exact list also rules out journals and work databases.
  EXPECT_EQ(arquivos, std::vector<std::string>{"cnpj.db"});
  // The 37 archives are ten each of companies, establishments and partners, the six code tables
  // and Simples.
  EXPECT_EQ(std::distance(fs::directory_iterator(pastaZip()), fs::directory_iterator()), 37);
  // The finished file must also pass the check of the parts that read it, so the load and
  // base_cnpj::incompleta can't drift apart.
  EXPECT_EQ(base_cnpj::incompleta(db().string()), std::nullopt);
}

TEST_F(Parte02, MakesAMissingDataFolder) {
  dump_teste::escreve(pastaZip());
  // SetUp has already made the usual folder, so it is removed. The new path lacks two levels,
  // "nova" and the folder inside it, and the part has to make both.
  fs::remove_all(pastaCnpj());
  configura::Configuracao c = configura::configuracao();
  c.pasta_cnpj = (pasta / "nova" / "dados-publicos").string();
  configura::define(c);
  apoio::Gravador g;
  ASSERT_EQ(roda(), -1);
  EXPECT_TRUE(fs::is_regular_file(db()));
}

// The part may be the run's first use of SQLite: the library still keeps no
// statistics of memory use (their global mutex made every thread of the
// parts wait for it). Run in a process of its own, where SQLite starts with
// the part.
TEST_F(Parte02, LeavesSqliteWithoutMemoryStatistics) {
  dump_teste::escreve(pastaZip());
  // The second value of sqlite3_status64 is the highest use so far. With statistics on, a whole
  // load would have raised it, so 0 means nothing was counted. The child turns both conditions
  // into its exit code, since its variables can't be seen from the parent process.
  EXPECT_EXIT(
      {
        apoio::Gravador g;
        const int r = roda();
        sqlite3_int64 atual = 0;
        sqlite3_int64 maior = 0;
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &atual, &maior, 0);
        std::exit(r == -1 && maior == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Parte02, AnExistingDatabaseIsLeftUntouched) {
  dump_teste::escreve(pastaZip());
  // The old file isn't even a database: its mere existence stops the part. The archives are
  // complete, so no other question can come first.
  apoio::escreve(db(), "conteúdo antigo");
  apoio::Gravador g;
  // This is a stop with status 0 and not a failure.
  EXPECT_EQ(roda(), 0);
  ASSERT_EQ(g.perguntas.size(), 1u);
  EXPECT_EQ(g.perguntas[0], "O arquivo " + db().string() +
                                " já existe. Apague-o primeiro e rode este script novamente. "
                                "Pressione Enter ou OK.");
  EXPECT_EQ(apoio::le(db()), "conteúdo antigo");
}

TEST_F(Parte02, AnotherNumberOfArchivesNeedsAYes) {
  dump_teste::escreve(pastaZip());
  fs::remove(pastaZip() / "Socios9.zip");
  std::string pergunta = "A pasta " + pastaZip().string() +
                         " deveria conter 37 arquivos zip, mas tem 36. É recomendável prosseguir "
                         "apenas com todos os arquivos, senão a base ficará incompleta. Deseja "
                         "prosseguir assim mesmo? (y/n) ";
  // An empty answer, as from pressing Enter alone, counts as no. Each answer gets a new recorder,
  // so the questions and lines of one round don't add to the next.
  for (const char* resposta : {"n", ""}) {
    apoio::Gravador g({resposta});
    EXPECT_EQ(roda(), 0) << resposta;
    EXPECT_EQ(g.perguntas, std::vector<std::string>{pergunta});
    // The next lines read the first two entries, so the test must end here if there are fewer.
    ASSERT_GE(g.linhas.size(), 2u);
    EXPECT_EQ(g.linhas[0].rfind("Para baixar os arquivos, use um gerenciador de downloads", 0), 0u);
    EXPECT_EQ(g.linhas[1], "Parando...");
    EXPECT_FALSE(fs::exists(db()));
  }
  // A capital Y is accepted too, and the load then works with 36 archives.
  apoio::Gravador g({"Y"});
  EXPECT_EQ(roda(), -1);
  EXPECT_TRUE(fs::exists(db()));
}

TEST_F(Parte02, ReportsProgressInOrder) {
  dump_teste::escreve(pastaZip());
  apoio::Gravador g;
  ASSERT_EQ(roda(), -1);
  std::string zip0 = (pastaZip() / "Empresas0.zip").string();
  // These are line beginnings that must appear in this order; other lines may stand between them,
  // so the test doesn't depend on how many files are announced.
  std::vector<std::string> esperado = {
      "carregando tabela " + (pastaZip() / "Cnaes.zip").string() + "/F.K03200$Z.D30610.CNAECSV",
      "carregando: arq=" + zip0 + "/K3241.K03200Y0.D30610.EMPRECSV",
      "Inicio sqls:",
  };
  // k counts the beginnings found so far. The loop still advances i after the last match, so i
  // ends one past "Inicio sqls:", where the first piece of the script starts.
  size_t k = 0;
  size_t i = 0;
  for (; i < g.linhas.size() && k < esperado.size(); ++i) {
    if (g.linhas[i].rfind(esperado[k], 0) == 0) {
      ++k;
    }
  }
  // The checks below count from i, which means nothing unless all three lines were found.
  ASSERT_EQ(k, esperado.size());

  // The post-processing script, piece by piece, each shown before it runs
  // and timed after it.
  const std::vector<std::string> pecas = {
      "ALTER TABLE empresas ADD COLUMN capital_social REAL",
      "UPDATE empresas SET capital_social = CAST(replace(capital_social_str, ',', '.') AS REAL)",
      "ALTER TABLE empresas DROP COLUMN capital_social_str",
      "ALTER TABLE estabelecimento ADD COLUMN cnpj TEXT",
      "UPDATE estabelecimento SET cnpj = cnpj_basico || cnpj_ordem || cnpj_dv",
      "CREATE INDEX idx_empresas_cnpj_basico ON empresas (cnpj_basico)",
      "CREATE INDEX idx_empresas_razao_social ON empresas (razao_social)",
      "CREATE INDEX idx_estabelecimento_cnpj_basico ON estabelecimento (cnpj_basico)",
      "CREATE INDEX idx_estabelecimento_cnpj ON estabelecimento (cnpj)",
      "CREATE INDEX idx_estabelecimento_nomefantasia ON estabelecimento (nome_fantasia)",
      "CREATE INDEX idx_socios_original_cnpj_basico ON socios_original(cnpj_basico)",
      "INSERT INTO socios\nSELECT te.cnpj, t.*\nFROM socios_original t\n"
      "CROSS JOIN estabelecimento te ON te.cnpj_basico = t.cnpj_basico\n"
      "WHERE te.matriz_filial = '1'",
      "DROP TABLE IF EXISTS socios_original",
      "CREATE INDEX idx_socios_cnpj ON socios (cnpj)",
      "CREATE INDEX idx_socios_cnpj_cpf_socio ON socios (cnpj_cpf_socio)",
      "CREATE INDEX idx_socios_nome_socio ON socios (nome_socio)",
      "CREATE INDEX idx_socios_representante ON socios (representante_legal)",
      "CREATE INDEX idx_socios_representante_nome ON socios (nome_representante)",
      "CREATE INDEX idx_simples_cnpj_basico ON simples (cnpj_basico)",
      "CREATE TABLE _referencia (referencia TEXT, valor TEXT)",
      "",
  };
  // Matches a space and a time in the style of ctime, such as " Sat Jun 10 09:05:00 2023". The day
  // may be padded with a space, hence [ \d]\d.
  const std::regex hora(R"( \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4})");
  // True when the line is the text followed by a time and nothing more, since regex_match must use
  // up the whole rest.
  auto comHora = [&](const std::string& linha, const std::string& texto) {
    return linha.rfind(texto, 0) == 0 && std::regex_match(linha.substr(texto.size()), hora);
  };
  EXPECT_TRUE(comHora(g.linhas[i - 1], "Inicio sqls:")) << g.linhas[i - 1];
  // Each piece takes four lines: the rule, its number, its statement and the time. The 21 pieces
  // fill 84 lines, and the closing line comes after them.
  ASSERT_GE(g.linhas.size(), i + 4 * pecas.size() + 1);
  for (size_t n = 0; n < pecas.size(); ++n, i += 4) {
    std::string numero = std::to_string(n + 1);
    EXPECT_EQ(g.linhas[i], "--------------------") << numero;
    EXPECT_EQ(g.linhas[i + 1], "executando parte " + numero + "/21:");
    // The script is cut at its semicolons, so each statement after the first keeps the line break
    // that stood before it. The last piece is the empty text after the final semicolon and is
    // shown as an empty line.
    EXPECT_EQ(g.linhas[i + 2], (n == 0 || pecas[n].empty() ? "" : "\n") + pecas[n]) << numero;
    EXPECT_TRUE(comHora(g.linhas[i + 3], "fim parcial...")) << numero << ": " << g.linhas[i + 3];
  }
  EXPECT_TRUE(comHora(g.linhas[i], "fim sqls...")) << g.linhas[i];
  EXPECT_EQ(g.linhas[i + 1], "--------------------");
  // A time in this style is 24 characters long, so the rest of the line can be compared without
  // knowing the time.
  EXPECT_EQ(g.linhas.back().substr(24), " FIM do script dados_cnpj_para_sqlite!!!");
}

// The tables come out as the loading layout followed by the script's
// ALTER, UPDATE and DROP statements would leave them: same columns, order,
// declared types and values.
TEST_F(Parte02, CapitalAndCnpjAreThoseOfTheScript) {
  struct Caso {
    std::string texto;  // capital as in the file
    double valor;
  };
  // The values follow SQLite's CAST after each comma has become a point: leading spaces are
  // skipped and the longest numeric beginning counts. So "3,5x" gives 3.5, "abc" and "" give 0,
  // and "1.000,50" becomes "1.000.50", which is read as 1.0.
  const Caso casos[] = {
      {"1000,50", 1000.5},       {"0,00", 0.0},     {"", 0.0},
      {"5000000,00", 5000000.0}, {"12", 12.0},      {"0,5", 0.5},
      {"  7,25", 7.25},          {"abc", 0.0},      {"3,5x", 3.5},
      {"1.000,50", 1.0},         {"-20,10", -20.1}, {"120000000000,99", 120000000000.99},
  };
  std::map<std::string, std::string> conteudo = dump_teste::conteudoPadrao();
  std::string empresas;
  // Each case gets its own company number, 90000000 + k, by which its row is found again. The
  // capital goes into the fifth field.
  for (size_t k = 0; k < std::size(casos); ++k) {
    empresas += "\"" + std::to_string(90000000 + k) + "\";\"CASO\";\"2062\";\"49\";\"" +
                casos[k].texto + "\";\"01\";\"\"\n";
  }
  conteudo["Empresas2.zip"] = empresas;
  // The CNPJ is joined from the first three fields, 00000000, 0001 and 91. Handled as a number it
  // would lose its leading zeros.
  conteudo["Estabelecimentos2.zip"] =
      "\"00000000\";\"0001\";\"91\";\"1\";\"\";\"02\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
      "\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\"\n";
  dump_teste::escreve(pastaZip(), conteudo);
  apoio::Gravador g;
  ASSERT_EQ(roda(), -1);
  sqlite::Db base(db().string(), sqlite::Db::kSoLeitura);

  for (size_t k = 0; k < std::size(casos); ++k) {
    sqlite::Stmt st = base.prepare(
        "SELECT typeof(capital_social), capital_social FROM empresas WHERE cnpj_basico = ?1");
    st.bind(1, std::to_string(90000000 + k));
    ASSERT_TRUE(st.step()) << casos[k].texto;
    // The type is checked as well as the value, because SQLite could also keep the capital as text
    // or as an integer.
    EXPECT_EQ(st.texto(0), "real") << casos[k].texto;
    EXPECT_EQ(st.real(1), casos[k].valor) << casos[k].texto;
  }
  EXPECT_EQ(coluna(base, "SELECT cnpj FROM estabelecimento WHERE cnpj_basico = '00000000'"),
            std::vector<std::string>{"00000000000191"});

  // The same layout built the long way, statement by statement, from the
  // fields of the dump's files: the columns of cnpj.sql's table but those
  // computed while loading (the capital comes as the fifth field, as text;
  // the 14-digit CNPJ not at all).
  sqlite::Db esquemaCnpj = sqlite::Db::memoria();
  esquemaCnpj.exec(esquema::cnpj().ddl());
  // Gives the CREATE TABLE of a table as its file has it: the column calculada is left out and, if
  // comoTexto is given, a text column of that name goes in as the fifth.
  auto tabelaDoArquivo = [&](const std::string& tabela, const std::string& calculada,
                             const std::string& comoTexto) {
    std::vector<std::string> campos;
    sqlite::Stmt st = esquemaCnpj.prepare(
        "SELECT name || ' ' || type FROM pragma_table_info(?1) WHERE name <> ?2 ORDER BY cid");
    // The computed column is taken out by name, so a column added to cnpj.sql reaches the
    // reference table by itself.
    st.binds(tabela, calculada);
    while (st.step()) {
      campos.push_back(st.texto(0));
    }
    if (!comoTexto.empty()) {
      // Position 4 is the fifth column. For empresas, capital_social_str goes between
      // qualificacao_responsavel and porte_empresa; the table must have at least four other
      // columns.
      campos.insert(campos.begin() + 4, comoTexto + " TEXT");
    }
    std::string sql = "CREATE TABLE " + tabela + " (";
    for (size_t i = 0; i < campos.size(); ++i) {
      sql += (i ? ", " : "") + campos[i];
    }
    return sql + ");";
  };
  sqlite::Db ref = sqlite::Db::memoria();
  // ADD COLUMN appends, so the capital ends up last, as in the database under test. No rows are
  // needed, because only the layouts are compared.
  ref.exec(tabelaDoArquivo("empresas", "capital_social", "capital_social_str") +
           "ALTER TABLE empresas ADD COLUMN capital_social REAL;"
           "ALTER TABLE empresas DROP COLUMN capital_social_str;" +
           tabelaDoArquivo("estabelecimento", "cnpj", "") +
           "ALTER TABLE estabelecimento ADD COLUMN cnpj TEXT;");
  // Unlike the function esquema, this also covers position, NOT NULL, default and primary key.
  auto info = [](sqlite::Db& d, const std::string& tabela) {
    std::vector<std::string> r;
    sqlite::Stmt st = d.prepare(
        "SELECT cid || ' ' || name || ' ' || type || ' ' || \"notnull\" || ' ' || "
        "ifnull(dflt_value, '-') || ' ' || pk FROM pragma_table_info(?1)");
    st.bind(1, tabela);
    while (st.step()) {
      r.push_back(st.texto(0));
    }
    return r;
  };
  for (const char* t : {"empresas", "estabelecimento"}) {
    EXPECT_EQ(info(base, t), info(ref, t)) << t;
  }
}

// Files long enough to span several blocks of the reader and many rows per
// statement, with a remainder: every row arrives once, in file order.
TEST_F(Parte02, LargeFilesKeepEveryRowInFileOrder) {
  // Neither count is a round number, so a full last batch can't hide the loss of a partial one.
  const size_t kEstabelecimentos = 20011;  // about 5 MB of text
  const size_t kEmpresas = 1001;
  // Pads to the eight digits of a company number, so 42 gives "00000042". The index must have at
  // most eight digits, or the unsigned subtraction would wrap.
  auto basico = [](size_t i) {
    std::string s = std::to_string(i);
    return std::string(8 - s.size(), '0') + s;
  };
  auto fantasia = [](size_t i) {
    return "LOJA " + std::to_string(i) + " " + std::string(200, 'X');
  };
  std::string estabelecimentos;
  for (size_t i = 0; i < kEstabelecimentos; ++i) {
    // The remainder keeps this between 10 and 99, two digits as in a real CNPJ: i = 95 gives 15.
    std::string dv = std::to_string(10 + i % 90);
    estabelecimentos.append("\"").append(basico(i)).append("\";\"0001\";\"").append(dv);
    estabelecimentos.append("\";\"1\";\"").append(fantasia(i)).append("\"");
    // Fields 5 to 29 hold their own position, so a value moved to another column shows up. That is
    // why situacao_cadastral must read "5" and data_situacao_especial "29" below.
    for (int c = 5; c < 30; ++c) {
      estabelecimentos.append(";\"").append(std::to_string(c)).append("\"");
    }
    estabelecimentos += "\n";
  }
  std::string empresas;
  // The capital of company i is i and a half, which a double holds exactly, so the check further
  // down can use plain equality.
  for (size_t i = 0; i < kEmpresas; ++i) {
    empresas.append("\"").append(basico(i)).append("\";\"EMPRESA ").append(std::to_string(i));
    empresas.append("\";\"2062\";\"49\";\"")
        .append(std::to_string(i))
        .append(",50\";\"01\";\"\"\n");
  }
  std::map<std::string, std::string> conteudo = dump_teste::conteudoPadrao();
  // These texts replace the archives' usual rows, while the other archives keep theirs. The
  // queries pick out the new rows by their names, LOJA and EMPRESA.
  conteudo["Estabelecimentos3.zip"] = estabelecimentos;
  conteudo["Empresas3.zip"] = empresas;
  dump_teste::escreve(pastaZip(), conteudo);
  apoio::Gravador g;
  ASSERT_EQ(roda(), -1);
  sqlite::Db base(db().string(), sqlite::Db::kSoLeitura);

  sqlite::Stmt est = base.prepare(
      "SELECT cnpj, nome_fantasia, situacao_cadastral, data_situacao_especial FROM estabelecimento "
      "WHERE nome_fantasia LIKE 'LOJA %' ORDER BY rowid");
  size_t i = 0;
  for (; est.step(); ++i) {
    // Stops at the first row too many; the comparison after the loop catches rows that are
    // missing. With the checks of each row, this proves that none is lost, doubled or moved.
    ASSERT_LT(i, kEstabelecimentos);
    ASSERT_EQ(est.texto(0), basico(i) + "0001" + std::to_string(10 + i % 90)) << i;
    ASSERT_EQ(est.texto(1), fantasia(i)) << i;
    ASSERT_EQ(est.texto(2), "5") << i;
    ASSERT_EQ(est.texto(3), "29") << i;
  }
  EXPECT_EQ(i, kEstabelecimentos);

  sqlite::Stmt emp = base.prepare(
      "SELECT cnpj_basico, razao_social, porte_empresa, capital_social FROM empresas "
      "WHERE razao_social LIKE 'EMPRESA %' ORDER BY rowid");
  for (i = 0; emp.step(); ++i) {
    ASSERT_LT(i, kEmpresas);
    ASSERT_EQ(emp.texto(0), basico(i));
    ASSERT_EQ(emp.texto(1), "EMPRESA " + std::to_string(i));
    ASSERT_EQ(emp.texto(2), "01");
    ASSERT_EQ(emp.real(3), static_cast<double>(i) + 0.5) << i;
  }
  EXPECT_EQ(i, kEmpresas);
  // The reference count covers them all.
  EXPECT_EQ(coluna(base, "SELECT valor FROM _referencia WHERE referencia = 'cnpj_qtde'"),
            std::vector<std::string>{std::to_string(kEstabelecimentos + 10)});
}

// Each partner row gets every head office of its company, partners in file
// order and, for each, the head offices in the order of their files; the
// branches and the files between them change nothing.
TEST_F(Parte02, PartnersGetTheHeadOfficesOfTheirCompanyInFileOrder) {
  // Makes a row of 30 fields: four that are given, with "00" as check digits, and 26 empty ones.
  auto estabelecimento = [](const std::string& raiz, const std::string& ordem,
                            const std::string& matriz) {
    std::string l = "\"" + raiz + "\";\"" + ordem + "\";\"00\";\"" + matriz + "\"";
    for (int c = 4; c < 30; ++c) {
      l += ";\"\"";
    }
    return l + "\n";
  };
  auto socio = [](const std::string& raiz, const std::string& nome) {
    return "\"" + raiz + "\";\"2\";\"" + nome +
           "\";\"***111111**\";\"49\";\"20200101\";\"\";\"***000000**\";\"\";\"00\";\"4\"\n";
  };
  std::map<std::string, std::string> conteudo = dump_teste::conteudoPadrao();
  const std::string raiz = "77777777";
  // The head office 0003 is in an earlier file than 0001, so sorting by CNPJ would give another
  // result than file order. The branch 0002 lies in a file between them and must not appear.
  conteudo["Estabelecimentos2.zip"] += estabelecimento(raiz, "0003", "1");
  conteudo["Estabelecimentos4.zip"] += estabelecimento(raiz, "0002", "2");
  conteudo["Estabelecimentos6.zip"] += estabelecimento(raiz, "0001", "1");
  // Adding to the archives keeps their usual rows, so the new ones have to be found among others.
  conteudo["Socios1.zip"] += socio(raiz, "A");
  conteudo["Socios4.zip"] += socio(raiz, "B") + socio(raiz, "C");
  dump_teste::escreve(pastaZip(), conteudo);
  apoio::Gravador g;
  ASSERT_EQ(roda(), -1);
  sqlite::Db base(db().string(), sqlite::Db::kSoLeitura);
  // Three partners and two head offices make six rows. Each partner has 0003 first, from archive
  // 2, then 0001 from archive 6.
  EXPECT_EQ(coluna(base, "SELECT nome_socio || ' ' || cnpj FROM socios WHERE cnpj_basico = '" +
                             raiz + "' ORDER BY rowid"),
            (std::vector<std::string>{"A 77777777000300", "A 77777777000100", "B 77777777000300",
                                      "B 77777777000100", "C 77777777000300", "C 77777777000100"}));
}

// Every refusal names the archive (and the member, the record) and leaves
// neither cnpj.db nor its work file behind.
TEST_F(Parte02, RefusesBadInputWithItsMessage) {
  using Membros = std::vector<std::pair<std::string, std::string>>;
  // The archive path is known only at run time, so the expected text holds a marker that the loop
  // replaces. "<pasta>" stands for the archive folder in the same way.
  struct Caso {
    std::string nome;
    std::string arquivo;  // archive to replace
    Membros membros;      // its members (name, text); none for an empty archive
    std::string erro;     // the failure's text; "<zip>" stands for the archive path
  };
  const std::string socios3 = "K3241.K03200Y3.D30610.SOCIOCSV";
  // Records are counted from 1. In the partner case the first row has the right 11 fields, so the
  // message must point to record 2. Blank lines are no records: a member made of them is refused
  // just like an empty one.
  const Caso casos[] = {
      {"a row with a missing field",
       "Estabelecimentos1.zip",
       {{"K3241.K03200Y1.D30610.ESTABELE", "\"1\";\"2\"\n"}},
       "<zip>/K3241.K03200Y1.D30610.ESTABELE: registro 1: esperados 30 campos, lidos 2"},
      {"a partner row with one field too many",
       "Socios0.zip",
       {{"K3241.K03200Y0.D30610.SOCIOCSV",
         "\"1\";\"2\";\"3\";\"4\";\"5\";\"6\";\"7\";\"8\";\"9\";\"10\";\"11\"\n"
         "\"1\";\"2\";\"3\";\"4\";\"5\";\"6\";\"7\";\"8\";\"9\";\"10\";\"11\";\"12\"\n"}},
       "<zip>/K3241.K03200Y0.D30610.SOCIOCSV: registro 2: esperados 11 campos, lidos 12"},
      {"a member in a folder",
       "Socios3.zip",
       {{"../" + socios3, ""}},
       "<zip>: nome de arquivo inseguro no zip: ../" + socios3},
      {"an absolute member",
       "Socios3.zip",
       {{"/tmp/x.SOCIOCSV", ""}},
       "<zip>: nome de arquivo inseguro no zip: /tmp/x.SOCIOCSV"},
      {"a drive letter",
       "Socios3.zip",
       {{"C:x.SOCIOCSV", ""}},
       "<zip>: nome de arquivo inseguro no zip: C:x.SOCIOCSV"},
      {"an archive without a member",
       "Socios3.zip",
       {},
       "<zip>: o arquivo zip não contém nenhum arquivo"},
      {"an archive with two members",
       "Socios3.zip",
       {{socios3, dump_teste::socioPreenchimento(3)}, {"leia-me.txt", "x"}},
       "<zip>: o arquivo zip contém 2 arquivos; deveria conter um só"},
      {"an empty member",
       "Socios3.zip",
       {{socios3, ""}},
       "<zip>/" + socios3 + ": " + kSemRegistros},
      {"a member of blank lines",
       "Socios3.zip",
       {{socios3, "\n\r\n"}},
       "<zip>/" + socios3 + ": " + kSemRegistros},
      {"a code table of blank lines",
       "Paises.zip",
       {{"F.K03200$Z.D30610.PAISCSV", "\n"}},
       "<zip>/F.K03200$Z.D30610.PAISCSV: " + kSemRegistros},
      {"no companies file",
       "Empresas0.zip",
       {{"outro.txt", "x\n"}},
       "Não foi encontrado arquivo de empresas (.EMPRECSV) nos arquivos da pasta <pasta>"},
      {"no code table",
       "Paises.zip",
       {{"outro.txt", "x\n"}},
       "Não foi encontrado nos arquivos zip o arquivo terminado em .PAISCSV da tabela pais"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Both folders are made afresh, so neither a bad archive nor a leftover of one case can reach
    // the next.
    fs::remove_all(pastaZip());
    fs::remove_all(pastaCnpj());
    dump_teste::escreve(pastaZip());
    fs::path zip = pastaZip() / c.arquivo;
    // The failure needs a dump with no companies file at all. This replaces archives 1 to 9, and
    // the case's own members replace archive 0 below.
    if (c.arquivo.rfind("Empresas", 0) == 0) {
      for (int i = 1; i < 10; ++i) {
        fs::path outro = pastaZip() / ("Empresas" + std::to_string(i) + ".zip");
        apoio::criaZip(outro, {{"outro" + std::to_string(i) + ".txt", "x\n"}});
      }
    }
    // That end record has 22 bytes: the four of its signature and 18 zeros, which say that there
    // are no entries and no comment.
    if (c.membros.empty()) {
      // libzip writes no file for an archive without members: the end
      // record alone.
      apoio::escreve(zip, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    } else {
      apoio::criaZip(zip, c.membros);
    }
    std::string erro = c.erro;
    // The markers are five and seven characters long, the lengths given to replace. Only the first
    // one is replaced, so a message can hold each marker once.
    if (size_t p = erro.find("<zip>"); p != std::string::npos) {
      erro.replace(p, 5, zip.string());
    }
    if (size_t p = erro.find("<pasta>"); p != std::string::npos) {
      erro.replace(p, 7, pastaZip().string());
    }
    apoio::Gravador g;
    EXPECT_EQ(erroDe(), erro);
    // The list is also empty when the data folder was never made, so a refusal before or after
    // that point passes alike.
    EXPECT_EQ(arquivosDaBase(), std::vector<std::string>{});
  }
}

// Files are loaded several at a time and a later one may fail first: the
// failure reported is that of the first bad file in loading order, and the
// work files of the others go too.
TEST_F(Parte02, TheFirstBadFileInLoadingOrderIsReported) {
  std::map<std::string, std::string> conteudo = dump_teste::conteudoPadrao();
  // Three archives are bad. The two later ones are tiny and may well fail sooner, but the message
  // must still name Estabelecimentos8.
  conteudo["Estabelecimentos8.zip"] = "\"1\";\"2\"\n";
  conteudo["Socios0.zip"] = "\"1\";\"2\";\"3\"\n";
  conteudo["Simples.zip"] = "\"1\"\n";
  dump_teste::escreve(pastaZip(), conteudo);
  apoio::Gravador g;
  EXPECT_EQ(erroDe(),
            (pastaZip() / "Estabelecimentos8.zip").string() +
                "/K3241.K03200Y8.D30610.ESTABELE: registro 1: esperados 30 campos, lidos 2");
  EXPECT_EQ(arquivosDaBase(), std::vector<std::string>{});
  // The files before it were loaded and shown; nothing after it.
  EXPECT_TRUE(std::count(g.linhas.begin(), g.linhas.end(),
                         "carregando: arq=" + (pastaZip() / "Estabelecimentos7.zip").string() +
                             "/K3241.K03200Y7.D30610.ESTABELE") == 1);
  // Partner files follow the establishments in loading order, so none may be announced, even if
  // one was already being read when the failure was found.
  for (const std::string& l : g.linhas) {
    EXPECT_EQ(l.find("SOCIOCSV"), std::string::npos) << l;
  }
}

TEST(DataReferencia, TakesDayMonthAndTheYearOfTheDigit) {
  struct Caso {
    std::string nome;
    int ano;
    std::string data;
  };
  // After the D come one digit of the year, two of the month and two of the day. The year is the
  // latest one with that last digit that isn't after ano: digit 9 gives 2029 for 2031, and digit 6
  // gives 2026 for 2026 itself. A name without a D and five digits gets the fixed text.
  const Caso casos[] = {
      {"K3241.K03200Y0.D30610.EMPRECSV", 2026, "10/06/2023"},
      {"K3241.K03200Y0.D61010.EMPRECSV", 2026, "10/10/2026"},
      {"K3241.K03200Y0.D01231.EMPRECSV", 2026, "31/12/2020"},
      {"K3241.K03200Y0.D91231.EMPRECSV", 2029, "31/12/2029"},
      {"K3241.K03200Y0.D10115.EMPRECSV", 2031, "15/01/2031"},
      {"K3241.K03200Y0.D90115.EMPRECSV", 2031, "15/01/2029"},
      {"K3241.K03200Y0.D3061.EMPRECSV", 2026, "xx/xx/2024"},
      {"K3241.K03200Y0.X30610.EMPRECSV", 2026, "xx/xx/2024"},
      {"EMPRECSV", 2026, "xx/xx/2024"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(dados_cnpj_para_sqlite::dataReferencia(c.nome, c.ano), c.data) << c.nome;
  }
}

TEST(NomeSeguro, RefusesFoldersParentsAbsolutePathsAndDrives) {
  // Backslashes and drive letters are refused on every platform, although Linux allows both
  // characters in a file name. The empty name and "." are refused because they name no file.
  for (const char* n : {"a/b", "a\\b", "..", ".", "", "/x", "C:x", "c:\\x"}) {
    EXPECT_FALSE(dados_cnpj_para_sqlite::nomeSeguro(n)) << n;
  }
  // Two dots are refused only when they are the whole name, so "a..b" passes, and so does the "$"
  // in real member names.
  for (const char* n :
       {"K3241.K03200Y0.D30610.EMPRECSV", "F.K03200$W.SIMPLES.CSV.D30610", "a..b"}) {
    EXPECT_TRUE(dados_cnpj_para_sqlite::nomeSeguro(n)) << n;
  }
}

}  // namespace
