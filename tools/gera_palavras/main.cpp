// gera_palavras: the data files of the server's keyword module.
//   gera_palavras palavras <brazilian> <pt_BR.aff> <pt_BR.dic> <pasta>
//   gera_palavras lugares <municipios.csv> <pasta>
// The build runs `palavras` into <build>/vorsa/modulos/busca/; `lugares`,
// whose file is committed, is run by hand (see CMakeLists.txt).
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "listas.hpp"

namespace {

std::string le(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    throw std::runtime_error(caminho + ": não encontrado");
  }
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

int run(int argc, char** argv) {
  std::string modo = argc > 1 ? argv[1] : "";
  if (modo == "palavras" && argc == 6) {
    gera_palavras::Listas l = gera_palavras::geraListas(le(argv[2]), le(argv[3]), le(argv[4]));
    std::string pasta = argv[5];
    gera_palavras::gravaLinhas(pasta + "/palavras.txt", l.palavras);
    gera_palavras::gravaLinhas(pasta + "/palavras_conjugacoes.txt", l.conjugacoes);
    std::cout << "gera_palavras: " << l.palavras.size() << " palavras, " << l.conjugacoes.size()
              << " formas verbais\n";
    return 0;
  }
  if (modo == "lugares" && argc == 4) {
    auto l = gera_palavras::geraLugares(le(argv[2]));
    gera_palavras::gravaLinhas(std::string(argv[3]) + "/lugares.txt", l);
    std::cout << "gera_palavras: " << l.size() << " lugares\n";
    return 0;
  }
  std::cerr << "uso: gera_palavras palavras <brazilian> <pt_BR.aff> <pt_BR.dic> <pasta>\n"
               "     gera_palavras lugares <municipios.csv> <pasta>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "gera_palavras: " << e.what() << "\n";
    return 1;
  }
}
