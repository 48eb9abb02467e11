// The six code tables, read whole and written straight into cnpj.db.
#include <sqlite3.h>

#include "bases/esquema.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite/interno.hpp"
#include "saida/erro.hpp"
#include "saida/saida.hpp"

namespace dados_cnpj_para_sqlite {

namespace {

// Binds every field of one row, an empty one as NULL, and inserts it.
void insereLinha(sqlite3_stmt* st, const leitor_csv::Bloco& b, std::size_t linha) {
  for (std::size_t c = 0; c < b.campos; ++c) {
    std::string_view v = b.campo(linha, c);
    int i = static_cast<int>(c + 1);
    // SQLITE_STATIC makes SQLite keep a pointer into the block instead of a copy, so the block's
    // text must stay unchanged until passo has run the insert.
    int rc = v.empty()
                 ? sqlite3_bind_null(st, i)
                 : sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK) {
      throw sqlite::Erro(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
    }
  }
  passo(st);
}

}  // namespace

// Creates the table, streams the member's rows into it block by block and builds the indexes last,
// so the inserts have no index to maintain.
void carregaTabelaCodigo(sqlite::Db& db, const std::map<std::string, Membro>& membros,
                         const std::string& sufixo, const std::string& tabela) {
  std::vector<Membro> arquivos = membrosTerminados(membros, sufixo);
  if (arquivos.empty()) {
    throw erro::Erro("Não foi encontrado nos arquivos zip o arquivo terminado em " + sufixo +
                     " da tabela " + tabela);
  }
  // When several names match, the first in name order is the one loaded.
  const Membro& m = arquivos.front();
  saida::mostra("carregando tabela " + m.rotulo);
  db.exec(esquema::cnpj().tabela(tabela));
  FonteZip fonte(m);
  // The 2 matches the two parameters of the INSERT; a record with another number of fields makes
  // proximo throw.
  leitor_csv::Leitor leitor(fonte, m.rotulo, 2);
  leitor_csv::Bloco bloco;
  sqlite::Stmt st = db.prepare("INSERT INTO " + tabela + " VALUES (?1, ?2)");
  while (leitor.proximo(bloco)) {
    for (std::size_t i = 0; i < bloco.linhas; ++i) {
      insereLinha(st.get(), bloco, i);
    }
  }
  // The count covers all blocks, so it is tested after the loop. A file of blank lines alone ends
  // up here with zero.
  if (leitor.registros() == 0) {
    throw erro::Erro(m.rotulo + ": " + kSemRegistros);
  }
  for (const std::string& indice : esquema::cnpj().indices(tabela)) {
    db.exec(indice);
  }
}

}  // namespace dados_cnpj_para_sqlite
