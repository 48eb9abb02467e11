#pragma once
// The HTTP door of the layer expansion and the path search:
// POST grafojson/<tipo>/<int:camada>/<cpfcnpj> with a JSON object whose
// listaIds holds the entries (kind "cnpj") or the groups (kinds caminhos...).
// The route table registers it under the database lock, which must be held
// for the whole call (the engine call and the writing of the answer).
#include "http/tipos.hpp"
#include "sqlite_cnpj/configuracao.hpp"

namespace vorsa {

// Kind "cnpj": layer expansion; a kind beginning with "caminhos": path
// search with the kind less a leading "caminhos-" as criterion; any other:
// 404 "Recurso não encontrado" before the body is read. The layer count is
// lowered to 10. An empty listaIds answers the empty document with
// "Não encontrou informações.". A failure prints "ERROR : " and its text and answers 500.
http::Resposta serve_vorsa_json_cnpj(const http::Requisicao& req,
                                     const vorsa_sqlite_cnpj::Motor& motor);

}  // namespace vorsa
