#pragma once
// The information pages, the redirects from "/" and from the legacy base
// path, and the update-path document.
#include <string>

#include "http/tipos.hpp"
#include "web/contexto.hpp"

namespace vorsa {

// GET "/": redirect to the base path.
http::Resposta serve_vorsa1(const http::Requisicao& req, const Definicoes& d);
// GET "/vorsa/" (demonstration mode, other base path): to the base path.
http::Resposta serve_vorsa2(const http::Requisicao& req, const Definicoes& d);
// GET "/vorsa/aviso": to the base path and "pag/vorsa_aviso.html".
http::Resposta serve_vorsa3(const http::Requisicao& req, const Definicoes& d);
// GET "/vorsa/pag/<nome_pagina>": to the base path, "pag/" and the name.
http::Resposta serve_pagina_r1(const http::Requisicao& req, const Definicoes& d);
// GET "/vorsa/[pag/]baixar_arquivo/<arquivopath>": to the base path,
// "pag/baixar_arquivo/" and the name.
http::Resposta baixar_arquivo_r1(const http::Requisicao& req, const Definicoes& d);
// GET "pag/<nome_pagina>": an information page through serve_pagina_base.
http::Resposta serve_pagina_r(const http::Requisicao& req, const Contexto& ctx);
// Renders the information page `nome` (after the safe-file-name filter and
// without one trailing ".html") with `email`, `bmobile` and `demo`; any
// other name answers 401 "Página inexistente".
http::Resposta serve_pagina_base(const http::Requisicao& req, const std::string& nome,
                                 const Contexto& ctx);
// GET "caminho_base_cnpj": the update-path document of [RFB].
http::Resposta serve_caminho_atualizar_base(const http::Requisicao& req, const Definicoes& d);

// The five information pages.
bool paginaInformacao(const std::string& nome);

}  // namespace vorsa
