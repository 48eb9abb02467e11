/*
 * Answers the information pages, the redirects to the configured base path and the update-path
 * document. The redirects build their target from the base and, where there is one, the route
 * parameter, and pass it through one encoder. A page request is cleaned, stripped of its ending
 * and looked up in a fixed list before a template is rendered. Nothing here changes state:
 * handlers read the definitions and templates they are handed.
 */
#include "web/informacao.hpp"

#include <algorithm>
#include <array>

#include "comum/texto.hpp"
#include "web/arquivos_usuario.hpp"

namespace vorsa {

namespace {

// The redirect target as a URI: bytes outside the characters a path may hold
// are percent-encoded.
std::string paraUri(const std::string& s) {
  // "%" is among the characters kept, so a target that is already encoded is not encoded twice:
  // "a%20b" stays as it is, while "ç" in UTF-8 becomes "%C3%A7".
  return texto::codificaPercentual(s, "/:@!$&'()*+,;=-._~%");
}

}  // namespace

bool paginaInformacao(const std::string& nome) {
  static const std::array<std::string, 5> kPaginas = {"sobre", "vorsa_aviso", "adquirir",
                                                      "aplicativo", "ajuda"};
  return std::find(kPaginas.begin(), kPaginas.end(), nome) != kPaginas.end();
}

http::Resposta serve_vorsa1(const http::Requisicao&, const Definicoes& d) {
  return http::Resposta::redireciona(paraUri(d.base));
}

http::Resposta serve_vorsa2(const http::Requisicao&, const Definicoes& d) {
  return http::Resposta::redireciona(paraUri(d.base));
}

http::Resposta serve_vorsa3(const http::Requisicao&, const Definicoes& d) {
  return http::Resposta::redireciona(paraUri(d.base + "pag/vorsa_aviso.html"));
}

http::Resposta serve_pagina_r1(const http::Requisicao& req, const Definicoes& d) {
  return http::Resposta::redireciona(paraUri(d.base + "pag/" + req.parametro("nome_pagina")));
}

http::Resposta baixar_arquivo_r1(const http::Requisicao& req, const Definicoes& d) {
  return http::Resposta::redireciona(
      paraUri(d.base + "pag/baixar_arquivo/" + req.parametro("arquivopath")));
}

http::Resposta serve_pagina_base(const http::Requisicao& req, const std::string& nome,
                                 const Contexto& ctx) {
  const Definicoes& d = ctx.definicoes;
  std::string pagina = arquivos::nomeArquivoSeguro(nome);
  const std::string kHtml = ".html";
  // One ending is removed, with its case: "ajuda.html" becomes "ajuda", but "ajuda.html.html"
  // leaves "ajuda.html", which is not a page. The length test keeps the subtraction from wrapping
  // on short names.
  if (pagina.size() >= kHtml.size() &&
      pagina.compare(pagina.size() - kHtml.size(), kHtml.size(), kHtml) == 0) {
    pagina.erase(pagina.size() - kHtml.size());
  }
  // Must precede the rendering: past this point the template name is one of the fixed pages, never
  // free text from the request.
  if (!paginaInformacao(pagina)) {
    return http::Resposta::texto("Página inexistente", 401);
  }
  // Without a configured address `email` is passed as null rather than left out, so the template
  // finds the key in both cases.
  http::json dados = {{"email", d.email ? http::json(*d.email) : http::json(nullptr)},
                      {"bmobile", http::clienteMovel(req)},
                      {"demo", d.bDemo}};
  return http::Resposta::texto(ctx.modelos.renderiza(pagina + ".html", dados));
}

http::Resposta serve_pagina_r(const http::Requisicao& req, const Contexto& ctx) {
  return serve_pagina_base(req, req.parametro("nome_pagina"), ctx);
}

http::Resposta serve_caminho_atualizar_base(const http::Requisicao&, const Definicoes& d) {
  return http::Resposta::comJson(d.baseRFB);
}

}  // namespace vorsa
