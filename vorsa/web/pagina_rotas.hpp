#pragma once
// The settings of the main page and of the user files routes, taken from the
// configuration of the running server (vorsa.ini, the command line and the
// entry module's values). The route table captures them at registration.
#include "web/arquivos_usuario.hpp"
#include "web/pagina.hpp"

namespace vorsa {
struct Definicoes;
}

namespace pagina {

// Page settings of the running server; the one-shot start inputs are read
// and cleared through the configuration module.
ConfigPagina configPaginaDoServidor(const vorsa::Definicoes& d);

}  // namespace pagina

namespace arquivos {

// User files settings of the running server (folders, demo, option -d/-D).
ConfigArquivos configArquivosDoServidor(const vorsa::Definicoes& d);

}  // namespace arquivos
