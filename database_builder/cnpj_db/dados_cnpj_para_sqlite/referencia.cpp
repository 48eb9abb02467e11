// The reference date that the name of the companies file carries.
#include <ctime>
#include <string>
#include <vector>

#include "cnpj_db/dados_cnpj_para_sqlite.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite/interno.hpp"
#include "comum/texto.hpp"

namespace dados_cnpj_para_sqlite {

// The third dot-separated piece must be six characters, D and a digit first. With ano 2024,
// "D30610" gives "10/06/2023".
std::string dataReferencia(std::string_view nomeArquivo, int ano) {
  std::vector<std::string> pecas = texto::divide(nomeArquivo, '.');
  if (pecas.size() < 3) {
    return "xx/xx/2024";
  }
  std::string_view p = pecas[2];
  if (p.size() != 6 || p[0] != 'D' || !texto::ehDigito(p[1])) {
    return "xx/xx/2024";
  }
  int digito = p[1] - '0';
  // Gives the latest year up to ano that ends in the digit. The added 10 avoids a negative
  // remainder: 2024 and 9 give 2019.
  int a = ano - ((ano % 10 - digito + 10) % 10);
  return texto::concatena(p.substr(4, 2), "/", p.substr(2, 2), "/", std::to_string(a));
}

int anoAtual() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_year + 1900;
}

}  // namespace dados_cnpj_para_sqlite
