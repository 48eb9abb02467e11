// The local user's wait for the database lock while other addresses keep it
// busy: the program `vorsa` runs over the four databases of a folder
// (dados-publicos), and for each number of hostile addresses (127.0.0.2,
// 127.0.0.3, ...) each of them sends two path searches at once
// (`grafojson/caminhos/10/_` between the 40 ids with the most links in
// vorsa.db, two groups of 20), one after the other for as long as the case
// lasts, while
//   - the local user (127.0.0.1) sends one-item graph requests
//     (`grafojson/cnpj/1/_`) one after the other, half a second apart, and
//   - a well-behaved remote address (127.0.0.200) sends the same request
//     once a second.
// First a path search alone, to say how long one holds the lock. For every
// case it prints each local wait with its status, the worst and the median,
// the well-behaved address's answers and worst wait, and the hostile
// answers by status (0: no answer; a 503 of a request stopped to give way
// to the local user is counted apart).
//
//   bench_trava <path-of-vorsa> <dados-publicos> [--hostis 1,4] [--segundos 60]
//               [--porta N]
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apoio/servidor_vorsa.hpp"
#include "comum/sqlite_db.hpp"

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr const char* kEnderecoBemComportado = "127.0.0.200";
// What the 503 of a request stopped for the local user says.
constexpr const char* kMarcaCedeu = "usuário local";
// The local user's pause between two requests.
constexpr std::chrono::milliseconds kPausaLocal{500};

struct Resultado {
  long status = 0;
  double segundos = 0;
  bool bCedeu = false;  // a 503 that gave way to the local user
};

Resultado posta(unsigned porta, const std::string& caminho, const std::string& corpo,
                const std::string& origem) {
  // Only the start of the answer is kept, enough to tell the two 503s apart.
  const apoio::Resultado r = apoio::posta(porta, caminho, "application/json", corpo, origem, 200);
  return {r.status, r.segundos, r.status == 503 && r.corpo.find(kMarcaCedeu) != std::string::npos};
}

std::string listaJson(const std::vector<std::string>& ids, std::size_t de, std::size_t ate) {
  std::string s = "[";
  for (std::size_t i = de; i < ate && i < ids.size(); ++i) {
    s += (i > de ? ",\"" : "\"") + ids[i] + "\"";
  }
  return s + "]";
}

// One company id with few links, for the one-item requests: the first
// company of the second half of table ligacao.
std::string umItem(const fs::path& vorsaDb) {
  sqlite::Db db(sqlite::uriSoLeitura(vorsaDb.string()), sqlite::Db::kSoLeitura);
  auto um = db.prepare(
      "SELECT id1 FROM ligacao WHERE rowid >= (SELECT max(rowid) / 2 FROM ligacao) "
      "AND id1 LIKE 'PJ^_%' ESCAPE '^' ORDER BY rowid LIMIT 1");
  return um.step() ? um.texto(0) : std::string();
}

// The benchmark's server over the databases of `dados`, with rate limits it
// never meets.
void inicia(apoio::ServidorVorsa& s, const fs::path& vorsa, const fs::path& dados,
            const fs::path& pasta, const fs::path& raiz, unsigned porta) {
  const fs::path ini = pasta / "bench.ini";
  apoio::escreveIniDasBases(ini, dados, pasta,
                            "limiter_padrao = 100000/minute\nlimiter_dados = 100000/minute\n");
  s.inicia(vorsa, raiz, ini, porta);
}

std::string porStatus(const std::vector<Resultado>& rs) {
  std::map<std::string, int> n;
  for (const Resultado& r : rs) {
    ++n[std::to_string(r.status) + (r.bCedeu ? " (cedeu ao local)" : "")];
  }
  std::string s;
  for (const auto& [status, k] : n) {
    s += " " + status + " ×" + std::to_string(k) + ";";
  }
  if (!s.empty()) {
    s.pop_back();
  }
  return s.empty() ? " (nenhuma)" : s;
}

double pior(const std::vector<Resultado>& rs) {
  double p = 0;
  for (const Resultado& r : rs) {
    p = std::max(p, r.segundos);
  }
  return p;
}

double mediana(std::vector<Resultado> rs) {
  if (rs.empty()) {
    return 0;
  }
  std::sort(rs.begin(), rs.end(),
            [](const Resultado& a, const Resultado& b) { return a.segundos < b.segundos; });
  return rs[rs.size() / 2].segundos;
}

