#pragma once
// A synthetic cnpj.db in the layout of cnpj.sql, with the mix of
// head offices, branches, partners and shared contacts of a real dump, for
// the benchmark of parts 03 and 04 when no generated dump is at hand.
#include <cstdint>
#include <string>

namespace base_sintetica {

// Writes `caminho` (which must not exist) with `estabelecimentos` rows.
void gera(const std::string& caminho, int64_t estabelecimentos, uint64_t semente);

}  // namespace base_sintetica
