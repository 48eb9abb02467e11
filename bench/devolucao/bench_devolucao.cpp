// Memory the server holds after big work, and the peak of a large chart
// export: the program `vorsa` runs over a month's four databases (as
// `vorsa_cria_tabelas` built them) and gets, from addresses other than the
// local user's:
//
//   1. two path searches ("grafojson/caminhos/10/_") between the 40 ids with
//      the most links in vorsa.db, in two groups of 20, one after the other;
//   2. an XLSX export of a graph of 20,000 nodes;
//   3. an ANX export of a graph of 40,000 nodes;
//   4. three rounds of two exports of 20,000 nodes at once (one XLSX, one
//      ANX, from two addresses).
//
// It prints the server's resident memory (and its anonymous part: the rest
// are pages of the mapped database files, which the system may drop) at
// start, after each step and every second for 10 s after the last answer,
// and the peak of the whole sequence (VmHWM). Then, on a fresh server, one ANX export of 40,000
// nodes alone: its peak, its seconds and a hash of the chart (FNV-1a, 64 bits) that must not change
// when the server's memory use does.
//
// The graphs are the server's own: a first server with a high item limit
// expands the same 40 ids layer by layer until it has 40,000 nodes; the first
// 20,000 or 40,000 nodes of that answer, with the links between them and a
// position each (as the page adds them), are the documents exported. They
// are written into the work folder and read from it on later runs, so that
// two programs are measured on the same documents. The export route's rate
// limit (`limiter_arquivos`) is raised for the measurement.
//
//   bench_devolucao <vorsa> <dados-publicos> [--pasta DIR] [--porta N]
//                   [--guarda ARQUIVO.anx] [--espera S] [--so-anx 1]
//                   [--console ARQUIVO]
//
// --so-anx 1 runs the single export alone; --console keeps the servers'
// console lines in a file (appended, one server after the other).
#include <curl/curl.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apoio/servidor_vorsa.hpp"
#include "comum/sqlite_db.hpp"
#include "comum/texto.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Relogio = std::chrono::steady_clock;

