// Static files and answers on the wire: validators and cache lifetimes of
// the static files, the versioned prefix of the static folder, gzip for
// text-like answers, the JSON content type, and connections kept open.
#include "http/estaticos.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "apoio/cliente_http.hpp"
#include "apoio/espera.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "http/aplicacao.hpp"
#include "http/compressao.hpp"
#include "http/servidor.hpp"

using http::Requisicao;
using http::Resposta;
using http::Trava;

namespace {

// Runs a real server on the loopback address over a temporary folder and checks what comes back
// over HTTP: validators, cache lifetimes, compression and reuse of connections. A test first
// writes its files and registers its routes, then calls inicia, which hands the static folder to
// the application and starts the server; requests come after that, because they need the server's
// port. Files may still change while the server runs, and some tests rely on later requests seeing
// the new content.
struct ServidorEstatico {
  apoio::PastaTemporaria pasta;
  http::TravaBanco trava;
  http::Aplicacao app{"/vorsa/", trava};
  // Declared after the application, lock and folder, so it is destroyed before them. Keep this
  // order when adding members.
  std::unique_ptr<http::Servidor> servidor;
  std::string estaticos() const { return pasta / "static"; }
  void inicia() {
    app.defineEstaticos(estaticos());
    // Port 0 lets the system pick a free port, so tests running at the same time do not collide;
    // pede asks the server which one it got.
    servidor = std::make_unique<http::Servidor>(app, "127.0.0.1", 0);
  }
  RespostaHttp pede(const std::string& caminho, std::vector<std::string> cabecalhos = {},
                    const std::string& aceita = "") const {
    PedidoHttp p;
    p.caminho = caminho;
    p.cabecalhos = std::move(cabecalhos);
    p.aceitaCodificacao = aceita;
    // The leading :: is needed: inside this member the plain name would find the member itself and
    // not the free function.
    return ::pede(servidor->porta(), p);
  }
};

// A script large enough to be compressed, and very compressible.
std::string scriptGrande() {
  std::string s;
  // Lines of 40 to 42 bytes, 16690 bytes in all.
  for (int i = 0; i < 400; ++i) {
    s += "export const valor" + std::to_string(i) + " = 'texto repetido';\n";
  }
  return s;
}

}  // namespace

TEST(ArquivosEstaticos, ValidadoresERespostaSemCorpoQuandoNadaMudou) {
  ServidorEstatico s;
  s.pasta.escreve("static/js/app.js", "var x = 1;");
  s.inicia();
  auto r = s.pede("/static/js/app.js");
  ASSERT_EQ(r.status, 200) << r.erro;
  EXPECT_EQ(r.corpo, "var x = 1;");
  const std::string etag = r.cabecalhos["etag"];
  EXPECT_EQ(etag.size(), 20u) << etag;  // W/"<16 hex digits>"
  EXPECT_EQ(etag.rfind("W/\"", 0), 0u) << etag;
  EXPECT_EQ(r.cabecalhos["cache-control"], "no-cache");
  const std::string modificado = r.cabecalhos["last-modified"];
  EXPECT_EQ(modificado.size(), 29u) << modificado;  // "Sun, 06 Nov 1994 08:49:37 GMT"
  EXPECT_EQ(modificado.substr(25), " GMT");

  struct Caso {
    std::vector<std::string> cabecalhos;
    long status;
  } casos[] = {
      {{"If-None-Match: " + etag}, 304},
      {{"If-None-Match: " + etag.substr(2)}, 304},  // the strong form of the same tag
      {{"If-None-Match: \"outra\", " + etag}, 304},
      {{"If-None-Match: *"}, 304},
      {{"If-None-Match: \"outra\""}, 200},
      {{"If-Modified-Since: " + modificado}, 304},
      {{"If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT"}, 200},
      // If-None-Match decides when both are sent.
      {{"If-None-Match: \"outra\"", "If-Modified-Since: " + modificado}, 200},
  };
  for (const Caso& c : casos) {
    auto q = s.pede("/static/js/app.js", c.cabecalhos);
    EXPECT_EQ(q.status, c.status) << c.cabecalhos[0];
    EXPECT_EQ(q.corpo, c.status == 304 ? "" : "var x = 1;") << c.cabecalhos[0];
    // A 304 carries the tag too, and it must be the one of the first answer.
    EXPECT_EQ(q.cabecalhos["etag"], etag);
  }

  // A changed file has another tag: the old one no longer matches.
  s.pasta.escreve("static/js/app.js", "var x = 2;");
  // The new text is as long as the old one and may be written within the same second, so a tag
  // made only from the size and a date in whole seconds could still match here.
  auto mudou = s.pede("/static/js/app.js", {"If-None-Match: " + etag});
  EXPECT_EQ(mudou.status, 200);
  EXPECT_EQ(mudou.corpo, "var x = 2;");
  EXPECT_NE(mudou.cabecalhos["etag"], etag);
}

