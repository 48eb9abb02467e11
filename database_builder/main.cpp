#include <exception>
#include <iostream>

#include "menu/vorsa_cria_tabelas.hpp"

int main() {
  try {
    return vorsa_cria_tabelas::principal();
  } catch (const std::exception& e) {
    std::cout << "Aconteceu um ERRO: " << e.what() << std::endl;
    return 1;
  }
}
