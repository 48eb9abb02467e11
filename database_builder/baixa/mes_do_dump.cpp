/*
 * Obtains the month and its folder address by two routes: mesDoSite reads both from a JSON
 * document fetched over HTTP, and pastaDoMes derives them from an address that the user pasted.
 * The first answers nullopt when the document cannot be used, which lets the caller fall back on
 * the second; the second throws, as nothing follows it.
 */
#include "baixa/mes_do_dump.hpp"

#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "baixa/libcurl.hpp"
#include "comum/json_limitado.hpp"
#include "comum/texto.hpp"
#include "saida/saida.hpp"

namespace dados_cnpj_baixa {

namespace {

// The update-path document is a small flat object.
constexpr size_t kMaxDocumento = 64 * 1024;
constexpr int kProfundidadeDocumento = 4;
constexpr long kLimiteDocumentoSegundos = 30;

// libcurl may deliver the body in several pieces. Returning less than was offered makes it fail
// the request, so an oversized document ends as nullopt: with 60000 bytes held, a piece of 6000
// would pass 65536 and is refused whole.
size_t acumula(char* p, size_t t, size_t n, void* destino) {
  auto* corpo = static_cast<std::string*>(destino);
  if (corpo->size() + t * n > kMaxDocumento) {
    return 0;
  }
  corpo->append(p, t * n);
  return t * n;
}

// Gives "" for a missing key, a value that is no string or a document that is no object, so the
// caller has one case to test. The key is checked first because operator[] on a const json must
// not be given an absent one.
std::string textoDe(const nlohmann::json& j, const char* chave) {
  if (!j.is_object() || !j.contains(chave) || !j[chave].is_string()) {
    return "";
  }
  return j[chave].get<std::string>();
}

// Checks the form: "2026-01" passes, "2026-1" fails on its length and "2026/01" on its fifth
// character. The length test comes first, as it makes the indexes below valid.
bool mesValido(const std::string& m) {
  if (m.size() != 7 || m[4] != '-') {
    return false;
  }
  for (size_t i : {0, 1, 2, 3, 5, 6}) {
    if (!texto::ehDigito(m[i])) {
      return false;
    }
  }
  return true;
}

// The value of `chave` in a query text ("a=1&dir=/x#y"), percent-decoded.
std::optional<std::string> valorDaConsulta(std::string_view consulta, const std::string& chave) {
  for (const std::string& par : texto::divide(consulta.substr(0, consulta.find('#')), '&')) {
    // Comparing with the "=" keeps "dir" from matching "dirx=1". Decoding follows the split, so an
    // encoded "&" inside a value does not cut it short.
    if (par.starts_with(chave + "=")) {
      return texto::decodificaPercentual(std::string_view(par).substr(chave.size() + 1), false);
    }
  }
  return std::nullopt;
}

// A folder path written for a URL: each segment percent-encoded.
std::string caminhoParaUrl(const std::string& caminho) {
  std::string r;
  // Split first because curl_easy_escape would turn the slashes into "%2F".
  std::vector<std::string> segmentos = texto::divide(caminho, '/');
  for (size_t i = 0; i < segmentos.size(); ++i) {
    if (i > 0) {
      r += '/';
    }
    const std::string& s = segmentos[i];
    char* t = curl_easy_escape(nullptr, s.c_str(), static_cast<int>(s.size()));
    r += t ? t : "";
    curl_free(t);
  }
  return r;
}

}  // namespace

std::optional<MesDoDump> mesDoSite(const std::string& siteVorsa) {
  if (siteVorsa.empty()) {
    return std::nullopt;
  }
  libcurl::inicia();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) {
    return std::nullopt;
  }
  std::string corpo;
  std::string url = siteVorsa + "/demo/caminho_base_cnpj";
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c.get(), CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, acumula);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &corpo);
  // Limits the whole request, not just the time without data.
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, kLimiteDocumentoSegundos);
  CURLcode rc = curl_easy_perform(c.get());
  long status = 0;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
  // Tested before the status, which may already be 200 when the body was refused or timed out.
  if (rc != CURLE_OK) {
    return std::nullopt;
  }
  if (status != 200) {
    saida::mostra("Request failed with status code:", status);
    saida::mostra("Response text:", corpo);
    return std::nullopt;
  }
  json_limitado::Leitura j = json_limitado::le(corpo, kProfundidadeDocumento);
  if (j.falha != json_limitado::Falha::nenhuma) {
    return std::nullopt;
  }
  MesDoDump mes{textoDe(j.valor, "anoMes"), textoDe(j.valor, "urlBaseArquivosDoMes")};
  if (mes.anoMes.empty() || mes.urlPasta.empty()) {
    return std::nullopt;
  }
  return mes;
}

std::string pastaDoMes(const std::string& servidorArquivos, const std::string& pagina,
                       std::string& anoMes) {
  const std::string endereco = texto::aparaBrancos(pagina);
  const size_t q = endereco.find('?');
  std::string antes = endereco.substr(0, q);
  // The query was cut off first because `dir` has slashes of its own:
  // "/index.php/s/abc?dir=/Dados/2026-01" gives "abc".
  std::string id = antes.substr(antes.rfind('/') == std::string::npos ? 0 : antes.rfind('/') + 1);
  std::optional<std::string> dir;
  if (q != std::string::npos) {
    dir = valorDaConsulta(std::string_view(endereco).substr(q + 1), "dir");
  }
  if (!dir) {
    throw std::runtime_error("Não encontrou pasta de ano-mês");
  }
  // Without this, "/Dados/2026-01/" would have an empty last segment. A path of slashes alone ends
  // up as "/" and fails the month check.
  while (!dir->empty() && dir->back() == '/') {
    dir->pop_back();
  }
  if (dir->empty() || (*dir)[0] != '/') {
    dir->insert(dir->begin(), '/');
  }
  // Written before the check, so the caller's text changes even when this throws.
  anoMes = dir->substr(dir->rfind('/') + 1);
  if (!mesValido(anoMes)) {
    throw std::runtime_error("Não encontrou pasta de ano-mês");
  }
  // The host comes from servidorArquivos; the one in the pasted address is not used.
  return servidorArquivos + "/public.php/dav/files/" + caminhoParaUrl(id) + caminhoParaUrl(*dir) +
         "/";
}

}  // namespace dados_cnpj_baixa
