#pragma once
// Test helpers for the parts that read cnpj.db: a temporary data folder, a
// small cnpj.db written with SQL in the registry database's layout, and a
// recording stand-in for the output and prompt functions.

#include <deque>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apoio/pasta_temporaria.hpp"
#include "bases/esquema.hpp"
#include "comum/sqlite_db.hpp"
#include "configura/configura.hpp"
#include "saida/saida.hpp"

namespace base_cnpj_teste {

// Records every message and question; answers questions from a script
// (the empty answer once the script is used up).
class Roteiro : public saida::Destino {
 public:
  explicit Roteiro(std::deque<std::string> respostas = {}) : respostas_(std::move(respostas)) {
    saida::defineDestino(this);
  }
  ~Roteiro() override { saida::defineDestino(nullptr); }
  Roteiro(const Roteiro&) = delete;
  Roteiro& operator=(const Roteiro&) = delete;

  void mostra(const std::string& texto) override { linhas.push_back(texto); }
  std::string pergunta(const std::string& mensagem, bool) override {
    linhas.push_back("?" + mensagem);
    if (respostas_.empty()) {
      return {};
    }
    std::string r = respostas_.front();
    respostas_.pop_front();
    return r;
  }
  bool contem(const std::string& linha) const {
    for (const auto& l : linhas) {
      if (l == linha) {
        return true;
      }
    }
    return false;
  }

  std::vector<std::string> linhas;

 private:
  std::deque<std::string> respostas_;
};

// Points the data folder of the settings at `pasta`.
inline void usaPasta(const apoio::PastaTemporaria& pasta) {
  configura::Configuracao c;
  c.pasta_cnpj = pasta.caminho().string();
  c.pasta_zip = pasta.caminho().string();
  c.url_dados_abertos = "http://127.0.0.1/";
  configura::define(c);
}

// cnpj.db as the registry part leaves it (the tables and indexes of
// cnpj.sql and the two rows of _referencia), every other table empty.
class BaseCnpj {
 public:
  explicit BaseCnpj(const std::string& caminho) : db_(caminho) {
    sqlite::Transacao transacao(db_);
    db_.exec(esquema::cnpj().ddl());
    db_.exec("INSERT INTO _referencia VALUES ('CNPJ', '10/06/2026'), ('cnpj_qtde', '0')");
    transacao.commit();
  }

  // A code table row; nullopt stores NULL, as the loader does for an empty
  // description.
  void codigo(const std::string& tabela, const std::string& cod,
              std::optional<std::string> descricao) {
    db_.run("INSERT INTO " + tabela + " (codigo, descricao) VALUES (?, ?)", cod, descricao);
  }

  void empresa(const std::string& cnpj_basico, const std::string& razao_social) {
    db_.run("INSERT INTO empresas VALUES (?, ?, '2062', '49', '01', '', 1000.0)", cnpj_basico,
            razao_social);
  }

  // An establishment of the 14-character `cnpj`; the fields not given are "".
  void estabelecimento(const std::string& cnpj, const std::map<std::string, std::string>& campos) {
    std::map<std::string, std::string> valores = campos;
    valores["cnpj_basico"] = cnpj.substr(0, 8);
    valores["cnpj_ordem"] = cnpj.substr(8, 4);
    valores["cnpj_dv"] = cnpj.substr(12, 2);
    if (!valores.count("matriz_filial")) {
      valores["matriz_filial"] = cnpj.substr(8, 4) == "0001" ? "1" : "2";
    }
    valores["cnpj"] = cnpj;
    insere("estabelecimento", valores);
  }

  // A partner of the company whose head office is `cnpj`; fields not given
  // are "" except representante_legal ("***000000**", no representative).
  void socio(const std::string& cnpj, const std::map<std::string, std::string>& campos) {
    std::map<std::string, std::string> valores = campos;
    valores["cnpj_basico"] = cnpj.substr(0, 8);
    if (!valores.count("representante_legal")) {
      valores["representante_legal"] = "***000000**";
    }
    valores["cnpj"] = cnpj;
    insere("socios", valores);
  }

  sqlite::Db& db() { return db_; }

 private:
  // One row of `tabela`: every column of the table, "" where `valores`
  // has none.
  void insere(const std::string& tabela, const std::map<std::string, std::string>& valores) {
    std::vector<std::string> colunas;
    sqlite::Stmt info = db_.prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid");
    info.bind(1, tabela);
    while (info.step()) {
      colunas.push_back(info.texto(0));
    }
    std::string sql = "INSERT INTO " + tabela + " VALUES (";
    for (size_t i = 0; i < colunas.size(); ++i) {
      sql += i ? ", ?" : "?";
    }
    sql += ")";
    sqlite::Stmt st = db_.prepare(sql);
    int i = 0;
    for (const auto& c : colunas) {
      auto it = valores.find(c);
      st.bind(++i, it == valores.end() ? std::string() : it->second);
    }
    st.run();
  }

  sqlite::Db db_;
};

// Every row of a query, each column as text ("NULL" for SQL NULL), joined by "|".
inline std::vector<std::string> linhas(sqlite::Db& db, const std::string& sql) {
  std::vector<std::string> saida;
  sqlite::Stmt st = db.prepare(sql);
  while (st.step()) {
    std::string linha;
    for (int i = 0; i < st.colunas(); ++i) {
      if (i > 0) {
        linha += '|';
      }
      linha += st.nulo(i) ? std::string("NULL") : st.texto(i);
    }
    saida.push_back(linha);
  }
  return saida;
}

}  // namespace base_cnpj_teste
