// The readers of the -a input file of the main page: scripts, JSON, CSV/TXT
// tables in a chosen encoding and separator, XLSX (libzip + pugixml) and XLS
// (freexl) sheets.
#include <freexl.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "comum/texto.hpp"
#include "web/pagina.hpp"

namespace pagina {

namespace fs = std::filesystem;
using http::json;

namespace {

using Tabela = std::vector<std::vector<std::string>>;

[[noreturn]] void falha(const fs::path& arquivo, const std::string& motivo) {
  throw std::runtime_error(arquivo.string() + ": " + motivo);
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

class ArquivoZip {
 public:
  explicit ArquivoZip(const fs::path& arquivo) : arquivo_(arquivo) {
    int erro = 0;
    zip_ = zip_open(arquivo.c_str(), ZIP_RDONLY, &erro);
    if (!zip_) {
      falha(arquivo, "não é um arquivo xlsx");
    }
  }
  ~ArquivoZip() { zip_discard(zip_); }
  ArquivoZip(const ArquivoZip&) = delete;
  ArquivoZip& operator=(const ArquivoZip&) = delete;

  std::optional<std::string> le(const std::string& nome) const {
    zip_stat_t st;
    if (zip_stat(zip_, nome.c_str(), 0, &st) != 0) {
      return std::nullopt;
    }
    zip_file_t* f = zip_fopen(zip_, nome.c_str(), 0);
    if (!f) {
      return std::nullopt;
    }
    std::string dados(static_cast<std::size_t>(st.size), '\0');
    zip_int64_t n = zip_fread(f, dados.data(), st.size);
    zip_fclose(f);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
      falha(arquivo_, "erro ao ler " + nome);
    }
    return dados;
  }

 private:
  fs::path arquivo_;
  zip_t* zip_ = nullptr;
};

pugi::xml_document xml(const fs::path& arquivo, const std::string& texto, const std::string& nome) {
  pugi::xml_document doc;
  if (!doc.load_buffer(texto.data(), texto.size())) {
    falha(arquivo, "XML inválido em " + nome);
  }
  return doc;
}

// Element names may carry a namespace prefix; compare the local part.
bool nomeLocal(const pugi::xml_node& no, std::string_view nome) {
  std::string_view n = no.name();
  auto p = n.find(':');
  return (p == std::string_view::npos ? n : n.substr(p + 1)) == nome;
}

std::string textoRico(const pugi::xml_node& no) {
  std::string r;
  for (pugi::xml_node filho : no.children()) {
    if (nomeLocal(filho, "t")) {
      r += filho.text().get();
    } else if (nomeLocal(filho, "r")) {
      r += textoRico(filho);
    }
  }
  return r;
}

// Column index (0-based) of a cell reference such as "BC12"; -1 without one.
int colunaDaReferencia(std::string_view ref) {
  int col = 0;
  std::size_t i = 0;
  for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
    col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
  }
  return i == 0 ? -1 : col - 1;
}

namespace {

// The workbook's path of the sheet named `aba` (the first sheet without a
// name). Fails, saying what is missing, when there is none.
std::string caminhoDaAba(ArquivoZip& zip, const fs::path& arquivo,
                         const std::optional<std::string>& aba) {
  std::optional<std::string> livro = zip.le("xl/workbook.xml");
  if (!livro) {
    falha(arquivo, "não é um arquivo xlsx");
  }
  pugi::xml_document docLivro = xml(arquivo, *livro, "workbook.xml");
  std::string rid;
  std::string nomeAba;
  for (pugi::xml_node no : docLivro.document_element().children()) {
    if (!nomeLocal(no, "sheets")) {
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
  if (std::optional<std::string> rels = zip.le("xl/_rels/workbook.xml.rels")) {
    pugi::xml_document docRels = xml(arquivo, *rels, "workbook.xml.rels");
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

// The workbook's shared texts, in order.
std::vector<std::string> textosCompartilhados(ArquivoZip& zip, const fs::path& arquivo) {
  std::vector<std::string> compartilhados;
  if (std::optional<std::string> sst = zip.le("xl/sharedStrings.xml")) {
    pugi::xml_document docSst = xml(arquivo, *sst, "sharedStrings.xml");
    for (pugi::xml_node si : docSst.document_element().children()) {
      if (nomeLocal(si, "si")) {
        compartilhados.push_back(textoRico(si));
      }
    }
  }
  return compartilhados;
}

// The text of cell `c`: shared texts by index, booleans as True/False,
// numbers in the reader's form, other kinds as written.
std::string valorDaCelula(pugi::xml_node c, const std::vector<std::string>& compartilhados) {
  std::string tipo = c.attribute("t").value();
  std::string v;
  for (pugi::xml_node f : c.children()) {
    if (nomeLocal(f, "v")) {
      v = f.text().get();
    } else if (nomeLocal(f, "is")) {
      v = textoRico(f);
    }
  }
  std::string valor;
  if (tipo == "s") {
    std::size_t idx = static_cast<std::size_t>(std::atol(v.c_str()));
    valor = idx < compartilhados.size() ? compartilhados[idx] : "";
  } else if (tipo == "b") {
    valor = v == "1" ? "True" : v.empty() ? "" : "False";
  } else if (tipo == "str" || tipo == "inlineStr" || tipo == "e" || tipo == "d") {
    valor = v;
  } else if (!v.empty()) {
    char* fim = nullptr;
    double d = std::strtod(v.c_str(), &fim);
    valor = fim && *fim == '\0' ? textoNumero(d) : v;
  }
  return valor;
}

}  // namespace

Tabela leXlsx(const fs::path& arquivo, const std::optional<std::string>& aba) {
  ArquivoZip zip(arquivo);
  const std::string alvo = caminhoDaAba(zip, arquivo, aba);
  const std::vector<std::string> compartilhados = textosCompartilhados(zip, arquivo);
  std::optional<std::string> planilha = zip.le(alvo);
  if (!planilha) {
    falha(arquivo, "planilha " + alvo + " ausente");
  }
  pugi::xml_document docPlanilha = xml(arquivo, *planilha, alvo);
  std::map<long, std::vector<std::string>> linhas;
  long proximaLinha = 1;
  for (pugi::xml_node secao : docPlanilha.document_element().children()) {
    if (!nomeLocal(secao, "sheetData")) {
      continue;
    }
    for (pugi::xml_node row : secao.children()) {
      if (!nomeLocal(row, "row")) {
        continue;
      }
      long r = row.attribute("r") ? row.attribute("r").as_int() : proximaLinha;
      proximaLinha = r + 1;
      std::vector<std::string>& linha = linhas[r];
      int proximaColuna = 0;
      for (pugi::xml_node c : row.children()) {
        if (!nomeLocal(c, "c")) {
          continue;
        }
        int col = colunaDaReferencia(c.attribute("r").value());
        if (col < 0) {
          col = proximaColuna;
        }
        proximaColuna = col + 1;
        std::string valor = valorDaCelula(c, compartilhados);
        if (linha.size() <= static_cast<std::size_t>(col)) {
          linha.resize(static_cast<std::size_t>(col) + 1);
        }
        linha[static_cast<std::size_t>(col)] = std::move(valor);
      }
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
    r.lista = tabelaParaLista(leTabelaTexto(
        paraUtf8(arquivo, leBytes(arquivo), opcoes.encodingArquivo), opcoes.separador));
  } else if (ext == ".xlsx") {
    r.lista = tabelaParaLista(leXlsx(arquivo, opcoes.excel_sheet_name));
  } else if (ext == ".xls") {
    r.lista = tabelaParaLista(leXls(arquivo, opcoes.excel_sheet_name));
  } else {
    falha(arquivo, "extensão não reconhecida");
  }
  return r;
}

}  // namespace pagina
