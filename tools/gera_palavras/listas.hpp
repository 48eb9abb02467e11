#pragma once
// The data files of the server's keyword module, made from Debian's word
// lists and the repository's municipality table:
// - palavras.txt: Portuguese words in lower case (the Brazilian word list,
//   the hunspell pt-BR entries and the forms that its noun and adjective
//   rules make), one a line;
// - palavras_conjugacoes.txt: the verb forms that its verb rules (the
//   lower-case flags) make, those already in palavras.txt left out;
// - lugares.txt: the names of the municipalities and states of Brazil and
//   the states' two-letter codes, one a line.
// Proper nouns (entries that begin with a capital) and forms with a hyphen
// are left out of the word lists. Every list is sorted and has no repeats.
#include <string>
#include <string_view>
#include <vector>

namespace gera_palavras {

struct Listas {
  std::vector<std::string> palavras;
  std::vector<std::string> conjugacoes;
};

// `brasileiro`: the word list (one word a line); `aff` and `dic`: the
// hunspell dictionary. Throws std::runtime_error on a malformed affix file.
Listas geraListas(std::string_view brasileiro, std::string_view aff, std::string_view dic);

// `municipiosCsv`: the table with a header row and the name in its second
// column.
std::vector<std::string> geraLugares(std::string_view municipiosCsv);

// Writes the lines to `caminho` through a work name renamed when complete.
// Throws std::runtime_error when it cannot.
void gravaLinhas(const std::string& caminho, const std::vector<std::string>& linhas);

}  // namespace gera_palavras
