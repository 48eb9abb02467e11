#pragma once
// The framework's own answers: pages in the style of the main page with the
// status, a title and one line of text (templates/erro.html, embedded in
// the program), as every unmatched or refused request gets them.
#include <string>
#include <vector>

#include "http/tipos.hpp"

namespace http {

// The error page: "<status> <titulo>" as its title, the status, <titulo> as
// heading and <texto> as paragraph (both escaped for HTML).
std::string paginaErro(int status, const std::string& titulo, const std::string& texto);

Resposta requisicaoInvalida(const std::string& texto);                    // 400
Resposta naoEncontrado();                                                 // 404
Resposta metodoNaoPermitido(const std::vector<std::string>& permitidos);  // 405, with Allow
Resposta corpoMalFormado();                                               // 400
Resposta muitoGrande();                                                   // 413
Resposta muitasRequisicoes(const std::string& limiteExcedido);            // 429
Resposta codificacaoNaoImplementada();  // 501: a Transfer-Encoding other than "chunked"
Resposta erroInterno();                 // 500
// 503 "Servidor ocupado: tente de novo em instantes." with Retry-After: the
// lock or the memory for the request stayed busy until its deadline.
Resposta servidorOcupado();
// 503 "Servidor ocupado com o usuário local: tente de novo em instantes."
// with Retry-After: the request of another address held the database lock
// and was stopped to give way to the local user.
Resposta servidorOcupadoComLocal();

}  // namespace http