void caso(int hostis, double segundos, unsigned porta, const std::string& caminhos,
          const std::string& umItem) {
  std::atomic<bool> fim{false};
  std::mutex m;
  std::vector<Resultado> hostil;
  std::vector<Resultado> local;
  std::vector<Resultado> bem;
  std::vector<std::thread> fios;
  for (int a = 0; a < hostis; ++a) {
    const std::string origem = "127.0.0." + std::to_string(2 + a);
    for (int k = 0; k < 2; ++k) {
      fios.emplace_back([&, origem] {
        while (!fim) {
          Resultado r = posta(porta, "/vorsa/grafojson/caminhos/10/_", caminhos, origem);
          std::lock_guard<std::mutex> g(m);
          hostil.push_back(r);
        }
      });
    }
  }
  // The hostile searches take the lock first.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto inicio = Relogio::now();
  auto passou = [&] {
    return std::chrono::duration<double>(Relogio::now() - inicio).count() >= segundos;
  };
  std::thread bemComportado([&] {
    while (!passou()) {
      Resultado r = posta(porta, "/vorsa/grafojson/cnpj/1/_", umItem, kEnderecoBemComportado);
      {
        std::lock_guard<std::mutex> g(m);
        bem.push_back(r);
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  std::printf("  esperas locais (s):");
  while (!passou()) {
    Resultado r = posta(porta, "/vorsa/grafojson/cnpj/1/_", umItem, "127.0.0.1");
    std::printf(" %.2f", r.segundos);
    if (r.status != 200) {
      std::printf("(%ld)", r.status);
    }
    std::fflush(stdout);
    {
      std::lock_guard<std::mutex> g(m);
      local.push_back(r);
    }
    std::this_thread::sleep_for(kPausaLocal);
  }
  std::printf("\n");
  fim = true;
  bemComportado.join();
  for (std::thread& f : fios) {
    f.join();
  }
  std::printf("  local: %zu pedidos, pior %.2f s, mediana %.2f s, respostas:%s\n", local.size(),
              pior(local), mediana(local), porStatus(local).c_str());
  std::printf("  %s (bem-comportado): %zu pedidos, pior %.2f s, respostas:%s\n",
              kEnderecoBemComportado, bem.size(), pior(bem), porStatus(bem).c_str());
  std::printf("  hostis: %zu buscas, pior %.2f s, respostas:%s\n", hostil.size(), pior(hostil),
              porStatus(hostil).c_str());
  std::fflush(stdout);
}

std::vector<int> leLista(const std::string& s) {
  std::vector<int> r;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t j = std::min(s.find(',', i), s.size());
    r.push_back(std::stoi(s.substr(i, j - i)));
    i = j + 1;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "uso: bench_trava <vorsa> <dados-publicos> [--hostis 1,4] [--segundos 60] "
                 "[--porta N]\n";
    return 2;
  }
  const fs::path vorsa = fs::absolute(argv[1]);
  const fs::path dados = fs::absolute(argv[2]);
  std::vector<int> hostis = {1, 4};
  double segundos = 60;
  unsigned porta = 20000 + static_cast<unsigned>(getpid() % 20000);
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string opcao = argv[i];
    if (opcao == "--hostis") {
      hostis = leLista(argv[i + 1]);
    } else if (opcao == "--segundos") {
      segundos = std::stod(argv[i + 1]);
    } else if (opcao == "--porta") {
      porta = static_cast<unsigned>(std::stoul(argv[i + 1]));
    }
  }
  const std::vector<std::string> maisLigados = apoio::maisLigados(dados / "vorsa.db", 40);
  const std::string item = umItem(dados / "vorsa.db");
  if (maisLigados.size() < 40 || item.empty()) {
    std::cerr << "vorsa.db tem poucas ligações\n";
    return 1;
  }
  const std::string caminhos = "{\"listaIds\":[" + listaJson(maisLigados, 0, 20) + "," +
                               listaJson(maisLigados, 20, 40) + "]}";
  const std::string pedidoUmItem = "{\"listaIds\":[\"" + item + "\"]}";
  const fs::path raiz = fs::path(VORSA_SOURCE_DIR);
  const fs::path pasta = fs::temp_directory_path() / ("bench_trava_" + std::to_string(getpid()));
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::printf("ids mais ligados: %s ... %s; pedido de um item: %s\n", maisLigados.front().c_str(),
              maisLigados.back().c_str(), item.c_str());
  {
    apoio::ServidorVorsa s;
    inicia(s, vorsa, dados, pasta, raiz, porta);
    const Resultado sozinha = posta(porta, "/vorsa/grafojson/caminhos/10/_", caminhos, "127.0.0.2");
    std::printf("uma busca de caminhos sozinha: %.2f s, status %ld\n", sozinha.segundos,
                sozinha.status);
    std::fflush(stdout);
  }
  for (int n : hostis) {
    std::printf("%d endereço(s) hostil(is), duas buscas de caminhos cada, %.0f s:\n", n, segundos);
    apoio::ServidorVorsa s;
    inicia(s, vorsa, dados, pasta, raiz, porta);
    caso(n, segundos, porta, caminhos, pedidoUmItem);
  }
  curl_global_cleanup();
  fs::remove_all(pasta);
  return 0;
}
