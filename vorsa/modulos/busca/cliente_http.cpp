/*
 * Runs a batch of GET requests at once on one libcurl multi handle and returns one value per
 * request. obtemVarios gives each request its own Transferencia, prepara ties the callbacks to it,
 * and the loop drives the transfers until none is active. Meanwhile the callbacks fill the answer:
 * abreSocket vets each address, recebeCabecalho gathers headers and, at the last block, lets
 * fimDoBlocoFinal decide about the body, and recebeCorpo stores it. A callback that stops a
 * transfer records why first, because conclui reads those marks before libcurl's result code.
 */
#include "cliente_http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "comum/texto.hpp"

namespace busca {

namespace {

// The characters of a URL path kept as they are: the unreserved ones and "/".
constexpr std::string_view kLivresCaminho = "-._~/";

// Folds only A to Z, by adding 32 ('A' 65 becomes 'a' 97), so the process locale has no influence;
// other bytes must match exactly.
bool iguaisSemCaixa(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) {
      return false;
    }
  }
  return true;
}

// A field of a header line without the blanks around it and, at the back,
// without the line's end.
std::string_view campoCabecalho(std::string_view s) {
  return texto::aparaBrancosVista(texto::aparaBrancosVista(s, " \t\r\n", texto::Pontas::fim),
                                  " \t");
}

bool ipv4Interno(const std::uint8_t* a) {
  // The bytes are in network order, a[0] being the first number of the dotted form. For 172.16/12
  // the mask keeps the high four bits: 172.31 gives 31 & 0xF0 = 16 and matches, 172.32 gives 32
  // and does not.
  return a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) ||
         (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168);
}

bool ipv6Interno(const std::uint8_t* a) {
  static constexpr std::array<std::uint8_t, 12> kMapeado = {0, 0, 0, 0, 0,    0,
                                                            0, 0, 0, 0, 0xFF, 0xFF};
  static constexpr std::array<std::uint8_t, 12> kNat64 = {0, 0x64, 0xFF, 0x9B, 0, 0,
                                                          0, 0,    0,    0,    0, 0};
  static constexpr std::array<std::uint8_t, 12> kZeros{};
  if (std::memcmp(a, kMapeado.data(), 12) == 0 || std::memcmp(a, kNat64.data(), 12) == 0 ||
      std::memcmp(a, kZeros.data(), 12) == 0) {
    // "::" and "::1" fall here as 0.0.0.0 and 0.0.0.1, both in 0/8.
    return ipv4Interno(a + 12);
  }
  return (a[0] & 0xFE) == 0xFC ||                    // fc00::/7, unique local
         (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) ||  // fe80::/10, link-local
         (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0);    // fec0::/10, site-local
}

// Per-transfer state that the callbacks of libcurl fill.
struct Transferencia {
  const PedidoWeb* pedido = nullptr;
  RespostaWeb resposta;
  CURL* easy = nullptr;
  curl_slist* lista = nullptr;
  std::array<char, CURL_ERROR_SIZE> erroCurl{};
  // Headers of the answer being received (a redirect's or the final one's).
  long statusBloco = 0;
  std::vector<std::pair<std::string, std::string>> blocoAtual;
  // Set at the blank line that ends the final headers; header lines after that are ignored.
  bool finalVisto = false;
  // Tells a body declined by leCorpo from a real failure, since both abort the transfer.
  bool corpoDispensado = false;

  ~Transferencia() {
    // The handle goes first: libcurl does not copy the header list, so the list must outlive the
    // handle that refers to it.
    if (easy) {
      curl_easy_cleanup(easy);
    }
    curl_slist_free_all(lista);
  }
};

