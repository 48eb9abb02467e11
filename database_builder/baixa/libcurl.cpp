/*
 * Ties curl_global_init and curl_global_cleanup to the life of one static object.
 */
#include "baixa/libcurl.hpp"

#include <curl/curl.h>

#include <string>

#include "saida/erro.hpp"

namespace libcurl {

namespace {

class Global {
 public:
  Global() {
    CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) {
      throw erro::Erro(std::string("libcurl: não foi possível iniciar: ") + curl_easy_strerror(rc));
    }
  }
  ~Global() { curl_global_cleanup(); }
  Global(const Global&) = delete;
  Global& operator=(const Global&) = delete;
};

}  // namespace

// Concurrent first calls wait for one initialisation; if the constructor throws, the next call
// tries again.
void inicia() { static const Global global; }

}  // namespace libcurl
