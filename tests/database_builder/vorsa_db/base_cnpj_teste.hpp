/*
 * A test creates the folder first, points the settings at it with usaPasta, writes cnpj.db inside
 * it through BaseCnpj and then runs the code under test, while a Roteiro alive at that moment
 * collects the output. Results are read back as plain strings with linhas. BaseCnpj keeps its
 * connection open for its whole life, so tests give it an inner scope when the file must be closed
 * before the run. The column lists serve both table creation and inserts, which keeps the two in
 * step.
 */
#pragma once
// Test helpers for the parts that read cnpj.db: a temporary data folder, a
// small cnpj.db written with SQL in the registry database's layout, and a
// recording stand-in for the output and prompt functions.
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "configura.hpp"
#include "saida.hpp"
#include "sqlite_db.hpp"

namespace base_cnpj_teste {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test.
class PastaTemporaria {
 public:
  PastaTemporaria() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string that ends in
    // them, and the real path is known only after the call.
    std::string modelo = (std::filesystem::temp_directory_path() / "b3_teste_XXXXXX").string();
    if (mkdtemp(modelo.data()) == nullptr) {
      throw std::runtime_error("mkdtemp falhou");
    }
    caminho_ = modelo;
  }
  ~PastaTemporaria() {
    // The overload with an error code does not throw when a file cannot be removed, which matters
    // in a destructor.
    std::error_code erro;
    std::filesystem::remove_all(caminho_, erro);
  }
  // A copy would remove the same folder a second time, and while the other object still uses it.
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const std::filesystem::path& caminho() const { return caminho_; }
  std::string arquivo(const std::string& nome) const { return (caminho_ / nome).string(); }

 private:
  std::filesystem::path caminho_;
};

// Records every message and question; answers questions from a script
// (the empty answer once the script is used up).
class Roteiro : public saida::Destino {
 public:
  // Registers this object as the process-wide destination for as long as it lives. Only one should
  // exist at a time: the destructor sets the destination to null and does not bring back an
  // earlier one.
  explicit Roteiro(std::deque<std::string> respostas = {}) : respostas_(std::move(respostas)) {
    saida::defineDestino(this);
  }
  ~Roteiro() override { saida::defineDestino(nullptr); }
  // The registered pointer is the address of this object; a copy would not be registered, yet its
  // destructor would clear the destination.
  Roteiro(const Roteiro&) = delete;
  Roteiro& operator=(const Roteiro&) = delete;

