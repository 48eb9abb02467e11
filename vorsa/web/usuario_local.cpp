#include "web/usuario_local.hpp"

#include <string>
#include <string_view>

#include "comum/texto.hpp"
#include "http/orcamento.hpp"

namespace pagina {

namespace {

// The host (and port) of an Origin value such as "http://127.0.0.1:5000";
// "" for "null" or anything without a scheme.
std::string hostDaOrigem(std::string_view origem) {
  auto p = origem.find("://");
  if (p == std::string_view::npos) {
    return "";
  }
  std::string_view resto = origem.substr(p + 3);
  resto = resto.substr(0, resto.find('/'));
  return texto::minusculasAscii(resto);
}

// Whether a Host value ("127.0.0.1:5000", "localhost") names this machine.
// A page of another site whose name was made to point at 127.0.0.1 sends its
// own name here, and so does not pass for the local user.
bool hostDestaMaquina(std::string_view host) {
  std::string nome = texto::minusculasAscii(host.substr(0, host.find(':')));
  return nome == "127.0.0.1" || nome == "localhost";
}

}  // namespace

bool usuarioLocal(const http::Requisicao& req) {
  if (req.enderecoRemoto != http::kEnderecoLocal) {
    return false;
  }
  std::string host = texto::minusculasAscii(req.cabecalho("host"));
  if (!host.empty() && !hostDestaMaquina(host)) {
    return false;
  }
  std::string origem = req.cabecalho("origin");
  if (origem.empty()) {
    return true;
  }
  return !host.empty() && hostDaOrigem(origem) == host;
}

}  // namespace pagina
