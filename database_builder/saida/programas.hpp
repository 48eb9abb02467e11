#pragma once
// The system's own programs that show the user an address or a file: the
// browser and the file manager. They are started from an argument vector,
// never through a shell, and nobody waits for them; a failure to start one
// is ignored.
#include <string>

namespace programas {

// Opens the system browser on `endereco`: the commands in $BROWSER when set
// (separated by ":", "%s" standing for the address), else xdg-open when a
// graphical session exists.
void abreNavegador(const std::string& endereco);

// Shows the file selected in the system file manager (on this platform: its
// folder, and only in a graphical session).
void abreNaPasta(const std::string& caminho);

}  // namespace programas