  void mostra(const std::string& texto) override { linhas.push_back(texto); }
  std::string pergunta(const std::string& mensagem, bool) override {
    // Questions go into the same list as messages, marked with "?", so a test can check the order
    // of both.
    linhas.push_back("?" + mensagem);
    if (respostas_.empty()) {
      return {};
    }
    // Copied before pop_front, which destroys the element that front refers to.
    std::string r = respostas_.front();
    respostas_.pop_front();
    return r;
  }
  // Compares whole lines; a part of a line does not count.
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
inline void usaPasta(const PastaTemporaria& pasta) {
  // The fields not set here keep the defaults of Configuracao.
  configura::Configuracao c;
  c.pasta_cnpj = pasta.caminho().string();
  c.pasta_zip = pasta.caminho().string();
  // A loopback address, so nothing that uses this setting reaches another machine.
  c.url_dados_abertos = "http://127.0.0.1/";
  configura::define(c);
}

// The order is that of the table's columns, and insere binds by position, so a name moved here
// moves in both places. The list is built on the first call and shared afterwards.
inline const std::vector<std::string>& colunasEstabelecimento() {
  static const std::vector<std::string> c = {"cnpj_basico",
                                             "cnpj_ordem",
                                             "cnpj_dv",
                                             "matriz_filial",
                                             "nome_fantasia",
                                             "situacao_cadastral",
                                             "data_situacao_cadastral",
                                             "motivo_situacao_cadastral",
                                             "nome_cidade_exterior",
                                             "pais",
                                             "data_inicio_atividades",
                                             "cnae_fiscal",
                                             "cnae_fiscal_secundaria",
                                             "tipo_logradouro",
                                             "logradouro",
                                             "numero",
                                             "complemento",
                                             "bairro",
                                             "cep",
                                             "uf",
                                             "municipio",
                                             "ddd1",
                                             "telefone1",
                                             "ddd2",
                                             "telefone2",
                                             "ddd_fax",
                                             "fax",
                                             "correio_eletronico",
                                             "situacao_especial",
                                             "data_situacao_especial"};
  return c;
}

// These are the eleven columns after cnpj; the table and socio put cnpj in front of them.
inline const std::vector<std::string>& colunasSocios() {
  static const std::vector<std::string> c = {"cnpj_basico",
                                             "identificador_de_socio",
                                             "nome_socio",
                                             "cnpj_cpf_socio",
                                             "qualificacao_socio",
                                             "data_entrada_sociedade",
                                             "pais",
                                             "representante_legal",
                                             "nome_representante",
                                             "qualificacao_representante_legal",
                                             "faixa_etaria"};
  return c;
}

inline std::string listaTexto(const std::vector<std::string>& colunas) {
  std::string s;
  for (const auto& c : colunas) {
    // The separator is left out only while s is still empty: {"a", "b"} gives "a TEXT, b TEXT".
    s += (s.empty() ? "" : ", ") + c + " TEXT";
  }
  return s;
}

// cnpj.db as the registry part leaves it, every table empty.
class BaseCnpj {
 public:
  // Expects a file without these tables, since CREATE TABLE fails on a name that exists.
  explicit BaseCnpj(const std::string& caminho) : db_(caminho) {
    for (const char* t :
         {"cnae", "motivo", "municipio", "natureza_juridica", "pais", "qualificacao_socio"}) {
      db_.exec(std::string("CREATE TABLE ") + t +
               " (codigo TEXT, descricao TEXT); CREATE INDEX idx_" + t + " ON " + t + " (codigo);");
    }
    db_.exec(
        "CREATE TABLE empresas (cnpj_basico TEXT, razao_social TEXT, natureza_juridica TEXT, "
        "qualificacao_responsavel TEXT, porte_empresa TEXT, ente_federativo_responsavel TEXT, "
        "capital_social REAL)");
    // cnpj comes last here but first in socios below; both inserts depend on these positions.
    db_.exec("CREATE TABLE estabelecimento (" + listaTexto(colunasEstabelecimento()) +
             ", cnpj TEXT)");
    db_.exec("CREATE TABLE socios (cnpj TEXT, " + listaTexto(colunasSocios()) + ")");
    db_.exec(
        "CREATE TABLE simples (cnpj_basico TEXT, opcao_simples TEXT, data_opcao_simples TEXT, "
        "data_exclusao_simples TEXT, opcao_mei TEXT, data_opcao_mei TEXT, data_exclusao_mei TEXT)");
    // The index names count, not just the indexes: a run refuses a cnpj.db that lacks one and
    // names it in the message.
    db_.exec(
        "CREATE INDEX idx_empresas_cnpj_basico ON empresas (cnpj_basico);"
        "CREATE INDEX idx_empresas_razao_social ON empresas (razao_social);"
        "CREATE INDEX idx_estabelecimento_cnpj_basico ON estabelecimento (cnpj_basico);"
        "CREATE INDEX idx_estabelecimento_cnpj ON estabelecimento (cnpj);"
        "CREATE INDEX idx_estabelecimento_nomefantasia ON estabelecimento (nome_fantasia);"
        "CREATE INDEX idx_socios_cnpj ON socios (cnpj);"
        "CREATE INDEX idx_socios_cnpj_cpf_socio ON socios (cnpj_cpf_socio);"
        "CREATE INDEX idx_socios_nome_socio ON socios (nome_socio);"
        "CREATE INDEX idx_socios_representante ON socios (representante_legal);"
        "CREATE INDEX idx_socios_representante_nome ON socios (nome_representante);"
        "CREATE INDEX idx_simples_cnpj_basico ON simples (cnpj_basico);"
        "CREATE TABLE _referencia (referencia TEXT, valor TEXT);");
  }

