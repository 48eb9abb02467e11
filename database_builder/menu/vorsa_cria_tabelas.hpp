#pragma once
// The runner of the build tool: reads vorsa_cria.ini, shows the menu in the
// web form, runs the ticked parts in the fixed order 01, 02, 03, 04 (04 beside
// 03, its messages shown after those of 03) and ends with the final
// messages; a part's stop ends the run with its status, any other failure
// with "Aconteceu um ERRO: " and status 1.
#include <functional>
#include <string>
#include <vector>

#include "menu/formulario_web.hpp"

namespace vorsa_cria_tabelas {

struct Parte {
  std::string rotulo;  // menu label
  std::string chave;   // form value
  std::function<void()> executa;
  // When set, the part runs beside the one before it if both are ticked
  // (partes_juntas), and this throws away its work when that one fails.
  std::function<void()> descarta;
};

// The four parts, in menu order.
std::vector<Parte> partesPadrao();

// Menu, run and end on the form `f`; gives the exit status.
int roda(formulario_web::Formulario& f, const std::vector<Parte>& partes);

// The whole program in the working folder; gives the exit status.
int principal();

}  // namespace vorsa_cria_tabelas
