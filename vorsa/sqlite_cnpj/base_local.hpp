#pragma once
// The local database: an optional SQLite file ([BASE] base_local) in which the
// local user keeps nodes and links of a graph, with a comment per save. Rows
// are only appended (tables `dadosjson` and `links`, created by the first
// save). Stored node data comes back in graph nodes and company records;
// stored links join every layer expansion.
//
// Letter case of ids: ids are stored as they come and compared without
// regard to case (full Unicode upper-casing of both sides), so files written
// with upper-cased ids still match the ids of a graph.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comum/sqlite_db.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

// a, sep and b when both are non-empty; the non-empty one alone; "" else.
std::string junta(std::string_view a, std::string_view separador, std::string_view b);

// JSON text with ", " between members and items, ": " after names, and every
// character outside ASCII written as \u escapes (surrogate pairs beyond the
// basic plane).
std::string jsonEspacadoAscii(const json& valor);

// What a save left out: nodes without a text `id`; links without text
// `origem`/`destino` or with a `label`/`tipoDescricao` that is neither text
// nor null. Each is also printed as "erro..." and the item.
struct GravacaoBaseLocal {
  int64_t nosIgnorados = 0;
  int64_t ligacoesIgnoradas = 0;
};

// Appends the nodes (`no`) and links (`ligacao`) of a graph document to the
// local database, creating its tables when missing; nothing without a
// configured file. Throws sqlite::Erro when the file cannot be written.
GravacaoBaseLocal carregaJSONemBaseLocal(const Motor& m, const json& grafo,
                                         const std::string& comentario = "");

// Merges a later stored member map into the earlier one of the same id:
// missing members are added; `imagem` and `cor` texts take the later value;
// other texts keep the old one when equal or containing the new, take the
// new one when it contains the old, else become "old; new"; any other pair
// of values takes the later one unless equal.
void juntaDadosBaseLocal(json& anterior, const json& novo);

// Stored node data per id (an object: id -> object of members, in the order
// of the first stored rows). With a workspace, the ids of its <prefix>_ids
// table are read (the local database is attached as "dlocal") and the keys
// are the workspace's ids; without one, the given ids. Empty without a
// configured file, without ids or before the first save. A row whose json is
// not a JSON object reads as {id: "erro na base"}.
json jsonDadosBaseLocalDic(const Motor& m, const std::vector<std::string>& ids,
                           sqlite::Db* con = nullptr, const std::string& prefixo = "");

// Appends to <prefix>_ligacao (id1, id2, descricao) the stored links with an
// end among the ids of <prefix>_ids, that end written as the workspace's id;
// nothing without a configured file or before the first save. Attaches the
// file as "base_local".
void ligacoesBaseLocal(const Motor& m, sqlite::Db& con, const std::string& prefixo);

}  // namespace vorsa_sqlite_cnpj