  // A code table row; nullopt stores NULL, as the loader does for an empty
  // description.
  void codigo(const std::string& tabela, const std::string& cod,
              std::optional<std::string> descricao) {
    // A table name cannot be a bound parameter, so it is joined into the SQL and must be one of
    // the six code tables created above.
    db_.run("INSERT INTO " + tabela + " (codigo, descricao) VALUES (?, ?)", cod, descricao);
  }

  void empresa(const std::string& cnpj_basico, const std::string& razao_social) {
    // Seven values in the table's column order; only the root and the name vary, as the other five
    // play no part in the tests.
    db_.run("INSERT INTO empresas VALUES (?, ?, '2062', '49', '01', '', 1000.0)", cnpj_basico,
            razao_social);
  }

  // An establishment of the 14-digit `cnpj`; the fields not given are "".
  void estabelecimento(const std::string& cnpj, const std::map<std::string, std::string>& campos) {
    // The three number fields are cut from cnpj and replace any that campos brings: 11111111000272
    // gives 11111111, 0002 and 72. A shorter cnpj would make substr throw or give short fields.
    std::map<std::string, std::string> valores = campos;
    valores["cnpj_basico"] = cnpj.substr(0, 8);
    valores["cnpj_ordem"] = cnpj.substr(8, 4);
    valores["cnpj_dv"] = cnpj.substr(12, 2);
    // Order 0001 marks the head office ("1") and any other a branch ("2"), unless the test gave
    // its own value.
    if (!valores.count("matriz_filial")) {
      valores["matriz_filial"] = cnpj.substr(8, 4) == "0001" ? "1" : "2";
    }
    // The full number is passed apart because it is the last column and is not in the shared list.
    insere("estabelecimento", colunasEstabelecimento(), valores, cnpj);
  }

  // A partner of the company whose head office is `cnpj`; fields not given
  // are "" except representante_legal ("***000000**", no representative).
  void socio(const std::string& cnpj, const std::map<std::string, std::string>& campos) {
    std::map<std::string, std::string> valores = campos;
    valores["cnpj_basico"] = cnpj.substr(0, 8);
    if (!valores.count("representante_legal")) {
      valores["representante_legal"] = "***000000**";
    }
    // Here cnpj is the first column, so it goes in front of the shared list and into the map like
    // any other field, and no trailing value is passed.
    std::vector<std::string> colunas = {"cnpj"};
    colunas.insert(colunas.end(), colunasSocios().begin(), colunasSocios().end());
    valores["cnpj"] = cnpj;
    insere("socios", colunas, valores, std::nullopt);
  }

  // Direct access for what the helpers cannot do: storing a NULL field, dropping an index or
  // grouping many inserts in one transaction.
  sqlite::Db& db() { return db_; }

 private:
  void insere(const std::string& tabela, const std::vector<std::string>& colunas,
              const std::map<std::string, std::string>& valores,
              std::optional<std::string> ultimo) {
    // The INSERT names no columns, so there must be one placeholder per table column, in table
    // order: 30 + 1 for estabelecimento, 12 for socios.
    std::string sql = "INSERT INTO " + tabela + " VALUES (";
    size_t n = colunas.size() + (ultimo ? 1 : 0);
    for (size_t i = 0; i < n; ++i) {
      sql += i ? ", ?" : "?";
    }
    sql += ")";
    sqlite::Stmt st = db_.prepare(sql);
    int i = 0;
    for (const auto& c : colunas) {
      auto it = valores.find(c);
      // Parameters count from 1, hence the increment before use. A column missing from the map is
      // stored as empty text, not NULL, and a key that names no column has no effect.
      st.bind(++i, it == valores.end() ? std::string() : it->second);
    }
    if (ultimo) {
      st.bind(++i, *ultimo);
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
      linha += (i ? "|" : "") + (st.nulo(i) ? std::string("NULL") : st.texto(i));
    }
    saida.push_back(linha);
  }
  return saida;
}

}  // namespace base_cnpj_teste
