/*
 * Gives the part its entry point, which throws std::runtime_error on every call.
 */
#include "vorsa_cria_tabela_cnpj_links_ete.hpp"

#include <stdexcept>

namespace vorsa_cria_tabela_cnpj_links_ete {

void executa() { throw std::runtime_error("vorsa_cria_tabela_cnpj_links_ete: parte ainda não implementada"); }

}  // namespace vorsa_cria_tabela_cnpj_links_ete