bool ehRedirecionamento(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Decides, at the end of the final answer's headers, whether to go on.
bool fimDoBlocoFinal(Transferencia& t) {
  RespostaWeb& r = t.resposta;
  r.status = t.statusBloco;
  // Moved before the lookups below, because cabecalho searches r.cabecalhos.
  r.cabecalhos = std::move(t.blocoAtual);
  t.blocoAtual.clear();
  r.tipo = r.cabecalho("Content-Type");
  if (auto tam = r.cabecalho("Content-Length")) {
    std::string_view v = *tam;
    std::uint64_t n = 0;
    // Nineteen digits are the most that fit for certain: 9999999999999999999 is below the 64-bit
    // maximum of 18446744073709551615, while twenty digits could overflow. An empty value is
    // invalid too.
    bool valido = !v.empty() && v.size() <= 19;
    for (char c : v) {
      if (c < '0' || c > '9') {
        valido = false;
        break;
      }
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!valido) {
      r.falha = Falha::cabecalhoInvalido;
      r.erro = "Content-Length inválido: " + *tam;
      return false;
    }
    r.tamanhoDeclarado = n;
    if (n > t.pedido->tamanhoMaximo) {
      r.falha = Falha::tamanhoDeclarado;
      r.erro = "tamanho declarado " + std::to_string(n) + " acima do limite de " +
               std::to_string(t.pedido->tamanhoMaximo) + " bytes";
      return false;
    }
  }
  // Asked after the size check, so a body over the cap is refused without asking. The answer it
  // sees has status, headers, type and declared size, but urlFinal is still empty: conclui fills
  // it.
  if (t.pedido->leCorpo && !t.pedido->leCorpo(r)) {
    t.corpoDispensado = true;
    return false;
  }
  r.corpoLido = true;
  return true;
}

// Gets one header line per call. A blank line closes a block, and the block is then an interim
// answer, a redirect to follow, or the final answer. Returning anything but the line's size makes
// libcurl abort the transfer, which is how fimDoBlocoFinal stops it before the body.
size_t recebeCabecalho(char* dados, size_t tam, size_t n, void* ud) {
  auto& t = *static_cast<Transferencia*>(ud);
  const size_t total = tam * n;
  std::string_view linha(dados, total);
  if (t.finalVisto) {
    return total;  // trailers of a chunked body
  }
  if (linha.starts_with("HTTP/")) {
    // Each status line starts a new block, so headers of a redirect or interim answer never mix
    // with those of the final one.
    t.blocoAtual.clear();
    t.statusBloco = 0;
    auto sp = linha.find(' ');
    if (sp != std::string_view::npos) {
      std::string_view codigo = linha.substr(sp + 1, 3);
      long s = 0;
      for (char c : codigo) {
        if (c < '0' || c > '9') {
          break;
        }
        s = s * 10 + (c - '0');
      }
      t.statusBloco = s;
    }
    return total;
  }
  if (campoCabecalho(linha).empty()) {
    if (t.statusBloco >= 100 && t.statusBloco < 200) {
      return total;  // an interim answer
    }
    bool temLocal = false;
    for (const auto& [k, v] : t.blocoAtual) {
      temLocal = temLocal || iguaisSemCaixa(k, "Location");
    }
    // With maxRedirecionamentos 0, or without a Location header, a 302 is itself the final answer
    // and its headers go to the caller.
    if (ehRedirecionamento(t.statusBloco) && temLocal && t.pedido->maxRedirecionamentos != 0) {
      return total;  // libcurl follows it
    }
    t.finalVisto = true;
    return fimDoBlocoFinal(t) ? total : 0;
  }
  auto dp = linha.find(':');
  if (dp != std::string_view::npos) {
    t.blocoAtual.emplace_back(std::string(campoCabecalho(linha.substr(0, dp))),
                              std::string(campoCabecalho(linha.substr(dp + 1))));
  }
  return total;
}

size_t recebeCorpo(char* dados, size_t tam, size_t n, void* ud) {
  auto& t = *static_cast<Transferencia*>(ud);
  const size_t total = tam * n;
  // Holds the cap when no length was declared, as with chunked bodies. With a cap of 10 and 8
  // bytes stored, a piece of 2 fits and one of 3 is refused whole.
  if (t.resposta.corpo.size() + total > t.pedido->tamanhoMaximo) {
    t.resposta.falha = Falha::tamanhoLido;
    t.resposta.erro = "resposta maior que " + std::to_string(t.pedido->tamanhoMaximo) + " bytes";
    return 0;
  }
  t.resposta.corpo.append(dados, total);
  return total;
}

std::string textoEndereco(const sockaddr* sa) {
  std::array<char, INET6_ADDRSTRLEN> buf{};
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf.data(), buf.size());
  } else if (sa->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf.data(),
              buf.size());
  }
  return buf.data();
}

