#pragma once
// Reference data of the registry database (table _referencia): its size and
// reference date, read once per process, and the start message of the main
// page for large registries.
#include <cstdint>
#include <string>
#include <string_view>

#include "sqlite_cnpj/configuracao.hpp"

namespace vorsa_sqlite_cnpj {

struct ReferenciaBase {
  int64_t cnpj_qtde = 0;        // establishments; 0 when it cannot be read
  std::string data_referencia;  // DD/MM/YYYY; "" when it cannot be read
  std::string referencia_bd;    // "CNPJ (" + data_referencia + ")"
};

// Reads _referencia of the registry file (read-only). A missing table or row
// or a count that is not a whole number prints "Error: " and the reason and
// keeps what was read before. Throws sqlite::Erro when the file cannot be
// opened at all.
ReferenciaBase leReferencia(const std::string& caminhoDBReceita);

// leReferencia of the configured registry, computed at the first call and
// kept for the life of the process (a failed read included).
const ReferenciaBase& referenciaF(const Motor& m);

// The count with "." between groups of three digits (63.512.345).
std::string milharComPonto(int64_t n);

// Above 40,000,000 establishments: a line break, "A base cnpj tem <count>
// empresas. ", referencia_bd, ", " and the configured [BASE] referencia_bd
// text; otherwise "".
std::string mensagemInicialDe(const ReferenciaBase& ref, std::string_view referenciaBDConfigurada);

// mensagemInicialDe of referenciaF(m).
std::string mensagemInicial(const Motor& m, std::string_view referenciaBDConfigurada);

}  // namespace vorsa_sqlite_cnpj
