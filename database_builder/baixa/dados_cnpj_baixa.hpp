#pragma once
// Part 01 of the build tool: prepares the data and zip folders, learns the
// newest month of the dump from the update-path document of a public server
// deployment (or asks the user for the month's page; mes_do_dump.hpp) and
// downloads the 37 archives (10 in test mode) into the zip folder, several
// at a time, skipping those already there (transferencias.hpp says how a
// file is fetched and checked). It shows and asks through saida::, stops the
// run with saida::para(status) and reports any other failure by throwing,
// among them an archive that could not be fetched or one already there that
// is no sound zip: the part never ends normally on an incomplete set.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace dados_cnpj_baixa {

// The outside addresses the part uses, how it opens the browser, and the
// limits of the transfers.
struct Ambiente {
  std::string siteVorsa;           // public deployment of the server; "": no discovery
  std::string servidorArquivos;    // the tax authority's file server, without a final "/"
  std::string paginaDadosAbertos;  // the open-data portal page of the dataset
  std::function<void(const std::string&)> abreNavegador;
  int simultaneos = 5;            // transfers at a time
  long limiteSemProgresso = 120;  // seconds without a byte before a transfer is stalled
  std::chrono::milliseconds esperaEntreTentativas{5000};  // doubles after each failed try
};
// The addresses and limits of the settings in force (configura::configuracao()).
Ambiente ambientePadrao();

void executa();
void executa(const Ambiente& ambiente);

// The archive names, in download order: 37, or 10 in test mode.
std::vector<std::string> nomesArquivos(bool teste);

}  // namespace dados_cnpj_baixa
