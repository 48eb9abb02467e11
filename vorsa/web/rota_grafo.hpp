#pragma once
// The HTTP door of the layer expansion and the path search:
// POST grafojson/<tipo>/<int:camada>/<cpfcnpj> with a JSON object whose
// listaIds holds the entries (kind "cnpj") or the groups (kinds caminhos...).
// The route table registers it under the database lock, which must be held
// for the whole call (the engine call and the writing of the answer), with
// recusaGrafo as its check before the lock.
#include <cstddef>
#include <optional>

#include "http/tipos.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa {

// Most entries of one graph request (of all groups together for a path
// search), counted as the ";"-separated pieces of its texts.
inline constexpr std::size_t kMaximoEntradas = 10000;

// 400 "A consulta tem <n> entradas; o limite é 10000.".
http::Resposta recusaEntradasDemais(std::size_t n);

// The refusal of a graph request, in this order: another kind than "cnpj"
// or one beginning with "caminhos" 404 "Recurso não encontrado"; a body not
// sent as JSON 415; a body that is not JSON 400 "Bad Request"; then 400
// with a short text when the body is no object, when listaIds is no list of
// texts (kind "cnpj") or no list or object of lists of texts (path kinds),
// when a text holds a NUL, and when the texts hold more than
// kMaximoEntradas pieces (vorsa_sqlite_cnpj::contaPedacos). nullopt when the request may go on.
std::optional<http::Resposta> recusaGrafo(const http::Requisicao& req);

// Kind "cnpj": layer expansion; a kind beginning with "caminhos": path
// search with the kind less a leading "caminhos-" as criterion; refusals as
// recusaGrafo. The layer count is lowered to 10. An empty listaIds answers
// the empty document with "Não encontrou informações.". The engine stops at
// the request's deadline or when its client leaves. A failure prints
// "ERROR : " and its text and answers 500.
http::Resposta serve_vorsa_json_cnpj(const http::Requisicao& req,
                                     const vorsa_sqlite_cnpj::Motor& motor);

// The engine's deadline for a request: its deadline and its client's leaving.
vorsa_sqlite_cnpj::Prazo prazoDaRequisicao(const http::Requisicao& req);

}  // namespace vorsa
