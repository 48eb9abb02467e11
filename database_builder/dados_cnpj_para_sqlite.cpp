/*
 * Builds the SQLite database cnpj.db from the CSV members of a folder of zip archives. executa
 * drives the run: it lists the archives, maps member names to archive positions, loads the small
 * code tables, then the four large ones, and last runs the final SQL. For each large table,
 * carregaTipo lets several threads decompress and parse one file each into that file's Canal,
 * while the calling thread alone uses the connection and empties the channels in file order.
 * Tables must exist before loading, and the final statements depend on their listed order.
 */
#include "dados_cnpj_para_sqlite.hpp"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "configura.hpp"
#include "leitor_csv.hpp"
#include "saida.hpp"
#include "sqlite_db.hpp"

namespace fs = std::filesystem;

namespace dados_cnpj_para_sqlite {

namespace {

constexpr const char* kModulo = "dados_cnpj_para_sqlite";
// The question in executa also spells out this number in its text, so the two have to change
// together.
constexpr int kArquivosEsperados = 37;

// One text file inside one archive.
struct Membro {
  std::string zip;  // path of the archive
  // Position of the member in its archive. FonteZip opens by this position and not by name, so the
  // archive must not change between listing and reading.
  zip_uint64_t indice = 0;
  std::string nome;    // member name
  std::string rotulo;  // "<archive>/<member>", shown in messages
};

// The text belongs to the zip_error_t, so it is copied into a std::string before zip_error_fini
// releases it.
std::string erroZip(int codigo) {
  zip_error_t e;
  zip_error_init_with_code(&e, codigo);
  std::string texto = zip_error_strerror(&e);
  zip_error_fini(&e);
  return texto;
}

// Reads one member, decompressing as it goes.
class FonteZip : public leitor_csv::Fonte {
 public:
  // Opens a separate archive handle for each member read, so parsing threads never share a zip_t,
  // even when two members come from the same archive.
  explicit FonteZip(const Membro& m) : rotulo_(m.rotulo) {
    int codigo = 0;
    zip_ = zip_open(m.zip.c_str(), ZIP_RDONLY, &codigo);
    if (!zip_) {
      throw std::runtime_error(m.zip + ": arquivo zip danificado: " + erroZip(codigo));
    }
    arquivo_ = zip_fopen_index(zip_, m.indice, 0);
    if (!arquivo_) {
      // A constructor that throws gets no destructor call, so the archive is closed by hand here.
      // The message is copied first because it belongs to the handle being discarded.
      std::string texto = zip_strerror(zip_);
      zip_discard(zip_);
      throw std::runtime_error(rotulo_ + ": arquivo zip danificado: " + texto);
    }
  }
  ~FonteZip() override {
    // The member handle depends on the archive handle, so it is closed first. zip_discard closes
    // without writing anything back.
    zip_fclose(arquivo_);
    zip_discard(zip_);
  }
  FonteZip(const FonteZip&) = delete;
  FonteZip& operator=(const FonteZip&) = delete;

  size_t le(char* destino, size_t n) override {
    // zip_fread returns the number of bytes read, 0 at the end of the member and a negative value
    // on failure. The sign has to be tested before the cast, or -1 would become a huge size.
    zip_int64_t lidos = zip_fread(arquivo_, destino, n);
    if (lidos < 0) {
      throw std::runtime_error(rotulo_ +
                               ": arquivo zip danificado: " + zip_file_strerror(arquivo_));
    }
    return static_cast<size_t>(lidos);
  }

