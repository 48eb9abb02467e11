// Prints how many rows per second the sample dump generator makes: first the
// rows alone on one thread (no compression, no disk), then the whole dump
// written into a temporary folder with T threads, and the ratio of the two.
//   bench_gera_amostra [estabelecimentos (default 500000)] [tarefas (default 3)]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gera_amostra.hpp"

namespace fs = std::filesystem;
using namespace gera_amostra;
using Relogio = std::chrono::steady_clock;

namespace {

double segundosDesde(Relogio::time_point t0) {
  return std::chrono::duration<double>(Relogio::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500000;
  unsigned tarefas = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 3;
  if (n == 0 || n > Modelo::kMaxEstabelecimentos || tarefas == 0 || tarefas > 64) {
    std::fprintf(stderr, "uso: bench_gera_amostra [estabelecimentos] [tarefas]\n");
    return 2;
  }
  DataReferencia data;
  Modelo modelo(n, 1, data);

  // 1. Rows alone.
  auto t0 = Relogio::now();
  uint64_t linhas = 0, bytes = 0;
  for (const Arquivo& a : arquivosDoMes(data)) {
    linhas += produzMembro(modelo, a, [&](std::string_view bloco) { bytes += bloco.size(); });
  }
  double sLinhas = segundosDesde(t0);

  // 2. The whole dump on disk.
  std::string molde = (fs::temp_directory_path() / "bench_gera_amostra_XXXXXX").string();
  if (!mkdtemp(molde.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::path pasta = molde;
  Opcoes o;
  o.saida = pasta;
  o.estabelecimentos = n;
  o.semente = 1;
  o.tarefas = tarefas;
  auto t1 = Relogio::now();
  try {
    geraAmostra(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_gera_amostra: %s\n", e.what());
    fs::remove_all(pasta);
    return 1;
  }
  double sDump = segundosDesde(t1);
  uintmax_t tamanho = 0;
  for (const auto& e : fs::directory_iterator(pasta)) {
    tamanho += e.file_size();
  }
  fs::remove_all(pasta);

  std::printf("estabelecimentos: %llu, linhas: %llu, texto: %.1f MB, zips: %.1f MB\n",
              static_cast<unsigned long long>(n), static_cast<unsigned long long>(linhas),
              bytes / 1e6, static_cast<double>(tamanho) / 1e6);
  std::printf("linhas sozinhas (1 thread):      %10.0f linhas/s  %7.1f MB/s\n", linhas / sLinhas,
              bytes / 1e6 / sLinhas);
  std::printf("dump completo (%2u threads):      %10.0f linhas/s  %7.1f MB/s\n", tarefas,
              linhas / sDump, bytes / 1e6 / sDump);
  std::printf("razão dump/linhas:               %10.2f\n", sLinhas / sDump);
  return 0;
}
