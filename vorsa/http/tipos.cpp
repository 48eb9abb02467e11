#include "http/tipos.hpp"

#include <algorithm>
#include <cctype>

#include "comum/texto.hpp"

namespace http {

namespace {

// The characters besides letters and digits that a file name's parameter
// value (RFC 5987 attr-char) carries as they are.
constexpr std::string_view kLivresNomeArquivo = "!#$&+-.^_`|~";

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
  for (char c : nome) {
    reserva += seguroEntreAspas(c) ? c : '_';
  }
  return r + "; filename=\"" + reserva + "\"; filename*=UTF-8''" +
         texto::codificaPercentual(nome, kLivresNomeArquivo);
}

int64_t Requisicao::inteiro(const std::string& nome) const {
  auto it = parametros.find(nome);
  if (it == parametros.end()) {
    return 0;
  }
  return texto::inteiro(it->second, texto::Escrita::digitos).value_or(0);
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
