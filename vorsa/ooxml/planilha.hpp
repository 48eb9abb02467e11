#pragma once
// The cells of an XLSX workbook's sheets, read once for the readers that
// format them: the -a list of the main page (a table of cell texts) and the
// document text of the keyword search (rows of TAB-separated texts).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ooxml/pacote.hpp"

namespace ooxml {

// The last column (XFD) and row of a sheet: a workbook that places a cell or
// row past them is refused (readers lay cells out by their place, so that a
// single cell far out would make them allocate for every place before it).
inline constexpr int kColunasPlanilha = 16384;
inline constexpr long kLinhasPlanilha = 1048576;

// One cell as the sheet holds it.
struct Celula {
  int coluna = 0;     // from 0: from the cell's reference ("C7" is 2), else the one
                      // after the previous cell of its row
  std::string tipo;   // its attribute "t": "s", "b", "str", "inlineStr", "e", "d", "n" or ""
  std::string valor;  // "s": the shared text of its index (empty past their end or for an
                      // index that is no number); "inlineStr": the text of its "is";
                      // otherwise the text of its "v"
};

struct Linha {
  long numero = 0;  // from 1: the row's attribute "r", else the one after the previous row
  std::vector<Celula> celulas;  // in the sheet's order
};

class Planilhas {
 public:
  // Opens the workbook at `caminho` and reads its shared texts (part
  // "xl/sharedStrings.xml", when there is one), their rich text as
  // `foneticas` says, as the inline texts of cells. Throws ErroPacote.
  Planilhas(const std::filesystem::path& caminho, Foneticas foneticas);

  const Pacote& pacote() const { return pacote_; }
  // The rows of the sheet in part `parte` (such as "xl/worksheets/sheet1.xml"):
  // the "row" elements of its "sheetData", in order, with their "c" cells;
  // nullopt when the package has no such part. A cell reference's letters
  // (of either case) give its column. Throws ErroPacote; celulaForaDosLimites
  // for a cell past column XFD, or whose reference names a row past
  // kLinhasPlanilha, and linhaForaDosLimites for a row numbered past it.
  std::optional<std::vector<Linha>> linhas(const std::string& parte) const;

 private:
  Pacote pacote_;
  Foneticas foneticas_;
  std::vector<std::string> compartilhados_;
};

}  // namespace ooxml
