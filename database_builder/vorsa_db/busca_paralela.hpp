#pragma once
// The search table filled on several cores. FTS5 tokenises and indexes each
// row on the thread that inserts it, one row after another, so one table
// fills on one core. Here the rows, in their final order and with their
// final rowids, go in runs of consecutive rowids to work databases that fill
// tables like id_search at once, each on a thread of its own, and each merge
// its index into one segment. The finished table receives the rows
// themselves as they come, then takes the work tables' segments
// (renumbered) and row sizes, and one merge of those
// segments gives the index that filling it row by row and merging at the
// end gives, page for page.
//
// The table must be the one just created by vorsa_search.sql's statement on
// the destination connection and not written to by any FTS5 command before
// conclui(): FTS5 keeps the layout of its index in memory from its first
// command on, and would not see the segments written beside it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comum/sqlite_db.hpp"

namespace busca_paralela {

struct Opcoes {
  // Work tables filled at once (at least 1; at most 8, what SQLite can
  // attach beside the two inputs of the search script).
  int partes = 4;
  // Consecutive rows that go to the same work table.
  size_t linhasPorTrecho = 4096;
};

// The work tables filled at once while rows come; the work databases are
// `base` followed by ".parte1", ".parte2", ..., removed in the destructor
// (also when the load failed or was given up).
class Carga {
 public:
  Carga(const std::string& base, Opcoes opcoes);
  ~Carga();
  Carga(const Carga&) = delete;
  Carga& operator=(const Carga&) = delete;

  // Where the rows go: the table id_search of `destino`, whose content
  // table receives the rows as they come, inside the caller's transaction,
  // on a thread of the load: nobody else may use the connection until
  // conclui() returns.
  void abre(sqlite::Db& destino);

  // The next row; rowids are 1, 2, ... in call order. Throws the failure of
  // a work table, if one failed.
  void insere(std::string id, std::optional<std::string> descricao);

  // Waits until every work table is full and merged, then moves their index
  // and row sizes into the table and merges its index into one segment.
  void conclui();

  // Stops every thread of the load (what the destructor does): after it
  // the destination's connection is the caller's again.
  void desiste();

 public:
  struct Parte;
  struct Lote;

 private:
  void entrega();
  std::vector<std::unique_ptr<Parte>> partes_;
  Opcoes opcoes_;
  int64_t linhas_ = 0;
  std::unique_ptr<Lote> lote_;
  sqlite::Db* destino_ = nullptr;
  std::unique_ptr<Parte> conteudo_;
};

// The parts of FTS5's record of an index's layout that the move reads and
// writes: the segments of each level, in order.
struct Segmento {
  int64_t id = 0;
  int64_t primeiraPagina = 0;
  int64_t ultimaPagina = 0;
};
struct Nivel {
  int64_t fusoes = 0;
  std::vector<Segmento> segmentos;
};
struct Estrutura {
  std::string cookie;  // 4 bytes, kept as read
  int64_t escritas = 0;
  std::vector<Nivel> niveis;
};

// Throws erro::Erro when the record is not one this code knows.
Estrutura leEstrutura(std::string_view registro);
std::string escreveEstrutura(const Estrutura& e);

}  // namespace busca_paralela
