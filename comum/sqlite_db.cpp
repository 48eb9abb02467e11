/*
 * Ties SQLite handles to object lifetimes and turns error codes into exceptions. Db opens the
 * connection, Stmt compiles a statement on it that is then bound, stepped and read, and Transacao
 * brackets a group of statements. A move leaves null behind, which the destructors of Db and Stmt
 * test before releasing. Stmt and Transacao only borrow the connection.
 */
#include "sqlite_db.hpp"

#include <utility>

namespace sqlite {

namespace {

std::string mensagem(sqlite3* db, const char* onde, int rc) {
  std::string texto = onde;
  texto += ": ";
  texto += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return texto;
}

}  // namespace

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
  // The explicit byte count lets sql be a view without a final NUL. With no tail requested, just
  // the first statement of the text is compiled.
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr);
  if (rc != SQLITE_OK) {
    std::string texto = mensagem(db, "sqlite prepare", rc);
    texto += " [";
    texto += sql;
    texto += "]";
    throw Erro(texto, rc);
  }
}

Stmt::~Stmt() {
  if (st_) {
    sqlite3_finalize(st_);
  }
}

Stmt::Stmt(Stmt&& outro) noexcept
    : db_(std::exchange(outro.db_, nullptr)), st_(std::exchange(outro.st_, nullptr)) {}

Stmt& Stmt::operator=(Stmt&& outro) noexcept {
  if (this != &outro) {
    if (st_) {
      sqlite3_finalize(st_);
    }
    db_ = std::exchange(outro.db_, nullptr);
    st_ = std::exchange(outro.st_, nullptr);
  }
  return *this;
}

void Stmt::confere(int rc, const char* onde) const {
  if (rc != SQLITE_OK) {
    throw Erro(mensagem(db_, onde, rc), rc);
  }
}

Stmt& Stmt::bind(int i, std::string_view valor) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so valor may go away before
  // step().
  confere(sqlite3_bind_text64(st_, i, valor.data(), valor.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
          "sqlite bind");
  return *this;
}

Stmt& Stmt::bind(int i, int64_t valor) {
  confere(sqlite3_bind_int64(st_, i, valor), "sqlite bind");
  return *this;
}

Stmt& Stmt::bind(int i, double valor) {
  confere(sqlite3_bind_double(st_, i, valor), "sqlite bind");
  return *this;
}

Stmt& Stmt::bind(int i, Nulo) {
  confere(sqlite3_bind_null(st_, i), "sqlite bind");
  return *this;
}

Stmt& Stmt::bind(int i, const std::optional<std::string>& valor) {
  return valor ? bind(i, std::string_view(*valor)) : bind(i, Nulo{});
}

bool Stmt::step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) {
    return true;
  }
  if (rc == SQLITE_DONE) {
    return false;
  }
  throw Erro(mensagem(db_, "sqlite step", rc), rc);
}

void Stmt::run() {
  while (step()) {
  }
}

// A stepped statement must be reset before new values are bound. sqlite3_reset alone keeps the old
// values; after the clearing, a parameter not bound again reads as NULL.
void Stmt::reset() {
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
}

int Stmt::colunas() const { return sqlite3_column_count(st_); }

int Stmt::tipo(int i) const { return sqlite3_column_type(st_, i); }

std::string Stmt::texto(int i) const {
  // The text is fetched before its length, because sqlite3_column_text may convert the value and
  // sqlite3_column_bytes then counts the converted form.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
  if (!p) {
    return {};
  }
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, i)));
}

std::optional<std::string> Stmt::textoOuNulo(int i) const {
  // The type is tested before the text is read, since a conversion leaves sqlite3_column_type
  // undefined.
  if (nulo(i)) {
    return std::nullopt;
  }
  return texto(i);
}

int64_t Stmt::inteiro(int i) const { return sqlite3_column_int64(st_, i); }

double Stmt::real(int i) const { return sqlite3_column_double(st_, i); }

// No statistics of memory use, whose one global mutex every allocation of
// every thread would take (sorts run on worker threads, and several
// connections work at once).
void configuraBiblioteca() {
  static const bool configurada = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configurada;
}

Db::Db(const std::string& caminho, int flags) {
  configuraBiblioteca();
  int rc = sqlite3_open_v2(caminho.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string texto = mensagem(db_, "sqlite open", rc) + " [" + caminho + "]";
    // SQLite can hand back a connection even when opening fails, and a throwing constructor runs
    // no destructor, so it is closed here, once its message is copied.
    sqlite3_close(db_);
    db_ = nullptr;
    throw Erro(texto, rc);
  }
  sqlite3_extended_result_codes(db_, 1);
}

Db Db::memoria() { return Db(":memory:", kPadrao); }

Db::~Db() {
  if (db_) {
    // With statements still open, sqlite3_close_v2 puts off the release until the last one is
    // finalized.
    sqlite3_close_v2(db_);
  }
}

Db::Db(Db&& outro) noexcept : db_(std::exchange(outro.db_, nullptr)) {}

Db& Db::operator=(Db&& outro) noexcept {
  if (this != &outro) {
    if (db_) {
      sqlite3_close_v2(db_);
    }
    db_ = std::exchange(outro.db_, nullptr);
  }
  return *this;
}

void Db::exec(std::string_view sql) {
  std::string texto(sql);
  char* erro = nullptr;
  int rc = sqlite3_exec(db_, texto.c_str(), nullptr, nullptr, &erro);
  if (rc != SQLITE_OK) {
    std::string msg = std::string("sqlite exec: ") + (erro ? erro : sqlite3_errstr(rc));
    sqlite3_free(erro);
    throw Erro(msg, rc);
  }
}

int64_t Db::mudancas() const { return sqlite3_changes64(db_); }

std::string uriSoLeitura(std::string_view caminho, std::string_view parametros) {
  std::string uri = "file:";
  for (char c : caminho) {
    // These three would be read as URI syntax: "a?b.db" gives "file:a%3fb.db?mode=ro".
    switch (c) {
      case '%':
        uri += "%25";
        break;
      case '?':
        uri += "%3f";
        break;
      case '#':
        uri += "%23";
        break;
      default:
        uri += c;
    }
  }
  uri += "?mode=ro";
  if (!parametros.empty()) {
    uri.append("&").append(parametros);
  }
  return uri;
}

// When BEGIN throws, the object was never built, so no destructor sends a ROLLBACK.
Transacao::Transacao(Db& db) : db_(db) { db_.exec("BEGIN"); }

Transacao::~Transacao() {
  if (aberta_) {
    try {
      db_.exec("ROLLBACK");
    } catch (const Erro&) {
      // Nothing more can be done while unwinding.
    }
  }
}

void Transacao::commit() {
  db_.exec("COMMIT");
  // Reached only when COMMIT succeeds; after a failed one aberta_ stays true and the destructor
  // rolls back.
  aberta_ = false;
}

}  // namespace sqlite
