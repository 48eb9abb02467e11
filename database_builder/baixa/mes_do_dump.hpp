#pragma once
// Where the archives of the dump's newest month are: named by the
// update-path document of a public deployment of the server, or found from
// the address of the month's page on the file server that the user gives.
#include <optional>
#include <string>

namespace dados_cnpj_baixa {

struct MesDoDump {
  std::string anoMes;    // "YYYY-MM"
  std::string urlPasta;  // the month's folder, ending with "/"
};

// GET of "<siteVorsa>/demo/caminho_base_cnpj" (at most 64 KiB of JSON, 30
// seconds): its anoMes and urlBaseArquivosDoMes. nullopt without a site,
// when the request fails, the document is no JSON object (or nested too
// deep) or either value is missing or empty; an answer other than 200 also
// shows "Request failed with status code: <status>" and "Response text:
// <body>".
std::optional<MesDoDump> mesDoSite(const std::string& siteVorsa);

// The month folder's address from the address of a month page of the file
// server ("<server>/index.php/s/<share>?dir=<path>"): the server, then
// "/public.php/dav/files/", the share, the whole (percent-decoded) `dir` path
// and "/"; `anoMes` gets the path's last segment. Throws
// std::runtime_error("Não encontrou pasta de ano-mês") when there is no `dir`
// or its last segment is not "YYYY-MM".
std::string pastaDoMes(const std::string& servidorArquivos, const std::string& paginaDoMes,
                       std::string& anoMes);

}  // namespace dados_cnpj_baixa
