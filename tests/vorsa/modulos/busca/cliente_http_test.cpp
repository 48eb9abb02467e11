#include "modulos/busca/cliente_http.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <thread>

#include "apoio/servidor_falso.hpp"
#include "apoio_busca.hpp"

namespace {

using busca::Falha;
using busca::PedidoWeb;
using busca::RespostaWeb;
using busca::VerificaEndereco;

TEST(EnderecoInterno, FaixasRecusadas) {
  struct Caso {
    const char* ip;
    bool interno;
  };
  const Caso casos[] = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"10.1.2.3", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"172.15.9.9", false},
      {"192.168.0.10", true},
      {"192.169.0.1", false},
      {"169.254.169.254", true},
      {"0.0.0.0", true},
      {"8.8.8.8", false},
      {"200.160.2.3", false},
      {"::1", true},
      {"::", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"fec0::1", true},
      {"fc00::1", true},
      {"fd12:3456::1", true},
      {"::ffff:127.0.0.1", true},
      {"::ffff:10.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"64:ff9b::a00:1", true},
      {"64:ff9b::808:808", false},
      {"2001:4860::8888", false},
      {"não é endereço", true},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(busca::enderecoInterno(c.ip), c.interno) << c.ip;
  }
}

TEST(CodificaUrl, Rfc3986) {
  // Encoding works on UTF-8 bytes, so "ã" becomes the two escapes %C3%A3. The slash is escaped
  // unless the caller asks to keep it, as a path needs.
  EXPECT_EQ(busca::codificaUrl("João da Silva/ok~_.-"), "Jo%C3%A3o%20da%20Silva%2Fok~_.-");
  EXPECT_EQ(busca::codificaUrl("a/b c&d=e", busca::Barra::mantem), "a/b%20c%26d%3De");
}

PedidoWeb pedido(const std::string& url) {
  PedidoWeb p;
  p.url = url;
  p.verifica = VerificaEndereco::nao;
  p.limite = std::chrono::milliseconds(5000);
  return p;
}

TEST(ClienteHttp, AnswerFieldsAndHeadersSent) {
  ServidorFalso s([](const PedidoFalso& p) {
    if (p.caminho == "/velho") {
      return apoio_busca::responde(301, "text/plain", "", {{"Location", "/novo"}});
    }
    return apoio_busca::responde(404, "text/html; charset=utf-8", "<p>não achei</p>",
                                 {{"X-Teste", "1"}});
  });
  PedidoWeb p = pedido(s.base() + "/velho");
  p.cabecalhos = {{"User-Agent", "agente/1.0"}};
  RespostaWeb r = busca::obtem(p);
  // `ok` means that an answer was received, whatever its status: a 404 is still ok, and the caller
  // has to look at `status` itself.
  ASSERT_TRUE(r.ok) << r.erro;
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.tipo, "text/html; charset=utf-8");
  EXPECT_EQ(r.corpo, "<p>não achei</p>");
  EXPECT_TRUE(r.corpoLido);
  EXPECT_EQ(r.urlFinal, s.base() + "/novo");
  // The header was sent as "X-Teste", so this lookup shows that case does not matter.
  EXPECT_EQ(r.cabecalho("x-teste"), "1");
  EXPECT_EQ(r.tamanhoDeclarado, r.corpo.size());
  auto pedidos = s.pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  // Index 1 is the request made after the redirect; the caller's headers must be sent again there.
  EXPECT_EQ(pedidos[1].cabecalhos["User-Agent"], "agente/1.0");
}

