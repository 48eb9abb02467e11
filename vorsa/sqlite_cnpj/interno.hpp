#pragma once
// Helpers shared by the files of the graph engine; not part of its contract.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "comum/sqlite_db.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj::interno {

// While it lives, the queries of `con` stop (with SQLite's "interrupted"
// error, see interrompida) once the deadline of `prazo` passes or its caller
// has gone; SQLite looks during long statements, `confere` between them.
// `prazo` and `con` must outlive it.
class Vigia {
 public:
  Vigia(sqlite::Db& con, const Prazo& prazo);
  ~Vigia();
  Vigia(const Vigia&) = delete;
  Vigia& operator=(const Vigia&) = delete;
  // Throws the "interrupted" error when the deadline has passed or the
  // caller has gone.
  void confere();

 private:
  static int chamada(void* vigia);
  bool deveParar(bool sempreAPergunta);
  sqlite::Db& con_;
  const Prazo& prazo_;
  std::chrono::steady_clock::time_point proximaPergunta_;
};

// True for the error of a query that a Vigia stopped.
bool interrompida(const sqlite::Erro& e);

// "file:" URI that opens the path read-only ("\" becomes "/"; "%", "?" and
// "#" are escaped so that the path is taken literally).
std::string uriSoLeitura(const std::string& caminho);

// Opens a file database read-only.
sqlite::Db abreSoLeitura(const std::string& caminho);

// The limit of a search: 10 when n is 0, else n kept between 1 and the cap.
int64_t limiteBusca(int64_t n, int64_t teto);

// Prints the timing line of an operation (the start module's format) for the
// time elapsed since inicio.
void imprimeTempo(std::string_view nome, std::chrono::steady_clock::time_point inicio);

// Workspace tables of an expansion: <prefix>_ids_inicial (copy of the start
// table) and an empty <prefix>_ligacao.
void preparaExpansao(sqlite::Db& con, const std::string& prefixo);
// Tables of the layers: <prefix>_ids becomes the set of ids reached,
// <prefix>_ids_novos the ids new in the last layer (the start items).
void preparaCamadas(sqlite::Db& con, const std::string& prefixo);
// Replaces <prefix>_cnpjs by the distinct CNPJs of the PJ_ ids of <prefix>_ids.
void preparaCnpjs(sqlite::Db& con, const std::string& prefixo);

// SQL texts of the queries that read the file databases, shared with the
// tests that check their query plans.
inline constexpr const char* kSqlBuscaId =
    "SELECT DISTINCT id FROM id_search WHERE id MATCH ? LIMIT ?";
inline constexpr const char* kSqlBuscaNome =
    "SELECT id FROM id_search WHERE id_search MATCH ? LIMIT ?";
inline constexpr const char* kSqlBuscaNomeCuringa =
    "SELECT id FROM id_search WHERE id MATCH ?1 AND id GLOB ?2 "
    "UNION SELECT id FROM id_search WHERE descricao MATCH ?1 AND descricao GLOB ?2 LIMIT ?3";
// The links of ligacao (alias vorsa) of the ids of <prefix>_ids_novos: from
// either end, but "filial" only from the branch.
std::string sqlLigacoesDaCamada(const std::string& prefixo);
// The links of an attached table (alias.table) with an end in <prefix>_ids.
std::string sqlSaltoExtra(const std::string& prefixo, const std::string& origem);
// Registry data of the CNPJs of <prefix>_cnpjs (registry alias cnpj).
std::string sqlDadosCnpjs(const std::string& prefixo);

}  // namespace vorsa_sqlite_cnpj::interno
