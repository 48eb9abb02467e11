#pragma once
// The schemas of the four database files that the build tool writes, kept
// once as the .sql files of sql/ and compiled into the program. The parts
// create their tables and indexes with these statements, and check an input
// database against them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comum/sqlite_db.hpp"

namespace esquema {

// One column of a table, as the schema declares it.
struct Coluna {
  std::string nome;
  std::string tipo;  // the declared type, "" when none
  bool operator==(const Coluna&) const = default;
};

// One table or index of a schema.
struct Objeto {
  std::string tipo;             // "table" or "index"
  std::string nome;             // its name
  std::string tabela;           // the table itself, or the table of the index
  std::string sql;              // its CREATE statement as written, without the ";"
  std::vector<Coluna> colunas;  // a table's columns in their order; none for an index
};

class Esquema {
 public:
  // Runs `ddl` on a private in-memory database and reads back what it
  // created. A statement that does not run there throws erro::Erro.
  explicit Esquema(std::string_view ddl);

  // The whole text of the .sql file.
  std::string_view ddl() const { return ddl_; }
  // Tables and indexes in the order of the file.
  const std::vector<Objeto>& objetos() const { return objetos_; }
  // The CREATE statement of a table; throws erro::Erro when there is none.
  const std::string& tabela(std::string_view nome) const;
  // The CREATE INDEX statements of the indexes of a table, in file order.
  std::vector<std::string> indices(std::string_view tabela) const;
  // The columns of a table in their order; throws erro::Erro when there is
  // no such table.
  const std::vector<Coluna>& colunas(std::string_view tabela) const;

  // What the open database `db` lacks of this schema, as the object a
  // message can name ("a tabela socios", "o índice idx_socios_cnpj", "as
  // colunas da tabela empresas" when a table has other columns or types);
  // nullopt when every table and index is there. Throws sqlite::Erro when
  // `db` cannot be read.
  std::optional<std::string> falta(sqlite::Db& db) const;

 private:
  const Objeto& tabelaObjeto(std::string_view nome) const;

  std::string ddl_;
  std::vector<Objeto> objetos_;
  std::vector<std::string> descricoes_;  // the columns of each object, as falta() compares them
};

const Esquema& cnpj();          // cnpj.db
const Esquema& vorsa();         // vorsa.db
const Esquema& vorsaSearch();   // vorsa_search.db
const Esquema& cnpjLinksEte();  // cnpj_links_ete.db

}  // namespace esquema
