// The partners: the fields of the partners file are loaded into
// socios_original, and socios takes each row with the CNPJ of its company's
// head office first. Both layouts come from cnpj.sql's socios.
#include <algorithm>

#include "cnpj_db/dados_cnpj_para_sqlite/interno.hpp"
#include "comum/texto.hpp"
#include "saida/erro.hpp"

namespace dados_cnpj_para_sqlite {

namespace {

// The column of socios that the join adds: the head office's CNPJ.
constexpr std::string_view kCnpjMatriz = "cnpj";

// "<prefixo><a>, <prefixo><b>, ..." of the partners file's columns.
std::string listaColunas(std::string_view prefixo) {
  std::string s;
  for (const esquema::Coluna& c : colunasSociosOriginal()) {
    if (!s.empty()) {
      s += ", ";
    }
    s.append(prefixo).append(c.nome);
  }
  return s;
}

}  // namespace

const std::vector<esquema::Coluna>& colunasSociosOriginal() {
  static const std::vector<esquema::Coluna> colunas = [] {
    std::vector<esquema::Coluna> r = esquema::cnpj().colunas("socios");
    auto cnpj = std::find_if(r.begin(), r.end(),
                             [](const esquema::Coluna& c) { return c.nome == kCnpjMatriz; });
    if (cnpj == r.end()) {
      throw erro::Erro("esquema: a tabela socios não tem a coluna cnpj");
    }
    r.erase(cnpj);
    return r;
  }();
  return colunas;
}

std::string criaSociosOriginal() {
  std::string sql = "CREATE TABLE socios_original (";
  for (const esquema::Coluna& c : colunasSociosOriginal()) {
    if (sql.back() != '(') {
      sql += ", ";
    }
    sql += c.nome + " " + c.tipo;
  }
  return sql + ")";
}

std::string juncaoSocios() {
  return texto::concatena("INSERT INTO socios (", kCnpjMatriz, ", ", listaColunas(""),
                          ")\nSELECT te.cnpj, ", listaColunas("t."), "\n", kOrigemJuncaoSocios);
}

}  // namespace dados_cnpj_para_sqlite
