/*
 * Turns an XML document into a tree of element objects and, unless silenced, writes that tree out
 * again as XML or as source-literal text. The public readers load a file or a string into a
 * DocumentoXml; le then picks a class from the root tag, makes the object through the class's
 * factory and lets build fill it. Exceptions pass up to the caller, except in anxMain, which turns
 * them into a message and exit code 1. The returned tree belongs to the caller.
 */
#include "modulos/i2/anx_leitura.hpp"

#include <iostream>

#include "config/console.hpp"
#include "modulos/i2/anx.hpp"

namespace i2 {

namespace {

// The tag travels beside the element because build sets original_tagname_ on child elements only,
// so the root does not carry its own.
struct Lido {
  std::unique_ptr<AnxElementBase> raiz;
  std::string tag;
};

Lido le(const DocumentoXml& doc) {
  No raiz = doc.raiz();
  auto [tag, classe] = get_root_tag(raiz);
  // The tag is replaced together with the class, so an unknown root named Foo is written back as
  // ApplicationVersion, not as Foo.
  if (!classe) {
    tag = "ApplicationVersion";
    classe = &ApplicationVersion::classe();
  }
  auto e = classe->fabrica();
  e->build(raiz);
  return {std::move(e), tag};
}

std::unique_ptr<AnxElementBase> reexporta(const DocumentoXml& doc, bool silence,
                                          std::ostream& out) {
  Lido l = le(doc);
  if (!silence) {
    // The text is completed before out is touched, so a failed export prints nothing. The empty
    // declaration argument suppresses the class default on the root; children written with the
    // lcx: prefix then declare it themselves.
    std::string texto = "<?xml version=\"1.0\" ?>\n";
    l.raiz->export_(texto, 0, "", l.tag, "", true);
    out << texto << std::flush;
  }
  return std::move(l.raiz);
}

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& AnxClassesMapping() {
  static const std::vector<std::pair<std::string_view, std::string_view>> mapa = {
      {"Domain", "DomainType"},
      {"formatter", "formatterType"},
      {"UnrelatedForm", "UnrelatedFormType"},
      {"Form", "FormType1"},
      {"LNMapping", "LNMappingType"},
      {"RelatedType", "RelatedTypeType"},
      {"Documentation", "SimpleDocumentationType"},
      {"LibraryCatalogue", "LibraryCatalogueType"},
      {"formatters", "formattersType"},
      {"UnrelatedType", "UnrelatedTypeType"},
      {"Property", "PropertyType"},
      {"Type", "TypeType"},
  };
  return mapa;
}

std::unique_ptr<DocumentoXml> parsexml_(const std::string& arquivo) {
  return DocumentoXml::deArquivo(arquivo);
}

std::pair<std::string, const Classe*> get_root_tag(const No& raiz) {
  std::string tag = raiz.localTag();
  for (const auto& [t, classe] : AnxClassesMapping()) {
    if (t == tag) {
      return {tag, classePorNome(classe)};
    }
  }
  return {tag, classePorNome(tag)};
}

std::unique_ptr<AnxElementBase> parse(const std::string& arquivo, bool silence) {
  return parse(arquivo, silence, console::fluxoSaida());
}

std::unique_ptr<AnxElementBase> parse(const std::string& arquivo, bool silence, std::ostream& out) {
  return reexporta(*parsexml_(arquivo), silence, out);
}

std::unique_ptr<AnxElementBase> parseString(const std::string& texto, bool silence) {
  return parseString(texto, silence, console::fluxoSaida());
}

std::unique_ptr<AnxElementBase> parseString(const std::string& texto, bool silence,
                                            std::ostream& out) {
  return reexporta(*DocumentoXml::deTexto(texto), silence, out);
}

std::unique_ptr<AnxElementBase> parseLiteral(const std::string& arquivo, bool silence) {
  return parseLiteral(arquivo, silence, console::fluxoSaida());
}

std::unique_ptr<AnxElementBase> parseLiteral(const std::string& arquivo, bool silence,
                                             std::ostream& out) {
  Lido l = le(*parsexml_(arquivo));
  if (!silence) {
    std::string texto = "#from anx import *\n\nimport anx as model_\n\nrootObj = model_.";
    texto += l.raiz->classe_().nome;
    texto += "(\n";
    l.raiz->exportLiteral(texto, 0);
    texto += ")\n";
    out << texto << std::flush;
  }
  return std::move(l.raiz);
}

int anxMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // argc counts the program name, so 2 means one file argument.
  if (argc != 2) {
    out << "Usage: anx <in_xml_file>\n";
    return 1;
  }
  try {
    parse(argv[1], false, out);
  } catch (const std::exception& e) {
    err << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace i2
