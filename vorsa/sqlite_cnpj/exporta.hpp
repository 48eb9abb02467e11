#pragma once
// The spreadsheet export: the graph on screen as an XLSX workbook of five
// sheets (Empresas, Empresas_, Socios, identificadores, ligacoes), with the
// registry data of its companies, their partner rows, all nodes and links.
#include <string>

#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

// The workbook bytes of a graph document (`no`, `ligacao`). The registry
// database is the configured base_receita. The workbook goes through a work
// file (arquivo_trabalho.hpp) that is removed on every path. Throws
// ErroMotor for a document without nodes (the workspace refuses an empty id
// list) or when the writer fails, sqlite::Erro for a failure of the registry
// database, and ConsultaInterrompida when `prazo` stops it: its entries,
// queries and every loop over companies, partners, nodes and links look at
// it. Work grows with the members and links sent, not with columns times
// nodes. A cell text longer than a cell holds (32767 characters) is cut to
// that length.
std::string dadosParaExportar(const Motor& m, const json& grafo, const Prazo& prazo = {});

// The longest cell text of the workbook, in characters.
inline constexpr std::size_t kMaximoCaracteresCelula = 32767;

}  // namespace vorsa_sqlite_cnpj
