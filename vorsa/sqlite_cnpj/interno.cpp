/*
 * Gives the engine's queries their read-only connections, checked names for SQL text, and a way to
 * be stopped. A Vigia hooks into a connection: SQLite calls chamada during long statements, which
 * asks deveParar, and a nonzero answer makes the statement fail as interrupted. confere throws the
 * same error between statements, so interrompida recognises both.
 */
#include "sqlite_cnpj/interno.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "comum/texto.hpp"
#include "sqlite_cnpj/inicio.hpp"
#include "sqlite_cnpj/mapa_leitura.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj::interno {

sqlite::Db abreSoLeitura(const std::string& caminho) {
  sqlite::Db db(sqlite::uriSoLeitura(caminho, std::string("vfs=") + vfsMapaLeitura()),
                sqlite::Db::kSoLeitura);
  // The setting belongs to the connection, not to the file, so it has to be made after each
  // opening.
  db.exec("PRAGMA mmap_size = " + std::to_string(kMapaSoLeitura));
  return db;
}

bool identificadorSimples(std::string_view nome) {
  return !nome.empty() && std::all_of(nome.begin(), nome.end(), [](char c) {
    return texto::ehAlfanumericoAscii(c) || c == '_';
  });
}

int64_t limiteBusca(int64_t n, int64_t teto) {
  // Zero is handled before the clamp, which would turn it into 1. With a cap of 100, -5 gives 1
  // and 500 gives 100; the cap itself must be at least 1.
  if (n == 0) {
    return 10;
  }
  return std::clamp<int64_t>(n, 1, teto);
}

}  // namespace vorsa_sqlite_cnpj::interno

namespace vorsa_sqlite_cnpj {

std::string nomeTabela(const std::string& prefixo, std::string_view nome) {
  // Names cannot be bound, so this check keeps other SQL out of the statements built with the
  // result: "t1" and "ids" give "t1_ids", while a blank or a quote throws.
  if (!interno::identificadorSimples(prefixo) || !interno::identificadorSimples(nome)) {
    throw std::invalid_argument("nomeTabela: nome de tabela inválido: " + prefixo + "_" +
                                std::string(nome));
  }
  return prefixo + "_" + std::string(nome);
}

}  // namespace vorsa_sqlite_cnpj

namespace vorsa_sqlite_cnpj::interno {

void imprimeTempo(std::string_view nome, std::chrono::steady_clock::time_point inicio) {
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
  vorsa_sqlite_cnpj::imprimeTempo(std::string(nome), ms);
}

namespace {

// Virtual machine steps of SQLite between two looks at the clock.
constexpr int kPassosEntreVerificacoes = 1000;
constexpr auto kIntervaloPergunta = std::chrono::milliseconds(100);

}  // namespace

// The first question to the caller is due at once. A connection holds one progress handler, so a
// second Vigia on it would replace this one.
Vigia::Vigia(sqlite::Db& con, const Prazo& prazo)
    : con_(con), prazo_(prazo), proximaPergunta_(std::chrono::steady_clock::now()) {
  sqlite3_progress_handler(con_.get(), kPassosEntreVerificacoes, &Vigia::chamada, this);
}

// Without this SQLite would go on calling chamada with a pointer to a dead object.
Vigia::~Vigia() { sqlite3_progress_handler(con_.get(), 0, nullptr, nullptr); }

bool Vigia::deveParar(bool sempreAPergunta) {
  const auto agora = std::chrono::steady_clock::now();
  if (agora >= prazo_.limite) {
    return true;
  }
  // The deadline is compared on every look, but the caller is asked at most once per interval from
  // the handler; confere skips that wait.
  if (prazo_.desistiu && (sempreAPergunta || agora >= proximaPergunta_)) {
    proximaPergunta_ = agora + kIntervaloPergunta;
    return prazo_.desistiu();
  }
  return false;
}

int Vigia::chamada(void* vigia) { return static_cast<Vigia*>(vigia)->deveParar(false) ? 1 : 0; }

void Vigia::confere() {
  if (deveParar(true)) {
    throw sqlite::Erro("interrupted", SQLITE_INTERRUPT);
  }
}

// The low byte of an extended SQLite code is its primary code, so extended forms match too.
bool interrompida(const sqlite::Erro& e) { return (e.codigo() & 0xff) == SQLITE_INTERRUPT; }

bool anexada(sqlite::Db& con, const std::string& alias) {
  auto st = con.prepare("SELECT name FROM pragma_database_list WHERE name = ?");
  st.bind(1, alias);
  return st.step();
}

bool temTabela(sqlite::Db& con, const std::string& alias, const std::string& tabela) {
  // The alias is joined as text and must already be attached, otherwise SQLite refuses the
  // statement. Views do not count here.
  return con.inteiroUnico(
             "SELECT count(*) FROM " + alias + ".sqlite_master WHERE type = 'table' AND name = ?",
             tabela) > 0;
}

}  // namespace vorsa_sqlite_cnpj::interno
