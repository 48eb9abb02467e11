#pragma once
// The one outside call of the address map: a plain HTTP GET with a time
// limit. The map takes it as a function, so that tests and other clients can
// stand in for the default one below.
#include <chrono>
#include <functional>
#include <string>

namespace busca {

// The most bytes of an answer that the map reads (a geocoder answers a few
// kilobytes).
inline constexpr size_t kTamanhoMaximoRespostaHttp = 4 << 20;

struct RespostaHttp {
  long status = 0;
  std::string corpo;
  std::string tipo;  // Content-Type, "" when none was sent
};

// GET of `url` (http or https) within `limite`. Any status is an answer;
// throws std::runtime_error when none came (no connection, time-out, more
// than kTamanhoMaximoRespostaHttp bytes).
using BuscaHttp =
    std::function<RespostaHttp(const std::string& url, std::chrono::milliseconds limite)>;

// The default BuscaHttp, over libcurl: follows up to three redirects within
// http and https, identifies itself as "quelmor-vorsa" (public geocoders ask
// for a name). Thread-safe.
RespostaHttp buscaHttpPadrao(const std::string& url, std::chrono::milliseconds limite);

}  // namespace busca