 private:
  std::string rotulo_;
  zip_t* zip_ = nullptr;
  zip_file_t* arquivo_ = nullptr;
};

bool terminaCom(std::string_view s, std::string_view fim) {
  // The length test comes first because s.size() - fim.size() is unsigned and would wrap around
  // for a name shorter than the suffix. The comparison is case-sensitive.
  return s.size() >= fim.size() && s.substr(s.size() - fim.size()) == fim;
}

// The ".zip" files of the folder, sorted by name; none when it is missing.
std::vector<fs::path> listaZips(const fs::path& pasta) {
  std::vector<fs::path> zips;
  std::error_code erro;
  // The error_code overloads report a missing or unreadable folder without throwing; the loop then
  // ends and the paths found so far are returned.
  for (fs::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro)) {
    if (terminaCom(it->path().filename().string(), ".zip") && !it->is_directory()) {
      zips.push_back(it->path());
    }
  }
  // Directory order is unspecified. Sorting makes the run repeatable and decides which archive
  // counts as the later one when listaMembros meets a repeated name.
  std::sort(zips.begin(), zips.end());
  return zips;
}

// Every member of every archive, by name; a later archive's member replaces
// an earlier one of the same name.
std::map<std::string, Membro> listaMembros(const std::vector<fs::path>& zips) {
  std::map<std::string, Membro> membros;
  for (const fs::path& caminho : zips) {
    saida::mostra(saida::agora(), "descompactando " + caminho.string());
    int codigo = 0;
    zip_t* z = zip_open(caminho.c_str(), ZIP_RDONLY, &codigo);
    if (!z) {
      throw std::runtime_error(caminho.string() + ": arquivo zip danificado: " + erroZip(codigo));
    }
    // Closes the archive at the end of each turn of the loop and also when one of the checks below
    // throws. Only names and positions are kept, so no archive stays open after the listing.
    std::unique_ptr<zip_t, decltype(&zip_discard)> guarda(z, zip_discard);
    zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      const char* nome = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      if (!nome) {
        throw std::runtime_error(caminho.string() + ": arquivo zip danificado: " + zip_strerror(z));
      }
      // One refused name stops the whole run. Since "/" is refused, an archive with a folder entry
      // or with members inside folders is rejected too.
      if (!nomeSeguro(nome)) {
        throw std::runtime_error(caminho.string() + ": nome de arquivo inseguro no zip: " + nome);
      }
      Membro m{caminho.string(), static_cast<zip_uint64_t>(i), nome, caminho.string() + "/" + nome};
      membros[nome] = std::move(m);
    }
  }
  return membros;
}

// Walks the map in name order, so the result is sorted by member name. That order becomes the file
// order in carregaTipo and therefore the row order of the table.
std::vector<Membro> membrosTerminados(const std::map<std::string, Membro>& membros,
                                      std::string_view fim) {
  std::vector<Membro> r;
  for (const auto& [nome, m] : membros) {
    if (terminaCom(nome, fim)) {
      r.push_back(m);
    }
  }
  return r;
}

std::vector<Membro> membrosSimples(const std::map<std::string, Membro>& membros) {
  std::vector<Membro> r;
  for (const auto& [nome, m] : membros) {
    // Here the marker sits in the middle of the name: the final dot is part of the search, so
    // something like "X.SIMPLES.CSV.Y" matches but a name ending in ".SIMPLES.CSV" does not.
    if (nome.find(".SIMPLES.CSV.") != std::string::npos) {
      r.push_back(m);
    }
  }
  return r;
}

// Runs a bound statement once and resets it so that it can be bound and run again. A reset keeps
// the old bindings, which is why the insert functions bind every parameter again for each run.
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
    // SQLITE_STATIC tells SQLite not to copy the text, so the block must stay unchanged until
    // passo has run the statement. It does, as the row is inserted before this function returns.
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
    throw std::runtime_error("Não foi encontrado nos arquivos zip o arquivo terminado em " +
                             sufixo + " da tabela " + tabela);
  }
  // When several members share the suffix, only the first by name is loaded.
  const Membro& m = arquivos.front();
  saida::mostra("carregando tabela " + m.rotulo);
  // Table names are pasted into the SQL because SQLite parameters cannot stand for identifiers;
  // they come from the fixed list in executa.
  db.exec("DROP TABLE IF EXISTS " + tabela + ";CREATE TABLE " + tabela +
          " (codigo TEXT, descricao TEXT)");
  FonteZip fonte(m);
  leitor_csv::Leitor leitor(fonte, m.rotulo, 2);
  leitor_csv::Bloco bloco;
  sqlite::Stmt st = db.prepare("INSERT INTO " + tabela + " VALUES (?1, ?2)");
  while (leitor.proximo(bloco)) {
    for (size_t i = 0; i < bloco.linhas; ++i) {
      insereLinha(st.get(), bloco, i, true);
    }
  }
  // The index is created after the rows, so it is built in one pass and not updated on each
  // insert.
  db.exec("CREATE INDEX idx_" + tabela + " ON " + tabela + "(codigo)");
}

// Rows of one file on their way from a parsing thread to the writer.
struct Canal {
  // Guards blocos, fim and erro.
  std::mutex m;
  // Shared by both sides: the parser waits on it for room and the writer for a block or the end.
  // Every change to the channel is therefore announced with notify_all.
  std::condition_variable cv;
  std::deque<std::unique_ptr<leitor_csv::Bloco>> blocos;
  // Set once the parser is done with the file, after a failure as well. An empty queue means the
  // end of the file only when this is true.
  bool fim = false;
  std::exception_ptr erro;
};

