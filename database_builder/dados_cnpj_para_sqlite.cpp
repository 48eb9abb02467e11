#include "dados_cnpj_para_sqlite.hpp"

#include <stdexcept>

namespace dados_cnpj_para_sqlite {

void executa() { throw std::runtime_error("dados_cnpj_para_sqlite: parte ainda não implementada"); }

}  // namespace dados_cnpj_para_sqlite
