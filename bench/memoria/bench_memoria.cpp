// Peak memory of the server while clients send large bodies: the program
// `vorsa` runs over a small link database, and clients stream bodies of the
// given size (default 96 MB, under the server's limit of 100 MB) at it, each from an address of its
// own:
//
//   A: one graph request whose listaIds holds millions of short ids;
//   B: three graph saves at the same time;
//   C: twenty clients sending a graph request, a save and a main-page post
//      each, all at the same time;
//   D: twenty clients saving 8 MB each at the same time;
//   E: twenty clients posting 8 MB of JSON to the main page at the same time.
//
// For every case it prints the server's peak resident memory (VmHWM, a
// fresh server per case), the answers by status and the seconds taken.
//
//   bench_memoria <path-of-vorsa> [--mb N] [--clientes N]
#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apoio/servidor_vorsa.hpp"
#include "comum/sqlite_db.hpp"
#include "esquemas_sql.hpp"

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

namespace {

// A body made on the fly: `inicio`, then `item` with its number until
// about `bytes` bytes, separated by ",", then `fim`; never held whole.
struct Corpo {
  std::string inicio{};
  std::string item{};  // with "%d" for the number
  std::string fim{};
  std::size_t bytes = 0;
  bool codificado = false;  // percent-encode the JSON (form field)

  std::size_t enviado = 0;
  std::size_t numero = 0;
  std::string pendente{};
  bool abriu = false;
  bool fechou = false;

  std::size_t tamanhoTotal() {
    // Generated once to count, without keeping it.
    Corpo copia = *this;
    std::size_t n = 0;
    char buf[65536];
    while (std::size_t k = copia.le(buf, sizeof buf)) {
      n += k;
    }
    return n;
  }
  static std::string codifica(const std::string& s) {
    char* c = curl_easy_escape(nullptr, s.data(), static_cast<int>(s.size()));
    if (!c) {
      throw std::runtime_error("curl_easy_escape falhou");
    }
    std::string r(c);
    curl_free(c);
    return r;
  }
  std::size_t le(char* destino, std::size_t max) {
    std::size_t n = 0;
    while (n < max) {
      if (pendente.empty()) {
        if (!abriu) {
          pendente = codificado ? "data=" + codifica(inicio) : inicio;
          abriu = true;
        } else if (enviado < bytes) {
          char buf[256];
          std::snprintf(buf, sizeof buf, item.c_str(), static_cast<int>(numero));
          std::string peca = (numero > 0 ? "," : "") + std::string(buf);
          pendente = codificado ? codifica(peca) : peca;
          ++numero;
        } else if (!fechou) {
          pendente = codificado ? codifica(fim) : fim;
          fechou = true;
        } else {
          break;
        }
      }
      std::size_t k = std::min(max - n, pendente.size());
      std::memcpy(destino + n, pendente.data(), k);
      pendente.erase(0, k);
      n += k;
      enviado += k;
    }
    return n;
  }
};

struct Pedido {
  std::string caminho;
  std::string tipo;
  Corpo corpo;
  std::string origem;
};

long envia(unsigned porta, Pedido p) {
  CURL* c = curl_easy_init();
  std::string url = "http://127.0.0.1:" + std::to_string(porta) + p.caminho;
  curl_off_t tamanho = static_cast<curl_off_t>(p.corpo.tamanhoTotal());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, tamanho);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 600L);
  curl_easy_setopt(c, CURLOPT_INTERFACE, ("host!" + p.origem).c_str());
  auto le = +[](char* buf, size_t n, size_t m, void* ud) -> size_t {
    return static_cast<Corpo*>(ud)->le(buf, n * m);
  };
  curl_easy_setopt(c, CURLOPT_READFUNCTION, le);
  curl_easy_setopt(c, CURLOPT_READDATA, &p.corpo);
  auto descarta = +[](char*, size_t n, size_t m, void*) -> size_t { return n * m; };
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, descarta);
  curl_slist* h = curl_slist_append(nullptr, ("Content-Type: " + p.tipo).c_str());
  h = curl_slist_append(h, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  long status = 0;
  if (curl_easy_perform(c) == CURLE_OK) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  }
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  return status;
}

Pedido grafo(std::size_t bytes) {
  return {"/vorsa/grafojson/cnpj/1/_", "application/json",
          Corpo{.inicio = "{\"listaIds\":[", .item = "\"I%d\"", .fim = "]}", .bytes = bytes}, ""};
}
Pedido salva(std::size_t bytes) {
  return {"/vorsa/arquivos_json_upload/grafo", "application/json",
          Corpo{.inicio = "{\"no\":[",
                .item = "{\"id\":\"PJ_%d\",\"descricao\":\"EMPRESA\"}",
                .fim = "],\"ligacao\":[]}",
                .bytes = bytes},
          ""};
}
Pedido pagina(std::size_t bytes) {
  return {"/vorsa/", "application/x-www-form-urlencoded",
          Corpo{.inicio = "{\"json\":{\"no\":[",
                .item = "{\"id\":\"ID_%d\"}",
                .fim = "]},\"entradas\":\"\"}",
                .bytes = bytes,
                .codificado = true},
          ""};
}

