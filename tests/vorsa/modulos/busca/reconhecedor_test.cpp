/*
 * Holds the recogniser of persons, organisations and places to sentences with known answers, and
 * also checks model loading, the size limit, keyword choice and language detection. A model is
 * loaded from a folder and a language code, then asked for the entities of a text; `achados`
 * reduces them to pairs of text and label, which are compared in order. Most sentence tests go
 * through `confere`, which loads the model once for its table. Single sentences fix single rules,
 * while the floors near the end measure the rules together on labelled sets, so a change that
 * mends one sentence can still fail there.
 */
#include "modulos/busca/reconhecedor.hpp"

#include <gtest/gtest.h>

#include "apoio_busca.hpp"
#include "avaliacao_entidades.hpp"
#include "modulos/busca/idioma.hpp"

namespace {

// The shipped lists are read from the source tree, so an edit to them is tested without being
// installed. This path has no final slash, unlike the next, to which file names are appended
// directly.
const std::string kPasta = std::string(VORSA_SOURCE_DIR) + "/vorsa/modulos/busca";
const std::string kFixtures = std::string(VORSA_FIXTURES_DIR) + "/entidades/";

using Achados = std::vector<std::pair<std::string, std::string>>;

// Besides collecting, it checks that each entity's offsets cut its own text out of the input. They
// count bytes and `fim` is one past the end: in "Segundo Ana Paula, tudo bem." the name runs from
// 8 to 17. Entities labelled MISC get this check too but are left out of the result, so the tables
// stay silent about them.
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
  // Several sentences work as pairs. "João Pessoa" is a place after "mora em" and a person as the
  // subject of "disse". The "e" stays inside "Souza e Filhos Ltda" but parts two full names of
  // persons. Capitals alone do not make an organisation, since "CPF" and "CNPJ" give nothing, and
  // a line break ends a name even when the next line starts with a capital.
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
      {"Tadeu Vasconcelos, diretor da Acme, negou.",
       {{"Tadeu Vasconcelos", "PER"}, {"Acme", "ORG"}}},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(achados(*m, c.texto), c.esperado) << c.texto;
  }
}

struct Caso {
  std::string texto;
  Achados esperado;
};

// The expected pairs must match in number, order and label, so an extra entity fails as much as a
// missing one. A failed text is printed and the rest of the table still runs.
void confere(const char* idioma, const std::vector<Caso>& casos) {
  auto m = busca::carregaReconhecedor(kPasta, idioma);
  for (const Caso& c : casos) {
    EXPECT_EQ(achados(*m, c.texto), c.esperado) << c.texto;
  }
}

// Given names of the list of Brazilian first names, accents or not, and what
// the text itself says of a name whose first word no list holds.
TEST(Reconhecedor, PersonsByFirstNamesAndByEvidenceOfTheText) {
  // The unknown first names need support from around them: a role before or after, nationality and
  // marital status, a colon after a function, a professional register, or a place in a list
  // between known names. A surname already seen with a person also carries over to another first
  // name. Other cases set bounds: "Autor:" does not turn a transport firm into a person, "cantinas
  // de" makes a name that could be a person's a place, and the department in "secretário de
  // Educação" stays out of the name after it.
  confere(
      "pt",
      {
          {"A reunião teve Claudinei Ferraz e Antônia Reis.",
           {{"Claudinei Ferraz", "PER"}, {"Antônia Reis", "PER"}}},
          {"Assinou Thaís Medeiros.", {{"Thaís Medeiros", "PER"}}},
          {"O sócio Xandrilo Bortolotto assinou. Quelmira Bortolotto não quis falar.",
           {{"Xandrilo Bortolotto", "PER"}, {"Quelmira Bortolotto", "PER"}}},
          {"Estavam presentes Quelmira Zambelli, brasileira, casada, e outros.",
           {{"Quelmira Zambelli", "PER"}}},
          {"Pregoeira: Quelmira Zambelli.", {{"Quelmira Zambelli", "PER"}}},
          {"Quelmira Zambelli\nDiretora Financeira", {{"Quelmira Zambelli", "PER"}}},
          {"Quelmira Zambelli  - CRC 1SP234567", {{"Quelmira Zambelli", "PER"}}},
          {"Completam a chapa Ana Lima, Iraê Tupinambá e Paulo Reis.",
           {{"Ana Lima", "PER"}, {"Iraê Tupinambá", "PER"}, {"Paulo Reis", "PER"}}},
          {"Classe: Procedimento Comum Cível\nAutor: Viação Alfa", {{"Viação Alfa", "ORG"}}},
          {"Levou uvas às cantinas de Bento Gonçalves.", {{"Bento Gonçalves", "LOC"}}},
          {"O secretário de Educação Júlio Cesar Pedroso saiu.", {{"Júlio Cesar Pedroso", "PER"}}},
          {"Segundo o presidente da empresa, Xandrilo Taveira, a alta seguirá.",
           {{"Xandrilo Taveira", "PER"}}},
      });
}

