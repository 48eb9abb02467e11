#include "reconhecedor.hpp"

#include <fstream>
#include <map>
#include <sstream>

#include "unicode.hpp"

namespace busca {

namespace fs = std::filesystem;

namespace {

enum class Tipo { palavra, sinal, quebra };

struct Token {
  Tipo tipo = Tipo::sinal;
  std::size_t ini = 0;  // byte offsets
  std::size_t fim = 0;
  std::string texto;
  std::string baixo;       // lower case
  bool capital = false;    // begins with an upper-case letter
  bool caixaAlta = false;  // two or more letters, none lower case
};

bool continuaPalavra(char32_t c) { return unicode::letraOuNumero(c) || unicode::marca(c); }

bool ligaPalavra(char32_t c) { return c == U'-' || c == U'\'' || c == U'\u2019'; }

bool fimDeFrase(std::string_view s) {
  return s == "." || s == "!" || s == "?" || s == ":" || s == ";" || s == "\u2026" ||
         s == "\u2022" || s == "|";
}

bool abreCitacao(std::string_view s) {
  return s == "\"" || s == "\u201C" || s == "\u2018" || s == "(" || s == "[" || s == "\u00AB" ||
         s == "'" || s == "\u2014" || s == "\u2013" || s == "-";
}

class Reconhecedor : public ModeloEntidades {
 public:
  explicit Reconhecedor(DadosModelo d) : d_(std::move(d)) {}

