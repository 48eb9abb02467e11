#pragma once
// What the steps of part 02 share; dados_cnpj_para_sqlite.hpp is the
// contract of the part. One file per stage:
//
//   entrada.cpp          an existing cnpj.db, the number of archives
//   referencia.cpp       the reference date in the companies file's name
//   tabelas_codigo.cpp   the six code tables, straight into cnpj.db
//   leitura.cpp          the parsing threads that feed the writers of the kinds
//   carga.cpp            each large kind loaded and indexed in a work
//                        database of its own
//   socios.cpp           the partners' work table and their join to the head offices
//   transferencia.cpp    each finished table copied into cnpj.db
//   passos_finais.cpp    the statements shown after loading, with what each
//                        waits for
//   executa.cpp          the stages in order, the threads, the reference rows
//                        and the counts
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bases/arquivo_trabalho.hpp"
#include "bases/esquema.hpp"
#include "cnpj_db/leitor_csv.hpp"
#include "cnpj_db/membros_zip.hpp"
#include "cnpj_db/sinais.hpp"
#include "comum/sqlite_db.hpp"
#include "configura/configura.hpp"

namespace dados_cnpj_para_sqlite {

// An existing cnpj.db stops the part; a zip folder without
// the 37 archives needs the user's "y". The archives of the folder.
std::vector<std::filesystem::path> confereEntrada(const configura::Configuracao& cfg,
                                                  const std::filesystem::path& caminhoDb);

// The current year of the local clock, which dates the dump (dataReferencia).
int anoAtual();

// Runs one step of a prepared statement and resets it; throws sqlite::Erro
// when it fails.
void passo(sqlite3_stmt* st);

// One code table of cnpj.db from the first member ending with
// `sufixo`, with its index. Throws erro::Erro when there is no such member
// or it has no record.
void carregaTabelaCodigo(sqlite::Db& db, const std::map<std::string, Membro>& membros,
                         const std::string& sufixo, const std::string& tabela);

// Rows of one file on their way from a parsing thread to the writer.
struct Canal {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::unique_ptr<leitor_csv::Bloco>> blocos;
  bool fim = false;
  std::exception_ptr erro;
};

// Blocks that one file may have waiting for its writer.
inline constexpr std::size_t kBlocosPorCanal = 3;

// How the files of one kind become rows of its table.
struct Tipo {
  std::string tabela;
  std::size_t campos = 0;
  // The VALUES tuple of one row whose fields are the parameters after `base`.
  std::function<std::string(std::size_t base)> linha;
  // Work done on each block by the parsing thread, before the writer sees it.
  std::function<void(leitor_csv::Bloco&)> prepara;
};

// The four large kinds in the part's order: empresas (the capital converted
// in the INSERT itself), estabelecimento (with its 14-digit cnpj),
// socios_original (the fields of the partners file) and simples.
std::vector<Tipo> tiposGrandes();

// One large kind: its files, each with the channel from the parsing thread
// that reads it to the writer of the kind's work database.
struct Carga {
  Tipo tipo;
  std::vector<Membro> arquivos;
  std::string caminho;       // its work database
  std::size_t primeiro = 0;  // number of its first file among all the kinds' files
  std::vector<std::unique_ptr<Canal>> canais;
  std::size_t reclamados = 0;  // files taken by a parsing thread (under the pool's lock)
  int ativos = 0;              // of those, the ones being read
  std::atomic<bool> abandonada{false};
};

// The parsing threads, shared by the kinds: each takes the next file of the
// kind that has the fewest files being read, so that every writer is fed;
// the files of one kind are taken in their order.
class Leitura {
 public:
  Leitura(std::vector<Carga*> cargas, const std::atomic<bool>& cancelada)
      : cargas_(std::move(cargas)), cancelada_(cancelada) {}

  // The body of one parsing thread: reads files until none is left or the
  // build is cancelled.
  void trabalha();
  // A block to fill, reused when a writer has given one back.
  std::unique_ptr<leitor_csv::Bloco> livre();
  void devolve(std::unique_ptr<leitor_csv::Bloco> b);
  // Wakes every thread that waits on a channel of `carga` (all when null).
  void acorda(Carga* carga = nullptr);

 private:
  void le(Carga& carga, std::size_t k);

  std::vector<Carga*> cargas_;
  const std::atomic<bool>& cancelada_;
  std::mutex m_;
  std::mutex mLivres_;
  std::vector<std::unique_ptr<leitor_csv::Bloco>> livres_;
};

// Parsing threads for the files of the four kinds.
int threadsDeLeitura();

// The names of the steps of the build that the threads mark (Sinais).
std::string sinalArquivo(std::size_t n);             // the n-th file of all kinds is loaded
std::string sinalIndice(const std::string& nome);    // an index is built
std::string sinalPronta(const std::string& tabela);  // a table is complete in its work database
// "idx_x" of "CREATE INDEX idx_x ON ...".
std::string nomeDoIndice(const std::string& sql);

// Loads one kind into its work database and builds the table's indexes
// there; the establishments and the partners meet for the partners' join,
// whose table socios gets a work database of its own (`caminhoSocios`).
void constroi(Carga& carga, Leitura& leitura, Sinais& sinais, const std::string& caminhoSocios,
              Carga& estabelecimentos);

// The partners' work table: the columns of cnpj.sql's socios but the head
// office's cnpj, which the join adds, in their order.
const std::vector<esquema::Coluna>& colunasSociosOriginal();
// Its CREATE TABLE statement.
std::string criaSociosOriginal();
// socios filled from socios_original joined to the head offices of
// estabelecimento, every column named, in the partners' rowid order.
std::string juncaoSocios();
// Its FROM, join and WHERE, the same in the statement that runs and in the
// line shown for it.
inline constexpr std::string_view kOrigemJuncaoSocios =
    "FROM socios_original t\n"
    "CROSS JOIN estabelecimento te ON te.cnpj_basico = t.cnpj_basico\n"
    "WHERE te.matriz_filial = '1'";

// The finished tables, each with its work database.
using Transferencias =
    std::vector<std::pair<std::string, const arquivo_trabalho::ArquivoTrabalho*>>;
// cnpj.db receives each table when it is complete in its work database,
// which then goes; gives up when the build is cancelled.
void transfereTabelas(sqlite::Db& db, const Transferencias& tabelas, Sinais& sinais);

// The statements shown after loading, each with the step of the
// build whose end it waits for (passos_finais.cpp).
struct PassoFinal {
  std::string linha;   // the statement as it is shown
  std::string espera;  // the signal it waits for; "" when loading did its work
};
std::vector<PassoFinal> passosFinais();
// Shows the steps in order, each after the build has done its work.
void mostraPassosFinais(Sinais& sinais);

}  // namespace dados_cnpj_para_sqlite
