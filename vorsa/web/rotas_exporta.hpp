#pragma once
// Handlers of the export route "dadosemarquivo/<formato>" and of the action
// route "envia_json/<acao>".
#include <chrono>
#include <string>

#include "http/tipos.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "web/acao.hpp"

namespace vorsa {

// The download name of an export: "quelmor-", the local date and time as
// "%Y-%m-%d_%Hh%Mm", and the extension (".xlsx", ".anx").
std::string nomeArquivoExportacao(std::chrono::system_clock::time_point quando,
                                  const std::string& extensao);

inline constexpr const char* kMensagemExportacaoInterrompida =
    "A exportação não ficou pronta no tempo limite da requisição.";

// POST "dadosemarquivo/<formato>" (refused in demonstration mode and run
// under the lock by the route table): form field `data` as a graph document
// exported as an "xlsx" workbook or an "anx" chart, answered as an
// attachment. A field that is missing or not JSON, a failed export or
// another format print one console line and answer 500. An export stops at
// the request's deadline or when its client leaves: one console line and
// 503 kMensagemExportacaoInterrompida.
http::Resposta serve_dadosEmArquivo(const http::Requisicao& req,
                                    const vorsa_sqlite_cnpj::Motor& motor);

// POST "envia_json/<acao>" (the local user's only, by the route table): the
// posted graph document handed to the action plug-in; its value comes back
// in `mensagem`.
http::Resposta serve_envia_json_acao(const http::Requisicao& req, const Acao& acao);

}  // namespace vorsa
