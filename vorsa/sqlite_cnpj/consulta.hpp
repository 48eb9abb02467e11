#pragma once
// Read-only views of company records for callers outside the graph page:
// the API record of one CNPJ and the company lookup page (template
// dados_cnpj.html) of up to 100 CNPJs. Database failures are thrown.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/tipos.hpp"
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
json dados_api_cnpj(std::string_view cnpj, const std::vector<std::string>& itensFlag);

// Renders a page template with its data (the web server's renderer).
using RenderizaModelo = std::function<std::string(const std::string& nome, const json& dados)>;

// The lookup page: the records of the first 100 pieces of the query
// parameter `cnpj` (";"-separated, valid CNPJs once each), rendered from
// "dados_cnpj.html" with listaDados, dadosReferencia and demo.
std::string dados_consulta_cnpj(const http::Requisicao& req, const RenderizaModelo& renderiza,
                                const std::vector<std::string>& itensFlag);

}  // namespace vorsa_sqlite_cnpj
