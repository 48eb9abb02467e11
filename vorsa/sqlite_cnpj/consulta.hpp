#pragma once
// Read-only views of company records for callers outside the graph page:
// the API record of one CNPJ, and the pieces the company lookup page of the
// web routes uses. Database failures are thrown.
#include <string>
#include <string_view>
#include <vector>

#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

// The 14 digits of a CNPJ text: one leading "PJ_", ".", "-" and "/" removed,
// blanks trimmed, then validar_cnpj (an 8-digit root gives its head
// office); "" when it is no valid CNPJ.
std::string limpaCnpj(std::string_view texto);

// The members of the record named in itensFlag, in that order, whose values
// are not empty, zero, false or null.
json dadoAdicional(const json& registro, const std::vector<std::string>& itensFlag);

// The API record: the registry's size and date, the company record with its
// partners (or the CNPJ as sent), cnpj_formatado for a valid CNPJ and
// dado_adicional.
json dados_api_cnpj(const Motor& m, std::string_view cnpj,
                    const std::vector<std::string>& itensFlag);

}  // namespace vorsa_sqlite_cnpj
