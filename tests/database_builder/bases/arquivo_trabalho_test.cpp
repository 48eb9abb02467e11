#include "bases/arquivo_trabalho.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/apoio.hpp"
#include "saida/erro.hpp"

namespace fs = std::filesystem;

namespace {

// Work files: what a killed run left is removed, a file the part leaves by a
// failure goes, and a complete one takes its final name, never over another.
TEST(ArquivoTrabalho, RemovedUnlessRenamedAndNeverRenamedOverAFile) {
  apoio::PastaTemporaria pasta;
  const std::string final = (pasta / "base.db").string();
  const std::string parcial = arquivo_trabalho::parcial(final);
  EXPECT_EQ(parcial, final + ".parcial");
  for (const char* sobra : {"", "-journal", "-wal", "-shm"}) {
    apoio::escreve(parcial + sobra, "sobra");
  }
  {
    arquivo_trabalho::ArquivoTrabalho t(parcial);
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta.caminho()), fs::directory_iterator()), 0);
    apoio::escreve(parcial, "meio");
    apoio::escreve(parcial + "-journal", "meio");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta.caminho()), fs::directory_iterator()), 0);
  {
    arquivo_trabalho::ArquivoTrabalho t(parcial);
    apoio::escreve(parcial, "pronto");
    t.renomeia(final);
  }
  EXPECT_EQ(apoio::le(final), "pronto");
  EXPECT_FALSE(fs::exists(parcial));
  {
    arquivo_trabalho::ArquivoTrabalho t(parcial);
    apoio::escreve(parcial, "outro");
    EXPECT_THROW(t.renomeia(final), erro::Erro);
  }
  EXPECT_EQ(apoio::le(final), "pronto");
  EXPECT_FALSE(fs::exists(parcial));
}

}  // namespace
