/*
 * Builds a small cnpj.db in a temporary folder, runs the part that links establishments by shared
 * address, telephone or e-mail, and compares the link_ete table it writes. The LinksEte fixture
 * prepares the registry, a Roteiro collects the messages shown during a run, and linksPorTipo
 * makes the rows comparable whatever order the join gave them. One test calls the grouping step
 * alone against a plain SQL definition. The last ones cover a run beside a failing part and the
 * refusals that must leave the files as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "apoio/base_cnpj_teste.hpp"
#include "links_ete/vorsa_cria_tabela_cnpj_links_ete.hpp"
#include "menu/partes_juntas.hpp"

namespace {

namespace fs = std::filesystem;
using apoio::PastaTemporaria;
using base_cnpj_teste::BaseCnpj;
using base_cnpj_teste::linhas;
using base_cnpj_teste::Roteiro;
using Parametros = vorsa_cria_tabela_cnpj_links_ete::Parametros;

// Twelve establishments: addresses, telephones and e-mails shared by two or
// three of them, seen once, abroad with and without a known country, and
// with an unknown municipality.
void preencheRegistro(BaseCnpj& b) {
  b.codigo("municipio", "7107", "SAO PAULO");
  // A municipality without a name still gives an address, with the name left empty: "RUA Y 3--MG".
  b.codigo("municipio", "1234", std::nullopt);
  b.codigo("pais", "249", "ESTADOS UNIDOS");
  // Code 999 exists without a name and 998, used further down, is not in the table at all. The two
  // establishments abroad that use them share street, number and city, yet no address link is
  // expected.
  b.codigo("pais", "999", std::nullopt);

  // This establishment and the next match only after normalising: "R" and "RUA" become the same
  // word and "DAS" is dropped, spaces and the leading zero of "011" go, and the e-mail loses
  // quotes, blanks and capitals. Both telephones here become "11 12345678" but count once, so the
  // total with the next one's fax is 2, not 3. Their situacao_cadastral differs and both are still
  // linked.
  b.estabelecimento("11111111000191", {{"logradouro", "R DAS FLORES"},
                                       {"numero", "10"},
                                       {"municipio", "7107"},
                                       {"uf", "SP"},
                                       {"ddd1", "11"},
                                       {"telefone1", "12345678"},
                                       {"ddd2", "011"},
                                       {"telefone2", "1234 5678"},
                                       {"correio_eletronico", "'Contato@Empresa.com'"},
                                       {"situacao_cadastral", "02"}});
  b.estabelecimento("11111111000272", {{"logradouro", "RUA DAS FLORES"},
                                       {"numero", "10"},
                                       {"municipio", "7107"},
                                       {"uf", "SP"},
                                       {"ddd_fax", "11"},
                                       {"fax", "12345678"},
                                       {"correio_eletronico", " contato@empresa.com "},
                                       {"situacao_cadastral", "08"}});
  // Its telephone is shared with the next two establishments, giving a count of 3. Its address,
  // fax and e-mail occur nowhere else and so must give no row.
  b.estabelecimento("22222222000101", {{"logradouro", "AV PAULISTA"},
                                       {"numero", "100"},
                                       {"municipio", "7107"},
                                       {"uf", "SP"},
                                       {"ddd1", "21"},
                                       {"telefone1", "33334444"},
                                       {"ddd_fax", "21"},
                                       {"fax", "99999999"},
                                       {"correio_eletronico", "sozinho@exemplo.com"}});
  b.estabelecimento("33333333000101", {{"logradouro", "RUA X"},
                                       {"numero", "10"},
                                       {"nome_cidade_exterior", "MIAMI"},
                                       {"uf", "EX"},
                                       {"pais", "999"},
                                       {"ddd1", "21"},
                                       {"telefone1", "33334444"}});
  b.estabelecimento("44444444000101", {{"logradouro", "RUA X"},
                                       {"numero", "10"},
                                       {"nome_cidade_exterior", "MIAMI"},
                                       {"uf", "EX"},
                                       {"pais", "998"},
                                       {"ddd2", "21"},
                                       {"telefone2", "3333 4444"}});
  // With a known country, its name takes the place of the state EX at the end of the address:
  // "DRIVE OCEAN 5-MIAMI-ESTADOS UNIDOS".
  b.estabelecimento("55555555000101", {{"logradouro", "OCEAN DRIVE"},
                                       {"numero", "5"},
                                       {"nome_cidade_exterior", "MIAMI"},
                                       {"uf", "EX"},
                                       {"pais", "249"}});
  b.estabelecimento("66666666000101", {{"logradouro", "OCEAN DRIVE"},
                                       {"numero", "5"},
                                       {"nome_cidade_exterior", "MIAMI"},
                                       {"uf", "EX"},
                                       {"pais", "249"}});
  b.estabelecimento(
      "77777777000101",
      {{"logradouro", "RUA Y"}, {"numero", "3"}, {"municipio", "1234"}, {"uf", "MG"}});
  b.estabelecimento(
      "88888888000101",
      {{"logradouro", "RUA Y"}, {"numero", "3"}, {"municipio", "1234"}, {"uf", "MG"}});
  // This establishment and the next have the same street and city, but the number S/N holds no
  // digits, and no link is expected between them.
  b.estabelecimento(
      "99999999000101",
      {{"logradouro", "RUA SEM NUMERO"}, {"numero", "S/N"}, {"municipio", "7107"}, {"uf", "SP"}});
  b.estabelecimento("12121212000101", {{"logradouro", "RUA SEM NUMERO"},
                                       {"numero", "S/N"},
                                       {"municipio", "7107"},
                                       {"uf", "SP"},
                                       {"ddd1", "0"},
                                       {"telefone1", "0"}});
  b.estabelecimento("13131313000101", {{"correio_eletronico", "sem arroba"}});
}

// Rows read id1, id2, descricao and valor, where valor is how many establishments share the value.
// There are 6 address, 5 telephone and 2 e-mail rows, sorted within each kind as linksPorTipo
// returns them. The words of a street appear in alphabetical order, so "OCEAN DRIVE" is "DRIVE
// OCEAN". Changing preencheRegistro means changing this list and the total of 11 used further
// down.
const std::vector<std::string> kEsperado = {
    "PJ_11111111000191|EN_FLORES RUA 10-SAO PAULO-SP|end|2",
    "PJ_11111111000272|EN_FLORES RUA 10-SAO PAULO-SP|end|2",
    "PJ_55555555000101|EN_DRIVE OCEAN 5-MIAMI-ESTADOS UNIDOS|end|2",
    "PJ_66666666000101|EN_DRIVE OCEAN 5-MIAMI-ESTADOS UNIDOS|end|2",
    "PJ_77777777000101|EN_RUA Y 3--MG|end|2",
    "PJ_88888888000101|EN_RUA Y 3--MG|end|2",
    "PJ_11111111000191|TE_11 12345678|tel|2",
    "PJ_11111111000272|TE_11 12345678|tel|2",
    "PJ_22222222000101|TE_21 33334444|tel|3",
    "PJ_33333333000101|TE_21 33334444|tel|3",
    "PJ_44444444000101|TE_21 33334444|tel|3",
    "PJ_11111111000191|EM_contato@empresa.com|email|2",
    "PJ_11111111000272|EM_contato@empresa.com|email|2",
};

// link_ete in row order, each kind's rows sorted (the order inside a kind
// is the join's), after checking that the kinds come end, tel, email.
std::vector<std::string> linksPorTipo(const std::string& caminho) {
  sqlite::Db db(caminho);
  std::vector<std::string> todas =
      linhas(db, "SELECT id1, id2, descricao, valor FROM link_ete ORDER BY rowid");
  std::vector<std::string> ordem = linhas(db, "SELECT descricao FROM link_ete ORDER BY rowid");
  auto posicao = [](const std::string& d) { return d == "end" ? 0 : d == "tel" ? 1 : 2; };
  // The order of kinds is checked on the raw rows, because the sorting below would not reveal
  // which kind was written first inside a run.
  EXPECT_TRUE(std::is_sorted(
      ordem.begin(), ordem.end(),
      [&](const std::string& a, const std::string& b) { return posicao(a) < posicao(b); }));
  auto inicio = todas.begin();
  while (inicio != todas.end()) {
    // Finds the end of the run of rows of one kind. "PJ_" and 14 digits take positions 0 to 17
    // exclusive, so the first bar is at 17 and a search from 18 finds the second one, just before
    // descricao. Three letters are enough to tell "end", "tel" and "ema" apart.
    auto fim = std::find_if(inicio, todas.end(), [&](const std::string& l) {
      return l.substr(l.find("|", 18) + 1, 3) != inicio->substr(inicio->find("|", 18) + 1, 3);
    });
    // Sorts only inside the run, so the kinds keep the order in which they were written.
    std::sort(inicio, fim);
    inicio = fim;
  }
  return todas;
}

class LinksEte : public ::testing::Test {
 protected:
  void SetUp() override {
    // executa receives no path, so the folder has to be set before any run.
    base_cnpj_teste::usaPasta(pasta);
    // Local to SetUp, so this object is gone before a test opens or changes cnpj.db.
    BaseCnpj b(pasta.arquivo("cnpj.db"));
    preencheRegistro(b);
  }
  std::string saidaDb() const { return pasta.arquivo("cnpj_links_ete.db"); }
  PastaTemporaria pasta;
};

TEST_F(LinksEte, SharedValuesGiveOneRowPerEstablishmentWithTheirCount) {
  Roteiro roteiro;
  vorsa_cria_tabela_cnpj_links_ete::executa(Parametros{});
  EXPECT_EQ(linksPorTipo(saidaDb()), kEsperado);
  EXPECT_FALSE(fs::exists(saidaDb() + ".tmp.db"));
}

TEST_F(LinksEte, EveryBatchSizeAndThreadCountGivesTheSameRows) {
  struct Caso {
    int64_t gstep;
    int threads;
    std::vector<std::string> contadores;  // the batch lines of one reading
  };
  // The counter shown for a batch is the number of rows before it, and a batch shorter than gstep
  // ends the reading. With 12 rows and a gstep of 5 the counters are 0, 5 and 10, the last batch
  // holding 2 rows. With a gstep of 1 or 3 the twelfth row completes a full batch, so one more,
  // empty, is read at 12.
  const std::vector<Caso> casos = {
      {1, 1, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
      {3, 3, {"0", "3", "6", "9", "12"}},  // 12 rows: the last batch read is empty
      {5, 2, {"0", "5", "10"}},
      {2000000, 4, {"0"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.gstep);
    // The previous pass left its output here, and the part refuses to run when that file exists.
    fs::remove(saidaDb());
    Roteiro roteiro;
    vorsa_cria_tabela_cnpj_links_ete::executa(Parametros{c.gstep, c.threads});
    EXPECT_EQ(linksPorTipo(saidaDb()), kEsperado);
    // Batch lines of the address reading: the counter and the time.
    std::vector<std::string> contadores;
    bool dentro = false;
    // Keeps just the lines between the start and the end message of the address reading, since the
    // other readings show counters too. The text up to the first space is the counter.
    for (const auto& l : roteiro.linhas) {
      if (l.find("INICIANDO baixa_enderecos_cnpj") != std::string::npos) {
        dentro = true;
      } else if (l.find("ROTINA baixa_enderecos_cnpj") != std::string::npos) {
        break;
      } else if (dentro) {
        contadores.push_back(l.substr(0, l.find(' ')));
      }
    }
    EXPECT_EQ(contadores, c.contadores);
  }
}

TEST_F(LinksEte, OutputHoldsOnlyTheUntypedTableAndItsTwoIndexes) {
  Roteiro roteiro;
  // The leftover is not even a database, so the part has to discard it rather than open it.
  std::ofstream(saidaDb() + ".tmp.db") << "sobra de uma execução anterior";
  vorsa_cria_tabela_cnpj_links_ete::executa(Parametros{});
  sqlite::Db db(saidaDb());
  // Each entry is the column name, a bar and the declared type, which is empty here.
  EXPECT_EQ(linhas(db, "SELECT name, type FROM pragma_table_info('link_ete') ORDER BY cid"),
            (std::vector<std::string>{"id1|", "id2|", "descricao|", "valor|"}));
  // Listing the whole schema also shows that no work table was left in the output.
  EXPECT_EQ(linhas(db, "SELECT type, name FROM sqlite_master ORDER BY name"),
            (std::vector<std::string>{"index|ix_link_ete_id1", "index|ix_link_ete_id2",
                                      "table|link_ete"}));
  EXPECT_EQ(linhas(db, "SELECT name FROM pragma_index_info('ix_link_ete_id1')"),
            std::vector<std::string>{"id1"});
  EXPECT_EQ(linhas(db, "SELECT name FROM pragma_index_info('ix_link_ete_id2')"),
            std::vector<std::string>{"id2"});
  // SQLite does not convert values stored in a column without a type, so this shows that the
  // counts were written as integers and not as text.
  EXPECT_EQ(linhas(db, "SELECT DISTINCT typeof(valor) FROM link_ete"),
            std::vector<std::string>{"integer"});
  EXPECT_FALSE(fs::exists(saidaDb() + ".tmp.db"));
}

TEST_F(LinksEte, ShowsTheReadingsThePiecesAndTheEnd) {
  Roteiro roteiro;
  vorsa_cria_tabela_cnpj_links_ete::executa(Parametros{});
  std::vector<std::string> semHora;
  for (const auto& l : roteiro.linhas) {
    // A time stamp is recognised by its layout, 24 characters such as "Sun Jan 01 00:00:00 2023"
    // and a space, with blanks at 3, 7 and 24. The size is tested first so that short lines are
    // not indexed past their end.
    bool comHora = l.size() > 25 && l[3] == ' ' && l[7] == ' ' && l[24] == ' ';
    semHora.push_back(comHora ? l.substr(25) : l);
  }
  for (const char* nome : {"baixa_enderecos_cnpj", "baixa_telefone_cnpj", "baixa_email_cnpj"}) {
    EXPECT_NE(std::find(semHora.begin(), semHora.end(),
                        std::string("INICIANDO ") + nome + "-------------------------"),
              semHora.end())
        << nome;
    EXPECT_NE(
        std::find(semHora.begin(), semHora.end(), std::string("ROTINA ") + nome + " TERMINOU "),
        semHora.end())
        << nome;
  }
  std::vector<std::string> partes;
  for (const auto& l : semHora) {
    if (l.rfind("- executando parte: ", 0) == 0) {
      // The prefix is 20 characters long, leaving a text such as "1/5".
      partes.push_back(l.substr(20));
    }
  }
  EXPECT_EQ(partes, (std::vector<std::string>{"1/5", "2/5", "3/5", "4/5", "5/5", "1/5", "2/5",
                                              "3/5", "4/5", "5/5", "1/5", "2/5", "3/5", "4/5",
                                              "5/5", "1/4", "2/4", "3/4", "4/4"}));
  // Protects the index size() - 2 below, which would wrap around on a shorter list.
  ASSERT_GE(roteiro.linhas.size(), 2u);
  EXPECT_EQ(roteiro.linhas[roteiro.linhas.size() - 2], "O aquivo " + saidaDb() + " foi gerado");
  EXPECT_EQ(semHora.back(), "FIM do script `vorsa_cria_tabela_cnpj_links_ete!!!!!!!!!!!!!!!!!");
}

TEST_F(LinksEte, AKindWithoutValuesGivesNoLinksOfThatKind) {
  {
    sqlite::Db db(pasta.arquivo("cnpj.db"));
    db.exec("UPDATE estabelecimento SET correio_eletronico = ''");
  }
  Roteiro roteiro;
  vorsa_cria_tabela_cnpj_links_ete::executa(Parametros{});
  sqlite::Db db(saidaDb());
  EXPECT_EQ(db.inteiroUnico("SELECT count(*) FROM link_ete WHERE descricao = 'email'"), 0);
  // The 13 rows of kEsperado less the 2 e-mail ones.
  EXPECT_EQ(db.inteiroUnico("SELECT count(*) FROM link_ete"), 11);
}

TEST_F(LinksEte, AnEmptyRegistryGivesAnEmptyTable) {
  {
    sqlite::Db db(pasta.arquivo("cnpj.db"));
    // Only the establishments go. The _referencia rows stay, so the part does not refuse the file
    // as incomplete and must produce a table with no rows.
    db.exec("DELETE FROM estabelecimento");
  }
  Roteiro roteiro;
  vorsa_cria_tabela_cnpj_links_ete::executa(Parametros{});
  sqlite::Db db(saidaDb());
  EXPECT_EQ(db.inteiroUnico("SELECT count(*) FROM link_ete"), 0);
}

// The link table of one kind, grouped by agrupa_cnpj_por_tipo, against the
// plain join that defines it: every row of the value table whose value is
// shared, in the value table's order, with the number of rows that hold it.
// The value table mixes ties of value, of CNPJ and of both, values seen
// once and absent values, inserted in an order that is neither the values'
// nor the CNPJs'.
TEST(LinksEteAgrupamento, LinkTableFollowsTheValueTableRowByRow) {
  struct Tipo {
    // Serves as the name of the table, of its value column and of the descricao in the link rows.
    std::string tabela;
    std::string prefixo;
  };
  const std::vector<Tipo> tipos = {{"endereco", "EN_"}, {"telefone", "TE_"}, {"email", "EM_"}};
  for (const auto& tipo : tipos) {
    SCOPED_TRACE(tipo.tabela);
    PastaTemporaria pasta;
    sqlite::Db db(pasta.arquivo("trabalho.db"));
    const std::string& t = tipo.tabela;
    db.exec("CREATE TABLE " + t + " (cnpj TEXT, " + t + " TEXT, situacao TEXT)");
    // One transaction for all the inserts, which would otherwise be committed one by one.
    db.exec("BEGIN");
    sqlite::Stmt insere = db.prepare("INSERT INTO " + t + " VALUES (?, ?, '02')");
    auto linha = [&](const std::string& cnpj, const std::optional<std::string>& valor) {
      insere.bind(1, cnpj).bind(2, valor);
      insere.run();
      // SQLite does not accept new bindings on a statement that has run until it is reset.
      insere.reset();
    };
    // Hand-picked ties first, then a few thousand rows drawn from small pools.
    linha("09", "b");
    linha("01", "a");
    linha("05", std::nullopt);
    linha("01", "b");
    linha("03", "a");
    linha("09", "b");
    linha("02", "c");
    linha("05", std::nullopt);
    linha("04", "a");
    uint64_t estado = 12345;
    // A linear congruential generator with a fixed seed, so every run tests the same table. The
    // multiplication wraps modulo 2^64 by the rules of unsigned arithmetic, and the result is
    // taken from the high bits because the low ones repeat with short periods.
    auto sorteia = [&estado](uint64_t n) {
      estado = estado * 6364136223846793005ull + 1442695040888963407ull;
      return (estado >> 33) % n;
    };
    for (int i = 0; i < 3000; ++i) {
      // Drawn in its own statement so that the order of the two draws does not depend on how the
      // compiler evaluates arguments. With 3000 rows over 1200 values, a value occurs 2.5 times on
      // average, which leaves some seen once and many shared; values below 40, about one row in
      // 30, become absent. The "v" prefix keeps these apart from the hand-picked "a", "b" and "c".
      const uint64_t v = sorteia(1200);
      linha(std::to_string(100 + sorteia(700)),
            v < 40 ? std::nullopt : std::optional<std::string>("v" + std::to_string(v)));
    }
    db.exec("COMMIT");
    {
      Roteiro roteiro;
      vorsa_cria_tabela_cnpj_links_ete::agrupa_cnpj_por_tipo(t, db);
    }
    const std::vector<std::string> obtido =
        linhas(db, "SELECT rowid, id1, id2, descricao, valor FROM link_" + t + " ORDER BY rowid");
    // The subquery counts the rows with an equal value. For an absent value the comparison is
    // never true, so n is 0 and the row drops out even though NULL occurs many times. row_number
    // is computed after the WHERE, so it numbers the kept rows 1, 2, 3 and the link table's rowids
    // must have no gaps.
    const std::vector<std::string> esperado = linhas(
        db, "SELECT row_number() OVER (ORDER BY t.rowid), 'PJ_' || t.cnpj, '" + tipo.prefixo +
                "' || t." + t + ", '" + t + "', (SELECT count(*) FROM " + t + " o WHERE o." + t +
                " = t." + t + ") AS n FROM " + t + " t WHERE n > 1 ORDER BY t.rowid");
    // The first six link rows come from the nine hand-picked ones, without the two absent values
    // and "c". The size is asserted because the range begin() + 6 needs that many.
    ASSERT_GE(obtido.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(obtido.begin(), obtido.begin() + 6),
              (std::vector<std::string>{
                  "1|PJ_09|" + tipo.prefixo + "b|" + t + "|3",
                  "2|PJ_01|" + tipo.prefixo + "a|" + t + "|3",
                  "3|PJ_01|" + tipo.prefixo + "b|" + t + "|3",
                  "4|PJ_03|" + tipo.prefixo + "a|" + t + "|3",
                  "5|PJ_09|" + tipo.prefixo + "b|" + t + "|3",
                  "6|PJ_04|" + tipo.prefixo + "a|" + t + "|3",
              }));
    EXPECT_EQ(obtido, esperado);
  }
}

// Part 04 beside a part that fails: whether it had finished, was still
// running or had stopped at its checks, nothing of it stays behind and none
// of its messages is shown; an output that was there before is kept.
TEST_F(LinksEte, BesideAFailingPartItsWorkIsThrownAway) {
  enum class Momento { kDepoisDeTerminar, kAoComecar, kSaidaExistente };
  for (Momento m : {Momento::kDepoisDeTerminar, Momento::kAoComecar, Momento::kSaidaExistente}) {
    SCOPED_TRACE(static_cast<int>(m));
    // Clears whatever an earlier pass may have left, so that each moment starts from a known
    // state.
    fs::remove(saidaDb());
    if (m == Momento::kSaidaExistente) {
      std::ofstream(saidaDb()) << "antigo";
    }
    Roteiro roteiro;
    std::mutex mt;
    std::condition_variable cv;
    bool terminou = false;
    // Both ways out, normal and by exception, set terminou and notify. Without the one in the
    // catch, the first part would wait forever when this one stops at its checks. The exception is
    // thrown again so that partes_juntas still sees the failure.
    auto segunda = [&] {
      try {
        vorsa_cria_tabela_cnpj_links_ete::executa(Parametros{});
      } catch (...) {
        std::lock_guard<std::mutex> trava(mt);
        terminou = true;
        cv.notify_all();
        throw;
      }
      std::lock_guard<std::mutex> trava(mt);
      terminou = true;
      cv.notify_all();
    };
    auto primeira = [&] {
      saida::mostra("primeira");
      // In kAoComecar the first part fails at once, while the other may be at any point of its
      // work. In the other two cases it waits until the other has ended; the predicate covers an
      // end that came before the wait began.
      if (m != Momento::kAoComecar) {
        std::unique_lock<std::mutex> trava(mt);
        cv.wait(trava, [&] { return terminou; });
      }
      throw std::runtime_error("falhou a primeira");
    };
    // The exception that comes out must be the first part's, even in kSaidaExistente, where the
    // second one stops too. descarta is handed over as the step that removes the second part's
    // work.
    EXPECT_THROW(partes_juntas::executa(
                     primeira, {segunda, {}, [] { vorsa_cria_tabela_cnpj_links_ete::descarta(); }}),
                 std::runtime_error);
    EXPECT_EQ(roteiro.linhas, std::vector<std::string>{"primeira"});
    // An output finished during this run is removed, but one that was there before must survive
    // the same clean-up.
    EXPECT_EQ(fs::exists(saidaDb()), m == Momento::kSaidaExistente);
    EXPECT_FALSE(fs::exists(saidaDb() + ".tmp.db"));
  }
}

TEST(LinksEteRecusas, StopWritingNothing) {
  struct Caso {
    std::string nome;
    bool comCnpj;
    bool comSaida;
    std::string mudanca;  // SQL run on cnpj.db
    int status;
    std::string mensagem;
  };
  // Status 0 goes with a missing input or an output already present, and status 1 with a registry
  // that lacks its closing _referencia rows. <pasta> stands for the temporary folder, whose path
  // is known only when the case runs.
  const std::vector<Caso> casos = {
      {"cnpj.db ausente", false, false, "", 0,
       "O arquivo <pasta>/cnpj.db com a base de cnpj não foi localizado. Corrija a variável "
       "camDbSqliteBaseCompleta"},
      {"saída existe", true, true, "", 0,
       "O arquivo <pasta>/cnpj_links_ete.db já existe. Apague primeiro e tente novamente."},
      {"cnpj.db incompleto", true, false, "DELETE FROM _referencia", 1,
       "O arquivo <pasta>/cnpj.db com a base de cnpj está incompleto (faltam as linhas CNPJ e "
       "cnpj_qtde da tabela _referencia). Apague-o e crie-o de novo com a parte 02 (Criar Base "
       "cnpj.db)."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    PastaTemporaria pasta;
    base_cnpj_teste::usaPasta(pasta);
    if (c.comCnpj) {
      BaseCnpj b(pasta.arquivo("cnpj.db"));
      preencheRegistro(b);
      b.db().exec(c.mudanca);
    }
    if (c.comSaida) {
      std::ofstream(pasta.arquivo("cnpj_links_ete.db")) << "antigo";
    }
    Roteiro roteiro;
    // Stays at -1 if the part runs to its end without stopping, which matches none of the expected
    // statuses.
    int status = -1;
    try {
      vorsa_cria_tabela_cnpj_links_ete::executa(Parametros{});
    } catch (const saida::Parada& p) {
      status = p.status;
    }
    EXPECT_EQ(status, c.status);
    std::string mensagem = c.mensagem;
    // 7 is the length of "<pasta>". Each message must contain it, since replace throws when given
    // the position of a failed search.
    mensagem.replace(mensagem.find("<pasta>"), 7, pasta.caminho().string());
    EXPECT_EQ(roteiro.linhas, std::vector<std::string>{mensagem});
    // SQLite by default creates a missing file when opening it, so this also checks that looking
    // for cnpj.db did not leave an empty one.
    EXPECT_EQ(fs::exists(pasta.arquivo("cnpj.db")), c.comCnpj);
    EXPECT_EQ(fs::exists(pasta.arquivo("cnpj_links_ete.db")), c.comSaida);
    EXPECT_FALSE(fs::exists(pasta.arquivo("cnpj_links_ete.db.tmp.db")));
    EXPECT_FALSE(fs::exists(pasta.arquivo("cnpj_links_ete.db.parcial")));
    if (c.comSaida) {
      std::ifstream in(pasta.arquivo("cnpj_links_ete.db"));
      std::string conteudo;
      in >> conteudo;
      // The old output must keep its content, not just its name; one word is read, which is all
      // that was written.
      EXPECT_EQ(conteudo, "antigo");
    }
  }
}

}  // namespace
