// Scale benchmark of the build tool: for two dump sizes (by default 2 and 4
// million establishments) it generates a dump once, then builds parts 02, 03
// and 04 from it several times, each run in a child process of its own so
// that the peak memory is that of one run. It prints the median wall and CPU
// seconds of every stage, the cores used (CPU over wall), the growth exponent
// of each stage between the two sizes and the extrapolation to the national
// dump, and the peak resident and anonymous memory of the runs.
//
//   bench_escala [--tamanhos 2000000,4000000] [--repeticoes 3] [--pasta DIR]
//                [--nacional 70000000] [--semente 1] [--sequencial | --comparar]
//                [--cnpj-pronto]
//
// --pasta (default /var/tmp/bench_escala) keeps the generated dumps between
// invocations (one folder per size); the databases of each run are deleted
// after it. --sequencial runs parts 03 and 04 one after the other instead of
// as the program schedules them; --comparar does both, one run of each in
// turn, so that both meet the same load of a shared machine. --cnpj-pronto
// builds cnpj.db once per size (kept in the folder) and measures only parts
// 03 and 04 over it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apoio/medicao.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite.hpp"
#include "configura/configura.hpp"
#include "gera_amostra.hpp"
#include "links_ete/vorsa_cria_tabela_cnpj_links_ete.hpp"
#include "menu/partes_juntas.hpp"
#include "saida/saida.hpp"
#include "vorsa_db/vorsa_cria_tabela_vorsa_db.hpp"

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

using medicao::Cronometro;
using medicao::segundosCpu;