// Organisations named by their trade, introduced by the words before them,
// or named again by a part of their name.
TEST(Reconhecedor, OrganisationsWithoutACueWord) {
  // A short form counts once its full form has appeared: "Rodomar" after "Rodomar Logística
  // Integrada", "Pampa Saúde" after "Grupo Pampa Saúde". "Vale Saúde", with no longer form before
  // it, is not reported, which keeps the rule from accepting any two capitalised words.
  // Introducing words such as "consultoria", "fundo" and "site" stay outside the name, whereas
  // "Drogarias" belongs to it. Bodies that every company has, like a board or a tender committee,
  // give nothing.
  confere("pt", {
                    {"A Lunardi Logística cresceu.", {{"Lunardi Logística", "ORG"}}},
                    {"Auditou a Moraes Lacerda Auditores Independentes.",
                     {{"Moraes Lacerda Auditores Independentes", "ORG"}}},
                    {"As Drogarias Bem Estar foram vendidas.", {{"Drogarias Bem Estar", "ORG"}}},
                    {"Contratou a consultoria Verde Índice e o fundo Tocantins Capital.",
                     {{"Verde Índice", "ORG"}, {"Tocantins Capital", "ORG"}}},
                    {"Reclamou no site Reclame Aqui.", {{"Reclame Aqui", "ORG"}}},
                    {"A Rodomar Logística Integrada cresceu. Segundo a Rodomar, haverá vagas.",
                     {{"Rodomar Logística Integrada", "ORG"}, {"Rodomar", "ORG"}}},
                    {"O Grupo Pampa Saúde comprou a rede. A Pampa Saúde não comentou.",
                     {{"Grupo Pampa Saúde", "ORG"}, {"Pampa Saúde", "ORG"}}},
                    {"A Petrobras e a Vale Saúde assinaram.", {{"Petrobras", "ORG"}}},
                    {"A máquina veio da finlandesa Valmet.", {{"Valmet", "ORG"}}},
                    {"O Conselho de Administração aprovou. A Comissão de Licitação também.", {}},
                });
}

// "em", "no", "na" and "para" inside a legal name and between names; two
// organisations joined by "e".
TEST(Reconhecedor, ConnectorsInsideAndBetweenNames) {
  // The same word joins or parts depending on its sides. "em" stays inside a name that runs on to
  // "Ltda", but "no" after "Ltda", or between a bank and a city, ends it. "e" parts two names that
  // each open with "Banco", and joins "Krieger e Müller" because the words that mark the trade
  // come only after the second. The full stop closing a sentence is not part of the name, even
  // after "Ltda".
  confere("pt", {
                    {"Venceu a Recicla Norte Soluções em Resíduos Ltda no pregão.",
                     {{"Recicla Norte Soluções em Resíduos Ltda", "ORG"}}},
                    {"Segunda colocada: Recicla Norte Soluções em Resíduos Ltda.",
                     {{"Recicla Norte Soluções em Resíduos Ltda", "ORG"}}},
                    {"O Banco Alfa no Rio de Janeiro abriu.",
                     {{"Banco Alfa", "ORG"}, {"Rio de Janeiro", "LOC"}}},
                    {"Assinaram o Banco Alfa Investimentos e Banco Beta Seguros.",
                     {{"Banco Alfa Investimentos", "ORG"}, {"Banco Beta Seguros", "ORG"}}},
                    {"A Secretaria de Obras e Serviços Urbanos publicou.",
                     {{"Secretaria de Obras e Serviços Urbanos", "ORG"}}},
                    {"Auditou a Krieger e Müller Auditores Independentes.",
                     {{"Krieger e Müller Auditores Independentes", "ORG"}}},
                    {"A greve do Sindicato dos Trabalhadores nas Indústrias Moveleiras acabou.",
                     {{"Sindicato dos Trabalhadores nas Indústrias Moveleiras", "ORG"}}},
                });
}

