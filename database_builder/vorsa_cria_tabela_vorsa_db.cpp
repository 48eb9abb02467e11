/*
 * Defines the part's entry point; calling it throws std::runtime_error.
 */
#include "vorsa_cria_tabela_vorsa_db.hpp"

#include <stdexcept>

namespace vorsa_cria_tabela_vorsa_db {

void executa() { throw std::runtime_error("vorsa_cria_tabela_vorsa_db: parte ainda não implementada"); }

}  // namespace vorsa_cria_tabela_vorsa_db
