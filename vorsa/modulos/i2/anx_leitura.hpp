#pragma once
// Reading an ANX document (a chart, a library catalogue or any element of
// the binding as root) back into element objects, and writing it again.
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modulos/i2/anx_base.hpp"

namespace i2 {

// Root tags of the library catalogue and the class each is read as; looked
// up before a class of the tag's own name.
const std::vector<std::pair<std::string_view, std::string_view>>& AnxClassesMapping();

// The parsed document of a file; throws ValueError when not well-formed,
// std::runtime_error when the file cannot be read.
std::unique_ptr<DocumentoXml> parsexml_(const std::string& arquivo);

// The root's local tag and its class (nullptr when no class has that name).
std::pair<std::string, const Classe*> get_root_tag(const No& raiz);

// Reads the document; unless silent, writes to out an XML declaration line
// and the root exported at level 0 under its tag. A root whose tag names no
// class is read as an ApplicationVersion. Reading errors pass through.
std::unique_ptr<AnxElementBase> parse(const std::string& arquivo, bool silence = false);
std::unique_ptr<AnxElementBase> parse(const std::string& arquivo, bool silence, std::ostream& out);
std::unique_ptr<AnxElementBase> parseString(const std::string& texto, bool silence = false);
std::unique_ptr<AnxElementBase> parseString(const std::string& texto, bool silence,
                                            std::ostream& out);
// As parse, writing the root as source-literal text instead.
std::unique_ptr<AnxElementBase> parseLiteral(const std::string& arquivo, bool silence = false);
std::unique_ptr<AnxElementBase> parseLiteral(const std::string& arquivo, bool silence,
                                             std::ostream& out);

// Command-line driver: one file argument is parsed and written again to out;
// any other argument count prints the usage line and gives 1. A reading
// failure is printed to err and gives 1.
int anxMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace i2