namespace {

using apoio::Resultado;

uint64_t fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

// The [ETC] lines of every server of this benchmark: rate limits that the
// sequence never meets.
constexpr const char* kLimites = "limiter_padrao = 1000/minute\nlimiter_arquivos = 1000/minute\n";

// `n` nodes of the server's answer, those that a breadth-first walk over its
// links from the start ids reaches first (the nodes nearest them, as the
// page's user would have them), in the answer's order; the links between
// them; and a position for each node.
json corta(const json& grafo, std::size_t n, const std::vector<std::string>& inicio) {
  std::map<std::string, std::vector<std::string>> vizinhos;
  for (const json& l : grafo.at("ligacao")) {
    const std::string o = l.at("origem").get<std::string>();
    const std::string d = l.at("destino").get<std::string>();
    vizinhos[o].push_back(d);
    vizinhos[d].push_back(o);
  }
  std::set<std::string> ids;
  std::set<std::string> vistos(inicio.begin(), inicio.end());
  std::deque<std::string> fila(inicio.begin(), inicio.end());
  const json& nos = grafo.at("no");
  std::size_t resto = 0;  // once the walk ends: the next node of the answer not yet reached
  while (ids.size() < n) {
    if (fila.empty()) {
      while (resto < nos.size() && vistos.count(nos[resto].at("id").get<std::string>())) {
        ++resto;
      }
      if (resto == nos.size()) {
        break;
      }
      fila.push_back(nos[resto].at("id").get<std::string>());
      vistos.insert(fila.back());
    }
    std::string id = std::move(fila.front());
    fila.pop_front();
    ids.insert(id);
    for (const std::string& v : vizinhos[id]) {
      if (vistos.insert(v).second) {
        fila.push_back(v);
      }
    }
  }
  json r = json::object();
  r["no"] = json::array();
  for (const json& no : nos) {
    if (!ids.count(no.at("id").get<std::string>())) {
      continue;
    }
    json copia = no;
    const std::size_t i = r["no"].size();
    copia["posicao"] = {{"x", 10 + static_cast<int>(i % 200) * 40},
                        {"y", 10 + static_cast<int>(i / 200) * 40}};
    r["no"].push_back(std::move(copia));
  }
  r["ligacao"] = json::array();
  for (const json& l : grafo.at("ligacao")) {
    if (ids.count(l.at("origem").get<std::string>()) &&
        ids.count(l.at("destino").get<std::string>())) {
      r["ligacao"].push_back(l);
    }
  }
  r["mensagem"] = "";
  if (r["no"].size() < n) {
    throw std::runtime_error("o grafo tem só " + std::to_string(r["no"].size()) + " nós");
  }
  return r;
}

// The graphs of 20,000 and 40,000 nodes: read from the work folder, or asked
// of a server with a high item limit and written there.
std::pair<json, json> grafos(const fs::path& vorsa, const fs::path& raiz, const fs::path& dados,
                             const fs::path& pasta, unsigned porta,
                             const std::vector<std::string>& ids, const std::string& console) {
  const fs::path a20 = pasta / "grafo_20000.json";
  const fs::path a40 = pasta / "grafo_40000.json";
  if (fs::exists(a20) && fs::exists(a40)) {
    std::ifstream f20(a20), f40(a40);
    return {json::parse(f20), json::parse(f40)};
  }
  const fs::path ini = pasta / "prepara.ini";
  apoio::escreveIniDasBases(ini, dados, pasta,
                            std::string(kLimites) +
                                "limite_registros_camada = 10000000\ntempo_maximo_consulta = 300\n"
                                "tempo_limite_requisicao = 900\n");
  apoio::ServidorVorsa s;
  s.inicia(vorsa, raiz, ini, porta, console);
  const std::string pedido = json{{"listaIds", ids}}.dump();
  for (int camada = 1; camada <= 10; ++camada) {
    Resultado r = apoio::posta(porta, "/vorsa/grafojson/cnpj/" + std::to_string(camada) + "/_",
                               "application/json", pedido, "127.0.0.2");
    if (r.status != 200) {
      throw std::runtime_error("grafojson respondeu " + std::to_string(r.status));
    }
    json g = json::parse(r.corpo);
    std::printf("grafo de %d camadas: %zu nós, %zu ligações\n", camada, g["no"].size(),
                g["ligacao"].size());
    std::fflush(stdout);
    if (g["no"].size() >= 40000) {
      json g20 = corta(g, 20000, ids);
      json g40 = corta(g, 40000, ids);
      std::ofstream(a20) << g20.dump();
      std::ofstream(a40) << g40.dump();
      return {std::move(g20), std::move(g40)};
    }
  }
  throw std::runtime_error("10 camadas não chegaram a 40.000 nós");
}

// As the page's form sends it (URLSearchParams keeps "*-._" as they are).
std::string formulario(const json& grafo) {
  return "data=" + texto::codificaPercentual(grafo.dump(), "*-._");
}

Resultado exporta(unsigned porta, const std::string& formato, const std::string& corpo,
                  const std::string& origem) {
  return apoio::posta(porta, "/vorsa/dadosemarquivo/" + formato,
                      "application/x-www-form-urlencoded", corpo, origem);
}

void linha(const apoio::ServidorVorsa& s, const std::string& passo, const Resultado* r = nullptr) {
  std::printf("  %-44s residente %6.0f MiB (anônima %6.0f)  pico %6.0f MiB", passo.c_str(),
              s.residenteMiB(), s.memoriaMiB("RssAnon"), s.picoMiB());
  if (r) {
    std::printf("  %ld em %.1f s, %zu bytes", r->status, r->segundos, r->corpo.size());
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "uso: bench_devolucao <vorsa> <dados-publicos> [--pasta DIR] [--porta N] "
                 "[--guarda ARQUIVO.anx] [--espera S] [--so-anx 1] [--console ARQUIVO]\n";
    return 2;
  }
  const fs::path vorsa = fs::absolute(argv[1]);
  const fs::path dados = fs::absolute(argv[2]);
  fs::path pasta = fs::temp_directory_path() / "bench_devolucao";
  unsigned porta = 5160;
  std::string guarda;
  int espera = 10;
  bool soAnx = false;
  std::string console;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string opcao = argv[i];
    if (opcao == "--pasta") {
      pasta = fs::absolute(argv[i + 1]);
    } else if (opcao == "--porta") {
      porta = static_cast<unsigned>(std::stoul(argv[i + 1]));
    } else if (opcao == "--guarda") {
      guarda = argv[i + 1];
    } else if (opcao == "--espera") {
      espera = std::stoi(argv[i + 1]);
    } else if (opcao == "--so-anx") {
      soAnx = std::string(argv[i + 1]) != "0";
    } else if (opcao == "--console") {
      console = fs::absolute(argv[i + 1]).string();
    }
  }
  const fs::path raiz = fs::path(VORSA_SOURCE_DIR);
  fs::create_directories(pasta / "arquivos");
  // The servers' work files (the XLSX export writes through one) in a
  // folder of their own: a server of other work on this machine that starts
  // meanwhile must not take them for files left behind.
  fs::create_directories(pasta / "tmp");
  setenv("TMPDIR", (pasta / "tmp").c_str(), 1);
  curl_global_init(CURL_GLOBAL_DEFAULT);

