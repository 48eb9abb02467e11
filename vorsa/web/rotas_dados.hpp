#pragma once
// Route handlers of the value-link, record, lookup-page and API routes and of
// the local-database store. Each reads and checks its input, calls one
// engine operation and answers. Access rules (the API key, the local user)
// and the database lock are the route table's (vorsa.cpp): the handlers
// assume them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/tipos.hpp"
#include "sqlite_cnpj/configuracao.hpp"

namespace vorsa {

// The entries of a value-link request as its check reads them: the trimmed
// segment (GET) or the posted JSON list (POST).
struct EntradasLinks {
  std::vector<std::string> entradas;
};

// The check of a value-link request, before the lock (the route table's):
// 400 "JSON inválido na requisição" for a POST body that is not a JSON list
// of texts, 400 "Identificador inválido" for an entry that holds a NUL or is
// no UTF-8, 400 for more entries than kMaximoEntradas. nullopt when it may
// go on, with its EntradasLinks left in req.verificado.
std::optional<http::Resposta> recusaLinks(http::Requisicao& req);

// "grafojson/links/<int:camada>/<int:numeroItens>/<int:valorMinimo>/<int:valorMaximo>/<cpfcnpj>":
// value-link expansion of the EntradasLinks that recusaLinks left in the
// request (without them, std::bad_any_cast: the route has no check). The
// engine stops at the request's deadline or when its client leaves.
http::Resposta serve_vorsa_json_links(const http::Requisicao& req,
                                      const vorsa_sqlite_cnpj::Motor& motor);

// "dadosjson/<cpfcnpj>": the first record of the segment (GET) or of the
// posted `idin` (POST; 500 without it), or {} when there is none; 400
// "Identificador inválido" for an id that holds a NUL or is no UTF-8. The
// resolution of the id stops at the request's deadline or when its client
// leaves: 503 with kMensagemInterrompida.
http::Resposta serve_dados_detalhes(const http::Requisicao& req,
                                    const vorsa_sqlite_cnpj::Motor& motor);

// Renders a page template with its data.
using RenderizaModelo =
    std::function<std::string(const std::string& nome, const http::json& dados)>;

// The company lookup page: the records of the first 100 pieces of the query
// parameter `cnpj` (";"-separated, valid CNPJs once each), rendered from
// "dados_cnpj.html" with listaDados, dadosReferencia and demo.
std::string dados_consulta_cnpj(const http::Requisicao& req, const vorsa_sqlite_cnpj::Motor& motor,
                                const RenderizaModelo& renderiza,
                                const std::vector<std::string>& itensFlag);

// "consulta_cnpj": the company lookup page.
http::Resposta serve_dados_html(const http::Requisicao& req, const vorsa_sqlite_cnpj::Motor& motor,
                                const RenderizaModelo& renderiza,
                                const std::vector<std::string>& itensFlag);

// "api/<tipo>/<cnpj>": the API record of the segment `cnpj` (400
// "Identificador inválido" as for dadosjson).
http::Resposta serve_dados_api(const http::Requisicao& req, const vorsa_sqlite_cnpj::Motor& motor,
                               const std::vector<std::string>& itensFlag);

// True when `chave` is non-empty and equals one of `validas`; every key is
// compared in full, so the time taken does not depend on where they differ.
bool chaveValida(std::string_view chave, const std::vector<std::string>& validas);

// The refusal of an "api/caminhos" request, checked before the lock (the
// route table's check): 400
// "Não encontrou json na requisição" for a body that is not JSON, 401
// "Chave inválida" for a missing, empty or unknown `api_key`, then 400 for
// a `grupo` with an entry that holds a NUL or with more entries than
// kMaximoEntradas. nullopt when the request may go on.
std::optional<http::Resposta> recusaApiCaminhos(const http::Requisicao& req,
                                                const std::vector<std::string>& chaves);

// The path search of an accepted "api/caminhos" request (500 when camada,
// grupo or criterioCaminhos is missing or camada is no integer; a number
// with a fraction is cut, and any count beyond 10, however large, is 10),
// stopped at
// the request's deadline or when its client leaves.
http::Resposta serve_api_caminhos(const http::Requisicao& req,
                                  const vorsa_sqlite_cnpj::Motor& motor);

// "json_para_base/<comentario>": stores the posted graph in the local
// database (the route is the local user's only). Answers {"retorno": "ok"}
// (with a "mensagem" counting what was left out), or a refusal "mensagem"
// without a configured local database; 400 for a comment that is not UTF-8
// or holds a NUL once decoded again, and for a body that is not JSON.
http::Resposta serve_arquivos_json_upload_para_base(const http::Requisicao& req,
                                                    const vorsa_sqlite_cnpj::Motor& motor);

}  // namespace vorsa
