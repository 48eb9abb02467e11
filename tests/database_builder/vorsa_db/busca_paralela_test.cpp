/*
 * Loads the search table in parts through busca_paralela::Carga and requires the result to match,
 * down to the index pages, a reference table that FTS5 filled row by row. A load follows a fixed
 * order: the table is created, a transaction is opened, then abre, insere for each row, and
 * conclui before the commit. Other tests stop at different points of that order and check the
 * errors, the work files and the state of the connection. The last one exercises the index's
 * layout record by itself.
 */
#include "vorsa_db/busca_paralela.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apoio/base_cnpj_teste.hpp"
#include "bases/esquema.hpp"
#include "saida/erro.hpp"

namespace {

namespace fs = std::filesystem;
using apoio::PastaTemporaria;
using base_cnpj_teste::linhas;

// A missing descricao is stored as NULL, which is kept apart from empty text.
struct Linha {
  std::string id;
  std::optional<std::string> descricao;
};

// Rows like those of the search table: ids in order, names that share words,
// accents, NULL and empty descriptions.
std::vector<Linha> linhasDeBusca(int n) {
  const std::vector<std::string> palavras = {"PADARIA",  "MERCADO", "FARMÁCIA", "OFICINA",
                                             "LIVRARIA", "AÇOUGUE", "São",      "joão"};
  std::vector<Linha> v;
  for (int i = 0; i < n; ++i) {
    // All ids have 14 digits after the prefix, so their order as text is also their numeric order.
    std::string id = "PJ_" + std::to_string(10000000000000 + i * 7);
    // The test for 11 comes first, so row 55 is NULL although 5 divides it too; row 5 is empty.
    // Row 1 is "MERCADO OFICINA N1". The number repeats every 997 rows, so those words are shared
    // as well.
    if (i % 11 == 0) {
      v.push_back({id, std::nullopt});
    } else if (i % 5 == 0) {
      v.push_back({id, ""});
    } else {
      v.push_back({id, palavras[static_cast<size_t>(i) % palavras.size()] + " " +
                           palavras[static_cast<size_t>(i * 3) % palavras.size()] + " N" +
                           std::to_string(i % 997)});
    }
  }
  return v;
}

// The table filled as FTS5 fills it row by row, merged once at the end.
void encheUmaAUma(sqlite::Db& db, const std::vector<Linha>& v) {
  db.exec(esquema::vorsaSearch().tabela("id_search"));
  // With automerge off, the inserts leave their segments alone and the single merge is the
  // 'optimize' below. The setting is stored in the table, so it is deleted at the end to leave the
  // default configuration.
  db.exec("INSERT INTO id_search (id_search, rank) VALUES ('automerge', 0)");
  db.exec("BEGIN");
  sqlite::Stmt st = db.prepare("INSERT INTO id_search (id, descricao) VALUES (?1, ?2)");
  for (const Linha& l : v) {
    st.bind(1, l.id).bind(2, l.descricao);
    st.run();
    // A statement must be reset before its parameters can be bound again.
    st.reset();
  }
  db.exec("COMMIT");
  db.exec("INSERT INTO id_search (id_search) VALUES ('optimize')");
  db.exec("DELETE FROM id_search_config WHERE k = 'automerge'");
}

void encheEmPartes(sqlite::Db& db, const std::string& base, const std::vector<Linha>& v,
                   busca_paralela::Opcoes o) {
  db.exec(esquema::vorsaSearch().tabela("id_search"));
  // Declared outside the block, so the transaction outlives carga, which works on the same
  // connection.
  sqlite::Transacao t(db);
  {
    busca_paralela::Carga carga(base, o);
    carga.abre(db);
    for (const Linha& l : v) {
      carga.insere(l.id, l.descricao);
    }
    carga.conclui();
    t.commit();
  }
}

// Pages of the index without the segment number, which may differ.
std::vector<std::string> paginas(sqlite::Db& db) {
  // FTS5 keeps the segment number above bit 37 of the page id. Ids below 1 << 37 are the totals
  // and layout records, which are left out, and the mask keeps the position of the page inside its
  // segment.
  return linhas(db,
                "SELECT id & ((1 << 37) - 1), hex(block) FROM id_search_data WHERE id >= (1 << 37) "
                "ORDER BY id");
}

TEST(BuscaParalela, GivesTheTableThatFillingItRowByRowGives) {
  const std::vector<Linha> v = linhasDeBusca(30000);
  PastaTemporaria pasta;
  sqlite::Db ref(pasta.arquivo("ref.db"));
  encheUmaAUma(ref, v);
  // With 30000 rows, runs of 20000 make only two, so at least six of the eight parts get nothing;
  // runs of 7 make 4286.
  struct Caso {
    int partes;
    size_t trecho;
  };
  // Runs smaller than a batch, runs that leave parts without rows, one part.
  for (const Caso& c : {Caso{4, 1000}, Caso{3, 7}, Caso{8, 20000}, Caso{1, 30000}, Caso{2, 4096}}) {
    SCOPED_TRACE(std::to_string(c.partes) + " partes, trecho " + std::to_string(c.trecho));
    const std::string nome = "p" + std::to_string(c.partes) + "_" + std::to_string(c.trecho);
    {
      // The block closes the writing connection, so the checks below read what reached the file.
      sqlite::Db db(pasta.arquivo(nome + ".db"));
      encheEmPartes(db, pasta.arquivo(nome + ".db"), v, {c.partes, c.trecho});
    }
    sqlite::Db db(pasta.arquivo(nome + ".db"));
    // FTS5 compares the index with the stored content and reports an error when they disagree.
    EXPECT_NO_THROW(db.exec("INSERT INTO id_search (id_search) VALUES ('integrity-check')"));
    // Row 1 of the data table holds the row and token totals. The query on id_search_idx leaves
    // out segid, as that number may differ between the two tables.
    for (const char* consulta :
         {"SELECT rowid, id, descricao FROM id_search ORDER BY rowid",
          "SELECT id, hex(sz) FROM id_search_docsize ORDER BY id",
          "SELECT k, v FROM id_search_config ORDER BY k", "SELECT term, pgno FROM id_search_idx",
          "SELECT hex(block) FROM id_search_data WHERE id = 1",
          "SELECT rowid FROM id_search WHERE id_search MATCH 'descricao:farmacia AND sao'",
          "SELECT rowid FROM id_search WHERE id_search MATCH 'n99*'"}) {
      EXPECT_EQ(linhas(db, consulta), linhas(ref, consulta)) << consulta;
    }
    EXPECT_EQ(paginas(db), paginas(ref));
    // The work databases are gone.
    for (int k = 1; k <= 8; ++k) {
      EXPECT_FALSE(fs::exists(pasta.arquivo(nome + ".db.parte" + std::to_string(k))));
    }
  }
}

TEST(BuscaParalela, AnEmptyLoadLeavesTheEmptyTable) {
  PastaTemporaria pasta;
  sqlite::Db ref(pasta.arquivo("ref.db"));
  encheUmaAUma(ref, {});
  sqlite::Db db(pasta.arquivo("vazia.db"));
  // conclui runs without any insere before it and must still leave the totals and settings of an
  // empty table.
  encheEmPartes(db, pasta.arquivo("vazia.db"), {}, {3, 10});
  for (const char* consulta :
       {"SELECT hex(block) FROM id_search_data WHERE id = 1", "SELECT count(*) FROM id_search",
        "SELECT k, v FROM id_search_config"}) {
    EXPECT_EQ(linhas(db, consulta), linhas(ref, consulta)) << consulta;
  }
}

TEST(BuscaParalela, RefusesATableThatAlreadyHasAnIndex) {
  PastaTemporaria pasta;
  sqlite::Db db(pasta.arquivo("cheia.db"));
  encheUmaAUma(db, linhasDeBusca(10));
  busca_paralela::Carga carga(pasta.arquivo("cheia.db"), {2, 4});
  carga.abre(db);
  // abre accepts the filled table; the refusal comes at conclui, even with no row handed over.
  EXPECT_THROW(carga.conclui(), erro::Erro);
}

TEST(BuscaParalela, GivingUpRemovesTheWorkDatabases) {
  PastaTemporaria pasta;
  const std::string base = pasta.arquivo("desiste.db");
  sqlite::Db db(base);
  db.exec(esquema::vorsaSearch().tabela("id_search"));
  sqlite::Transacao t(db);
  {
    // 5000 rows in runs of 100 make fifty runs, enough to give every part work. carga is then
    // destroyed without conclui, which counts as giving up.
    busca_paralela::Carga carga(base, {3, 100});
    carga.abre(db);
    for (const Linha& l : linhasDeBusca(5000)) {
      carga.insere(l.id, l.descricao);
    }
  }
  for (int k = 1; k <= 3; ++k) {
    EXPECT_FALSE(fs::exists(base + ".parte" + std::to_string(k)));
  }
}

TEST(BuscaParalela, AWorkTableThatCannotBeWrittenFailsTheLoad) {
  PastaTemporaria pasta;
  sqlite::Db db(pasta.arquivo("destino.db"));
  db.exec(esquema::vorsaSearch().tabela("id_search"));
  sqlite::Transacao t(db);
  // The folder "falta" does not exist, so the work databases cannot be created there, while the
  // target itself can be written.
  busca_paralela::Carga carga(pasta.arquivo("falta/destino.db"), {2, 10});
  carga.abre(db);
  // Covers both insere and conclui, since the test does not fix which of them reports the failure
  // of a part.
  auto enche = [&] {
    for (const Linha& l : linhasDeBusca(20000)) {
      carga.insere(l.id, l.descricao);
    }
    carga.conclui();
  };
  EXPECT_THROW(enche(), sqlite::Erro);
  // Called while carga still exists, to show that the connection is released here and not only by
  // the destructor.
  carga.desiste();
  // The connection is the caller's again.
  EXPECT_NO_THROW(db.exec("SELECT count(*) FROM id_search_content"));
}

TEST(BuscaParalela, LayoutRecordsReadAsWrittenAndUnknownOnesAreRefused) {
  busca_paralela::Estrutura e;
  // The length is given because the text starts with NUL bytes.
  e.cookie = std::string("\x00\x00\x00\x02", 4);
  e.escritas = 300;
  // Covers a level without segments and numbers too large for one byte, such as 200 and 65535
  // (70000 - 4465); 1 << 33 does not fit in 32 bits either.
  e.niveis = {{0, {{1, 1, 200}, {70000 - 4465, 1, 1}}}, {2, {}}, {0, {{3, 1, 1ll << 33}}}};
  const std::string r = busca_paralela::escreveEstrutura(e);
  const busca_paralela::Estrutura lida = busca_paralela::leEstrutura(r);
  EXPECT_EQ(busca_paralela::escreveEstrutura(lida), r);
  ASSERT_EQ(lida.niveis.size(), 3u);
  EXPECT_EQ(lida.niveis[2].segmentos[0].ultimaPagina, 1ll << 33);
  EXPECT_EQ(lida.escritas, 300);
  // The reader must use up the record exactly: one cut to two bytes, one with its last byte
  // missing and one with a byte too many are all refused.
  for (const std::string& ruim :
       {std::string("\x00\x00", 2), r.substr(0, r.size() - 1), r + "x",
        std::string("\x00\x00\x00\x00\x01\x02\x00\x00\x01\x05\x01\x01", 12)}) {
    EXPECT_THROW(busca_paralela::leEstrutura(ruim), erro::Erro);
  }
}

}  // namespace
