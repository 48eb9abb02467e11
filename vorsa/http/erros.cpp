/*
 * Builds the server's refusal and failure answers. Most of them pass a status, a title and a
 * sentence through one page template and wrap the result in an answer with the same status. The
 * two "busy" answers skip the template and carry one plain sentence. No state is kept between
 * calls, so each call builds a fresh answer that the caller may change.
 */
#include "http/erros.hpp"

#include <kainjow/mustache.hpp>
#include <string_view>

namespace http {

// The extern is needed: a const at namespace scope is otherwise private to its own source file,
// and the generated definition would not link with this one.
extern const std::string_view kModeloErro;  // templates/erro.html, generated at build time

std::string paginaErro(int status, const std::string& titulo, const std::string& texto) {
  // The template is parsed anew on each call, so no parsed object is shared between threads.
  kainjow::mustache::mustache modelo{std::string(kModeloErro)};
  kainjow::mustache::data dados;
  dados.set("status", std::to_string(status));
  dados.set("titulo", titulo);
  dados.set("texto", texto);
  return modelo.render(dados);
}

Resposta requisicaoInvalida(const std::string& texto) {
  // The status is given twice, once for the page's text and once for the answer itself; the two
  // must be kept equal here and in the functions below.
  return Resposta::texto(paginaErro(400, "Requisição inválida", texto), 400);
}

Resposta naoEncontrado() {
  return Resposta::texto(paginaErro(404, "Página não encontrada",
                                    "O endereço pedido não existe neste servidor. Confira o "
                                    "endereço ou volte à página inicial."),
                         404);
}

Resposta metodoNaoPermitido(const std::vector<std::string>& permitidos) {
  std::string lista;
  for (const std::string& m : permitidos) {
    // The separator goes before every item but the first: "GET" and "POST" give "GET, POST". An
    // empty vector gives an empty list.
    lista += (lista.empty() ? "" : ", ") + m;
  }
  Resposta r = Resposta::texto(
      paginaErro(405, "Método não permitido",
                 "Este endereço não aceita esse tipo de requisição (aceita: " + lista + ")."),
      405);
  // The header repeats the list shown in the page, so client and reader are told the same methods.
  r.cabecalhos.emplace_back("Allow", lista);
  return r;
}

Resposta erroInterno() {
  return Resposta::texto(
      paginaErro(500, "Erro interno do servidor",
                 "O servidor encontrou um erro e não conseguiu completar a requisição. Tente "
                 "de novo; se o erro continuar, avise o administrador do servidor."),
      500);
}

Resposta corpoMalFormado() {
  return requisicaoInvalida("Os dados do formulário enviado estão mal formados.");
}

Resposta muitoGrande() {
  return Resposta::texto(paginaErro(413, "Conteúdo grande demais",
                                    "Os dados enviados passam do tamanho que este servidor "
                                    "aceita."),
                         413);
}

Resposta muitasRequisicoes(const std::string& limiteExcedido) {
  return Resposta::texto(paginaErro(429, "Muitas requisições",
                                    "Foram feitas muitas requisições em pouco tempo (limite: " +
                                        limiteExcedido + "). Aguarde um pouco e tente de novo."),
                         429);
}

Resposta codificacaoNaoImplementada() {
  return Resposta::texto(paginaErro(501, "Não implementado",
                                    "O servidor só aceita o corpo da requisição como veio ou "
                                    "em partes (Transfer-Encoding: chunked)."),
                         501);
}

Resposta servidorOcupado() {
  Resposta r = Resposta::texto("Servidor ocupado: tente de novo em instantes.", 503);
  // Seconds the client is asked to wait before it tries again.
  r.cabecalhos.emplace_back("Retry-After", "10");
  return r;
}

Resposta servidorOcupadoComLocal() {
  Resposta r =
      Resposta::texto("Servidor ocupado com o usuário local: tente de novo em instantes.", 503);
  r.cabecalhos.emplace_back("Retry-After", "10");
  return r;
}

}  // namespace http
