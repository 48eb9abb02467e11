// The member tables themselves: every class registered, no member twice,
// every child class known, the default line of every class, and a write →
// read → write round trip of every class with every member set.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "apoio/pasta_temporaria.hpp"
#include "modulos/i2/anx.hpp"

namespace i2 {
namespace {

std::string leArquivo(const std::string& caminho) {
  std::ifstream f(caminho);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(AnxTabelas, ClassesUnicasEFilhosRegistrados) {
  std::set<std::string_view> nomes;
  // The first pass compares addresses, not names: a class has a single descriptor, and both the
  // lookup by name and an element made by the factory must lead back to that same object.
  for (const Classe* c : todasAsClasses()) {
    EXPECT_TRUE(nomes.insert(c->nome).second) << "class twice: " << c->nome;
    EXPECT_EQ(classePorNome(c->nome), c);
    auto e = c->fabrica();
    EXPECT_EQ(&e->classe_(), c) << c->nome;
  }
  for (const Classe* c : todasAsClasses()) {
    std::set<std::string_view> membros;
    // Turns true at the first member that is not an attribute and stays so, which makes any later
    // attribute a failure. The tables must list attributes before children and content.
    bool filhos = false;
    for (const Membro& m : c->membros) {
      EXPECT_TRUE(membros.insert(m.nome).second) << c->nome << "." << m.nome;
      if (m.eAtributo()) {
        EXPECT_FALSE(filhos) << c->nome << "." << m.nome << ": attribute after a child";
      } else {
        filhos = true;
      }
      if (m.tipo == Tipo::Child || m.tipo == Tipo::List) {
        // The assertion has to come first, because the next line calls classeFilho, and calling it
        // while empty would crash instead of reporting.
        ASSERT_NE(m.classeFilho, nullptr);
        EXPECT_EQ(classePorNome(m.classeFilho().nome), &m.classeFilho())
            << c->nome << "." << m.nome << " holds an unregistered class";
      }
      // Only Enumeration must name a validator with this prefix; EnumerationBare is not held to
      // it.
      if (m.tipo == Tipo::Enumeration) {
        EXPECT_EQ(m.validador.substr(0, 9), "validate_") << c->nome << "." << m.nome;
      }
    }
  }
  EXPECT_EQ(classePorNome("NoSuchClass"), nullptr);
}

// One line per class, as an element made with its defaults writes itself.
TEST(AnxTabelas, LinhaPadraoDeCadaClasse) {
  std::string esperado = leArquivo(VORSA_FIXTURES_DIR "/i2/padroes_por_classe.txt");
  std::string uri = "http://www.i2group.com/Schemas/2001-12-07/LCXSchema";
  // The position moves past the inserted text before the next search. Without that step the loop
  // would never end when lcxNamespaceUri returns the very address being replaced.
  for (auto p = esperado.find(uri); p != std::string::npos; p = esperado.find(uri, p)) {
    esperado.replace(p, uri.size(), lcxNamespaceUri());
    p += lcxNamespaceUri().size();
  }
  std::vector<std::string> linhas;
  for (const Classe* c : todasAsClasses()) {
    std::string s;
    c->fabrica()->export_(s, 0);
    linhas.push_back(s);
  }
  // Orders by tag name alone, the text between "<" and the first space, "/" or ">". For "<Key/>"
  // the search stops at 4 and substr(1, 3) gives "Key". Comparing whole lines would let the
  // character after the name affect the order.
  std::sort(linhas.begin(), linhas.end(), [](const std::string& a, const std::string& b) {
    return a.substr(1, a.find_first_of(" />") - 1) < b.substr(1, b.find_first_of(" />") - 1);
  });
  std::string obtido;
  // Nothing is put between the lines, so each line break must come from export_ itself.
  for (const auto& l : linhas) {
    obtido += l;
  }
  EXPECT_EQ(obtido, esperado);
}

// Sets every member of an element, children to `profundidade` levels.
void preenche(AnxElementBase& e, int profundidade) {
  for (const Membro& m : e.classe_().membros) {
    // A member without a direct accessor leaves campo null. The scalar cases below dereference it
    // unchecked, so their tables must supply one; children go through guarda instead.
    void* campo = m.campo ? m.campo(e) : nullptr;
    switch (m.tipo) {
      case Tipo::String:
        *static_cast<Texto*>(campo) = "s<&>'\"" + std::string(m.nome);
        break;
      // A raw tab or newline in an attribute is read back as a space, so this value survives the
      // round trip only if the writer escapes both. The last two bytes are one UTF-8 letter
      // outside ASCII.
      case Tipo::Enumeration:
      case Tipo::EnumerationBare:
        *static_cast<Texto*>(campo) = "E\t" + std::string(m.nome) + "\n\xc3\xa9";
        break;
      case Tipo::Integer:
        *static_cast<Inteiro*>(campo) = -42;
        break;
      case Tipo::NonNegativeInteger:
        *static_cast<Inteiro*>(campo) = 42;
        break;
      case Tipo::Boolean:
        *static_cast<Booleano*>(campo) = true;
        break;
      case Tipo::Double:
        *static_cast<Duplo*>(campo) = -2.5e-7;
        break;
      case Tipo::DateTime:
        *static_cast<DataHoraOpt*>(campo) =
            AnxElementBase::anx_parse_datetime("2020-01-31T12:00:00.5-03:00");
        break;
      case Tipo::TextChild:
        *static_cast<Texto*>(campo) = "t & <x>";
        break;
      // The empty item in the middle must survive as an element of its own, or the list would come
      // back with two items.
      case Tipo::TextList:
        *static_cast<ListaTexto*>(campo) = {"a", "", "b&c"};
        break;
      case Tipo::Content:
        *static_cast<Texto*>(campo) = "c<d>&e";
        break;
      case Tipo::Child:
      case Tipo::List:
        // At depth 0 children are left out, which ends the recursion even where classes contain
        // one another. Lists get two items, so that repetition and order are covered too.
        if (profundidade > 0) {
          for (int i = 0; i < (m.tipo == Tipo::List ? 2 : 1); ++i) {
            auto f = m.classeFilho().fabrica();
            preenche(*f, profundidade - 1);
            m.guarda(e, std::move(f));
          }
        }
        break;
    }
  }
}

TEST(AnxTabelas, IdaEVoltaDeCadaClasseComTudo) {
  for (const Classe* c : todasAsClasses()) {
    auto e = c->fabrica();
    preenche(*e, 2);
    std::string texto;
    e->export_(texto, 0, "", {}, "");
    // Taken from the element before any reading. A member that the XML writer dropped would be
    // missing from both XML texts, which would still agree; the literal of the original keeps it
    // and exposes the loss.
    std::string literal1;
    e->exportLiteral(literal1, 0);
    auto doc = DocumentoXml::deTexto(texto);
    auto lido = c->fabrica();
    lido->build(doc->raiz());
    std::string reescrito;
    lido->export_(reescrito, 0, "", {}, "");
    EXPECT_EQ(reescrito, texto) << c->nome;
    std::string literal2;
    lido->exportLiteral(literal2, 0);
    EXPECT_EQ(literal2, literal1) << c->nome;
  }
}

// Returns the exit status of xmllint, 127 when it could not be started, or -1 when it did not end
// by itself, for example after a signal. With --noout it only checks the document and prints no
// copy of it.
int rodaXmllint(const std::string& arquivo) {
  pid_t pid = fork();
  if (pid == 0) {
    const char* argv[] = {"xmllint", "--noout", arquivo.c_str(), nullptr};
    execvp("xmllint", const_cast<char* const*>(argv));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AnxTabelas, XmllintAceitaNossoTexto) {
  Chart chart;
  // One chart holding a fully set tree of every list member.
  preenche(chart, 4);
  std::string texto;
  chart.export_(texto, 0, "", {}, "");
  apoio::PastaTemporaria pasta;
  int rc = rodaXmllint(pasta.escreve("chart.anx", texto).string());
  // Kept apart from the check below so that a missing tool is not mistaken for a rejected
  // document.
  ASSERT_NE(rc, 127) << "xmllint not found on PATH (Debian package libxml2-utils, which "
                        "scripts/install-deps installs)";
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace i2