// Limit of waiting blocks for each file. It bounds memory when parsers run ahead of the writer,
// because a parser with a full channel sleeps until the writer takes a block.
constexpr size_t kBlocosPorCanal = 3;
// The count runs on across file boundaries, so one transaction can hold blocks of several files.
constexpr int kBlocosPorTransacao = 64;
// Rows per INSERT statement: fewer statements to run, same rows.
constexpr size_t kLinhasPorInsert = 64;

int threadsDeLeitura() {
  // hardware_concurrency may return 0 when the count is unknown, which gives one thread here.
  // Otherwise one processor is left for the writer, up to 8 readers: 1 gives 1, 4 gives 3, 16
  // gives 8.
  unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n > 1 ? n - 1 : 1u, 1u, 8u));
}

// "?<n>": the parameter of field `campo` (from 1) of a row whose fields
// begin after parameter `base`.
std::string param(size_t base, size_t campo) { return "?" + std::to_string(base + campo); }

// How the files of one kind become rows of their table.
struct Tipo {
  std::string tabela;
  // Fields in each CSV row. It is passed to the parser and is also the distance between the
  // parameter numbers of neighbouring rows, so it must agree with what `linha` generates.
  size_t campos = 0;
  // The VALUES tuple of one row whose fields are the parameters after `base`.
  std::function<std::string(size_t base)> linha;
  // Work done on each block by the parsing thread, before the writer sees it.
  std::function<void(leitor_csv::Bloco&)> prepara;
};

// Row r starts after parameter r * campos. With 7 fields, the first tuple uses ?1 to ?7 and the
// second ?8 to ?14, the same order in which the binding overload below counts.
std::string insereLinhas(const Tipo& tipo, size_t linhas) {
  std::string sql = "INSERT INTO " + tipo.tabela + " VALUES ";
  for (size_t r = 0; r < linhas; ++r) {
    sql += (r ? ", " : "") + tipo.linha(r * tipo.campos);
  }
  return sql;
}