void criaBases(const fs::path& pasta) {
  fs::create_directories(pasta / "arquivos");
  // The link and search tables, empty, in one file.
  sqlite::Db db((pasta / "vorsa.db").string());
  db.exec(esquemas_sql::kVorsaSql);
  db.exec(esquemas_sql::kVorsaSearchSql);
}

void inicia(apoio::ServidorVorsa& s, const fs::path& vorsa, const fs::path& pasta,
            const fs::path& raiz, unsigned porta) {
  std::ofstream(pasta / "bench.ini")
      << "[ETC]\nlimiter_padrao = 1000/minute\n[BASE]\nbase_receita =\nbase_vorsa = "
      << (pasta / "vorsa.db").string() << "\nbase_vorsa_search = " << (pasta / "vorsa.db").string()
      << "\nbase_endereco_normalizado =\nbase_links =\nbase_local =\npasta_arquivos = "
      << (pasta / "arquivos").string() << "\n";
  s.inicia(vorsa, raiz, pasta / "bench.ini", porta);
}

void caso(const char* nome, const fs::path& vorsa, const fs::path& pasta, const fs::path& raiz,
          unsigned porta, std::vector<Pedido> pedidos) {
  apoio::ServidorVorsa s;
  inicia(s, vorsa, pasta, raiz, porta);
  std::mutex m;
  std::map<long, int> statuses;
  auto inicio = Relogio::now();
  std::vector<std::thread> fios;
  for (auto& p : pedidos) {
    fios.emplace_back([&, p]() mutable {
      long st = envia(s.porta(), std::move(p));
      std::lock_guard<std::mutex> g(m);
      ++statuses[st];
    });
  }
  for (auto& f : fios) {
    f.join();
  }
  double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  std::printf("%-58s pico %7.0f MiB  %6.1f s  respostas:", nome, s.picoMiB(), segundos);
  for (auto& [st, n] : statuses) {
    std::printf(" %ld×%d", st, n);
  }
  std::printf("\n");
  std::fflush(stdout);
  s.para();
  for (const auto& e : fs::directory_iterator(pasta / "arquivos")) {
    fs::remove(e.path());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "uso: bench_memoria <vorsa> [--mb N] [--clientes N]\n";
    return 2;
  }
  fs::path vorsa = fs::absolute(argv[1]);
  std::size_t mb = 96;
  int clientes = 20;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--mb") {
      mb = std::stoul(argv[i + 1]);
    } else if (std::string(argv[i]) == "--clientes") {
      clientes = std::stoi(argv[i + 1]);
    }
  }
  const std::size_t bytes = mb * 1000000;
  fs::path raiz = fs::path(VORSA_SOURCE_DIR);
  fs::path pasta = fs::temp_directory_path() / ("bench_memoria_" + std::to_string(getpid()));
  criaBases(pasta);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const unsigned porta = 20000 + static_cast<unsigned>(getpid() % 20000);
  auto de = [](Pedido p, int cliente) {
    p.origem = "127.0.0." + std::to_string(2 + cliente);
    return p;
  };
  std::printf("corpos de %zu MB\n", mb);
  std::fflush(stdout);
  caso("A: um grafojson com listaIds de milhões de ids", vorsa, pasta, raiz, porta,
       {de(grafo(bytes), 0)});
  caso("B: três salvamentos ao mesmo tempo", vorsa, pasta, raiz, porta,
       {de(salva(bytes), 0), de(salva(bytes), 1), de(salva(bytes), 2)});
  std::vector<Pedido> todos;
  for (int c = 0; c < clientes; ++c) {
    todos.push_back(de(grafo(bytes), c));
    todos.push_back(de(salva(bytes), c));
    todos.push_back(de(pagina(bytes), c));
  }
  caso(("C: " + std::to_string(clientes) + " clientes, grafojson + salvamento + página cada")
           .c_str(),
       vorsa, pasta, raiz, porta, std::move(todos));
  std::vector<Pedido> medios;
  for (int c = 0; c < clientes; ++c) {
    medios.push_back(de(salva(8000000), c));
  }
  caso(("D: " + std::to_string(clientes) + " clientes, um salvamento de 8 MB cada").c_str(), vorsa,
       pasta, raiz, porta, std::move(medios));
  std::vector<Pedido> paginas;
  for (int c = 0; c < clientes; ++c) {
    paginas.push_back(de(pagina(8000000), c));
  }
  caso(("E: " + std::to_string(clientes) + " clientes, um post de 8 MB à página cada").c_str(),
       vorsa, pasta, raiz, porta, std::move(paginas));
  curl_global_cleanup();
  fs::remove_all(pasta);
  return 0;
}
