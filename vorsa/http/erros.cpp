#include "http/erros.hpp"

namespace http {

std::string paginaErro(int status, const std::string& titulo, const std::string& texto) {
  return "<!doctype html>\n<html lang=en>\n<title>" + std::to_string(status) + " " + titulo +
         "</title>\n<h1>" + titulo + "</h1>\n<p>" + texto + "</p>\n";
}

Resposta naoEncontrado() {
  return Resposta::texto(paginaErro(404, "Not Found",
                                    "The requested URL was not found on the server. If you "
                                    "entered the URL manually please check your spelling and "
                                    "try again."),
                         404);
}

Resposta metodoNaoPermitido(const std::vector<std::string>& permitidos) {
  Resposta r = Resposta::texto(
      paginaErro(405, "Method Not Allowed", "The method is not allowed for the requested URL."),
      405);
  std::string lista;
  for (const std::string& m : permitidos) {
    lista += (lista.empty() ? "" : ", ") + m;
  }
  r.cabecalhos.emplace_back("Allow", lista);
  return r;
}

Resposta erroInterno() {
  return Resposta::texto(
      paginaErro(500, "Internal Server Error",
                 "The server encountered an internal error and was unable to complete your "
                 "request. Either the server is overloaded or there is an error in the "
                 "application."),
      500);
}

Resposta corpoMalFormado() {
  return Resposta::texto(paginaErro(400, "Bad Request", "Malformed form body."), 400);
}

Resposta muitoGrande() {
  return Resposta::texto(paginaErro(413, "Request Entity Too Large",
                                    "The data value transmitted exceeds the capacity limit."),
                         413);
}

Resposta muitasRequisicoes(const std::string& limiteExcedido) {
  return Resposta::texto(paginaErro(429, "Too Many Requests", limiteExcedido), 429);
}

Resposta servidorOcupado() {
  Resposta r = Resposta::texto("Servidor ocupado: tente de novo em instantes.", 503);
  r.cabecalhos.emplace_back("Retry-After", "10");
  return r;
}

}  // namespace http