TEST(ArquivosEstaticos, PrefixoVersionadoGuardadoPorUmAno) {
  ServidorEstatico s;
  s.pasta.escreve("static/vorsa.js", "import './js/app.js';");
  s.pasta.escreve("static/js/app.js", "var x = 1;");
  s.pasta.escreve("segredo.txt", "segredo");
  s.inicia();
  const std::string raiz = http::raizEstatica(s.estaticos());
  // The prefix is "/static/~", sixteen characters of version and a closing slash: 10 + 16 = 26
  // characters. The slash lets file names be appended directly below.
  ASSERT_EQ(raiz.size(), std::string("/static/~/").size() + 16) << raiz;
  EXPECT_EQ(raiz.rfind("/static/~", 0), 0u);
  EXPECT_EQ(http::raizEstatica(s.estaticos()), raiz);

  for (const char* arquivo : {"vorsa.js", "js/app.js"}) {
    auto r = s.pede(raiz + arquivo);
    EXPECT_EQ(r.status, 200) << arquivo;
    EXPECT_EQ(r.cabecalhos["cache-control"], "public, max-age=31536000, immutable") << arquivo;
    EXPECT_EQ(r.corpo, s.pede(std::string("/static/") + arquivo).corpo);
  }
  // A prefix of another version still serves the file, but not for keeps.
  auto antiga = s.pede("/static/~0123456789abcdef/js/app.js");
  EXPECT_EQ(antiga.status, 200);
  EXPECT_EQ(antiga.cabecalhos["cache-control"], "no-cache");
  // Each of these must be a 404: two ways of climbing out of the folder, one with the slash
  // percent-encoded, the prefix alone, a short version with no file after it, and a file that does
  // not exist. segredo.txt does exist, beside the static folder.
  for (const std::string& fora : {raiz + "../segredo.txt", raiz + "..%2Fsegredo.txt", raiz,
                                  std::string("/static/~x"), raiz + "js/nada.js"}) {
    auto r = s.pede(fora);
    EXPECT_EQ(r.status, 404) << fora;
    EXPECT_EQ(r.corpo.find("segredo\n"), std::string::npos) << fora;
  }

  // A file rewritten with the same bytes keeps the version: the same folder
  // under a name not seen yet ("/." added), so that it is computed afresh
  // rather than taken from the value kept for a second. A new file gives
  // another version as soon as that second is over.
  s.pasta.escreve("static/js/app.js", "var x = 1;");
  EXPECT_EQ(http::raizEstatica(s.estaticos() + "/."), raiz);
  s.pasta.escreve("static/imagem/novo.png", "PNG");
  std::string nova;
  // The assignment inside the condition keeps the last value read, so nova holds the new prefix
  // once the wait succeeds.
  EXPECT_TRUE(apoio::esperaQue([&] { return (nova = http::raizEstatica(s.estaticos())) != raiz; }));
  EXPECT_NE(nova, raiz);
  // The prefix that was good for a year is now one of another version: the file is still served,
  // but must be checked again on each use.
  EXPECT_EQ(s.pede(raiz + "js/app.js").cabecalhos["cache-control"], "no-cache");
  // A folder that does not exist gives a well-formed prefix with a version of sixteen zeros, not
  // an error.
  EXPECT_EQ(http::raizEstatica((s.pasta / "nenhuma")), "/static/~0000000000000000/");
}

// An entry naming gzip outweighs the wildcard: "*" accepts, yet "*, gzip;q=0" refuses. A quality
// of zero is a refusal however many decimals it has, and case does not matter.
TEST(Compressao, AcceptEncoding) {
  struct Caso {
    const char* cabecalho;
    bool gzip;
  } casos[] = {
      {"gzip", true},
      {"gzip, deflate, br", true},
      {"br;q=1.0, gzip;q=0.8", true},
      {"GZIP", true},
      {"x-gzip", true},
      {"*", true},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"*;q=0", false},
      {"*, gzip;q=0", false},
      {"deflate, br", false},
      {"identity", false},
      {"", false},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(http::aceitaGzip(c.cabecalho), c.gzip) << c.cabecalho;
  }
}

