#include "baixa/libcurl.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "baixa/transferencias.hpp"

namespace {

std::atomic<int> gAlocacoes{0};

void* aloca(size_t n) {
  ++gAlocacoes;
  return std::malloc(n);
}
void libera(void* p) { std::free(p); }
void* realoca(void* p, size_t n) {
  ++gAlocacoes;
  return std::realloc(p, n);
}
char* duplica(const char* s) {
  ++gAlocacoes;
  return strdup(s);
}
void* alocaZerado(size_t n, size_t tamanho) {
  ++gAlocacoes;
  return std::calloc(n, tamanho);
}

// True when libcurl's global state is set up: curl_global_init_mem installs
// its allocator only when it is not, and a handle then allocates through it.
bool libcurlIniciada() {
  gAlocacoes = 0;
  if (curl_global_init_mem(CURL_GLOBAL_DEFAULT, aloca, libera, realoca, duplica, alocaZerado) !=
      CURLE_OK) {
    return false;
  }
  curl_easy_cleanup(curl_easy_init());
  curl_global_cleanup();
  return gAlocacoes == 0;
}

// libcurl's global state belongs to the process: a batch of transfers sets
// it up and leaves it so, never tearing it down under another user.
TEST(Libcurl, ABatchOfTransfersLeavesItSetUpForTheProcess) {
  dados_cnpj_baixa::transfere({}, {}, {});
  EXPECT_TRUE(libcurlIniciada());
  libcurl::inicia();
  EXPECT_TRUE(libcurlIniciada());
}

}  // namespace
