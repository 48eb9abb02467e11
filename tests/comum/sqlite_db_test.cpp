/*
 * Exercises the SQLite wrapper against real databases, in memory where no file is needed and in a
 * temporary folder for the read-only URIs. The tests cover binding and reading back, error texts,
 * transactions and attaching by URI.
 */
#include "comum/sqlite_db.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/apoio.hpp"

TEST(SqliteDb, BindsAndReadsBackEveryKind) {
  auto db = sqlite::Db::memoria();
  db.exec("CREATE TABLE t(a, b, c, d)");
  // The quote and the DROP TABLE would break or change the statement if the text were pasted into
  // it; bound, they come back unchanged.
  db.run("INSERT INTO t VALUES (?, ?, ?, ?)", std::string("texto'; DROP TABLE t; --"), int64_t{7},
         2.5, sqlite::Nulo{});
  auto st = db.prepare("SELECT a, b, c, d FROM t");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.texto(0), "texto'; DROP TABLE t; --");
  EXPECT_EQ(st.inteiro(1), 7);
  EXPECT_DOUBLE_EQ(st.real(2), 2.5);
  EXPECT_TRUE(st.nulo(3));
  EXPECT_FALSE(st.textoOuNulo(3).has_value());
  EXPECT_FALSE(st.step());
}

TEST(SqliteDb, ErrorsCarrySqliteMessage) {
  auto db = sqlite::Db::memoria();
  try {
    db.prepare("SELECT * FROM nao_existe");
    FAIL();
  } catch (const sqlite::Erro& e) {
    EXPECT_NE(std::string(e.what()).find("no such table: nao_existe"), std::string::npos);
  }
}

TEST(SqliteDb, TransactionRollsBackUnlessCommitted) {
  auto db = sqlite::Db::memoria();
  db.exec("CREATE TABLE t(a)");
  {
    // The inner block matters: leaving it without commit() is what undoes the insert, so the count
    // after it is 0.
    sqlite::Transacao tx(db);
    db.run("INSERT INTO t VALUES (1)");
  }
  EXPECT_EQ(db.inteiroUnico("SELECT count(*) FROM t"), 0);
  {
    sqlite::Transacao tx(db);
    db.run("INSERT INTO t VALUES (1)");
    tx.commit();
  }
  EXPECT_EQ(db.inteiroUnico("SELECT count(*) FROM t"), 1);
}

TEST(SqliteDb, ReadOnlyUriOpensOddNamesAndNeverCreatesAFile) {
  apoio::PastaTemporaria pasta;
  // In a URI "?" starts the query, "#" the fragment and "%25" reads as "%", so each name would
  // point at another file if left unescaped.
  for (const std::string nome :
       {"a b.db", "com?interrogacao.db", "com#cerquilha.db", "cem%25.db", "ação.db"}) {
    SCOPED_TRACE(nome);
    std::string caminho = (pasta / nome).string();
    {
      sqlite::Db db(caminho);
      db.exec("CREATE TABLE t (x); INSERT INTO t VALUES (42);");
    }
    sqlite::Db memoria = sqlite::Db::memoria();
    memoria.run("ATTACH DATABASE ? AS e", sqlite::uriSoLeitura(caminho));
    EXPECT_EQ(memoria.inteiroUnico("SELECT x FROM e.t"), 42);
    EXPECT_THROW(memoria.exec("INSERT INTO e.t VALUES (1)"), sqlite::Erro);
  }
  sqlite::Db memoria = sqlite::Db::memoria();
  // A missing file must fail to attach, and the attempt must not leave an empty database behind.
  std::string ausente = (pasta / "ausente.db").string();
  EXPECT_THROW(memoria.run("ATTACH DATABASE ? AS e", sqlite::uriSoLeitura(ausente)), sqlite::Erro);
  EXPECT_FALSE(std::filesystem::exists(ausente));
  // Further parameters follow the mode.
  EXPECT_EQ(sqlite::uriSoLeitura("/d/a#b?.db", "vfs=unix-none"),
            "file:/d/a%23b%3f.db?mode=ro&vfs=unix-none");
}
