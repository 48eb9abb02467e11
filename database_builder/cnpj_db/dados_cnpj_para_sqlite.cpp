#include "cnpj_db/dados_cnpj_para_sqlite.hpp"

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
#include <optional>
#include <thread>
#include <vector>

#include "bases/arquivo_trabalho.hpp"
#include "bases/arquivos_zip.hpp"
#include "bases/bases_sqlite.hpp"
#include "bases/esquema.hpp"
#include "cnpj_db/leitor_csv.hpp"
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
constexpr const char* kSemRegistros = "o arquivo não tem nenhum registro";

// One text file inside one archive.
struct Membro {
  std::string zip;  // path of the archive
  zip_uint64_t indice = 0;
  std::string nome;    // member name
  std::string rotulo;  // "<archive>/<member>", shown in messages
};

// Reads one member, decompressing as it goes.
class FonteZip : public leitor_csv::Fonte {
 public:
  explicit FonteZip(const Membro& m) : rotulo_(m.rotulo) {
    int codigo = 0;
    zip_ = zip_open(m.zip.c_str(), ZIP_RDONLY, &codigo);
    if (!zip_) {
      throw erro::Erro(m.zip + ": arquivo zip danificado: " + arquivos_zip::textoErroZip(codigo));
    }
    arquivo_ = zip_fopen_index(zip_, m.indice, 0);
    if (!arquivo_) {
      std::string texto = zip_strerror(zip_);
      zip_discard(zip_);
      throw erro::Erro(rotulo_ + ": arquivo zip danificado: " + texto);
    }
  }
  ~FonteZip() override {
    zip_fclose(arquivo_);
    zip_discard(zip_);
  }
  FonteZip(const FonteZip&) = delete;
  FonteZip& operator=(const FonteZip&) = delete;

  size_t le(char* destino, size_t n) override {
    zip_int64_t lidos = zip_fread(arquivo_, destino, n);
    if (lidos < 0) {
      throw erro::Erro(rotulo_ + ": arquivo zip danificado: " + zip_file_strerror(arquivo_));
    }
    return static_cast<size_t>(lidos);
  }

 private:
  std::string rotulo_;
  zip_t* zip_ = nullptr;
  zip_file_t* arquivo_ = nullptr;
};

// The member of every archive, by name; a later archive's member replaces
// an earlier one of the same name. An archive of the dump holds exactly one
// member, and an empty one is refused before anything is written.
std::map<std::string, Membro> listaMembros(const std::vector<fs::path>& zips) {
  std::map<std::string, Membro> membros;
  for (const fs::path& caminho : zips) {
    saida::mostra(saida::agora(), "descompactando " + caminho.string());
    int codigo = 0;
    zip_t* z = zip_open(caminho.c_str(), ZIP_RDONLY, &codigo);
    if (!z) {
      throw erro::Erro(caminho.string() +
                       ": arquivo zip danificado: " + arquivos_zip::textoErroZip(codigo));
    }
    std::unique_ptr<zip_t, decltype(&zip_discard)> guarda(z, zip_discard);
    zip_int64_t n = zip_get_num_entries(z, 0);
    if (n == 0) {
      throw erro::Erro(caminho.string() + ": o arquivo zip não contém nenhum arquivo");
    }
    for (zip_int64_t i = 0; i < n; ++i) {
      const char* nome = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      if (!nome) {
        throw erro::Erro(caminho.string() + ": arquivo zip danificado: " + zip_strerror(z));
      }
      if (!nomeSeguro(nome)) {
        throw erro::Erro(caminho.string() + ": nome de arquivo inseguro no zip: " + nome);
      }
    }
    if (n > 1) {
      throw erro::Erro(caminho.string() + ": o arquivo zip contém " + std::to_string(n) +
                       " arquivos; deveria conter um só");
    }
    Membro m{caminho.string(), 0, zip_get_name(z, 0, ZIP_FL_ENC_GUESS), ""};
    m.rotulo = m.zip + "/" + m.nome;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, 0, 0, &st) != 0) {
      throw erro::Erro(caminho.string() + ": arquivo zip danificado: " + zip_strerror(z));
    }
    if ((st.valid & ZIP_STAT_SIZE) && st.size == 0) {
      throw erro::Erro(m.rotulo + ": " + kSemRegistros);
    }
    membros[m.nome] = std::move(m);
  }
  return membros;
}

