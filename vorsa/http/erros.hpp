#pragma once
// The framework's own answers: small HTML pages with the status, a title and
// one line of text, as every unmatched or refused request gets them.
#include <string>
#include <vector>

#include "http/tipos.hpp"

namespace http {

// "<!doctype html>..." with "<status> <titulo>" as title, <titulo> as heading
// and <texto> as paragraph.
std::string paginaErro(int status, const std::string& titulo, const std::string& texto);

Resposta naoEncontrado();                                                 // 404
Resposta metodoNaoPermitido(const std::vector<std::string>& permitidos);  // 405, with Allow
Resposta corpoMalFormado();                                               // 400
Resposta muitoGrande();                                                   // 413
Resposta muitasRequisicoes(const std::string& limiteExcedido);            // 429
Resposta erroInterno();                                                   // 500
// 503 "Servidor ocupado: tente de novo em instantes." with Retry-After: the
// lock or the memory for the request stayed busy until its deadline.
Resposta servidorOcupado();

}  // namespace http
