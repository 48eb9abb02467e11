/*
 * Pins three helpers of bases_sqlite: the split of SQL scripts, the joining of a folder and a file
 * name, and the number of threads to use.
 */
#include "bases/bases_sqlite.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace {

TEST(BasesSqlite, ScriptsSplitAtEverySemicolon) {
  // Semicolons are dropped and n of them give n + 1 pieces, so a newline after one opens the next
  // piece.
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

// A thread confined to some cores (as taskset or a container confines the
// program) is told of those only.
TEST(BasesSqlite, ThreadsAreThoseOfTheCoresTheProgramMayUse) {
  int dada = 0;
  // Pid 0 confines the calling thread alone, so a separate thread leaves the test's own affinity
  // as it was.
  std::thread t([&dada] {
    cpu_set_t uma;
    CPU_ZERO(&uma);
    CPU_SET(0, &uma);
    if (sched_setaffinity(0, sizeof uma, &uma) == 0) {
      dada = bases_sqlite::threadsDisponiveis();
    }
  });
  t.join();
  EXPECT_EQ(dada, 1);
  EXPECT_GE(bases_sqlite::threadsDisponiveis(), 1);
}
