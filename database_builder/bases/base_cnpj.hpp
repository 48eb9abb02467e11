#pragma once
// The registry database cnpj.db as the parts that read it (03 and 04) find
// it: complete when it has every table, index and column of cnpj.sql and
// the two rows of _referencia that part 02 writes last.
#include <optional>
#include <string>

namespace base_cnpj {

// Why the registry database at `caminho` is not complete: not a readable
// SQLite file, a table, index or column of cnpj.sql missing, or _referencia
// without its two rows ("falta o índice idx_socios_cnpj"); nullopt when it
// is complete. Opens it read-only.
std::optional<std::string> incompleta(const std::string& caminho);

// When the file at `caminho` is not complete, shows "O arquivo <caminho>
// com a base de cnpj está incompleto (<why>). Apague-o e crie-o de novo com
// a parte 02 (Criar Base cnpj.db)." and stops the run with status 1.
void exigeCompleta(const std::string& caminho);

}  // namespace base_cnpj
