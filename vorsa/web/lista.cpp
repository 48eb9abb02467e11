// The readers of the -a input file of the main page: scripts, JSON, CSV/TXT
// tables in a chosen encoding and separator, XLSX sheets (their cells read by
// ooxml/planilha) and XLS sheets (freexl).
#include <freexl.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "comum/texto.hpp"
#include "ooxml/pacote.hpp"
#include "ooxml/planilha.hpp"
#include "web/pagina.hpp"

namespace pagina {

namespace fs = std::filesystem;
using http::json;

namespace {

using Tabela = std::vector<std::vector<std::string>>;

[[noreturn]] void falha(const fs::path& arquivo, const std::string& motivo) {
  throw std::runtime_error(arquivo.string() + ": " + motivo);
}

// The largest list text that a table may give: the page carries it whole,
// and padding the rows to the widest makes it grow with the rows times the
// width (a single cell at XFD1048576 would give 17 GB of TABs).
constexpr std::size_t kTamanhoMaximoLista = std::size_t{64} << 20;

// The list text of a table (tabelaParaLista), refused when it would pass
// kTamanhoMaximoLista; its size is counted before anything is made.
std::string listaDaTabela(const fs::path& arquivo, const Tabela& tabela) {
  std::size_t largura = 0;
  for (const auto& linha : tabela) {
    largura = std::max(largura, linha.size());
  }
  std::size_t tamanho = 0;
  for (const auto& linha : tabela) {
    tamanho += std::max<std::size_t>(largura, 1);  // the TABs and the newline
    for (const std::string& celula : linha) {
      tamanho += celula.size();
    }
    if (tamanho > kTamanhoMaximoLista) {
      falha(arquivo,
            "lista grande demais (mais de " + std::to_string(kTamanhoMaximoLista >> 20) + " MB)");
    }
  }
  return tabelaParaLista(tabela);
}

std::string leBytes(const fs::path& arquivo) {
  std::optional<std::string> bytes = texto::leArquivo(arquivo);
  if (!bytes) {
    falha(arquivo, "não foi possível abrir o arquivo");
  }
  return std::move(*bytes);
}

// The bytes decoded from `encoding` into UTF-8; a byte sequence the encoding
// does not hold is an error. A UTF-8 byte order mark is dropped.
std::string paraUtf8(const fs::path& arquivo, const std::string& bytes, std::string encoding) {
  std::string nome = texto::minusculasAscii(encoding);
  std::replace(nome.begin(), nome.end(), '_', '-');
  if (nome == "utf-8-sig" || nome == "utf8-sig") {
    nome = "utf-8";
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> conv(ucnv_open(nome.c_str(), &status),
                                                          ucnv_close);
  if (U_FAILURE(status) || !conv) {
    falha(arquivo, "codificação desconhecida " + encoding);
  }
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  icu::UnicodeString u(bytes.data(), static_cast<int32_t>(bytes.size()), conv.get(), status);
  if (U_FAILURE(status)) {
    falha(arquivo, "não está na codificação " + encoding);
  }
  std::string r;
  u.toUTF8String(r);
  if (r.starts_with("\xEF\xBB\xBF")) {
    r.erase(0, 3);
  }
  return r;
}

// A delimited table: no header, every cell text, fields that begin with '"'
// quoted ("" inside is a quote), blank lines are rows of one empty cell.
Tabela leTabelaTexto(const std::string& texto, const std::string& separador) {
  Tabela tabela;
  std::vector<std::string> linha;
  std::string celula;
  std::size_t i = 0;
  const std::string sep = separador.empty() ? std::string("\t") : separador;
  bool inicioDeCelula = true;
  auto fechaLinha = [&] {
    linha.push_back(std::move(celula));
    celula.clear();
    tabela.push_back(std::move(linha));
    linha.clear();
    inicioDeCelula = true;
  };
  while (i < texto.size()) {
    if (inicioDeCelula && texto[i] == '"') {
      ++i;
      while (i < texto.size()) {
        if (texto[i] == '"') {
          if (i + 1 < texto.size() && texto[i + 1] == '"') {
            celula += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        celula += texto[i++];
      }
      inicioDeCelula = false;
      continue;
    }
    if (texto.compare(i, sep.size(), sep) == 0) {
      linha.push_back(std::move(celula));
      celula.clear();
      i += sep.size();
      inicioDeCelula = true;
      continue;
    }
    if (texto[i] == '\r' || texto[i] == '\n') {
      if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') {
        ++i;
      }
      ++i;
      fechaLinha();
      continue;
    }
    celula += texto[i++];
    inicioDeCelula = false;
  }
  if (!celula.empty() || !linha.empty()) {
    fechaLinha();
  }
  return tabela;
}

// The text of a number cell as the spreadsheet reader gives it: integral
// values without a fraction, others in their shortest form.
std::string textoNumero(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e17) {
    return std::to_string(static_cast<long long>(v));
  }
  char buf[64];
  auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, fim) : std::string();
}

// The package's failure as the list reader says it.
[[noreturn]] void falhaPacote(const fs::path& arquivo, const ooxml::ErroPacote& e) {
  using Tipo = ooxml::ErroPacote::Tipo;
  switch (e.tipo) {
    case Tipo::naoEZip:
      falha(arquivo, "não é um arquivo xlsx");
    case Tipo::parteGrandeDemais:
      falha(arquivo, "parte " + e.parte + " grande demais");
    case Tipo::parteIlegivel:
    case Tipo::parteDanificada:
      falha(arquivo, "erro ao ler " + e.parte);
    case Tipo::celulaForaDosLimites:
      falha(arquivo, "célula " + e.referencia + " fora da planilha (última célula XFD1048576) em " +
                         e.parte);
    case Tipo::linhaForaDosLimites:
      falha(arquivo,
            "linha " + e.referencia + " fora da planilha (última linha 1048576) em " + e.parte);
    case Tipo::xmlDanificado:
      break;
  }
  falha(arquivo, "XML inválido em " + e.parte);
}

// The workbook's part of the sheet named `aba` (the first sheet without a
// name). Fails, saying what is missing, when there is none.
std::string caminhoDaAba(const ooxml::Pacote& pacote, const fs::path& arquivo,
                         const std::optional<std::string>& aba) {
  std::optional<std::string> livro = pacote.parte("xl/workbook.xml");
  if (!livro) {
    falha(arquivo, "não é um arquivo xlsx");
  }
  pugi::xml_document docLivro = ooxml::xml(*livro, "workbook.xml");
  std::string rid;
  std::string nomeAba;
  for (pugi::xml_node no : docLivro.document_element().children()) {
    if (ooxml::nomeLocal(no) != "sheets") {
      continue;
    }
    for (pugi::xml_node folha : no.children()) {
      std::string nome = folha.attribute("name").value();
      if (!aba || nome == *aba) {
        rid = folha.attribute("r:id").value();
        nomeAba = nome;
        break;
      }
    }
  }
  if (rid.empty()) {
    falha(arquivo, aba ? "aba " + *aba + " não encontrada" : "sem abas");
  }
  std::string alvo;
  if (std::optional<std::string> rels = pacote.parte("xl/_rels/workbook.xml.rels")) {
    pugi::xml_document docRels = ooxml::xml(*rels, "workbook.xml.rels");
    for (pugi::xml_node r : docRels.document_element().children()) {
      if (rid == r.attribute("Id").value()) {
        alvo = r.attribute("Target").value();
      }
    }
  }
  if (alvo.empty()) {
    falha(arquivo, "aba " + nomeAba + " sem planilha");
  }
  alvo = alvo.starts_with("/") ? alvo.substr(1) : "xl/" + alvo;
  return alvo;
}

// The text of a cell as the spreadsheet reader gives it: shared and inline
// texts as they read (phonetic guides left out), booleans as True/False,
// numbers in the reader's form, other kinds as written.
std::string valorDaCelula(const ooxml::Celula& c) {
  const std::string& v = c.valor;
  if (c.tipo == "b") {
    return v == "1" ? "True" : v.empty() ? "" : "False";
  }
  if (c.tipo == "s" || c.tipo == "str" || c.tipo == "inlineStr" || c.tipo == "e" || c.tipo == "d" ||
      v.empty()) {
    return v;
  }
  char* fim = nullptr;
  double d = std::strtod(v.c_str(), &fim);
  return fim && *fim == '\0' ? textoNumero(d) : v;
}

// The sheet `aba` (the first without a name) as a table: a row per row
// number from 1 to the last, each cell at its column.
Tabela leXlsx(const fs::path& arquivo, const std::optional<std::string>& aba) {
  try {
    ooxml::Planilhas planilhas(arquivo, ooxml::Foneticas::omitidas);
    const std::string alvo = caminhoDaAba(planilhas.pacote(), arquivo, aba);
    std::optional<std::vector<ooxml::Linha>> lidas = planilhas.linhas(alvo);
    if (!lidas) {
      falha(arquivo, "planilha " + alvo + " ausente");
    }
    std::map<long, std::vector<std::string>> linhas;
    for (const ooxml::Linha& lida : *lidas) {
      std::vector<std::string>& linha = linhas[lida.numero];
      for (const ooxml::Celula& c : lida.celulas) {
        if (linha.size() <= static_cast<std::size_t>(c.coluna)) {
          linha.resize(static_cast<std::size_t>(c.coluna) + 1);
        }
        linha[static_cast<std::size_t>(c.coluna)] = valorDaCelula(c);
      }
    }
    Tabela tabela;
    if (linhas.empty()) {
      return tabela;
    }
    for (long r = 1; r <= linhas.rbegin()->first; ++r) {
      auto it = linhas.find(r);
      tabela.push_back(it == linhas.end() ? std::vector<std::string>{} : it->second);
    }
    return tabela;
  } catch (const ooxml::ErroPacote& e) {
    falhaPacote(arquivo, e);
  }
}

Tabela leXls(const fs::path& arquivo, const std::optional<std::string>& aba) {
  const void* h = nullptr;
  if (freexl_open(arquivo.c_str(), &h) != FREEXL_OK) {
    falha(arquivo, "não é um arquivo xls");
  }
  std::unique_ptr<const void, void (*)(const void*)> guarda(h,
                                                            [](const void* p) { freexl_close(p); });
  unsigned int abas = 0;
  if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &abas) != FREEXL_OK || abas == 0) {
    falha(arquivo, "sem abas");
  }
  unsigned short escolhida = 0;
  bool achou = !aba;
  for (unsigned short i = 0; aba && i < abas; ++i) {
    const char* nome = nullptr;
    if (freexl_get_worksheet_name(h, i, &nome) == FREEXL_OK && nome && *aba == nome) {
      escolhida = i;
      achou = true;
      break;
    }
  }
  if (!achou) {
    falha(arquivo, "aba " + *aba + " não encontrada");
  }
  unsigned int nLinhas = 0;
  unsigned short nColunas = 0;
  if (freexl_select_active_worksheet(h, escolhida) != FREEXL_OK ||
      freexl_worksheet_dimensions(h, &nLinhas, &nColunas) != FREEXL_OK) {
    falha(arquivo, "erro ao ler a aba");
  }
  Tabela tabela;
  for (unsigned int r = 0; r < nLinhas; ++r) {
    std::vector<std::string> linha;
    for (unsigned short c = 0; c < nColunas; ++c) {
      FreeXL_CellValue celula;
      std::string valor;
      if (freexl_get_cell_value(h, r, c, &celula) == FREEXL_OK) {
        switch (celula.type) {
          case FREEXL_CELL_INT:
            valor = std::to_string(celula.value.int_value);
            break;
          case FREEXL_CELL_DOUBLE:
            valor = textoNumero(celula.value.double_value);
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            valor = celula.value.text_value ? celula.value.text_value : "";
            break;
          default:
            break;
        }
      }
      linha.push_back(std::move(valor));
    }
    tabela.push_back(std::move(linha));
  }
  return tabela;
}

}  // namespace

