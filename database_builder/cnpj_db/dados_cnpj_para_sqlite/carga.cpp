// Each large kind written, in file order, by a thread of its
// own into a work database of its own ("cnpj.db.<table>.parcial"), in its
// final layout, and indexed there while the other kinds load and index.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

#include "bases/arquivo_trabalho.hpp"
#include "bases/bases_sqlite.hpp"
#include "bases/cancelamento.hpp"
#include "bases/esquema.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite/interno.hpp"
#include "comum/texto.hpp"
#include "saida/erro.hpp"

namespace dados_cnpj_para_sqlite {

namespace {

constexpr int kBlocosPorTransacao = 64;
// Rows per INSERT statement: fewer statements to run, same rows.
constexpr std::size_t kLinhasPorInsert = 64;

// "?<n>": the parameter of field `campo` (from 1) of a row whose fields
// begin after parameter `base`.
std::string param(std::size_t base, std::size_t campo) {
  std::string p(1, '?');
  p += std::to_string(base + campo);
  return p;
}

// "(?<base+1>, ..., ?<base+n>"; the caller closes the tuple.
std::string parametros(std::size_t base, std::size_t n) {
  std::string s = "(";
  for (std::size_t i = 1; i <= n; ++i) {
    if (i > 1) {
      s += ", ";
    }
    s += param(base, i);
  }
  return s;
}

std::string insereLinhas(const Tipo& tipo, std::size_t linhas) {
  std::string sql = "INSERT INTO " + tipo.tabela + " VALUES ";
  for (std::size_t r = 0; r < linhas; ++r) {
    if (r > 0) {
      sql += ", ";
    }
    sql += tipo.linha(r * tipo.campos);
  }
  return sql;
}

// Binds the fields of `linhas` rows from row `primeira`, as "" when empty,
// and runs the statement.
void insereLinhas(sqlite3_stmt* st, const leitor_csv::Bloco& b, std::size_t primeira,
                  std::size_t linhas) {
  int i = 0;
  for (std::size_t l = primeira; l < primeira + linhas; ++l) {
    for (std::size_t c = 0; c < b.campos; ++c) {
      std::string_view v = b.campo(l, c);
      int rc = sqlite3_bind_text(st, ++i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
      if (rc != SQLITE_OK) {
        throw sqlite::Erro(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
      }
    }
  }
  passo(st);
}

// Decimal commas of the capital (fifth field) turned into points, as the
// text that SQL then converts to a number.
void capitalComPonto(leitor_csv::Bloco& b) {
  for (std::size_t l = 0; l < b.linhas; ++l) {
    std::size_t k = l * b.campos + 4;
    for (std::size_t i = b.fins[k - 1]; i < b.fins[k]; ++i) {
      if (b.dados[i] == ',') {
        b.dados[i] = '.';
      }
    }
  }
}

// PRAGMA threads of each connection that builds indexes: the kinds build
// theirs at the same time, so each gets a share of the cores.
int threadsDeOrdenacao() { return std::clamp(bases_sqlite::threadsDisponiveis() / 4, 1, 4); }

constexpr int kEsperaDeTrava = 10 * 60 * 1000;  // milliseconds

// A work database of the build: no journal, no syncs (a failure removes it),
// and every statement gives up when the build is cancelled. `aLer`: in WAL
// mode instead, so that another connection reads what is committed while
// this one writes.
sqlite::Db abreTrabalho(const std::string& caminho, const std::atomic<bool>& cancelada,
                        bool aLer = false) {
  sqlite::Db db(caminho, sqlite::Db::kPadrao | SQLITE_OPEN_NOMUTEX);
  db.exec(aLer ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
               : "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;");
  db.exec("PRAGMA temp_store=FILE; PRAGMA cache_size=-32768;");
  // Reader and writer of one file in WAL mode each wait while the other
  // holds a lock briefly (a commit, the start of a read).
  sqlite3_busy_timeout(db.get(), kEsperaDeTrava);
  db.exec("PRAGMA threads=" + std::to_string(threadsDeOrdenacao()));
  cancelamento::interrompeQuando(db, cancelada);
  return db;
}

// Appends every file of one kind to its table, in file order, each marked
// done (or failed) as it ends. False when a file failed: the kind's later
// files are left alone.
bool carregaTipo(sqlite::Db& db, Carga& carga, Leitura& leitura, Sinais& sinais) {
  const Tipo& tipo = carga.tipo;
  sqlite::Stmt varias = db.prepare(insereLinhas(tipo, kLinhasPorInsert));
  sqlite::Stmt uma = db.prepare(insereLinhas(tipo, 1));
  int blocosNaTransacao = 0;
  db.exec("BEGIN");
  for (std::size_t k = 0; k < carga.arquivos.size(); ++k) {
    try {
      Canal& canal = *carga.canais[k];
      std::size_t linhas = 0;
      while (true) {
        std::unique_ptr<leitor_csv::Bloco> b;
        {
          std::unique_lock<std::mutex> l(canal.m);
          canal.cv.wait(l,
                        [&] { return !canal.blocos.empty() || canal.fim || sinais.cancelada(); });
          if (canal.blocos.empty()) {
            if (canal.erro) {
              std::rethrow_exception(canal.erro);
            }
            if (!canal.fim) {
              throw erro::Erro("interrompido");
            }
            break;
          }
          b = std::move(canal.blocos.front());
          canal.blocos.pop_front();
          canal.cv.notify_all();
        }
        linhas += b->linhas;
        std::size_t i = 0;
        for (; i + kLinhasPorInsert <= b->linhas; i += kLinhasPorInsert) {
          insereLinhas(varias.get(), *b, i, kLinhasPorInsert);
        }
        for (; i < b->linhas; ++i) {
          insereLinhas(uma.get(), *b, i, 1);
        }
        leitura.devolve(std::move(b));
        if (++blocosNaTransacao == kBlocosPorTransacao) {
          db.exec("COMMIT;BEGIN");
          blocosNaTransacao = 0;
        }
      }
      if (linhas == 0) {
        throw erro::Erro(carga.arquivos[k].rotulo + ": " + kSemRegistros);
      }
    } catch (...) {
      carga.abandonada = true;
      leitura.acorda(&carga);
      // With the journal off a rollback is not possible; the work file goes
      // anyway.
      sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
      sinais.marcaFalha(sinalArquivo(carga.primeiro + k), std::current_exception());
      return false;
    }
    sinais.marca(sinalArquivo(carga.primeiro + k));
  }
  db.exec("COMMIT");
  return true;
}

// Builds the given indexes of `tabela` in their order, each marked done.
void criaIndices(sqlite::Db& db, const std::string& tabela, std::size_t de, std::size_t ate,
                 Sinais& sinais) {
  // The index builds sort in runs of the cache's size, each run on one of
  // the sorting threads: small runs stay in the processor's caches and are
  // sorted in parallel, which is much faster than a few large ones.
  db.exec("PRAGMA cache_size=-16384");
  std::vector<std::string> indices = esquema::cnpj().indices(tabela);
  for (std::size_t i = de; i < std::min(ate, indices.size()); ++i) {
    db.exec(indices[i]);
    sinais.marca(sinalIndice(nomeDoIndice(indices[i])));
  }
}

}  // namespace

void passo(sqlite3_stmt* st) {
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw sqlite::Erro(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
  }
  sqlite3_reset(st);
}

std::vector<Tipo> tiposGrandes() {
  const std::size_t camposSocios = colunasSociosOriginal().size();
  return {
      {"empresas", 7,
       [](std::size_t b) {
         return texto::concatena("(", param(b, 1), ", ", param(b, 2), ", ", param(b, 3), ", ",
                                 param(b, 4), ", ", param(b, 6), ", ", param(b, 7), ", CAST(",
                                 param(b, 5), " AS REAL))");
       },
       capitalComPonto},
      {"estabelecimento", 30,
       [](std::size_t b) {
         return texto::concatena(parametros(b, 30), ", ", param(b, 1), " || ", param(b, 2), " || ",
                                 param(b, 3), ")");
       },
       nullptr},
      {"socios_original", camposSocios,
       [camposSocios](std::size_t b) { return parametros(b, camposSocios) + ")"; }, nullptr},
      {"simples", 7, [](std::size_t b) { return parametros(b, 7) + ")"; }, nullptr},
  };
}

std::string sinalArquivo(std::size_t n) { return "arquivo " + std::to_string(n); }
std::string sinalIndice(const std::string& nome) { return "índice " + nome; }
std::string sinalPronta(const std::string& tabela) { return "pronta " + tabela; }

std::string nomeDoIndice(const std::string& sql) {
  std::vector<std::string> pecas = texto::divide(sql, ' ');
  return pecas.size() > 2 ? pecas[2] : sql;
}

void constroi(Carga& carga, Leitura& leitura, Sinais& sinais, const std::string& caminhoSocios,
              Carga& estabelecimentos) {
  const std::string& tabela = carga.tipo.tabela;
  {
    sqlite::Db db = abreTrabalho(carga.caminho, sinais.cancelada());
    db.exec(tabela == "socios_original" ? criaSociosOriginal() : esquema::cnpj().tabela(tabela));
    if (!carregaTipo(db, carga, leitura, sinais)) {
      return;
    }
    if (tabela == "estabelecimento") {
      // The partners' join reads the establishments through this index.
      criaIndices(db, tabela, 0, 1, sinais);
    } else if (tabela != "socios_original") {
      criaIndices(db, tabela, 0, SIZE_MAX, sinais);
    }
  }
  if (tabela == "estabelecimento") {
    // The other indexes are built while the partners' join reads the table
    // and its first index: their pages go to the write-ahead log, which is
    // copied into the file when the join has ended.
    sqlite::Db db = abreTrabalho(carga.caminho, sinais.cancelada(), true);
    sinais.marca("anexável " + tabela);
    criaIndices(db, tabela, 1, SIZE_MAX, sinais);
    sinais.espera("socios");
    db.exec("PRAGMA journal_mode=OFF");
  } else if (tabela == "socios_original") {
    // socios in a work database of its own, filled by the join with the
    // partners' and the establishments' work databases attached: the same
    // plan as in one file (the partners in rowid order, the head offices
    // through idx_estabelecimento_cnpj_basico).
    sqlite::Db db = abreTrabalho(caminhoSocios, sinais.cancelada());
    db.exec(esquema::cnpj().tabela("socios"));
    db.run("ATTACH ?1 AS o", carga.caminho);
    sinais.espera("anexável estabelecimento");
    // The establishments' thread writes their other indexes meanwhile: their
    // file is shared, not held.
    db.exec("PRAGMA locking_mode=NORMAL");
    db.run("ATTACH ?1 AS e", bases_sqlite::uriSoLeitura(estabelecimentos.caminho));
    db.exec("PRAGMA o.cache_size=-16384; PRAGMA e.cache_size=-16384");
    db.exec(juncaoSocios());
    db.exec("DETACH e; DETACH o");
    sinais.marca("socios");
    arquivo_trabalho::apaga(carga.caminho);
    sinais.marca("socios_original");
    criaIndices(db, "socios", 0, SIZE_MAX, sinais);
  }
  sinais.marca(sinalPronta(tabela == "socios_original" ? "socios" : tabela));
}

}  // namespace dados_cnpj_para_sqlite
