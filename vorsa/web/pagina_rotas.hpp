#pragma once
// The settings of the main page and of the user files routes, taken from the
// context of the running server (vorsa.ini, the command line and the values
// read at start). The route table captures them at registration.
#include "web/arquivos_usuario.hpp"
#include "web/contexto.hpp"
#include "web/pagina.hpp"

namespace pagina {

// Page settings of the running server; the one-shot start inputs are taken
// from the context.
ConfigPagina configPaginaDoServidor(vorsa::Contexto& ctx);

}  // namespace pagina

namespace arquivos {

// User files settings of the running server (folders, demo, option -d/-D).
ConfigArquivos configArquivosDoServidor(const vorsa::Contexto& ctx);

}  // namespace arquivos