// Binds the fields of `linhas` rows from row `primeira`, as "" when empty,
// and runs the statement.
void insereLinhas(sqlite3_stmt* st, const leitor_csv::Bloco& b, size_t primeira, size_t linhas) {
  // Parameters are counted straight through all rows, without restarting at each one. Empty fields
  // must not become NULL, because in SQL NULL || text is NULL and the joined cnpj column would be
  // lost.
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

// Appends every file of one kind to its table, in file order.
void carregaTipo(sqlite::Db& db, const Tipo& tipo, const std::vector<Membro>& arquivos) {
  if (arquivos.empty()) {
    return;
  }
  // Channels are held by pointer because a mutex and a condition variable cannot be moved. One
  // exists for each file before any thread starts, so the vector never changes while it is shared.
  std::vector<std::unique_ptr<Canal>> canais;
  for (size_t i = 0; i < arquivos.size(); ++i) {
    canais.push_back(std::make_unique<Canal>());
  }
  // Next file to be claimed. Files are claimed in ascending order, so the one the writer waits for
  // is taken before any later one. Parsers stuck on full channels of later files therefore cannot
  // keep it from being read, and the two sides cannot deadlock.
  std::atomic<size_t> proximo{0};
  std::atomic<bool> cancela{false};
  // Guards livres, the blocks already written. They go back to the parsers for reuse, which spares
  // creating a new block for each read.
  std::mutex mLivres;
  std::vector<std::unique_ptr<leitor_csv::Bloco>> livres;

  auto trabalha = [&] {
    while (!cancela) {
      size_t k = proximo++;
      if (k >= arquivos.size()) {
        return;
      }
      Canal& canal = *canais[k];
      try {
        FonteZip fonte(arquivos[k]);
        leitor_csv::Leitor leitor(fonte, arquivos[k].rotulo, tipo.campos);
        while (!cancela) {
          std::unique_ptr<leitor_csv::Bloco> b;
          {
            std::lock_guard<std::mutex> l(mLivres);
            if (!livres.empty()) {
              b = std::move(livres.back());
              livres.pop_back();
            }
          }
          if (!b) {
            b = std::make_unique<leitor_csv::Bloco>();
          }
          if (!leitor.proximo(*b)) {
            break;
          }
          // The conversion runs here, outside any lock and on the parsing thread, so it proceeds
          // in parallel and does not slow the single writer.
          if (tipo.prepara) {
            tipo.prepara(*b);
          }
          std::unique_lock<std::mutex> l(canal.m);
          // Also wakes on cancellation, since the writer then no longer makes room. The block may
          // in that case go in above the limit; it is simply destroyed with the channel.
          canal.cv.wait(l, [&] { return canal.blocos.size() < kBlocosPorCanal || cancela; });
          canal.blocos.push_back(std::move(b));
          canal.cv.notify_all();
        }
      } catch (...) {
        // An exception leaving a thread function would end the process, so it is stored for the
        // writer to throw again on the calling thread.
        std::lock_guard<std::mutex> l(canal.m);
        canal.erro = std::current_exception();
      }
      // Reached after success, failure and cancellation alike; without it the writer would wait
      // forever on this channel. erro is stored before fim is set, so a writer that sees the end
      // also sees the failure.
      std::lock_guard<std::mutex> l(canal.m);
      canal.fim = true;
      canal.cv.notify_all();
    }
  };

  // More threads than files would find nothing to claim.
  int n = std::min<int>(threadsDeLeitura(), static_cast<int>(arquivos.size()));
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back(trabalha);
  }
  // Stops and joins the parsers. It must run on every way out once they have started, because they
  // use this function's local variables by reference.
  auto para = [&] {
    cancela = true;
    for (auto& c : canais) {
      // Taking the channel's mutex closes a gap: a parser that has tested its condition but is not
      // yet asleep still holds it, so the notification cannot arrive too early and be missed.
      std::lock_guard<std::mutex> l(c->m);
      c->cv.notify_all();
    }
    for (auto& t : threads) {
      t.join();
    }
    threads.clear();
  };

  try {
    // Both statements live inside the try block, so they are already destroyed when the handler
    // below issues its COMMIT.
    sqlite::Stmt varias = db.prepare(insereLinhas(tipo, kLinhasPorInsert));
    sqlite::Stmt uma = db.prepare(insereLinhas(tipo, 1));
    int blocosNaTransacao = 0;
    db.exec("BEGIN");
    for (size_t k = 0; k < arquivos.size(); ++k) {
      saida::mostra("carregando: arq=" + arquivos[k].rotulo);
      saida::mostra("lendo csv ...", saida::agora());
      Canal& canal = *canais[k];
      while (true) {
        std::unique_ptr<leitor_csv::Bloco> b;
        {
          std::unique_lock<std::mutex> l(canal.m);
          canal.cv.wait(l, [&] { return !canal.blocos.empty() || canal.fim; });
          // The queue is emptied before erro is looked at, so the blocks parsed before a failure
          // are still written. Only then is the exception thrown again here.
          if (canal.blocos.empty()) {
            if (canal.erro) {
              std::rethrow_exception(canal.erro);
            }
            break;
          }
          b = std::move(canal.blocos.front());
          canal.blocos.pop_front();
          canal.cv.notify_all();
        }
        // Full groups go through the 64-row statement and the rest one by one. A block of 150 rows
        // takes two large inserts (128 rows) and 22 single ones.
        size_t i = 0;
        for (; i + kLinhasPorInsert <= b->linhas; i += kLinhasPorInsert) {
          insereLinhas(varias.get(), *b, i, kLinhasPorInsert);
        }
        for (; i < b->linhas; ++i) {
          insereLinhas(uma.get(), *b, i, 1);
        }
        {
          // The block can be reused only now: the statements point straight into its bytes, and
          // every run that needed them has finished.
          std::lock_guard<std::mutex> l(mLivres);
          livres.push_back(std::move(b));
        }
        if (++blocosNaTransacao == kBlocosPorTransacao) {
          db.exec("COMMIT;BEGIN");
          blocosNaTransacao = 0;
        }
      }
      saida::mostra("fim parcial...", saida::agora());
    }
    db.exec("COMMIT");
  } catch (...) {
    // The parsers are stopped first, before the transaction is closed and the exception goes on to
    // the caller.
    para();
    // Autocommit is off exactly while a transaction is open, so this skips the COMMIT when BEGIN
    // never ran or the transaction has already ended. The plain C call ignores its result and so
    // cannot replace the exception being handled.
    if (!sqlite3_get_autocommit(db.get())) {
      // Keep what was written: with the journal off a rollback is not possible.
      sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    }
    throw;
  }
  para();
}

