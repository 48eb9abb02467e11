// Office Open XML (DOCX, PPTX, XLSX): the text runs of the XML parts inside
// the zip package, paragraphs and rows on lines of their own.
#include <optional>
#include <string>

#include "leitores.hpp"
#include "ooxml/pacote.hpp"
#include "ooxml/planilha.hpp"

namespace busca::documentos {

namespace {

// The package's failure as the extractor says it.
[[noreturn]] void falha(const std::filesystem::path& caminho, const ooxml::ErroPacote& e) {
  using Tipo = ooxml::ErroPacote::Tipo;
  const std::string onde = caminho.string() + ": ";
  switch (e.tipo) {
    case Tipo::naoEZip:
      throw ErroExtrator(onde + "não é um arquivo do Office (zip ilegível)");
    case Tipo::parteGrandeDemais:
      throw ErroExtrator(onde + "parte " + e.parte + " grande demais");
    case Tipo::parteIlegivel:
      throw ErroExtrator(onde + "parte " + e.parte + " ilegível");
    case Tipo::parteDanificada:
      throw ErroExtrator(onde + "parte " + e.parte + " danificada");
    case Tipo::celulaForaDosLimites:
      throw ErroExtrator(onde + "célula " + e.referencia +
                         " fora da planilha (última célula XFD1048576) em " + e.parte);
    case Tipo::linhaForaDosLimites:
      throw ErroExtrator(onde + "linha " + e.referencia +
                         " fora da planilha (última linha 1048576) em " + e.parte);
    case Tipo::xmlDanificado:
      break;
  }
  throw ErroExtrator(onde + "XML danificado em " + e.parte);
}

// The text of the runs of part `nome`; nullopt when the package has none.
std::optional<std::string> textoDaParte(const ooxml::Pacote& pacote, const std::string& nome) {
  std::optional<std::string> bytes = pacote.parte(nome);
  if (!bytes) {
    return std::nullopt;
  }
  return ooxml::textoDosRuns(ooxml::xml(*bytes, nome).document_element());
}

}  // namespace

std::string leDocx(const std::filesystem::path& caminho) {
  verificaArquivo(caminho);
  try {
    ooxml::Pacote pacote(caminho);
    std::optional<std::string> texto = textoDaParte(pacote, "word/document.xml");
    if (!texto) {
      throw ErroExtrator(caminho.string() + ": DOCX sem word/document.xml");
    }
    return std::move(*texto);
  } catch (const ooxml::ErroPacote& e) {
    falha(caminho, e);
  }
}

std::string lePptx(const std::filesystem::path& caminho) {
  verificaArquivo(caminho);
  try {
    ooxml::Pacote pacote(caminho);
    std::string r;
    for (const std::string& nome : pacote.numeradas("ppt/slides/slide")) {
      r += textoDaParte(pacote, nome).value_or("");
    }
    return r;
  } catch (const ooxml::ErroPacote& e) {
    falha(caminho, e);
  }
}

// Every sheet in the order of its number, a line per row with its cells'
// texts between TABs (shared and inline texts as they read, phonetic guides
// included; other cells as written).
std::string leXlsx(const std::filesystem::path& caminho) {
  verificaArquivo(caminho);
  try {
    ooxml::Planilhas planilhas(caminho, ooxml::Foneticas::incluidas);
    std::string r;
    for (const std::string& nome : planilhas.pacote().numeradas("xl/worksheets/sheet")) {
      for (const ooxml::Linha& linha :
           planilhas.linhas(nome).value_or(std::vector<ooxml::Linha>{})) {
        bool primeira = true;
        for (const ooxml::Celula& c : linha.celulas) {
          if (!primeira) {
            r += '\t';
          }
          r += c.valor;
          primeira = false;
        }
        r += '\n';
      }
    }
    return r;
  } catch (const ooxml::ErroPacote& e) {
    falha(caminho, e);
  }
}

}  // namespace busca::documentos
