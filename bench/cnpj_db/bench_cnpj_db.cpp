// Benchmark of part 02: a generated dump of N establishments (default
// 2,000,000, with the proportional companies, partners and Simples rows) is
// turned into cnpj.db; every progress line of the part is timed to give the
// seconds and rows per second of each stage.
//   bench_cnpj_db [--estabelecimentos N] [--pasta DIR] [--semente S]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cnpj_db/dados_cnpj_para_sqlite.hpp"
#include "comum/sqlite_db.hpp"
#include "configura/configura.hpp"
#include "gera_amostra.hpp"
#include "saida/saida.hpp"

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

namespace {

double segundos(Relogio::time_point a, Relogio::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Peak resident memory of the process, in MiB, since the last reset.
double picoMiB() {
  std::ifstream f("/proc/self/status");
  for (std::string l; std::getline(f, l);) {
    // The value is in kB with blanks before it and the unit after it; std::stod skips the blanks
    // and stops at the unit, so 2097152 kB gives 2048 MiB.
    if (l.rfind("VmHWM:", 0) == 0) {
      return std::stod(l.substr(6)) / 1024.0;
    }
  }
  // Without a VmHWM line the kernel's own maximum serves instead; on Linux ru_maxrss is in KiB,
  // hence the same division.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Writing "5" to clear_refs sets VmHWM back to the present resident size. A failed write goes
// unnoticed, and picoMiB then still includes what came before.
void zeraPico() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

// Notes the time of every message of the part.
class Cronometro : public saida::Destino {
 public:
  struct Linha {
    Relogio::time_point quando;
    std::string texto;
  };
  std::vector<Linha> linhas;
  // The order of arrival matters: the stages are later found by index and by the message that
  // follows. No lock guards `linhas`, so messages must come one at a time.
  void mostra(const std::string& texto) override { linhas.push_back({Relogio::now(), texto}); }
  std::string pergunta(const std::string& mensagem, bool) override {
    // The "?" in front keeps a question from matching any of the progress prefixes searched for in
    // main; the fixed answer lets the part run unattended.
    linhas.push_back({Relogio::now(), "?" + mensagem});
    return "y";
  }
};

// One row of the final table; with `linhas` at 0 only the seconds are printed, without a rate.
struct Etapa {
  std::string nome;
  double segundos = 0;
  int64_t linhas = 0;
};

}  // namespace

int main(int argc, char** argv) {
  uint64_t n = 2000000;
  uint64_t semente = 1;
  fs::path pasta = "bench_cnpj_db_dados";
  // Options are read in pairs, so a last option without its value is ignored and the default
  // stays.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--estabelecimentos") {
      n = std::stoull(argv[i + 1]);
    } else if (a == "--pasta") {
      pasta = argv[i + 1];
    } else if (a == "--semente") {
      semente = std::stoull(argv[i + 1]);
    } else {
      std::cerr << "uso: bench_cnpj_db [--estabelecimentos N] [--pasta DIR] [--semente S]\n";
      return 2;
    }
  }
  fs::path pastaZip = pasta / "dados-publicos-zip";
  fs::path pastaCnpj = pasta / "dados-publicos";
  // Everything in `pasta` is deleted at each run, so --pasta must name a folder that holds nothing
  // else of use.
  fs::remove_all(pasta);
  fs::create_directories(pastaCnpj);

  std::cout << "gerando " << n << " estabelecimentos em " << pastaZip << " ..." << std::endl;
  gera_amostra::Opcoes op;
  op.saida = pastaZip;
  op.estabelecimentos = n;
  op.semente = semente;
  auto t0 = Relogio::now();
  gera_amostra::geraAmostra(op);
  std::cout << "gerado em " << segundos(t0, Relogio::now()) << " s" << std::endl;

  configura::Configuracao c;
  c.pasta_cnpj = pastaCnpj.string();
  c.pasta_zip = pastaZip.string();
  configura::define(c);
  Cronometro cron;
  // The destination is registered by address: `cron` must live until it is unregistered after the
  // run. Its lines are read further down.
  saida::defineDestino(&cron);
  // Reset after the dump is generated, so that the generator's memory does not count in the part's
  // peak.
  zeraPico();
  auto ini = Relogio::now();
  dados_cnpj_para_sqlite::executa();
  auto fim = Relogio::now();
  // Read before the counting queries below, which would otherwise be able to raise it.
  double pico = picoMiB();
  saida::defineDestino(nullptr);

  sqlite::Db db((pastaCnpj / "cnpj.db").string(), sqlite::Db::kSoLeitura);
  std::map<std::string, int64_t> qtde;
  for (const char* t : {"empresas", "estabelecimento", "socios", "simples"}) {
    qtde[t] = db.inteiroUnico(std::string("SELECT count(*) FROM ") + t);
  }