// Gives every column the same type: {"a", "b"} with "TEXT" becomes "a TEXT, b TEXT".
std::string listaColunas(const std::vector<std::string>& colunas, const char* tipo) {
  std::string s;
  for (const std::string& c : colunas) {
    s += (s.empty() ? "" : ", ") + c + " " + tipo;
  }
  return s;
}

// The order is that of the CSV fields. The INSERTs name no columns and match by position, so a
// change here must be matched by the field count of 30 in executa; the computed cnpj follows as
// column 31.
const std::vector<std::string> kColunasEstabelecimento = {"cnpj_basico",
                                                          "cnpj_ordem",
                                                          "cnpj_dv",
                                                          "matriz_filial",
                                                          "nome_fantasia",
                                                          "situacao_cadastral",
                                                          "data_situacao_cadastral",
                                                          "motivo_situacao_cadastral",
                                                          "nome_cidade_exterior",
                                                          "pais",
                                                          "data_inicio_atividades",
                                                          "cnae_fiscal",
                                                          "cnae_fiscal_secundaria",
                                                          "tipo_logradouro",
                                                          "logradouro",
                                                          "numero",
                                                          "complemento",
                                                          "bairro",
                                                          "cep",
                                                          "uf",
                                                          "municipio",
                                                          "ddd1",
                                                          "telefone1",
                                                          "ddd2",
                                                          "telefone2",
                                                          "ddd_fax",
                                                          "fax",
                                                          "correio_eletronico",
                                                          "situacao_especial",
                                                          "data_situacao_especial"};

// Matched by position with the 11 fields of the partners' files. These columns pass on to the
// final socios table through t.*, after cnpj.
const std::vector<std::string> kColunasSocios = {
    "cnpj_basico",        "identificador_de_socio",           "nome_socio",  "cnpj_cpf_socio",
    "qualificacao_socio", "data_entrada_sociedade",           "pais",        "representante_legal",
    "nome_representante", "qualificacao_representante_legal", "faixa_etaria"};

// Matched by position with the 7 fields that executa declares for this table.
const std::vector<std::string> kColunasSimples = {
    "cnpj_basico", "opcao_simples",  "data_opcao_simples", "data_exclusao_simples",
    "opcao_mei",   "data_opcao_mei", "data_exclusao_mei"};

// "(?<base+1>, ..., ?<base+n>"; the caller closes the tuple.
std::string parametros(size_t base, size_t n) {
  // The tuple stays open so that a caller can append computed values: parametros(30, 2) gives
  // "(?31, ?32", to which more expressions or just ")" are added.
  std::string s = "(";
  for (size_t i = 1; i <= n; ++i) {
    s += (i > 1 ? ", " : "") + param(base, i);
  }
  return s;
}

// Decimal commas of the capital (fifth field) turned into points, as the
// text that SQL then converts to a number.
void capitalComPonto(leitor_csv::Bloco& b) {
  for (size_t l = 0; l < b.linhas; ++l) {
    // Index of the fifth field in the block's flat list of field ends. It begins where the fourth
    // one ends, at fins[k - 1]; in row 0, k is 4, so that index always exists. One character
    // replaces another, so no field end moves. Without this, CAST would stop at the comma and turn
    // "1500,75" into 1500.0.
    size_t k = l * b.campos + 4;
    for (size_t i = b.fins[k - 1]; i < b.fins[k]; ++i) {
      if (b.dados[i] == ',') {
        b.dados[i] = '.';
      }
    }
  }
}

// The statements run after loading, in order. Those marked `naCarga` have
// their effect already while loading (the capital and the 14-digit CNPJ are
// computed in the INSERT and the tables are created in their final layout;
// the partners' index only served a join that goes through the
// establishments' index): they are shown with the others but not run.
struct Comando {
  // Must contain no ";", not even inside a literal, because partesDoScript cuts the joined script
  // at each one and the pieces have to keep the positions of this list.
  const char* sql;
  bool naCarga;
};

