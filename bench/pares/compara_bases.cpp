// The content of the four databases of a data folder as one hash per table:
// every table of cnpj.db, vorsa.db and cnpj_links_ete.db row by row in rowid
// order (rowids included), the schema of each file (sqlite_master), and of
// vorsa_search.db the rows of id_search in rowid order, its settings and the
// answers of a few searches in their order. The shadow tables that hold the
// full-text index itself are left out: their pages may be laid out otherwise
// for the same rows, and the searches check that the index answers alike.
//
//   compara_bases PASTA            prints the hashes of PASTA
//   compara_bases PASTA_A PASTA_B  prints both, side by side, and exits 1
//                                  when any of them differs
//
// A database file missing from a folder gives one line "ausente".
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// FNV-1a over every row of a query: the type and the bytes of each value, so
// that NULL, the empty text and a number differ.
struct Hash {
  uint64_t h = 1469598103934665603ull;
  int64_t linhas = 0;
  void soma(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h = (h ^ b[i]) * 1099511628211ull;
    }
  }
};

// Label -> "hash linhas", in the order of the labels.
using Resumo = std::map<std::string, std::string>;

class Base {
 public:
  explicit Base(const fs::path& caminho) {
    std::string uri = "file:" + caminho.string() + "?mode=ro";
    if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK) {
      erro_ = sqlite3_errmsg(db_);
    }
  }
  ~Base() { sqlite3_close(db_); }
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  // The hash of every row of `sql`, or the error's text.
  std::string hash(const std::string& sql) {
    if (!erro_.empty()) {
      return "erro: " + erro_;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      return std::string("erro: ") + sqlite3_errmsg(db_);
    }
    Hash r;
    int rc = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      ++r.linhas;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        int tipo = sqlite3_column_type(st, c);
        r.soma(&tipo, sizeof tipo);
        const void* bytes = sqlite3_column_blob(st, c);
        int n = sqlite3_column_bytes(st, c);
        if (bytes && n > 0) {
          r.soma(bytes, static_cast<size_t>(n));
        }
        r.soma("|", 1);
      }
    }
    std::string erro = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    if (!erro.empty()) {
      return "erro: " + erro;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%016llx %11lld", static_cast<unsigned long long>(r.h),
                  static_cast<long long>(r.linhas));
    return buf;
  }

  std::vector<std::string> tabelas() {
    std::vector<std::string> r;
    sqlite3_stmt* st = nullptr;
    if (!erro_.empty() ||
        sqlite3_prepare_v2(db_,
                           "SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT LIKE "
                           "'CREATE VIRTUAL%' ORDER BY name",
                           -1, &st, nullptr) != SQLITE_OK) {
      return r;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      r.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return r;
  }

 private:
  sqlite3* db_ = nullptr;
  std::string erro_;
};

constexpr const char* kEsquema =
    "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name";

// Searches whose answers, in their order, are compared.
constexpr const char* kBuscas[] = {"descricao:silva",
                                   "descricao:padaria AND descricao:sao",
                                   "PE",
                                   "PF",
                                   "lima*",
                                   "\"comercio servicos\"",
                                   "descricao:farmacia OR descricao:pecas",
                                   "antonio",
                                   "id:PJ_0*",
                                   "ltda"};

Resumo resume(const fs::path& pasta) {
  Resumo r;
  for (const char* nome : {"cnpj.db", "vorsa.db", "cnpj_links_ete.db"}) {
    const fs::path caminho = pasta / nome;
    if (!fs::exists(caminho)) {
      r[std::string(nome)] = "ausente";
      continue;
    }
    Base b(caminho);
    r[std::string(nome) + " esquema"] = b.hash(kEsquema);
    for (const std::string& t : b.tabelas()) {
      r[std::string(nome) + " " + t] = b.hash("SELECT rowid, * FROM \"" + t + "\" ORDER BY rowid");
    }
  }
  const fs::path busca = pasta / "vorsa_search.db";
  if (!fs::exists(busca)) {
    r["vorsa_search.db"] = "ausente";
    return r;
  }
  Base b(busca);
  r["vorsa_search.db esquema"] = b.hash(kEsquema);
  r["vorsa_search.db id_search"] =
      b.hash("SELECT rowid, id, descricao FROM id_search ORDER BY rowid");
  r["vorsa_search.db id_search_config"] = b.hash("SELECT * FROM id_search_config ORDER BY k");
  for (const char* consulta : kBuscas) {
    std::string texto = consulta;
    std::string escapado;
    for (char c : texto) {
      escapado += c;
      if (c == '\'') {
        escapado += '\'';
      }
    }
    r[std::string("vorsa_search.db MATCH ") + consulta] =
        b.hash("SELECT rowid, id, descricao FROM id_search WHERE id_search MATCH '" + escapado +
               "' LIMIT 20000");
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "uso: %s PASTA [PASTA_B]\n", argv[0]);
    return 2;
  }
  Resumo a = resume(argv[1]);
  if (argc == 2) {
    for (const auto& [rotulo, valor] : a) {
      std::printf("%-58s %s\n", rotulo.c_str(), valor.c_str());
    }
    return 0;
  }
  Resumo b = resume(argv[2]);
  int diferencas = 0;
  std::map<std::string, int> todos;
  for (const auto& [k, v] : a) {
    todos[k] = 0;
  }
  for (const auto& [k, v] : b) {
    todos[k] = 0;
  }
  for (const auto& [rotulo, zero] : todos) {
    const std::string va = a.count(rotulo) ? a[rotulo] : "ausente";
    const std::string vb = b.count(rotulo) ? b[rotulo] : "ausente";
    const bool igual = va == vb && va.rfind("erro", 0) != 0;
    diferencas += !igual;
    std::printf("%-58s %s %s %s\n", rotulo.c_str(), va.c_str(), igual ? "=" : "DIFERE",
                igual ? "" : vb.c_str());
  }
  std::printf("%s\n", diferencas == 0 ? "as bases são iguais, linha a linha" : "as bases DIFEREM");
  return diferencas == 0 ? 0 : 1;
}
