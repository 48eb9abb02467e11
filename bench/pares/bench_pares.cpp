// Part 02 beside its peers on one dump, in one run: the build tool's part 02
// (from the zip files, as a user runs it: every index, the partners' join,
// the reference rows), the sqlite3 shell's bare .import of the same four
// large kinds from their unzipped text, and DuckDB's
// CREATE TABLE ... AS SELECT * FROM read_csv(...) from UTF-8 copies of that
// text. Neither peer builds an index. Each runs in a child process of its
// own, in turn (the order turns each round, so that all meet the same load);
// it prints the median wall and CPU seconds, the peak memory and the ratios
// of part 02 to each peer.
//
//   bench_pares [--dump DIR] [--pasta DIR] [--repeticoes N] [--sem-duckdb]
//
// --dump (default /var/tmp/bench_escala/dump_2000000): the 37 zip files, as
// bench_escala or gera_amostra write them. --pasta (default
// /var/tmp/bench_pares) receives the unzipped text, its UTF-8 copies and the
// databases; it is emptied at the start and at the end. DuckDB comes from the
// npm package of this folder: `npm ci --prefix bench/pares` once; without it
// (or with --sem-duckdb) DuckDB is left out.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cnpj_db/dados_cnpj_para_sqlite.hpp"
#include "cnpj_db/latin1.hpp"
#include "configura/configura.hpp"
#include "saida/saida.hpp"

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