// The order matters. The index on estabelecimento(cnpj_basico) comes before the join that creates
// socios, and socios_original is dropped only after it has been copied. In SQLite, CROSS JOIN
// fixes the loop order: partners are scanned and each one looks up its establishments through that
// index. The join is an inner one, so a partner with no matching row of matriz_filial '1' does not
// reach socios.
const Comando kComandosFinais[] = {
    {"ALTER TABLE empresas ADD COLUMN capital_social REAL", true},
    {"UPDATE empresas SET capital_social = CAST(replace(capital_social_str, ',', '.') AS REAL)",
     true},
    {"ALTER TABLE empresas DROP COLUMN capital_social_str", true},
    {"ALTER TABLE estabelecimento ADD COLUMN cnpj TEXT", true},
    {"UPDATE estabelecimento SET cnpj = cnpj_basico || cnpj_ordem || cnpj_dv", true},
    {"CREATE INDEX idx_empresas_cnpj_basico ON empresas(cnpj_basico)", false},
    {"CREATE INDEX idx_empresas_razao_social ON empresas(razao_social)", false},
    {"CREATE INDEX idx_estabelecimento_cnpj_basico ON estabelecimento(cnpj_basico)", false},
    {"CREATE INDEX idx_estabelecimento_cnpj ON estabelecimento(cnpj)", false},
    {"CREATE INDEX idx_estabelecimento_nomefantasia ON estabelecimento(nome_fantasia)", false},
    {"CREATE INDEX idx_socios_original_cnpj_basico ON socios_original(cnpj_basico)", true},
    {"CREATE TABLE socios AS\n"
     "SELECT te.cnpj AS cnpj, t.*\n"
     "FROM socios_original t\n"
     "CROSS JOIN estabelecimento te ON te.cnpj_basico = t.cnpj_basico\n"
     "WHERE te.matriz_filial = '1'",
     false},
    {"DROP TABLE IF EXISTS socios_original", false},
    {"CREATE INDEX idx_socios_cnpj ON socios(cnpj)", false},
    {"CREATE INDEX idx_socios_cnpj_cpf_socio ON socios(cnpj_cpf_socio)", false},
    {"CREATE INDEX idx_socios_nome_socio ON socios(nome_socio)", false},
    {"CREATE INDEX idx_socios_representante ON socios(representante_legal)", false},
    {"CREATE INDEX idx_socios_representante_nome ON socios(nome_representante)", false},
    {"CREATE INDEX idx_simples_cnpj_basico ON simples(cnpj_basico)", false},
    {"CREATE TABLE _referencia (referencia TEXT, valor TEXT)", false},
};

// The script of the statements, one per line, each ended by ";".
std::string scriptFinal() {
  std::string s;
  for (const Comando& c : kComandosFinais) {
    s += (s.empty() ? "" : "\n") + std::string(c.sql) + ";";
  }
  return s;
}

// Text after the last ";" counts as a part too, even when empty: "a;\nb;" gives "a", "\nb" and "".
// The 20 statements therefore yield 21 parts.
std::vector<std::string> partesDoScript(const std::string& script) {
  std::vector<std::string> partes;
  size_t ini = 0;
  while (true) {
    size_t fim = script.find(';', ini);
    if (fim == std::string::npos) {
      partes.push_back(script.substr(ini));
      return partes;
    }
    partes.push_back(script.substr(ini, fim - ini));
    ini = fim + 1;
  }
}

int anoAtual() {
  std::time_t t = std::time(nullptr);
  // localtime_r fills a local structure and not the shared static one of localtime. tm_year counts
  // from 1900.
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_year + 1900;
}

}  // namespace

bool nomeSeguro(std::string_view nome) {
  // Only the exact names "." and ".." are refused here. Dots inside a longer name are allowed,
  // since without a separator they cannot lead to another folder.
  if (nome.empty() || nome == "." || nome == "..") {
    return false;
  }
  // The backslash is refused on every platform, as it separates folders on Windows.
  if (nome.find('/') != std::string_view::npos || nome.find('\\') != std::string_view::npos) {
    return false;
  }
  // Catches "C:name", which has no separator but still refers to a drive on Windows.
  if (nome.size() >= 2 && nome[1] == ':' &&
      ((nome[0] >= 'A' && nome[0] <= 'Z') || (nome[0] >= 'a' && nome[0] <= 'z'))) {
    return false;
  }
  return true;
}

