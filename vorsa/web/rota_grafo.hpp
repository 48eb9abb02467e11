#pragma once
// The HTTP door of the layer expansion and the path search:
// POST grafojson/<tipo>/<int:camada>/<cpfcnpj> with a JSON object whose
// listaIds holds the entries (kind "cnpj") or the groups (kinds caminhos...).
// The route table registers it under the database lock, which must be held
// for the whole call (the engine call and the writing of the answer), with
// recusaGrafo as its check before the lock.
#include <cstddef>
#include <optional>
#include <string>

#include "http/tipos.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa {

// Most entries of one graph request (of all groups together for a path
// search), counted as the ";"-separated pieces of its texts.
inline constexpr std::size_t kMaximoEntradas = 10000;

// 400 "A consulta tem <n> entradas; o limite é 10000.".
http::Resposta recusaEntradasDemais(std::size_t n);

// A graph request as its check reads it: the path criterion ("" for kind
// "cnpj") and the body's listaIds (null when absent or null), which lives in
// the request's decoded body.
struct PedidoGrafo {
  std::string criterio;
  const vorsa_sqlite_cnpj::json* listaIds = nullptr;
};

// The check of a graph request, before the lock (the route table's), in this order: another kind
// than "cnpj" or one beginning with "caminhos" 404 "Recurso não encontrado"; a body not sent as
// JSON 415; a body that is not JSON 400 "Bad Request"; then 400 with a short text when the body is
// no object, when listaIds is no list of texts (kind "cnpj") or no list or object of lists of texts
// (path kinds), when a text holds a NUL, and when the texts hold more than kMaximoEntradas pieces
// (vorsa_sqlite_cnpj::contaPedacos). nullopt when the request may go on, with its PedidoGrafo left
// in req.verificado.
std::optional<http::Resposta> recusaGrafo(http::Requisicao& req);

// The PedidoGrafo that recusaGrafo left in the request (without it,
// std::bad_any_cast: the route has no check). Kind "cnpj": layer expansion;
// a kind beginning with "caminhos": path search with the kind less a
// leading "caminhos-" as criterion. The layer count is lowered to 10. An empty listaIds answers
// the empty document with "Não encontrou informações.". The engine stops at
// the request's deadline or when its client leaves. A failure prints
// "ERROR : " and its text and answers 500.
http::Resposta serve_vorsa_json_cnpj(const http::Requisicao& req,
                                     const vorsa_sqlite_cnpj::Motor& motor);

// The engine's deadline for a request: its deadline and its client's leaving.
vorsa_sqlite_cnpj::Prazo prazoDaRequisicao(const http::Requisicao& req);

}  // namespace vorsa
