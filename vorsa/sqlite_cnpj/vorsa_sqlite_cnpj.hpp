#pragma once
// The relationship-graph engine: resolution of user entries into node ids,
// the per-call workspace, layer-by-layer expansion over the link tables, path
// search between groups of items and the assembly of the graph document.
//
// A call that cannot go on (an empty entry list, groups of a wrong kind, an
// unknown path criterion, a database error) throws; ErroMotor carries a
// Portuguese text for the user, sqlite::Erro the database's message. Limits
// and empty results are no errors: they come back in "mensagem".
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comum/sqlite_db.hpp"
#include "sqlite_cnpj/configuracao.hpp"

namespace vorsa_sqlite_cnpj {

using json = nlohmann::ordered_json;

class ErroMotor : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------- node ids

// "PJ_" and the CNPJ.
std::string cnpj2id(std::string_view cnpj);
// "PF_", the masked CPF, "-" and the name; "PE_" and the name when cpf is empty.
std::string cpfnome2id(std::string_view cpf, std::string_view nome);
// (masked CPF, name) of a PF_ id, ("", name) of a PE_ id, nothing for others.
std::optional<std::pair<std::string, std::string>> id2cpfnome(std::string_view id);
// The id from its fourth character on.
std::string id2cnpj(std::string_view id);
// The node-id test of user entries: longer than three characters, the third
// is "_" and the first three do not change when upper-cased.
bool ehIdDeNo(std::string_view texto);

// ------------------------------------------------------------ deadline

// The hard deadline of a call and the test of whether its caller still
// waits for it: the queries of the call's workspace stop when `limite`
// passes or `desistiu` answers true (asked at most every 100 ms), and the
// call answers its document without nodes or links and with `mensagem`
// kMensagemInterrompida. The default sets neither.
struct Prazo {
  std::chrono::steady_clock::time_point limite = std::chrono::steady_clock::time_point::max();
  std::function<bool()> desistiu = nullptr;
};

inline constexpr const char* kMensagemInterrompida =
    "A consulta foi interrompida, pois excedeu o tempo limite da requisição.";

// What the engine's operations that answer no graph document (the records,
// the spreadsheet export) throw when their Prazo stops them; its text is
// kMensagemInterrompida.
class ConsultaInterrompida : public ErroMotor {
 public:
  ConsultaInterrompida() : ErroMotor(kMensagemInterrompida) {}
};

// ------------------------------------------------------- entry resolution

using ParCpfNome = std::pair<std::string, std::string>;

struct EntradaSeparada {
  std::set<std::string> ids;        // every node id found
  std::set<std::string> cnpjs;      // 14-character CNPJ of every PJ_ id
  std::set<ParCpfNome> cpfnomes;    // (masked CPF, name) of PF_, ("", name) of PE_
  std::set<std::string> outrosIds;  // ids of every other kind
  std::set<ParCpfNome> cpfpjnomes;  // cpfnomes plus (CNPJ, "") per CNPJ
};

// Resolves entry texts (";" lists, "#n" limits, CNPJs, roots, CPFs, masked
// CPFs, names, node ids) into node ids. Name-search failures give nothing;
// a failure of the search database on a root or CPF search is thrown.
// The searches run on `con` (a workspace: the search database is attached to
// it as "busca" on first use, the link database as "vorsa" for the test
// sample when it lacks one), watched by `prazo` for the call: between pieces
// and inside long queries, a passed deadline or a caller gone throws
// SQLite's "interrupted" error (a watch that `con` had is taken off).
EntradaSeparada separaEntrada(const Motor& m, sqlite::Db& con,
                              const std::vector<std::string>& listaIds, const Prazo& prazo);
// The same on a connection of its own, without a deadline.
EntradaSeparada separaEntrada(const Motor& m, const std::vector<std::string>& listaIds);

// The number of pieces that entry resolution takes from one entry text: its
// ";"-separated pieces that are not blank. The entry caps of the routes
// count these, since each piece may be a search of its own.
std::size_t contaPedacos(std::string_view entrada);

// PJ_ ids of the establishments of an 8-digit root (limit 10 when 0, at most 200).
std::set<std::string> busca_cnpj(const Motor& m, std::string_view raiz, int64_t limite);
// PF_ ids whose masked CPF shows the 4th to 9th characters of the CPF text
// (limit 10 when 0, at most 100).
std::set<std::string> busca_cpf(const Motor& m, std::string_view cpf, int64_t limite);
// Ids whose id or description matches the text, with the wildcard, quote and
// test-sample rules (limit 10 when 0, at most 100). Never throws: a failed
// query prints "ERROR : " and its message and gives the empty set.
std::set<std::string> buscaPorNome(const Motor& m, std::string_view texto, int64_t limite);

// ---------------------------------------------------------- the workspace

using CamadasIds = std::map<std::string, int64_t>;

// The per-call workspace: an in-memory database owned by the caller, with
// file databases attached read-only; its tables are named prefix + "_" + name.
struct EspacoTrabalho {
  sqlite::Db con;
  CamadasIds camadasIds;          // every start item with 0
  std::set<std::string> cnpjs;    // of the resolved entries (empty when taken unchanged)
  std::set<ParCpfNome> cpfnomes;  // of the resolved entries
  std::string prefixo;
};

// The default table prefix of the workspace operation: "tmp_".
std::string tabelaTemp();

// The name of a workspace table: prefix, "_" and the table's own name (so
// "tmp__ids" for the default prefix). Throws std::invalid_argument unless both
// are plain identifiers.
std::string nomeTabela(const std::string& prefixo, std::string_view nome);

// Attaches a file database read-only under an alias (backslashes in the path
// become "/"), mapped into memory.
void anexaBase(sqlite::Db& con, const std::string& caminho, const std::string& alias);

// Makes the workspace: opens an in-memory database, attaches the file at
// caminho under alias, resolves the entries (when asked) on it under
// `prazo` (see separaEntrada), writes the start table <prefix>_ids (identificador,
// grupo, id_origem, camada). Groups (a JSON object of lists, or a list of
// lists) label their entries by key or by position from 1. Without a list of
// tables the entries are taken exactly as passed; with one (even empty) they
// are resolved by separaEntrada, "ids" asks for the start table and
// "cpfpjnomes" for <prefix>_cpfpjnomes (cpfpj, nome, camada).
// Throws ErroMotor "tipo de grupo não disponível" for groups of another kind,
// and "situação não prevista, grupo e listaIds vazios na função
// criaTabelasTmpParaCamadas" when there is neither.
EspacoTrabalho criaTabelasTmpParaCamadas(
    const Motor& m, const std::string& caminho, const std::string& alias,
    const std::vector<std::string>& listaIds, const json& grupo = json(),
    const std::string& prefixo = "",
    const std::optional<std::vector<std::string>>& tabelas = std::nullopt, const Prazo& prazo = {});

// ------------------------------------------------------ layer expansion

// The graph document of a layer expansion from the entries (or, with groups,
// from the group entries), with a path search when criterioCaminhos is
// "caminhos", "intra" or "extra". Prints "'camadasVorsa'  N.NN ms" when it
// returns normally. Stopped by `prazo`, it answers the empty document (with
// an empty origem_destino after a path search) and kMensagemInterrompida.
// In demonstration mode the shared-contact hop is left out, as for a
// server without that database.
json camadasVorsa(const Motor& m, const std::vector<std::string>& listaIds, int64_t camada,
                  const json& grupo = json(), const std::string& criterioCaminhos = "",
                  const Prazo& prazo = {});

// Path search on the workspace after an expansion: replaces <prefix>_ligacao
// by the links of the shortest paths and writes <prefix>_origem_destino_grupo.
// Throws ErroMotor "critério de caminhos não previsto." for another criterion.
void camadasVorsa_caminhos(sqlite::Db& con, const std::string& prefixo, int64_t camada,
                           const std::string& criterio);

// ----------------------------------------------- graph document assembly

// Group labels of the start items: id -> labels joined by ",".
using RotulosGrupo = std::map<std::string, std::string>;

// The graph document from the links left in the workspace; adds every link
// end missing from camadasIds with the mark 1.
json camadasVorsa_json(const Motor& m, sqlite::Db& con, const std::string& prefixo,
                       CamadasIds& camadasIds, const std::string& mensagem, bool modoCaminhos);

// Appends the company nodes of the PJ_ ids of <prefix>_ids (data from the
// registry, attached as "cnpj") and sorts the list by camada, highest first,
// stably. Throws ErroMotor when a PJ_ id has no mark in camadasIds.
void dadosDosNosCNPJs(const Motor& m, json& nos, const CamadasIds& camadasIds,
                      const std::string& prefixo, sqlite::Db& con,
                      const RotulosGrupo* rotulos = nullptr);

// Overlays the data stored in the local database on the nodes of
// <prefix>_ids; nothing without a configured local database.
void dadosDosNosBaseLocal(const Motor& m, json& nos, const CamadasIds& camadasIds,
                          const std::string& prefixo, sqlite::Db& con);

// Copies of the nodes with sexo (persons), imagem, cor and nota completed.
json ajustaLabelIcone(const json& nos);

// 1 (male), 2 (female) or 0 by the last letter of the first word.
int provavelSexo(std::string_view texto);

}  // namespace vorsa_sqlite_cnpj
