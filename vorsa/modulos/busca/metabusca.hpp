#pragma once
// Client of a self-hosted metasearch service that answers JSON (the SearXNG
// API): GET <base>/search?q=…&format=json&pageno=…&language=…&engines=…,
// whose `results` carry `url`, `title` and `content`.
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace busca {

// No answer, a status other than 200, an answer that is not the service's
// JSON, an answer without results whose `unresponsive_engines` list every
// engine asked.
struct ErroMetabusca : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ResultadoBusca {
  std::string href;   // the result's address
  std::string title;  // its title
  std::string body;   // its snippet
};

struct ConfigMetabusca {
  std::string url;  // the service's base address, "http://127.0.0.1:8888"
  std::chrono::milliseconds limite{20000};
};

// Largest answer of the service that is read.
inline constexpr std::uint64_t kTamanhoMaximoMetabusca = 5'000'000;

// Text results of one search, in the service's order. `regiao` is written
// country-language ("br-pt"); `engines` is a list separated by "," with or
// without blanks ("yandex, bing, duckduckgo"). Throws ErroMetabusca.
std::vector<ResultadoBusca> pesquisaTexto(const ConfigMetabusca& cfg, std::string_view texto,
                                          int pagina, std::string_view regiao,
                                          std::string_view engines);

// The service's language code of a region: "br-pt" gives "pt-BR"; a text
// without "-" is returned as it is.
std::string idiomaDaRegiao(std::string_view regiao);

}  // namespace busca
