// Runs of capitalised words, and where they are cut and split.
#include <algorithm>

#include "modulos/busca/reconhecedor/interno.hpp"

namespace busca::reconhecedor {

// Works in two passes: the loop builds each run and has processa label its parts into `achados`,
// in text order; then comEvidencias settles what is still "MISC", which needs the whole text read.
// A run begins and ends with a capital token, and the later steps rely on that. The limit counts
// characters, while the offsets returned are bytes.
std::vector<Entidade> Reconhecedor::entidades(std::string_view texto) const {
  if (unicode::tamanho(texto) > kTamanhoMaximoReconhecedor) {
    throw ErroModelo("texto maior que " + std::to_string(kTamanhoMaximoReconhecedor) +
                     " caracteres");
  }
  std::vector<Token> ts = tokens(texto);
  linhasEmCaixaAlta(ts);
  std::vector<Achado> achados;
  std::size_t k = 0;
  while (k < ts.size()) {
    if (!ts[k].capital) {
      ++k;
      continue;
    }
    Corrida corrida = {k};
    std::size_t j = k + 1;
    while (j < ts.size()) {
      if (ts[j].capital && !terminaFrase(ts, j)) {
        corrida.push_back(j++);
        continue;
      }
      std::size_t c = j;
      // Looks ahead over at most two connectors and keeps them only when a capital token follows,
      // so a run never ends in "de". "Banco do Brasil" gives entries 0, 1, 2; in "Banco do qual"
      // the run stays "Banco".
      while (c < ts.size() && c - j < 2 && conector(ts[c])) {
        ++c;
      }
      if (c > j && c < ts.size() && ts[c].capital) {
        for (std::size_t x = j; x <= c; ++x) {
          corrida.push_back(x);
        }
        j = c + 1;
        continue;
      }
      break;
    }
    processa(ts, corrida, achados);
    // `j` is at least k + 1, so the loop advances even when the run is one token. The token that
    // stopped the run is looked at again, as it may open the next one.
    k = j;
  }
  comEvidencias(ts, achados);
  std::vector<Entidade> r;
  r.reserve(achados.size());
  for (const Achado& a : achados) {
    Entidade e;
    e.inicio = ts[a.c.front()].ini;
    e.fim = ts[a.c.back()].fim;
    // The "." is one byte, so stepping back one leaves "Recicla Norte Ltda" without the full stop
    // of the sentence.
    if (fechaFrase(ts, a.c.back())) {
      --e.fim;
    }
    e.texto = std::string(texto.substr(e.inicio, e.fim - e.inicio));
    e.rotulo = a.rotulo;
    r.push_back(std::move(e));
  }
  return r;
}

// `n` is clamped, so asking for more entries than there are gives an empty run.
Corrida Reconhecedor::semInicio(const Corrida& c, std::size_t n) {
  return Corrida(c.begin() + static_cast<std::ptrdiff_t>(std::min(n, c.size())), c.end());
}

// Nothing is clamped here: callers must keep ini <= fim <= c.size().
Corrida Reconhecedor::trecho(const Corrida& c, std::size_t ini, std::size_t fim) {
  return Corrida(c.begin() + static_cast<std::ptrdiff_t>(ini),
                 c.begin() + static_cast<std::ptrdiff_t>(fim));
}

// Inside a run an entry that is not capital is a connector, since entidades adds no other kind.
std::size_t Reconhecedor::conectoresDesde(const std::vector<Token>& ts, const Corrida& c,
                                          std::size_t k) const {
  std::size_t n = 0;
  while (k + n < c.size() && !ts[c[k + n]].capital) {
    ++n;
  }
  return n;
}

// Grows the lower-case text of the start word by word and stops at the shortest listed body that
// has a connector and then a name after it. For "Conselho de Administração da Acme", if only the
// full body is listed, it matches at k = 2, one connector follows, and 4 is returned, the position
// of "Acme".
std::size_t Reconhecedor::generico(const std::vector<Token>& ts, const Corrida& c) const {
  std::string b;
  for (std::size_t k = 0; k + 1 < c.size(); ++k) {
    if (!b.empty()) {
      b += ' ';
    }
    b += ts[c[k]].baixo;
    if (ts[c[k]].capital && !ts[c[k + 1]].capital && d_.genericos.count(b) > 0) {
      std::size_t n = conectoresDesde(ts, c, k + 1);
      if (k + 1 + n < c.size()) {
        return k + 1 + n;
      }
    }
  }
  return 0;
}

// Each turn removes something from the front and starts over, so stacked openings ("O", then a
// title, then an internal body) go one after another. The run may end up empty with true returned,
// which processa checks for.
bool Reconhecedor::semAbertura(const std::vector<Token>& ts, Corrida& c, bool& depoisDeTitulo,
                               Cargo& cargo) const {
  // Words that start sentences leave the run, and so do titles, unless
  // the run names an organisation ("General Motors") or a place
  // ("Presidente Prudente").
  while (!c.empty()) {
    const Token& t = ts[c.front()];
    // A listed word in capitals stays, unless it is a single letter: `caixaAlta` needs two
    // letters, so "O" is still removed.
    if (!t.capital || (d_.naoEntidade.count(t.baixo) > 0 && !t.caixaAlta)) {
      c.erase(c.begin());
      continue;
    }
    if (ehTitulo(t) && c.size() > 1 && !lugar(baixoDe(ts, c))) {
      // "Secretário Municipal de", "CEO da": a role in what follows.
      std::size_t k = 1;
      while (k < c.size() && ts[c[k]].capital && d_.modificadoresTitulo.count(ts[c[k]].baixo)) {
        ++k;
      }
      if (k == c.size()) {
        return false;  // "Diretora Financeira": a title alone
      }
      if (k < c.size() && !ts[c[k]].capital) {
        cargo = d_.cargos.count(semPontoFinal(t.baixo)) > 0 ? Cargo::empresa : Cargo::outro;
        // "Secretário Municipal de Obras": k stops at 2, one connector is counted, and three
        // entries go, leaving "Obras" with the role in `cargo`. The flag is cleared because what
        // follows "de" is not the holder of the title.
        c = semInicio(c, k + conectoresDesde(ts, c, k));
        depoisDeTitulo = false;
        continue;
      }
      if (!organizacaoPorPista(ts, c)) {
        depoisDeTitulo = true;
        c.erase(c.begin());
        continue;
      }
    }
    if (std::size_t n = generico(ts, c)) {
      c = semInicio(c, n);
      continue;
    }
    break;
  }
  return true;
}

// Needs a run that is not empty, as it reads the front at once. The three cuts run in order, each
// on what the one before left.
void Reconhecedor::semPalavrasAntes(const std::vector<Token>& ts, Corrida& c) const {
  // "Sede do Banco X", "Concurso da Prefeitura de Y", "CONTRATAÇÃO DO
  // ESCRITÓRIO X": words that name no organisation, before one.
  const Token& cabeca = ts[c.front()];
  if (!pistaOrganizacao(cabeca) && !nomeProprio(cabeca) &&
      d_.organizacoes.count(cabeca.baixo) == 0 && !lugar(baixoDe(ts, c))) {
    for (std::size_t k = 1; k + 1 < c.size(); ++k) {
      const Token& t = ts[c[k + 1]];
      if (ts[c[k]].capital && pistaOrganizacao(ts[c[k]])) {
        break;  // "Superior Tribunal de Justiça"
      }
      if (!ts[c[k]].capital && !ehSeparador(ts[c[k]]) && t.capital &&
          (cabecaOrganizacao(t) || emLista(d_.introdutores, t.baixo) ||
           d_.organizacoes.count(t.baixo) > 0)) {
        c = semInicio(c, k + 1);
        break;
      }
    }
  }
  if (c.size() > 1 && ts[c[1]].capital && !cabecaOrganizacao(ts[c.front()]) &&
      emLista(d_.introdutores, ts[c.front()].baixo)) {
    // The word leaves the run but not `ts`, so a look at the tokens before the run still finds it.
    c.erase(c.begin());
  }
  // "secretário de Educação Júlio Lima", "Assinou Ana Lima": a word
  // before a given name, after "de" or at the start of a sentence.
  if (c.size() >= 3 && ts[c[1]].capital && nomeProprio(ts[c[1]]) && ts[c[2]].capital &&
      !nomeProprio(ts[c.front()]) && !pistaOrganizacao(ts[c.front()]) &&
      d_.organizacoes.count(ts[c.front()].baixo) == 0 && !lugar(baixoDe(ts, c)) &&
      !lugar(ts[c.front()].baixo) &&
      (!anterior(ts, c.front()) || (c.front() > 0 && ts[c.front() - 1].tipo == Tipo::palavra &&
                                    d_.conectores.count(ts[c.front() - 1].baixo) > 0))) {
    c.erase(c.begin());
  }
}

bool Reconhecedor::classificaPartes(const std::vector<Token>& ts, const Corrida& c,
                                    bool depoisDeTitulo, Cargo cargo,
                                    std::vector<Achado>& r) const {
  // "Maria e João", "Brasil e Argentina", "Banco X e Banco Y": one
  // entity each.
  Corrida parte;
  bool dividiu = false;
  for (std::size_t i : c) {
    if (ehSeparador(ts[i])) {
      dividiu = true;
      if (!parte.empty()) {
        classifica(ts, parte, depoisDeTitulo, cargo, r);
      }
      parte.clear();
      continue;
    }
    parte.push_back(i);
  }
  // Without the test of `dividiu`, an undivided run would be labelled here and again by processa.
  if (dividiu && !parte.empty()) {
    classifica(ts, parte, depoisDeTitulo, cargo, r);
  }
  return dividiu;
}

// The order matters: openings and titles go first, so that the cue tests on c.front() see the
// first word of the name and not "O" or "Diretor".
void Reconhecedor::processa(const std::vector<Token>& ts, Corrida c, std::vector<Achado>& r) const {
  bool depoisDeTitulo = false;
  Cargo cargo = Cargo::nenhum;
  if (!semAbertura(ts, c, depoisDeTitulo, cargo) || c.empty()) {
    return;
  }
  semPalavrasAntes(ts, c);
  // "em", "no", "na" join words only in a name with a legal form, or in
  // one headed by a cue with another after them ("Sindicato dos
  // Trabalhadores nas Indústrias Moveleiras", not "Banco Alfa no Rio").
  if (!formaJuridica(ts[c.back()])) {
    for (std::size_t k = 1; k + 1 < c.size(); ++k) {
      if (conectorOrganizacao(ts[c[k]]) &&
          !(cabecaOrganizacao(ts[c.front()]) && pistaOrganizacao(ts[c[k + 1]]) &&
            comPistaForaDeLugar(ts, semInicio(c, k + 1)))) {
        // Both halves go through all the steps again, so the right one can lose its own opening
        // words or split further. Each is shorter than `c`, which ends the recursion. "Banco Alfa
        // no Rio" splits at k = 2 into "Banco Alfa" and "Rio".
        processa(ts, trecho(c, 0, k), r);
        processa(ts, semInicio(c, k + 1), r);
        return;
      }
    }
  }
  // classificaPartes appends labels as it goes, so it must run only when a split is wanted; the &&
  // sees to that. "Secretaria de Obras e Serviços" passes none of the three tests and stays whole.
  if ((!organizacaoPorPista(ts, c) || duasOrganizacoes(ts, c) || verboNaCaixaAlta(ts, c)) &&
      classificaPartes(ts, c, depoisDeTitulo, cargo, r)) {
    return;
  }
  classifica(ts, c, depoisDeTitulo, cargo, r);
}

bool Reconhecedor::comPistaForaDeLugar(const std::vector<Token>& ts, const Corrida& c) const {
  if (c.empty() || lugar(baixoDe(ts, c))) {
    return false;
  }
  for (std::size_t i : c) {
    if (ts[i].capital && pistaOrganizacao(ts[i])) {
      return true;
    }
  }
  return false;
}

// The first separator decides, as the loop returns there. "Banco X e Banco Y" has two capital
// words and a head cue on each side, so it splits; a connector on the left, as in "Secretaria de
// Obras e Serviços", prevents it.
bool Reconhecedor::duasOrganizacoes(const std::vector<Token>& ts, const Corrida& c) const {
  for (std::size_t k = 1; k + 1 < c.size(); ++k) {
    if (!ehSeparador(ts[c[k]])) {
      continue;
    }
    if (!ts[c[k + 1]].capital) {
      return true;
    }
    Corrida esquerda = trecho(c, 0, k);
    Corrida direita = semInicio(c, k + 1);
    bool conectorAntes = false;
    for (std::size_t i : esquerda) {
      conectorAntes = conectorAntes || !ts[i].capital;
    }
    return !conectorAntes && cabecaOrganizacao(ts[c.front()]) &&
           cabecaOrganizacao(ts[direita.front()]) && palavras(ts, esquerda) >= 2 &&
           palavras(ts, direita) >= 2;
  }
  return false;
}

bool Reconhecedor::verboNaCaixaAlta(const std::vector<Token>& ts, const Corrida& c) const {
  // The size is tested before c.size() - 2 is used as an index, which would wrap around for a run
  // of one entry.
  if (!ts[c.front()].linhaAlta || c.size() < 3 || !ehSeparador(ts[c[c.size() - 2]])) {
    return false;
  }
  const Token& ultima = ts[c.back()];
  return !pistaOrganizacao(ultima) && !formaJuridica(ultima) &&
         organizacaoPorPista(ts, trecho(c, 0, c.size() - 2));
}

}  // namespace busca::reconhecedor
