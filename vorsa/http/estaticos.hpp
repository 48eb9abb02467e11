#pragma once
// Static files: content types by extension, the answer for a file of the
// static folder with its validators and cache lifetime, and the version of
// the folder that the pages put in the addresses of the files they load.
#include <string>
#include <vector>

#include "http/tipos.hpp"

namespace http {

// Content type of a file name by its extension ("application/octet-stream"
// when unknown).
std::string tipoConteudo(const std::string& nomeArquivo);

// The version of the static folder `pasta`: 16 hexadecimal digits, a digest
// of the names and contents of the files below it, so that it changes when
// a file is added, removed or changed, and not when one is rewritten with
// the same bytes ("0000000000000000" for a missing folder). Looked at again
// at most once a second; a file is read again only when its size or time
// changed. Safe to call from any thread.
std::string versaoEstaticos(const std::string& pasta);

// Files that the static folder `pasta` lacks are served from `reserva` (the
// files the build makes beside the program), and the version of `pasta`
// covers them too. Called at start-up, before the folder is served.
void defineReservaEstatica(const std::string& pasta, const std::string& reserva);

// The address prefix of the static folder in its current version,
// "/static/~<versão>/": a file loaded through it (and every file its
// relative addresses reach) is cached by the browser for a year, since a
// change of any file changes the prefix.
std::string raizEstatica(const std::string& pasta);

// The answer to a GET or HEAD of the file `segmentos` below `pasta` (the
// path after "/static/", already split and decoded; a first segment
// "~<versão>" is the version prefix above). nullopt when the path leaves
// the folder or names no regular file. The answer carries a weak ETag of the
// content, Last-Modified and Cache-Control: a year and "immutable" under the
// current version prefix, "no-cache" (ask again, answered 304 when
// unchanged) otherwise. A request whose If-None-Match (or, without it,
// If-Modified-Since) matches gets 304 with no body.
std::optional<Resposta> respostaEstatica(const std::string& pasta,
                                         std::vector<std::string> segmentos, const Requisicao& req);

}  // namespace http