// Called by libcurl with the already resolved address just before connecting. CURL_SOCKET_BAD
// makes that attempt fail, and the address is kept for the message in conclui. SOCK_CLOEXEC keeps
// the socket out of programs the server starts.
curl_socket_t abreSocket(void* ud, curlsocktype, curl_sockaddr* e) {
  auto& t = *static_cast<Transferencia*>(ud);
  const PedidoWeb& p = *t.pedido;
  if (p.verifica == VerificaEndereco::sim &&
      (p.recusa ? p.recusa(&e->addr) : enderecoInterno(&e->addr))) {
    t.resposta.enderecoRecusado = textoEndereco(&e->addr);
    return CURL_SOCKET_BAD;
  }
  return ::socket(e->family, e->socktype | SOCK_CLOEXEC, e->protocol);
}

void iniciaCurl() {
  // Global initialisation must happen once, whichever thread comes first.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl keeps pointers to t, to its error buffer and to its header list, so t must stay at the
// same address until its handle is cleaned up.
void prepara(Transferencia& t) {
  const PedidoWeb& p = *t.pedido;
  CURL* c = curl_easy_init();
  t.easy = c;
  curl_easy_setopt(c, CURLOPT_URL, p.url.c_str());
  // Without this libcurl may use signals for time limits, which is unsuitable in a program with
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, p.maxRedirecionamentos != 0 ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, p.maxRedirecionamentos);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(p.limite.count()));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.erroCurl.data());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, recebeCabecalho);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recebeCorpo);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, abreSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &t);
  if (p.verifica == VerificaEndereco::sim) {
    // An empty string turns off even the proxies of the environment. Through a proxy, abreSocket
    // would see the proxy's address and not the target's.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
  }
  for (const auto& [k, v] : p.cabecalhos) {
    t.lista = curl_slist_append(t.lista, (k + ": " + v).c_str());
  }
  if (t.lista) {
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.lista);
  }
}

// Translates the outcome in order of precedence: a declined body is success although libcurl
// reports a write error, then a failure noted by a callback, then libcurl's own code. An HTTP
// error such as 404 is still ok here.
void conclui(Transferencia& t, CURLcode codigo) {
  RespostaWeb& r = t.resposta;
  char* efetiva = nullptr;
  if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &efetiva) == CURLE_OK && efetiva) {
    r.urlFinal = efetiva;
  }
  if (t.corpoDispensado) {
    r.ok = true;
    return;
  }
  if (r.falha != Falha::nenhuma) {
    r.corpo.clear();
    r.corpoLido = false;
    return;
  }
  if (codigo == CURLE_OK) {
    r.ok = true;
    // Success without a final header block, so fimDoBlocoFinal never set the flag although the
    // transfer ran to its end.
    if (!t.finalVisto) {
      r.corpoLido = true;
    }
    return;
  }
  r.corpo.clear();
  r.corpoLido = false;
  // A refused address alone does not decide, since libcurl may go on to another address of the
  // host; the code must also say that no connection was made.
  if (!r.enderecoRecusado.empty() && codigo == CURLE_COULDNT_CONNECT) {
    r.falha = Falha::enderecoRecusado;
    r.erro = "endereço não permitido: " + r.enderecoRecusado;
  } else if (codigo == CURLE_OPERATION_TIMEDOUT) {
    r.falha = Falha::tempo;
    r.erro = "tempo esgotado após " + std::to_string(t.pedido->limite.count()) + " ms";
  } else {
    r.falha = Falha::conexao;
    r.erro = curl_easy_strerror(codigo);
    if (t.erroCurl[0] != '\0') {
      r.erro += std::string(": ") + t.erroCurl.data();
    }
  }
}

}  // namespace

