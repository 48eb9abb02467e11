// The schemas of the four databases live once, in sql/:
// the databases that the parts build have exactly the tables, columns,
// declared types and indexes that those files create, and a database that
// lacks one of them is told apart.
#include "bases/esquema.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/apoio.hpp"
#include "apoio/dump_teste.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite.hpp"
#include "configura/configura.hpp"
#include "links_ete/vorsa_cria_tabela_cnpj_links_ete.hpp"
#include "saida/erro.hpp"
#include "vorsa_db/vorsa_cria_tabela_vorsa_db.hpp"

namespace fs = std::filesystem;

namespace {

// VORSA_SOURCE_DIR makes the path independent of the folder the tests are run from.
std::string arquivoSql(const std::string& nome) {
  return apoio::le(fs::path(VORSA_SOURCE_DIR) / "sql" / nome);
}

// Every table with its columns (position, name, declared type, not null,
// default, primary key) and every index with its table, uniqueness and
// columns, in name order: what two databases must share to be alike.
std::vector<std::string> descricao(sqlite::Db& db) {
  // Each object becomes one line, for example "table _referencia (_referencia): [0 referencia TEXT
  // 0 - 0] [1 valor TEXT 0 - 0]" or "index idx_estabelecimento_cnpj (estabelecimento): [0 cnpj
  // 0]". Indexes come before tables because the type is sorted first.
  std::vector<std::string> r;
  sqlite::Stmt objetos = db.prepare(
      "SELECT type, name, tbl_name FROM sqlite_schema WHERE type IN ('table', 'index') "
      "ORDER BY type, name");
  while (objetos.step()) {
    std::string tipo = objetos.texto(0), nome = objetos.texto(1);
    std::string linha = tipo + " " + nome + " (" + objetos.texto(2) + "):";
    // Joining text with NULL gives NULL in SQL, so a column without a default is written as "-".
    // The words notnull and unique are quoted because SQLite reads them as keywords. Uniqueness is
    // listed per table, which is why the index query needs the table's name as well.
    sqlite::Stmt colunas =
        db.prepare(tipo == "table"
                       ? "SELECT cid || ' ' || name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                         "ifnull(dflt_value, '-') || ' ' || pk FROM pragma_table_info(?1)"
                       : "SELECT i.seqno || ' ' || i.name || ' ' || l.\"unique\" FROM "
                         "pragma_index_info(?1) i, "
                         "pragma_index_list(?2) l WHERE l.name = ?1");
    colunas.bind(1, nome);
    // Only the index query has a second parameter; binding one in the table query would be out of
    // range.
    if (tipo == "index") {
      colunas.bind(2, objetos.texto(2));
    }
    while (colunas.step()) {
      linha += " [" + colunas.texto(0) + "]";
    }
    r.push_back(linha);
  }
  return r;
}

// Runs the file in an empty database in memory and describes the result with descricao, so SQLite
// itself reads both sides of a comparison and differences of layout or spelling in the SQL text
// don't count.
std::vector<std::string> descricaoDoArquivo(const std::string& nome) {
  sqlite::Db db = sqlite::Db::memoria();
  db.exec(arquivoSql(nome));
  return descricao(db);
}

// A change to a file in sql/ must reach the compiled schema byte for byte, line ends included.
TEST(Esquemas, TheCompiledTextIsTheFile) {
  EXPECT_EQ(esquema::cnpj().ddl(), arquivoSql("cnpj.sql"));
  EXPECT_EQ(esquema::vorsa().ddl(), arquivoSql("vorsa.sql"));
  EXPECT_EQ(esquema::vorsaSearch().ddl(), arquivoSql("vorsa_search.sql"));
  EXPECT_EQ(esquema::cnpjLinksEte().ddl(), arquivoSql("cnpj_links_ete.sql"));
}

TEST(Esquemas, StatementsOfTablesAndIndexesInFileOrder) {
  const esquema::Esquema& e = esquema::cnpj();
  EXPECT_EQ(e.tabela("_referencia"), "CREATE TABLE _referencia (referencia TEXT, valor TEXT)");
  EXPECT_EQ(
      e.indices("estabelecimento"),
      (std::vector<std::string>{
          "CREATE INDEX idx_estabelecimento_cnpj_basico ON estabelecimento (cnpj_basico)",
          "CREATE INDEX idx_estabelecimento_cnpj ON estabelecimento (cnpj)",
          "CREATE INDEX idx_estabelecimento_nomefantasia ON estabelecimento (nome_fantasia)"}));
  // A table of the schema without indexes gives an empty list, while a table the schema doesn't
  // have, such as ligacao here, throws.
  EXPECT_EQ(e.indices("_referencia"), std::vector<std::string>{});
  EXPECT_THROW(e.tabela("ligacao"), erro::Erro);
  EXPECT_EQ(e.colunas("_referencia"),
            (std::vector<esquema::Coluna>{{"referencia", "TEXT"}, {"valor", "TEXT"}}));
  // A column declared without a type has "" as its type.
  EXPECT_EQ(esquema::vorsa().colunas("ligacao"),
            (std::vector<esquema::Coluna>{
                {"id1", ""}, {"id2", ""}, {"descricao", "TEXT"}, {"comentario", ""}}));
  EXPECT_THROW(e.colunas("ligacao"), erro::Erro);
  size_t tabelas = 0;
  for (const esquema::Objeto& o : e.objetos()) {
    tabelas += o.tipo == "table" ? 1 : 0;
  }
  // The 28 objects are these 11 tables and 17 indexes.
  EXPECT_EQ(tabelas, 11u);
  EXPECT_EQ(e.objetos().size(), 28u);
  // The shadow tables of the full-text index are not the schema's.
  ASSERT_EQ(esquema::vorsaSearch().objetos().size(), 1u);
  EXPECT_EQ(esquema::vorsaSearch().tabela("id_search"),
            "CREATE VIRTUAL TABLE id_search USING fts5 (id, descricao)");
  // An index on a table that the same text doesn't create is refused when the schema is built.
  EXPECT_THROW(esquema::Esquema("CREATE INDEX i ON nada (x);"), erro::Erro);
}

TEST(Esquemas, WhatADatabaseLacksIsNamed) {
  struct Caso {
    std::string nome;
    std::string mudanca;  // SQL run on a database made from cnpj.sql
    std::optional<std::string> falta;
  };
  // Extra objects are allowed; only what is absent or different gets named. Dropping pais drops
  // its index as well, so that case makes idx_pais again and leaves the declared type of codigo as
  // the only difference.
  const Caso casos[] = {
      {"complete", "", std::nullopt},
      {"extra table", "CREATE TABLE outra (x)", std::nullopt},
      {"an index missing", "DROP INDEX idx_socios_cnpj", "o índice idx_socios_cnpj"},
      {"a table missing", "DROP TABLE _referencia", "a tabela _referencia"},
      {"an index on another column",
       "DROP INDEX idx_socios_cnpj; CREATE INDEX idx_socios_cnpj ON socios (nome_socio)",
       "as colunas do índice idx_socios_cnpj"},
      {"a column missing", "ALTER TABLE simples DROP COLUMN data_exclusao_mei",
       "as colunas da tabela simples"},
      {"another declared type",
       "DROP TABLE pais; CREATE TABLE pais (codigo INTEGER, descricao TEXT);"
       "CREATE INDEX idx_pais ON pais (codigo)",
       "as colunas da tabela pais"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    sqlite::Db db = sqlite::Db::memoria();
    db.exec(esquema::cnpj().ddl());
    db.exec(c.mudanca);
    EXPECT_EQ(esquema::cnpj().falta(db), c.falta);
  }
  // An empty database lacks everything, yet only one object is named.
  sqlite::Db vazia = sqlite::Db::memoria();
  EXPECT_EQ(esquema::vorsa().falta(vazia), "a tabela ligacao");
}

TEST(Esquemas, BuiltDatabasesHaveTheSchemaOfTheirFiles) {
  apoio::PastaTemporaria pasta;
  // The configuration is shared by the whole program, so it must be set before the parts run and
  // is put back to its defaults once they have.
  configura::Configuracao c;
  c.pasta_cnpj = (pasta / "dados").string();
  c.pasta_zip = (pasta / "zip").string();
  configura::define(c);
  dump_teste::escreve(pasta / "zip");
  {
    apoio::Gravador silencio;
    dados_cnpj_para_sqlite::executa();
    // The first function answers 100 * 2^30 for whatever path it gets, so the result doesn't
    // depend on the machine's disk; the second ignores its text.
    vorsa_cria_tabela_vorsa_db::executa(
        {[](const std::string&) { return 100.0 * (1ull << 30); }, [](const std::string&) {}});
    vorsa_cria_tabela_cnpj_links_ete::executa();
  }
  configura::define({});
  const std::pair<const char*, const char*> bases[] = {
      {"cnpj.db", "cnpj.sql"},
      {"vorsa.db", "vorsa.sql"},
      {"vorsa_search.db", "vorsa_search.sql"},
      {"cnpj_links_ete.db", "cnpj_links_ete.sql"},
  };
  for (const auto& [base, sql] : bases) {
    SCOPED_TRACE(base);
    // Opening read-only keeps the comparison from changing the database it looks at.
    sqlite::Db db((pasta / "dados" / base).string(), sqlite::Db::kSoLeitura);
    std::vector<std::string> esperado = descricaoDoArquivo(sql);
    // Two empty descriptions would be equal, so the expected one must hold something.
    EXPECT_GT(esperado.size(), 0u);
    EXPECT_EQ(descricao(db), esperado);
  }
}

}  // namespace
