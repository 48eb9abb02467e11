// Reading the models of our recogniser: the sections of a model file, the
// gazetteer and the first names.
#include <fstream>
#include <map>
#include <sstream>

#include "comum/texto.hpp"
#include "modulos/busca/reconhecedor/interno.hpp"

namespace busca {

namespace fs = std::filesystem;

namespace {

// Returns the whole file as one string, read in binary so that the bytes reach the readers below
// unchanged. Both failures throw ErroModelo with the path in front, so a bad installation shows
// which file is at fault.
std::string leArquivoModelo(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    throw ErroModelo(caminho.string() + ": modelo não encontrado");
  }
  std::stringstream s;
  s << f.rdbuf();
  std::string t = s.str();
  if (!texto::utf8Valido(t)) {
    throw ErroModelo(caminho.string() + ": modelo fora de UTF-8");
  }
  return t;
}

using Secoes = std::map<std::string_view, std::unordered_set<std::string>*>;

// The map points into `d`, so it holds only while `d` stays where it is. Its keys are literals and
// outlive any call. A section must be named here before a model file may use it.
Secoes secoesDe(DadosModelo& d) {
  return {
      {"conectores", &d.conectores},
      {"conectores_organizacao", &d.conectoresOrganizacao},
      {"conectores_caixa_alta", &d.conectoresCaixaAlta},
      {"organizacao", &d.organizacao},
      {"setores", &d.setores},
      {"organizacoes", &d.organizacoes},
      {"formas_juridicas", &d.formasJuridicas},
      {"introdutores", &d.introdutores},
      {"cargos", &d.cargos},
      {"genericos", &d.genericos},
      {"abreviaturas", &d.abreviaturas},
      {"nomes", &d.nomes},
      {"titulos", &d.titulos},
      {"modificadores_titulo", &d.modificadoresTitulo},
      {"apostos_pessoa", &d.apostosPessoa},
      {"nao_entidade", &d.naoEntidade},
      {"siglas_comuns", &d.siglasComuns},
      {"preposicoes_lugar", &d.preposicoesLugar},
      {"contextos_lugar", &d.contextosLugar},
      {"vias", &d.vias},
      {"verbos_fala", &d.verbosFala},
      {"lugares", &d.lugares},
  };
}

// Reads the sections of `texto` whose names `aceita` takes.
template <class Aceita>
void leSecoes(std::string_view texto, DadosModelo& d, std::string_view origem, Aceita aceita) {
  const Secoes secoes = secoesDe(d);
  std::unordered_set<std::string>* atual = nullptr;
  bool lida = false;
  std::size_t numero = 0;
  std::size_t ini = 0;
  // With `<=` the last line is read even without a line end; after a final one this gives an empty
  // line, which is skipped.
  while (ini <= texto.size()) {
    std::size_t fim = texto.find('\n', ini);
    if (fim == std::string_view::npos) {
      fim = texto.size();
    }
    std::string_view linha = texto.substr(ini, fim - ini);
    ini = fim + 1;
    ++numero;
    linha = texto::aparaBrancosVista(texto::aparaBrancosVista(linha, " \t\r", texto::Pontas::fim),
                                     " \t");
    if (linha.empty() || linha.front() == '#') {
      continue;
    }
    if (linha.front() == '[' && linha.back() == ']') {
      const std::string_view nome = linha.substr(1, linha.size() - 2);
      auto it = secoes.find(nome);
      // This test comes before `aceita`, so a misspelt section fails the load even where the
      // caller would have passed over it.
      if (it == secoes.end()) {
        throw ErroModelo(std::string(origem) + ": linha " + std::to_string(numero) +
                         ": seção desconhecida " + std::string(linha));
      }
      atual = it->second;
      lida = aceita(nome);
      continue;
    }
    if (!atual) {
      throw ErroModelo(std::string(origem) + ": linha " + std::to_string(numero) +
                       ": entrada fora de seção");
    }
    // The lines of a refused section are read but not kept. First names lose their accents here,
    // the same form that leLista gives with `dobra`, because both fill `nomes`.
    if (lida) {
      std::string b = unicode::minusculas(linha);
      atual->insert(atual == &d.nomes ? unicode::semAcentos(b) : std::move(b));
    }
  }
}

// Each line of a plain list (no sections, "#" comments) into `lista`.
void leLista(std::string_view texto, std::unordered_set<std::string>& lista, bool dobra) {
  // An entry is the whole line in lower case, blanks inside it included, so "São Paulo" becomes
  // the single key "são paulo".
  std::size_t ini = 0;
  while (ini < texto.size()) {
    std::size_t fim = texto.find('\n', ini);
    if (fim == std::string::npos) {
      fim = texto.size();
    }
    std::string_view l = texto.substr(ini, fim - ini);
    if (!l.empty() && l.back() == '\r') {
      l.remove_suffix(1);
    }
    if (!l.empty() && l.front() != '#') {
      std::string b = unicode::minusculas(l);
      lista.insert(dobra ? unicode::semAcentos(b) : std::move(b));
    }
    ini = fim + 1;
  }
}

// What a model of another language takes from the Portuguese one: Brazilian
// organisations are written so on pages in any language.
bool emprestadaDoPortugues(std::string_view secao) {
  return secao == "conectores" || secao == "organizacao" || secao == "setores" ||
         secao == "organizacoes" || secao == "formas_juridicas";
}

}  // namespace

void leModelo(std::string_view texto, DadosModelo& d, std::string_view origem) {
  leSecoes(texto, d, origem, [](std::string_view) { return true; });
}

std::unique_ptr<ModeloEntidades> criaReconhecedor(DadosModelo dados) {
  return std::make_unique<reconhecedor::Reconhecedor>(std::move(dados));
}

// The sets are filled in steps, each adding to what is there, and the recogniser is built last. A
// missing or badly encoded file throws before that, so no half-filled recogniser is returned.
std::unique_ptr<ModeloEntidades> carregaReconhecedor(const fs::path& pasta,
                                                     std::string_view idioma) {
  DadosModelo d;
  const fs::path modelo = pasta / ("entidades_" + std::string(idioma) + ".txt");
  leModelo(leArquivoModelo(modelo), d, modelo.string());
  // For "pt" the borrowed file would be the model just read.
  if (idioma != "pt") {
    const fs::path pt = pasta / "entidades_pt.txt";
    leSecoes(leArquivoModelo(pt), d, pt.string(), emprestadaDoPortugues);
  }
  // Room made ahead spares rehashing during the bulk insert; a longer list still loads.
  d.lugares.reserve(d.lugares.size() + 6000);
  // Places keep their accents, while the first names below are folded: "João" is stored as "joao".
  leLista(leArquivoModelo(pasta / "lugares.txt"), d.lugares, false);
  d.nomes.reserve(d.nomes.size() + 3000);
  leLista(leArquivoModelo(pasta / "nomes_proprios.txt"), d.nomes, true);
  return criaReconhecedor(std::move(d));
}

}  // namespace busca
