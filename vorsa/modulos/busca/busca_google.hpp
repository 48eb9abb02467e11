#pragma once
// The two variants of the route "busca_google" (GET and POST, rate limit
// `limiter_google`, no database lock), as functions of the query arguments,
// so that the route itself only reads the request and writes the answer.
// Every answer is a graph document for the framework's JSON answer; no
// variant throws. The route table (vorsa.cpp) registers the keyword variant
// when [ETC] busca_chaves is on, else the plain one when busca_google is.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/tipos.hpp"
#include "vorsa_busca.hpp"

namespace busca {

// The query arguments as the request carries them (absent: nullopt).
struct ParametrosBuscaGoogle {
  std::optional<std::string> q;
  std::optional<std::string> pag;             // integer, default 1
  std::optional<std::string> palavras_chave;  // integer, default 0
  std::optional<std::string> link;            // percent-decoded once more here
};

// The arguments `q`, `pag`, `palavras_chave` and `link` of the query string.
ParametrosBuscaGoogle parametrosBuscaGoogle(const http::Requisicao& req);

// Resolves the file name of an "AR_" id through the user files store: its
// path, "" for a missing file, nullopt for one that is not allowed.
using ResolveArquivo = std::function<std::optional<std::string>(std::string_view nome)>;

inline constexpr std::string_view kMensagemSemTexto = "Sem texto";
inline constexpr std::string_view kMensagemErroChaves =
    "Servidor não foi configurado para esta ação-A";
inline constexpr std::string_view kMensagemErroBusca =
    "Servidor não foi configurado para esta ação-C";
inline constexpr std::string_view kMensagemSemChaves =
    "Servidor não foi configurado para extrair as chaves. Para obter as palavras-chave das "
    "páginas, baixe o programa e execute-o localmente com a opção busca_chaves ligada no "
    "arquivo vorsa.ini.";

// With `q`: the search with the keywords of its pages; otherwise with a
// `link` "LI_<address>": the keywords of that page; "AR_<name>": the keywords
// of that user file. Without both, "Sem texto"; any failure, or a link of
// another kind, prints one line and answers kMensagemErroChaves.
json serve_busca_google_chave(const VorsaBusca& vorsa_google, const ParametrosBuscaGoogle& p,
                              Cliente cliente, const ResolveArquivo& caminhoArquivoLocal);

// The search alone: keywords asked answer kMensagemSemChaves, no `q` "Sem
// texto", any failure kMensagemErroBusca.
json serve_busca_google(const VorsaBusca& vorsa_google, const ParametrosBuscaGoogle& p);

}  // namespace busca
