/*
 * Runs vorsa_cria_tabela_vorsa_db::executa on small registries and checks the link table in
 * vorsa.db and the search table in vorsa_search.db, row by row. Each run follows the same path:
 * the settings point at a temporary folder, cnpj.db is written there and closed, a Roteiro takes
 * over the output, and executa gets its free space and file manager from an Ambiente made by the
 * test. Further tests cover the progress lines, the refusals that must leave the folder as it was,
 * the environment variable for free space and the printing of decimals.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "apoio/base_cnpj_teste.hpp"
#include "vorsa_db/vorsa_cria_tabela_vorsa_db.hpp"

namespace {

namespace fs = std::filesystem;
using apoio::PastaTemporaria;
using base_cnpj_teste::BaseCnpj;
using base_cnpj_teste::linhas;
using base_cnpj_teste::Roteiro;

// 2 to the power of 30, as a double because the Ambiente reports free space in bytes as a
// floating-point number.
constexpr double kGiB = 1073741824.0;

// Stands in for the disk and the file manager. The default of 100 GiB passes the space check, so
// only a test about space has to set it.
struct Sistema {
  double livreGiB = 100;
  std::vector<std::string> mostrados;
  vorsa_cria_tabela_vorsa_db::Ambiente ambiente() {
    // Both functions capture this, so the object must stay alive and in place while the Ambiente
    // is used. livreGiB is read at each call, not when the Ambiente is made.
    return {[this](const std::string&) { return livreGiB * kGiB; },
            [this](const std::string& caminho) { mostrados.push_back(caminho); }};
  }
};

// A registry with every kind of link, a partner twice with the same
// qualification, a qualification without description and an orphan branch.
void preencheRegistro(BaseCnpj& b) {
  // Code 37 exists with a NULL description, and 99, used further down, is not registered at all;
  // both must end as a link with a NULL description, not as a lost link.
  b.codigo("qualificacao_socio", "49", "Sócio-Administrador");
  b.codigo("qualificacao_socio", "22", "Sócio");
  b.codigo("qualificacao_socio", "05", "Administrador");
  b.codigo("qualificacao_socio", "37", std::nullopt);

  // The only company row. 33333333000299 is a branch without a head office and gets no "filial"
  // link; 55555555000155 is a head office without a company, so its name in the search table is
  // NULL.
  b.empresa("11111111", "JOÃO PADARIA LTDA");
  b.estabelecimento("11111111000191", {{"nome_fantasia", "PADARIA DO JOÃO"}});
  b.estabelecimento("11111111000272", {});
  b.estabelecimento("33333333000299", {{"nome_fantasia", "FILIAL SEM MATRIZ"}});
  b.estabelecimento("55555555000155", {{"nome_fantasia", "SEM EMPRESA"}});

  const std::string m = "11111111000191";
  // A partner number of 14 digits is a company and gives a PJ_ id, even though 44444444000144 has
  // no establishment here.
  b.socio(m, {{"cnpj_cpf_socio", "44444444000144"},
              {"nome_socio", "HOLDING SA"},
              {"qualificacao_socio", "22"}});
  // The same partner three times: the first two rows are equal and give one link, the third has
  // another qualification and gives a second one.
  b.socio(
      m,
      {{"cnpj_cpf_socio", "***123456**"}, {"nome_socio", "FULANO"}, {"qualificacao_socio", "49"}});
  b.socio(
      m,
      {{"cnpj_cpf_socio", "***123456**"}, {"nome_socio", "FULANO"}, {"qualificacao_socio", "49"}});
  b.socio(
      m,
      {{"cnpj_cpf_socio", "***123456**"}, {"nome_socio", "FULANO"}, {"qualificacao_socio", "05"}});
  // A partner without a number becomes a PE_ id made from the name alone. The representative gives
  // a link of its own, pointing at the partner and not at the company.
  b.socio(m, {{"cnpj_cpf_socio", ""},
              {"nome_socio", "FOREIGN CO"},
              {"qualificacao_socio", "37"},
              {"representante_legal", "***654321**"},
              {"nome_representante", "BELTRANO"},
              {"qualificacao_representante_legal", "05"}});
  // Without a name the partner gets no link to the company, but the one from its representative
  // remains, with ids that end in the bare hyphen.
  b.socio(m, {{"cnpj_cpf_socio", "***111111**"},
              {"nome_socio", ""},
              {"qualificacao_socio", "22"},
              {"representante_legal", "***222222**"},
              {"nome_representante", ""},
              {"qualificacao_representante_legal", "99"}});
  // Repeats the link of the first HOLDING SA row, which must not appear twice, and adds a
  // representative of a company.
  b.socio(m, {{"cnpj_cpf_socio", "44444444000144"},
              {"nome_socio", "HOLDING SA"},
              {"qualificacao_socio", "22"},
              {"representante_legal", "***333333**"},
              {"nome_representante", "CICRANO"},
              {"qualificacao_representante_legal", "05"}});
  // The unregistered qualification again, this time on a partner's own link. With this row the
  // registry gives nine distinct links.
  b.socio(m,
          {{"cnpj_cpf_socio", "***777777**"}, {"nome_socio", "ZÉ"}, {"qualificacao_socio", "99"}});
}

class VorsaDb : public ::testing::Test {
 protected:
  void SetUp() override {
    base_cnpj_teste::usaPasta(pasta);
    // A local, so the connection to cnpj.db is closed when SetUp ends and the run finds a complete
    // file. Each test has its own fixture and with it a new folder.
    BaseCnpj b(pasta.arquivo("cnpj.db"));
    preencheRegistro(b);
  }
  PastaTemporaria pasta;
  Sistema sistema;
};

TEST_F(VorsaDb, GathersTheSevenKindsOfLinkOncePerDistinctLink) {
  // Must exist before the run: it receives the output, and it answers any question with empty text
  // instead of waiting for the keyboard.
  Roteiro roteiro;
  vorsa_cria_tabela_vorsa_db::executa(sistema.ambiente());
  sqlite::Db db(pasta.arquivo("vorsa.db"));
  // Sorted, so the comparison does not depend on the order in which the kinds of link were
  // inserted.
  std::vector<std::string> obtido = linhas(
      db, "SELECT id1, id2, descricao, comentario FROM ligacao ORDER BY id1, id2, descricao");
  EXPECT_EQ(obtido, (std::vector<std::string>{
                        "PE_FOREIGN CO|PJ_11111111000191|NULL|socios",
                        "PF_***123456**-FULANO|PJ_11111111000191|Administrador|socios",
                        "PF_***123456**-FULANO|PJ_11111111000191|Sócio-Administrador|socios",
                        "PF_***222222**-|PF_***111111**-|NULL|socios",
                        "PF_***333333**-CICRANO|PJ_44444444000144|rep-sócio-Administrador|socios",
                        "PF_***654321**-BELTRANO|PE_FOREIGN CO|rep-sócio-Administrador|socios",
                        "PF_***777777**-ZÉ|PJ_11111111000191|NULL|socios",
                        "PJ_11111111000272|PJ_11111111000191|filial|estabelecimento",
                        "PJ_44444444000144|PJ_11111111000191|Sócio|socios",
                    }));
}

TEST_F(VorsaDb, LinkTableHasTheDeclaredTypesAndIndexesAndNothingElse) {
  Roteiro roteiro;
  vorsa_cria_tabela_vorsa_db::executa(sistema.ambiente());
  sqlite::Db db(pasta.arquivo("vorsa.db"));
  // A column without a declared type shows an empty one, so only descricao has text after the bar.
  EXPECT_EQ(linhas(db, "SELECT name, type FROM pragma_table_info('ligacao') ORDER BY cid"),
            (std::vector<std::string>{"id1|", "id2|", "descricao|TEXT", "comentario|"}));
  // Lists the whole schema, so a work table or an extra index left behind by the run would fail
  // the test.
  EXPECT_EQ(
      linhas(db, "SELECT type, name, tbl_name FROM sqlite_master ORDER BY name"),
      (std::vector<std::string>{"index|idx_ligacao_destino|ligacao",
                                "index|idx_ligacao_origem|ligacao", "table|ligacao|ligacao"}));
  EXPECT_EQ(linhas(db, "SELECT name FROM pragma_index_info('idx_ligacao_origem')"),
            (std::vector<std::string>{"id1"}));
  EXPECT_EQ(linhas(db, "SELECT name FROM pragma_index_info('idx_ligacao_destino')"),
            (std::vector<std::string>{"id2"}));
}

TEST_F(VorsaDb, SearchTableHoldsNamesTradeNamesAndOtherIdsInGroupingOrder) {
  Roteiro roteiro;
  vorsa_cria_tabela_vorsa_db::executa(sistema.ambiente());
  sqlite::Db db(pasta.arquivo("vorsa_search.db"));
  // rowid order is the order of filling: by id, then by description. PF_ and PE_ ids carry the
  // name themselves and have an empty description. PJ_ ids come from the establishments, so
  // PJ_44444444000144, known only as a partner, is absent.
  EXPECT_EQ(linhas(db, "SELECT id, descricao FROM id_search ORDER BY rowid"),
            (std::vector<std::string>{
                "PE_FOREIGN CO|",
                "PF_***111111**-|",
                "PF_***123456**-FULANO|",
                "PF_***222222**-|",
                "PF_***333333**-CICRANO|",
                "PF_***654321**-BELTRANO|",
                "PF_***777777**-ZÉ|",
                "PJ_11111111000191|JOÃO PADARIA LTDA",
                "PJ_11111111000191|PADARIA DO JOÃO",
                "PJ_11111111000272|",
                "PJ_33333333000299|FILIAL SEM MATRIZ",
                "PJ_55555555000155|NULL",
                "PJ_55555555000155|SEM EMPRESA",
            }));
  // The default tokenizer folds accents: an unaccented query finds the name.
  EXPECT_EQ(
      linhas(db,
             "SELECT id, descricao FROM id_search WHERE id_search MATCH 'descricao:joao padaria'"),
      (std::vector<std::string>{"PJ_11111111000191|JOÃO PADARIA LTDA",
                                "PJ_11111111000191|PADARIA DO JOÃO"}));
  EXPECT_EQ(linhas(db, "SELECT type, name FROM sqlite_master WHERE name = 'id_search'"),
            (std::vector<std::string>{"table|id_search"}));
  // FTS5 keeps its data in further tables whose names start with id_search, so those are left out
  // and nothing else may remain. The underscore is escaped because LIKE takes it as any character.
  EXPECT_EQ(linhas(db,
                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                   "'id\\_search%' ESCAPE '\\'"),
            std::vector<std::string>{});
}

// The search table is filled in the order of one grouping of its four
// selections (by id, then description, NULL first, bytes compared as they
// are), each distinct row once, on a registry with repeated names, repeated
// establishments, a company with two names, names that differ in case and
// accents, a NULL trade name and ids that are both origin and destination of
// links.
TEST(VorsaDbBusca, RowsAreThoseOfTheGroupingInItsOrder) {
  PastaTemporaria pasta;
  base_cnpj_teste::usaPasta(pasta);
  {
    BaseCnpj b(pasta.arquivo("cnpj.db"));
    b.codigo("qualificacao_socio", "49", "Sócio-Administrador");
    // Three names for one root. "AGUA LTDA" is also a trade name of its head office below, and the
    // pair of id and name must then appear once.
    b.empresa("11111111", "ÁGUA LTDA");
    b.empresa("11111111", "AGUA LTDA");
    b.empresa("11111111", "agua ltda");
    b.empresa("22222222", "MESMO NOME");
    // The same number twice with different trade names: with the three company names that makes
    // five names, four of them distinct.
    b.estabelecimento("11111111000191", {{"nome_fantasia", "Zebra"}});
    b.estabelecimento("11111111000191", {{"nome_fantasia", "AGUA LTDA"}});
    // Company name and trade name are equal, which gives one row; the branch below has the same
    // name under its own id and gives another.
    b.estabelecimento("22222222000100", {{"nome_fantasia", "MESMO NOME"}});
    b.estabelecimento("22222222000272", {{"nome_fantasia", "MESMO NOME"}});
    b.estabelecimento("00000000000100", {});
    b.estabelecimento("99999999000100", {{"nome_fantasia", "SEM EMPRESA"}});
    // The helper stores missing fields as empty text, so the NULL is set here. This head office
    // has no company either, and the two NULLs must become a single row.
    b.db().exec("UPDATE estabelecimento SET nome_fantasia = NULL WHERE cnpj = '00000000000100'");
    // ÉDER and ANA each appear as a partner and as the other's representative, and ANA represents
    // Zeta Corp too; every one of these ids still gives one search row.
    const std::string m = "11111111000191";
    // A partner who also represents another one, and a foreign company.
    b.socio(m, {{"cnpj_cpf_socio", "***123456**"},
                {"nome_socio", "ÉDER"},
                {"qualificacao_socio", "49"},
                {"representante_legal", "***654321**"},
                {"nome_representante", "ANA"},
                {"qualificacao_representante_legal", "49"}});
    b.socio(m, {{"cnpj_cpf_socio", "***654321**"},
                {"nome_socio", "ANA"},
                {"qualificacao_socio", "49"},
                {"representante_legal", "***123456**"},
                {"nome_representante", "ÉDER"},
                {"qualificacao_representante_legal", "49"}});
    b.socio(m, {{"cnpj_cpf_socio", ""},
                {"nome_socio", "Zeta Corp"},
                {"qualificacao_socio", "49"},
                {"representante_legal", "***654321**"},
                {"nome_representante", "ANA"},
                {"qualificacao_representante_legal", "49"}});
  }
  Roteiro roteiro;
  Sistema sistema;
  vorsa_cria_tabela_vorsa_db::executa(sistema.ambiente());
  sqlite::Db db(pasta.arquivo("vorsa_search.db"));
  const std::vector<std::string> obtidas =
      linhas(db, "SELECT id, descricao FROM id_search ORDER BY rowid");
  // Byte order puts "AGUA" (41) before "Zebra" (5A), "agua" (61) and "ÁGUA" (C3 in UTF-8); a
  // comparison that ignored case or accents would order or merge them differently.
  EXPECT_EQ(obtidas, (std::vector<std::string>{
                         "PE_Zeta Corp|",
                         "PF_***123456**-ÉDER|",
                         "PF_***654321**-ANA|",
                         "PJ_00000000000100|NULL",
                         "PJ_11111111000191|AGUA LTDA",
                         "PJ_11111111000191|Zebra",
                         "PJ_11111111000191|agua ltda",
                         "PJ_11111111000191|ÁGUA LTDA",
                         "PJ_22222222000100|MESMO NOME",
                         "PJ_22222222000272|MESMO NOME",
                         "PJ_99999999000100|NULL",
                         "PJ_99999999000100|SEM EMPRESA",
                     }));
  // Twelve rows and a last rowid of 12: the numbers run from 1 without gaps.
  EXPECT_EQ(linhas(db, "SELECT rowid FROM id_search ORDER BY rowid").back(), "12");
}

// A registry large enough that the search index is written in several
// segments before they are merged.
TEST(VorsaDbBusca, LargeIndexAnswersAsItsContentInRowidOrderWithDefaultSettings) {
  PastaTemporaria pasta;
  base_cnpj_teste::usaPasta(pasta);
  {
    BaseCnpj b(pasta.arquivo("cnpj.db"));
    const std::vector<std::string> palavras = {"PADARIA", "MERCADO",  "FARMÁCIA",
                                               "OFICINA", "LIVRARIA", "AÇOUGUE"};
    // One transaction for all 40000 inserts; otherwise each would commit by itself and make the
    // test very slow.
    b.db().exec("BEGIN");
    for (int i = 0; i < 20000; ++i) {
      // Roots run from 10000000 to 10019999, all with eight digits, so that adding "000100" gives
      // the 14 digits that estabelecimento cuts up. The check digits are simply 00.
      std::string raiz = std::to_string(10000000 + i);
      std::string n = std::to_string(i);
      b.empresa(raiz, palavras[static_cast<size_t>(i) % palavras.size()] + " " + n + " LTDA");
      // i * 7 and i leave the same remainder by 6, so both names start with the same word: for i =
      // 1, "MERCADO 1 LTDA" and "MERCADO N1".
      b.estabelecimento(raiz + "000100",
                        {{"nome_fantasia", palavras[static_cast<size_t>(i * 7) % 6] + " N" + n}});
    }
    b.db().exec("COMMIT");
  }
  Roteiro roteiro;
  Sistema sistema;
  vorsa_cria_tabela_vorsa_db::executa(sistema.ambiente());
  sqlite::Db db(pasta.arquivo("vorsa_search.db"));
  // Two rows per company, as the two names are never equal.
  EXPECT_EQ(db.inteiroUnico("SELECT count(*) FROM id_search"), 40000);
  EXPECT_NO_THROW(db.exec("INSERT INTO id_search (id_search) VALUES ('integrity-check')"));
  // A setting changed for the load, such as automerge, would show here as another row if it were
  // left in the table.
  EXPECT_EQ(linhas(db, "SELECT k, v FROM id_search_config"),
            (std::vector<std::string>{"version|4"}));
  struct Caso {
    std::string consulta;
    std::string semelhante;  // the same rows found by scanning the content
  };
  // Each index query is paired with a scan that must find the same rows. "n1999*" finds N1999 and
  // N19990 to N19999; 12343 leaves 1 by 6, hence MERCADO; "pj" is in every id, because the
  // tokenizer splits at the underscore.
  const std::vector<Caso> casos = {
      {"descricao:farmacia", "descricao LIKE '%FARMÁCIA%'"},
      {"acougue AND ltda", "descricao LIKE 'AÇOUGUE % LTDA'"},
      {"n1999*", "descricao LIKE '% N1999%'"},
      {"\"mercado 12343\"", "descricao = 'MERCADO 12343 LTDA'"},
      {"pj", "1"},
  };
  for (const auto& c : casos) {
    // This query has no ORDER BY on purpose: the match must come in rowid order by itself, while
    // the scan below is sorted.
    std::vector<std::string> encontradas =
        linhas(db, "SELECT rowid, id, descricao FROM id_search WHERE id_search MATCH '" +
                       c.consulta + "'");
    EXPECT_EQ(encontradas, linhas(db, "SELECT rowid, id, descricao FROM id_search WHERE " +
                                          c.semelhante + " ORDER BY rowid"))
        << c.consulta;
    // Two empty lists would also be equal, so each query must find something.
    EXPECT_FALSE(encontradas.empty()) << c.consulta;
  }
}

TEST_F(VorsaDb, ShowsNumberedPiecesAndTheEnd) {
  Roteiro roteiro;
  vorsa_cria_tabela_vorsa_db::executa(sistema.ambiente());
  std::vector<std::string> partesLigacao, partesBusca;
  for (const auto& l : roteiro.linhas) {
    size_t p = l.find(" -executando parte: ");
    if (p == std::string::npos) {
      continue;
    }
    // 20 is the length of the text searched for, so k holds only the count, such as "3/18". The
    // total tells the two tables apart: 18 for the links and 4 for the search.
    std::string k = l.substr(p + 20);
    (k.find("/18") != std::string::npos ? partesLigacao : partesBusca).push_back(k);
  }
  std::vector<std::string> esperadoLigacao;
  // Only 17 of the 18 pieces are announced, and likewise three of the four of the search table.
  for (int k = 1; k <= 17; ++k) {
    esperadoLigacao.push_back(std::to_string(k) + "/18");
  }
  EXPECT_EQ(partesLigacao, esperadoLigacao);
  EXPECT_EQ(partesBusca, (std::vector<std::string>{"1/4", "2/4", "3/4"}));
  const std::string vorsa = pasta.arquivo("vorsa.db");
  const std::string busca = pasta.arquivo("vorsa_search.db");
  EXPECT_TRUE(roteiro.contem("Os arquivos " + vorsa + " e " + busca + " foram gerados.")) << vorsa;
  ASSERT_FALSE(roteiro.linhas.empty());
  // The first 24 characters are the time, whose length is fixed, and are skipped because they
  // change with each run.
  EXPECT_EQ(roteiro.linhas.back().substr(24), " Fim do script vorsa_cria_tabela_vorsa_db! ");
  EXPECT_EQ(roteiro.linhas[0].substr(24), " Inicio - criando tabela " + vorsa);
}

TEST_F(VorsaDb, InputsAreAttachedReadOnly) {
  Roteiro roteiro;
  // Without write permission a run that opened the registry for writing would fail; the comparison
  // of times below also catches a write by a user whom permissions do not stop.
  fs::permissions(pasta.arquivo("cnpj.db"), fs::perms::owner_read | fs::perms::group_read);
  auto antes = fs::last_write_time(pasta.arquivo("cnpj.db"));
  vorsa_cria_tabela_vorsa_db::executa(sistema.ambiente());
  EXPECT_EQ(fs::last_write_time(pasta.arquivo("cnpj.db")), antes);
  sqlite::Db db(pasta.arquivo("vorsa.db"));
  EXPECT_EQ(db.inteiroUnico("SELECT count(*) FROM ligacao"), 9);
}

// One refusal: the state of the folder and disk before the run, and the exact lines and files
// shown that must come out of it.
struct Recusa {
  std::string nome;
  double livreGiB;
  std::vector<std::string> existentes;  // files present before the run
  bool semCnpj;
  std::string mudanca;                 // SQL run on cnpj.db
  std::vector<std::string> esperadas;  // lines, with <pasta> for the folder
  std::vector<std::string> mostrados;  // files shown in the file manager
};

TEST(VorsaDbRecusas, StopWithStatusOneBeforeWritingAnything) {
  // Each case has a single obstacle, so the lines show which check stopped the run. 19.5 lies just
  // under the required 20. Only the cases with an output file already present open the file
  // manager.
  const std::vector<Recusa> casos = {
      {"pouco espaço",
       19.5,
       {},
       false,
       "",
       {"ATENÇÃO. Este script vai criar arquivos do tamanho de aproximadamente 20G, mas há somente "
        "19.5 livres no HD. "
        "Libere espaço e tente novamente.",
        "?Pressione Enter ou OK", "Parando..."},
       {}},
      {"vorsa.db existe",
       100,
       {"vorsa.db"},
       false,
       "",
       {"o arquivo <pasta>/vorsa.db já existe. Apague-o primeiro.", "?Pressione Enter ou OK"},
       {"<pasta>/vorsa.db"}},
      {"vorsa_search.db existe",
       100,
       {"vorsa_search.db"},
       false,
       "",
       {"o arquivo <pasta>/vorsa_search.db já existe. Apague-o primeiro.",
        "?Pressione Enter ou OK"},
       {"<pasta>/vorsa_search.db"}},
      {"cnpj.db ausente",
       100,
       {},
       true,
       "",
       {"O arquivo <pasta>/cnpj.db com a base de cnpj não foi localizado. Crie-o primeiro com a "
        "parte 02 (Criar Base "
        "cnpj.db)."},
       {}},
      {"cnpj.db incompleto",
       100,
       {},
       false,
       "DROP INDEX idx_estabelecimento_cnpj_basico",
       {"O arquivo <pasta>/cnpj.db com a base de cnpj está incompleto (falta o índice "
        "idx_estabelecimento_cnpj_basico). Apague-o e crie-o de novo com a parte 02 (Criar Base "
        "cnpj.db)."},
       {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    PastaTemporaria pasta;
    base_cnpj_teste::usaPasta(pasta);
    // The base is made in an inner scope, so it is closed before the run; with semCnpj the file is
    // never created.
    if (!c.semCnpj) {
      BaseCnpj b(pasta.arquivo("cnpj.db"));
      preencheRegistro(b);
      b.db().exec(c.mudanca);
    }
    for (const auto& nome : c.existentes) {
      std::ofstream(pasta.arquivo(nome)) << "antigo";
    }
    // The folder's name is only known at run time, so the expected lines carry a mark of seven
    // characters. Only the first one in a line is replaced, and no line here has two.
    auto troca = [&](std::string s) {
      size_t p = s.find("<pasta>");
      return p == std::string::npos ? s : s.replace(p, 7, pasta.caminho().string());
    };
    Sistema sistema;
    sistema.livreGiB = c.livreGiB;
    Roteiro roteiro;
    // A value that no case expects: it stays if the run ends without stopping, and the check below
    // then fails.
    int status = -1;
    try {
      vorsa_cria_tabela_vorsa_db::executa(sistema.ambiente());
    } catch (const saida::Parada& p) {
      status = p.status;
    }
    EXPECT_EQ(status, 1);
    std::vector<std::string> esperadas, mostrados;
    for (const auto& l : c.esperadas) {
      esperadas.push_back(troca(l));
    }
    for (const auto& l : c.mostrados) {
      mostrados.push_back(troca(l));
    }
    // The whole list is compared, so a progress line printed before the refusal would fail the
    // test too.
    EXPECT_EQ(roteiro.linhas, esperadas);
    EXPECT_EQ(sistema.mostrados, mostrados);
    for (const char* nome : {"vorsa.db.parcial", "vorsa_search.db.parcial"}) {
      EXPECT_FALSE(fs::exists(pasta.arquivo(nome))) << nome;
    }
    for (const char* nome : {"vorsa.db", "vorsa_search.db", "cnpj.db"}) {
      // A file must exist afterwards exactly when it did before: either the case put it there, or
      // it is the cnpj.db written above.
      bool existia =
          std::find(c.existentes.begin(), c.existentes.end(), nome) != c.existentes.end();
      bool deveExistir = existia || (std::string(nome) == "cnpj.db" && !c.semCnpj);
      EXPECT_EQ(fs::exists(pasta.arquivo(nome)), deveExistir) << nome;
      if (existia) {
        std::ifstream in(pasta.arquivo(nome));
        std::string conteudo;
        in >> conteudo;
        // An output file that was already there must keep its content, not only its name.
        EXPECT_EQ(conteudo, "antigo");
      }
    }
  }
}

TEST(VorsaDbRecusas, FreeSpaceIsTheSmallerOfTheDataAndTemporaryDisks) {
  PastaTemporaria pasta;
  base_cnpj_teste::usaPasta(pasta);
  std::vector<std::string> consultados;
  vorsa_cria_tabela_vorsa_db::Ambiente ambiente{
      [&](const std::string& p) {
        consultados.push_back(p);
        // 50 GiB would pass and 10 would not, so the run stops only if the other disk is asked too
        // and the smaller value counts.
        return (p == pasta.caminho().string() ? 50.0 : 10.0) * kGiB;
      },
      [](const std::string&) {}};
  Roteiro roteiro;
  EXPECT_THROW(vorsa_cria_tabela_vorsa_db::executa(ambiente), saida::Parada);
  // The second path is not compared, because the temporary folder depends on the machine.
  ASSERT_EQ(consultados.size(), 2u);
  EXPECT_EQ(consultados[0], pasta.caminho().string());
  ASSERT_FALSE(roteiro.linhas.empty());
  EXPECT_NE(roteiro.linhas[0].find("há somente 10.0 livres"), std::string::npos)
      << roteiro.linhas[0];
}

// The test seam of the system's free space: a whole number of bytes in the
// variable stands for every disk; anything else is refused; without it the
// disk itself answers.
TEST(VorsaDbRecusas, TheFreeSpaceSeamGivesItsBytesForEveryDiskAndRefusesOtherText) {
  const char* nome = vorsa_cria_tabela_vorsa_db::kVariavelEspacoLivreTeste;
  const char* antes = std::getenv(nome);
  // Copied at once, since setenv may invalidate the text that getenv returned; antes itself is
  // later used only to tell whether the variable was set.
  const std::string anterior = antes ? antes : "";
  ::setenv(nome, "1610612736", 1);
  vorsa_cria_tabela_vorsa_db::Ambiente a = vorsa_cria_tabela_vorsa_db::ambientePadrao();
  // The number is 1.5 GiB in bytes. The second path does not exist, which shows that the disk is
  // not asked.
  EXPECT_EQ(a.espacoLivreBytes("/"), 1610612736.0);
  EXPECT_EQ(a.espacoLivreBytes("/pasta/que/nao/existe"), 1610612736.0);
  // A variable set to empty text is refused and not treated as absent. " 5" is here because many
  // number parsers skip leading blanks.
  for (const char* ruim : {"", "1.5e9", "-1", "20G", " 5"}) {
    ::setenv(nome, ruim, 1);
    // The text is checked while the Ambiente is made, before any disk is asked about.
    EXPECT_THROW(vorsa_cria_tabela_vorsa_db::ambientePadrao(), std::runtime_error) << ruim;
  }
  // Without it the system is asked, and it knows no such folder.
  ::unsetenv(nome);
  EXPECT_THROW(
      vorsa_cria_tabela_vorsa_db::ambientePadrao().espacoLivreBytes("/pasta/que/nao/existe"),
      std::runtime_error);
  // Gives the process its earlier value back, so later tests see the environment they started
  // with.
  if (antes) {
    ::setenv(nome, anterior.c_str(), 1);
  }
}

TEST(TextoDecimal, PrintsFloatsAsTheScriptingLanguageDoes) {
  // The fewest digits that read back as the same double, which for 0.1 + 0.2 are seventeen. Whole
  // numbers keep ".0". The exponent form, with at least two exponent digits, starts at 1e16 and
  // below 0.0001, so 1234567890123456.0 and 0.0001 are still written out.
  const std::vector<std::pair<double, std::string>> casos = {
      {19.5, "19.5"},
      {20.0, "20.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-05, "1e-05"},
      {0.0001, "0.0001"},
      {1e16, "1e+16"},
      {123456789.125, "123456789.125"},
      {0.0, "0.0"},
      {2.5e-7, "2.5e-07"},
      {1234567890123456.0, "1234567890123456.0"},
  };
  for (const auto& [valor, texto] : casos) {
    EXPECT_EQ(vorsa_cria_tabela_vorsa_db::textoDecimal(valor), texto);
  }
}

}  // namespace
