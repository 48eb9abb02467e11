#pragma once
// The server's client for outside web services (result pages, the metasearch
// service, later the geocoder and the public-data listing): GET requests with
// extra headers, a time limit from the request to the end of the body, a size
// cap on the declared length and on the bytes actually read, redirects over
// http and https only, TLS certificates verified.
//
// With `VerificaEndereco::sim` every connection, the first and those of
// redirects, goes only to an address that is not loopback, private,
// link-local or unspecified (IPv4 and IPv6, IPv4 inside IPv6 too): the check
// runs on the very address the socket connects to, so a host name that
// resolves differently on a second look cannot slip through. Proxies from the
// environment are not used then.
//
//   busca::PedidoWeb p{.url = "https://exemplo.com.br/"};
//   p.cabecalhos = {{"User-Agent", "..."}};
//   busca::RespostaWeb r = busca::obtem(p);            // one request
//   auto rs = busca::obtemVarios({p1, p2, p3});        // all at once
//   if (!r.ok) { ... r.falha, r.erro ... }
//
// Never throws for what happens on the network: every failure is a value.
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace busca {

enum class VerificaEndereco { nao, sim };

enum class Falha {
  nenhuma,
  conexao,            // no connection, TLS, protocol, too many redirects
  tempo,              // the time limit ran out
  enderecoRecusado,   // the host is an internal address (VerificaEndereco::sim)
  tamanhoDeclarado,   // Content-Length above the cap: the body was not read
  tamanhoLido,        // the body grew past the cap while it was read
  cabecalhoInvalido,  // a Content-Length that is not a number
};

struct RespostaWeb;

struct PedidoWeb {
  std::string url;
  std::vector<std::pair<std::string, std::string>> cabecalhos;  // extra request headers
  std::chrono::milliseconds limite{15000};   // from the request to the end of the body
  std::uint64_t tamanhoMaximo = 10'000'000;  // bytes: declared length and body read
  VerificaEndereco verifica = VerificaEndereco::sim;
  // The addresses that VerificaEndereco::sim refuses; empty: enderecoInterno.
  std::function<bool(const sockaddr*)> recusa;
  long maxRedirecionamentos = 10;
  // Called once with the final answer's status and headers, before any byte
  // of its body; false leaves the body unread (the answer is still ok).
  std::function<bool(const RespostaWeb&)> leCorpo;
};

struct RespostaWeb {
  bool ok = false;  // an answer came, whatever its status
  Falha falha = Falha::nenhuma;
  std::string erro;  // why not ok, for people
  long status = 0;
  std::string urlFinal;                           // after redirects
  std::optional<std::string> tipo;                // Content-Type as sent; nullopt when absent
  std::optional<std::uint64_t> tamanhoDeclarado;  // Content-Length
  std::vector<std::pair<std::string, std::string>> cabecalhos;  // of the final answer
  std::string corpo;
  bool corpoLido = false;        // false when `leCorpo` declined it or it was never reached
  std::string enderecoRecusado;  // the address refused, with Falha::enderecoRecusado

  // First header of that name (ASCII case ignored), nullopt when absent.
  std::optional<std::string> cabecalho(std::string_view nome) const;
};

// One request.
RespostaWeb obtem(const PedidoWeb& pedido);

// Every request at once over one connection pool (no limit on simultaneous
// transfers); the answers in the order of the requests.
std::vector<RespostaWeb> obtemVarios(const std::vector<PedidoWeb>& pedidos);

// True for the addresses that `VerificaEndereco::sim` refuses: IPv4 0/8,
// 10/8, 127/8, 169.254/16, 172.16/12, 192.168/16; IPv6 ::, ::1, fe80::/10,
// fec0::/10, fc00::/7, and IPv4 addresses inside IPv6 (::ffff:0:0/96,
// ::/96, 64:ff9b::/96) by the IPv4 rule. Other address families count as
// internal.
bool enderecoInterno(const sockaddr* endereco);
// The same for an address in text ("10.0.0.1", "::1"); text that is no
// address counts as internal.
bool enderecoInterno(std::string_view ip);

// RFC 3986 percent-encoding of UTF-8 text: every byte other than an ASCII
// letter, digit, "_", ".", "-", "~" (and "/" with `Barra::mantem`)
// becomes "%XX" with upper-case hexadecimal digits.
enum class Barra { codifica, mantem };
std::string codificaUrl(std::string_view texto, Barra barra = Barra::codifica);

}  // namespace busca