namespace {

// Stage name -> wall and CPU seconds of one run.
using Medidas = std::map<std::string, std::pair<double, double>>;

// Builds the three parts in `pasta` from the dump in `dump` (only parts 03
// and 04 with `semParte02`, over the cnpj.db already there) and measures
// them; runs in the child process.
Medidas umaExecucao(const fs::path& dump, const fs::path& pasta, bool sequencial, bool semParte02,
                    double& picoAnonimo) {
  configura::Configuracao c;
  c.pasta_cnpj = pasta.string();
  c.pasta_zip = dump.string();
  configura::define(c);
  Cronometro cron;
  saida::defineDestino(&cron);
  Medidas m;
  struct Marca {
    double t = 0, cpu = 0;
  };
  std::map<std::string, std::pair<Marca, Marca>> partes;
  auto marca = [&cron] { return Marca{medicao::segundosDesde(cron.inicio), segundosCpu()}; };
  std::mutex mPartes;
  auto medida = [&](const std::string& nome, std::function<void()> f) {
    return [&partes, &marca, &mPartes, nome, f] {
      Marca a = marca();
      f();
      std::lock_guard<std::mutex> trava(mPartes);
      partes[nome] = {a, marca()};
    };
  };
  medicao::PicoAnonimo pico;
  auto parte02 = medida("parte 02", [] { dados_cnpj_para_sqlite::executa(); });
  auto parte03 = medida("parte 03", [] {
    vorsa_cria_tabela_vorsa_db::executa(
        {[](const std::string&) { return 1e15; }, [](const std::string&) {}});
  });
  auto parte04 = medida("parte 04", [] { vorsa_cria_tabela_cnpj_links_ete::executa(); });
  if (!semParte02) {
    parte02();
  }
  Marca i34 = marca();
  if (sequencial) {
    parte03();
    parte04();
  } else {
    // As the runner schedules them.
    partes_juntas::executa(parte03, {parte04, {}, {}});
  }
  Marca f34 = marca();
  picoAnonimo = pico.para();
  saida::defineDestino(nullptr);

  for (const auto& [nome, ab] : partes) {
    m[nome] = {ab.second.t - ab.first.t, ab.second.cpu - ab.first.cpu};
  }
  m["partes 03 e 04"] = {f34.t - i34.t, f34.cpu - i34.cpu};
  m["total"] = {f34.t, f34.cpu};
  // Stages between two messages of a part; only where the part's messages
  // came as it ran (those of part 04 are held while part 03 runs beside it).
  auto entre = [&](const std::string& nome, const std::string& de, const std::string& ate,
                   size_t desde = 0) {
    size_t p = 0;
    const auto* a = cron.busca(de, desde, &p);
    const auto* b = a ? cron.busca(ate, p + 1) : nullptr;
    if (a && b) {
      m[nome] = {b->t - a->t, b->cpu - a->cpu};
    }
  };
  entre("02 carga dos arquivos", "carregando: arq=", "Inicio sqls:");
  entre("02 colunas, índices e sócios", "Inicio sqls:", "fim sqls...");
  entre("03 vorsa.db (ligações)", "Inicio - criando tabela", "Inicio - criando tabela");
  size_t p = 0;
  if (cron.busca("Inicio - criando tabela", 0, &p)) {
    entre("03 vorsa_search.db (busca)", "Inicio - criando tabela", "Os arquivos ", p + 1);
  }
  const bool juntas04 = !sequencial;
  if (!juntas04) {
    size_t lido = 0;
    entre("04 leitura e normalização", "INICIANDO baixa_enderecos_cnpj", "ROTINA baixa_email_cnpj");
    if (cron.busca("ROTINA baixa_email_cnpj", 0, &lido)) {
      entre("04 agrupamento", "ROTINA baixa_email_cnpj", "salvando tabela", lido);
      entre("04 link_ete e índices", "salvando tabela", "juntaTabelasETE: Fim.", lido);
    }
    // The three statements that write the link tables.
    double s = 0, cpu = 0;
    for (size_t i = 0; i + 1 < cron.linhas.size(); ++i) {
      if (cron.linhas[i].texto.rfind("CREATE TABLE link_", 0) == 0 && i > 0) {
        const auto* fim = cron.busca("------------------------------", i + 1);
        const auto* fimTipo = cron.busca("fim sqlseq", i + 1);
        if (!fim || (fimTipo && fimTipo < fim)) {
          fim = fimTipo;
        }
        if (fim) {
          s += fim->t - cron.linhas[i - 1].t;
          cpu += fim->cpu - cron.linhas[i - 1].cpu;
        }
      }
    }
    m["04 agrupamento: junções das tabelas link_"] = {s, cpu};
  }
  return m;
}

std::vector<int64_t> listaDeTamanhos(const std::string& texto) {
  std::vector<int64_t> r;
  std::stringstream s(texto);
  for (std::string item; std::getline(s, item, ',');) {
    r.push_back(std::stoll(item));
  }
  return r;
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs `f` in a child process; gives its exit status and peak resident
// memory in MiB.
template <class F>
int emFilho(F f, double& picoMiB) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    std::_Exit(f());
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  picoMiB = static_cast<double>(u.ru_maxrss) / 1024.0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// `texto` padded with blanks to `largura` characters (UTF-8 aware).
std::string alinhado(const std::string& texto, size_t largura) {
  size_t n = 0;
  for (unsigned char c : texto) {
    n += (c & 0xC0) != 0x80;
  }
  return texto + std::string(n < largura ? largura - n : 0, ' ');
}

struct Resultado {
  std::map<std::string, std::vector<double>> wall, cpu;
  std::vector<double> picoRss, picoAnonimo;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int64_t> tamanhos = {2000000, 4000000};
  int repeticoes = 3;
  fs::path pasta = "/var/tmp/bench_escala";
  int64_t nacional = 70000000;
  uint64_t semente = 1;
  std::vector<bool> modos = {false};  // sequential or not
  bool cnpjPronto = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--sequencial") {
      modos = {true};
      continue;
    }
    if (a == "--cnpj-pronto") {
      cnpjPronto = true;
      continue;
    }
    if (a == "--comparar") {
      modos = {false, true};
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "falta o valor de %s\n", a.c_str());
      return 2;
    }
    std::string v = argv[++i];
    if (a == "--tamanhos") {
      tamanhos = listaDeTamanhos(v);
    } else if (a == "--repeticoes") {
      repeticoes = std::stoi(v);
    } else if (a == "--pasta") {
      pasta = v;
    } else if (a == "--nacional") {
      nacional = std::stoll(v);
    } else if (a == "--semente") {
      semente = std::stoull(v);
    } else {
      std::fprintf(stderr, "opção desconhecida: %s\n", a.c_str());
      return 2;
    }
  }
  if (tamanhos.size() != 2 || repeticoes < 1) {
    std::fprintf(stderr, "--tamanhos pede dois tamanhos, --repeticoes ao menos 1\n");
    return 2;
  }
  auto nomeDoModo = [](bool sequencial) {
    return sequencial ? "partes 03 e 04 uma após a outra"
                      : "partes 03 e 04 como o programa as agenda";
  };
  std::printf("%d execuções por tamanho e modo; %u processadores\n", repeticoes,
              std::thread::hardware_concurrency());

  // resultados[modo][tamanho]
  std::vector<std::vector<Resultado>> todos(modos.size(), std::vector<Resultado>(tamanhos.size()));
  for (size_t k = 0; k < tamanhos.size(); ++k) {
    const int64_t n = tamanhos[k];
    const fs::path dump = pasta / ("dump_" + std::to_string(n));
    if (!fs::exists(dump / "pronto")) {
      std::printf("gerando o dump de %lld estabelecimentos em %s ...\n", static_cast<long long>(n),
                  dump.c_str());
      fs::remove_all(dump);
      double pico = 0;
      int rc = emFilho(
          [&] {
            gera_amostra::Opcoes op;
            op.saida = dump;
            op.estabelecimentos = static_cast<uint64_t>(n);
            op.semente = semente;
            gera_amostra::geraAmostra(op);
            std::ofstream(dump / "pronto") << n;
            return 0;
          },
          pico);
      if (rc != 0) {
        std::fprintf(stderr, "falha ao gerar o dump\n");
        return 1;
      }
    }
    const fs::path pastaCnpj = pasta / ("cnpj_" + std::to_string(n));
    if (cnpjPronto && !fs::exists(pastaCnpj / "pronto")) {
      std::printf("construindo cnpj.db de %lld estabelecimentos em %s ...\n",
                  static_cast<long long>(n), pastaCnpj.c_str());
      fs::remove_all(pastaCnpj);
      fs::create_directories(pastaCnpj);
      double pico = 0;
      int rc = emFilho(
          [&] {
            configura::Configuracao c;
            c.pasta_cnpj = pastaCnpj.string();
            c.pasta_zip = dump.string();
            configura::define(c);
            Cronometro silencio;
            saida::defineDestino(&silencio);
            dados_cnpj_para_sqlite::executa();
            std::ofstream(pastaCnpj / "pronto") << n;
            return 0;
          },
          pico);
      if (rc != 0) {
        std::fprintf(stderr, "falha ao construir cnpj.db\n");
        return 1;
      }
    }
    for (int r = 0; r < repeticoes * static_cast<int>(modos.size()); ++r) {
      const size_t modo = static_cast<size_t>(r) % modos.size();
      const bool sequencial = modos[modo];
      const fs::path execucao = pasta / ("execucao_" + std::to_string(n));
      fs::remove_all(execucao);
      fs::create_directories(execucao);
      if (cnpjPronto) {
        fs::create_symlink(pastaCnpj / "cnpj.db", execucao / "cnpj.db");
      }
      int canal[2];
      if (pipe(canal) != 0) {
        std::perror("pipe");
        return 1;
      }
      double picoRss = 0;
      int rc = emFilho(
          [&] {
            close(canal[0]);
            double anonimo = 0;
            Medidas m = umaExecucao(dump, execucao, sequencial, cnpjPronto, anonimo);
            std::ostringstream texto;
            for (const auto& [nome, v] : m) {
              texto << v.first << ' ' << v.second << ' ' << nome << '\n';
            }
            texto << anonimo << " 0 anonima\n";
            std::string s = texto.str();
            return write(canal[1], s.data(), s.size()) == static_cast<ssize_t>(s.size()) ? 0 : 1;
          },
          picoRss);
      close(canal[1]);
      std::string texto;
      char buf[4096];
      for (ssize_t lidos; (lidos = read(canal[0], buf, sizeof buf)) > 0;) {
        texto.append(buf, static_cast<size_t>(lidos));
      }
      close(canal[0]);
      fs::remove_all(execucao);
      if (rc != 0) {
        std::fprintf(stderr, "a execução falhou (estado %d)\n", rc);
        return 1;
      }
      Resultado& res = todos[modo][k];
      std::istringstream linhas(texto);
      for (std::string l; std::getline(linhas, l);) {
        std::istringstream campos(l);
        double w = 0, c = 0;
        std::string nome;
        campos >> w >> c;
        std::getline(campos >> std::ws, nome);
        if (nome == "anonima") {
          res.picoAnonimo.push_back(w);
        } else {
          res.wall[nome].push_back(w);
          res.cpu[nome].push_back(c);
        }
      }
      res.picoRss.push_back(picoRss);
      std::printf("  %lld estabelecimentos, %s, execução %d: total %.1f s, pico %.0f MiB\n",
                  static_cast<long long>(n), nomeDoModo(sequencial),
                  r / static_cast<int>(modos.size()) + 1, res.wall["total"].back(), picoRss);
    }
  }

  const double razao = static_cast<double>(tamanhos[1]) / static_cast<double>(tamanhos[0]);
  const double fatorNacional = static_cast<double>(nacional) / static_cast<double>(tamanhos[1]);
  for (size_t modo = 0; modo < modos.size(); ++modo) {
    std::vector<Resultado>& resultados = todos[modo];
    std::printf(
        "\n%s: medianas de %d execuções; expoente = log(t2/t1)/log(%.2f), das horas de relógio "
        "e (exp cpu) das de CPU, mais estável numa máquina carregada; nacional (%lld) = t2 x "
        "%.1f^max(expoente, 1)\n",
        nomeDoModo(modos[modo]), repeticoes, razao, static_cast<long long>(nacional),
        fatorNacional);
    std::printf("%-44s %9s %9s %6s %9s %9s %6s %8s %8s %10s\n", "etapa", "s (1)", "cpu (1)", "nucl",
                "s (2)", "cpu (2)", "nucl", "expoente", "exp cpu", "nacional");
    for (const auto& [nome, valores] : resultados[1].wall) {
      if (!resultados[0].wall.count(nome)) {
        continue;
      }
      double w1 = mediana(resultados[0].wall[nome]), c1 = mediana(resultados[0].cpu[nome]);
      double w2 = mediana(valores), c2 = mediana(resultados[1].cpu[nome]);
      double expoente = w1 > 0 && w2 > 0 ? std::log(w2 / w1) / std::log(razao) : 0;
      double expoenteCpu = c1 > 0 && c2 > 0 ? std::log(c2 / c1) / std::log(razao) : 0;
      double nac = w2 * std::pow(fatorNacional, std::max(expoente, 1.0));
      std::printf("%s %9.1f %9.1f %6.2f %9.1f %9.1f %6.2f %8.2f %8.2f %7.1f min\n",
                  alinhado(nome, 44).c_str(), w1, c1, w1 > 0 ? c1 / w1 : 0, w2, c2,
                  w2 > 0 ? c2 / w2 : 0, expoente, expoenteCpu, nac / 60);
    }
    for (size_t k = 0; k < tamanhos.size(); ++k) {
      std::printf(
          "%lld estabelecimentos: pico de memória residente %.0f MiB (mediana; maior %.0f), "
          "anônima %.0f MiB (maior %.0f)\n",
          static_cast<long long>(tamanhos[k]), mediana(resultados[k].picoRss),
          *std::max_element(resultados[k].picoRss.begin(), resultados[k].picoRss.end()),
          mediana(resultados[k].picoAnonimo),
          *std::max_element(resultados[k].picoAnonimo.begin(), resultados[k].picoAnonimo.end()));
    }
  }
  return 0;
}