std::string tabelaParaLista(const Tabela& tabela) {
  std::size_t largura = 0;
  for (const auto& linha : tabela) {
    largura = std::max(largura, linha.size());
  }
  std::string lista;
  for (const auto& linha : tabela) {
    for (std::size_t c = 0; c < largura; ++c) {
      if (c > 0) {
        lista += '\t';
      }
      if (c < linha.size()) {
        std::string celula = linha[c];
        std::replace(celula.begin(), celula.end(), '\t', ' ');
        lista += celula;
      }
    }
    lista += '\n';
  }
  return lista;
}

EntradaArquivo leArquivoEntrada(const fs::path& arquivo, const OpcoesLista& opcoes) {
  std::string ext = texto::minusculasAscii(arquivo.extension().string());
  EntradaArquivo r;
  if (ext == ".py" || ext == ".js") {
    r.lista = std::string(ext == ".py" ? "_>p" : "_>j") + "\n" +
              paraUtf8(arquivo, leBytes(arquivo), opcoes.encodingArquivo);
  } else if (ext == ".json") {
    r.json =
        json::parse(paraUtf8(arquivo, leBytes(arquivo), opcoes.encodingArquivo), nullptr, false);
    if (r.json.is_discarded()) {
      falha(arquivo, "JSON inválido");
    }
  } else if (ext == ".csv" || ext == ".txt") {
    r.lista = listaDaTabela(
        arquivo, leTabelaTexto(paraUtf8(arquivo, leBytes(arquivo), opcoes.encodingArquivo),
                               opcoes.separador));
  } else if (ext == ".xlsx") {
    r.lista = listaDaTabela(arquivo, leXlsx(arquivo, opcoes.excel_sheet_name));
  } else if (ext == ".xls") {
    r.lista = listaDaTabela(arquivo, leXls(arquivo, opcoes.excel_sheet_name));
  } else {
    falha(arquivo, "extensão não reconhecida");
  }
  return r;
}

}  // namespace pagina
