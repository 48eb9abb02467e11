/*
 * Turns the SQL text of a database into a list of its tables and indexes, by running it in an
 * in-memory database and reading back what SQLite recorded. Each object also gets a one-line
 * description, and falta() builds the same description from a real database and compares the two.
 * The accessors hand out the SQL and columns gathered in the constructor, and the functions at the
 * end keep one shared schema per embedded script.
 */
#include "bases/esquema.hpp"

#include "esquemas_sql.hpp"
#include "saida/erro.hpp"

namespace esquema {

namespace {

// The columns of a table ("name type" each) or of an index (its table, then
// its columns); nullopt when `db` has no such object.
std::optional<std::string> descreve(sqlite::Db& db, const Objeto& o) {
  std::optional<std::string> tabela = db.textoUnico(
      "SELECT tbl_name FROM sqlite_schema WHERE type = ?1 AND name = ?2", o.tipo, o.nome);
  if (!tabela) {
    return std::nullopt;
  }
  // An index starts with its table, so the same columns on another table do not match. An index on
  // column a of table t gives "t:a,"; a table with a TEXT and b INTEGER gives "a TEXT,b INTEGER,".
  std::string descricao = o.tipo == "index" ? *tabela + ":" : std::string();
  sqlite::Stmt st =
      db.prepare(o.tipo == "index" ? "SELECT name FROM pragma_index_info(?1) ORDER BY seqno"
                                   : "SELECT name || ' ' || type FROM pragma_table_info(?1) "
                                     "ORDER BY cid");
  st.bind(1, o.nome);
  while (st.step()) {
    descricao += st.texto(0);
    descricao += ',';
  }
  return descricao;
}

}  // namespace

Esquema::Esquema(std::string_view ddl) : ddl_(ddl) {
  sqlite::Db db = sqlite::Db::memoria();
  try {
    db.exec(ddl_);
  } catch (const sqlite::Erro& e) {
    throw erro::Erro(std::string("esquema: o texto não cria a base: ") + e.what());
  }
  // The shadow tables of a virtual table belong to it.
  sqlite::Stmt st = db.prepare(
      "SELECT type, name, tbl_name, sql FROM sqlite_schema "
      "WHERE sql IS NOT NULL AND type IN ('table', 'index') "
      "AND name NOT IN (SELECT name FROM pragma_table_list WHERE type = 'shadow') "
      "ORDER BY rowid");
  // Indexes that SQLite makes by itself for UNIQUE or PRIMARY KEY have no SQL text, so the query
  // leaves them out.
  while (st.step()) {
    objetos_.push_back({st.texto(0), st.texto(1), st.texto(2), st.texto(3), {}});
  }
  for (Objeto& o : objetos_) {
    // Pushed once per object, in the same order, so that descricoes_[i] belongs to objetos_[i];
    // falta() relies on it.
    descricoes_.push_back(descreve(db, o).value_or(""));
    if (o.tipo == "table") {
      sqlite::Stmt colunas =
          db.prepare("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid");
      colunas.bind(1, o.nome);
      while (colunas.step()) {
        o.colunas.push_back({colunas.texto(0), colunas.texto(1)});
      }
    }
  }
}

// Names are compared exactly, upper and lower case included. The reference points into objetos_
// and lasts as long as the schema object.
const Objeto& Esquema::tabelaObjeto(std::string_view nome) const {
  for (const Objeto& o : objetos_) {
    if (o.tipo == "table" && o.nome == nome) {
      return o;
    }
  }
  throw erro::Erro("esquema: tabela desconhecida: " + std::string(nome));
}

const std::string& Esquema::tabela(std::string_view nome) const { return tabelaObjeto(nome).sql; }

const std::vector<Coluna>& Esquema::colunas(std::string_view tabela) const {
  return tabelaObjeto(tabela).colunas;
}

std::vector<std::string> Esquema::indices(std::string_view tabela) const {
  std::vector<std::string> r;
  for (const Objeto& o : objetos_) {
    if (o.tipo == "index" && o.tabela == tabela) {
      r.push_back(o.sql);
    }
  }
  return r;
}

// Stops at the first difference. Objects that only `db` has are not noticed, but an extra, retyped
// or reordered column in a known table is, since the whole description must be equal.
std::optional<std::string> Esquema::falta(sqlite::Db& db) const {
  for (size_t i = 0; i < objetos_.size(); ++i) {
    const Objeto& o = objetos_[i];
    std::optional<std::string> descricao = descreve(db, o);
    if (!descricao) {
      return (o.tipo == "index" ? "o índice " : "a tabela ") + o.nome;
    }
    if (*descricao != descricoes_[i]) {
      return (o.tipo == "index" ? "as colunas do índice " : "as colunas da tabela ") + o.nome;
    }
  }
  return std::nullopt;
}

const Esquema& cnpj() {
  // Built on the first call, which C++ makes safe between threads, and kept until the program
  // ends; if the constructor throws, the next call tries again. The three functions below work the
  // same way.
  static const Esquema e(esquemas_sql::kCnpjSql);
  return e;
}

const Esquema& vorsa() {
  static const Esquema e(esquemas_sql::kVorsaSql);
  return e;
}

const Esquema& vorsaSearch() {
  static const Esquema e(esquemas_sql::kVorsaSearchSql);
  return e;
}

const Esquema& cnpjLinksEte() {
  static const Esquema e(esquemas_sql::kCnpjLinksEteSql);
  return e;
}

}  // namespace esquema
