#pragma once
// Company records: the registry entry of one establishment made readable
// (codes decoded, dates DD/MM/YYYY, capital as Brazilian money, the address
// in one line, the CNPJ formatted, optionally the partners), merged with what
// the local user stored about the same ids. Also the small formatters that
// the spreadsheet export shares. Database failures (missing file or table)
// are thrown as sqlite::Erro; bad entries simply give no record.
#include <string>
#include <string_view>
#include <vector>

#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

// A registry date YYYYMMDD as DD/MM/YYYY; "" for an empty date. Shorter
// texts give shorter pieces (last two, fifth and sixth, first four).
std::string ajustaData(std::string_view data);

// The stored list of secondary activity codes ("a,b") as "a-desc a; b-desc b",
// descriptions from the cnae code table ("" for a code it lacks); "" for an
// empty list. Empty pieces are skipped.
std::string cnae_secundariaF(const Motor& m, std::string_view codigos);

// Brazilian money: two decimals rounded to the nearest cent, "." between
// thousands and "," before the decimals (1234567.891 gives "1.234.567,89",
// 0 gives "0,00", -1500 gives "-1.500,00").
std::string formataMoeda(double valor);

// One record per establishment of the 14-digit CNPJs that the registry holds
// (CNPJs it lacks give none), with `dados_socios` when bsocios: the partner
// list ordered by nome_socio, or null without partner rows. Demonstration
// mode masks address, capital, postal code, phones and e-mail.
json jsonDadosReceita(const Motor& m, const std::vector<std::string>& cnpjs, bool bsocios = false);

// The records of the entries (resolved as user entries): registry records
// with the stored local data written over them, then the records that exist
// only in the local database (with `id` filled in). A list, maybe empty.
// Throws ConsultaInterrompida when `prazo` stops the resolution.
json jsonDados(const Motor& m, const std::vector<std::string>& listaIds, bool bsocios = false,
               const Prazo& prazo = {});

namespace interno {
// SQL texts of the registry queries (one bound JSON list of CNPJs), shared
// with the tests of their query plans.
extern const char* const kSqlRegistros;
extern const char* const kSqlSocios;
}  // namespace interno

}  // namespace vorsa_sqlite_cnpj
