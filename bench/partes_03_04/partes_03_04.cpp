// Benchmark of parts 03 and 04 of the build tool on a cnpj.db of at least
// two million establishments. Prints wall and CPU seconds and rows per second
// of every stage, the speed-up of the threaded normalisation over one thread,
// the time extrapolated to the national dump, the peak memory, and a hash of
// the content of every output table so that two runs can be shown to give
// the same result.
//
//   partes_03_04 [--dump DIR | --cnpj cnpj.db | --estabelecimentos N --semente S]
//                [--threads T] [--nacional N] [--pasta DIR]
//
// --dump builds cnpj.db first with part 02 from the 37 archives of DIR (from
// tools/gera_amostra); --cnpj uses an existing cnpj.db; otherwise a synthetic
// cnpj.db is written into the work folder.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "apoio/medicao.hpp"
#include "base_sintetica.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite.hpp"
#include "comum/sqlite_db.hpp"
#include "configura/configura.hpp"
#include "links_ete/normaliza_contatos.hpp"
#include "links_ete/vorsa_cria_tabela_cnpj_links_ete.hpp"
#include "saida/saida.hpp"
#include "vorsa_db/vorsa_cria_tabela_vorsa_db.hpp"

namespace fs = std::filesystem;
using medicao::Cronometro;
using medicao::PicoAnonimo;
using medicao::Relogio;
using medicao::segundosDesde;

