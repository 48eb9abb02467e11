// Reading entry points: documents read back and written again, the choice of
// the root class, the literal re-export and the command-line driver.
#include "modulos/i2/anx_leitura.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apoio/pasta_temporaria.hpp"
#include "modulos/i2/anx.hpp"
#include "modulos/i2/vorsa_i2.hpp"

namespace i2 {
namespace {

// Stream errors go unchecked, so a path that cannot be opened yields an empty string, and a
// missing fixture shows up in the caller's assertions rather than here.
std::string leArquivo(const std::string& caminho) {
  std::ifstream f(caminho);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Exemplo {
  std::string nome, entrada, esperado;
};

// A line "=== name" opens a case, the lines after it are the input, and those after "---" are the
// expected text. Lines starting with "#" are skipped wherever they stand, so no document line in
// the fixture may begin with that character. Text before the first case is ignored, but a "---"
// marker needs an open case, because r.back() on an empty vector is undefined.
std::vector<Exemplo> exemplos() {
  std::istringstream in(leArquivo(VORSA_FIXTURES_DIR "/i2/exemplos.txt"));
  std::vector<Exemplo> r;
  std::string linha;
  bool saida = false;
  while (std::getline(in, linha)) {
    if (linha.rfind("#", 0) == 0) {
      continue;
    }
    if (linha.rfind("=== ", 0) == 0) {
      r.push_back({linha.substr(4), "", ""});
      saida = false;
    } else if (linha == "--- =") {
      // The short form for a document that must come back unchanged: the input gathered so far
      // becomes the expected text, so the marker has to follow the whole input.
      r.back().esperado = r.back().entrada;
      saida = true;
    } else if (linha == "---") {
      saida = true;
    } else if (!r.empty()) {
      (saida ? r.back().esperado : r.back().entrada) += linha + "\n";
    }
  }
  return r;
}

TEST(AnxLeitura, ExemplosLidosEReescritos) {
  auto casos = exemplos();
  ASSERT_FALSE(casos.empty());
  for (auto& c : casos) {
    // The fixture writes "URI" in quotes wherever the namespace belongs, so it need not repeat the
    // value that lcxNamespaceUri gives. The 5 is the length of the placeholder with its quotes.
    for (auto p = c.esperado.find("\"URI\""); p != std::string::npos;
         p = c.esperado.find("\"URI\"", p)) {
      c.esperado.replace(p, 5, "\"" + lcxNamespaceUri() + "\"");
    }
    std::ostringstream out;
    parseString(c.entrada, false, out);
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\" ?>\n" + c.esperado) << c.nome;
  }
}

TEST(AnxLeitura, ExportacaoRelidaMudaSoOsBrancosDaCor) {
  std::string anx = leArquivo(VORSA_FIXTURES_DIR "/i2/dois_nos.anx");
  std::ostringstream out;
  auto raiz = parseString(anx, false, out);
  EXPECT_STREQ(raiz->classe_().nome.data(), "Chart");
  std::string esperado = anx;
  // The exported chart has three spaces where a zero line colour was taken out, and a rewrite from
  // the parsed tree puts back one. The 17 characters replaced are 7 for "Solid" with its quotes, 3
  // spaces and 7 for MlStyle. If the fixture lost that spot, find would give npos and replace
  // would throw.
  esperado.replace(esperado.find("\"Solid\"   MlStyle"), 17, "\"Solid\" MlStyle");
  EXPECT_EQ(out.str(), "<?xml version=\"1.0\" ?>\n" + esperado);
}

TEST(AnxLeitura, ClasseDaRaiz) {
  struct Caso {
    const char* xml;
    const char* tag;
    const char* classe;
  };
  // The tag is not always the class name: Form gives FormType1, while FormType gives the class of
  // that same name. A namespace prefix is dropped before the lookup, and an unknown tag keeps its
  // name but gets a null class.
  const Caso casos[] = {
      {"<Chart/>", "Chart", "Chart"},
      {"<a:Chart xmlns:a=\"urn:x\"/>", "Chart", "Chart"},
      {"<LibraryCatalogue/>", "LibraryCatalogue", "LibraryCatalogueType"},
      {"<Form/>", "Form", "FormType1"},
      {"<Documentation/>", "Documentation", "SimpleDocumentationType"},
      {"<SectorDefinition/>", "SectorDefinition", "SectorDefinition"},
      {"<formatter/>", "formatter", "formatterType"},
      {"<FormType/>", "FormType", "FormType"},
      {"<Nada/>", "Nada", nullptr},
  };
  for (const auto& c : casos) {
    auto doc = DocumentoXml::deTexto(c.xml);
    auto [tag, classe] = get_root_tag(doc->raiz());
    EXPECT_EQ(tag, c.tag);
    if (c.classe) {
      ASSERT_NE(classe, nullptr) << c.xml;
      EXPECT_EQ(classe->nome, c.classe);
    } else {
      EXPECT_EQ(classe, nullptr);
    }
  }
  // The count pins the size of the table, so adding or removing an entry means changing this
  // number. The loop then makes sure that each class named there can really be found by name.
  EXPECT_EQ(AnxClassesMapping().size(), 12u);
  for (const auto& [tag, classe] : AnxClassesMapping()) {
    EXPECT_NE(classePorNome(classe), nullptr) << tag;
  }
}

TEST(AnxLeitura, SilencioNaoEscreve) {
  std::ostringstream out;
  auto raiz = parseString("<Corner X=\"4\"/>", true, out);
  EXPECT_EQ(out.str(), "");
  // The cast is unchecked and holds only because the root tag Corner selects the class Corner. It
  // also shows that silence suppresses the writing, not the building of the tree.
  EXPECT_EQ(static_cast<Corner&>(*raiz).X, 4);
}

TEST(AnxLeitura, ArquivoELiteral) {
  apoio::PastaTemporaria pasta;
  auto arquivo =
      pasta.escreve("d.xml", "<Domain name=\"Distance\"><Unit>mm</Unit></Domain>").string();
  std::ostringstream out;
  parse(arquivo, false, out);
  // The input was on one line, so the line breaks and the four-space indent come from the writer,
  // not from the file.
  EXPECT_EQ(
      out.str(),
      "<?xml version=\"1.0\" ?>\n<Domain name=\"Distance\">\n    <Unit>mm</Unit>\n</Domain>\n");
  std::ostringstream lit;
  // In the literal form the attribute value Distance stands bare while the items of the Unit list
  // are quoted, and the constructor is named after the class DomainType, not after the tag Domain.
  parseLiteral(arquivo, false, lit);
  EXPECT_EQ(lit.str(),
            "#from anx import *\n\nimport anx as model_\n\nrootObj = model_.DomainType(\n"
            "    name=Distance,\n    Unit=[\n        'mm',\n    ],\n)\n");
  std::ostringstream nada;
  parseLiteral(arquivo, true, nada);
  EXPECT_EQ(nada.str(), "");
  // Three failures with three types: text that is not well formed, a file that cannot be opened,
  // and a well-formed document whose attribute value does not fit its member.
  EXPECT_THROW(parse(pasta.escreve("ruim.xml", "<Chart>").string(), true), ValueError);
  EXPECT_THROW(parse("/nonexistent/x.anx", true), std::runtime_error);
  EXPECT_THROW(parseString("<Chart BackColour=\"white\"/>", true), AnxParseError);
}

TEST(AnxLeitura, SemEntidadesExternas) {
  apoio::PastaTemporaria pasta;
  auto segredo = pasta.escreve("segredo.txt", "SEGREDO").string();
  std::string xml =
      "<!DOCTYPE Key [<!ENTITY e SYSTEM \"file://" + segredo + "\">]><Key Item=\"&e;\"/>";
  std::ostringstream out;
  // Both outcomes pass, a refusal or a document without the file's content, so the check comes
  // after the try block and looks only at what was written.
  try {
    parseString(xml, false, out);
  } catch (const std::exception&) {
    // Refusing the document is fine too.
  }
  EXPECT_EQ(out.str().find("SEGREDO"), std::string::npos);
}

TEST(AnxDriver, UsoEReexportacao) {
  apoio::PastaTemporaria pasta;
  auto arquivo = pasta.escreve("k.anx", "<Key Item=\"A7\"/>").string();
  std::ostringstream out, err;
  const char* semArgumento[] = {"anx"};
  // With no file named, the usage text goes to the normal output stream and the status is still 1.
  EXPECT_EQ(anxMain(1, semArgumento, out, err), 1);
  EXPECT_EQ(out.str(), "Usage: anx <in_xml_file>\n");
  std::ostringstream out2, err2;
  const char* umArquivo[] = {"anx", arquivo.c_str()};
  EXPECT_EQ(anxMain(2, umArquivo, out2, err2), 0);
  EXPECT_EQ(out2.str(), "<?xml version=\"1.0\" ?>\n<Key Item=\"A7\"/>\n");
  std::ostringstream out3, err3;
  auto ruim = pasta.escreve("ruim.anx", "<Font Bold=\"sim\"/>").string();
  const char* arquivoRuim[] = {"anx", ruim.c_str()};
  EXPECT_EQ(anxMain(2, arquivoRuim, out3, err3), 1);
  // The message starts with the path given on the command line and names the element and its line.
  EXPECT_EQ(err3.str(), ruim + ": Bad boolean attribute (element Font/line 1)\n");
}

// The driver as a program of its own.
TEST(AnxDriver, ProgramaReexportaUmArquivo) {
  std::string programa = VORSA_BINARY_DIR "/vorsa/anx";
  // Built with vorsa_tests (a dependency in tests/vorsa/suite.cmake).
  ASSERT_TRUE(std::filesystem::exists(programa)) << "the anx program is missing: " << programa;
  apoio::PastaTemporaria pasta;
  auto entrada = pasta
                     .escreve("g.anx", jsonParai2(nlohmann::ordered_json::parse(
                                           leArquivo(VORSA_FIXTURES_DIR "/i2/dois_nos.json"))))
                     .string();
  auto saida = pasta.escreve("saida.txt", "").string();
  pid_t pid = fork();
  // The child points stdout at the file before the exec, so the program's output lands there. Both
  // exits use _exit so that the child does not flush buffers or run exit handlers copied from the
  // test process. Status 126 means the redirection failed, 127 that the program could not be
  // started.
  if (pid == 0) {
    if (!freopen(saida.c_str(), "w", stdout)) {
      _exit(126);
    }
    const char* argv[] = {programa.c_str(), entrada.c_str(), nullptr};
    execv(programa.c_str(), const_cast<char* const*>(argv));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string esperado = leArquivo(entrada);
  esperado.replace(esperado.find("\"Solid\"   MlStyle"), 17, "\"Solid\" MlStyle");
  EXPECT_EQ(leArquivo(saida), "<?xml version=\"1.0\" ?>\n" + esperado);
}

}  // namespace
}  // namespace i2
