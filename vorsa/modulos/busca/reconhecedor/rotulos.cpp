// The label of a run, by its cues and the words around it.
#include <algorithm>

#include "modulos/busca/reconhecedor/interno.hpp"

namespace busca::reconhecedor {

void Reconhecedor::classifica(const std::vector<Token>& ts, Corrida c, bool depoisDeTitulo,
                              Cargo cargo, std::vector<Achado>& r) const {
  while (!c.empty() && !ts[c.back()].capital) {
    c.pop_back();
  }
  while (!c.empty() && !ts[c.front()].capital) {
    c.erase(c.begin());
  }
  if (c.empty()) {
    return;
  }
  const std::string baixo = baixoDe(ts, c);
  const Token* antes = anterior(ts, c.front());
  const Token& primeiro = ts[c.front()];
  const std::size_t n = palavras(ts, c);
  std::string rotulo = "MISC";
  bool posLugar = antes && d_.preposicoesLugar.count(antes->baixo) > 0;
  if (!posLugar && antes && c.front() >= 2) {
    const Token* antes2 = anterior(ts, c.front() - 1);
    posLugar = antes2 && d_.contextosLugar.count(antes2->baixo + " " + antes->baixo) > 0;
  }
  const bool posTitulo = depoisDeTitulo || (antes && ehTitulo(*antes));
  const bool nome = nomeProprio(primeiro);
  const bool sigla = n == 1 && primeiro.caixaAlta;
  // "3ª Vara Cível": a numbered name, whose number is part of it.
  if (d_.genericos.count(baixo) > 0 ||
      (c.front() > 0 && ts[c.front() - 1].tipo == Tipo::palavra && ts[c.front() - 1].digito)) {
    r.push_back({c, "MISC"});
    return;
  }
  // "diretor de Compras e Logística", "secretário de Educação": after a
  // title and "de" comes an area, unless an organisation is named.
  if (cargo == Cargo::nenhum && antes && !antes->capital && antes->baixo == "de" &&
      c.front() >= 2) {
    const Token* titulo = anterior(ts, c.front() - 1);
    if (titulo && !titulo->capital && ehTitulo(*titulo)) {
      cargo = Cargo::outro;
    }
  }
  if (cargo != Cargo::nenhum) {
    // What a role is held in: an organisation, or nothing ("Secretário
    // Municipal de Obras e Serviços Urbanos" is a title).
    if ((organizacaoPorPista(ts, c) &&
         (cabecaOrganizacao(primeiro) || formaJuridica(ts[c.back()]) ||
          d_.organizacoes.count(primeiro.baixo) > 0 || d_.organizacoes.count(baixo) > 0)) ||
        (cargo == Cargo::empresa && n == 1 && !lugar(baixo) && !primeiro.digito &&
         d_.siglasComuns.count(baixo) == 0 && !primeiro.linhaAlta)) {
      r.push_back({c, "ORG"});
    }
    return;
  }
  if (d_.vias.count(primeiro.baixo) > 0 && n >= 2) {
    rotulo = "LOC";
  } else if (organizacaoPorPista(ts, c)) {
    rotulo = "ORG";
  } else if (lugar(baixo)) {
    // The gazetteer wins over a given name ("cantinas de Bento
    // Gonçalves") unless the text says it is a person.
    rotulo = n >= 2 && !posLugar && (posTitulo || depoisVemPessoa(ts, c.back())) ? "PER" : "LOC";
  } else if (sigla) {
    // On a line in capitals every word looks like an acronym.
    rotulo =
        d_.siglasComuns.count(baixo) > 0 || primeiro.digito || primeiro.linhaAlta ? "MISC" : "ORG";
  } else if (posTitulo) {
    rotulo = "PER";
  } else if (introduzida(ts, c.front())) {
    rotulo = "ORG";
  } else if (nome) {
    rotulo = "PER";
  } else if (n >= 2 && (depoisVemPessoa(ts, c.back()) || rotuloAntes(ts, c.front()) ||
                        apostoDeTitulo(ts, c.front()))) {
    rotulo = "PER";
  }
  r.push_back({c, rotulo});
}

bool Reconhecedor::introduzida(const std::vector<Token>& ts, std::size_t ini) const {
  const Token* antes = anterior(ts, ini);
  if (!antes || antes->capital) {
    return false;
  }
  if (emLista(d_.introdutores, antes->baixo)) {
    return true;
  }
  // "diretor da X", not "diretor de Compras": "de" names an area.
  if (d_.conectores.count(antes->baixo) == 0 || antes->baixo == "de" || antes->baixo == "of" ||
      ini < 2) {
    return false;
  }
  const Token* cargo = anterior(ts, ini - 1);
  return cargo && !cargo->capital && d_.cargos.count(cargo->baixo) > 0;
}

bool Reconhecedor::depoisVemPessoa(const std::vector<Token>& ts, std::size_t ultimo) const {
  std::size_t k = ultimo + 1;
  if (k < ts.size() && ts[k].tipo == Tipo::palavra && d_.verbosFala.count(ts[k].baixo) > 0) {
    return true;
  }
  std::size_t pulos = 0;
  while (k < ts.size() && pulos < 2 &&
         (ts[k].tipo == Tipo::quebra || (ts[k].tipo == Tipo::sinal && separaAposto(ts[k].texto)))) {
    ++k;
    ++pulos;
  }
  if (pulos == 0 || k >= ts.size() || ts[k].tipo != Tipo::palavra) {
    return false;
  }
  // ", ex-diretor", ", diretor", ", o diretor"
  if (d_.naoEntidade.count(ts[k].baixo) > 0 && k + 1 < ts.size()) {
    ++k;
  }
  // "Autor:" on the next line labels another field.
  if (k + 1 < ts.size() && ts[k + 1].texto == ":") {
    return false;
  }
  return ehTitulo(ts[k]) || d_.apostosPessoa.count(ts[k].baixo) > 0;
}

bool Reconhecedor::apostoDeTitulo(const std::vector<Token>& ts, std::size_t ini) const {
  if (ini < 2 || ts[ini - 1].texto != ",") {
    return false;
  }
  for (std::size_t k = ini - 1, vistas = 0; k > 0 && vistas < 5; --k) {
    const Token& t = ts[k - 1];
    if (t.tipo == Tipo::quebra ||
        (t.tipo == Tipo::sinal && (fimDeFrase(t.texto) || t.texto == ","))) {
      return false;
    }
    if (t.tipo != Tipo::palavra) {
      continue;
    }
    if (ehTitulo(t)) {
      return true;
    }
    ++vistas;
  }
  return false;
}

bool Reconhecedor::rotuloAntes(const std::vector<Token>& ts, std::size_t ini) const {
  std::size_t k = ini;
  std::size_t pulos = 0;
  while (k > 0 && pulos < 2 &&
         (ts[k - 1].tipo == Tipo::quebra ||
          (ts[k - 1].tipo == Tipo::sinal && ts[k - 1].texto == ":"))) {
    --k;
    ++pulos;
  }
  if (pulos == 0 || k == 0 || !ehTitulo(ts[k - 1])) {
    return false;
  }
  // The title is the whole line or follows only a line end.
  return k < 2 || ts[k - 2].tipo == Tipo::quebra || ts[k - 2].tipo == Tipo::sinal;
}

}  // namespace busca::reconhecedor
