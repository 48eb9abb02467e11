#pragma once
// The main page: renders templates/vorsa_template.html with the one parameter
// `parametros`, which tells the client script where the routes are, what the
// server offers, who the user is and what to show first (an item from the
// path, a saved graph, the -a input list, items posted by another window, or
// the warning and start message).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/vorsa_config.hpp"
#include "http/modelos.hpp"
#include "http/tipos.hpp"

namespace pagina {

// The one-shot start inputs of the command line (-j, -a, -i).
using EntradasUnicas = vorsa_config::EntradasUnicas;

// How the -a file is read (options -e, -s, -n).
struct OpcoesLista {
  std::string encodingArquivo = "utf8";
  std::string separador = "\t";
  std::optional<std::string> excel_sheet_name;  // nullopt: the first sheet
};

// What an -a file gives the page: an input list or a graph document.
struct EntradaArquivo {
  std::string lista;
  http::json json = "";
};

// Reads an -a file by its lower-cased extension (.py, .js, .json, .csv,
// .txt, .xlsx, .xls). Throws std::runtime_error, naming the file, when it
// cannot be read, decoded or parsed, or when the list of a table would pass
// 64 MB (its rows padded to the widest), before the list is made.
EntradaArquivo leArquivoEntrada(const std::filesystem::path& arquivo, const OpcoesLista& opcoes);

// Turns a table of text cells into the list text: TABs inside cells become
// blanks, cells are joined by TAB, a newline ends every row; short rows are
// padded to the widest row.
std::string tabelaParaLista(const std::vector<std::vector<std::string>>& tabela);

// The icon file names (.png) under `pasta` and its subfolders, leaving out
// those under a folder "nao_usado", each name once, sorted.
std::vector<std::string> listaImagens(const std::filesystem::path& pasta);

// `listaImagens` of the first call, kept for the life of the process.
const std::vector<std::string>& imagensNaPastaF(const std::filesystem::path& pasta);

struct ConfigPagina {
  std::string base = "/vorsa/";
  std::optional<std::string> email;
  bool bBaseReceita = false;
  bool bBaseFullTextSearch = false;
  bool bBaseLocal = false;
  bool btextoEmbaixoIcone = true;
  bool bMenuInserirInicial = true;
  std::string mensagem_advertencia;  // [INICIO], "\n" as two characters
  std::string referenciaBD;          // [BASE] referencia_bd
  int geocode_max = 15;
  bool bbusca_chaves = false;
  // The web search route exists ([ETC] busca_google or busca_chaves).
  bool bBuscaWeb = false;
  bool bDemo = false;
  std::vector<std::string> itensFlag;
  std::string tipo_lista;  // option -l
  OpcoesLista opcoesLista;
  const http::Modelos* modelos = nullptr;  // renders vorsa_template.html
  std::filesystem::path pastaImagens = "static/imagem";
  // The engine's "CNPJ (date)" text and start message.
  std::function<std::string()> referencia_bd = [] { return std::string("CNPJ ()"); };
  std::function<std::string()> mensagemInicial = [] { return std::string(); };
  // Reads the one-shot start inputs and clears them, in one step.
  std::function<EntradasUnicas()> tomaEntradasUnicas = [] { return EntradasUnicas{}; };
};

// The parameter map of one page request, in its fixed order, or the refusal
// of a malformed POST. Throws when the -a file cannot be read (status 500);
// the one-shot inputs are cleared on every path.
std::variant<http::json, http::Resposta> parametrosPagina(const http::Requisicao& req,
                                                          const ConfigPagina& cfg);

// Routes "", "grafico/<int:camada>/<cpfcnpj>" and
// "grafico_no_servidor/<idArquivoServidor>": the rendered page. Beside
// `parametros` the template gets `extensoesAceitas` (the upload chooser's
// kinds) and `busca` ("sim" or "nao": whether the web search route exists,
// so that the page need not ask the server).
http::Resposta serve_html_pagina(const http::Requisicao& req, const ConfigPagina& cfg);

}  // namespace pagina