// Titles, roles and headline words before a name.
TEST(Reconhecedor, TitlesAndHeadlineWordsLeaveTheName) {
  // What stands before the name is cut, but the name's own connectors stay: "Presidente do" goes
  // and "Banco Central de Tal" remains whole. A role on the next line neither joins the person nor
  // becomes an entity. The last three sentences expect nothing: a judicial district with its
  // court, a department after "diretor de", and an acronym that names a material.
  confere("pt",
          {
              {"O CEO da Acme Ltda falou.", {{"Acme Ltda", "ORG"}}},
              {"Presidente do Banco Central de Tal, ele falou.", {{"Banco Central de Tal", "ORG"}}},
              {"Valdemar Custódio\nSecretário Municipal de Obras e Serviços Urbanos",
               {{"Valdemar Custódio", "PER"}}},
              {"Concurso da Prefeitura de Cuiabá tem vagas.", {{"Prefeitura de Cuiabá", "ORG"}}},
              {"É a jurisprudência do Superior Tribunal de Justiça.",
               {{"Superior Tribunal de Justiça", "ORG"}}},
              {"Conselho de Administração da Cooperativa Vale Verde aprovou.",
               {{"Cooperativa Vale Verde", "ORG"}}},
              {"Comarca de Maringá - 3ª Vara Cível", {}},
              {"Falou o diretor de Compras e Logística.", {}},
              {"A alta do MDF pesou.", {}},
          });
}

// Lines in capitals do not join whole clauses; the columns of a PDF's text
// do not join names across them.
TEST(Reconhecedor, CapitalsAndColumns) {
  // In capitals the letters no longer show where a name starts, so verbs, titles and connectors
  // have to end it: "E" between two persons parts them, "SR." stays out. The strings split over
  // source lines are one line of text; only the column case holds a real line break. There the
  // wide run of spaces must part the columns, or "Presidente" would run into the text beside it.
  // The code in brackets after a company is left out as well.
  confere(
      "pt",
      {
          {"O PRESIDENTE DA COOPERATIVA DE CRÉDITO RURAL DE POMERODE, SR. ALCEU BORGES "
           "WESTPHAL, CONVOCA OS ASSOCIADOS.",
           {{"COOPERATIVA DE CRÉDITO RURAL DE POMERODE", "ORG"}, {"ALCEU BORGES WESTPHAL", "PER"}}},
          {"ATA REGISTRADA NA JUNTA COMERCIAL DO ESTADO DO PARANÁ E ASSINADA POR NORBERTO "
           "HASSE E IVONE KOCH.",
           {{"JUNTA COMERCIAL DO ESTADO DO PARANÁ", "ORG"},
            {"NORBERTO HASSE", "PER"},
            {"IVONE KOCH", "PER"}}},
          {"A DOCUMENTAÇÃO ESTÁ À DISPOSIÇÃO DOS ASSOCIADOS NA SEDE DO BANCO CENTRAL DO "
           "BRASIL.",
           {{"BANCO CENTRAL DO BRASIL", "ORG"}}},
          {"EDITAL DE CONVOCAÇÃO DA ASSEMBLEIA GERAL EXTRAORDINÁRIA", {}},
          {"Conselho de Administração                 A receita cresceu\n"
           "Heloísa Prado Amaral  - Presidente       na unidade de Jundiaí.",
           {{"Heloísa Prado Amaral", "PER"}, {"Jundiaí", "LOC"}}},
          {"A SIDERÚRGICA ALFA (SCPX3) lucrou.", {{"SIDERÚRGICA ALFA", "ORG"}}},
      });
}

// Portuguese cue words and given names on a page read with the English model.
TEST(Reconhecedor, BrazilianNamesOnAnEnglishPage) {
  // Portuguese connectors must hold inside a name although the sentence is English: "Controladoria
  // Geral da União" stays whole, while the English "and the" after it parts two bodies. Words that
  // describe a firm before its name are left out.
  confere("en",
          {
              {"The fund bought a stake in Mineração Serra Alta, said Carolina Rezende.",
               {{"Mineração Serra Alta", "ORG"}, {"Carolina Rezende", "PER"}}},
              {"Banco Atlântico de Investimentos advised the Chinese state firm COFCO "
               "International.",
               {{"Banco Atlântico de Investimentos", "ORG"}, {"COFCO International", "ORG"}}},
              {"It signed with the Controladoria Geral da União and the Advocacia Geral da "
               "União.",
               {{"Controladoria Geral da União", "ORG"}, {"Advocacia Geral da União", "ORG"}}},
          });
}

TEST(Reconhecedor, RulesOfTheEnglishModel) {
  auto m = busca::carregaReconhecedor(kPasta, "en");
  // The article stays outside while "of" joins the name; in the next sentence the possessive
  // ending is cut off.
  EXPECT_EQ(achados(*m, "The Bank of America hired Mary Smith."),
            (Achados{{"Bank of America", "ORG"}, {"Mary Smith", "PER"}}));
  EXPECT_EQ(achados(*m, "Apple's shares rose in London."),
            (Achados{{"Apple", "ORG"}, {"London", "LOC"}}));
}