  std::vector<Entidade> entidades(std::string_view texto) const override {
    if (unicode::tamanho(texto) > kTamanhoMaximoReconhecedor) {
      throw ErroModelo("texto maior que " + std::to_string(kTamanhoMaximoReconhecedor) +
                       " caracteres");
    }
    std::vector<Token> ts = tokens(texto);
    std::vector<Entidade> r;
    std::size_t k = 0;
    while (k < ts.size()) {
      if (!ts[k].capital) {
        ++k;
        continue;
      }
      std::vector<std::size_t> corrida = {k};
      std::size_t j = k + 1;
      while (j < ts.size()) {
        if (ts[j].capital && !terminaFrase(ts, j)) {
          corrida.push_back(j++);
          continue;
        }
        std::size_t c = j;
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
      processa(texto, ts, corrida, r);
      k = j;
    }
    return r;
  }

 private:
  bool conector(const Token& t) const {
    if (t.tipo == Tipo::quebra || t.capital) {
      return false;
    }
    return d_.conectores.count(t.baixo) > 0;
  }

  // True when a name cannot go on into token j: the word before it is a
  // legal form with its "." ("Ltda.", "S.A."), the end of a name.
  bool terminaFrase(const std::vector<Token>& ts, std::size_t j) const {
    const std::string& b = ts[j - 1].baixo;
    if (!b.ends_with('.')) {
      return false;
    }
    return d_.formasJuridicas.count(b) > 0 ||
           d_.formasJuridicas.count(b.substr(0, b.size() - 1)) > 0;
  }

  std::vector<Token> tokens(std::string_view texto) const {
    std::vector<unicode::CodePoint> cps = unicode::codePoints(texto);
    std::vector<Token> ts;
    std::size_t i = 0;
    const std::size_t n = cps.size();
    while (i < n) {
      char32_t c = cps[i].c;
      if (c == U'\n' || c == U'\r' || c == U'\t' || c == U'\u2028' || c == U'\u2029' ||
          c == U'\f' || c == U'\v') {
        Token t;
        t.tipo = Tipo::quebra;
        t.ini = cps[i].ini;
        t.fim = cps[i].fim;
        ts.push_back(std::move(t));
        ++i;
        continue;
      }
      if (unicode::espaco(c)) {
        ++i;
        continue;
      }
      if (!unicode::letraOuNumero(c)) {
        Token t;
        t.tipo = Tipo::sinal;
        t.ini = cps[i].ini;
        t.fim = cps[i].fim;
        t.texto = std::string(texto.substr(t.ini, t.fim - t.ini));
        t.baixo = t.texto;
        ts.push_back(std::move(t));
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      while (j < n) {
        if (continuaPalavra(cps[j].c)) {
          ++j;
        } else if (ligaPalavra(cps[j].c) && j + 1 < n && unicode::letraOuNumero(cps[j + 1].c)) {
          j += 2;
        } else {
          break;
        }
      }
      // "Apple's": the possessive is a word of its own.
      if (j - i > 2 && (cps[j - 2].c == U'\'' || cps[j - 2].c == U'\u2019') &&
          (cps[j - 1].c == U's' || cps[j - 1].c == U'S')) {
        j -= 2;
      }
      std::size_t letras = j - i;
      // "S/A": one word.
      if (letras == 1 && j + 1 < n && cps[j].c == U'/' && unicode::letra(cps[j + 1].c) &&
          (j + 2 >= n || !unicode::letraOuNumero(cps[j + 2].c))) {
        j += 2;
      }
      Token t;
      t.tipo = Tipo::palavra;
      t.ini = cps[i].ini;
      t.fim = cps[j - 1].fim;
      std::string_view bruto = texto.substr(t.ini, t.fim - t.ini);
      t.baixo = unicode::minusculas(bruto);
      // An initial ("B.") or an abbreviation ("Sr.", "Ltda.") keeps its ".".
      if (j < n && cps[j].c == U'.' &&
          ((letras == 1 && unicode::maiuscula(cps[i].c)) || d_.abreviaturas.count(t.baixo) > 0)) {
        t.fim = cps[j].fim;
        ++j;
        // "S.A.": one word.
        while (j + 1 < n && unicode::letra(cps[j].c) && unicode::maiuscula(cps[j].c) &&
               cps[j + 1].c == U'.' && (j + 2 >= n || !unicode::letraOuNumero(cps[j + 2].c))) {
          t.fim = cps[j + 1].fim;
          j += 2;
        }
      }
      t.texto = std::string(texto.substr(t.ini, t.fim - t.ini));
      t.baixo = unicode::minusculas(t.texto);
      t.capital = unicode::maiuscula(cps[i].c);
      std::size_t nLetras = 0;
      bool algumaMinuscula = false;
      for (std::size_t x = i; x < j; ++x) {
        if (unicode::letra(cps[x].c)) {
          ++nLetras;
          algumaMinuscula = algumaMinuscula || !unicode::maiuscula(cps[x].c);
        }
      }
      t.caixaAlta = nLetras >= 2 && !algumaMinuscula;
      ts.push_back(std::move(t));
      i = j;
    }
    return ts;
  }

  // The palavra before token k, skipping opening quotes; nullptr at the
  // start of a sentence or a line.
  const Token* anterior(const std::vector<Token>& ts, std::size_t k) const {
    while (k > 0) {
      const Token& t = ts[k - 1];
      if (t.tipo == Tipo::palavra) {
        return &t;
      }
      if (t.tipo == Tipo::quebra || fimDeFrase(t.texto) || !abreCitacao(t.texto)) {
        return nullptr;
      }
      --k;
    }
    return nullptr;
  }

  bool ehTitulo(const Token& t) const {
    std::string b = t.baixo;
    if (b.ends_with('.')) {
      b.pop_back();
    }
    return d_.titulos.count(b) > 0;
  }

  bool ehSeparador(const Token& t) const {
    return t.tipo != Tipo::quebra && !t.capital &&
           (t.baixo == "e" || t.baixo == "and" || t.baixo == "&");
  }

  std::string textoDe(std::string_view texto, const std::vector<Token>& ts,
                      const std::vector<std::size_t>& c) const {
    return std::string(texto.substr(ts[c.front()].ini, ts[c.back()].fim - ts[c.front()].ini));
  }

  std::string baixoDe(const std::vector<Token>& ts, const std::vector<std::size_t>& c) const {
    std::string r;
    for (std::size_t i : c) {
      if (!r.empty()) {
        r += ' ';
      }
      r += ts[i].baixo;
    }
    return r;
  }

  // A cue word of organisations, also as the first part of a hyphenated
  // word ("Controladoria-Geral").
  bool pistaOrganizacao(const Token& t) const {
    if (d_.organizacao.count(t.baixo) > 0) {
      return true;
    }
    auto h = t.baixo.find('-');
    return h != std::string::npos && d_.organizacao.count(t.baixo.substr(0, h)) > 0;
  }

  bool organizacaoPorPista(const std::vector<Token>& ts, const std::vector<std::size_t>& c,
                           const std::string& baixo) const {
    if (d_.organizacoes.count(baixo) > 0) {
      return true;
    }
    std::size_t palavras = 0;
    bool pista = false;
    for (std::size_t i : c) {
      if (ts[i].capital) {
        ++palavras;
        pista = pista || pistaOrganizacao(ts[i]);
      }
    }
    // "Itaú Unibanco", "Google Brasil": a known organisation begins the name.
    if (palavras >= 2 && d_.organizacoes.count(ts[c.front()].baixo) > 0) {
      return true;
    }
    std::string ultima = ts[c.back()].baixo;
    bool forma = palavras >= 2 && (d_.formasJuridicas.count(ultima) > 0 ||
                                   (ultima.ends_with('.') && d_.formasJuridicas.count(ultima.substr(
                                                                 0, ultima.size() - 1)) > 0));
    return forma || (pista && palavras >= 2);
  }

  void processa(std::string_view texto, const std::vector<Token>& ts, std::vector<std::size_t> c,
                std::vector<Entidade>& r) const {
    bool depoisDeTitulo = false;
    // Words that start sentences leave the run, and so do titles, unless
    // the run names an organisation ("General Motors") or a place
    // ("Presidente Prudente").
    while (!c.empty()) {
      const Token& t = ts[c.front()];
      bool comum = d_.naoEntidade.count(t.baixo) > 0 && !t.caixaAlta;
      bool titulo = !comum && ehTitulo(t) && c.size() > 1 &&
                    d_.lugares.count(baixoDe(ts, c)) == 0 &&
                    !organizacaoPorPista(ts, c, baixoDe(ts, c));
      if (!(comum || titulo || !t.capital)) {
        break;
      }
      depoisDeTitulo = depoisDeTitulo || titulo;
      c.erase(c.begin());
    }
    if (c.empty()) {
      return;
    }
    const std::string baixo = baixoDe(ts, c);
    if (!organizacaoPorPista(ts, c, baixo)) {
      // "Maria e João", "Brasil e Argentina": one entity each.
      std::vector<std::size_t> parte;
      for (std::size_t i : c) {
        if (ehSeparador(ts[i])) {
          if (!parte.empty()) {
            classifica(texto, ts, parte, depoisDeTitulo, r);
          }
          parte.clear();
          continue;
        }
        parte.push_back(i);
      }
      if (parte.size() < c.size()) {
        if (!parte.empty()) {
          classifica(texto, ts, parte, depoisDeTitulo, r);
        }
        return;
      }
    }
    classifica(texto, ts, c, depoisDeTitulo, r);
  }

  void classifica(std::string_view texto, const std::vector<Token>& ts, std::vector<std::size_t> c,
                  bool depoisDeTitulo, std::vector<Entidade>& r) const {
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
    std::size_t palavras = 0;
    for (std::size_t i : c) {
      palavras += ts[i].capital ? 1 : 0;
    }
    std::string rotulo = "MISC";
    bool posLugar = antes && d_.preposicoesLugar.count(antes->baixo) > 0;
    if (!posLugar && antes && c.front() >= 2) {
      const Token* antes2 = anterior(ts, c.front() - 1);
      posLugar = antes2 && d_.contextosLugar.count(antes2->baixo + " " + antes->baixo) > 0;
    }
    bool posTitulo = depoisDeTitulo || (antes && ehTitulo(*antes));
    bool nomeProprio = d_.nomes.count(primeiro.baixo) > 0;
    if (organizacaoPorPista(ts, c, baixo)) {
      rotulo = "ORG";
    } else if (d_.lugares.count(baixo) > 0) {
      rotulo = (nomeProprio && palavras >= 2 && !posLugar) || (posTitulo && palavras >= 2) ? "PER"
                                                                                           : "LOC";
    } else if (palavras == 1 && primeiro.caixaAlta) {
      rotulo = d_.siglasComuns.count(baixo) > 0 ? "MISC" : "ORG";
    } else if (posTitulo || nomeProprio) {
      rotulo = "PER";
    } else if (palavras >= 2 && depoisVemPessoa(ts, c.back())) {
      rotulo = "PER";
    }
    Entidade e;
    e.inicio = ts[c.front()].ini;
    e.fim = ts[c.back()].fim;
    e.texto = textoDe(texto, ts, c);
    e.rotulo = rotulo;
    r.push_back(std::move(e));
  }

  // A speech verb ("disse") or an apposition with a title (", diretor")
  // after the run.
  bool depoisVemPessoa(const std::vector<Token>& ts, std::size_t ultimo) const {
    std::size_t k = ultimo + 1;
    if (k < ts.size() && ts[k].tipo == Tipo::palavra && d_.verbosFala.count(ts[k].baixo) > 0) {
      return true;
    }
    if (k + 1 < ts.size() && ts[k].texto == "," && ts[k + 1].tipo == Tipo::palavra) {
      std::size_t t = k + 1;
      // ", ex-diretor", ", diretor", ", o diretor"
      if (d_.naoEntidade.count(ts[t].baixo) > 0 && t + 1 < ts.size()) {
        ++t;
      }
      return ts[t].tipo == Tipo::palavra && ehTitulo(ts[t]);
    }
    return false;
  }

  DadosModelo d_;
};

std::string leArquivoModelo(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    throw ErroModelo(caminho.string() + ": modelo não encontrado");
  }
  std::stringstream s;
  s << f.rdbuf();
  std::string t = s.str();
  if (!unicode::utf8Valido(t)) {
    throw ErroModelo(caminho.string() + ": modelo fora de UTF-8");
  }
  return t;
}

}  // namespace

void leModelo(std::string_view texto, DadosModelo& d, std::string_view origem) {
  const std::map<std::string_view, std::unordered_set<std::string>*> secoes = {
      {"conectores", &d.conectores},
      {"organizacao", &d.organizacao},
      {"organizacoes", &d.organizacoes},
      {"formas_juridicas", &d.formasJuridicas},
      {"abreviaturas", &d.abreviaturas},
      {"nomes", &d.nomes},
      {"titulos", &d.titulos},
      {"nao_entidade", &d.naoEntidade},
      {"siglas_comuns", &d.siglasComuns},
      {"preposicoes_lugar", &d.preposicoesLugar},
      {"contextos_lugar", &d.contextosLugar},
      {"verbos_fala", &d.verbosFala},
      {"lugares", &d.lugares},
  };
  std::unordered_set<std::string>* atual = nullptr;
  std::size_t numero = 0;
  std::size_t ini = 0;
  while (ini <= texto.size()) {
    std::size_t fim = texto.find('\n', ini);
    if (fim == std::string_view::npos) {
      fim = texto.size();
    }
    std::string_view linha = texto.substr(ini, fim - ini);
    ini = fim + 1;
    ++numero;
    while (!linha.empty() &&
           (linha.back() == '\r' || linha.back() == ' ' || linha.back() == '\t')) {
      linha.remove_suffix(1);
    }
    while (!linha.empty() && (linha.front() == ' ' || linha.front() == '\t')) {
      linha.remove_prefix(1);
    }
    if (linha.empty() || linha.front() == '#') {
      continue;
    }
    if (linha.front() == '[' && linha.back() == ']') {
      auto it = secoes.find(linha.substr(1, linha.size() - 2));
      if (it == secoes.end()) {
        throw ErroModelo(std::string(origem) + ": linha " + std::to_string(numero) +
                         ": seção desconhecida " + std::string(linha));
      }
      atual = it->second;
      continue;
    }
    if (!atual) {
      throw ErroModelo(std::string(origem) + ": linha " + std::to_string(numero) +
                       ": entrada fora de seção");
    }
    atual->insert(unicode::minusculas(linha));
  }
}

std::unique_ptr<ModeloEntidades> criaReconhecedor(DadosModelo dados) {
  return std::make_unique<Reconhecedor>(std::move(dados));
}

std::unique_ptr<ModeloEntidades> carregaReconhecedor(const fs::path& pasta,
                                                     std::string_view idioma) {
  DadosModelo d;
  const fs::path modelo = pasta / ("entidades_" + std::string(idioma) + ".txt");
  const fs::path lugares = pasta / "lugares.txt";
  leModelo(leArquivoModelo(modelo), d, modelo.string());
  std::string textoLugares = leArquivoModelo(lugares);
  d.lugares.reserve(d.lugares.size() + 6000);
  std::size_t ini = 0;
  while (ini < textoLugares.size()) {
    std::size_t fim = textoLugares.find('\n', ini);
    if (fim == std::string::npos) {
      fim = textoLugares.size();
    }
    std::string_view l(textoLugares.data() + ini, fim - ini);
    if (!l.empty() && l.back() == '\r') {
      l.remove_suffix(1);
    }
    if (!l.empty() && l.front() != '#') {
      d.lugares.insert(unicode::minusculas(l));
    }
    ini = fim + 1;
  }
  return criaReconhecedor(std::move(d));
}

}  // namespace busca
