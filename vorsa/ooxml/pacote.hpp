#pragma once
// Office Open XML packages (DOCX, PPTX, XLSX): the zip file, its parts read
// with a cap on their unpacked size, their XML and the text of their runs.
// The readers of the server that open office files (the -a list of the main
// page, the document text of the keyword search) read them through here and
// say its failures in their own words.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace ooxml {

// Largest part of a package that is read, in bytes once unpacked.
inline constexpr std::uint64_t kTamanhoMaximoParte = 64ull * 1024 * 1024;

// A package that cannot be read, and what of it.
struct ErroPacote : std::runtime_error {
  enum class Tipo {
    naoEZip,               // the file is no zip archive that can be read
    parteGrandeDemais,     // a part past kTamanhoMaximoParte, or of a size the zip does not say
    parteIlegivel,         // a part that cannot be opened
    parteDanificada,       // a part that gives fewer bytes than its size
    xmlDanificado,         // a part that is no well-formed XML
    celulaForaDosLimites,  // a cell past the sheet's last column or row (planilha.hpp)
    linhaForaDosLimites,   // a row numbered past the sheet's last row (planilha.hpp)
  };
  ErroPacote(Tipo t, std::string nomeParte, std::string ref = {})
      : std::runtime_error(nomeParte),
        tipo(t),
        parte(std::move(nomeParte)),
        referencia(std::move(ref)) {}
  Tipo tipo;
  std::string parte;  // the part's name as the reader gave it ("" for naoEZip)
  // For the two kinds past a sheet's limits: the cell's reference (as
  // written, or as its place in the row makes it), or the row's number;
  // past 40 bytes, its first 40 and "...".
  std::string referencia;
};

class Pacote {
 public:
  // Opens the package at `caminho`. Throws ErroPacote naoEZip.
  explicit Pacote(const std::filesystem::path& caminho);
  ~Pacote();
  Pacote(const Pacote&) = delete;
  Pacote& operator=(const Pacote&) = delete;

  // The bytes of part `nome`; nullopt when the package has none. Throws
  // ErroPacote: parteGrandeDemais, parteIlegivel, parteDanificada.
  std::optional<std::string> parte(const std::string& nome) const;
  // The parts named `prefixo`, a number of at most 9 digits and ".xml", in
  // the order of their numbers ("slide2.xml" before "slide10.xml").
  std::vector<std::string> numeradas(std::string_view prefixo) const;

 private:
  zip* zip_ = nullptr;
};

// The XML of a part's bytes; `nome` names the part in the error. Throws
// ErroPacote xmlDanificado.
pugi::xml_document xml(const std::string& bytes, const std::string& nome);

// An element's name without its namespace prefix ("w:t" gives "t").
std::string_view nomeLocal(const pugi::xml_node& no);

// Whether the text of runs takes in the phonetic guides of East Asian text
// ("rPh" elements of a spreadsheet's rich text).
enum class Foneticas { incluidas, omitidas };

// The text of the runs below `raiz`, in document order, walked without
// recursion (a hostile file may nest elements very deep): the text of each
// element named "t", a line end after each "p" (paragraph), a TAB for "tab"
// and a line end for "br".
std::string textoDosRuns(const pugi::xml_node& raiz, Foneticas foneticas = Foneticas::incluidas);

}  // namespace ooxml