TEST(Reconhecedor, TextsOverTheLimitAreRefused) {
  auto m = busca::carregaReconhecedor(kPasta, "pt");
  // The limit itself is still accepted and one byte more is refused with an error, not cut short.
  EXPECT_NO_THROW(m->entidades(std::string(busca::kTamanhoMaximoReconhecedor, 'a')));
  EXPECT_THROW(m->entidades(std::string(busca::kTamanhoMaximoReconhecedor + 1, 'a')),
               busca::ErroModelo);
}

TEST(Reconhecedor, ModelFiles) {
  busca::DadosModelo d;
  // Two faults that stop the reading: a section of unknown name, and an entry before any section.
  EXPECT_THROW(busca::leModelo("[outra]\nx\n", d, "m"), busca::ErroModelo);
  EXPECT_THROW(busca::leModelo("x\n", d, "m"), busca::ErroModelo);
  // Spaces, a carriage return, blank lines and comments are dropped, and entries are stored in
  // lower case. `d` is the object the two failed reads were given; the exact sets below show that
  // they left nothing in these lists.
  busca::leModelo("# comentário\n[nomes]\n  Ana \r\n\n[titulos]\nDr\n", d, "m");
  EXPECT_EQ(d.nomes, std::unordered_set<std::string>{"ana"});
  EXPECT_EQ(d.titulos, std::unordered_set<std::string>{"dr"});
  apoio::PastaTemporaria vazia;
  EXPECT_THROW(busca::carregaReconhecedor(vazia.caminho(), "pt"), busca::ErroModelo);
  // The model and the gazetteer without the first names.
  apoio::PastaTemporaria semNomes;
  // The language's model has sections, while the places, like the first names further down, are a
  // plain list with one entry a line. Both files are here, so the failure that follows is due to
  // the missing first names alone.
  semNomes.escreve("entidades_pt.txt", "[nomes]\nana\n");
  semNomes.escreve("lugares.txt", "recife\n");
  EXPECT_THROW(busca::carregaReconhecedor(semNomes.caminho(), "pt"), busca::ErroModelo);
  // The same folder loads once this file exists. The list has "Antônia" and the text "Antonia", so
  // first names must match without regard to accents; the place matches despite its capital.
  semNomes.escreve("nomes_proprios.txt", "# nomes\nAntônia\n");
  auto m = busca::carregaReconhecedor(semNomes.caminho(), "pt");
  EXPECT_EQ(achados(*m, "Falou Antonia Reis em Recife."),
            (Achados{{"Antonia Reis", "PER"}, {"Recife", "LOC"}}));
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
  // The floors are inclusive: a recall of 0.80 for ORG passes and 0.79 fails. Both languages are
  // held to the same figures, with organisations allowed to miss the most.
  const Piso pisos[] = {{"PER", 0.90, 0.90}, {"ORG", 0.90, 0.80}, {"LOC", 0.85, 0.85}};
  for (const char* idioma : {"pt", "en"}) {
    auto m = busca::carregaReconhecedor(kPasta, idioma);
    auto frases = avaliacao::leFrases(kFixtures + "avaliacao_" + idioma + ".txt");
    auto reserva = avaliacao::leFrases(kFixtures + "reserva_" + idioma + ".txt");
    // The two sets are pooled before measuring, so each label gets one figure per language and a
    // weak result in one set can be offset by the other.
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
  // The folder of the fake is used only for these small word lists; the recogniser is the real
  // one, loaded from `kPasta`.
  pf.pasta.escreve("palavras.txt", "brasil\ncentral\n");
  pf.pasta.escreve("palavras_conjugacoes.txt", "disse\n");
  auto m = busca::VorsaPalavras::carrega(pf.pasta.caminho(), busca::plataformaPadrao(kPasta));
  const std::string texto =
      "O presidente do Banco Central, Roberto Campos Neto, disse que a Petrobras e o Banco "
      "Central vão conversar. Roberto Campos Neto viajou para São Paulo. Ana é sócia da "
      "Acme Ltda desde 2010. O Brasil cresceu.";
  // Names repeated in the text come once. The place, the lone first name and "Brasil" are not
  // among the keywords, so four come back although ten were allowed.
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
  // A text too short to judge gets the default language, but one without any letters, or an empty
  // one, is an error, so callers must be ready for both.
  EXPECT_EQ(busca::detectaIdioma("ok"), busca::kIdiomaPadrao);
  EXPECT_THROW(busca::detectaIdioma("123 456 !!! ..."), busca::ErroIdioma);
  EXPECT_THROW(busca::detectaIdioma(""), busca::ErroIdioma);
}

}  // namespace
