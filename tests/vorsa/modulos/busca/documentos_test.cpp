/*
 * Runs the text extractor over small documents made on the spot and compares the text it returns.
 * Each test of the fixture gets a fresh temporary folder, writes its files there and calls the
 * extractor, mostly through a helper that asks for UTF-8. The cases cover PDF, Office, HTML and
 * plain text, the Latin-1 default, old Office files read through catdoc, and OCR of a rendered
 * page. The last test pairs damaged or unsupported files with the message each must give.
 */
#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "apoio/pasta_temporaria.hpp"
#include "documentos_teste.hpp"
#include "modulos/busca/documentos/extrator.hpp"
#include "modulos/busca/unicode.hpp"

namespace {

namespace fs = std::filesystem;
using busca::documentos::Codificacao;
using busca::documentos::ErroExtrator;
using busca::documentos::extraiTexto;

// With `ext` left empty, the reader is chosen from the file's own name.
std::string utf8(const fs::path& p, std::string_view ext = {}) {
  return extraiTexto(p, ext, Codificacao::utf8);
}

struct Documentos : ::testing::Test {
  apoio::PastaTemporaria pasta;
};

TEST_F(Documentos, TextOfEachKind) {
  // "\xf3" is "ó" in Latin-1; the expected text has it in UTF-8, so the conversion is tested along
  // with the reading.
  pasta.escreve("a.pdf", documentos_teste::pdf({"Banco Central do Brasil", "Relat\xf3rio anual"}));
  documentos_teste::zipa(
      pasta.caminho() / "b.docx",
      {{"word/document.xml", documentos_teste::docxXml({"Ata da reunião", "Diretora: Ana Lima"})}});
  // A cell with t="s" holds an index into the shared strings: 0 gives "Nome" and 1 gives "João
  // Souza". The plain 12 and the inline string are taken as written. Cells are joined by tabs and
  // rows end in a newline.
  documentos_teste::zipa(
      pasta.caminho() / "c.xlsx",
      {{"xl/sharedStrings.xml",
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Nome</t></si><si><t>João Souza</t></si></sst>)"},
       {"xl/worksheets/sheet1.xml",
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row><c t="s"><v>0</v></c><c><v>12</v></c></row><row><c t="s"><v>1</v></c><c t="inlineStr"><is><t>Sócio</t></is></c></row></sheetData></worksheet>)"}});
  // The slides are stored as 2, 10, 1 and must come out as 1, 2, 10. Sorting the names as text
  // would put slide10 before slide2.
  documentos_teste::zipa(
      pasta.caminho() / "d.pptx",
      {{"ppt/slides/slide2.xml",
        R"(<p:sld xmlns:p="p" xmlns:a="a"><a:p><a:r><a:t>Segundo</a:t></a:r></a:p></p:sld>)"},
       {"ppt/slides/slide10.xml",
        R"(<p:sld xmlns:p="p" xmlns:a="a"><a:p><a:r><a:t>Décimo</a:t></a:r></a:p></p:sld>)"},
       {"ppt/slides/slide1.xml",
        R"(<p:sld xmlns:p="p" xmlns:a="a"><a:p><a:r><a:t>Primeiro</a:t></a:r></a:p></p:sld>)"}});
  // The title and the visible text are kept, the style and script contents are dropped, and the
  // entity is decoded.
  pasta.escreve("e.html",
                "<html><head><title>Início</title><style>p{}</style></head><body><p>Ol&aacute; "
                "<b>mundo</b></p><script>var x=1;</script></body></html>");
  // Tags in a .txt file are ordinary text and must survive.
  pasta.escreve("f.txt", "Ação conjunta <b>não</b>");
  // "\xe9" followed by ";" is not valid UTF-8, so the bytes have to be read as Latin-1.
  pasta.escreve("g.csv", "nome;cidade\nJos\xe9;S\xe3o Paulo\n");
  struct Caso {
    const char* arquivo;
    std::string texto;
  };
  const Caso casos[] = {
      {"a.pdf", "Banco Central do Brasil\nRelatório anual"},
      {"b.docx", "Ata da reunião\nDiretora: Ana Lima\n"},
      {"c.xlsx", "Nome\t12\nJoão Souza\tSócio\n"},
      {"d.pptx", "Primeiro\nSegundo\nDécimo\n"},
      {"e.html", "Início\nOlá mundo"},
      {"f.txt", "Ação conjunta <b>não</b>"},
      {"g.csv", "nome;cidade\nJosé;São Paulo\n"},
  };
  for (const Caso& c : casos) {
    std::string t = utf8(pasta.caminho() / c.arquivo);
    // Trailing newlines are ignored only when the expected text has none; for the Office rows the
    // final newline is part of the comparison.
    while (!t.empty() && t.back() == '\n' && !c.texto.ends_with('\n')) {
      t.pop_back();
    }
    EXPECT_EQ(t, c.texto) << c.arquivo;
  }
}

TEST_F(Documentos, DefaultOutputIsLatin1AndTheReaderIsChosenByNameInAnyCase) {
  pasta.escreve("RELATORIO.PDF", documentos_teste::pdf({"Opera\xe7\xe3o \xa7 1"}));
  std::string bytes = extraiTexto(pasta.caminho() / "RELATORIO.PDF");
  while (!bytes.empty() && bytes.back() == '\n') {
    bytes.pop_back();
  }
  EXPECT_EQ(bytes, "Opera\xe7\xe3o \xa7 1");
  pasta.escreve("x.txt", "日本 ação");
  EXPECT_EQ(extraiTexto(pasta.caminho() / "x.txt"), "?? a\xe7\xe3o");
}

TEST_F(Documentos, OldOfficeKindsGoThroughCatdocWithoutAShell) {
  // catdoc reads a file that is no Word document as plain text. The name
  // would run a command if it ever reached a shell.
  const std::string nome = "$(touch invadido); `touch invadido2`.doc";
  pasta.escreve(nome, "Texto simples\n");
  EXPECT_EQ(utf8(pasta.caminho() / nome), "Texto simples\n");
  // The two names are looked up in different places, the document's folder and the working
  // directory, since a command run by a shell could leave its file in either.
  EXPECT_FALSE(fs::exists(pasta.caminho() / "invadido"));
  EXPECT_FALSE(fs::exists("invadido2"));
  pasta.escreve("-opcao.xls", "não é planilha");
  // Unlike the .doc above, content that is no spreadsheet or presentation is an error and not
  // plain text.
  EXPECT_THROW(utf8(pasta.caminho() / "-opcao.xls"), ErroExtrator);
  pasta.escreve("p.ppt", "não é apresentação");
  EXPECT_THROW(utf8(pasta.caminho() / "p.ppt"), ErroExtrator);
}

TEST_F(Documentos, ImagesAreReadByOcrInPortuguese) {
  // A page rendered to PNG by poppler is the picture of a scanned letter.
  // It is drawn in a child process: fontconfig, under poppler's renderer,
  // keeps memory that the leak checker would report at this process's end.
  const std::string png = (pasta.caminho() / "carta.png").string();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through `_exit`, which skips destructors and exit handlers. A normal exit
  // would remove the temporary folder that the parent still needs.
  if (pid == 0) {
    std::string bytes =
        documentos_teste::pdf({"Banco Central do Brasil", "Prefeitura de Santos"}, 36);
    std::unique_ptr<poppler::document> d(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    std::unique_ptr<poppler::page> p(d ? d->create_page(0) : nullptr);
    poppler::page_renderer r;
    r.set_render_hints(poppler::page_renderer::antialiasing |
                       poppler::page_renderer::text_antialiasing);
    // A document or page that could not be opened leaves `p` null, and the short circuit then
    // turns it into exit code 1 without rendering.
    bool ok = p && r.render_page(p.get(), 150, 150).save(png, "png");
    ::_exit(ok ? 0 : 1);
  }
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  // Stops here if the picture was not saved, so a rendering problem is not mistaken for an OCR
  // failure.
  ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  std::string t = utf8(pasta.caminho() / "carta.png");
  // The phrases are searched for and not compared as a whole, because OCR may differ in line
  // breaks and spacing.
  EXPECT_NE(t.find("Banco Central do Brasil"), std::string::npos) << t;
  EXPECT_NE(t.find("Prefeitura de Santos"), std::string::npos) << t;
}

TEST_F(Documentos, Failures) {
  pasta.escreve("desenho.svg", "<svg/>");
  pasta.escreve("quebrado.docx", "não sou zip");
  pasta.escreve("quebrado.pdf", "%PDF-1.4 lixo");
  // A valid zip without the main part, so it gets past the archive check and fails on the missing
  // entry. The next file has that entry, but with tags closed in the wrong order.
  documentos_teste::zipa(pasta.caminho() / "vazio.docx", {{"outra.xml", "<a/>"}});
  documentos_teste::zipa(pasta.caminho() / "xml.docx", {{"word/document.xml", "<a><b></a>"}});
  // The last column of a sheet is XFD, so the six-letter column ZZZZZZ is far outside. The message
  // must name the cell, the limit and the sheet.
  documentos_teste::zipa(
      pasta.caminho() / "longe.xlsx",
      {{"xl/worksheets/sheet1.xml",
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="ZZZZZZ1"><v>1</v></c></row></sheetData></worksheet>)"}});
  struct Caso {
    const char* arquivo;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"nao_existe.pdf", "arquivo não encontrado"},
      {"desenho.svg", "tipo de arquivo não suportado (.svg)"},
      {"quebrado.docx", "não é um arquivo do Office"},
      {"quebrado.pdf", "PDF ilegível"},
      {"vazio.docx", "DOCX sem word/document.xml"},
      {"xml.docx", "XML danificado"},
      {"longe.xlsx",
       "longe.xlsx: célula ZZZZZZ1 fora da planilha (última célula XFD1048576) em "
       "xl/worksheets/sheet1.xml"},
  };
  for (const Caso& c : casos) {
    try {
      utf8(pasta.caminho() / c.arquivo);
      // Reached only when nothing was thrown. It records the failure without ending the loop, so
      // the remaining files are still tried.
      ADD_FAILURE() << c.arquivo << " não falhou";
    } catch (const ErroExtrator& e) {
      EXPECT_NE(std::string(e.what()).find(c.mensagem), std::string::npos) << e.what();
    }
  }
}

}  // namespace
