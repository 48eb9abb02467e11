#include "cnpj_db/dados_cnpj_para_sqlite.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bases/arquivo_trabalho.hpp"
#include "bases/arquivos_zip.hpp"
#include "bases/bases_sqlite.hpp"
#include "bases/esquema.hpp"
#include "cnpj_db/leitor_csv.hpp"
#include "cnpj_db/membros_zip.hpp"
#include "cnpj_db/sinais.hpp"
#include "comum/sqlite_db.hpp"
#include "comum/texto.hpp"
#include "configura/configura.hpp"
#include "saida/erro.hpp"
#include "saida/saida.hpp"

namespace fs = std::filesystem;

namespace dados_cnpj_para_sqlite {

namespace {

constexpr const char* kModulo = "dados_cnpj_para_sqlite";
constexpr int kArquivosEsperados = 37;

void passo(sqlite3_stmt* st) {
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw sqlite::Erro(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
  }
  sqlite3_reset(st);
}

// Binds every field of one row and inserts it; empty fields go in as NULL
// when `vazioNulo`, as "" otherwise.
void insereLinha(sqlite3_stmt* st, const leitor_csv::Bloco& b, size_t linha, bool vazioNulo) {
  for (size_t c = 0; c < b.campos; ++c) {
    std::string_view v = b.campo(linha, c);
    int i = static_cast<int>(c + 1);
    int rc = (vazioNulo && v.empty())
                 ? sqlite3_bind_null(st, i)
                 : sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK) {
      throw sqlite::Erro(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
    }
  }
  passo(st);
}

// One code table from the first member ending with `sufixo`.
void carregaTabelaCodigo(sqlite::Db& db, const std::map<std::string, Membro>& membros,
                         const std::string& sufixo, const std::string& tabela) {
  std::vector<Membro> arquivos = membrosTerminados(membros, sufixo);
  if (arquivos.empty()) {
    throw erro::Erro("Não foi encontrado nos arquivos zip o arquivo terminado em " + sufixo +
                     " da tabela " + tabela);
  }
  const Membro& m = arquivos.front();
  saida::mostra("carregando tabela " + m.rotulo);
  db.exec(esquema::cnpj().tabela(tabela));
  FonteZip fonte(m);
  leitor_csv::Leitor leitor(fonte, m.rotulo, 2);
  leitor_csv::Bloco bloco;
  sqlite::Stmt st = db.prepare("INSERT INTO " + tabela + " VALUES (?1, ?2)");
  while (leitor.proximo(bloco)) {
    for (size_t i = 0; i < bloco.linhas; ++i) {
      insereLinha(st.get(), bloco, i, true);
    }
  }
  if (leitor.registros() == 0) {
    throw erro::Erro(m.rotulo + ": " + kSemRegistros);
  }
  for (const std::string& indice : esquema::cnpj().indices(tabela)) {
    db.exec(indice);
  }
}

// Rows of one file on their way from a parsing thread to the writer.
struct Canal {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::unique_ptr<leitor_csv::Bloco>> blocos;
  bool fim = false;
  std::exception_ptr erro;
};

constexpr size_t kBlocosPorCanal = 3;
constexpr int kBlocosPorTransacao = 64;
// Rows per INSERT statement: fewer statements to run, same rows.
constexpr size_t kLinhasPorInsert = 64;

int threadsDeLeitura() { return std::clamp(bases_sqlite::threadsDisponiveis() - 1, 1, 8); }

// "?<n>": the parameter of field `campo` (from 1) of a row whose fields
// begin after parameter `base`.
std::string param(size_t base, size_t campo) {
  std::string p(1, '?');
  p += std::to_string(base + campo);
  return p;
}

// How the files of one kind become rows of their table.
struct Tipo {
  std::string tabela;
  size_t campos = 0;
  // The VALUES tuple of one row whose fields are the parameters after `base`.
  std::function<std::string(size_t base)> linha;
  // Work done on each block by the parsing thread, before the writer sees it.
  std::function<void(leitor_csv::Bloco&)> prepara;
};

std::string insereLinhas(const Tipo& tipo, size_t linhas) {
  std::string sql = "INSERT INTO " + tipo.tabela + " VALUES ";
  for (size_t r = 0; r < linhas; ++r) {
    if (r > 0) {
      sql += ", ";
    }
    sql += tipo.linha(r * tipo.campos);
  }
  return sql;
}

// Binds the fields of `linhas` rows from row `primeira`, as "" when empty,
// and runs the statement.
void insereLinhas(sqlite3_stmt* st, const leitor_csv::Bloco& b, size_t primeira, size_t linhas) {
  int i = 0;
  for (size_t l = primeira; l < primeira + linhas; ++l) {
    for (size_t c = 0; c < b.campos; ++c) {
      std::string_view v = b.campo(l, c);
      int rc = sqlite3_bind_text(st, ++i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
      if (rc != SQLITE_OK) {
        throw sqlite::Erro(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
      }
    }
  }
  passo(st);
}

// The fields of the partners file, loaded into socios_original before each
// row gets the CNPJ of its company's head office in socios.
constexpr const char* kSociosOriginal =
    "CREATE TABLE socios_original (cnpj_basico TEXT, identificador_de_socio TEXT, "
    "nome_socio TEXT, cnpj_cpf_socio TEXT, qualificacao_socio TEXT, data_entrada_sociedade TEXT, "
    "pais TEXT, representante_legal TEXT, nome_representante TEXT, "
    "qualificacao_representante_legal TEXT, faixa_etaria TEXT)";

// "(?<base+1>, ..., ?<base+n>"; the caller closes the tuple.
std::string parametros(size_t base, size_t n) {
  std::string s = "(";
  for (size_t i = 1; i <= n; ++i) {
    if (i > 1) {
      s += ", ";
    }
    s += param(base, i);
  }
  return s;
}

// Decimal commas of the capital (fifth field) turned into points, as the
// text that SQL then converts to a number.
void capitalComPonto(leitor_csv::Bloco& b) {
  for (size_t l = 0; l < b.linhas; ++l) {
    size_t k = l * b.campos + 4;
    for (size_t i = b.fins[k - 1]; i < b.fins[k]; ++i) {
      if (b.dados[i] == ',') {
        b.dados[i] = '.';
      }
    }
  }
}

// One large kind: its files, each with the channel from the parsing thread
// that reads it to the writer of the kind's work database.
struct Carga {
  Tipo tipo;
  std::vector<Membro> arquivos;
  std::string caminho;  // its work database
  size_t primeiro = 0;  // number of its first file among all the kinds' files
  std::vector<std::unique_ptr<Canal>> canais;
  size_t reclamados = 0;  // files taken by a parsing thread (under the pool's lock)
  int ativos = 0;         // of those, the ones being read
  std::atomic<bool> abandonada{false};
};

std::string sinalArquivo(size_t n) { return "arquivo " + std::to_string(n); }
std::string sinalIndice(const std::string& nome) { return "índice " + nome; }
std::string sinalPronta(const std::string& tabela) { return "pronta " + tabela; }

// "idx_x" of "CREATE INDEX idx_x ON ...".
std::string nomeDoIndice(const std::string& sql) {
  std::vector<std::string> pecas = texto::divide(sql, ' ');
  return pecas.size() > 2 ? pecas[2] : sql;
}

// The parsing threads, shared by the kinds: each takes the next file of the
// kind that has the fewest files being read, so that every writer is fed;
// the files of one kind are taken in their order.
class Leitura {
 public:
  Leitura(std::vector<Carga*> cargas, const std::atomic<bool>& cancelada)
      : cargas_(std::move(cargas)), cancelada_(cancelada) {}

  void trabalha() {
    while (!cancelada_) {
      Carga* carga = nullptr;
      size_t k = 0;
      {
        std::lock_guard<std::mutex> l(m_);
        for (Carga* c : cargas_) {
          if (c->reclamados < c->arquivos.size() && !c->abandonada &&
              (!carga || c->ativos < carga->ativos)) {
            carga = c;
          }
        }
        if (!carga) {
          return;
        }
        k = carga->reclamados++;
        ++carga->ativos;
      }
      le(*carga, k);
      std::lock_guard<std::mutex> l(m_);
      --carga->ativos;
    }
  }

  std::unique_ptr<leitor_csv::Bloco> livre() {
    std::lock_guard<std::mutex> l(mLivres_);
    if (livres_.empty()) {
      return std::make_unique<leitor_csv::Bloco>();
    }
    std::unique_ptr<leitor_csv::Bloco> b = std::move(livres_.back());
    livres_.pop_back();
    return b;
  }
  void devolve(std::unique_ptr<leitor_csv::Bloco> b) {
    std::lock_guard<std::mutex> l(mLivres_);
    livres_.push_back(std::move(b));
  }

  // Wakes every thread that waits on a channel of `carga` (all when null).
  void acorda(Carga* carga = nullptr) {
    for (Carga* c : cargas_) {
      if (carga && c != carga) {
        continue;
      }
      for (auto& canal : c->canais) {
        std::lock_guard<std::mutex> l(canal->m);
        canal->cv.notify_all();
      }
    }
  }

 private:
  void le(Carga& carga, size_t k) {
    Canal& canal = *carga.canais[k];
    auto desiste = [&] { return cancelada_ || carga.abandonada; };
    try {
      FonteZip fonte(carga.arquivos[k]);
      leitor_csv::Leitor leitor(fonte, carga.arquivos[k].rotulo, carga.tipo.campos);
      while (!desiste()) {
        std::unique_ptr<leitor_csv::Bloco> b = livre();
        if (!leitor.proximo(*b)) {
          break;
        }
        if (carga.tipo.prepara) {
          carga.tipo.prepara(*b);
        }
        std::unique_lock<std::mutex> l(canal.m);
        canal.cv.wait(l, [&] { return canal.blocos.size() < kBlocosPorCanal || desiste(); });
        canal.blocos.push_back(std::move(b));
        canal.cv.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> l(canal.m);
      canal.erro = std::current_exception();
    }
    std::lock_guard<std::mutex> l(canal.m);
    canal.fim = true;
    canal.cv.notify_all();
  }

  std::vector<Carga*> cargas_;
  const std::atomic<bool>& cancelada_;
  std::mutex m_;
  std::mutex mLivres_;
  std::vector<std::unique_ptr<leitor_csv::Bloco>> livres_;
};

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
  sqlite3_progress_handler(
      db.get(), 100000,
      [](void* sinal) { return static_cast<const std::atomic<bool>*>(sinal)->load() ? 1 : 0; },
      const_cast<std::atomic<bool>*>(&cancelada));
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
  for (size_t k = 0; k < carga.arquivos.size(); ++k) {
    try {
      Canal& canal = *carga.canais[k];
      size_t linhas = 0;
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
        size_t i = 0;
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
void criaIndices(sqlite::Db& db, const std::string& tabela, size_t de, size_t ate, Sinais& sinais) {
  // The index builds sort in runs of the cache's size, each run on one of
  // the sorting threads: small runs stay in the processor's caches and are
  // sorted in parallel, which is much faster than a few large ones.
  db.exec("PRAGMA cache_size=-16384");
  std::vector<std::string> indices = esquema::cnpj().indices(tabela);
  for (size_t i = de; i < std::min(ate, indices.size()); ++i) {
    db.exec(indices[i]);
    sinais.marca(sinalIndice(nomeDoIndice(indices[i])));
  }
}

// Loads one kind into its work database and builds the table's indexes
// there; the establishments and the partners meet for the partners' join.
void constroi(Carga& carga, Leitura& leitura, Sinais& sinais, const std::string& caminhoSocios,
              const std::string& juncao, Carga& estabelecimentos) {
  const std::string& tabela = carga.tipo.tabela;
  {
    sqlite::Db db = abreTrabalho(carga.caminho, sinais.cancelada());
    db.exec(tabela == "socios_original" ? std::string(kSociosOriginal)
                                        : esquema::cnpj().tabela(tabela));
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
    // socios in a work database of its own, filled by the statement the part
    // shows, with the partners' and the establishments' work databases
    // attached: the same plan as in one file (the partners in rowid order,
    // the head offices through idx_estabelecimento_cnpj_basico).
    sqlite::Db db = abreTrabalho(caminhoSocios, sinais.cancelada());
    db.exec(esquema::cnpj().tabela("socios"));
    db.run("ATTACH ?1 AS o", carga.caminho);
    sinais.espera("anexável estabelecimento");
    // The establishments' thread writes their other indexes meanwhile: their
    // file is shared, not held.
    db.exec("PRAGMA locking_mode=NORMAL");
    db.run("ATTACH ?1 AS e", bases_sqlite::uriSoLeitura(estabelecimentos.caminho));
    db.exec("PRAGMA o.cache_size=-16384; PRAGMA e.cache_size=-16384");
    db.exec(juncao);
    db.exec("DETACH e; DETACH o");
    sinais.marca("socios");
    arquivo_trabalho::apaga(carga.caminho);
    sinais.marca("socios_original");
    criaIndices(db, "socios", 0, SIZE_MAX, sinais);
  }
  sinais.marca(sinalPronta(tabela == "socios_original" ? "socios" : tabela));
}

// The statements shown after loading, in order, each with the step of the
// build whose end it waits for. Those without one have their effect already
// while loading (the capital and the 14-digit CNPJ are computed in the
// INSERT and the tables are created in their final layout; the partners'
// index only served a join that goes through the establishments' index).
// The others run in the kinds' work databases while the kinds load and
// index at the same time: the indexes, the partners' join (the work
// database of socios_original is removed after it), and the last one waits
// until cnpj.db holds every table, with its indexes and _referencia as in
// cnpj.sql.
struct Comando {
  std::string sql;
  std::string sinal;
};

// The partners' join, run in the partners' work database.
constexpr const char* kJuncao =
    "INSERT INTO socios\n"
    "SELECT te.cnpj, t.*\n"
    "FROM socios_original t\n"
    "CROSS JOIN estabelecimento te ON te.cnpj_basico = t.cnpj_basico\n"
    "WHERE te.matriz_filial = '1'";

std::vector<Comando> comandosFinais() {
  const esquema::Esquema& e = esquema::cnpj();
  std::vector<Comando> c = {
      {"ALTER TABLE empresas ADD COLUMN capital_social REAL", ""},
      {"UPDATE empresas SET capital_social = CAST(replace(capital_social_str, ',', '.') AS REAL)",
       ""},
      {"ALTER TABLE empresas DROP COLUMN capital_social_str", ""},
      {"ALTER TABLE estabelecimento ADD COLUMN cnpj TEXT", ""},
      {"UPDATE estabelecimento SET cnpj = cnpj_basico || cnpj_ordem || cnpj_dv", ""},
  };
  auto indices = [&](const char* tabela) {
    for (std::string& sql : e.indices(tabela)) {
      std::string sinal = sinalIndice(nomeDoIndice(sql));
      c.push_back({std::move(sql), std::move(sinal)});
    }
  };
  indices("empresas");
  indices("estabelecimento");
  c.push_back({"CREATE INDEX idx_socios_original_cnpj_basico ON socios_original(cnpj_basico)", ""});
  c.push_back({kJuncao, "socios"});
  c.push_back({"DROP TABLE IF EXISTS socios_original", "socios_original"});
  indices("socios");
  indices("simples");
  c.push_back({e.tabela("_referencia"), "transferidas"});
  return c;
}

// The script of the statements, one per line, each ended by ";".
std::string scriptFinal(const std::vector<Comando>& comandos) {
  std::string s;
  for (const Comando& c : comandos) {
    if (!s.empty()) {
      s.push_back('\n');
    }
    s.append(c.sql).push_back(';');
  }
  return s;
}

int anoAtual() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_year + 1900;
}

// Steps 1 and 2: an existing cnpj.db stops the part; a zip folder without
// the 37 archives needs the user's "y". The archives of the folder.
std::vector<fs::path> confereEntrada(const configura::Configuracao& cfg,
                                     const fs::path& caminhoDb) {
  std::error_code erro;
  if (fs::exists(caminhoDb, erro)) {
    saida::pergunta("O arquivo " + caminhoDb.string() +
                    " já existe. Apague-o primeiro e rode este script novamente. Pressione "
                    "Enter ou OK.");
    saida::para(0);
  }

  std::vector<fs::path> zips = arquivos_zip::zipsDaPasta(cfg.pasta_zip);
  if (zips.size() != kArquivosEsperados) {
    std::string r = saida::pergunta(
        "A pasta " + cfg.pasta_zip + " deveria conter 37 arquivos zip, mas tem " +
        std::to_string(zips.size()) +
        ". É recomendável prosseguir apenas com todos os arquivos, senão a base ficará "
        "incompleta. Deseja prosseguir assim mesmo? (y/n) ");
    if (r != "y" && r != "Y") {
      saida::mostra(
          "Para baixar os arquivos, use um gerenciador de downloads, ou rode este programa com a "
          "opção \"01-Baixar arquivos do site da RFB\".");
      saida::mostra("Parando...");
      saida::para(0);
    }
  }

  return zips;
}

// cnpj.db receives each table when it is complete in its work database,
// which then goes; gives up when the build is cancelled.
void transfereTabelas(
    sqlite::Db& db,
    const std::pair<std::string, const arquivo_trabalho::ArquivoTrabalho*> (&tabelas)[4],
    Sinais& sinais) {
  std::vector<std::string> faltam;
  for (const auto& t : tabelas) {
    faltam.push_back(sinalPronta(t.first));
  }
  sqlite3_progress_handler(
      db.get(), 100000,
      [](void* sinal) { return static_cast<const std::atomic<bool>*>(sinal)->load() ? 1 : 0; },
      const_cast<std::atomic<bool>*>(&sinais.cancelada()));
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

}  // namespace

bool nomeSeguro(std::string_view nome) {
  if (nome.empty() || nome == "." || nome == "..") {
    return false;
  }
  if (nome.find('/') != std::string_view::npos || nome.find('\\') != std::string_view::npos) {
    return false;
  }
  if (nome.size() >= 2 && nome[1] == ':' &&
      ((nome[0] >= 'A' && nome[0] <= 'Z') || (nome[0] >= 'a' && nome[0] <= 'z'))) {
    return false;
  }
  return true;
}

std::string dataReferencia(std::string_view nomeArquivo, int ano) {
  std::vector<std::string> pecas = texto::divide(nomeArquivo, '.');
  if (pecas.size() < 3) {
    return "xx/xx/2024";
  }
  std::string_view p = pecas[2];
  if (p.size() != 6 || p[0] != 'D' || p[1] < '0' || p[1] > '9') {
    return "xx/xx/2024";
  }
  int digito = p[1] - '0';
  int a = ano - ((ano % 10 - digito + 10) % 10);
  return texto::concatena(p.substr(4, 2), "/", p.substr(2, 2), "/", std::to_string(a));
}

std::optional<std::string> incompleta(const std::string& caminho) {
  try {
    sqlite::Db db(bases_sqlite::uriSoLeitura(caminho), sqlite::Db::kSoLeitura);
    if (std::optional<std::string> falta = esquema::cnpj().falta(db)) {
      return "falta " + *falta;
    }
    std::vector<std::string> referencia;
    sqlite::Stmt st = db.prepare("SELECT referencia, valor FROM _referencia ORDER BY rowid");
    while (st.step()) {
      referencia.push_back(st.texto(0));
      std::string valor = st.texto(1);
      if (referencia.back() == "cnpj_qtde" &&
          (valor.empty() || valor.find_first_not_of("0123456789") != std::string::npos)) {
        return "a quantidade de estabelecimentos de _referencia não é um número";
      }
    }
    if (referencia != std::vector<std::string>{"CNPJ", "cnpj_qtde"}) {
      return "faltam as linhas CNPJ e cnpj_qtde da tabela _referencia";
    }
  } catch (const sqlite::Erro& e) {
    return std::string("não é uma base SQLite legível: ") + sqlite3_errstr(e.codigo());
  }
  return std::nullopt;
}

void exigeCompleta(const std::string& caminho) {
  if (std::optional<std::string> motivo = incompleta(caminho)) {
    saida::mostra(
        texto::concatena("O arquivo ", caminho, " com a base de cnpj está incompleto (", *motivo,
                         "). Apague-o e crie-o de novo com a parte 02 (Criar Base cnpj.db)."));
    saida::para(1);
  }
}

void executa() {
  const configura::Configuracao& cfg = configura::configuracao();
  fs::path pastaCnpj = cfg.pasta_cnpj;
  fs::path caminhoDb = pastaCnpj / "cnpj.db";

  std::vector<fs::path> zips = confereEntrada(cfg, caminhoDb);
  std::error_code erro;

  saida::mostra("Início:", saida::agora());
  std::map<std::string, Membro> membros = listaMembros(zips);

  std::vector<Membro> empresas = membrosTerminados(membros, ".EMPRECSV");
  if (empresas.empty()) {
    throw erro::Erro("Não foi encontrado arquivo de empresas (.EMPRECSV) nos arquivos da pasta " +
                     cfg.pasta_zip);
  }
  std::string referencia = dataReferencia(empresas.front().nome, anoAtual());

  // The data folder is where the dump used to be extracted: this part is the
  // one that makes it when it is missing.
  fs::create_directories(pastaCnpj, erro);
  if (erro) {
    throw erro::Erro(pastaCnpj.string() + ": não foi possível criar a pasta: " + erro.message());
  }
  // Temporary files of index builds go to the data folder's disk.
  sqlite::configuraBiblioteca();
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = sqlite3_mprintf("%s", fs::absolute(pastaCnpj).c_str());

  // Built under its work name and renamed when complete; removed on any
  // failure.
  arquivo_trabalho::ArquivoTrabalho parcial(arquivo_trabalho::parcial(caminhoDb.string()));
  int64_t qtdeEmpresas = 0;
  int64_t qtdeEstabelecimentos = 0;
  int64_t qtdeSocios = 0;
  {
    // One thread at a time uses the connection: this one for the code
    // tables, then the one that copies the large tables into it. Memory
    // stays bounded: 32 MiB of page cache for each of the five connections
    // while loading and copying, 16 MiB during the index builds, where each
    // connection's sorting threads keep at most that much in memory each.
    sqlite::Db db(parcial.caminho(), sqlite::Db::kPadrao | SQLITE_OPEN_NOMUTEX);
    db.exec(
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
        "PRAGMA temp_store=FILE; PRAGMA cache_size=-32768;");

    const std::pair<const char*, const char*> kCodigos[] = {
        {".CNAECSV", "cnae"},       {".MOTICSV", "motivo"},
        {".MUNICCSV", "municipio"}, {".NATJUCSV", "natureza_juridica"},
        {".PAISCSV", "pais"},       {".QUALSCSV", "qualificacao_socio"}};
    for (const auto& [sufixo, tabela] : kCodigos) {
      carregaTabelaCodigo(db, membros, sufixo, tabela);
    }

    // The large tables in their final layout, empty, with their indexes and
    // _referencia: each table comes whole from its work database.
    for (const char* tabela : {"empresas", "estabelecimento", "socios", "simples"}) {
      db.exec(esquema::cnpj().tabela(tabela));
    }
    for (const char* tabela : {"empresas", "estabelecimento", "socios", "simples"}) {
      for (const std::string& indice : esquema::cnpj().indices(tabela)) {
        db.exec(indice);
      }
    }
    db.exec(esquema::cnpj().tabela("_referencia"));

    // Each large kind is loaded into a work database of its own by a writer
    // thread of its own (the capital, its commas already points, and the
    // 14-digit CNPJ computed by SQL in the INSERT itself), the parsing
    // threads shared, and indexed there; the kinds load and index at the
    // same time. This thread shows the progress in the part's order.
    auto trabalho = [&](const std::string& tabela) {
      return pastaCnpj / ("cnpj.db." + tabela + ".parcial");
    };
    arquivo_trabalho::ArquivoTrabalho trabalhoEmpresas(trabalho("empresas"));
    arquivo_trabalho::ArquivoTrabalho trabalhoEstabelecimentos(trabalho("estabelecimento"));
    arquivo_trabalho::ArquivoTrabalho trabalhoSociosOriginal(trabalho("socios_original"));
    arquivo_trabalho::ArquivoTrabalho trabalhoSocios(trabalho("socios"));
    arquivo_trabalho::ArquivoTrabalho trabalhoSimples(trabalho("simples"));
    Carga cargas[4];
    cargas[0].tipo = {"empresas", 7,
                      [](size_t b) {
                        return texto::concatena("(", param(b, 1), ", ", param(b, 2), ", ",
                                                param(b, 3), ", ", param(b, 4), ", ", param(b, 6),
                                                ", ", param(b, 7), ", CAST(", param(b, 5),
                                                " AS REAL))");
                      },
                      capitalComPonto};
    cargas[0].arquivos = empresas;
    cargas[0].caminho = trabalhoEmpresas.caminho();
    cargas[1].tipo = {"estabelecimento", 30,
                      [](size_t b) {
                        return texto::concatena(parametros(b, 30), ", ", param(b, 1), " || ",
                                                param(b, 2), " || ", param(b, 3), ")");
                      },
                      nullptr};
    cargas[1].arquivos = membrosTerminados(membros, ".ESTABELE");
    cargas[1].caminho = trabalhoEstabelecimentos.caminho();
    cargas[2].tipo = {"socios_original", 11, [](size_t b) { return parametros(b, 11) + ")"; },
                      nullptr};
    cargas[2].arquivos = membrosTerminados(membros, ".SOCIOCSV");
    cargas[2].caminho = trabalhoSociosOriginal.caminho();
    cargas[3].tipo = {"simples", 7, [](size_t b) { return parametros(b, 7) + ")"; }, nullptr};
    cargas[3].arquivos = membrosSimples(membros);
    cargas[3].caminho = trabalhoSimples.caminho();
    size_t arquivos = 0;
    for (Carga& c : cargas) {
      c.primeiro = arquivos;
      arquivos += c.arquivos.size();
      for (size_t i = 0; i < c.arquivos.size(); ++i) {
        c.canais.push_back(std::make_unique<Canal>());
      }
    }

    std::unique_ptr<Leitura> leitura;
    Sinais sinais([&] { leitura->acorda(); });
    leitura = std::make_unique<Leitura>(
        std::vector<Carga*>{&cargas[0], &cargas[1], &cargas[2], &cargas[3]}, sinais.cancelada());
    std::vector<std::thread> threads;
    // Every thread has ended before the work files and cnpj.db are closed
    // and removed; a failure here cancels the others first.
    struct Junta {
      std::vector<std::thread>& threads;
      Sinais& sinais;
      ~Junta() {
        for (auto& t : threads) {
          if (t.joinable()) {
            sinais.falha(std::make_exception_ptr(erro::Erro("interrompido")));
            break;
          }
        }
        for (auto& t : threads) {
          if (t.joinable()) {
            t.join();
          }
        }
      }
    } junta{threads, sinais};
    auto lanca = [&](std::function<void()> f) {
      threads.emplace_back([&sinais, f = std::move(f)] {
        try {
          f();
        } catch (...) {
          sinais.falha(std::current_exception());
        }
      });
    };
    for (Carga& c : cargas) {
      lanca([&] { constroi(c, *leitura, sinais, trabalhoSocios.caminho(), kJuncao, cargas[1]); });
    }
    int n = std::min<int>(threadsDeLeitura(), static_cast<int>(std::max<size_t>(arquivos, 1)));
    for (int i = 0; i < n; ++i) {
      lanca([&] { leitura->trabalha(); });
    }
    lanca([&] {
      const std::pair<std::string, const arquivo_trabalho::ArquivoTrabalho*> tabelas[] = {
          {"empresas", &trabalhoEmpresas},
          {"estabelecimento", &trabalhoEstabelecimentos},
          {"socios", &trabalhoSocios},
          {"simples", &trabalhoSimples}};
      transfereTabelas(db, tabelas, sinais);
      sinais.marca("transferidas");
    });

    for (const Carga& c : cargas) {
      for (size_t k = 0; k < c.arquivos.size(); ++k) {
        saida::mostra("carregando: arq=" + c.arquivos[k].rotulo);
        saida::mostra("lendo csv ...", saida::agora());
        sinais.espera(sinalArquivo(c.primeiro + k));
        saida::mostra("fim parcial...", saida::agora());
      }
    }

    const std::vector<Comando> comandos = comandosFinais();
    std::vector<std::string> partes = bases_sqlite::divideScript(scriptFinal(comandos));
    saida::mostra("Inicio sqls:", saida::agora());
    for (size_t i = 0; i < partes.size(); ++i) {
      saida::mostra("--------------------");
      saida::mostra(texto::concatena("executando parte ", std::to_string(i + 1), "/",
                                     std::to_string(partes.size()), ":"));
      saida::mostra(partes[i]);
      if (i < comandos.size() && !comandos[i].sinal.empty()) {
        sinais.espera(comandos[i].sinal);
      }
      saida::mostra("fim parcial...", saida::agora());
    }
    for (auto& t : threads) {
      t.join();
    }
    saida::mostra("fim sqls...", saida::agora());

    qtdeEstabelecimentos = db.inteiroUnico("SELECT count(*) FROM estabelecimento");
    db.run("INSERT INTO _referencia (referencia, valor) VALUES (?1, ?2)", "CNPJ", referencia);
    db.run("INSERT INTO _referencia (referencia, valor) VALUES (?1, ?2)", "cnpj_qtde",
           std::to_string(qtdeEstabelecimentos));
    qtdeEmpresas = db.inteiroUnico("SELECT count(*) FROM empresas");
    qtdeSocios = db.inteiroUnico("SELECT count(*) FROM socios");
    // Each statement ran in its own transaction: nothing is left to commit.
  }
  parcial.renomeia(caminhoDb.string());

  saida::mostra("--------------------");
  saida::mostra("Foi criado o arquivo " + caminhoDb.string() +
                ", com a base de dados no formato SQLITE.");
  saida::mostra("Qtde de empresas (matrizes):", qtdeEmpresas);
  saida::mostra("Qtde de estabelecimentos (matrizes e fiiais):", qtdeEstabelecimentos);
  saida::mostra("Qtde de sócios:", qtdeSocios);
  saida::mostra(saida::agora(), texto::concatena("FIM do script ", kModulo, "!!!"));
}

}  // namespace dados_cnpj_para_sqlite
