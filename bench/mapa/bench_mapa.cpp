// Cost of the map route (POST "mapa"), with the server's own HTTP layer on
// a free port of 127.0.0.1:
//   1. graphs of N empty nodes ({"no":[{},{},...]}), as a hostile client
//      posts them: seconds to the answer, its status, and the peak resident
//      memory of the process;
//   2. N company nodes in one town (markers nudged apart at its centroid):
//      seconds of the marker placement alone, markers per second, and the
//      ratio of the time of 2N to that of N (2 for linear work).
// Usage: bench_mapa [nós vazios...]   (default 100000 200000 1000000)
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "http/aplicacao.hpp"
#include "http/servidor.hpp"
#include "http/trava.hpp"
#include "modulos/busca/mapa/mapa.hpp"
#include "modulos/busca/mapa/rota.hpp"

namespace {

using Relogio = std::chrono::steady_clock;

double segundosDesde(Relogio::time_point t) {
  return std::chrono::duration<double>(Relogio::now() - t).count();
}

// Peak resident memory of the process (VmHWM), in MiB.
double picoMiB() {
  std::ifstream f("/proc/self/status");
  for (std::string l; std::getline(f, l);) {
    if (l.rfind("VmHWM:", 0) == 0) {
      return std::stod(l.substr(6)) / 1024.0;
    }
  }
  return 0;
}

size_t descarta(char*, size_t tamanho, size_t n, void* total) {
  *static_cast<size_t*>(total) += tamanho * n;
  return tamanho * n;
}

struct Resultado {
  long status = 0;
  size_t bytes = 0;
  double segundos = 0;
};

Resultado posta(unsigned porta, const std::string& corpo) {
  Resultado r;
  CURL* c = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(porta) + "/vorsa/mapa";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 600L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, descarta);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.bytes);
  curl_slist* h = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  h = curl_slist_append(h, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  const auto inicio = Relogio::now();
  if (curl_easy_perform(c) == CURLE_OK) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  }
  r.segundos = segundosDesde(inicio);
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  return r;
}

// "data=" and the graph, percent-encoded as a form sends it.
std::string formulario(const std::string& grafo) {
  char* e = curl_easy_escape(nullptr, grafo.data(), static_cast<int>(grafo.size()));
  std::string r = std::string("data=") + e;
  curl_free(e);
  return r;
}

std::string nosVazios(size_t n) {
  std::string g = "{\"no\":[";
  g.reserve(8 + 3 * n);
  for (size_t i = 0; i < n; ++i) {
    g += i ? ",{}" : "{}";
  }
  return g + "]}";
}

busca::json empresasNaCidade(size_t n) {
  busca::json nos = busca::json::array();
  for (size_t i = 0; i < n; ++i) {
    nos.push_back({{"id", "PJ_" + std::to_string(10000000000000 + i)},
                   {"descricao", "EMPRESA " + std::to_string(i)},
                   {"logradouro", "SQS 308 BLOCO A"},
                   {"municipio", "BRASILIA"},
                   {"uf", "DF"}});
  }
  return nos;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> casos;
  for (int i = 1; i < argc; ++i) {
    casos.push_back(std::stoul(argv[i]));
  }
  if (casos.empty()) {
    casos = {100000, 200000, 1000000};
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const busca::TabelaMunicipios dicMun = busca::carregaDicMun(
      std::string(VORSA_SOURCE_DIR) + "/vorsa/" + std::string(busca::kArquivoMunicipios));
  busca::ConfigMapa cfg;

  http::TravaBanco trava;
  http::Aplicacao app("/vorsa/", trava);
  app.defineTempoLimite(std::chrono::seconds(30));  // the server's default deadline
  app.registra(
      {{"mapa"}, {"POST"}, "serve_mapa", "", http::Trava::nao, [&](const http::Requisicao& r) {
         return busca::serve_mapa(r, 15, dicMun, cfg);
       }});
  http::Servidor servidor(app, "127.0.0.1", 0);

  std::printf("nós vazios      corpo (MB)   status   segundos   pico do processo (MiB)\n");
  for (size_t n : casos) {
    const std::string corpo = formulario(nosVazios(n));
    const Resultado r = posta(servidor.porta(), corpo);
    std::printf("%10zu %14.1f %8ld %10.3f %12.0f\n", n, static_cast<double>(corpo.size()) / 1e6,
                r.status, r.segundos, picoMiB());
  }

  std::printf("\nmarcadores numa cidade   segundos   marcadores/s   razão 2N/N\n");
  double anterior = 0;
  for (size_t n : {5000u, 10000u, 20000u, 40000u}) {
    const busca::json nos = empresasNaCidade(n);
    const auto inicio = Relogio::now();
    const std::vector<busca::Marcador> m = busca::marcadoresMapa(nos, 0, dicMun, cfg);
    const double s = segundosDesde(inicio);
    std::printf("%22zu %10.3f %14.0f %12s\n", m.size(), s, static_cast<double>(n) / s,
                anterior > 0 ? std::to_string(s / anterior).substr(0, 4).c_str() : "-");
    anterior = s;
  }
  const busca::json nos = empresasNaCidade(20000);
  const Resultado r = posta(servidor.porta(), formulario(busca::json{{"no", nos}}.dump()));
  std::printf("\nrota com 20000 marcadores numa cidade: status %ld, %.3f s, página de %.1f MB\n",
              r.status, r.segundos, static_cast<double>(r.bytes) / 1e6);
  std::printf("pico do processo: %.0f MiB\n", picoMiB());
  curl_global_cleanup();
  return 0;
}
