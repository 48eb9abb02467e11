#include "http/linha_mhd.hpp"

#include <microhttpd.h>

#include <cstdint>
#include <cstring>

namespace http::linha_mhd {

std::string versaoLigada() {
  const char* v = MHD_get_version();
  return v ? v : "";
}

bool leiturasValem(std::string_view versao) { return versao == kVersaoVerificada; }

Alvo copiaAlvo(const char* uri) {
  Alvo a;
  if (uri) {
    a.texto = uri;
  }
  return a;
}

Alvo tomaAlvo(const char* uri) {
  Alvo a = copiaAlvo(uri);
  if (!uri) {
    return a;
  }
  a.fim = uri + a.texto.size();
  if (char* interrogacao = std::strchr(const_cast<char*>(uri), '?')) {
    interrogacao[1] = '\0';
  }
  return a;
}

bool alvoComNul(const Alvo& alvo, const char* versao) {
  if (!alvo.fim || !versao) {
    return false;
  }
  const auto fim = reinterpret_cast<std::uintptr_t>(alvo.fim);
  const auto v = reinterpret_cast<std::uintptr_t>(versao);
  return v > fim + 1 && v - fim < 65536;
}

}  // namespace http::linha_mhd