  // Stages from the progress lines: the loading of each kind runs from its
  // first "carregando: arq=" to the "fim parcial..." before the next kind.
  std::vector<Etapa> etapas;
  // Index of the first message from `desde` on that begins with `prefixo`, or the number of
  // messages when there is none.
  auto inicioDe = [&](const std::string& prefixo, size_t desde) -> size_t {
    for (size_t i = desde; i < cron.linhas.size(); ++i) {
      if (cron.linhas[i].texto.rfind(prefixo, 0) == 0) {
        return i;
      }
    }
    return cron.linhas.size();
  };
  size_t iEmpresas = inicioDe("carregando: arq=", 0);
  etapas.push_back(
      {"leitura dos zips e tabelas de código", segundos(ini, cron.linhas[iEmpresas].quando), 0});
  struct Tipo {
    const char* sufixo;
    const char* tabela;
  };
  // `tabela` is both the label and the key into `qtde`. "socios_original" is not among the tables
  // counted, so that stage shows seconds but no rows.
  const Tipo tipos[] = {{".EMPRECSV", "empresas"},
                        {".ESTABELE", "estabelecimento"},
                        {".SOCIOCSV", "socios_original"},
                        {"SIMPLES.CSV", "simples"}};
  // Loading messages are looked for before this index and SQL steps from it on. Without such a
  // message it equals the number of messages: the loads search them all and no SQL step is listed.
  size_t iSql = inicioDe("Inicio sqls:", 0);
  for (size_t k = 0; k < 4; ++k) {
    // `a` becomes the first file of the kind and `b` the last; `a` left at the number of messages
    // means that the kind had no file. With files at messages 5, 9 and 13, a = 5 and b = 13.
    size_t a = cron.linhas.size();
    size_t b = 0;
    for (size_t i = 0; i < iSql; ++i) {
      const std::string& t = cron.linhas[i].texto;
      if (t.rfind("carregando: arq=", 0) == 0 && t.find(tipos[k].sufixo) != std::string::npos) {
        a = std::min(a, i);
        b = i;
      }
    }
    if (a == cron.linhas.size()) {
      continue;
    }
    // Searched from the last file, not the first, so that an end mark between two files of one
    // kind cannot close the stage early.
    size_t fimParcial = inicioDe("fim parcial...", b);
    std::string tabela = tipos[k].tabela;
    // The count check keeps operator[] from adding an empty entry to `qtde`.
    int64_t linhas = qtde.count(tabela) ? qtde[tabela] : 0;
    etapas.push_back({"carga " + tabela,
                      segundos(cron.linhas[a].quando, cron.linhas[fimParcial].quando), linhas});
  }
  for (size_t i = iSql; i < cron.linhas.size(); ++i) {
    const std::string& t = cron.linhas[i].texto;
    // The message right after "executando parte " is taken as the SQL text, so one that comes last
    // has nothing to describe it and is skipped.
    if (t.rfind("executando parte ", 0) != 0 || i + 1 >= cron.linhas.size()) {
      continue;
    }
    std::string sql = cron.linhas[i + 1].texto;
    // The label is the first 60 bytes of the SQL after its leading blanks, with line breaks turned
    // into spaces to keep the table row on one line.
    size_t p = sql.find_first_not_of("\n ");
    sql = p == std::string::npos ? "" : sql.substr(p, 60);
    for (char& ch : sql) {
      if (ch == '\n') {
        ch = ' ';
      }
    }
    size_t f = inicioDe("fim parcial...", i);
    // The prefix "executando parte " is 17 characters long, so substr(17) leaves what identifies
    // the step.
    etapas.push_back(
        {t.substr(17) + " " + sql, segundos(cron.linhas[i].quando, cron.linhas[f].quando), 0});
  }

  // Wall time of the whole part, including any time between stages, so the stages need not add up
  // to it.
  double total = segundos(ini, fim);
  int64_t linhasTotais = 0;
  for (const auto& [t, q] : qtde) {
    linhasTotais += q;
  }
  std::printf("\n%-70s %10s %12s %14s\n", "etapa", "segundos", "linhas", "linhas/s");
  for (const Etapa& e : etapas) {
    if (e.linhas > 0) {
      std::printf("%-70s %10.2f %12lld %14.0f\n", e.nome.c_str(), e.segundos,
                  static_cast<long long>(e.linhas),
                  e.linhas / (e.segundos > 0 ? e.segundos : 1e-9));
    } else {
      std::printf("%-70s %10.2f\n", e.nome.c_str(), e.segundos);
    }
  }
  std::printf("\nlinhas: empresas %lld, estabelecimento %lld, socios %lld, simples %lld\n",
              static_cast<long long>(qtde["empresas"]),
              static_cast<long long>(qtde["estabelecimento"]),
              static_cast<long long>(qtde["socios"]), static_cast<long long>(qtde["simples"]));
  std::printf("parte 02: %.1f s, %.0f linhas/s no todo; pico de memória %.0f MiB\n", total,
              linhasTotais / total, pico);
  // With 2,000,000 establishments the factor is 70e6 / 2e6 = 35, so a run of 120 s extrapolates to
  // 120 * 35 / 60 = 70 minutes. The second factor does the same with the rows of the four tables
  // together.
  double fatorEst = 70e6 / static_cast<double>(qtde["estabelecimento"]);
  double fatorLinhas = 220e6 / static_cast<double>(linhasTotais);
  std::printf(
      "extrapolação linear para o dump nacional (70 milhões de estabelecimentos, 220 milhões de "
      "linhas): %.1f min pelos estabelecimentos (x%.1f), %.1f min pelas linhas (x%.1f)\n",
      total * fatorEst / 60, fatorEst, total * fatorLinhas / 60, fatorLinhas);
  std::printf("tamanho de cnpj.db: %.0f MiB\n",
              static_cast<double>(fs::file_size(pastaCnpj / "cnpj.db")) / (1 << 20));
  return 0;
}
