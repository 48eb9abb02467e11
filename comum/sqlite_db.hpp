#pragma once
// Thin RAII layer over sqlite3: a connection, a prepared statement and a
// transaction guard. Every failure throws sqlite::Erro carrying SQLite's own
// message; values always go in as bound parameters.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sqlite {

class Erro : public std::runtime_error {
 public:
  Erro(const std::string& texto, int codigo) : std::runtime_error(texto), codigo_(codigo) {}
  int codigo() const { return codigo_; }

 private:
  int codigo_;
};

// Binds SQL NULL.
struct Nulo {};

class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
  ~Stmt();
  Stmt(Stmt&& outro) noexcept;
  Stmt& operator=(Stmt&& outro) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Parameters are numbered from 1, as in SQLite.
  Stmt& bind(int i, std::string_view valor);
  Stmt& bind(int i, const char* valor) { return bind(i, std::string_view(valor)); }
  Stmt& bind(int i, const std::string& valor) { return bind(i, std::string_view(valor)); }
  Stmt& bind(int i, int64_t valor);
  Stmt& bind(int i, int valor) { return bind(i, static_cast<int64_t>(valor)); }
  Stmt& bind(int i, double valor);
  Stmt& bind(int i, Nulo);
  Stmt& bind(int i, const std::optional<std::string>& valor);
  // Binds every argument in order, from parameter 1.
  template <class... A>
  Stmt& binds(const A&... valores) {
    int i = 0;
    (bind(++i, valores), ...);
    return *this;
  }

  // True when a row is ready, false when the statement is done.
  bool step();
  // Runs to the end, ignoring rows.
  void run();
  void reset();

  int colunas() const;
  int tipo(int i) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
  bool nulo(int i) const { return tipo(i) == SQLITE_NULL; }
  std::string texto(int i) const;  // NULL reads as ""
  std::optional<std::string> textoOuNulo(int i) const;
  int64_t inteiro(int i) const;
  double real(int i) const;

  sqlite3_stmt* get() const { return st_; }

 private:
  void confere(int rc, const char* onde) const;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

class Db {
 public:
  static constexpr int kPadrao = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;
  static constexpr int kSoLeitura = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;

  // Opens a file path or a "file:" URI.
  explicit Db(const std::string& caminho, int flags = kPadrao);
  // A private in-memory database.
  static Db memoria();
  ~Db();
  Db(Db&& outro) noexcept;
  Db& operator=(Db&& outro) noexcept;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Runs SQL text without parameters (one or more statements).
  void exec(std::string_view sql);
  Stmt prepare(std::string_view sql) { return Stmt(db_, sql); }
  // Prepares, binds every argument and runs to the end.
  template <class... A>
  void run(std::string_view sql, const A&... valores) {
    Stmt st(db_, sql);
    st.binds(valores...);
    st.run();
  }
  // The first column of the first row, or nullopt when there is no row.
  template <class... A>
  std::optional<std::string> textoUnico(std::string_view sql, const A&... valores) {
    Stmt st(db_, sql);
    st.binds(valores...);
    if (!st.step()) {
      return std::nullopt;
    }
    return st.texto(0);
  }
  template <class... A>
  int64_t inteiroUnico(std::string_view sql, const A&... valores) {
    Stmt st(db_, sql);
    st.binds(valores...);
    return st.step() ? st.inteiro(0) : 0;
  }

  int64_t mudancas() const;
  sqlite3* get() const { return db_; }

 private:
  explicit Db(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// SQLite's library-wide settings, which only count before its first use.
// The connections of this layer make them; code that calls SQLite before it
// opens a connection (sqlite3_mprintf, for one, starts the library) makes
// them first.
void configuraBiblioteca();

// A "file:" URI that opens the file at `caminho` read-only and never
// creates it: "%", "?" and "#" escaped, then "?mode=ro" and, when given,
// "&" and `parametros` ("vfs=nome"). Needs a connection opened with URIs
// on, as kPadrao and kSoLeitura are.
std::string uriSoLeitura(std::string_view caminho, std::string_view parametros = {});

// BEGIN on construction; ROLLBACK on destruction unless commit() ran.
class Transacao {
 public:
  explicit Transacao(Db& db);
  ~Transacao();
  Transacao(const Transacao&) = delete;
  Transacao& operator=(const Transacao&) = delete;
  void commit();

 private:
  Db& db_;
  bool aberta_ = true;
};

}  // namespace sqlite
