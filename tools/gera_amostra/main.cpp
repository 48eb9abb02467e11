// gera_amostra: writes a sample month of the registry dump (37 zip archives).
#include <iostream>

#include "gera_amostra.hpp"

// Turns the command line into options, announces the run, has geraAmostra write the archives and
// prints the totals it returns. The exit status tells the outcomes apart: 0 for success or help, 2
// for a bad command line, with the usage text on stderr, and 1 for an exception while sizing or
// writing.
int main(int argc, char** argv) {
  using namespace gera_amostra;
  std::vector<std::string> args(argv + 1, argv + argc);
  ResultadoArgumentos r = leArgumentos(args);
  if (r.ajuda) {
    std::cout << textoUso();
    return 0;
  }
  if (!r.opcoes) {
    std::cerr << "gera_amostra: " << r.erro << "\n" << textoUso();
    return 2;
  }
  const Opcoes& o = *r.opcoes;
  try {
    // Built just for its row counts, and inside the try because the constructor throws when the
    // establishment count is out of range.
    Modelo previa(o.estabelecimentos, o.semente, o.data);
    Totais t = previa.totais();
    uint64_t total = t.estabelecimentos + t.empresas + t.socios + t.simples;
    std::cout << "gera_amostra: " << o.estabelecimentos << " estabelecimentos em "
              << o.saida.string() << " (semente " << o.semente << ")" << std::endl;
    auto progresso = [&](uint64_t linhas) {
      if (total >= 200000) {
        std::cout << "gera_amostra: " << linhas << " de cerca de " << total << " linhas ("
                  << (linhas * 100 / total) << "%)" << std::endl;
      }
    };
    t = geraAmostra(o, progresso);
    std::cout << "gera_amostra: 37 arquivos em " << o.saida.string() << ": " << t.estabelecimentos
              << " estabelecimentos, " << t.empresas << " empresas, " << t.socios << " sócios, "
              << t.simples << " linhas do Simples" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "gera_amostra: erro: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