  const std::vector<std::string> ids = apoio::maisLigados(dados / "vorsa.db", 40);
  json grupos = json::array();
  grupos.push_back(std::vector<std::string>(ids.begin(), ids.begin() + 20));
  grupos.push_back(std::vector<std::string>(ids.begin() + 20, ids.end()));
  const std::string caminhos = json{{"listaIds", grupos}}.dump();
  auto [g20, g40] = grafos(vorsa, raiz, dados, pasta, porta, ids, console);
  const std::string f20 = formulario(g20);
  const std::string f40 = formulario(g40);
  std::printf(
      "formulários: 20.000 nós %zu bytes (%zu ligações), 40.000 nós %zu bytes (%zu "
      "ligações)\n",
      f20.size(), g20["ligacao"].size(), f40.size(), g40["ligacao"].size());

  const fs::path ini = pasta / "mede.ini";
  apoio::escreveIniDasBases(ini, dados, pasta, kLimites);
  if (!soAnx) {
    std::printf("sequência:\n");
    apoio::ServidorVorsa s;
    s.inicia(vorsa, raiz, ini, porta, console);
    linha(s, "início");
    for (int i = 1; i <= 2; ++i) {
      Resultado r = apoio::posta(porta, "/vorsa/grafojson/caminhos/10/_", "application/json",
                                 caminhos, "127.0.0.2");
      linha(s, "busca de caminhos " + std::to_string(i), &r);
    }
    Resultado x = exporta(porta, "xlsx", f20, "127.0.0.3");
    linha(s, "XLSX de 20.000", &x);
    Resultado a = exporta(porta, "anx", f40, "127.0.0.3");
    linha(s, "ANX de 40.000", &a);
    for (int rodada = 1; rodada <= 3; ++rodada) {
      Resultado rx, ra;
      std::thread tx([&] { rx = exporta(porta, "xlsx", f20, "127.0.0.4"); });
      std::thread ta([&] { ra = exporta(porta, "anx", f20, "127.0.0.5"); });
      tx.join();
      ta.join();
      linha(s, "rodada " + std::to_string(rodada) + ": XLSX de 20.000", &rx);
      linha(s, "rodada " + std::to_string(rodada) + ": ANX de 20.000", &ra);
    }
    for (int t = 1; t <= espera; ++t) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      linha(s, std::to_string(t) + " s após a última resposta");
    }
    std::printf(
        "sequência: residente %.0f MiB (anônima %.0f, de arquivos %.0f) %d s após a "
        "última resposta, pico %.0f MiB\n",
        s.residenteMiB(), s.memoriaMiB("RssAnon"), s.memoriaMiB("RssFile"), espera, s.picoMiB());
  }
  {
    apoio::ServidorVorsa s;
    s.inicia(vorsa, raiz, ini, porta, console);
    const double inicio = s.picoMiB();
    Resultado a = exporta(porta, "anx", f40, "127.0.0.3");
    std::printf(
        "um ANX de 40.000 num servidor novo: %ld em %.1f s, %zu bytes, fnv1a %016llx, "
        "pico %.0f MiB (%.0f MiB ao iniciar)\n",
        a.status, a.segundos, a.corpo.size(), static_cast<unsigned long long>(fnv1a(a.corpo)),
        s.picoMiB(), inicio);
    if (!guarda.empty()) {
      std::ofstream(guarda, std::ios::binary) << a.corpo;
    }
  }
  curl_global_cleanup();
  return 0;
}
