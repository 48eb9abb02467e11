#pragma once
// Helpers shared by the files of the graph engine; not part of its contract.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "comum/sqlite_db.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj::interno {

// While it lives, the queries of `con` stop (with SQLite's "interrupted"
// error, see interrompida) once the deadline of `prazo` passes or its caller
// has gone; SQLite looks during long statements, `confere` between them.
// `prazo` and `con` must outlive it.
class Vigia {
 public:
  Vigia(sqlite::Db& con, const Prazo& prazo);
  ~Vigia();
  Vigia(const Vigia&) = delete;
  Vigia& operator=(const Vigia&) = delete;
  // Throws the "interrupted" error when the deadline has passed or the
  // caller has gone.
  void confere();

 private:
  static int chamada(void* vigia);
  bool deveParar(bool sempreAPergunta);
  sqlite::Db& con_;
  const Prazo& prazo_;
  std::chrono::steady_clock::time_point proximaPergunta_;
};

// True for the error of a query that a Vigia stopped.
bool interrompida(const sqlite::Erro& e);

// Runs `consulta` and answers what it answers, turning the error of a query
// that a Vigia stopped into ConsultaInterrompida; any other error goes
// through. The operations of the engine call it at their edge, where the
// interruption becomes the answer of each (an interrupted graph document,
// or the exception itself).
template <class Consulta>
auto consultaVigiada(Consulta&& consulta) -> decltype(consulta()) {
  try {
    return consulta();
  } catch (const sqlite::Erro& e) {
    if (!interrompida(e)) {
      throw;
    }
    throw ConsultaInterrompida();
  }
}

// The mmap_size of the read-only files: any size above 0 lets SQLite take
// their pages in place from the maps of mapa_leitura.hpp (which cover the
// whole file, whatever this size) instead of copying them into the page
// cache, which every request's connections start empty.
inline constexpr int64_t kMapaSoLeitura = 2147418112;

// Opens a file database read-only, mapped into memory.
sqlite::Db abreSoLeitura(const std::string& caminho);

// The limit of a search: 10 when n is 0, else n kept between 1 and the cap.
int64_t limiteBusca(int64_t n, int64_t teto);

// A name that goes into SQL text as it is: ASCII letters, digits and "_",
// at least one.
bool identificadorSimples(std::string_view nome);

// Prints the timing line of an operation (the start module's format) for the
// time elapsed since inicio.
void imprimeTempo(std::string_view nome, std::chrono::steady_clock::time_point inicio);

// Workspace tables of an expansion: <prefix>_ids_inicial (copy of the start
// table) and an empty <prefix>_ligacao.
void preparaExpansao(sqlite::Db& con, const std::string& prefixo);
// Tables of the layers: <prefix>_ids becomes the set of ids reached,
// <prefix>_ids_novos the ids new in the last layer (the start items).
void preparaCamadas(sqlite::Db& con, const std::string& prefixo);
// Replaces <prefix>_cnpjs by the distinct CNPJs of the PJ_ ids of <prefix>_ids.
void preparaCnpjs(sqlite::Db& con, const std::string& prefixo);

// SQL texts of the queries that read the file databases, shared with the
// tests that check their query plans. The searches read the search database
// attached to the workspace as "busca".
inline constexpr const char* kSqlBuscaId =
    "SELECT DISTINCT id FROM busca.id_search WHERE id MATCH ? LIMIT ?";
inline constexpr const char* kSqlBuscaNome =
    "SELECT id FROM busca.id_search WHERE id_search MATCH ? LIMIT ?";
// Adds vorsa_colunas to the full-text tables of the connection: the columns
// of the current row that hold every phrase of the query (bit 0 the id,
// bit 1 the description).
void registraColunas(sqlite::Db& db);
// A wildcard search (without OR, NOT or a prefix word) walks the rows that
// hold the words in any column, once each, from the first row up and, once
// four rows per result went by without giving the limit, also from the last
// row down, one row from each end in turn until the two walks meet: persons,
// whose names are their ids, come first in the index and companies, whose
// names are descriptions, last. Each row gives its rowid and whether it is a
// result: a column that fits the pattern and holds every word. The caller
// keeps the distinct ids and stops once it holds the limit. Walking each
// column apart would scan the whole list of a word before its first row in
// that column: "*LTDA" would read every company name before learning that no
// id holds the word.
inline constexpr const char* kSqlBuscaNomeCuringa =
    "SELECT rowid, id,"
    " CASE WHEN id GLOB ?2 THEN vorsa_colunas(id_search) & 1 ELSE 0 END"
    " + CASE WHEN descricao GLOB ?2 THEN vorsa_colunas(id_search) & 2 ELSE 0 END"
    " FROM busca.id_search WHERE id_search MATCH ?1 ORDER BY rowid";
inline constexpr const char* kSqlBuscaNomeCuringaDoFim =
    "SELECT rowid, id,"
    " CASE WHEN id GLOB ?2 THEN vorsa_colunas(id_search) & 1 ELSE 0 END"
    " + CASE WHEN descricao GLOB ?2 THEN vorsa_colunas(id_search) & 2 ELSE 0 END"
    " FROM busca.id_search WHERE id_search MATCH ?1 ORDER BY rowid DESC";
// The same search for a match text with OR, NOT or a prefix word: the list
// of each column read apart, those whose id fits, then those whose
// description fits, in index order.
inline constexpr const char* kSqlBuscaNomeCuringaColunas =
    "SELECT id FROM busca.id_search WHERE id MATCH ?1 AND id GLOB ?2 "
    "UNION ALL SELECT id FROM busca.id_search WHERE descricao MATCH ?1 AND descricao GLOB ?2";
// The links of ligacao (alias vorsa) of the ids of <prefix>_ids_novos: from
// either end, but "filial" only from the branch.
std::string sqlLigacoesDaCamada(const std::string& prefixo);
// True when a database is attached to `con` under `alias`.
bool anexada(sqlite::Db& con, const std::string& alias);
// True when the database attached as `alias` holds a table named `tabela`.
bool temTabela(sqlite::Db& con, const std::string& alias, const std::string& tabela);
// The links of an attached table (alias.table) with an end in <prefix>_ids.
std::string sqlSaltoExtra(const std::string& prefixo, const std::string& origem);
// Registry data of the CNPJs of <prefix>_cnpjs (registry alias cnpj).
std::string sqlDadosCnpjs(const std::string& prefixo);

}  // namespace vorsa_sqlite_cnpj::interno
