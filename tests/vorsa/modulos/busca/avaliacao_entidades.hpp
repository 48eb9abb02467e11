#pragma once
// The hand-labelled sentences of tests/fixtures/entidades and the measure of
// a recogniser over them: precision and recall per label (PER, ORG, LOC), an
// entity counting as found only with the same span and the same label.
// Shared by the recogniser's tests and its benchmark.
//
// Also the annotated pages of tests/fixtures/paginas_entidades and the
// measure of the keywords that the keyword module gives for them.
//
//   Line:   "O ministro [PER Fernando Haddad] falou no [ORG Senado]."
//   Text:   "O ministro Fernando Haddad falou no Senado."
//   Gold:   {11, 26, PER}, {36, 42, ORG}
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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

// The text without its markers `abre`LABEL text`fecha`, and the marked
// entities with their offsets in it. Throws for a marker left open.
inline Frase tiraMarcas(std::string_view marcado, std::string_view abre, std::string_view fecha,
                        const std::string& origem) {
  Frase fr;
  std::size_t i = 0;
  while (i < marcado.size()) {
    const std::size_t ini = marcado.find(abre, i);
    if (ini == std::string_view::npos) {
      fr.texto.append(marcado.substr(i));
      break;
    }
    fr.texto.append(marcado.substr(i, ini - i));
    const std::size_t sp = marcado.find(' ', ini);
    const std::size_t fim = marcado.find(fecha, ini);
    if (sp == std::string_view::npos || fim == std::string_view::npos || sp > fim) {
      throw std::runtime_error(origem + ": marcação inválida perto de " +
                               std::string(marcado.substr(ini, 40)));
    }
    busca::Entidade e;
    e.rotulo = std::string(marcado.substr(ini + abre.size(), sp - ini - abre.size()));
    e.texto = std::string(marcado.substr(sp + 1, fim - sp - 1));
    e.inicio = fr.texto.size();
    fr.texto += e.texto;
    e.fim = fr.texto.size();
    fr.ouro.push_back(std::move(e));
    i = fim + fecha.size();
  }
  return fr;
}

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
    r.push_back(tiraMarcas(linha, "[", "]", caminho));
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

// One annotated page: a web page (or the text of a PDF) in which each name
// that an analyst would pick as a keyword is written "[[PER Ana Lima]]" or
// "[[ORG Acme Ltda]]". The markers are taken out of `conteudo`; `ouro`
// keeps the names, with their offsets in `conteudo`.
struct Pagina {
  std::string arquivo;   // "07_decisao_judicial.html"
  std::string tipo;      // "decisao_judicial": the name without number and extension
  std::string conjunto;  // "ajuste" (odd number) or "reserva" (even number)
  std::string conteudo;
  std::vector<busca::Entidade> ouro;
};

// The pages are numbered; the odd ones tune the recogniser, the even ones are
// held out and only measured.
inline std::string conjuntoDaPagina(int numero) { return numero % 2 == 1 ? "ajuste" : "reserva"; }

inline Pagina lePagina(const std::filesystem::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    throw std::runtime_error(caminho.string() + ": não encontrado");
  }
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string bruto = ss.str();
  Pagina p;
  p.arquivo = caminho.filename().string();
  const std::string base = caminho.stem().string();
  const std::size_t sep = base.find('_');
  if (sep == std::string::npos || sep == 0) {
    throw std::runtime_error(caminho.string() + ": nome sem número e tipo");
  }
  p.tipo = base.substr(sep + 1);
  p.conjunto = conjuntoDaPagina(std::stoi(base.substr(0, sep)));
  Frase fr = tiraMarcas(bruto, "[[", "]]", caminho.string());
  p.conteudo = std::move(fr.texto);
  p.ouro = std::move(fr.ouro);
  return p;
}

// Every page of the folder, in the order of their file names.
inline std::vector<Pagina> lePaginas(const std::filesystem::path& pasta) {
  std::vector<std::filesystem::path> arquivos;
  for (const auto& e : std::filesystem::directory_iterator(pasta)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".html" || ext == ".txt")) {
      arquivos.push_back(e.path());
    }
  }
  std::sort(arquivos.begin(), arquivos.end());
  std::vector<Pagina> r;
  for (const auto& a : arquivos) {
    r.push_back(lePagina(a));
  }
  return r;
}

// Keywords against the distinct names of a page's gold: a keyword counts as
// right only when it is one of them, exactly. Gold names that the keyword
// filters refuse whatever the recogniser does (an ordinary word of the word
// lists, "CADE") are left out and counted apart.
struct MedidaPalavras {
  std::size_t acertos = 0;
  std::size_t previstas = 0;
  std::size_t ouro = 0;
  std::size_t recusadas = 0;          // gold names the filters refuse
  std::vector<std::string> falsas;    // keywords that are no gold name
  std::vector<std::string> perdidas;  // gold names that are no keyword
  double precisao() const { return previstas ? double(acertos) / double(previstas) : 1.0; }
  double revocacao() const { return ouro ? double(acertos) / double(ouro) : 1.0; }
  double f1() const {
    const double p = precisao();
    const double r = revocacao();
    return p + r > 0 ? 2 * p * r / (p + r) : 0.0;
  }
  void soma(const MedidaPalavras& m) {
    acertos += m.acertos;
    previstas += m.previstas;
    ouro += m.ouro;
    recusadas += m.recusadas;
  }
};

// `aceita` tells whether the filters keep a gold entity.
template <class Aceita>
MedidaPalavras medePalavras(const std::vector<std::string>& palavras, const Pagina& p,
                            Aceita aceita) {
  std::set<std::string> ouro;
  std::set<std::string> recusadas;
  for (const busca::Entidade& e : p.ouro) {
    (aceita(e) ? ouro : recusadas).insert(e.texto);
  }
  MedidaPalavras m;
  m.recusadas = recusadas.size();
  m.ouro = ouro.size();
  std::set<std::string> vistas;
  for (const std::string& t : palavras) {
    if (!vistas.insert(t).second) {
      continue;
    }
    ++m.previstas;
    if (ouro.count(t)) {
      ++m.acertos;
    } else if (!recusadas.count(t)) {
      m.falsas.push_back(t);
    }
  }
  for (const std::string& o : ouro) {
    if (!vistas.count(o)) {
      m.perdidas.push_back(o);
    }
  }
  return m;
}

}  // namespace avaliacao