std::string dataReferencia(std::string_view nomeArquivo, int ano) {
  std::vector<std::string_view> pecas;
  size_t ini = 0;
  while (true) {
    size_t fim = nomeArquivo.find('.', ini);
    // Without a further dot the piece runs to the end of the name. Neighbouring dots give empty
    // pieces, which count as positions too.
    pecas.push_back(nomeArquivo.substr(ini, fim == std::string_view::npos ? fim : fim - ini));
    if (fim == std::string_view::npos) {
      break;
    }
    ini = fim + 1;
  }
  if (pecas.size() < 3) {
    return "xx/xx/2024";
  }
  std::string_view p = pecas[2];
  if (p.size() != 6 || p[0] != 'D' || p[1] < '0' || p[1] > '9') {
    return "xx/xx/2024";
  }
  int digito = p[1] - '0';
  // Steps back from `ano` to the nearest year with that last digit; the + 10 keeps the remainder
  // from going negative. For "D30610" and 2024, (4 - 3 + 10) % 10 = 1 gives 2023 and the result
  // "10/06/2023". Digit 5 gives (4 - 5 + 10) % 10 = 9, hence 2015.
  int a = ano - ((ano % 10 - digito + 10) % 10);
  return std::string(p.substr(4, 2)) + "/" + std::string(p.substr(2, 2)) + "/" + std::to_string(a);
}

