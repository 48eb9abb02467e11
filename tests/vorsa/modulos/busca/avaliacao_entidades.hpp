#pragma once
// The hand-labelled sentences of tests/fixtures/entidades and the measure of
// a recogniser over them: precision and recall per label (PER, ORG, LOC), an
// entity counting as found only with the same span and the same label.
// Shared by the recogniser's tests and its benchmark.
//
//   Line:   "O ministro [PER Fernando Haddad] falou no [ORG Senado]."
//   Text:   "O ministro Fernando Haddad falou no Senado."
//   Gold:   {11, 26, PER}, {36, 42, ORG}
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "modulos/busca/vorsa_palavras.hpp"

namespace avaliacao {

inline const std::vector<std::string> kRotulos = {"PER", "ORG", "LOC"};

struct Frase {
  std::string texto;
  std::vector<busca::Entidade> ouro;
};

inline std::vector<Frase> leFrases(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    throw std::runtime_error(caminho + ": não encontrado");
  }
  std::vector<Frase> r;
  std::string linha;
  while (std::getline(f, linha)) {
    if (linha.empty() || linha[0] == '#') {
      continue;
    }
    Frase fr;
    std::size_t i = 0;
    while (i < linha.size()) {
      if (linha[i] != '[') {
        fr.texto += linha[i++];
        continue;
      }
      std::size_t sp = linha.find(' ', i);
      std::size_t fim = linha.find(']', i);
      if (sp == std::string::npos || fim == std::string::npos || sp > fim) {
        throw std::runtime_error(caminho + ": marcação inválida: " + linha);
      }
      busca::Entidade e;
      e.rotulo = linha.substr(i + 1, sp - i - 1);
      e.texto = linha.substr(sp + 1, fim - sp - 1);
      e.inicio = fr.texto.size();
      fr.texto += e.texto;
      e.fim = fr.texto.size();
      fr.ouro.push_back(std::move(e));
      i = fim + 1;
    }
    r.push_back(std::move(fr));
  }
  return r;
}

struct Medida {
  std::size_t acertos = 0;
  std::size_t previstas = 0;
  std::size_t ouro = 0;
  double precisao() const { return previstas ? double(acertos) / double(previstas) : 1.0; }
  double revocacao() const { return ouro ? double(acertos) / double(ouro) : 1.0; }
};

struct Erro {
  std::string frase;
  std::string tipo;  // "falso" (found, not gold) or "perdido" (gold, not found)
  busca::Entidade entidade;
};

inline std::map<std::string, Medida> mede(const busca::ModeloEntidades& m,
                                          const std::vector<Frase>& frases,
                                          std::vector<Erro>* erros = nullptr) {
  std::map<std::string, Medida> r;
  auto chave = [](const busca::Entidade& e) { return std::tuple(e.inicio, e.fim, e.rotulo); };
  for (const Frase& f : frases) {
    std::vector<busca::Entidade> achadas;
    for (busca::Entidade& e : m.entidades(f.texto)) {
      if (r.count(e.rotulo) || e.rotulo == "PER" || e.rotulo == "ORG" || e.rotulo == "LOC") {
        achadas.push_back(std::move(e));
      }
    }
    for (const busca::Entidade& e : achadas) {
      ++r[e.rotulo].previstas;
      bool certo = false;
      for (const busca::Entidade& o : f.ouro) {
        certo = certo || chave(o) == chave(e);
      }
      r[e.rotulo].acertos += certo ? 1 : 0;
      if (!certo && erros) {
        erros->push_back({f.texto, "falso", e});
      }
    }
    for (const busca::Entidade& o : f.ouro) {
      ++r[o.rotulo].ouro;
      bool achou = false;
      for (const busca::Entidade& e : achadas) {
        achou = achou || chave(o) == chave(e);
      }
      if (!achou && erros) {
        erros->push_back({f.texto, "perdido", o});
      }
    }
  }
  return r;
}

}  // namespace avaliacao