namespace {

// Peak resident memory of the process, in MiB, the pages of mapped files
// included.
double picoMemoriaMiB() {
  // Linux gives ru_maxrss in KiB, so one division yields MiB.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// FNV-1a over every row of a query: the type and the bytes of each value, so
// that NULL and the empty text differ.
struct Hash {
  // Start value, multiplier and the way values are fed are the same as in compara_bases.cpp, so
  // the same query over the same rows gives the same hash in both programs. A change on one side
  // alone ends that.
  uint64_t h = 1469598103934665603ull;
  int64_t linhas = 0;
  void soma(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h = (h ^ b[i]) * 1099511628211ull;
    }
  }
};

// Runs the query to its end and chains each value into one hash, so the order of rows and columns
// counts as much as their content. Queries passed here need a fixed order for two runs to be
// comparable.
Hash hashDe(sqlite::Db& db, const std::string& sql) {
  Hash r;
  sqlite::Stmt st = db.prepare(sql);
  while (st.step()) {
    ++r.linhas;
    for (int c = 0; c < st.colunas(); ++c) {
      auto* v = st.get();
      // The type is read before the blob: asking for the blob of a number converts it to text,
      // after which SQLite no longer defines the type.
      int tipo = sqlite3_column_type(v, c);
      r.soma(&tipo, sizeof tipo);
      const void* bytes = sqlite3_column_blob(v, c);
      int n = sqlite3_column_bytes(v, c);
      // NULL and empty values add no bytes here; only the type fed above tells them apart.
      if (bytes && n > 0) {
        r.soma(bytes, static_cast<size_t>(n));
      }
      // Closes each value, so that bytes moved from one column to the next change the hash.
      r.soma("|", 1);
    }
  }
  return r;
}

void imprimeHash(sqlite::Db& db, const std::string& rotulo, const std::string& sql) {
  auto t0 = Relogio::now();
  Hash h = hashDe(db, sql);
  std::printf("  %-58s %016llx %10lld linhas (%.1f s)\n", rotulo.c_str(),
              static_cast<unsigned long long>(h.h), static_cast<long long>(h.linhas),
              segundosDesde(t0));
}

// One row of the report: a label with its wall and CPU seconds.
struct Etapa {
  std::string nome;
  double segundos;
  double cpu;
};

// The stage between two lines of the run.
Etapa entre(std::string nome, const Cronometro::Linha& a, const Cronometro::Linha& b) {
  // Both times are plain differences, so a must be the earlier line.
  return {std::move(nome), b.t - a.t, b.cpu - a.cpu};
}

// Prints each stage with its rate and its time scaled linearly to the national count. With n of
// 2,000,000 and nacional of 70,000,000, a stage of 30 s becomes 30 * 35 / 60 = 17.5 minutes. TOTAL
// is the sum of the stages given, not a time measured on its own.
void imprime(const std::vector<Etapa>& etapas, int64_t n, int64_t nacional) {
  double total = 0;
  double cpu = 0;
  auto linha = [&](const std::string& nome, double s, double c) {
    std::printf("  %-48s %8.2f s %8.2f s cpu %11.0f estab/s   nacional ~ %6.1f min\n", nome.c_str(),
                s, c, n / s, s * nacional / n / 60);
  };
  for (const auto& e : etapas) {
    total += e.segundos;
    cpu += e.cpu;
    linha(e.nome, e.segundos, e.cpu);
  }
  linha("TOTAL", total, cpu);
}

// Addresses per second of normalizaEndereco over the first rows, on `threads` threads.
double normalizacaoPorSegundo(const std::vector<std::string>& textos, int threads) {
  // The clock covers starting and joining the threads as well. Each thread takes every threads-th
  // text from its own start, so of four threads number 1 handles 1, 5, 9 and so on, which spreads
  // long and short addresses without a shared queue.
  auto t0 = Relogio::now();
  std::vector<std::thread> ts;
  std::vector<size_t> vazios(static_cast<size_t>(threads));
  for (int k = 0; k < threads; ++k) {
    // k is captured by value because the loop goes on changing it while the thread runs.
    ts.emplace_back([&, k] {
      for (size_t i = static_cast<size_t>(k); i < textos.size();
           i += static_cast<size_t>(threads)) {
        // Each thread adds only to its own slot, so no lock is needed.
        vazios[static_cast<size_t>(k)] += normaliza_contatos::normalizaEndereco(textos[i]).empty();
      }
    });
  }
  for (auto& t : ts) {
    t.join();
  }
  return static_cast<double>(textos.size()) / segundosDesde(t0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string cnpj;
  std::string dump;
  std::string pasta;
  // The row count and the seed matter only for the synthetic base. The rates further down use the
  // count read back from cnpj.db, whatever its source.
  int64_t n = 2000000;
  uint64_t semente = 1;
  // 0 means not given: the normalisation test then takes the hardware's thread count, while part
  // 04 receives the 0 itself.
  int threads = 0;
  int64_t nacional = 70000000;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    std::string v = argv[i + 1];
    if (a == "--dump") {
      dump = fs::absolute(v).string();
    } else if (a == "--cnpj") {
      // Made absolute because it becomes the target of a symbolic link, and a relative target
      // would be resolved from the link's folder instead of the current one.
      cnpj = fs::absolute(v).string();
    } else if (a == "--estabelecimentos") {
      n = std::stoll(v);
    } else if (a == "--semente") {
      semente = std::stoull(v);
    } else if (a == "--threads") {
      threads = std::stoi(v);
    } else if (a == "--nacional") {
      nacional = std::stoll(v);
    } else if (a == "--pasta") {
      pasta = v;
    } else {
      std::fprintf(stderr, "opção desconhecida: %s\n", a.c_str());
      return 2;
    }
  }
  // Only a folder created here is deleted at the end; one given with --pasta stays with its
  // databases.
  bool temporaria = pasta.empty();
  if (temporaria) {
    // mkdtemp writes the final name over the X's, so it needs this writable buffer, which then
    // holds the path.
    std::string modelo = (fs::temp_directory_path() / "partes_03_04_XXXXXX").string();
    if (!mkdtemp(modelo.data())) {
      std::perror("mkdtemp");
      return 1;
    }
    pasta = modelo;
  }
  fs::create_directories(pasta);
  const std::string camCnpj = (fs::path(pasta) / "cnpj.db").string();
  // When several sources are given, --dump comes before --cnpj, and the synthetic base is the last
  // resort.
  if (!dump.empty()) {
    configura::Configuracao c;
    c.pasta_cnpj = pasta;
    c.pasta_zip = dump;
    configura::define(c);
    // Takes the lines of part 02, which are not reported. It lives only in this block, so the
    // destination is reset before it goes out of scope.
    Cronometro silencio;
    saida::defineDestino(&silencio);
    auto t0 = Relogio::now();
    dados_cnpj_para_sqlite::executa();
    saida::defineDestino(nullptr);
    std::printf("parte 02 (cnpj.db a partir de %s): %.1f s\n", dump.c_str(), segundosDesde(t0));
  } else if (!cnpj.empty()) {
    // The parts work on the cnpj.db of the work folder, so an existing file is linked there
    // instead of copied. Removing the folder later removes the link and not its target. A cnpj.db
    // already in the folder makes this throw.
    fs::create_symlink(cnpj, camCnpj);
  } else {
    auto t0 = Relogio::now();
    std::printf("gerando cnpj.db sintético com %lld estabelecimentos em %s ...\n",
                static_cast<long long>(n), pasta.c_str());
    std::fflush(stdout);
    base_sintetica::gera(camCnpj, n, semente);
    std::printf("  gerado em %.1f s\n", segundosDesde(t0));
  }
  int64_t estab = 0, socios = 0;
  std::vector<std::string> amostra;
  {
    // This connection and its statement live only in this block, so they are closed before the
    // parts start.
    sqlite::Db db(camCnpj, sqlite::Db::kSoLeitura);
    estab = db.inteiroUnico("SELECT count(*) FROM estabelecimento");
    socios = db.inteiroUnico("SELECT count(*) FROM socios");
    // At most 500000 addresses are loaded, so that the normalisation test runs from memory and
    // times no database reads.
    sqlite::Stmt st = db.prepare(
        "SELECT logradouro || ' ' || numero || ' ' || complemento FROM estabelecimento ORDER BY "
        "rowid LIMIT 500000");
    while (st.step()) {
      amostra.push_back(st.texto(0));
    }
  }
  const int nThreads =
      threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::printf("estabelecimentos: %lld, sócios: %lld, threads: %d\n", static_cast<long long>(estab),
              static_cast<long long>(socios), nThreads);

  // The same texts on one thread and then on nThreads; the printed ratio would be nThreads if the
  // work scaled perfectly.
  double um = normalizacaoPorSegundo(amostra, 1);
  double varios = normalizacaoPorSegundo(amostra, nThreads);
  std::printf("normalizaEndereco: 1 thread %.0f end/s, %d threads %.0f end/s (razão %.2f)\n", um,
              nThreads, varios, varios / um);

  // Set in every case, replacing the configuration used for part 02: from here on both folders are
  // the work folder.
  configura::Configuracao c;
  c.pasta_cnpj = pasta;
  c.pasta_zip = pasta;
  configura::define(c);
  Cronometro cron;
  saida::defineDestino(&cron);

  // Started before part 03 and stopped after part 04, so the anonymous peak covers both parts but
  // not the making of cnpj.db.
  PicoAnonimo picoAnonimo;
  auto t03 = Relogio::now();
  vorsa_cria_tabela_vorsa_db::executa(
      {[](const std::string&) { return 1e15; }, [](const std::string&) {}});
  double s03 = segundosDesde(t03);
  auto t04 = Relogio::now();
  vorsa_cria_tabela_cnpj_links_ete::executa(
      vorsa_cria_tabela_cnpj_links_ete::Parametros{2000000, threads});
  double s04 = segundosDesde(t04);
  const double anonimo = picoAnonimo.para();
  saida::defineDestino(nullptr);

  // Part 03 logs this opening line twice, once for each database. p keeps the position of the
  // first, and the second search starts after it; without that, a and b would be the same line and
  // the first stage would last zero seconds.
  size_t p = 0;
  const auto& a = cron.linha("Inicio - criando tabela", &p);
  const auto& b = cron.linha("Inicio - criando tabela", nullptr, p + 1);
  const auto& fim03 = cron.linha("Os arquivos ");
  std::vector<Etapa> etapas03 = {entre("parte 03: vorsa.db (script de ligações)", a, b),
                                 entre("parte 03: vorsa_search.db (FTS5)", b, fim03)};
  // Every piece of both scripts, up to the next piece or the commit.
  std::vector<Etapa> pecas;
  // A piece starts at its "executando parte" line, is named after the SQL logged on the line after
  // it, and ends at the first line that closes a piece. If none follows, fim stays at i and the
  // piece shows zero seconds.
  for (size_t i = 0; i < cron.linhas.size(); ++i) {
    const auto& l = cron.linhas[i].texto;
    // "-executando parte: k/n" in part 03, "- executando parte: k/n" in part 04.
    std::string numero = l.rfind("-executando parte: ", 0) == 0    ? l.substr(19)
                         : l.rfind("- executando parte: ", 0) == 0 ? l.substr(20)
                                                                   : std::string();
    if (!numero.empty() && i + 1 < cron.linhas.size()) {
      size_t fim = i;
      for (size_t j = i + 1; j < cron.linhas.size(); ++j) {
        const auto& t = cron.linhas[j].texto;
        if (t == "------------------------------" || t == "commit" ||
            t.find("fim sqlseq") != std::string::npos || t.rfind("salvando tabela", 0) == 0 ||
            t.rfind("criando indices", 0) == 0) {
          fim = j;
          break;
        }
      }
      // Sixty bytes with the line breaks turned into spaces keep each piece on one line of the
      // report.
      std::string sql = cron.linhas[i + 1].texto.substr(0, 60);
      for (char& ch : sql) {
        ch = ch == '\n' ? ' ' : ch;
      }
      // A commit has no closing line of its own; it is taken to last until the next line logged.
      pecas.push_back(entre(numero + " " + sql, cron.linhas[i], cron.linhas[fim]));
    } else if (l == "commit" && i + 1 < cron.linhas.size()) {
      pecas.push_back(entre("commit", cron.linhas[i], cron.linhas[i + 1]));
    }
  }

  std::vector<Etapa> etapas04;
  // Each routine logs an INICIANDO line when it begins and a ROTINA line when it ends, both
  // followed by its name.
  for (const char* nome : {"baixa_enderecos_cnpj", "baixa_telefone_cnpj", "baixa_email_cnpj"}) {
    etapas04.push_back(entre(std::string("parte 04: ") + nome,
                             cron.linha(std::string("INICIANDO ") + nome),
                             cron.linha(std::string("ROTINA ") + nome)));
  }
  // The three groupings end with the same text, "fim sqlseq", so they are told apart by order
  // alone: q moves past each match, and each stage runs from the end of the one before. The order
  // of the types here must be the order in which part 04 handles them.
  size_t q = 0;
  const Cronometro::Linha* prev = &cron.linha("ROTINA baixa_email_cnpj", &q);
  for (const char* tipo : {"endereco", "telefone", "email"}) {
    const auto& g1 = cron.linha("fim sqlseq", &q, q + 1);
    etapas04.push_back(entre(std::string("parte 04: agrupa ") + tipo, *prev, g1));
    prev = &g1;
  }
  const auto& j1 = cron.linha("juntaTabelasETE: Fim.");
  etapas04.push_back(entre("parte 04: juntaTabelasETE (link_ete e índices)", *prev, j1));
  // What part 04 still does after the join, up to the last line logged.
  etapas04.push_back(entre("parte 04: fim", j1, cron.linhas.back()));

  int64_t ligacoes = 0, busca = 0, links = 0;
  {
    sqlite::Db v((fs::path(pasta) / "vorsa.db").string(), sqlite::Db::kSoLeitura);
    ligacoes = v.inteiroUnico("SELECT count(*) FROM ligacao");
    sqlite::Db s((fs::path(pasta) / "vorsa_search.db").string(), sqlite::Db::kSoLeitura);
    busca = s.inteiroUnico("SELECT count(*) FROM id_search");
    sqlite::Db l((fs::path(pasta) / "cnpj_links_ete.db").string(), sqlite::Db::kSoLeitura);
    links = l.inteiroUnico("SELECT count(*) FROM link_ete");
  }
  // s03 was measured around the whole call, so it can exceed the TOTAL below, which leaves out the
  // time before the first logged stage and after the last.
  std::printf("\nparte 03: %.2f s (%.0f estab/s); ligacao: %lld linhas, id_search: %lld linhas\n",
              s03, estab / s03, static_cast<long long>(ligacoes), static_cast<long long>(busca));
  imprime(etapas03, estab, nacional);
  std::printf("  peças dos scripts:\n");
  for (const auto& e : pecas) {
    std::printf("    %-70s %8.2f s %8.2f s cpu\n", e.nome.c_str(), e.segundos, e.cpu);
  }
  std::printf("\nparte 04: %.2f s (%.0f estab/s); link_ete: %lld linhas\n", s04, estab / s04,
              static_cast<long long>(links));
  imprime(etapas04, estab, nacional);
  std::printf(
      "\nextrapolação linear para %lld estabelecimentos: parte 03 ~ %.1f min, parte 04 ~ %.1f "
      "min\n",
      static_cast<long long>(nacional), s03 * nacional / estab / 60, s04 * nacional / estab / 60);
  // The first figure is the peak since the process started, generation of the base and the address
  // sample included; the second covers parts 03 and 04 only.
  std::printf(
      "pico de memória do processo: %.0f MiB (com as páginas de arquivos mapeados); anônima: %.0f "
      "MiB\n",
      picoMemoriaMiB(), anonimo);

  // Equal hashes in two runs mean equal tables, row by row in rowid order;
  // the searches check that the index answers as the content says.
  std::printf("\nconteúdo das saídas (FNV-1a por linha, em ordem de rowid):\n");
  {
    sqlite::Db v((fs::path(pasta) / "vorsa.db").string(), sqlite::Db::kSoLeitura);
    // The rowid is hashed too, so equal rows inserted in another order give another hash.
    imprimeHash(v, "vorsa.db ligacao", "SELECT rowid, * FROM ligacao ORDER BY rowid");
    imprimeHash(v, "vorsa.db esquema",
                "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    sqlite::Db s((fs::path(pasta) / "vorsa_search.db").string(), sqlite::Db::kSoLeitura);
    imprimeHash(s, "vorsa_search.db id_search",
                "SELECT rowid, id, descricao FROM id_search ORDER BY rowid");
    imprimeHash(s, "vorsa_search.db id_search_config", "SELECT * FROM id_search_config ORDER BY k");
    imprimeHash(s, "vorsa_search.db esquema",
                "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    // Each text goes between single quotes as it stands, so none may contain one;
    // compara_bases.cpp doubles them instead.
    for (const char* consulta :
         {"descricao:silva", "descricao:padaria AND descricao:sao", "PE", "PF", "lima*",
          "\"comercio servicos\"", "descricao:farmacia OR descricao:pecas", "antonio"}) {
      // There is no ORDER BY: the order in which the index returns the rows is part of what is
      // compared. compara_bases.cpp stops at 20000 rows, so for a search with more than 10000
      // answers the two programs print different hashes.
      imprimeHash(
          s, std::string("MATCH ") + consulta,
          std::string("SELECT rowid, id, descricao FROM id_search WHERE id_search MATCH '") +
              consulta + "' LIMIT 10000");
    }
    sqlite::Db l((fs::path(pasta) / "cnpj_links_ete.db").string(), sqlite::Db::kSoLeitura);
    imprimeHash(l, "cnpj_links_ete.db link_ete", "SELECT rowid, * FROM link_ete ORDER BY rowid");
    imprimeHash(l, "cnpj_links_ete.db esquema",
                "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
  }

  // The connections above were closed with their block, so no database of the folder is still open
  // here.
  if (temporaria) {
    fs::remove_all(pasta);
  }
  return 0;
}
