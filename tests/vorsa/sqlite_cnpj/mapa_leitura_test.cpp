// The read-only databases read through the maps of mapa_leitura: the rows of
// the file, also when the file is written, grown, shrunk or replaced while
// connections and maps of it are open.
#include "sqlite_cnpj/mapa_leitura.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "apoio/pasta_temporaria.hpp"
#include "comum/sqlite_db.hpp"
#include "sqlite_cnpj/interno.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace {

namespace in = vorsa_sqlite_cnpj::interno;

// A table t of n rows whose text x is the letter repeated 200 times and the
// row number: hundreds of pages for a few thousand rows.
void escreve(const std::string& caminho, int64_t n, char letra) {
  sqlite::Db db(caminho);
  sqlite::Transacao tx(db);
  db.exec("CREATE TABLE IF NOT EXISTS t (x TEXT)");
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO t SELECT printf('%.*c%08d', 200, ?2, i) FROM n",
      n, std::string(1, letra));
  tx.commit();
}

struct Resumo {
  int64_t linhas;
  std::string primeira;
  std::string ultima;
  bool operator==(const Resumo&) const = default;
};

Resumo resumo(sqlite::Db& db, const std::string& tabela = "t") {
  return {db.inteiroUnico("SELECT count(*) FROM " + tabela),
          db.textoUnico("SELECT x FROM " + tabela + " ORDER BY rowid LIMIT 1").value_or(""),
          db.textoUnico("SELECT x FROM " + tabela + " ORDER BY rowid DESC LIMIT 1").value_or("")};
}

std::string vfsDe(sqlite::Db& db, const char* base) {
  sqlite3_vfs* vfs = nullptr;
  EXPECT_EQ(sqlite3_file_control(db.get(), base, SQLITE_FCNTL_VFS_POINTER, &vfs), SQLITE_OK);
  return vfs != nullptr ? vfs->zName : "";
}

std::string linha(char letra, int64_t i) {
  char numero[16];
  std::snprintf(numero, sizeof numero, "%08lld", static_cast<long long>(i));
  return std::string(200, letra) + numero;
}

class MapaLeitura : public testing::Test {
 protected:
  apoio::PastaTemporaria pasta_;
};

TEST_F(MapaLeitura, ReadOnlyConnectionsAndAttachmentsReadTheFileThroughTheMap) {
  const std::string caminho = pasta_.arquivo("base.db");
  escreve(caminho, 5000, 'a');
  sqlite::Db comum(caminho, sqlite::Db::kSoLeitura);
  const Resumo esperado{5000, linha('a', 1), linha('a', 5000)};
  ASSERT_EQ(resumo(comum), esperado);

  auto db = in::abreSoLeitura(caminho);
  EXPECT_EQ(vfsDe(db, "main"), in::vfsMapaLeitura());
  EXPECT_EQ(resumo(db), esperado);
  EXPECT_EQ(db.inteiroUnico("SELECT sum(length(x)) FROM t"), 5000 * 208);

  auto memoria = sqlite::Db::memoria();
  vorsa_sqlite_cnpj::anexaBase(memoria, caminho, "b");
  EXPECT_EQ(vfsDe(memoria, "b"), in::vfsMapaLeitura());
  EXPECT_EQ(vfsDe(memoria, "main"), sqlite3_vfs_find(nullptr)->zName);
  EXPECT_EQ(resumo(memoria, "b.t"), esperado);
  EXPECT_THROW(memoria.exec("DELETE FROM b.t"), sqlite::Erro);
}

// A connection that stays open while a SQLite writer grows the file and then
// shrinks it below the size that was mapped: it reads the new pages past the
// map and never the ones cut off.
TEST_F(MapaLeitura, ConnectionOpenWhileTheFileGrowsAndShrinks) {
  const std::string caminho = pasta_.arquivo("local.db");
  escreve(caminho, 2000, 'a');
  auto leitor = in::abreSoLeitura(caminho);
  ASSERT_EQ(resumo(leitor), (Resumo{2000, linha('a', 1), linha('a', 2000)}));
  const auto tamanhoMapeado = std::filesystem::file_size(caminho);

  escreve(caminho, 20000, 'b');
  EXPECT_EQ(resumo(leitor), (Resumo{22000, linha('a', 1), linha('b', 20000)}));

  {
    sqlite::Db escritor(caminho);
    escritor.exec("DELETE FROM t WHERE rowid > 10; VACUUM;");
  }
  ASSERT_LT(std::filesystem::file_size(caminho), tamanhoMapeado);
  EXPECT_EQ(resumo(leitor), (Resumo{10, linha('a', 1), linha('a', 10)}));
  auto outro = in::abreSoLeitura(caminho);
  EXPECT_EQ(resumo(outro), (Resumo{10, linha('a', 1), linha('a', 10)}));
}

// A new file renamed over the old one (same size, other content): new
// connections read the new file, an open one goes on reading the file it
// opened.
TEST_F(MapaLeitura, FileReplacedByRenameIsMappedAnew) {
  const std::string caminho = pasta_.arquivo("vorsa.db");
  escreve(caminho, 3000, 'a');
  auto antigo = in::abreSoLeitura(caminho);
  ASSERT_EQ(resumo(antigo).ultima, linha('a', 3000));

  const std::string novo = pasta_.arquivo("vorsa.db.parcial");
  escreve(novo, 3000, 'b');
  ASSERT_EQ(std::filesystem::file_size(novo), std::filesystem::file_size(caminho));
  std::filesystem::rename(novo, caminho);

  auto atual = in::abreSoLeitura(caminho);
  EXPECT_EQ(resumo(atual), (Resumo{3000, linha('b', 1), linha('b', 3000)}));
  EXPECT_EQ(resumo(antigo), (Resumo{3000, linha('a', 1), linha('a', 3000)}));
}

}  // namespace
