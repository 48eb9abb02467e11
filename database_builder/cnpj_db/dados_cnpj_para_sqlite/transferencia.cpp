// Each large table copied whole into cnpj.db as soon as it is complete in
// its work database.
#include <algorithm>

#include "bases/bases_sqlite.hpp"
#include "bases/cancelamento.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite/interno.hpp"

namespace dados_cnpj_para_sqlite {

void transfereTabelas(sqlite::Db& db, const Transferencias& tabelas, Sinais& sinais) {
  std::vector<std::string> faltam;
  for (const auto& t : tabelas) {
    faltam.push_back(sinalPronta(t.first));
  }
  cancelamento::interrompeQuando(db, sinais.cancelada());
  while (!faltam.empty()) {
    std::string pronta = sinais.esperaUm(faltam);
    faltam.erase(std::find(faltam.begin(), faltam.end(), pronta));
    for (const auto& [tabela, arquivo] : tabelas) {
      if (sinalPronta(tabela) != pronta) {
        continue;
      }
      db.run("ATTACH ?1 AS w", bases_sqlite::uriSoLeitura(arquivo->caminho()));
      // Into an empty table whose indexes match the source's, SQLite
      // copies whole records: the rows with their rowids, and each
      // index's records in key order, without building it again.
      db.exec("INSERT INTO " + tabela + " SELECT * FROM w." + tabela);
      db.exec("DETACH w");
      arquivo_trabalho::apaga(arquivo->caminho());
    }
  }
  sqlite3_progress_handler(db.get(), 0, nullptr, nullptr);
}

}  // namespace dados_cnpj_para_sqlite
