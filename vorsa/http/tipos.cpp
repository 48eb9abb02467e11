#include "http/tipos.hpp"

#include <algorithm>
#include <cctype>

namespace http {

namespace {

// A character that may stand inside the quoted file name as it is.
bool seguroEntreAspas(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u <= 0x7e && c != '"' && c != '\\' && c != ';' && c != '%';
}

}  // namespace

std::string disposicaoConteudo(std::string_view tipo, std::string_view nome) {
  std::string r(tipo);
  if (!nome.empty() && std::all_of(nome.begin(), nome.end(), seguroEntreAspas)) {
    return r + "; filename=\"" + std::string(nome) + "\"";
  }
  std::string reserva;
  std::string codificado;
  static const char* hex = "0123456789ABCDEF";
  for (char c : nome) {
    const auto u = static_cast<unsigned char>(c);
    reserva += seguroEntreAspas(c) ? c : '_';
    if (std::isalnum(u) || std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos) {
      codificado += c;
    } else {
      codificado += '%';
      codificado += hex[u >> 4];
      codificado += hex[u & 15];
    }
  }
  return r + "; filename=\"" + reserva + "\"; filename*=UTF-8''" + codificado;
}

Resposta Resposta::anexo(std::string bytes, std::string_view nomeArquivo, std::string tipo) {
  Resposta r = texto(std::move(bytes), 200, std::move(tipo));
  r.cabecalhos.emplace_back("Content-Disposition", disposicaoConteudo("attachment", nomeArquivo));
  return r;
}

Resposta Resposta::emLinha(std::string bytes, std::string_view nomeArquivo, std::string tipo) {
  Resposta r = texto(std::move(bytes), 200, std::move(tipo));
  r.cabecalhos.emplace_back("Content-Disposition", disposicaoConteudo("inline", nomeArquivo));
  return r;
}

}  // namespace http