TEST(Compressao, TextosGrandesVaoComprimidosSoAQuemAceita) {
  ServidorEstatico s;
  const std::string grande = scriptGrande();
  s.pasta.escreve("static/grande.js", grande);
  s.pasta.escreve("static/pequeno.js", "var x = 1;");
  s.pasta.escreve("static/imagem.png", std::string(4000, 'P'));
  http::json documento = {{"no", http::json::array()}, {"mensagem", ""}};
  for (int i = 0; i < 200; ++i) {
    documento["no"].push_back({{"id", "PJ_" + std::to_string(10000000000000 + i)}, {"camada", 1}});
  }
  // The handler captures documento by reference, so documento must stay alive and unchanged while
  // requests are answered.
  s.app.registra({{"grafojson"}, {"GET"}, "g", "", Trava::nao, [&](const Requisicao&) {
                    return Resposta::comJson(documento);
                  }});
  s.inicia();

  struct Caso {
    std::string caminho, aceita;
    bool comprimido;
  } casos[] = {
      {"/static/grande.js", "gzip", true},     {"/static/grande.js", "", false},
      {"/static/grande.js", "deflate", false}, {"/static/pequeno.js", "gzip", false},
      {"/static/imagem.png", "gzip", false},   {"/vorsa/grafojson", "gzip", true},
      {"/vorsa/grafojson", "", false},
  };
  for (const Caso& c : casos) {
    auto r = s.pede(c.caminho, {}, c.aceita);
    const std::string rotulo = c.caminho + " [" + c.aceita + "]";
    ASSERT_EQ(r.status, 200) << rotulo << r.erro;
    EXPECT_EQ(r.cabecalhos.count("content-encoding") == 1, c.comprimido) << rotulo;
    if (c.comprimido) {
      EXPECT_EQ(r.cabecalhos["content-encoding"], "gzip") << rotulo;
      // The body is already decoded here, while bytesRecebidos counts what travelled: the 16690
      // bytes of grande.js must arrive in at most 4172.
      EXPECT_LT(r.bytesRecebidos * 4, static_cast<curl_off_t>(r.corpo.size())) << rotulo;
    }
    // Vary follows whether an answer could be compressed, not whether it was: grande.js carries it
    // even when sent plain, so that a shared cache does not give one client's encoding to another.
    // The small script and the image never vary.
    const bool texto = c.caminho != "/static/imagem.png" && c.caminho != "/static/pequeno.js";
    EXPECT_EQ(r.cabecalhos["vary"], texto ? "Accept-Encoding" : "") << rotulo;
  }
  // The bytes are the handler's, whatever travels.
  EXPECT_EQ(s.pede("/static/grande.js", {}, "gzip").corpo, grande);
  auto json = s.pede("/vorsa/grafojson", {}, "gzip");
  EXPECT_EQ(json.corpo, documento.dump());
  EXPECT_EQ(json.cabecalhos["content-type"], "application/json; charset=utf-8");
}

TEST(Conexoes, FicamAbertasEntrePedidos) {
  ServidorEstatico s;
  s.pasta.escreve("static/a.js", "var a = 1;");
  s.app.registra({{"j"}, {"GET", "POST"}, "j", "", Trava::nao, [](const Requisicao&) {
                    return Resposta::comJson({{"ok", true}});
                  }});
  s.inicia();
  CURL* c = curl_easy_init();
  std::string corpo;
  // The unary plus turns the lambda into a plain function pointer, which is needed because
  // curl_easy_setopt is variadic and would not convert a closure.
  auto escreve = +[](char* dados, size_t n, size_t m, void* ud) -> size_t {
    static_cast<std::string*>(ud)->append(dados, n * m);
    // Any other count would make curl abort the transfer as a write error.
    return n * m;
  };
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, escreve);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &corpo);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  const std::string raiz = "http://127.0.0.1:" + std::to_string(s.servidor->porta());
  struct Pedido {
    std::string caminho;
    bool post;
  } pedidos[] = {{"/static/a.js", false}, {"/vorsa/j", false},    {"/vorsa/j", true},
                 {"/static/a.js", false}, {"/vorsa/nada", false}, {"/static/a.js", false}};
  long conexoes = 0;
  // One handle serves all requests, since curl keeps its open connections in the handle. The mix
  // covers files, JSON, a POST and an address with no route, none of which may close the
  // connection.
  for (const Pedido& p : pedidos) {
    const std::string url = raiz + p.caminho;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    if (p.post) {
      // curl does not copy this data; a literal lives long enough.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, "{}");
    } else {
      // Puts the handle back to GET; without it the request after the POST would be a POST as
      // well.
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    ASSERT_EQ(curl_easy_perform(c), CURLE_OK) << p.caminho;
    long novas = 0;
    // Counts the connections opened by the last transfer alone: 1 for the first request and 0 for
    // each one that reuses it, hence the sum of 1 below.
    curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &novas);
    conexoes += novas;
  }
  curl_easy_cleanup(c);
  EXPECT_EQ(conexoes, 1);
}
