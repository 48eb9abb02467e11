/*
 * Checks the reason that base_cnpj::incompleta gives for a registry it can't accept, and that a
 * complete one yields none. Each case builds a whole cnpj.db in a folder of its own, damages it by
 * SQL or overwrites it, and compares the answer. A path without a file is tried last.
 */
#include "bases/base_cnpj.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "apoio/apoio.hpp"
#include "apoio/base_cnpj_teste.hpp"

namespace fs = std::filesystem;

namespace {

// What parts 03 and 04 check before they read cnpj.db.
TEST(CnpjCompleto, TellsWhatAnIncompleteRegistryLacks) {
  struct Caso {
    std::string nome;
    std::string mudanca;  // SQL run on a complete registry; "-" replaces the file by text
    std::optional<std::string> motivo;
  };
  // Losing one reference row gives the same text as losing both, so that message names the pair
  // and not the row that is gone.
  const Caso casos[] = {
      {"complete", "", std::nullopt},
      {"not a database", "-", "não é uma base SQLite legível: file is not a database"},
      {"an index missing", "DROP INDEX idx_socios_cnpj", "falta o índice idx_socios_cnpj"},
      {"a table missing", "DROP TABLE socios", "falta a tabela socios"},
      {"no reference rows", "DELETE FROM _referencia",
       "faltam as linhas CNPJ e cnpj_qtde da tabela _referencia"},
      {"one reference row", "DELETE FROM _referencia WHERE referencia = 'cnpj_qtde'",
       "faltam as linhas CNPJ e cnpj_qtde da tabela _referencia"},
      {"a count that is no number",
       "UPDATE _referencia SET valor = '12a' WHERE referencia = 'cnpj_qtde'",
       "a quantidade de estabelecimentos de _referencia não é um número"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    apoio::PastaTemporaria pasta;
    fs::path caminho = pasta / "cnpj.db";
    {
      // This block ends the life of b before its file is overwritten or checked.
      base_cnpj_teste::BaseCnpj b(caminho.string());
      if (c.mudanca != "-") {
        b.db().exec(c.mudanca);
      }
    }
    if (c.mudanca == "-") {
      apoio::escreve(caminho, "conteúdo antigo");
    }
    EXPECT_EQ(base_cnpj::incompleta(caminho.string()), c.motivo);
  }
  apoio::PastaTemporaria vazia;
  EXPECT_EQ(base_cnpj::incompleta((vazia / "ausente.db").string()),
            "não é uma base SQLite legível: unable to open database file");
  // SQLite's default open mode creates a missing file, so the check must also leave nothing at the
  // path.
  EXPECT_FALSE(fs::exists(vazia / "ausente.db"));
}

}  // namespace