namespace {

// Table and the end of the member names of each large kind.
struct Tipo {
  const char* tabela;
  const char* fim;  // "" for the Simples file, recognised by kSimples
  int campos;
};
constexpr Tipo kTipos[] = {{"empresas", ".EMPRECSV", 7},
                           {"estabelecimento", ".ESTABELE", 30},
                           {"socios_original", ".SOCIOCSV", 11},
                           {"simples", "", 7}};
constexpr const char* kSimples = ".SIMPLES.CSV.";

struct Arquivo {
  std::string tabela;
  fs::path latin1;
  fs::path utf8;
};

// Extracts the members of the large kinds, in name order, with their UTF-8
// copies.
std::vector<Arquivo> extrai(const fs::path& dump, const fs::path& pasta, uintmax_t& bytes) {
  std::vector<fs::path> zips;
  for (const auto& e : fs::directory_iterator(dump)) {
    if (e.path().extension() == ".zip") {
      zips.push_back(e.path());
    }
  }
  std::sort(zips.begin(), zips.end());
  std::map<std::string, Arquivo> porNome;
  fs::create_directories(pasta / "texto");
  fs::create_directories(pasta / "utf8");
  std::vector<char> buf(1 << 20);
  for (const fs::path& z : zips) {
    int erro = 0;
    zip_t* arq = zip_open(z.c_str(), ZIP_RDONLY, &erro);
    if (!arq) {
      throw std::runtime_error(z.string() + ": não abre");
    }
    std::string nome = zip_get_name(arq, 0, 0);
    const Tipo* tipo = nullptr;
    for (const Tipo& t : kTipos) {
      if ((*t.fim && nome.ends_with(t.fim)) ||
          (!*t.fim && nome.find(kSimples) != std::string::npos)) {
        tipo = &t;
      }
    }
    if (tipo) {
      Arquivo a{tipo->tabela, pasta / "texto" / nome, pasta / "utf8" / (nome + ".csv")};
      std::ofstream l(a.latin1, std::ios::binary), u(a.utf8, std::ios::binary);
      zip_file_t* f = zip_fopen_index(arq, 0, 0);
      std::string convertido;
      for (zip_int64_t n; (n = zip_fread(f, buf.data(), buf.size())) > 0;) {
        l.write(buf.data(), n);
        convertido.clear();
        latin1::acrescentaLatin1(convertido, buf.data(), static_cast<size_t>(n));
        u.write(convertido.data(), static_cast<std::streamsize>(convertido.size()));
        bytes += static_cast<uintmax_t>(n);
      }
      zip_fclose(f);
      porNome[nome] = a;
    }
    zip_discard(arq);
  }
  std::vector<Arquivo> r;
  for (const Tipo& t : kTipos) {
    for (const auto& [nome, a] : porNome) {
      if (a.tabela == t.tabela) {
        r.push_back(a);
      }
    }
  }
  return r;
}

struct Medida {
  double wall = 0, cpu = 0, picoMiB = 0;
  int status = 0;
};

// Runs `f` in a child process (its exit status is f's result).
template <class F>
Medida emFilho(F f) {
  std::fflush(stdout);
  auto t0 = Relogio::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::_Exit(f());
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  Medida m;
  m.wall = std::chrono::duration<double>(Relogio::now() - t0).count();
  m.cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
          static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  m.picoMiB = static_cast<double>(u.ru_maxrss) / 1024.0;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return m;
}

// Runs a program with its standard input from `entrada` (or /dev/null) and
// its output into `log`.
int executa(const std::vector<std::string>& argv, const fs::path& entrada, const fs::path& log) {
  int in = open(entrada.empty() ? "/dev/null" : entrada.c_str(), O_RDONLY);
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) {
    return 127;
  }
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  std::vector<char*> args;
  for (const auto& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  execvp(args[0], args.data());
  return 127;
}

class Silencio : public saida::Destino {
 public:
  void mostra(const std::string&) override {}
  std::string pergunta(const std::string&, bool) override { return "y"; }
};

std::string colunasTexto(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    s += (i > 1 ? ", c" : "c") + std::to_string(i) + " TEXT";
  }
  return s;
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dump = "/var/tmp/bench_escala/dump_2000000";
  fs::path pasta = "/var/tmp/bench_pares";
  int repeticoes = 1;
  bool comDuckdb = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--sem-duckdb") {
      comDuckdb = false;
    } else if (i + 1 < argc && a == "--dump") {
      dump = argv[++i];
    } else if (i + 1 < argc && a == "--pasta") {
      pasta = argv[++i];
    } else if (i + 1 < argc && a == "--repeticoes") {
      repeticoes = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "uso: %s [--dump DIR] [--pasta DIR] [--repeticoes N] [--sem-duckdb]\n",
                   argv[0]);
      return 2;
    }
  }
  const fs::path pastaBench = BENCH_PARES_DIR;
  const fs::path scriptDuckdb = pastaBench / "duckdb_carga.mjs";
  if (comDuckdb && !fs::exists(pastaBench / "node_modules" / "@duckdb" / "node-api")) {
    std::printf("DuckDB não instalado (npm ci --prefix bench/pares): fica de fora\n");
    comDuckdb = false;
  }
  fs::remove_all(pasta);
  fs::create_directories(pasta);

  std::printf("extraindo os arquivos grandes de %s ...\n", dump.c_str());
  uintmax_t bytes = 0;
  std::vector<Arquivo> arquivos = extrai(dump, pasta, bytes);
  std::printf("%zu arquivos, %.0f MiB de texto\n", arquivos.size(),
              static_cast<double>(bytes) / (1 << 20));

  // The shell's script: the tables with all-text columns (the shell would
  // take a first line as the header otherwise), then one .import per file.
  // It gets the settings part 02 gives its own file: no journal, no syncs.
  const fs::path scriptSqlite = pasta / "importa.sql";
  {
    std::ofstream s(scriptSqlite);
    s << "PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\n";
    for (const Tipo& t : kTipos) {
      s << "CREATE TABLE " << t.tabela << " (" << colunasTexto(t.campos) << ");\n";
    }
    s << ".mode csv\n.separator ;\n";
    for (const Arquivo& a : arquivos) {
      s << ".import '" << a.latin1.string() << "' " << a.tabela << "\n";
    }
  }
  const fs::path listaDuckdb = pasta / "duckdb.lista";
  {
    std::ofstream l(listaDuckdb);
    for (const Arquivo& a : arquivos) {
      l << a.tabela << '\t' << a.utf8.string() << '\n';
    }
  }

  struct Concorrente {
    std::string nome;
    std::function<int()> roda;
    std::vector<double> wall, cpu, pico;
  };
  std::vector<Concorrente> concorrentes;
  concorrentes.push_back({"parte 02 (cnpj.db completo, do zip)",
                          [&] {
                            const fs::path saidaDb = pasta / "parte02";
                            fs::remove_all(saidaDb);
                            configura::Configuracao c;
                            c.pasta_cnpj = saidaDb.string();
                            c.pasta_zip = dump.string();
                            configura::define(c);
                            Silencio silencio;
                            saida::defineDestino(&silencio);
                            try {
                              dados_cnpj_para_sqlite::executa();
                            } catch (const std::exception& e) {
                              std::fprintf(stderr, "parte 02: %s\n", e.what());
                              return 1;
                            }
                            return 0;
                          },
                          {},
                          {},
                          {}});
  concorrentes.push_back({"sqlite3 .import (só as tabelas)",
                          [&] {
                            fs::remove(pasta / "sqlite3.db");
                            return executa({"sqlite3", (pasta / "sqlite3.db").string()},
                                           scriptSqlite, pasta / "sqlite3.log");
                          },
                          {},
                          {},
                          {}});
  if (comDuckdb) {
    concorrentes.push_back({"DuckDB read_csv (só as tabelas)",
                            [&] {
                              fs::remove(pasta / "duckdb.db");
                              fs::remove(pasta / "duckdb.db.wal");
                              return executa({"node", scriptDuckdb.string(),
                                              (pasta / "duckdb.db").string(), listaDuckdb.string()},
                                             {}, pasta / "duckdb.log");
                            },
                            {},
                            {},
                            {}});
  }

  for (int r = 0; r < repeticoes; ++r) {
    for (size_t i = 0; i < concorrentes.size(); ++i) {
      Concorrente& c = concorrentes[(i + static_cast<size_t>(r)) % concorrentes.size()];
      Medida m = emFilho(c.roda);
      if (m.status != 0) {
        std::fprintf(stderr, "%s falhou (estado %d; veja %s)\n", c.nome.c_str(), m.status,
                     pasta.c_str());
        return 1;
      }
      c.wall.push_back(m.wall);
      c.cpu.push_back(m.cpu);
      c.pico.push_back(m.picoMiB);
      std::printf("  rodada %d: %-40s %7.1f s, %7.1f s de CPU, pico %5.0f MiB\n", r + 1,
                  c.nome.c_str(), m.wall, m.cpu, m.picoMiB);
    }
  }

  // The same rows in every result.
  std::printf("\nlinhas: ");
  std::fflush(stdout);
  emFilho([&] {
    return executa(
        {"sqlite3", (pasta / "sqlite3.db").string(),
         "SELECT (SELECT count(*) FROM empresas), (SELECT count(*) FROM estabelecimento), "
         "(SELECT count(*) FROM socios_original), (SELECT count(*) FROM simples)"},
        {}, pasta / "linhas_sqlite3.txt");
  });
  emFilho([&] {
    return executa(
        {"sqlite3", (pasta / "parte02" / "cnpj.db").string(),
         "SELECT (SELECT count(*) FROM empresas), (SELECT count(*) FROM estabelecimento), "
         "(SELECT count(*) FROM socios), (SELECT count(*) FROM simples)"},
        {}, pasta / "linhas_parte02.txt");
  });
  auto le = [](const fs::path& p) {
    std::ifstream f(p);
    std::string s((std::istreambuf_iterator<char>(f)), {});
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
      s.pop_back();
    }
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
  };
  std::printf("sqlite3 %s; parte 02 %s (sócios: os que têm matriz)",
              le(pasta / "linhas_sqlite3.txt").c_str(), le(pasta / "linhas_parte02.txt").c_str());
  if (comDuckdb) {
    std::printf("; DuckDB %s", le(pasta / "duckdb.log").c_str());
  }
  std::printf("\n\nmedianas de %d rodada(s):\n", repeticoes);
  const double w0 = mediana(concorrentes[0].wall);
  const double c0 = mediana(concorrentes[0].cpu);
  for (const Concorrente& c : concorrentes) {
    const double w = mediana(c.wall), cpu = mediana(c.cpu);
    std::printf(
        "  %-40s %7.1f s %7.1f s de CPU  %5.2f núcleos  pico %5.0f MiB  parte 02 / este: "
        "%.2f (CPU %.2f)\n",
        c.nome.c_str(), w, cpu, w > 0 ? cpu / w : 0, mediana(c.pico), w > 0 ? w0 / w : 0,
        cpu > 0 ? c0 / cpu : 0);
  }
  fs::remove_all(pasta);
  return 0;
}
