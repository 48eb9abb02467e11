#pragma once
// Part 01 of the build tool: prepares the data and zip folders, learns the
// newest month of the dump from the update-path document of a public server
// deployment (or asks the user for the month's page) and downloads the 37
// archives (10 in test mode) into the zip folder, at most 5 at a time,
// skipping those already there. It shows and asks through saida::, stops
// the run with saida::para(status) and reports any other failure by throwing.
#include <functional>
#include <string>
#include <vector>

namespace dados_cnpj_baixa {

// The outside addresses the part uses, and how it opens the browser.
struct Ambiente {
  std::string siteVorsa;           // public deployment of the server
  std::string servidorArquivos;    // the tax authority's file server
  std::string paginaDadosAbertos;  // the open-data portal page of the dataset
  std::function<void(const std::string&)> abreNavegador;
  long limiteSegundos = 600;  // time limit of each transfer
};
Ambiente ambientePadrao();

void executa();
void executa(const Ambiente& ambiente);

// The archive names, in download order: 37, or 10 in test mode.
std::vector<std::string> nomesArquivos(bool teste);

// The month folder's address from a month page's address; throws
// std::runtime_error("Não encontrou pasta de ano-mês") when the page names no
// month.
std::string pastaDoMes(const std::string& servidorArquivos, const std::string& paginaDoMes,
                       std::string& anoMes);

}  // namespace dados_cnpj_baixa
