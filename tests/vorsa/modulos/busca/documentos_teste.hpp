#pragma once
// Small documents made by the tests themselves: a one-page PDF holding lines
// of text (Helvetica, WinAnsi, so the text is given in ISO-8859-1 bytes) and
// Office Open XML packages holding given parts.
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace documentos_teste {

// A valid one-page PDF with each line drawn at `tamanho` points.
inline std::string pdf(const std::vector<std::string>& linhasLatin1, int tamanho = 24) {
  std::string conteudo = "BT /F1 " + std::to_string(tamanho) + " Tf 40 700 Td " +
                         std::to_string(tamanho + 8) + " TL\n";
  for (const std::string& l : linhasLatin1) {
    std::string esc;
    for (char c : l) {
      if (c == '(' || c == ')' || c == '\\') {
        esc += '\\';
      }
      esc += c;
    }
    conteudo += "(" + esc + ") Tj T*\n";
  }
  conteudo += "ET";
  const std::vector<std::string> objetos = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(conteudo.size()) + " >>\nstream\n" + conteudo + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };
  std::string r = "%PDF-1.4\n";
  std::vector<std::size_t> pos;
  for (std::size_t i = 0; i < objetos.size(); ++i) {
    pos.push_back(r.size());
    r += std::to_string(i + 1) + " 0 obj\n" + objetos[i] + "\nendobj\n";
  }
  std::size_t xref = r.size();
  r += "xref\n0 " + std::to_string(objetos.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t p : pos) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", p);
    r += buf;
  }
  r += "trailer\n<< /Size " + std::to_string(objetos.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
       std::to_string(xref) + "\n%%EOF\n";
  return r;
}

// Writes a zip package with the given entries (name to content).
inline void zipa(const std::filesystem::path& destino,
                 const std::map<std::string, std::string>& entradas) {
  int erro = 0;
  zip_t* z = zip_open(destino.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
  for (const auto& [nome, conteudo] : entradas) {
    zip_source_t* s = zip_source_buffer(z, conteudo.data(), conteudo.size(), 0);
    zip_file_add(z, nome.c_str(), s, ZIP_FL_OVERWRITE);
  }
  zip_close(z);
}

inline std::string docxXml(const std::vector<std::string>& paragrafos) {
  std::string r =
      R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
  for (const std::string& p : paragrafos) {
    r += "<w:p><w:r><w:t>" + p + "</w:t></w:r></w:p>";
  }
  return r + "</w:body></w:document>";
}

}  // namespace documentos_teste
