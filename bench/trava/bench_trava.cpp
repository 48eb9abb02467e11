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
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
  CURL* c = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(porta) + caminho;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 600L);
  curl_easy_setopt(c, CURLOPT_INTERFACE, ("host!" + origem).c_str());
  // Only the start of the answer is kept, enough to tell the two 503s apart.
  std::string inicioResposta;
  auto guarda = +[](char* dados, size_t n, size_t m, void* ud) -> size_t {
    auto* s = static_cast<std::string*>(ud);
    s->append(dados, std::min(n * m, std::size_t{200} - std::min(s->size(), std::size_t{200})));
    return n * m;
  };
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, guarda);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &inicioResposta);
  curl_slist* h = curl_slist_append(nullptr, "Content-Type: application/json");
  h = curl_slist_append(h, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  Resultado r;
  const auto inicio = Relogio::now();
  if (curl_easy_perform(c) == CURLE_OK) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  }
  r.bCedeu = r.status == 503 && inicioResposta.find(kMarcaCedeu) != std::string::npos;
  r.segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  return r;
}

std::string listaJson(const std::vector<std::string>& ids, std::size_t de, std::size_t ate) {
  std::string s = "[";
  for (std::size_t i = de; i < ate && i < ids.size(); ++i) {
    s += (i > de ? ",\"" : "\"") + ids[i] + "\"";
  }
  return s + "]";
}

// The 40 ids with the most links in vorsa.db, and one company id with few,
// for the one-item requests.
struct Ids {
  std::vector<std::string> maisLigados;
  std::string umItem;
};

Ids leIds(const fs::path& vorsaDb) {
  sqlite::Db db(vorsaDb.string(), sqlite::Db::kSoLeitura);
  Ids ids;
  auto st = db.prepare(
      "SELECT id, count(*) AS n FROM (SELECT id1 AS id FROM ligacao UNION ALL "
      "SELECT id2 FROM ligacao) GROUP BY id ORDER BY n DESC, id LIMIT 40");
  while (st.step()) {
    ids.maisLigados.push_back(st.texto(0));
  }
  auto um = db.prepare(
      "SELECT id1 FROM ligacao WHERE rowid >= (SELECT max(rowid) / 2 FROM ligacao) "
      "AND id1 LIKE 'PJ^_%' ESCAPE '^' ORDER BY rowid LIMIT 1");
  if (um.step()) {
    ids.umItem = um.texto(0);
  }
  return ids;
}

struct Servidor {
  pid_t pid = -1;
  ~Servidor() { para(); }
  void para() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
};

void inicia(Servidor& s, const fs::path& vorsa, const fs::path& dados, const fs::path& pasta,
            const fs::path& raiz, unsigned porta) {
  fs::create_directories(pasta / "arquivos");
  std::ofstream(pasta / "bench.ini")
      << "[ETC]\nlimiter_padrao = 100000/minute\nlimiter_dados = 100000/minute\n[BASE]\n"
      << "base_receita = " << (dados / "cnpj.db").string() << "\n"
      << "base_vorsa = " << (dados / "vorsa.db").string() << "\n"
      << "base_vorsa_search = " << (dados / "vorsa_search.db").string() << "\n"
      << "base_endereco_normalizado = " << (dados / "cnpj_links_ete.db").string() << "\n"
      << "base_links =\nbase_local =\npasta_arquivos = " << (pasta / "arquivos").string() << "\n";
  std::fflush(stdout);
  s.pid = fork();
  if (s.pid == 0) {
    if (chdir((raiz / "vorsa").c_str()) != 0) {
      _exit(127);
    }
    std::freopen("/dev/null", "w", stdout);
    const std::string p = std::to_string(porta);
    const std::string ini = (pasta / "bench.ini").string();
    execl(vorsa.c_str(), vorsa.c_str(), "-k", ini.c_str(), "-f", p.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 600; ++i) {
    CURL* c = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(porta) + "/static/vorsa.css";
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    const bool ok = curl_easy_perform(c) == CURLE_OK;
    curl_easy_cleanup(c);
    if (ok) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw std::runtime_error("o servidor não respondeu");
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
  const Ids ids = leIds(dados / "vorsa.db");
  if (ids.maisLigados.size() < 40 || ids.umItem.empty()) {
    std::cerr << "vorsa.db tem poucas ligações\n";
    return 1;
  }
  const std::string caminhos = "{\"listaIds\":[" + listaJson(ids.maisLigados, 0, 20) + "," +
                               listaJson(ids.maisLigados, 20, 40) + "]}";
  const std::string umItem = "{\"listaIds\":[\"" + ids.umItem + "\"]}";
  const fs::path raiz = fs::path(VORSA_SOURCE_DIR);
  const fs::path pasta = fs::temp_directory_path() / ("bench_trava_" + std::to_string(getpid()));
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::printf("ids mais ligados: %s ... %s; pedido de um item: %s\n",
              ids.maisLigados.front().c_str(), ids.maisLigados.back().c_str(), ids.umItem.c_str());
  {
    Servidor s;
    inicia(s, vorsa, dados, pasta, raiz, porta);
    const Resultado sozinha = posta(porta, "/vorsa/grafojson/caminhos/10/_", caminhos, "127.0.0.2");
    std::printf("uma busca de caminhos sozinha: %.2f s, status %ld\n", sozinha.segundos,
                sozinha.status);
    std::fflush(stdout);
  }
  for (int n : hostis) {
    std::printf("%d endereço(s) hostil(is), duas buscas de caminhos cada, %.0f s:\n", n, segundos);
    Servidor s;
    inicia(s, vorsa, dados, pasta, raiz, porta);
    caso(n, segundos, porta, caminhos, umItem);
  }
  curl_global_cleanup();
  fs::remove_all(pasta);
  return 0;
}