std::vector<Membro> membrosTerminados(const std::map<std::string, Membro>& membros,
                                      std::string_view fim) {
  std::vector<Membro> r;
  for (const auto& [nome, m] : membros) {
    if (nome.ends_with(fim)) {
      r.push_back(m);
    }
  }
  return r;
}

std::vector<Membro> membrosSimples(const std::map<std::string, Membro>& membros) {
  std::vector<Membro> r;
  for (const auto& [nome, m] : membros) {
    if (nome.find(".SIMPLES.CSV.") != std::string::npos) {
      r.push_back(m);
    }
  }
  return r;
}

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

int threadsDeLeitura() {
  unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n > 1 ? n - 1 : 1u, 1u, 8u));
}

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

// Appends every file of one kind to its table, in file order.
void carregaTipo(sqlite::Db& db, const Tipo& tipo, const std::vector<Membro>& arquivos) {
  if (arquivos.empty()) {
    return;
  }
  std::vector<std::unique_ptr<Canal>> canais;
  for (size_t i = 0; i < arquivos.size(); ++i) {
    canais.push_back(std::make_unique<Canal>());
  }
  std::atomic<size_t> proximo{0};
  std::atomic<bool> cancela{false};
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
          if (tipo.prepara) {
            tipo.prepara(*b);
          }
          std::unique_lock<std::mutex> l(canal.m);
          canal.cv.wait(l, [&] { return canal.blocos.size() < kBlocosPorCanal || cancela; });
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
  };

  int n = std::min<int>(threadsDeLeitura(), static_cast<int>(arquivos.size()));
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back(trabalha);
  }
  auto para = [&] {
    cancela = true;
    for (auto& c : canais) {
      std::lock_guard<std::mutex> l(c->m);
      c->cv.notify_all();
    }
    for (auto& t : threads) {
      t.join();
    }
    threads.clear();
  };

  try {
    sqlite::Stmt varias = db.prepare(insereLinhas(tipo, kLinhasPorInsert));
    sqlite::Stmt uma = db.prepare(insereLinhas(tipo, 1));
    int blocosNaTransacao = 0;
    db.exec("BEGIN");
    for (size_t k = 0; k < arquivos.size(); ++k) {
      saida::mostra("carregando: arq=" + arquivos[k].rotulo);
      saida::mostra("lendo csv ...", saida::agora());
      Canal& canal = *canais[k];
      size_t linhas = 0;
      while (true) {
        std::unique_ptr<leitor_csv::Bloco> b;
        {
          std::unique_lock<std::mutex> l(canal.m);
          canal.cv.wait(l, [&] { return !canal.blocos.empty() || canal.fim; });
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
        linhas += b->linhas;
        size_t i = 0;
        for (; i + kLinhasPorInsert <= b->linhas; i += kLinhasPorInsert) {
          insereLinhas(varias.get(), *b, i, kLinhasPorInsert);
        }
        for (; i < b->linhas; ++i) {
          insereLinhas(uma.get(), *b, i, 1);
        }
        {
          std::lock_guard<std::mutex> l(mLivres);
          livres.push_back(std::move(b));
        }
        if (++blocosNaTransacao == kBlocosPorTransacao) {
          db.exec("COMMIT;BEGIN");
          blocosNaTransacao = 0;
        }
      }
      if (linhas == 0) {
        throw erro::Erro(arquivos[k].rotulo + ": " + kSemRegistros);
      }
      saida::mostra("fim parcial...", saida::agora());
    }
    db.exec("COMMIT");
  } catch (...) {
    para();
    if (!sqlite3_get_autocommit(db.get())) {
      // With the journal off a rollback is not possible; the caller removes
      // the work file anyway.
      sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    }
    throw;
  }
  para();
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

// The statements run after loading, in order. Those marked `naCarga` have
// their effect already while loading (the capital and the 14-digit CNPJ are
// computed in the INSERT and the tables are created in their final layout;
// the partners' index only served a join that goes through the
// establishments' index): they are shown with the others but not run. The
// indexes and _referencia are those of cnpj.sql; socios, created with the
// other tables, is filled here.
struct Comando {
  std::string sql;
  bool naCarga;
};

std::vector<Comando> comandosFinais() {
  const esquema::Esquema& e = esquema::cnpj();
  std::vector<Comando> c = {
      {"ALTER TABLE empresas ADD COLUMN capital_social REAL", true},
      {"UPDATE empresas SET capital_social = CAST(replace(capital_social_str, ',', '.') AS REAL)",
       true},
      {"ALTER TABLE empresas DROP COLUMN capital_social_str", true},
      {"ALTER TABLE estabelecimento ADD COLUMN cnpj TEXT", true},
      {"UPDATE estabelecimento SET cnpj = cnpj_basico || cnpj_ordem || cnpj_dv", true},
  };
  auto indices = [&](const char* tabela) {
    for (std::string& sql : e.indices(tabela)) {
      c.push_back({std::move(sql), false});
    }
  };
  indices("empresas");
  indices("estabelecimento");
  c.push_back(
      {"CREATE INDEX idx_socios_original_cnpj_basico ON socios_original(cnpj_basico)", true});
  c.push_back(
      {"INSERT INTO socios\n"
       "SELECT te.cnpj, t.*\n"
       "FROM socios_original t\n"
       "CROSS JOIN estabelecimento te ON te.cnpj_basico = t.cnpj_basico\n"
       "WHERE te.matriz_filial = '1'",
       false});
  c.push_back({"DROP TABLE IF EXISTS socios_original", false});
  indices("socios");
  indices("simples");
  c.push_back({e.tabela("_referencia"), false});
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
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = sqlite3_mprintf("%s", fs::absolute(pastaCnpj).c_str());

  // Built under its work name and renamed when complete; removed on any
  // failure.
  arquivo_trabalho::ArquivoTrabalho parcial(arquivo_trabalho::parcial(caminhoDb.string()));
  int64_t qtdeEmpresas = 0;
  int64_t qtdeEstabelecimentos = 0;
  int64_t qtdeSocios = 0;
  {
    // Only this thread uses the connection.
    sqlite::Db db(parcial.caminho(), sqlite::Db::kPadrao | SQLITE_OPEN_NOMUTEX);
    // Memory stays bounded: 128 MiB of page cache while loading; during the
    // index builds 16 MiB, and each of the (at most 4) sorting threads keeps
    // at most that much in memory.
    db.exec(
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
        "PRAGMA temp_store=FILE; PRAGMA cache_size=-131072;");
    db.exec("PRAGMA threads=" + std::to_string(std::min(4, threadsDeLeitura())));

    const std::pair<const char*, const char*> kCodigos[] = {
        {".CNAECSV", "cnae"},       {".MOTICSV", "motivo"},
        {".MUNICCSV", "municipio"}, {".NATJUCSV", "natureza_juridica"},
        {".PAISCSV", "pais"},       {".QUALSCSV", "qualificacao_socio"}};
    for (const auto& [sufixo, tabela] : kCodigos) {
      carregaTabelaCodigo(db, membros, sufixo, tabela);
    }

    // The large tables in their final layout: the capital (its commas
    // already points) and the 14-digit CNPJ are computed by SQL in the
    // INSERT itself.
    for (const char* tabela : {"empresas", "estabelecimento", "socios", "simples"}) {
      db.exec(esquema::cnpj().tabela(tabela));
    }
    db.exec(kSociosOriginal);

    carregaTipo(db,
                {"empresas", 7,
                 [](size_t b) {
                   return texto::concatena("(", param(b, 1), ", ", param(b, 2), ", ", param(b, 3),
                                           ", ", param(b, 4), ", ", param(b, 6), ", ", param(b, 7),
                                           ", CAST(", param(b, 5), " AS REAL))");
                 },
                 capitalComPonto},
                empresas);
    carregaTipo(db,
                {"estabelecimento", 30,
                 [](size_t b) {
                   return texto::concatena(parametros(b, 30), ", ", param(b, 1), " || ",
                                           param(b, 2), " || ", param(b, 3), ")");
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
    const std::vector<Comando> comandos = comandosFinais();
    std::vector<std::string> partes = bases_sqlite::divideScript(scriptFinal(comandos));
    saida::mostra("Inicio sqls:", saida::agora());
    for (size_t i = 0; i < partes.size(); ++i) {
      saida::mostra("--------------------");
      saida::mostra(texto::concatena("executando parte ", std::to_string(i + 1), "/",
                                     std::to_string(partes.size()), ":"));
      saida::mostra(partes[i]);
      if (i >= comandos.size() || !comandos[i].naCarga) {
        db.exec(partes[i]);
      }
      saida::mostra("fim parcial...", saida::agora());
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