std::optional<std::string> RespostaWeb::cabecalho(std::string_view nome) const {
  for (const auto& [k, v] : cabecalhos) {
    if (iguaisSemCaixa(k, nome)) {
      return v;
    }
  }
  return std::nullopt;
}

RespostaWeb obtem(const PedidoWeb& pedido) { return std::move(obtemVarios({pedido}).front()); }

// Blocks until the transfers end. Each Transferencia points into `pedidos`, and lives on the heap
// so that growing the vector never moves it. An empty list skips the loop and gives an empty
// result.
std::vector<RespostaWeb> obtemVarios(const std::vector<PedidoWeb>& pedidos) {
  iniciaCurl();
  std::vector<std::unique_ptr<Transferencia>> ts;
  ts.reserve(pedidos.size());
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(),
                                                              curl_multi_cleanup);
  for (const PedidoWeb& p : pedidos) {
    auto t = std::make_unique<Transferencia>();
    t->pedido = &p;
    prepara(*t);
    curl_easy_setopt(t->easy, CURLOPT_PRIVATE, t.get());
    curl_multi_add_handle(multi.get(), t->easy);
    ts.push_back(std::move(t));
  }
  int ativos = static_cast<int>(ts.size());
  while (ativos > 0) {
    if (curl_multi_perform(multi.get(), &ativos) != CURLM_OK) {
      break;
    }
    int nMsgs = 0;
    // Read even when the count has just dropped to 0, or the last results would be lost.
    while (CURLMsg* m = curl_multi_info_read(multi.get(), &nMsgs)) {
      if (m->msg != CURLMSG_DONE) {
        continue;
      }
      Transferencia* t = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
      conclui(*t, m->data.result);
      // Comes after conclui because removing the handle invalidates the message m.
      curl_multi_remove_handle(multi.get(), m->easy_handle);
    }
    if (ativos > 0) {
      // Sleeps until a socket is ready or libcurl has a timer due, at most 500 ms.
      curl_multi_poll(multi.get(), nullptr, 0, 500, nullptr);
    }
  }
  std::vector<RespostaWeb> r;
  r.reserve(ts.size());
  for (auto& t : ts) {
    // Reached when the loop broke off on a multi error: transfers without a result get one here.
    if (!t->resposta.ok && t->resposta.falha == Falha::nenhuma) {
      t->resposta.falha = Falha::conexao;
      t->resposta.erro = "transferência interrompida";
    }
    curl_multi_remove_handle(multi.get(), t->easy);
    r.push_back(std::move(t->resposta));
  }
  return r;
}

bool enderecoInterno(const sockaddr* e) {
  if (e->sa_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(e);
    return ipv4Interno(reinterpret_cast<const std::uint8_t*>(&a->sin_addr));
  }
  if (e->sa_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(e);
    return ipv6Interno(reinterpret_cast<const std::uint8_t*>(&a->sin6_addr));
  }
  return true;
}

bool enderecoInterno(std::string_view ip) {
  // inet_pton needs a terminated string, which a view does not promise. It takes full dotted form
  // only, so the short "127.1" fails both parses and counts as internal.
  std::string s(ip);
  sockaddr_in v4{};
  if (inet_pton(AF_INET, s.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    return enderecoInterno(reinterpret_cast<const sockaddr*>(&v4));
  }
  sockaddr_in6 v6{};
  if (inet_pton(AF_INET6, s.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    return enderecoInterno(reinterpret_cast<const sockaddr*>(&v6));
  }
  return true;
}

std::string codificaUrl(std::string_view texto, Barra barra) {
  // The parameter shares its name with the namespace, but a name before "::" is never looked up as
  // a variable.
  return texto::codificaPercentual(texto,
                                   barra == Barra::mantem ? kLivresCaminho : texto::kLivresUrl);
}

}  // namespace busca
