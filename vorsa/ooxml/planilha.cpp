/*
 * Turns the sheets of a workbook into rows of cells, with shared and inline texts already
 * resolved. The Planilhas constructor opens the package and loads the shared texts once, in file
 * order, since cells point to them by index. Each call of linhas then parses one sheet part and
 * looks those texts up. Places are held against the sheet's last row and column before a row or
 * cell is kept, and the small helpers above the class's methods read references and name the
 * offending one in the error.
 */
#include "ooxml/planilha.hpp"

#include <optional>
#include <string_view>

#include "comum/texto.hpp"

namespace ooxml {

namespace {

// A column's letters ("A" for 0, "XFD" for 16383).
std::string letrasDaColuna(int coluna) {
  std::string letras;
  // Base 26 without a zero digit, hence the n - 1 at each step: column 27 starts with n = 28 and
  // gives 'B' (27 % 26 = 1), then n = 1 gives 'A', so "AB".
  for (int n = coluna + 1; n > 0; n = (n - 1) / 26) {
    letras.insert(letras.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letras;
}

// A reference as an error names it: a hostile one may be megabytes long.
std::string referenciaCurta(std::string_view ref) {
  constexpr std::size_t kMaximo = 40;
  return ref.size() <= kMaximo ? std::string(ref) : std::string(ref.substr(0, kMaximo)) + "...";
}

// The column (from 0) of a cell reference such as "BC12": its leading
// letters, and -1 without any. nullopt when the letters pass column XFD, or
// the digits after them pass the sheet's last row.
std::optional<int> colunaDaReferencia(std::string_view ref) {
  long col = 0;
  std::size_t i = 0;
  for (; i < ref.size(); ++i) {
    const char c = ref[i];
    const bool maiuscula = c >= 'A' && c <= 'Z';
    if (!maiuscula && !(c >= 'a' && c <= 'z')) {
      break;
    }
    if (col <= kColunasPlanilha) {  // past it already: the sum stays bounded
      // A counts as 1: "BC" makes 2 * 26 + 3 = 55, answered as column 54. The sum stops at 16384 *
      // 26 + 26 = 426010 at most, however many letters follow.
      col = col * 26 + (c - (maiuscula ? 'A' : 'a') + 1);
    }
  }
  if (col > kColunasPlanilha) {
    return std::nullopt;
  }
  // What follows the digits is not looked at, and a reference without digits is judged by its
  // letters alone.
  std::size_t fim = i;
  while (fim < ref.size() && texto::ehDigito(ref[fim])) {
    ++fim;
  }
  if (fim > i) {
    const std::optional<int64_t> linha =
        texto::inteiro(ref.substr(i, fim - i), texto::Escrita::digitos, texto::Excesso::satura);
    if (linha && *linha > kLinhasPlanilha) {
      return std::nullopt;
    }
  }
  return i == 0 ? -1 : static_cast<int>(col) - 1;
}

// The first child element with local name `nome` (null when none).
pugi::xml_node filho(const pugi::xml_node& no, std::string_view nome) {
  return no.find_child([nome](const pugi::xml_node& n) { return nomeLocal(n) == nome; });
}

}  // namespace

Planilhas::Planilhas(const std::filesystem::path& caminho, Foneticas foneticas)
    : pacote_(caminho), foneticas_(foneticas) {
  const std::string nome = "xl/sharedStrings.xml";
  // Without this part the list stays empty, and cells of type "s" get empty texts.
  if (std::optional<std::string> bytes = pacote_.parte(nome)) {
    const pugi::xml_document d = xml(*bytes, nome);
    for (pugi::xml_node si : d.document_element().children()) {
      if (nomeLocal(si) == "si") {
        // An "si" without text still adds an entry, or the indexes after it would shift.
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
      const pugi::xml_attribute r = row.attribute("r");
      const long long numero = r ? r.as_llong() : proximaLinha;
      // Compared before the cast to long, which may be narrower than the value read.
      if (numero > kLinhasPlanilha) {
        throw ErroPacote(ErroPacote::Tipo::linhaForaDosLimites, parte,
                         r ? referenciaCurta(r.value()) : std::to_string(numero));
      }
      linha.numero = static_cast<long>(numero);
      proximaLinha = linha.numero + 1;
      int proximaColuna = 0;
      for (pugi::xml_node c : row.children()) {
        if (nomeLocal(c) != "c") {
          continue;
        }
        Celula celula;
        const char* ref = c.attribute("r").value();
        // A cell without "r" gives an empty text here, answered with -1 and not with nullopt.
        const std::optional<int> coluna = colunaDaReferencia(ref);
        if (!coluna) {
          throw ErroPacote(ErroPacote::Tipo::celulaForaDosLimites, parte, referenciaCurta(ref));
        }
        celula.coluna = *coluna;
        if (celula.coluna < 0) {
          // Only a counted column needs this test, as one from a reference was checked already: in
          // row 7, a cell without a reference after "XFD7" is refused as "XFE7".
          if (proximaColuna >= kColunasPlanilha) {
            throw ErroPacote(ErroPacote::Tipo::celulaForaDosLimites, parte,
                             letrasDaColuna(proximaColuna) + std::to_string(linha.numero));
          }
          celula.coluna = proximaColuna;
        }
        proximaColuna = celula.coluna + 1;
        celula.tipo = c.attribute("t").value();
        if (celula.tipo == "inlineStr") {
          celula.valor = textoDosRuns(filho(c, "is"), foneticas_);
        } else {
          // Without a "v" the text is empty, and the cell is still kept.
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
  // A part without "sheetData" gives an empty list; nullopt is kept for a missing part.
  return linhas;
}

}  // namespace ooxml