TEST(ClienteHttp, SizeCapOnDeclaredAndReadBytes) {
  const std::string corpo(1000, 'x');
  ServidorFalso s([&](const PedidoFalso& p) {
    RespostaFalsa r = apoio_busca::responde(200, "text/plain", corpo);
    // Without a declared length the client can notice the excess only while reading, which is a
    // different failure from one known from the headers.
    r.semTamanho = p.caminho == "/sem";
    return r;
  });
  struct Caso {
    const char* caminho;
    std::uint64_t limite;
    Falha falha;
  };
  // The limit is inclusive: 1000 bytes pass with a limit of 1000 and fail with 999.
  const Caso casos[] = {
      {"/com", 1000, Falha::nenhuma},
      {"/com", 999, Falha::tamanhoDeclarado},
      {"/sem", 1000, Falha::nenhuma},
      {"/sem", 999, Falha::tamanhoLido},
  };
  for (const Caso& c : casos) {
    PedidoWeb p = pedido(s.base() + c.caminho);
    p.tamanhoMaximo = c.limite;
    RespostaWeb r = busca::obtem(p);
    EXPECT_EQ(r.falha, c.falha) << c.caminho << " " << c.limite << ": " << r.erro;
    EXPECT_EQ(r.ok, c.falha == Falha::nenhuma);
    // On failure the body is empty, so a caller never gets a truncated text that looks complete.
    EXPECT_EQ(r.corpo.size(), r.ok ? corpo.size() : 0u);
    if (c.falha == Falha::tamanhoDeclarado) {
      EXPECT_EQ(r.tamanhoDeclarado, 1000u);
      EXPECT_FALSE(r.corpoLido);
    }
  }
}

TEST(ClienteHttp, BodyDeclinedAfterHeadersIsNotRead) {
  ServidorFalso s([](const PedidoFalso&) {
    return apoio_busca::responde(200, "application/zip", std::string(100000, 'z'));
  });
  PedidoWeb p = pedido(s.base() + "/a.zip");
  std::optional<std::string> tipoVisto;
  // The callback runs once the headers are known and before the body is read, so it can decide by
  // type. Returning false is a choice and not an error: `ok` stays true, with the status filled in
  // and the body empty.
  p.leCorpo = [&](const RespostaWeb& r) {
    tipoVisto = r.tipo;
    return false;
  };
  RespostaWeb r = busca::obtem(p);
  EXPECT_TRUE(r.ok) << r.erro;
  EXPECT_FALSE(r.corpoLido);
  EXPECT_TRUE(r.corpo.empty());
  EXPECT_EQ(tipoVisto, "application/zip");
  EXPECT_EQ(r.status, 200);
}

TEST(ClienteHttp, TimeLimitCoversTheWholeAnswer) {
  ServidorFalso s([](const PedidoFalso&) {
    RespostaFalsa r = apoio_busca::responde(200, "text/plain", "tarde");
    r.retida = true;
    return r;
  });
  PedidoWeb p = pedido(s.base() + "/");
  // The server holds its answer back, so the 300 ms run out, and the failure must be told apart
  // from a refused connection.
  p.limite = std::chrono::milliseconds(300);
  RespostaWeb r = busca::obtem(p);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.falha, Falha::tempo);
}

