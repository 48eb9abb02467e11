#include "modulos/busca/reconhecedor.hpp"

#include <gtest/gtest.h>

#include "apoio_busca.hpp"
#include "avaliacao_entidades.hpp"
#include "modulos/busca/idioma.hpp"

namespace {

const std::string kPasta = std::string(VORSA_SOURCE_DIR) + "/vorsa/modulos/busca";
const std::string kFixtures = std::string(VORSA_FIXTURES_DIR) + "/entidades/";

using Achados = std::vector<std::pair<std::string, std::string>>;

Achados achados(const busca::ModeloEntidades& m, const std::string& texto) {
  Achados r;
  for (const busca::Entidade& e : m.entidades(texto)) {
    EXPECT_EQ(texto.substr(e.inicio, e.fim - e.inicio), e.texto);
    if (e.rotulo != "MISC") {
      r.emplace_back(e.texto, e.rotulo);
    }
  }
  return r;
}

TEST(Reconhecedor, RulesOfThePortugueseModel) {
  auto m = busca::carregaReconhecedor(kPasta, "pt");
  struct Caso {
    std::string texto;
    Achados esperado;
  };
  const std::vector<Caso> casos = {
      {"O ministro Fernando Haddad falou.", {{"Fernando Haddad", "PER"}}},
      {"Segundo Ana Paula, tudo bem.", {{"Ana Paula", "PER"}}},
      {"A Souza e Filhos Ltda abriu.", {{"Souza e Filhos Ltda", "ORG"}}},
      {"Maria Souza e João Lima chegaram.", {{"Maria Souza", "PER"}, {"João Lima", "PER"}}},
      {"A Vale S.A. e a ANVISA assinaram.", {{"Vale S.A.", "ORG"}, {"ANVISA", "ORG"}}},
      {"Informe o CPF e o CNPJ.", {}},
      {"Ele mora em João Pessoa.", {{"João Pessoa", "LOC"}}},
      {"João Pessoa disse que sim.", {{"João Pessoa", "PER"}}},
      {"A feira de Presidente Prudente.", {{"Presidente Prudente", "LOC"}}},
      {"A General Motors parou.", {{"General Motors", "ORG"}}},
      {"Chove no Rio de Janeiro e em Minas Gerais.",
       {{"Rio de Janeiro", "LOC"}, {"Minas Gerais", "LOC"}}},
      {"O Banco do Brasil\nCarlos Lima", {{"Banco do Brasil", "ORG"}, {"Carlos Lima", "PER"}}},
      {"Tadeu Vasconcelos, diretor da Acme, negou.", {{"Tadeu Vasconcelos", "PER"}}},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(achados(*m, c.texto), c.esperado) << c.texto;
  }
}

TEST(Reconhecedor, RulesOfTheEnglishModel) {
  auto m = busca::carregaReconhecedor(kPasta, "en");
  EXPECT_EQ(achados(*m, "The Bank of America hired Mary Smith."),
            (Achados{{"Bank of America", "ORG"}, {"Mary Smith", "PER"}}));
  EXPECT_EQ(achados(*m, "Apple's shares rose in London."),
            (Achados{{"Apple", "ORG"}, {"London", "LOC"}}));
}

TEST(Reconhecedor, TextsOverTheLimitAreRefused) {
  auto m = busca::carregaReconhecedor(kPasta, "pt");
  EXPECT_NO_THROW(m->entidades(std::string(busca::kTamanhoMaximoReconhecedor, 'a')));
  EXPECT_THROW(m->entidades(std::string(busca::kTamanhoMaximoReconhecedor + 1, 'a')),
               busca::ErroModelo);
}

TEST(Reconhecedor, ModelFiles) {
  busca::DadosModelo d;
  EXPECT_THROW(busca::leModelo("[outra]\nx\n", d, "m"), busca::ErroModelo);
  EXPECT_THROW(busca::leModelo("x\n", d, "m"), busca::ErroModelo);
  busca::leModelo("# comentário\n[nomes]\n  Ana \r\n\n[titulos]\nDr\n", d, "m");
  EXPECT_EQ(d.nomes, std::unordered_set<std::string>{"ana"});
  EXPECT_EQ(d.titulos, std::unordered_set<std::string>{"dr"});
  apoio::PastaTemporaria vazia;
  EXPECT_THROW(busca::carregaReconhecedor(vazia.caminho(), "pt"), busca::ErroModelo);
  EXPECT_THROW(busca::carregaReconhecedor(kPasta, "xx"), busca::ErroModelo);
}

// The floors stand a little below what the hand-labelled sets measure (see
// bench/reconhecedor): a change to the rules or the lists that costs more
// than that fails here.
TEST(Reconhecedor, PrecisionAndRecallFloors) {
  struct Piso {
    const char* rotulo;
    double precisao;
    double revocacao;
  };
  const Piso pisos[] = {{"PER", 0.90, 0.90}, {"ORG", 0.90, 0.80}, {"LOC", 0.85, 0.85}};
  for (const char* idioma : {"pt", "en"}) {
    auto m = busca::carregaReconhecedor(kPasta, idioma);
    auto frases = avaliacao::leFrases(kFixtures + "avaliacao_" + idioma + ".txt");
    auto reserva = avaliacao::leFrases(kFixtures + "reserva_" + idioma + ".txt");
    frases.insert(frases.end(), reserva.begin(), reserva.end());
    auto medidas = avaliacao::mede(*m, frases);
    for (const Piso& p : pisos) {
      const avaliacao::Medida& md = medidas[p.rotulo];
      EXPECT_GE(md.precisao(), p.precisao) << idioma << " " << p.rotulo;
      EXPECT_GE(md.revocacao(), p.revocacao) << idioma << " " << p.rotulo;
    }
  }
}

TEST(Reconhecedor, KeywordsOfARealTextWithTheShippedRecogniser) {
  apoio_busca::PalavrasFalsas pf;
  pf.pasta.escreve("palavras.txt", "brasil\ncentral\n");
  pf.pasta.escreve("palavras_conjugacoes.txt", "disse\n");
  auto m = busca::VorsaPalavras::carrega(pf.pasta.caminho(), busca::plataformaPadrao(kPasta));
  const std::string texto =
      "O presidente do Banco Central, Roberto Campos Neto, disse que a Petrobras e o Banco "
      "Central vão conversar. Roberto Campos Neto viajou para São Paulo. Ana é sócia da "
      "Acme Ltda desde 2010. O Brasil cresceu.";
  EXPECT_EQ(
      m->palavrasChave(texto, 10),
      (std::vector<std::string>{"Banco Central", "Roberto Campos Neto", "Petrobras", "Acme Ltda"}));
}

TEST(Idioma, DetectorAnswers) {
  EXPECT_EQ(busca::detectaIdioma("O Banco Central anunciou hoje que a inflação deve cair no "
                                 "segundo semestre, segundo os economistas consultados."),
            "pt");
  EXPECT_EQ(busca::detectaIdioma("The central bank said on Tuesday that inflation should fall "
                                 "in the second half of the year, economists said."),
            "en");
  EXPECT_EQ(busca::detectaIdioma("ok"), busca::kIdiomaPadrao);
  EXPECT_THROW(busca::detectaIdioma("123 456 !!! ..."), busca::ErroIdioma);
  EXPECT_THROW(busca::detectaIdioma(""), busca::ErroIdioma);
}

}  // namespace
