#include "dados_cnpj_baixa.hpp"

#include <stdexcept>

namespace dados_cnpj_baixa {

void executa() { throw std::runtime_error("dados_cnpj_baixa: parte ainda não implementada"); }

}  // namespace dados_cnpj_baixa