TEST(ClienteHttp, OnlyHttpAndHttpsAreFollowed) {
  ServidorFalso s([](const PedidoFalso&) {
    return apoio_busca::responde(302, "text/plain", "", {{"Location", "file:///etc/passwd"}});
  });
  // The scheme limit has to hold for redirect targets as well as for the first address, otherwise
  // a web server could point the client at a local file.
  RespostaWeb r = busca::obtem(pedido(s.base() + "/"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.falha, Falha::conexao);
  RespostaWeb f = busca::obtem(pedido("file:///etc/passwd"));
  EXPECT_FALSE(f.ok);
  EXPECT_TRUE(f.corpo.empty());
}

TEST(ClienteHttp, InternalAddressesRefusedWhenChecked) {
  ServidorFalso s(
      [](const PedidoFalso&) { return apoio_busca::responde(200, "text/plain", "segredo"); });
  // The name has to be refused like the literal address, so the check must apply to what the name
  // resolves to.
  for (std::string host : {std::string("127.0.0.1"), std::string("localhost")}) {
    PedidoWeb p = pedido("http://" + host + ":" + std::to_string(s.porta()) + "/");
    p.verifica = VerificaEndereco::sim;
    RespostaWeb r = busca::obtem(p);
    EXPECT_EQ(r.falha, Falha::enderecoRecusado) << host << ": " << r.erro;
    EXPECT_TRUE(r.corpo.empty());
  }
  EXPECT_EQ(s.quantos(), 0u);
  // The same server answers once the check is off, which proves that the zero requests above came
  // from the refusal and not from a dead server.
  RespostaWeb livre = busca::obtem(pedido(s.base() + "/"));
  EXPECT_EQ(livre.corpo, "segredo");
}

TEST(ClienteHttp, ARedirectToARefusedAddressIsRefused) {
  // Declared before the public server, whose handler uses its address to build the redirect.
  ServidorFalso interno(
      [](const PedidoFalso&) { return apoio_busca::responde(200, "text/plain", "x"); },
      "127.0.0.2");
  ServidorFalso publico([&](const PedidoFalso&) {
    return apoio_busca::responde(302, "text/plain", "",
                                 {{"Location", interno.base() + "/segredo"}});
  });
  PedidoWeb p = pedido(publico.base() + "/");
  p.verifica = VerificaEndereco::sim;
  // Here only 127.0.0.2 counts as internal, so the first hop is allowed.
  p.recusa = [](const sockaddr* e) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(e);
    return e->sa_family == AF_INET && ntohl(a->sin_addr.s_addr) == 0x7F000002;
  };
  RespostaWeb r = busca::obtem(p);
  EXPECT_EQ(r.falha, Falha::enderecoRecusado) << r.erro;
  EXPECT_EQ(r.enderecoRecusado, "127.0.0.2");
  // One request on the public server and none on the internal one: the check is repeated at the
  // redirect, before anything is sent to the new address.
  EXPECT_EQ(publico.quantos(), 1u);
  EXPECT_EQ(interno.quantos(), 0u);
}

TEST(ClienteHttp, AllRequestsRunAtOnceAndAnswersKeepTheirOrder) {
  // Each answer waits until the three requests have arrived: asked one after
  // the other, the first would never see the others.
  ServidorFalso* ps = nullptr;
  ServidorFalso s([&](const PedidoFalso& p) {
    // The server gives up after 10 seconds, below the 15 second limit of the requests. If they ran
    // in sequence, the answer would arrive without " juntos" and the comparison would fail,
    // instead of a timeout hiding the cause.
    auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ps->quantos() < 3 && std::chrono::steady_clock::now() < fim) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return apoio_busca::responde(200, "text/plain",
                                 p.caminho + (ps->quantos() >= 3 ? " juntos" : ""));
  });
  // The handler needs the server that is still being built when the lambda is written, so the
  // pointer is filled in here, before the first request.
  ps = &s;
  std::vector<PedidoWeb> pedidos;
  for (const char* c : {"/a", "/b", "/c"}) {
    pedidos.push_back(pedido(s.base() + c));
    pedidos.back().limite = std::chrono::milliseconds(15000);
  }
  auto rs = busca::obtemVarios(pedidos);
  ASSERT_EQ(rs.size(), 3u);
  EXPECT_EQ(rs[0].corpo, "/a juntos");
  EXPECT_EQ(rs[1].corpo, "/b juntos");
  EXPECT_EQ(rs[2].corpo, "/c juntos");
}

TEST(ClienteHttp, NoConnectionIsAFailureValue) {
  // Nothing is expected to listen on port 1, so the connection fails; the client must return that
  // with a text in `erro` and not throw.
  RespostaWeb r = busca::obtem(pedido("http://127.0.0.1:1/"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.falha, Falha::conexao);
  EXPECT_FALSE(r.erro.empty());
}

}  // namespace
