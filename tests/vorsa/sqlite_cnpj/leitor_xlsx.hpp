/*
 * Turns the bytes of a workbook into sheets that a test can look up by name and compare row by
 * row. The entry point is le: it opens the bytes as an archive in memory, loads the shared strings
 * first because cells refer to them by index, then walks the sheets in workbook order and places
 * each cell by its own reference. A required member that is absent, or XML that does not parse,
 * ends the read with an exception.
 */
#pragma once
// Reads an XLSX workbook back for tests: unzips it with libzip and parses the
// workbook, shared-string and sheet XML with pugixml. Cells come back as
// text (numbers as written in the file), rows as lists up to their last cell.
#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace leitor_xlsx {

using Linhas = std::vector<std::vector<std::string>>;

struct Planilha {
  std::string nome;
  Linhas linhas;
  // A pugi document cannot be copied, so a Planilha is moved into its Pasta.
  pugi::xml_document xml;  // the sheet's own XML (panes, merged cells)
};

struct Pasta {
  std::vector<Planilha> planilhas;
  // The reference points into this Pasta, which must outlive it. If two sheets share a name, the
  // first is returned.
  const Planilha& operator[](const std::string& nome) const {
    for (const auto& p : planilhas) {
      if (p.nome == nome) {
        return p;
      }
    }
    throw std::runtime_error("planilha ausente: " + nome);
  }
};

inline std::string membro(zip_t* z, const std::string& nome) {
  zip_file_t* f = zip_fopen(z, nome.c_str(), 0);
  if (!f) {
    throw std::runtime_error("membro ausente: " + nome);
  }
  std::string conteudo;
  char buf[8192];
  zip_int64_t n;
  while ((n = zip_fread(f, buf, sizeof buf)) > 0) {
    conteudo.append(buf, static_cast<size_t>(n));
  }
  zip_fclose(f);
  return conteudo;
}

inline void parse(pugi::xml_document& doc, const std::string& texto) {
  // load_buffer works on its own copy of the text, so callers may pass a temporary string.
  if (!doc.load_buffer(texto.data(), texto.size())) {
    throw std::runtime_error("XML inválido");
  }
}

// Column index (from 0) of a cell reference such as "AB12".
inline size_t coluna(const std::string& ref) {
  size_t c = 0;
  for (char ch : ref) {
    if (ch < 'A' || ch > 'Z') {
      break;
    }
    // Base 26 with digits 1 to 26: "AB12" gives 1, then 1 * 26 + 2 = 28, and the final subtraction
    // makes it 27.
    c = c * 26 + static_cast<size_t>(ch - 'A' + 1);
  }
  return c - 1;
}

inline size_t linha(const std::string& ref) {
  size_t i = ref.find_first_of("0123456789");
  return std::stoul(ref.substr(i)) - 1;
}

inline Pasta le(const std::string& bytes) {
  zip_error_t erro;
  zip_error_init(&erro);
  // The 0 leaves ownership of the buffer with the caller, so bytes must stay alive until the
  // archive is discarded.
  zip_source_t* fonte = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &erro);
  zip_t* z = fonte ? zip_open_from_source(fonte, ZIP_RDONLY, &erro) : nullptr;
  if (!z) {
    if (fonte) {
      // An opened archive takes over the source; after a failed open it still belongs to this
      // function.
      zip_source_free(fonte);
    }
    throw std::runtime_error("não é um arquivo zip");
  }
  Pasta pasta;
  try {
    std::vector<std::string> compartilhados;
    // The shared-string member is optional: a workbook may have no such strings.
    if (zip_name_locate(z, "xl/sharedStrings.xml", 0) >= 0) {
      pugi::xml_document ss;
      parse(ss, membro(z, "xl/sharedStrings.xml"));
      for (auto si : ss.child("sst").children("si")) {
        std::string t;
        // Formatted text is split into several t elements, joined here into one string.
        for (auto tt : si.select_nodes(".//t")) {
          t += tt.node().text().get();
        }
        compartilhados.push_back(t);
      }
    }
    pugi::xml_document wb;
    parse(wb, membro(z, "xl/workbook.xml"));
    int n = 0;
    for (auto s : wb.child("workbook").child("sheets").children("sheet")) {
      ++n;
      Planilha p;
      p.nome = s.attribute("name").value();
      // The file is chosen by the sheet's position in the workbook, counted from 1, not by its
      // relationship id.
      parse(p.xml, membro(z, "xl/worksheets/sheet" + std::to_string(n) + ".xml"));
      for (auto row : p.xml.child("worksheet").child("sheetData").children("row")) {
        size_t r = static_cast<size_t>(row.attribute("r").as_uint()) - 1;
        // Rows left out of the XML become empty lists, so the index stays the row number minus 1.
        if (p.linhas.size() <= r) {
          p.linhas.resize(r + 1);
        }
        for (auto c : row.children("c")) {
          std::string ref = c.attribute("r").value();
          size_t col = coluna(ref);
          std::string tipo = c.attribute("t").value();
          std::string valor = c.child("v").text().get();
          if (tipo == "s") {
            // Here v holds an index into the shared strings, and at() throws if it lies past their
            // end.
            valor = compartilhados.at(std::stoul(valor));
          } else if (tipo == "inlineStr") {
            valor = c.child("is").child("t").text().get();
          }
          auto& l = p.linhas[linha(ref)];
          // Cells skipped in the XML are filled with empty strings.
          if (l.size() <= col) {
            l.resize(col + 1);
          }
          l[col] = valor;
        }
      }
      pasta.planilhas.push_back(std::move(p));
    }
  } catch (...) {
    zip_discard(z);
    throw;
  }
  zip_discard(z);
  return pasta;
}

// The row cut or padded to n cells, for comparisons of whole rows.
inline std::vector<std::string> ajusta(std::vector<std::string> l, size_t n) {
  l.resize(n);
  return l;
}

}  // namespace leitor_xlsx
