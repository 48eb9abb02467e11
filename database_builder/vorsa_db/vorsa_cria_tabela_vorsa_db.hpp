#pragma once
// Part 03 of the build tool: from cnpj.db of the data folder it builds the
// link database vorsa.db (table ligacao, the seven kinds of registry link)
// and the search database vorsa_search.db (FTS5 table id_search), both under
// their work names ("vorsa.db.parcial") until both are complete. It shows
// and asks through saida::, stops the run with saida::para(1) when the disk
// is short of space, an output exists or cnpj.db is missing or incomplete,
// and reports any other failure by throwing, after removing its work files.
#include <functional>
#include <string>
#include <string_view>

namespace vorsa_cria_tabela_vorsa_db {

void executa();

// What the part asks of the system; tests put stand-ins here.
struct Ambiente {
  // Free space, in bytes, of the disk that holds a folder.
  std::function<double(const std::string&)> espacoLivreBytes;
  // Shows a file selected in the system file manager; failures are ignored.
  std::function<void(const std::string&)> abreNaPasta;
};
// The system's own, but for one test seam: when the environment variable
// kVariavelEspacoLivreTeste holds a whole number of bytes, that number is the
// free space of every disk. The tests that run the program itself on a
// small dump set it, so that the check of 20 GiB passes on a nearly full
// machine (or fails at will); a value that is not such a number is an error.
// Users never set it.
inline constexpr const char* kVariavelEspacoLivreTeste = "VORSA_CRIA_TESTE_ESPACO_LIVRE";
Ambiente ambientePadrao();
void executa(const Ambiente& ambiente);

// A number as the scripting language prints a float: the shortest text that
// reads back the same, with ".0" on whole numbers ("20.0", "1.5", "1e-05").
std::string textoDecimal(double valor);

}  // namespace vorsa_cria_tabela_vorsa_db
