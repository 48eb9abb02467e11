#include <iostream>

int main() {
  std::cout << "vorsa_cria_tabelas: o menu ainda não foi implementado." << std::endl;
  return 1;
}
