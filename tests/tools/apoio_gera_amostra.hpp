#pragma once
// What the sample generator's tests share: one dump generated once per
// test process and read back whole, the temporary folder and the program
// runner of tests/apoio/, and the shapes of the registry's identifiers.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo.hpp"
#include "gera_amostra.hpp"
#include "leitor_dump.hpp"
#include "modelo.hpp"

namespace apoio_amostra {

namespace fs = std::filesystem;
using namespace gera_amostra;

using apoio::PastaTemporaria;

inline std::string bytesDe(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline Opcoes opcoes(const fs::path& saida, uint64_t n, uint64_t semente, unsigned tarefas = 0) {
  Opcoes o;
  o.saida = saida;
  o.estabelecimentos = n;
  o.semente = semente;
  o.tarefas = tarefas;
  return o;
}

// Kind of an archive by its name without digits and ".zip".
inline std::string tipoDoArquivo(const std::string& nome) {
  std::string t;
  for (char c : nome.substr(0, nome.find('.'))) {
    if (c < '0' || c > '9') {
      t.push_back(c);
    }
  }
  return t;
}

inline size_t camposDoTipo(const std::string& tipo) {
  static const std::map<std::string, size_t> kCampos = {
      {"Cnaes", 2},   {"Motivos", 2},       {"Municipios", 2}, {"Naturezas", 2},
      {"Paises", 2},  {"Qualificacoes", 2}, {"Empresas", 7},   {"Estabelecimentos", 30},
      {"Socios", 11}, {"Simples", 7}};
  return kCampos.at(tipo);
}

// One dump of 400 establishments (ten groups, one per numbered archive),
// generated once per test process and read back whole.
struct Dump {
  PastaTemporaria pasta;
  std::map<std::string, std::vector<std::vector<std::string>>> linhas;  // by kind

  Dump() {
    geraAmostra(opcoes(pasta.caminho(), 400, 7));
    for (const Arquivo& a : arquivosDoMes(DataReferencia{})) {
      auto membros = leitor::leZip(pasta.caminho() / a.nome);
      if (membros.size() != 1) {
        throw std::runtime_error(a.nome + ": esperado um membro");
      }
      leitor::Leitura l = leitor::leRegistros(membros[0].bytes);
      if (!l.erro.empty()) {
        throw std::runtime_error(a.nome + ": " + l.erro);
      }
      auto& v = linhas[tipoDoArquivo(a.nome)];
      v.insert(v.end(), l.registros.begin(), l.registros.end());
    }
  }
  const std::vector<std::vector<std::string>>& de(const std::string& tipo) const {
    return linhas.at(tipo);
  }
  std::set<std::string> codigos(const std::string& tipo) const {
    std::set<std::string> s;
    for (const auto& r : de(tipo)) {
      s.insert(r[0]);
    }
    return s;
  }
};

inline const Dump& dump() {
  static const Dump d;
  return d;
}

using apoio::roda;

inline apoio::Rodada rodaUnzipTeste(const fs::path& arquivo, const fs::path& saida) {
  return roda({"/usr/bin/unzip", "-tqq", arquivo.string()}, saida);
}

inline constexpr const char* kAlfanumericos = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Twelve digits or upper-case letters, then their two check digits.
inline bool cnpjValido(const std::string& c) {
  return c.size() == 14 && c.substr(0, 12).find_first_not_of(kAlfanumericos) == std::string::npos &&
         c.substr(12).find_first_not_of("0123456789") == std::string::npos &&
         digitosCnpj(c.substr(0, 12)) == c.substr(12);
}

inline bool temLetra(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

inline bool cpfMascarado(const std::string& c) {
  return c.size() == 11 && c.substr(0, 3) == "***" && c.substr(9) == "**" &&
         c.substr(3, 6).find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace apoio_amostra
