/*
 * Keeps one process-wide settings object and one set of code tables; setters replace their
 * contents without locking, so references already handed out see the change.
 */
#include "sqlite_cnpj/configuracao.hpp"

#include <utility>

namespace vorsa_sqlite_cnpj {

namespace {
Configuracao gConfiguracao;
DicionariosCodigosCNPJ gDicionarios;
}  // namespace

const Configuracao& configuracao() { return gConfiguracao; }
void define(Configuracao nova) { gConfiguracao = std::move(nova); }

const DicionariosCodigosCNPJ& gdic() { return gDicionarios; }
void defineGdic(DicionariosCodigosCNPJ novo) { gDicionarios = std::move(novo); }

}  // namespace vorsa_sqlite_cnpj
