#include "configura.hpp"

#include <utility>

namespace configura {

namespace {
Configuracao gConfiguracao;
}

const Configuracao& configuracao() { return gConfiguracao; }

void define(Configuracao nova) { gConfiguracao = std::move(nova); }

}  // namespace configura
