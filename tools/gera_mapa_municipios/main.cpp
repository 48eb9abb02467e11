// gera_mapa_municipios: writes the centroid table of the server's address map.
//
//   gera_mapa_municipios [--municipios CSV] [--registro ARQUIVO] [--saida JSON]
//
// Run from the repository's root, the defaults read
// tools/gera_amostra/dados/municipios.csv and write
// vorsa/modulos/busca/mapa_municipios_lat_long.json (the committed file).
// --registro names a dump's municipality table (Municipios.zip or its member)
// whose names replace the generator's spelling, joined on the SIAFI code.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "mapa_municipios.hpp"

namespace {

constexpr const char* kUso =
    "uso: gera_mapa_municipios [--municipios CSV] [--registro ARQUIVO] [--saida JSON]\n"
    "  --municipios  tabela de municípios com coordenadas\n"
    "                (padrão: tools/gera_amostra/dados/municipios.csv)\n"
    "  --registro    tabela de municípios de um dump do registro (Municipios.zip ou\n"
    "                o seu membro): os nomes vêm dela, unidos pelo código SIAFI\n"
    "  --saida       arquivo escrito\n"
    "                (padrão: vorsa/modulos/busca/mapa_municipios_lat_long.json)\n";

std::string leArquivo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) {
    throw std::runtime_error(p.string() + ": não abre");
  }
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Writes under a work name and renames, so a reader never sees half a file.
void escreveArquivo(const std::filesystem::path& p, const std::string& texto) {
  std::filesystem::path novo = p;
  novo += ".novo";
  {
    std::ofstream f(novo, std::ios::binary | std::ios::trunc);
    f << texto;
    f.close();
    if (!f) {
      throw std::runtime_error(novo.string() + ": não foi possível escrever");
    }
  }
  std::filesystem::rename(novo, p);
}

}  // namespace

int main(int argc, char** argv) {
  std::string csv = "tools/gera_amostra/dados/municipios.csv";
  std::string saida = "vorsa/modulos/busca/mapa_municipios_lat_long.json";
  std::string registro;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--ajuda" || a == "-h" || a == "--help") {
      std::cout << kUso;
      return 0;
    }
    if ((a == "--municipios" || a == "--registro" || a == "--saida") && i + 1 < argc) {
      std::string& destino = a == "--municipios" ? csv : a == "--registro" ? registro : saida;
      destino = argv[++i];
      continue;
    }
    std::cerr << "gera_mapa_municipios: argumento inesperado: " << a << "\n" << kUso;
    return 2;
  }
  try {
    std::optional<std::map<std::string, std::string>> nomes;
    if (!registro.empty()) {
      nomes =
          gera_mapa_municipios::leTabelaRegistro(gera_mapa_municipios::leArquivoRegistro(registro));
    }
    auto t = gera_mapa_municipios::geraTabela(leArquivo(csv), nomes);
    for (const auto& aviso : t.avisos) {
      std::cerr << "gera_mapa_municipios: aviso: " << aviso << "\n";
    }
    escreveArquivo(saida, t.json);
    std::cout << "gera_mapa_municipios: " << t.entradas << " municípios em " << saida << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "gera_mapa_municipios: erro: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
