#include "bases/bases_sqlite.hpp"

#include <gtest/gtest.h>

namespace {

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
