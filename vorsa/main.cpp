#include <iostream>

int main() {
  std::cout << "vorsa: o servidor ainda não foi implementado." << std::endl;
  return 1;
}