void executa() {
  const configura::Configuracao& cfg = configura::configuracao();
  fs::path pastaCnpj = cfg.pasta_cnpj;
  fs::path caminhoDb = pastaCnpj / "cnpj.db";

  std::error_code erro;
  // An existing database is never overwritten or extended: the run ends here with status 0. The
  // error_code form does not throw, and a failed check counts as "not there".
  if (fs::exists(caminhoDb, erro)) {
    saida::pergunta("O arquivo " + caminhoDb.string() +
                    " já existe. Apague-o primeiro e rode este script novamente. Pressione "
                    "Enter ou OK.");
    saida::para(0);
  }

  std::vector<fs::path> zips = listaZips(cfg.pasta_zip);
  if (zips.size() != kArquivosEsperados) {
    std::string r = saida::pergunta(
        "A pasta " + cfg.pasta_zip + " deveria conter 37 arquivos zip, mas tem " +
        std::to_string(zips.size()) +
        ". É recomendável prosseguir apenas com todos os arquivos, senão a base ficará "
        "incompleta. Deseja prosseguir assim mesmo? (y/n) ");
    // Any answer other than y or Y, an empty one included, stops the run.
    if (r != "y" && r != "Y") {
      saida::mostra(
          "Para baixar os arquivos, use um gerenciador de downloads, ou rode este programa com a "
          "opção \"01-Baixar arquivos do site da RFB\".");
      saida::mostra("Parando...");
      saida::para(0);
    }
  }

  saida::mostra("Início:", saida::agora());
  std::map<std::string, Membro> membros = listaMembros(zips);

  // Checked before the database is opened, so a folder without these files leaves no cnpj.db
  // behind to block the next run.
  std::vector<Membro> empresas = membrosTerminados(membros, ".EMPRECSV");
  if (empresas.empty()) {
    throw std::runtime_error(
        "Não foi encontrado arquivo de empresas (.EMPRECSV) nos arquivos da pasta " +
        cfg.pasta_zip);
  }
  // Only the first companies file by name supplies the date; the other files are not compared with
  // it.
  std::string referencia = dataReferencia(empresas.front().nome, anoAtual());

  // Temporary files of index builds go to the data folder's disk.
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = sqlite3_mprintf("%s", fs::absolute(pastaCnpj).c_str());

  // Only this thread uses the connection.
  sqlite::Db db(caminhoDb.string(), sqlite::Db::kPadrao | SQLITE_OPEN_NOMUTEX);
  // Memory stays bounded: 128 MiB of page cache while loading; during the
  // index builds 16 MiB, and each of the (at most 4) sorting threads keeps at
  // most that much in memory.
  db.exec(
      "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
      "PRAGMA temp_store=FILE; PRAGMA cache_size=-131072;");
  db.exec("PRAGMA threads=" + std::to_string(std::min(4, threadsDeLeitura())));

  // Member suffix and the table it fills. All six are required: carregaTabelaCodigo throws when no
  // member has the suffix.
  const std::pair<const char*, const char*> kCodigos[] = {
      {".CNAECSV", "cnae"},       {".MOTICSV", "motivo"},
      {".MUNICCSV", "municipio"}, {".NATJUCSV", "natureza_juridica"},
      {".PAISCSV", "pais"},       {".QUALSCSV", "qualificacao_socio"}};
  for (const auto& [sufixo, tabela] : kCodigos) {
    carregaTabelaCodigo(db, membros, sufixo, tabela);
  }

  // The large tables in their final layout: the capital (its commas already
  // points) and the 14-digit CNPJ are computed by SQL in the INSERT itself.
  db.exec(
      "CREATE TABLE empresas (cnpj_basico TEXT, razao_social TEXT, natureza_juridica TEXT, "
      "qualificacao_responsavel TEXT, porte_empresa TEXT, ente_federativo_responsavel TEXT, "
      "capital_social REAL)");
  db.exec("CREATE TABLE estabelecimento (" + listaColunas(kColunasEstabelecimento, "TEXT") +
          ", cnpj TEXT)");
  db.exec("CREATE TABLE socios_original (" + listaColunas(kColunasSocios, "TEXT") + ")");
  db.exec("CREATE TABLE simples (" + listaColunas(kColunasSimples, "TEXT") + ")");

  // The tuple follows the column order of empresas, not that of the file: field 5, the capital,
  // moves to the end as a number, after fields 6 and 7. capitalComPonto has already changed its
  // commas when the CAST sees it.
  carregaTipo(db,
              {"empresas", 7,
               [](size_t b) {
                 return "(" + param(b, 1) + ", " + param(b, 2) + ", " + param(b, 3) + ", " +
                        param(b, 4) + ", " + param(b, 6) + ", " + param(b, 7) + ", CAST(" +
                        param(b, 5) + " AS REAL))";
               },
               capitalComPonto},
              empresas);
  carregaTipo(db,
              {"estabelecimento", 30,
               [](size_t b) {
                 // The three parts of the number are joined from parameters already bound for the
                 // row, so nothing extra is bound. For the second row of a batch b is 30: the
                 // tuple holds ?31 to ?60 and then ?31 || ?32 || ?33.
                 return parametros(b, 30) + ", " + param(b, 1) + " || " + param(b, 2) + " || " +
                        param(b, 3) + ")";
               },
               nullptr},
              membrosTerminados(membros, ".ESTABELE"));
  carregaTipo(db,
              {"socios_original", 11, [](size_t b) { return parametros(b, 11) + ")"; }, nullptr},
              membrosTerminados(membros, ".SOCIOCSV"));
  carregaTipo(db, {"simples", 7, [](size_t b) { return parametros(b, 7) + ")"; }, nullptr},
              membrosSimples(membros));

  // The index builds sort in runs of the cache's size, each run on one of
  // the sorting threads: small runs stay in the processor's caches and are
  // sorted in parallel, which is much faster than a few large ones.
  db.exec("PRAGMA cache_size=-16384");
  std::vector<std::string> partes = partesDoScript(scriptFinal());
  saida::mostra("Inicio sqls:", saida::agora());
  for (size_t i = 0; i < partes.size(); ++i) {
    saida::mostra("--------------------");
    saida::mostra("executando parte " + std::to_string(i + 1) + "/" +
                  std::to_string(partes.size()) + ":");
    saida::mostra(partes[i]);
    // Part i belongs to statement i of the list. The bounds test covers the empty piece after the
    // last ";", which has no entry there and is executed as an empty string.
    if (i >= std::size(kComandosFinais) || !kComandosFinais[i].naCarga) {
      db.exec(partes[i]);
    }
    saida::mostra("fim parcial...", saida::agora());
  }
  saida::mostra("fim sqls...", saida::agora());

  int64_t qtdeEstabelecimentos = db.inteiroUnico("SELECT count(*) FROM estabelecimento");
  // _referencia is created by the last of the final statements, so these inserts have to come
  // after the loop.
  db.run("INSERT INTO _referencia (referencia, valor) VALUES (?1, ?2)", "CNPJ", referencia);
  db.run("INSERT INTO _referencia (referencia, valor) VALUES (?1, ?2)", "cnpj_qtde",
         std::to_string(qtdeEstabelecimentos));

  saida::mostra("--------------------");
  saida::mostra("Foi criado o arquivo " + caminhoDb.string() +
                ", com a base de dados no formato SQLITE.");
  saida::mostra("Qtde de empresas (matrizes):", db.inteiroUnico("SELECT count(*) FROM empresas"));
  saida::mostra("Qtde de estabelecimentos (matrizes e fiiais):", qtdeEstabelecimentos);
  saida::mostra("Qtde de sócios:", db.inteiroUnico("SELECT count(*) FROM socios"));
  // Each statement ran in its own transaction: nothing is left to commit.
  saida::mostra(saida::agora(), std::string("FIM do script ") + kModulo + "!!!");
}

}  // namespace dados_cnpj_para_sqlite
