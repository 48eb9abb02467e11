// Labels of runs that the rest of the text decides.
#include <algorithm>

#include "modulos/busca/reconhecedor/interno.hpp"

namespace busca::reconhecedor {

// The sets are filled once, from the labels that cues gave, and relabelled runs add nothing to
// them. Only "MISC" runs change, and the organisation test comes before the person test.
void Reconhecedor::comEvidencias(const std::vector<Token>& ts, std::vector<Achado>& achados) const {
  std::unordered_set<std::string> partesOrg;   // prefixes and suffixes of organisations
  std::unordered_set<std::string> sobrenomes;  // last words of persons
  std::unordered_set<std::string> prenomes;    // first words of persons
  std::unordered_set<std::string> palavrasDePessoas;
  for (const Achado& a : achados) {
    std::vector<std::size_t> ps;
    for (std::size_t i : a.c) {
      if (ts[i].capital) {
        ps.push_back(i);
      }
    }
    if (a.rotulo == "PER" && ps.size() >= 2) {
      sobrenomes.insert(ts[ps.back()].baixo);
      prenomes.insert(ts[ps.front()].baixo);
      for (std::size_t i : ps) {
        palavrasDePessoas.insert(ts[i].baixo);
      }
    }
    if (a.rotulo != "ORG" || ps.size() < 2) {
      continue;
    }
    // Word-aligned prefixes and suffixes, connectors kept inside; a word
    // alone only as the first ("Rodomar" of "Rodomar Logística").
    for (std::size_t k = 1; k < a.c.size(); ++k) {
      if (!ts[a.c[k]].capital || !ts[a.c[k - 1]].capital) {
        continue;
      }
      partesOrg.insert(baixoDe(ts, trecho(a.c, 0, k)));
      if (a.c.size() - k >= 2) {
        partesOrg.insert(baixoDe(ts, semInicio(a.c, k)));
      }
    }
  }
  // A label passes forward along a list within one turn, but backward only one item a turn. In "A,
  // B, C" with only C a person, B takes the label in the first turn and A in the second.
  for (int volta = 0; volta < 2; ++volta) {
    for (std::size_t x = 0; x < achados.size(); ++x) {
      Achado& a = achados[x];
      if (a.rotulo != "MISC") {
        continue;
      }
      const std::string baixo = baixoDe(ts, a.c);
      const std::size_t n = palavras(ts, a.c);
      const Token& primeiro = ts[a.c.front()];
      const Token& ultimo = ts[a.c.back()];
      if (partesOrg.count(baixo) > 0 && !lugar(baixo) &&
          (n >= 2 || parteSozinha(primeiro, palavrasDePessoas))) {
        a.rotulo = "ORG";
        continue;
      }
      // A single word never becomes a person here, even when it equals a known surname.
      if (n < 2 || lugar(baixo) || d_.vias.count(primeiro.baixo) > 0) {
        continue;
      }
      bool pessoa = (sobrenomes.count(ultimo.baixo) > 0 && ultimo.baixo.size() >= 3) ||
                    prenomes.count(primeiro.baixo) > 0;
      pessoa = pessoa || (x > 0 && achados[x - 1].rotulo == "PER" &&
                          emListaCom(ts, achados[x - 1].c.back(), a.c.front()));
      pessoa = pessoa || (x + 1 < achados.size() && achados[x + 1].rotulo == "PER" &&
                          emListaCom(ts, a.c.back(), achados[x + 1].c.front()));
      if (pessoa) {
        a.rotulo = "PER";
      }
    }
  }
}

// The length is in characters, so accents do not help a short word pass.
bool Reconhecedor::parteSozinha(const Token& t,
                                const std::unordered_set<std::string>& palavrasDePessoas) const {
  return t.tipo == Tipo::palavra && unicode::tamanho(t.baixo) >= 4 && !pistaOrganizacao(t) &&
         !formaJuridica(t) && d_.naoEntidade.count(t.baixo) == 0 && !nomeProprio(t) &&
         !ehTitulo(t) && !lugar(t.baixo) && palavrasDePessoas.count(t.baixo) == 0 && !t.digito;
}

bool Reconhecedor::emListaCom(const std::vector<Token>& ts, std::size_t a, std::size_t b) const {
  // The first test also keeps b - a from wrapping around. At most two tokens fit between, enough
  // for ", e"; adjacent runs make no list.
  if (b <= a + 1 || b - a > 3) {
    return false;
  }
  for (std::size_t k = a + 1; k < b; ++k) {
    const Token& t = ts[k];
    if (!(t.texto == "," || t.texto == ";" || t.baixo == "e" || t.baixo == "and")) {
      return false;
    }
  }
  return true;
}

}  // namespace busca::reconhecedor
