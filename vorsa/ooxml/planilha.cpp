#include "ooxml/planilha.hpp"

#include <cctype>

#include "comum/texto.hpp"

namespace ooxml {

namespace {

// The column (from 0) of a cell reference such as "BC12"; -1 without letters.
int colunaDaReferencia(std::string_view ref) {
  int col = 0;
  std::size_t i = 0;
  for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
    col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
  }
  return i == 0 ? -1 : col - 1;
}

// The first child element with local name `nome` (null when none).
pugi::xml_node filho(const pugi::xml_node& no, std::string_view nome) {
  return no.find_child([nome](const pugi::xml_node& n) { return nomeLocal(n) == nome; });
}

}  // namespace

Planilhas::Planilhas(const std::filesystem::path& caminho, Foneticas foneticas)
    : pacote_(caminho), foneticas_(foneticas) {
  const std::string nome = "xl/sharedStrings.xml";
  if (std::optional<std::string> bytes = pacote_.parte(nome)) {
    const pugi::xml_document d = xml(*bytes, nome);
    for (pugi::xml_node si : d.document_element().children()) {
      if (nomeLocal(si) == "si") {
        compartilhados_.push_back(textoDosRuns(si, foneticas_));
      }
    }
  }
}

std::optional<std::vector<Linha>> Planilhas::linhas(const std::string& parte) const {
  std::optional<std::string> bytes = pacote_.parte(parte);
  if (!bytes) {
    return std::nullopt;
  }
  const pugi::xml_document d = xml(*bytes, parte);
  std::vector<Linha> linhas;
  long proximaLinha = 1;
  for (pugi::xml_node secao : d.document_element().children()) {
    if (nomeLocal(secao) != "sheetData") {
      continue;
    }
    for (pugi::xml_node row : secao.children()) {
      if (nomeLocal(row) != "row") {
        continue;
      }
      Linha linha;
      linha.numero = row.attribute("r") ? row.attribute("r").as_int() : proximaLinha;
      proximaLinha = linha.numero + 1;
      int proximaColuna = 0;
      for (pugi::xml_node c : row.children()) {
        if (nomeLocal(c) != "c") {
          continue;
        }
        Celula celula;
        celula.coluna = colunaDaReferencia(c.attribute("r").value());
        if (celula.coluna < 0) {
          celula.coluna = proximaColuna;
        }
        proximaColuna = celula.coluna + 1;
        celula.tipo = c.attribute("t").value();
        if (celula.tipo == "inlineStr") {
          celula.valor = textoDosRuns(filho(c, "is"), foneticas_);
        } else {
          celula.valor = filho(c, "v").text().get();
          if (celula.tipo == "s") {
            const std::optional<int64_t> i = texto::inteiro(celula.valor);
            celula.valor = i && *i >= 0 && static_cast<uint64_t>(*i) < compartilhados_.size()
                               ? compartilhados_[static_cast<std::size_t>(*i)]
                               : std::string();
          }
        }
        linha.celulas.push_back(std::move(celula));
      }
      linhas.push_back(std::move(linha));
    }
  }
  return linhas;
}

}  // namespace ooxml
