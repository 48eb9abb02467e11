/*
 * Turns a document file into text by picking a reader from a table keyed by extension. extraiTexto
 * normalises the extension, calls the first matching reader, which returns UTF-8, and converts to
 * Latin-1 only at the end if asked. Readers for plain text and HTML are here and go through
 * leArquivo, which relies on verificaArquivo for existence and size.
 */
#include "extrator.hpp"

#include <array>
#include <fstream>
#include <functional>
#include <system_error>

#include "../texto_html.hpp"
#include "../unicode.hpp"
#include "leitores.hpp"

namespace busca::documentos {

namespace fs = std::filesystem;

namespace {

std::string leTextoSimples(const fs::path& caminho) {
  return unicode::decodificaProvavel(leArquivo(caminho));
}

std::string leHtml(const fs::path& caminho) {
  try {
    return textoVisivel(unicode::decodificaProvavel(leArquivo(caminho)));
  } catch (const ErroHtml& e) {
    // Rethrown as ErroExtrator, with the path added, so callers have one error type to catch.
    throw ErroExtrator(caminho.string() + ": " + e.what());
  }
}

struct Leitor {
  std::string_view extensao;
  std::string (*le)(const fs::path&);
};

// Extensions are written in lower case with the dot, the form extraiTexto compares.
constexpr std::array<Leitor, 14> kLeitores = {{
    {".pdf", lePdf},
    {".docx", leDocx},
    {".pptx", lePptx},
    {".xlsx", leXlsx},
    {".doc", leDoc},
    {".xls", leXls},
    {".ppt", lePpt},
    {".html", leHtml},
    {".htm", leHtml},
    {".txt", leTextoSimples},
    {".csv", leTextoSimples},
    {".jpg", leImagem},
    {".jpeg", leImagem},
    {".png", leImagem},
}};

std::string minusculasAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
  }
  return s;
}

}  // namespace

std::uintmax_t verificaArquivo(const fs::path& caminho) {
  std::error_code ec;
  // A directory is refused here too, with the same message as a missing file.
  if (!fs::is_regular_file(caminho, ec)) {
    throw ErroExtrator(caminho.string() + ": arquivo não encontrado");
  }
  auto tam = fs::file_size(caminho, ec);
  if (ec) {
    throw ErroExtrator(caminho.string() + ": " + ec.message());
  }
  if (tam > kTamanhoMaximoDocumento) {
    throw ErroExtrator(caminho.string() + ": arquivo maior que " +
                       std::to_string(kTamanhoMaximoDocumento) + " bytes");
  }
  return tam;
}

std::string leArquivo(const fs::path& caminho) {
  const std::uintmax_t tam = verificaArquivo(caminho);
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    throw ErroExtrator(caminho.string() + ": não foi possível abrir o arquivo");
  }
  std::string r(static_cast<std::size_t>(tam), '\0');
  f.read(r.data(), static_cast<std::streamsize>(r.size()));
  // Cut to what was actually read, in case the file shrank after its size was taken.
  r.resize(static_cast<std::size_t>(f.gcount()));
  return r;
}

std::string extraiTexto(const fs::path& caminho, std::string_view extensao, Codificacao saida) {
  // A given extension replaces the one in the path and needs its dot: ".PDF" finds the PDF reader,
  // "pdf" finds none.
  std::string ext =
      minusculasAscii(extensao.empty() ? caminho.extension().string() : std::string(extensao));
  std::error_code ec;
  if (!fs::exists(caminho, ec)) {
    throw ErroExtrator(caminho.string() + ": arquivo não encontrado");
  }
  for (const Leitor& l : kLeitores) {
    if (l.extensao == ext) {
      std::string texto = l.le(caminho);
      return saida == Codificacao::utf8 ? texto : unicode::paraLatin1(texto);
    }
  }
  throw ErroExtrator(caminho.string() + ": tipo de arquivo não suportado (" +
                     (ext.empty() ? std::string("sem extensão") : ext) + ")");
}

}  // namespace busca::documentos
