#include "bases/bases_sqlite.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/base_cnpj_teste.hpp"

namespace {

namespace fs = std::filesystem;
using base_cnpj_teste::PastaTemporaria;

TEST(BasesSqlite, ReadOnlyUriOpensOddNamesAndNeverCreatesAFile) {
  PastaTemporaria pasta;
  for (const std::string nome :
       {"a b.db", "com?interrogacao.db", "com#cerquilha.db", "cem%25.db", "ação.db"}) {
    SCOPED_TRACE(nome);
    std::string caminho = pasta.arquivo(nome);
    {
      sqlite::Db db(caminho);
      db.exec("CREATE TABLE t (x); INSERT INTO t VALUES (42);");
    }
    sqlite::Db memoria = sqlite::Db::memoria();
    memoria.run("ATTACH DATABASE ? AS e", bases_sqlite::uriSoLeitura(caminho));
    EXPECT_EQ(memoria.inteiroUnico("SELECT x FROM e.t"), 42);
    EXPECT_THROW(memoria.exec("INSERT INTO e.t VALUES (1)"), sqlite::Erro);
  }
  sqlite::Db memoria = sqlite::Db::memoria();
  std::string ausente = pasta.arquivo("ausente.db");
  EXPECT_THROW(memoria.run("ATTACH DATABASE ? AS e", bases_sqlite::uriSoLeitura(ausente)),
               sqlite::Erro);
  EXPECT_FALSE(fs::exists(ausente));
}

TEST(BasesSqlite, ScriptsSplitAtEverySemicolon) {
  EXPECT_EQ(bases_sqlite::divideScript("A;\nB;\n"), (std::vector<std::string>{"A", "\nB", "\n"}));
  EXPECT_EQ(bases_sqlite::divideScript("A"), (std::vector<std::string>{"A"}));
  EXPECT_EQ(bases_sqlite::divideScript(";;"), (std::vector<std::string>{"", "", ""}));
}

TEST(BasesSqlite, PathsInTheDataFolderUseForwardSlashes) {
  EXPECT_EQ(bases_sqlite::caminhoNaPasta("dados-publicos", "cnpj.db"), "dados-publicos/cnpj.db");
  EXPECT_EQ(bases_sqlite::caminhoNaPasta("dados-publicos/", "cnpj.db"), "dados-publicos/cnpj.db");
  EXPECT_EQ(bases_sqlite::caminhoNaPasta("c:\\dados", "cnpj.db"), "c:/dados/cnpj.db");
  EXPECT_EQ(bases_sqlite::caminhoNaPasta("", "cnpj.db"), "cnpj.db");
}

}  // namespace
