/*
 * Judges whether a registry database was built to its end, first by its schema and then by the
 * rows of _referencia. incompleta() returns the first reason found, or nothing; exigeCompleta()
 * turns a reason into a message and ends the run.
 */
#include "bases/base_cnpj.hpp"

#include <vector>

#include "bases/bases_sqlite.hpp"
#include "bases/esquema.hpp"
#include "comum/sqlite_db.hpp"
#include "comum/texto.hpp"
#include "saida/saida.hpp"

namespace base_cnpj {

std::optional<std::string> incompleta(const std::string& caminho) {
  try {
    sqlite::Db db(bases_sqlite::uriSoLeitura(caminho), sqlite::Db::kSoLeitura);
    if (std::optional<std::string> falta = esquema::cnpj().falta(db)) {
      return "falta " + *falta;
    }
    std::vector<std::string> referencia;
    sqlite::Stmt st = db.prepare("SELECT referencia, valor FROM _referencia ORDER BY rowid");
    while (st.step()) {
      referencia.push_back(st.texto(0));
      // The quantity must be written in digits; the row's name alone is not enough.
      if (referencia.back() == "cnpj_qtde" &&
          !texto::inteiro(st.texto(1), texto::Escrita::digitos)) {
        return "a quantidade de estabelecimentos de _referencia não é um número";
      }
    }
    // The whole list is compared, in rowid order: {"CNPJ"} alone fails, and so would the two rows
    // swapped or a third one.
    if (referencia != std::vector<std::string>{"CNPJ", "cnpj_qtde"}) {
      return "faltam as linhas CNPJ e cnpj_qtde da tabela _referencia";
    }
  } catch (const sqlite::Erro& e) {
    return std::string("não é uma base SQLite legível: ") + sqlite3_errstr(e.codigo());
  }
  return std::nullopt;
}

void exigeCompleta(const std::string& caminho) {
  if (std::optional<std::string> motivo = incompleta(caminho)) {
    saida::mostra(
        texto::concatena("O arquivo ", caminho, " com a base de cnpj está incompleto (", *motivo,
                         "). Apague-o e crie-o de novo com a parte 02 (Criar Base cnpj.db)."));
    saida::para(1);
  }
}

}  // namespace base_cnpj
