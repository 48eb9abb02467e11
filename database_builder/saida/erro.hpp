#pragma once
// How the build tool reports what goes wrong, everywhere:
// - A part that cannot go on (bad input, a damaged archive, a full disk, a
//   database error) throws an exception derived from std::runtime_error whose
//   text begins with where it happened ("<archive>/<member>: registro 12:
//   ..."): erro::Erro, or the more precise leitor_csv::ErroCsv, sqlite::Erro
//   and configura::ErroConfiguracao. It removes its work files on the way out.
// - A part that stops the run on purpose (an existing output, the user's "no")
//   shows its lines and calls saida::para(status).
// - Only the runner catches them, and only the runner and main() decide what
//   the user reads of a failure. Library code never prints: the progress
//   lines that the parts show go through saida.
#include <stdexcept>

namespace erro {

class Erro : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace erro
