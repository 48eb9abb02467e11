/*
 * Fetches one address with libcurl and returns its status, content type and body. buscaHttpPadrao
 * makes a new handle for each call and lets acumula gather the body in a Recebido on its own
 * stack, so calls share only the one-time start of the library. Transport failures and oversized
 * bodies become exceptions, while an HTTP error status is returned as an answer.
 */
#include "modulos/busca/mapa_http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace busca {

namespace {

// The body so far, and whether acumula stopped the transfer for its size.
struct Recebido {
  std::string corpo;
  bool excedeu = false;
};

// libcurl may call this many times for one body. A total of exactly kTamanhoMaximoRespostaHttp is
// still accepted.
size_t acumula(char* dados, size_t tamanho, size_t n, void* destino) {
  auto* r = static_cast<Recebido*>(destino);
  size_t bytes = tamanho * n;
  if (r->corpo.size() + bytes > kTamanhoMaximoRespostaHttp) {
    r->excedeu = true;
    return 0;  // libcurl stops with CURLE_WRITE_ERROR
  }
  r->corpo.append(dados, bytes);
  return bytes;
}

}  // namespace

RespostaHttp buscaHttpPadrao(const std::string& url, std::chrono::milliseconds limite) {
  static std::once_flag iniciada;
  std::call_once(iniciada, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) {
    throw std::runtime_error("libcurl não iniciou");
  }
  Recebido recebido;
  char erro[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c.get(), CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limite.count()));
  // Keeps libcurl from using signals for its time-outs, which a program with several threads
  // needs.
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_USERAGENT, "quelmor-vorsa");
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, acumula);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &recebido);
  curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, erro);
  CURLcode rc = curl_easy_perform(c.get());
  // Tested before `rc`, since the stopped transfer also sets an error there and its message would
  // hide the real reason.
  if (recebido.excedeu) {
    throw std::runtime_error("resposta maior que " + std::to_string(kTamanhoMaximoRespostaHttp) +
                             " bytes");
  }
  if (rc != CURLE_OK) {
    throw std::runtime_error(erro[0] ? erro : curl_easy_strerror(rc));
  }
  RespostaHttp r;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &r.status);
  // The text belongs to the handle, so it is copied into `r.tipo` before the handle is freed.
  char* tipo = nullptr;
  curl_easy_getinfo(c.get(), CURLINFO_CONTENT_TYPE, &tipo);
  r.tipo = tipo ? tipo : "";
  r.corpo = std::move(recebido.corpo);
  return r;
}

}  // namespace busca
