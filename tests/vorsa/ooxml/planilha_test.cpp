// The one reader of office packages and XLSX cells: what each cell reads as,
// the cap on a part's size, and text nested deeper than a recursive walk
// survives.
#include "ooxml/planilha.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "apoio/pasta_temporaria.hpp"
#include "modulos/busca/documentos_teste.hpp"

namespace {

namespace fs = std::filesystem;
using ooxml::ErroPacote;
using ooxml::Foneticas;
using ooxml::Planilhas;

// Starts with a space so that it can follow an element name directly, as in "<sst" + kNs + ">".
const std::string kNs = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// The rows go in as written, with nothing escaped or filled in, so a test decides which r and t
// attributes are there and which are missing.
std::string sheet(const std::string& linhas) {
  return "<worksheet" + kNs + "><sheetData>" + linhas + "</sheetData></worksheet>";
}

struct Planilha : ::testing::Test {
  // A workbook of one sheet part with these shared texts and rows.
  fs::path livro(const std::string& compartilhados, const std::string& linhas) {
    // The file name is the same on every call, so within one test a new book takes the place of
    // the one before it, and an earlier path then leads to the newer contents.
    const fs::path p = pasta.caminho() / "livro.xlsx";
    // The sheet's part name must stay the one the tests pass to linhas(), or they would get an
    // empty optional instead of rows.
    documentos_teste::zipa(
        p, {{"xl/sharedStrings.xml", "<sst" + kNs + ">" + compartilhados + "</sst>"},
            {"xl/worksheets/sheet1.xml", sheet(linhas)}});
    return p;
  }
  // GoogleTest builds a new fixture object for each test, so books of different tests do not share
  // this folder object.
  apoio::PastaTemporaria pasta;
};

TEST_F(Planilha, EachCellReadsAsItsKindSays) {
  // The shared texts have indexes 0 to 2. In row 2, B2 is column 1, the cell without a reference
  // follows at 2, and E2 jumps to 4. The second row has no number and becomes 3, the one after 2;
  // the last jumps to 7.
  const fs::path p = livro(
      "<si><t>Nome</t></si>"
      "<si><r><rPr><b/></rPr><t>Rica</t></r><r><t xml:space=\"preserve\"> junta</t></r></si>"
      "<si><t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh></si>",
      R"(<row r="2"><c r="B2" t="s"><v>0</v></c><c t="s"><v>1</v></c><c r="E2" t="s"><v>2</v></c></row>)"
      R"(<row><c t="inlineStr"><is><t>em linha</t></is></c><c t="b"><v>1</v></c><c><v>1.50</v></c></row>)"
      R"(<row r="7"><c t="s"><v>9</v></c><c t="s"><v>x</v></c><c t="str"><f>A1</f><v>calc</v></c></row>)");
  // Rows count from 1, as in the file, but columns from 0: B is 1 and E is 4.
  struct Esperada {
    long linha;
    int coluna;
    std::string tipo, valor;
  };
  // Values stay the text of the file: "1.50" keeps its last zero and the boolean stays "1". For
  // the formula cell the stored result is read, not "A1".
  const std::vector<Esperada> esperadas = {
      {2, 1, "s", "Nome"},
      {2, 2, "s", "Rica junta"},
      {2, 4, "s", "東京"},
      {3, 0, "inlineStr", "em linha"},
      {3, 1, "b", "1"},
      {3, 2, "", "1.50"},
      // An index past the shared texts, or that is no number, reads as empty.
      {7, 0, "s", ""},
      {7, 1, "s", ""},
      {7, 2, "str", "calc"},
  };
  Planilhas planilhas(p, Foneticas::omitidas);
  const auto linhas = planilhas.linhas("xl/worksheets/sheet1.xml");
  ASSERT_TRUE(linhas.has_value());
  std::vector<Esperada> lidas;
  for (const ooxml::Linha& l : *linhas) {
    for (const ooxml::Celula& c : l.celulas) {
      lidas.push_back({l.numero, c.coluna, c.tipo, c.valor});
    }
  }
  // Stops the test on a mismatch, since the loop below indexes both lists with one counter.
  ASSERT_EQ(lidas.size(), esperadas.size());
  for (std::size_t i = 0; i < lidas.size(); ++i) {
    EXPECT_EQ(lidas[i].linha, esperadas[i].linha) << i;
    EXPECT_EQ(lidas[i].coluna, esperadas[i].coluna) << i;
    EXPECT_EQ(lidas[i].tipo, esperadas[i].tipo) << i;
    EXPECT_EQ(lidas[i].valor, esperadas[i].valor) << i;
  }
  // The phonetic guide is kept only when asked for.
  Planilhas comFoneticas(p, Foneticas::incluidas);
  // The index 2 is a position among the cells present, not a column: it is E2, whose column is 4.
  EXPECT_EQ(comFoneticas.linhas("xl/worksheets/sheet1.xml")->front().celulas[2].valor,
            "東京トウキョウ");
  // A sheet part that the package lacks is an empty optional, not an ErroPacote.
  EXPECT_EQ(planilhas.linhas("xl/worksheets/sheet9.xml"), std::nullopt);
}

TEST_F(Planilha, APartLargerThanTheCapIsRefusedUnread) {
  const fs::path p = pasta.caminho() / "grande.xlsx";
  // One byte over the cap. Blanks alone are not an XML document either, so the error type checked
  // below also shows that the size was judged before any parsing.
  const std::string grande(static_cast<std::size_t>(ooxml::kTamanhoMaximoParte) + 1, ' ');
  documentos_teste::zipa(p, {{"xl/worksheets/sheet1.xml", grande}, {"xl/pequena.xml", "<a/>"}});
  // This package has no shared texts, and opening it must still succeed.
  Planilhas planilhas(p, Foneticas::omitidas);
  try {
    planilhas.linhas("xl/worksheets/sheet1.xml");
    ADD_FAILURE() << "a parte grande foi lida";
  } catch (const ErroPacote& e) {
    EXPECT_EQ(e.tipo, ErroPacote::Tipo::parteGrandeDemais);
    EXPECT_EQ(e.parte, "xl/worksheets/sheet1.xml");
  }
  // The refusal concerns that one part: the same object still reads the others.
  EXPECT_EQ(planilhas.pacote().parte("xl/pequena.xml"), "<a/>");
}

TEST_F(Planilha, TextNestedDeepIsWalkedWithoutRecursion) {
  // A walk with one stack frame per level would need about 20 MB at 100 bytes a frame, more than a
  // usual thread stack holds.
  const int niveis = 200000;
  std::string rica = "<si>";
  for (int i = 0; i < niveis; ++i) {
    rica += "<r>";
  }
  rica += "<t>fundo</t>";
  for (int i = 0; i < niveis; ++i) {
    rica += "</r>";
  }
  rica += "</si>";
  Planilhas planilhas(livro(rica, R"(<row><c t="s"><v>0</v></c></row>)"), Foneticas::omitidas);
  EXPECT_EQ(planilhas.linhas("xl/worksheets/sheet1.xml")->front().celulas.front().valor, "fundo");
}

// A cell or row past the sheet's last column (XFD) or row (1048576) is
// refused, naming it, so that no reader lays out cells up to its place; the
// last ones themselves are read.
TEST_F(Planilha, PlacesPastTheLastColumnOrRowAreRefusedNamingThem) {
  const auto celulas = [](int n) {
    std::string r;
    for (int i = 0; i < n; ++i) {
      r += "<c><v>1</v></c>";
    }
    return r;
  };
  using Tipo = ErroPacote::Tipo;
  // linha and coluna count when erro is empty, and referencia when it is set.
  struct Caso {
    std::string linhas;
    long linha = 0;  // of the last cell, when the sheet reads
    int coluna = 0;
    std::optional<Tipo> erro;
    std::string referencia;
  };
  // XFD is 24*26*26 + 6*26 + 4 = 16384, so its column from 0 is 16383 and XFE is the first one
  // refused. The long runs of nines exceed 64 bits, so a conversion that wrapped round could land
  // on a valid place. Row 1048577 is refused as a row even though its cell is out of range too.
  // Cells without a reference are named by the place counted for them: the 16385th of row 5 is
  // XFE5.
  const Caso casos[] = {
      {R"(<row r="1"><c r="A1"><v>1</v></c></row>)", 1, 0, std::nullopt, ""},
      {R"(<row r="1"><c r="XFD1"><v>1</v></c></row>)", 1, 16383, std::nullopt, ""},
      {R"(<row r="1"><c r="xfd1"><v>1</v></c></row>)", 1, 16383, std::nullopt, ""},
      {R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)", 0, 0, Tipo::celulaForaDosLimites, "XFE1"},
      {R"(<row r="1"><c r="xfe1"><v>1</v></c></row>)", 0, 0, Tipo::celulaForaDosLimites, "xfe1"},
      {R"(<row r="1048576"><c r="A1048576"><v>1</v></c></row>)", 1048576, 0, std::nullopt, ""},
      {R"(<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>)", 1048576, 16383, std::nullopt,
       ""},
      {R"(<row r="1"><c r="A1048577"><v>1</v></c></row>)", 0, 0, Tipo::celulaForaDosLimites,
       "A1048577"},
      {R"(<row r="1048577"><c r="A1048577"><v>1</v></c></row>)", 0, 0, Tipo::linhaForaDosLimites,
       "1048577"},
      {R"(<row r="1"><c r="ZZZZZZ1"><v>1</v></c></row>)", 0, 0, Tipo::celulaForaDosLimites,
       "ZZZZZZ1"},
      {R"(<row r="1"><c r="AAAAAAAAAAAA1"><v>1</v></c></row>)", 0, 0, Tipo::celulaForaDosLimites,
       "AAAAAAAAAAAA1"},
      {R"(<row r="1"><c r="A99999999999999999999999"><v>1</v></c></row>)", 0, 0,
       Tipo::celulaForaDosLimites, "A99999999999999999999999"},
      {R"(<row r="2000000000"><c><v>1</v></c></row>)", 0, 0, Tipo::linhaForaDosLimites,
       "2000000000"},
      {R"(<row r="99999999999999999999999"><c><v>1</v></c></row>)", 0, 0, Tipo::linhaForaDosLimites,
       "99999999999999999999999"},
      // A long reference is named by its start.
      {"<row r=\"1\"><c r=\"" + std::string(100000, 'A') + "1\"><v>1</v></c></row>", 0, 0,
       Tipo::celulaForaDosLimites, std::string(40, 'A') + "..."},
      // Without a reference, the place after the previous one.
      {R"(<row r="3"><c r=""><v>1</v></c><c><v>1</v></c></row>)", 3, 1, std::nullopt, ""},
      {"<row r=\"5\">" + celulas(16384) + "</row>", 5, 16383, std::nullopt, ""},
      {"<row r=\"5\">" + celulas(16385) + "</row>", 0, 0, Tipo::celulaForaDosLimites, "XFE5"},
      {R"(<row r="7"><c r="XFD7"><v>1</v></c><c><v>1</v></c></row>)", 0, 0,
       Tipo::celulaForaDosLimites, "XFE7"},
      {R"(<row r="1048576"><c><v>1</v></c></row><row><c><v>1</v></c></row>)", 0, 0,
       Tipo::linhaForaDosLimites, "1048577"},
  };
  for (const Caso& c : casos) {
    // Cut short because some cases hold thousands of cells or a reference of 100000 letters.
    SCOPED_TRACE(c.linhas.substr(0, 80));
    Planilhas planilhas(livro("", c.linhas), Foneticas::omitidas);
    try {
      const auto linhas = planilhas.linhas("xl/worksheets/sheet1.xml");
      ASSERT_FALSE(c.erro) << "lida";
      // The order matters: back() on an empty list is undefined, so each level is checked before
      // the next is touched.
      ASSERT_TRUE(linhas && !linhas->empty() && !linhas->back().celulas.empty());
      EXPECT_EQ(linhas->back().numero, c.linha);
      EXPECT_EQ(linhas->back().celulas.back().coluna, c.coluna);
    } catch (const ErroPacote& e) {
      // Guards the dereference of c.erro below and shows the message of a refusal that no case
      // expected.
      ASSERT_TRUE(c.erro) << e.what();
      EXPECT_EQ(e.tipo, *c.erro);
      EXPECT_EQ(e.referencia, c.referencia);
      EXPECT_EQ(e.parte, "xl/worksheets/sheet1.xml");
    }
  }
}

TEST_F(Planilha, FailuresSayWhatAndWhere) {
  const fs::path naoZip = pasta.escreve("nao.xlsx", "texto");
  try {
    // Opening the package is already part of the constructor, so the error comes before any sheet
    // is asked for.
    Planilhas planilhas(naoZip, Foneticas::omitidas);
    ADD_FAILURE() << "abriu um arquivo que não é zip";
  } catch (const ErroPacote& e) {
    EXPECT_EQ(e.tipo, ErroPacote::Tipo::naoEZip);
  }
  const fs::path quebrado = pasta.caminho() / "quebrado.xlsx";
  // The elements are never closed. No sheet is read here, so the error shows that the constructor
  // parses the shared texts.
  documentos_teste::zipa(quebrado, {{"xl/sharedStrings.xml", "<sst><si>"}});
  try {
    Planilhas planilhas(quebrado, Foneticas::omitidas);
    ADD_FAILURE() << "leu um XML danificado";
  } catch (const ErroPacote& e) {
    EXPECT_EQ(e.tipo, ErroPacote::Tipo::xmlDanificado);
    EXPECT_EQ(e.parte, "xl/sharedStrings.xml");
  }
}

}  // namespace
