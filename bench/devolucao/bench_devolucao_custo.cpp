// The cost of giving memory back, in this process with the server's own
// policy (http/memoria, the arenas bounded as the server bounds them):
//
//   1. a large request (the chart export of a graph document, decoded and
//      exported on a thread of its own, as a handler thread does): the
//      seconds of the request, the seconds of the trim after it, and the
//      anonymous resident memory before the request and after the trim;
//   2. two such requests at once, on two threads;
//   3. many small requests (a graph request's body decoded): whether any
//      trims, and the time the measure adds to each.
//
//   bench_devolucao_custo <grafo.json> [--pequenos N]
//
// The graph document is one that bench_devolucao writes into its work
// folder (grafo_40000.json).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http/memoria.hpp"
#include "modulos/i2/vorsa_i2.hpp"

namespace {

using json = nlohmann::ordered_json;
using Relogio = std::chrono::steady_clock;

double anonimaMiB() {
  std::ifstream s("/proc/self/status");
  for (std::string l; std::getline(s, l);) {
    if (l.rfind("RssAnon:", 0) == 0) {
      return std::stod(l.substr(8)) / 1024.0;
    }
  }
  return 0;
}

double ms(std::chrono::nanoseconds n) {
  return std::chrono::duration<double, std::milli>(n).count();
}

// One export as a handler thread runs it, measured by the process's policy.
std::size_t exporta(const std::string& texto) {
  const http::Devolucao::Pedido medida(http::devolucaoDoProcesso());
  return i2::jsonParai2(json::parse(texto)).size();
}

}  // namespace

int main(int argc, char** argv) {
  http::configuraMemoria();
  if (argc < 2) {
    std::cerr << "uso: bench_devolucao_custo <grafo.json> [--pequenos N]\n";
    return 2;
  }
  long pequenos = 200000;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--pequenos") {
      pequenos = std::stol(argv[i + 1]);
    }
  }
  std::ifstream f(argv[1]);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string texto = ss.str();
  http::Devolucao& d = *http::devolucaoDoProcesso();

  for (int vezes = 1; vezes <= 2; ++vezes) {
    for (int rodada = 1; rodada <= 3; ++rodada) {
      const double antes = anonimaMiB();
      const std::size_t devolvidas = d.contagem().aposPedido;
      const auto inicio = Relogio::now();
      std::vector<std::thread> fios;
      std::vector<std::size_t> bytes(static_cast<std::size_t>(vezes));
      for (int i = 0; i < vezes; ++i) {
        fios.emplace_back([&, i] { bytes[static_cast<std::size_t>(i)] = exporta(texto); });
      }
      for (auto& t : fios) {
        t.join();
      }
      const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
      const http::Devolucao::Contagem c = d.contagem();
      std::printf(
          "%d exportação(ões) de %zu bytes de JSON ao mesmo tempo, rodada %d: %.2f s; "
          "devoluções após o pedido %zu, a última %.1f ms (a mais longa %.1f ms); anônima "
          "%.0f MiB antes, %.0f MiB depois\n",
          vezes, texto.size(), rodada, segundos, c.aposPedido - devolvidas, ms(c.ultima),
          ms(c.maisLonga), antes, anonimaMiB());
    }
  }

  // Small requests: a graph request's body of a few ids, decoded.
  const std::string corpo =
      R"({"listaIds":["PJ_11222333000181","PF_***444777**-JOAO DA SILVA","PE_EMPRESA"]})";
  auto pequeno = [&](http::Devolucao* devolucao) {
    const http::Devolucao::Pedido medida(devolucao);
    return json::parse(corpo).size();
  };
  std::size_t soma = 0;
  for (long i = 0; i < pequenos / 10; ++i) {
    soma += pequeno(nullptr);  // warm-up
  }
  const http::Devolucao::Contagem antes = d.contagem();
  auto t0 = Relogio::now();
  for (long i = 0; i < pequenos; ++i) {
    soma += pequeno(nullptr);
  }
  auto t1 = Relogio::now();
  for (long i = 0; i < pequenos; ++i) {
    soma += pequeno(&d);
  }
  auto t2 = Relogio::now();
  const http::Devolucao::Contagem depois = d.contagem();
  const double sem = std::chrono::duration<double, std::nano>(t1 - t0).count() / pequenos;
  const double com = std::chrono::duration<double, std::nano>(t2 - t1).count() / pequenos;
  std::printf(
      "%ld pedidos pequenos: %.0f ns cada sem a medida, %.0f ns com ela (%.0f ns a mais); "
      "devoluções após o pedido %zu (%zu)\n",
      pequenos, sem, com, com - sem, depois.aposPedido - antes.aposPedido, soma % 2);
  return 0;
}
