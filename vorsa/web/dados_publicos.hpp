#pragma once
// The public-data check: the month of the registry database in use against
// the newest month folder of the tax authority's open-data listing page.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "http/tipos.hpp"
#include "sqlite_cnpj/referencia.hpp"
#include "web/contexto.hpp"

namespace vorsa {

// The path of the listing page on the file server.
inline constexpr const char* kCaminhoListagemCnpj = "/cnpj/dados_abertos_cnpj/";
inline constexpr const char* kServidorArquivosPadrao = "https://arquivos.receitafederal.gov.br";
// The listing is a short page of folders; anything much larger is not it.
inline constexpr std::uint64_t kMaxListagem = 5'000'000;

struct ConfigDadosPublicos {
  // [ETC] url_servidor_arquivos, without a trailing "/".
  std::string url_servidor_arquivos = kServidorArquivosPadrao;
  // [ETC] tempo_limite_servidor_arquivos: the whole fetch of the listing.
  std::chrono::milliseconds limite{15000};
  // The registry reference data (referenciaF of the running server).
  std::function<vorsa_sqlite_cnpj::ReferenciaBase()> referencia;
};

// The settings of the running server. Defaults when [ETC] is absent. Throws
// vorsa_config::ErroIni for an address that is not http:// or https:// and
// for a time limit that is not a number of seconds above 0 and up to 600.
ConfigDadosPublicos configDadosPublicosDoServidor(const Contexto& ctx);

// The listing page's address: the file server followed by kCaminhoListagemCnpj.
std::string enderecoListagem(const ConfigDadosPublicos& cfg);

// GET "informacao/dados_publicos_cnpj_disponivel": `ano_mes_sendo_usado`
// (the month of the reference date, "" below 60,000,000 establishments),
// `ano_mes_disponivel` (the greatest link target beginning with "20",
// compared as text, without a trailing "/") and `url` (the listing's address
// and that target). Any failure (listing not fetched within the limit, not
// 2xx, too large or not parsed, no such link, a reference date with fewer
// than two "/") prints "exception: " and the reason and answers only
// `mensagem`. Never throws.
http::Resposta serve_dados_publicos_disponivel(const http::Requisicao& req,
                                               const ConfigDadosPublicos& cfg);

}  // namespace vorsa
