/*
 * Exercises the HTTP layer: routing, form bodies, the database lock, static files, rate limits and
 * templates. Most tests register routes on a ServidorTeste, start it and send requests through
 * pede(), often reading back what eco() reports of the request that reached the handler. Routes
 * and settings are in place before inicia() is called. The lock test drives the application
 * directly from its own threads, while the limit parser, the limiter with its hand-moved clock and
 * the templates are tested without a server.
 */
#include "http/aplicacao.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apoio/cliente_http.hpp"
#include "apoio/espera.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "config/console.hpp"
#include "http/estaticos.hpp"
#include "http/modelos.hpp"
#include "http/servidor.hpp"

using http::Requisicao;
using http::Resposta;
using http::Trava;

namespace {

// Echoes what the router handed the handler.
Resposta eco(const Requisicao& r) {
  http::json j;
  j["metodo"] = r.metodo;
  j["caminho"] = r.caminho;
  j["parametros"] = r.parametros;
  // Starting from an empty object makes a request without a query come out as {} and not as null;
  // the form below does the same.
  http::json q = http::json::object();
  for (auto& [k, v] : r.query) {
    // A repeated key keeps the value met first: cnpj=1+2&cnpj=3 is reported as "1 2".
    if (!q.contains(k)) {
      q[k] = v;
    }
  }
  j["query"] = q;
  http::json f = http::json::object();
  for (auto& [k, v] : r.form) {
    if (!f.contains(k)) {
      f[k] = v;
    }
  }
  j["form"] = f;
  http::json a = http::json::array();
  for (auto& arq : r.arquivos) {
    // Each file becomes an array of four, with its size at index 3. The size stands in for the
    // content, which keeps the reply small for uploads of megabytes.
    a.push_back({arq.campo, arq.nomeArquivo, arq.tipo, arq.conteudo.size()});
  }
  j["arquivos"] = a;
  j["tamanho"] = r.corpo.size();
  j["endereco"] = r.enderecoRemoto;
  return Resposta::comJson(j);
}

// The order of the members matters: the application is built from the lock, and the server from
// the application. Destruction runs in reverse, so the server goes first, while the other two
// still exist.
struct ServidorTeste {
  http::TravaBanco trava;
  http::Aplicacao app{"/vorsa/", trava};
  std::unique_ptr<http::Servidor> servidor;
  // Port 0 lets the system choose a free one. porta() can be called only after this, since the
  // pointer is null until then.
  void inicia() { servidor = std::make_unique<http::Servidor>(app, "127.0.0.1", 0); }
  unsigned porta() const { return servidor->porta(); }
};

// Throws when the body is not JSON, so a request that got an error page or no answer fails the
// test here.
http::json jsonDe(const RespostaHttp& r) { return http::json::parse(r.corpo); }

}  // namespace

TEST(Roteador, MatchesPatternsMethodsAndSegments) {
  ServidorTeste s;
  s.app.registra({{"grafojson/<tipo>/<int:camada>/<cpfcnpj>"}, {"POST"}, "g", "", Trava::nao, eco});
  // Two patterns and two methods share one route.
  s.app.registra(
      {{"dados/<cpfcnpj>", "outro/<cpfcnpj>"}, {"GET", "POST"}, "d", "", Trava::nao, eco});
  // Registered before the literal api/caminhos route, which it also matches; the literal one must
  // win by its form and not by coming first.
  s.app.registra({{"api/<tipo>/<cnpj>"}, {"GET"}, "api", "", Trava::nao, eco});
  s.app.registra({{"api/caminhos/<x>"}, {"GET"}, "caminhos", "", Trava::nao, eco});
  s.app.registra({{""}, {"GET", "POST"}, "raiz", "", Trava::nao, eco});
  // The leading slash puts this pattern outside the base path: /fora answers, /vorsa/fora does
  // not.
  s.app.registra({{"/fora"}, {"GET"}, "fora", "", Trava::nao, eco});
  s.inicia();
  unsigned p = s.porta();

  PedidoHttp post;
  post.metodo = "POST";
  post.caminho = "/vorsa/grafojson/cnpj/007/PJ_123";
  auto r = pede(p, post);
  ASSERT_EQ(r.status, 200) << r.erro;
  EXPECT_EQ(r.cabecalhos["content-type"], "application/json; charset=utf-8");
  auto j = jsonDe(r);
  EXPECT_EQ(j["parametros"]["tipo"], "cnpj");
  // The segment "007" is handed over as the number it denotes, without its leading zeros.
  EXPECT_EQ(j["parametros"]["camada"], "7");
  EXPECT_EQ(j["parametros"]["cpfcnpj"], "PJ_123");
  EXPECT_EQ(j["endereco"], "127.0.0.1");

  // An <int:> segment saturates instead of overflowing.
  post.caminho = "/vorsa/grafojson/cnpj/99999999999999999999999/x";
  // The value is the largest signed 64-bit integer, 2^63 - 1.
  EXPECT_EQ(jsonDe(pede(p, post))["parametros"]["camada"], "9223372036854775807");

  struct Caso {
    std::string metodo;
    std::string caminho;
    long status;
  };
  // 404 means that no pattern fits the path, 405 that one fits but not with this method. HEAD is
  // accepted wherever GET is registered.
  const Caso casos[] = {
      {"POST", "/vorsa/grafojson/cnpj/abc/x", 404},  // not decimal digits
      {"POST", "/vorsa/grafojson/cnpj/-1/x", 404},
      {"POST", "/vorsa/grafojson/cnpj/1/", 404},  // an empty segment
      {"GET", "/vorsa/grafojson/cnpj/1/x", 405},
      {"DELETE", "/vorsa/dados/x", 405},
      {"GET", "/vorsa/nada", 404},
      {"GET", "/nada/dados/x", 404},
      {"GET", "/vorsa/dados/x", 200},
      {"HEAD", "/vorsa/dados/x", 200},
      {"GET", "/vorsa/outro/x", 200},
      {"GET", "/vorsa/", 200},
      {"GET", "/fora", 200},
      {"GET", "/vorsa/fora", 404},
  };
  for (const Caso& c : casos) {
    PedidoHttp q;
    q.metodo = c.metodo;
    q.caminho = c.caminho;
    EXPECT_EQ(pede(p, q).status, c.status) << c.metodo << " " << c.caminho;
  }
  PedidoHttp del;
  del.metodo = "DELETE";
  del.caminho = "/vorsa/dados/x";
  // The route registered only GET and POST; HEAD follows from GET, OPTIONS is added, and the list
  // is sorted.
  EXPECT_EQ(pede(p, del).cabecalhos["allow"], "GET, HEAD, OPTIONS, POST");

  // A literal segment wins over a text segment.
  auto caminhos = jsonDe(pede(p, "/vorsa/api/caminhos/1"));
  // Under the general pattern the parameters would be tipo "caminhos" and cnpj "1" instead of x
  // alone.
  EXPECT_EQ(caminhos["parametros"], http::json({{"x", "1"}}));

  // Segments are decoded one by one: an encoded "/" stays inside its segment.
  auto dec = jsonDe(pede(p, "/vorsa/dados/a%2Fb%20%C3%A7+c"));
  // %20 becomes a blank and %C3%A7 the two bytes of "ç", but "+" stays a plus in a path, unlike in
  // a query.
  EXPECT_EQ(dec["parametros"]["cpfcnpj"], "a/b ç+c");
  // The query: "+" is a blank, repeated keys keep the first value.
  auto q = jsonDe(pede(p, "/vorsa/dados/x?cnpj=1+2&cnpj=3&vazio&b=%C3%A7"));
  // A key without "=", as vazio here, is kept with an empty value.
  EXPECT_EQ(q["query"], http::json({{"b", "ç"}, {"cnpj", "1 2"}, {"vazio", ""}}));

  // The base path without its slash redirects to it.
  auto semBarra = pede(p, "/vorsa");
  // Status 308 makes the client repeat the request with the same method, which 301 does not
  // guarantee.
  EXPECT_EQ(semBarra.status, 308);
  EXPECT_EQ(semBarra.cabecalhos["location"], "/vorsa/");
}

TEST(Roteador, ReadsFormBodiesOfAnySizeUpToTheLimit) {
  ServidorTeste s;
  s.app.registra({{"envia"}, {"POST"}, "envia", "", Trava::nao, eco, {}, http::Formulario::sim});
  // 4 MiB: the upload of 3 MiB below fits with its part headers, and the body of 4 MiB plus one
  // byte is just over.
  s.app.defineLimiteCorpo(4 * 1024 * 1024);
  s.inicia();
  unsigned p = s.porta();

  PedidoHttp url;
  url.metodo = "POST";
  url.caminho = "/vorsa/envia";
  url.cabecalhos = {"Content-Type: application/x-www-form-urlencoded"};
  // The first data decodes to {"a":1} and wins over the second; "um+dois" becomes "um dois".
  url.corpo = "data=%7B%22a%22%3A1%7D&x=um+dois&data=segundo";
  auto j = jsonDe(pede(p, url));
  EXPECT_EQ(j["form"], http::json({{"data", "{\"a\":1}"}, {"x", "um dois"}}));

  std::string grande(3 * 1024 * 1024, 'z');
  // A line break inside the file content looks like the start of a delimiter; the parser must go
  // on when no boundary follows it.
  grande[100] = '\r';
  grande[101] = '\n';
  PedidoHttp multi;
  multi.metodo = "POST";
  multi.caminho = "/vorsa/envia";
  multi.cabecalhos = {"Content-Type: multipart/form-data; boundary=----limite"};
  // The part without a file name goes to the form, the one with it to the files. The name arrives
  // just as it was sent, "../" included.
  multi.corpo =
      "------limite\r\nContent-Disposition: form-data; name=\"campo\"\r\n\r\nvalor ç\r\n"
      "------limite\r\nContent-Disposition: form-data; name=\"arquivo\"; "
      "filename=\"../a b.txt\"\r\nContent-Type: text/plain\r\n\r\n" +
      grande + "\r\n------limite--\r\n";
  j = jsonDe(pede(p, multi));
  EXPECT_EQ(j["form"], http::json({{"campo", "valor ç"}}));
  EXPECT_EQ(j["arquivos"],
            http::json::array({{"arquivo", "../a b.txt", "text/plain", grande.size()}}));

  // The same body without a Content-Length, so its size is known only once the last chunk is in.
  multi.chunked = true;
  j = jsonDe(pede(p, multi));
  EXPECT_EQ(j["arquivos"][0][3], grande.size());

  // A body above the limit: 413, with or without Content-Length. Refused
  // from its declared length, before it is read: the client waits for the
  // verdict, or the refusal could be lost to the reset of a connection
  // closed while the body is still arriving.
  PedidoHttp demais;
  demais.metodo = "POST";
  demais.caminho = "/vorsa/envia";
  demais.corpo = std::string(4 * 1024 * 1024 + 1, 'x');
  demais.esperaContinuar = true;
  EXPECT_EQ(pede(p, demais).status, 413);
  // A chunked body declares no length, so here the limit can be found exceeded only by counting
  // what arrives.
  demais.esperaContinuar = false;
  demais.chunked = true;
  EXPECT_EQ(pede(p, demais).status, 413);

  PedidoHttp ruim;
  ruim.metodo = "POST";
  ruim.caminho = "/vorsa/envia";
  ruim.cabecalhos = {"Content-Type: multipart/form-data; boundary=xyz"};
  // The closing --xyz-- never comes; the whole form is refused with 400 rather than handed over in
  // part.
  ruim.corpo = "--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nsem fim";
  EXPECT_EQ(pede(p, ruim).status, 400);
}

TEST(Roteador, OnlyRoutesThatTakeAFormParseItAfterTheirChecks) {
  ServidorTeste s;
  s.app.registra({{"sem"}, {"POST"}, "sem", "", Trava::nao, eco});
  s.app.registra({{"com"},
                  {"POST"},
                  "com",
                  "",
                  Trava::nao,
                  eco,
                  {[](const Requisicao& r) -> std::optional<Resposta> {
                    // Belongs to the checks that run before the form is parsed, so it decides from
                    // the headers alone.
                    if (!r.cabecalho("x-recusa").empty()) {
                      return Resposta::texto("recusado antes", 403);
                    }
                    // An empty result lets the request go on to the next step.
                    return std::nullopt;
                  }},
                  http::Formulario::sim,
                  {[](const Requisicao& r) -> std::optional<Resposta> {
                    // Belongs to the checks that run after parsing, the first point at which a
                    // field can be read.
                    if (r.campo("a") == "nao") {
                      return Resposta::texto("recusado pelo campo", 409);
                    }
                    return std::nullopt;
                  }}});
  s.inicia();
  auto post = [&](const std::string& rota, const std::string& tipo, const std::string& corpo,
                  const std::string& extra = "") {
    PedidoHttp p;
    p.metodo = "POST";
    p.caminho = "/vorsa/" + rota;
    p.cabecalhos = {"Content-Type: " + tipo};
    if (!extra.empty()) {
      p.cabecalhos.push_back(extra);
    }
    p.corpo = corpo;
    p.origem = "127.0.0.2";
    return pede(s.porta(), p);
  };
  // A boundary of 99,999 dashes and an "x" over 5 MB of dashes: not a form
  // for a route that takes none; refused at once (longer than RFC 2046's
  // 70 characters) by one that does, unless its check refused first.
  const std::string hostil = "multipart/form-data; boundary=" + std::string(99999, '-') + "x";
  const std::string tracos(5 * 1000 * 1000, '-');
  RespostaHttp r = post("sem", hostil, tracos);
  EXPECT_EQ(r.status, 200);
  // The body does arrive and its type announces a form, but a route registered without
  // Formulario::sim leaves it unparsed.
  EXPECT_EQ(jsonDe(r)["form"], http::json::object());
  EXPECT_EQ(post("com", hostil, tracos).status, 400);
  // 403 instead of the 400 above shows the order: the header check answers before the boundary is
  // looked at.
  EXPECT_EQ(post("com", hostil, tracos, "X-Recusa: 1").status, 403);
  // A boundary of 70 over the same dashes is searched once, linearly.
  const std::string limite(69, '-');
  // 69 dashes and the "x" make 70, the longest boundary allowed; the body has no "x", so it is
  // never found. The next case has 71 and is refused for its length, with the same status.
  EXPECT_EQ(post("com", "multipart/form-data; boundary=" + limite + "x", tracos).status, 400);
  EXPECT_EQ(post("com", "multipart/form-data; boundary=-" + limite + "x", tracos).status, 400);

  // The form's own checks see it.
  EXPECT_EQ(post("com", "application/x-www-form-urlencoded", "a=nao").status, 409);
  EXPECT_EQ(post("com", "application/x-www-form-urlencoded", "a=sim").status, 200);

  // At most 1,000 fields or parts.
  struct Caso {
    std::size_t campos;
    long status;
  };
  // The last count that passes and the first that does not, each sent in both encodings. Too many
  // fields give 413, whereas a malformed form gives 400.
  for (const Caso& c : {Caso{1000, 200}, Caso{1001, 413}}) {
    std::string url;
    std::string multi;
    for (std::size_t i = 0; i < c.campos; ++i) {
      // Only the first field goes without "&": c0=1&c1=1 and so on.
      url += (i ? "&c" : "c") + std::to_string(i) + "=1";
      multi +=
          "--b\r\nContent-Disposition: form-data; name=\"c" + std::to_string(i) + "\"\r\n\r\n1\r\n";
    }
    multi += "--b--\r\n";
    EXPECT_EQ(post("com", "application/x-www-form-urlencoded", url).status, c.status) << c.campos;
    EXPECT_EQ(post("com", "multipart/form-data; boundary=b", multi).status, c.status) << c.campos;
  }
}

TEST(Roteador, JsonAnswerIsCompactUtf8InInsertionOrder) {
  ServidorTeste s;
  s.app.registra({{"j"}, {"GET"}, "j", "", Trava::nao, [](const Requisicao&) {
                    http::json j;
                    // The keys are out of alphabetical order, so an object that sorted them would
                    // give a different text.
                    j["z"] = "ação";
                    j["a"] = http::json::array({1, 2});
                    j["m"] = nullptr;
                    return Resposta::comJson(j);
                  }});
  s.app.registra({{"g"}, {"GET"}, "g", "", Trava::nao, [](const Requisicao&) {
                    return Resposta::comJsonAplicacao({{"no", http::json::array()}});
                  }});
  s.inicia();
  auto r = pede(s.porta(), "/vorsa/j");
  EXPECT_EQ(r.corpo, "{\"z\":\"ação\",\"a\":[1,2],\"m\":null}");
  EXPECT_EQ(r.cabecalhos["content-type"], "application/json; charset=utf-8");
  auto g = pede(s.porta(), "/vorsa/g");
  EXPECT_EQ(g.corpo, "{\"no\":[]}");
  // comJsonAplicacao differs from comJson in its content type, which carries no charset.
  EXPECT_EQ(g.cabecalhos["content-type"], "application/json");
}

TEST(Roteador, HandlerFailureAnswers500AndServerGoesOn) {
  ServidorTeste s;
  // Both routes take the lock. Were it still held after the exception, the second request could
  // not be served.
  s.app.registra(
      {{"falha"}, {"GET"}, "serve_falha", "", Trava::sim, [](const Requisicao&) -> Resposta {
         throw std::runtime_error("quebrou");
       }});
  s.app.registra({{"ok"}, {"GET"}, "ok", "", Trava::sim, [](const Requisicao&) {
                    return Resposta::texto("ok");
                  }});
  s.inicia();
  // Must be in place before the request, so that the line printed for the failure is caught.
  console::Captura captura;
  auto r = pede(s.porta(), "/vorsa/falha");
  std::string impresso = captura.saida();
  EXPECT_EQ(r.status, 500);
  // The line joins the route's registered name and the text of the exception.
  EXPECT_EQ(impresso, "erro em serve_falha quebrou\n");
  // The lock was released by the failing handler.
  auto ok = pede(s.porta(), "/vorsa/ok");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.corpo, "ok");
}

TEST(Roteador, LockSerialisesGuardedRoutes) {
  // Straight through the application, so that each request tells when it
  // waits for the lock: the lock asks whether the client left after each
  // 50 ms of waiting. The first request holds the lock, in its handler, until
  // every other one waits for the lock or has got into a handler beside it.
  ServidorTeste s;
  // Guards the counters and the flag below, and is separate from the application's lock, which is
  // what the test measures.
  std::mutex m;
  std::condition_variable cv;
  int dentro = 0;
  int maximo = 0;
  int esperam = 0;  // requests seen waiting for the lock
  bool aberta = false;
  auto guardado = [&](const Requisicao&) {
    std::unique_lock<std::mutex> l(m);
    // Records the highest number of handlers inside at once; it stays at 1 only if the lock keeps
    // the others out.
    maximo = std::max(maximo, ++dentro);
    cv.notify_all();
    // The wait frees m but not the application's lock, so the other requests can still report that
    // they are waiting.
    cv.wait(l, [&] { return aberta; });
    --dentro;
    return Resposta::texto("ok");
  };
  s.app.registra({{"a"}, {"GET"}, "a", "", Trava::sim, guardado});
  s.app.registra({{"b"}, {"POST"}, "b", "", Trava::sim, guardado});
  constexpr int kPedidos = 8;
  std::atomic<int> respondidos{0};
  // Runs one request in its thread, odd numbers on the POST route and even ones on GET, so the
  // lock is tested across two routes. Inside this test the name hides the HTTP helper.
  auto pede = [&](int i) {
    Requisicao req;
    req.metodo = i % 2 ? "POST" : "GET";
    req.clienteSaiu = [&, visto = false]() mutable {
      // The lock asks again and again while it waits; the flag counts each request once.
      if (!visto) {
        visto = true;
        std::lock_guard<std::mutex> l(m);
        ++esperam;
        cv.notify_all();
      }
      // The client is reported as still there, so the request keeps waiting for the lock instead
      // of giving up.
      return false;
    };
    // Finding the route comes first; executa then takes the lock that the route asks for and runs
    // the handler.
    http::Aplicacao::Encontro e = s.app.encontra(req, i % 2 ? "/vorsa/b" : "/vorsa/a");
    if (s.app.executa(e, req).status == 200) {
      ++respondidos;
    }
  };
  std::vector<std::thread> fios;
  // Started alone and awaited below, so it is certain to be the one that holds the lock.
  fios.emplace_back(pede, 0);
  {
    std::unique_lock<std::mutex> l(m);
    // EXPECT and not ASSERT: leaving the test here would destroy threads not yet joined, which
    // ends the program.
    EXPECT_TRUE(cv.wait_for(l, std::chrono::minutes(1), [&] { return dentro == 1; }));
  }
  for (int i = 1; i < kPedidos; ++i) {
    fios.emplace_back(pede, i);
  }
  {
    std::unique_lock<std::mutex> l(m);
    // The first request is inside, hence the minus one: seven waiting and one inside give 7 + 1 -
    // 1 = 7. With a broken lock, four waiting and four inside also give 7, so the test goes on and
    // fails on maximo instead of hanging.
    EXPECT_TRUE(cv.wait_for(l, std::chrono::minutes(1),
                            [&] { return esperam + dentro - 1 == kPedidos - 1; }));
    // Set while m is held, so no handler can miss it between testing the flag and going to sleep.
    // Those that enter later find it true and pass straight through.
    aberta = true;
  }
  cv.notify_all();
  for (auto& f : fios) {
    f.join();
  }
  EXPECT_EQ(respondidos.load(), 8);
  EXPECT_EQ(maximo, 1);
}

TEST(Roteador, UnguardedRoutesRunWhileTheLockIsHeld) {
  ServidorTeste s;
  std::mutex m;
  std::condition_variable cv;
  bool liberado = false;
  s.app.registra({{"lento"}, {"GET"}, "lento", "", Trava::sim, [&](const Requisicao&) {
                    // The handler sleeps with the application's lock held, which keeps any other
                    // guarded route waiting.
                    std::unique_lock<std::mutex> g(m);
                    cv.wait(g, [&] { return liberado; });
                    return Resposta::texto("lento");
                  }});
  s.app.registra({{"livre"}, {"GET"}, "livre", "", Trava::nao, [](const Requisicao&) {
                    return Resposta::texto("livre");
                  }});
  s.inicia();
  // Needs a thread of its own, since the call returns only after the flag is set below.
  std::thread t([&] { EXPECT_EQ(pede(s.porta(), "/vorsa/lento").corpo, "lento"); });
  // The guarded request holds the lock until released below; the free route
  // is served meanwhile (it would wait forever if it took the lock).
  EXPECT_EQ(pede(s.porta(), "/vorsa/livre").corpo, "livre");
  {
    std::lock_guard<std::mutex> g(m);
    liberado = true;
  }
  cv.notify_all();
  // The thread and the handler use locals of this test by reference, so the request must be over
  // before they go.
  t.join();
}

// The files the build makes lie beside the program: a file that the working
// folder's static/ lacks comes from there, one that both have from the
// working folder, and the second folder keeps its files inside too.
TEST(Roteador, StaticFilesMissingFromTheFolderComeFromTheReserve) {
  apoio::PastaTemporaria pasta;
  // One file only in the working folder, one in both, one only in the second folder, and one
  // beside the second folder that must never be served.
  pasta.escreve("static/vorsa.css", "a {}");
  pasta.escreve("static/vendor/cytoscape.min.js", "local");
  pasta.escreve("build/static/vendor/cytoscape.min.js", "do build");
  pasta.escreve("build/static/vendor/leaflet/leaflet.js", "L");
  pasta.escreve("build/segredo.txt", "segredo");
  http::defineReservaEstatica(pasta / "static", pasta / "build/static");
  ServidorTeste s;
  s.app.defineEstaticos(pasta / "static");
  s.inicia();
  unsigned p = s.porta();
  // The version covers the second folder's files: a versioned address of
  // one of them is kept for a year.
  const std::string raiz = http::raizEstatica(pasta / "static");
  // The result is an address prefix that carries a version. With the second folder's files counted
  // in, it differs from the prefix of that folder taken alone.
  EXPECT_NE(raiz, http::raizEstatica(pasta / "build/static"));
  auto versionado = pede(p, raiz + "vendor/leaflet/leaflet.js");
  EXPECT_EQ(versionado.corpo, "L");
  // 31536000 seconds are 365 days. Such a long life is acceptable because a changed file gets a
  // new address.
  EXPECT_EQ(versionado.cabecalhos["cache-control"], "public, max-age=31536000, immutable");
  pasta.escreve("build/static/vendor/leaflet/leaflet.js", "L2");
  std::string nova = raiz;
  // Polls, because the new version need not show at once after the write. What follows relies on
  // the change, so the test stops without it.
  ASSERT_TRUE(
      apoio::esperaQue([&] { return (nova = http::raizEstatica(pasta / "static")) != raiz; }));
  // The old address still serves the file, but no longer matches the current version and must not
  // be kept.
  EXPECT_EQ(pede(p, raiz + "vendor/leaflet/leaflet.js").cabecalhos["cache-control"], "no-cache");
  struct Caso {
    std::string caminho;
    unsigned status;
    std::string corpo;
  };
  // A version that was never valid still leads to the current content; it affects caching and not
  // which file is found.
  for (const Caso& c : std::vector<Caso>{
           {"/static/vorsa.css", 200, "a {}"},
           {"/static/vendor/cytoscape.min.js", 200, "local"},
           {"/static/vendor/leaflet/leaflet.js", 200, "L2"},
           {"/static/~0123456789abcdef/vendor/leaflet/leaflet.js", 200, "L2"},
           {"/static/../segredo.txt", 404, ""},
           {"/static/%2e%2e/segredo.txt", 404, ""},
           {"/static/vendor/nada.js", 404, ""},
       }) {
    auto r = pede(p, c.caminho);
    EXPECT_EQ(r.status, c.status) << c.caminho;
    if (c.status == 200) {
      EXPECT_EQ(r.corpo, c.corpo) << c.caminho;
    } else {
      EXPECT_EQ(r.corpo.find("segredo"), std::string::npos) << c.caminho;
    }
  }
}

TEST(Roteador, StaticFilesStayInsideTheirFolder) {
  apoio::PastaTemporaria pasta;
  pasta.escreve("static/js/app.js", "var x = 1;");
  pasta.escreve("static/imagem/icone.png", "PNG");
  pasta.escreve("segredo.txt", "segredo");
  ServidorTeste s;
  s.app.defineEstaticos(pasta / "static");
  s.inicia();
  unsigned p = s.porta();
  auto js = pede(p, "/static/js/app.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.corpo, "var x = 1;");
  EXPECT_EQ(js.cabecalhos["content-type"], "text/javascript; charset=utf-8");
  EXPECT_EQ(pede(p, "/static/imagem/icone.png").cabecalhos["content-type"], "image/png");
  // Climbs out with plain, encoded and mixed-case dots, with slashes and backslashes; then
  // folders, an empty segment and zero bytes. In app.js%00.png a C function would stop at the zero
  // byte and open app.js.
  for (const char* c :
       {"/static/../segredo.txt", "/static/%2e%2e/segredo.txt", "/static/js/..%2F..%2Fsegredo.txt",
        "/static/js/%2E%2E/%2E%2E/segredo.txt", "/static/", "/static/js", "/static/nada.js",
        "/static//js/app.js", "/static/..%5Csegredo.txt", "/static/js%5C..%5C..%5Csegredo.txt",
        "/static/..\\segredo.txt", "/static/%2e%2e%5csegredo.txt", "/static/js/app.js%00.png",
        "/static/%00"}) {
    auto r = pede(p, c);
    EXPECT_EQ(r.status, 404) << c;
    EXPECT_EQ(r.corpo.find("segredo\n"), std::string::npos);
  }
  // An absolute path, whole or with its slashes encoded, stays inside too.
  std::string absoluto = pasta / "segredo.txt";
  std::string codificado;
  for (char ch : absoluto) {
    codificado += ch == '/' ? std::string("%2F") : std::string(1, ch);
  }
  for (const std::string& c : {"/static/" + codificado, "/static/" + absoluto}) {
    auto r = pede(p, c);
    EXPECT_EQ(r.status, 404) << c;
    EXPECT_EQ(r.corpo.find("segredo"), std::string::npos) << c;
  }
  PedidoHttp post;
  post.metodo = "POST";
  post.caminho = "/static/js/app.js";
  // The file exists, so the refusal concerns the method: 405 and not 404.
  EXPECT_EQ(pede(p, post).status, 405);
}

TEST(LimiteDeTaxa, ParsesLimitTexts) {
  // Limits are separated by ";", with or without a blank after it.
  auto l = http::leLimites("1/second; 5/minute;10/hour;20/day");
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].quantidade, 1);
  EXPECT_EQ(l[0].periodo, std::chrono::seconds(1));
  EXPECT_EQ(l[1].periodo, std::chrono::seconds(60));
  EXPECT_EQ(l[2].periodo, std::chrono::seconds(3600));
  EXPECT_EQ(l[3].quantidade, 20);
  EXPECT_EQ(l[3].periodo, std::chrono::seconds(86400));
  // "per" works like "/", and a number before the unit multiplies it: 3/2 hours is 3 requests in
  // 7200 seconds.
  auto outras = http::leLimites("20 per minute;3/2 hours");
  ASSERT_EQ(outras.size(), 2u);
  EXPECT_EQ(outras[0].quantidade, 20);
  EXPECT_EQ(outras[1].periodo, std::chrono::seconds(7200));
  // An empty text means no limits and is not an error.
  EXPECT_TRUE(http::leLimites("").empty());
  // In order: no period, a quantity that is not a number, an unknown unit, an empty unit, no
  // quantity, a negative one.
  for (const char* ruim : {"20", "x/minute", "20/fortnight", "20/", "/minute", "-1/minute"}) {
    EXPECT_THROW(http::leLimites(ruim), http::ErroLimite) << ruim;
  }
}

TEST(LimiteDeTaxa, CountsPerGroupAndAddressOverMovingWindows) {
  // The limiter reads this variable by reference, so adding to it moves time without any sleeping.
  auto agora = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
  http::Limitador lim([&] { return agora; });
  auto limites = http::leLimites("1/second;3/minute");
  EXPECT_TRUE(lim.permite("g", limites, "127.0.0.1"));
  std::string excedido;
  // Both limits have to allow a request; at second 0 the second one already breaks 1/second, and
  // the text of that limit is returned.
  EXPECT_FALSE(lim.permite("g", limites, "127.0.0.1", &excedido));
  EXPECT_EQ(excedido, "1/second");
  EXPECT_TRUE(lim.permite("g", limites, "127.0.0.2"));  // another address
  EXPECT_TRUE(lim.permite("h", limites, "127.0.0.1"));  // another handler
  agora += std::chrono::seconds(1);
  // At second 1 the request from second 0 is exactly one second old and no longer counts for the
  // shorter window.
  EXPECT_TRUE(lim.permite("g", limites, "127.0.0.1"));
  agora += std::chrono::seconds(1);
  EXPECT_TRUE(lim.permite("g", limites, "127.0.0.1"));
  agora += std::chrono::seconds(1);
  // Seconds 0, 1 and 2 fill 3/minute. At second 3 the shorter limit would allow the request, the
  // longer one does not.
  EXPECT_FALSE(lim.permite("g", limites, "127.0.0.1", &excedido));
  EXPECT_EQ(excedido, "3/minute");
  // Refused requests were not counted: once the first falls out of the
  // minute, one more is allowed.
  agora += std::chrono::seconds(57);
  // It is now second 60: the request of second 0 has left the minute and those of 1 and 2 remain,
  // so this one is the third and the next is refused.
  EXPECT_TRUE(lim.permite("g", limites, "127.0.0.1"));
  EXPECT_FALSE(lim.permite("g", limites, "127.0.0.1"));
}

TEST(LimiteDeTaxa, RefusesWith429BeforeTheHandlerRuns) {
  ServidorTeste s;
  // Atomic because the handler runs in the server's threads while the test reads the count.
  std::atomic<int> chamadas{0};
  auto conta = [&](const Requisicao&) {
    ++chamadas;
    return Resposta::texto("ok");
  };
  s.app.registra(
      {{"pag/<nome_pagina>", "outra/<x>"}, {"GET", "POST"}, "pag", "5/minute", Trava::nao, conta});
  s.inicia();
  unsigned p = s.porta();
  for (int i = 0; i < 5; ++i) {
    // Both patterns of the handler share one count.
    EXPECT_EQ(pede(p, i % 2 ? "/vorsa/outra/x" : "/vorsa/pag/sobre").status, 200);
  }
  PedidoHttp post;
  post.metodo = "POST";
  post.caminho = "/vorsa/pag/sobre";
  // The refusal must reach the client even though it comes with a body of 200,000 bytes. As a POST
  // it also shows that the methods share the count.
  post.corpo = std::string(200000, 'x');
  auto r = pede(p, post);
  EXPECT_EQ(r.status, 429);
  EXPECT_NE(r.corpo.find("5/minute"), std::string::npos);
  // Still five: the refused request never got to the handler.
  EXPECT_EQ(chamadas.load(), 5);
  PedidoHttp outro;
  outro.caminho = "/vorsa/pag/sobre";
  outro.origem = "127.0.0.2";
  auto r2 = pede(p, outro);
  EXPECT_EQ(r2.status, 200) << r2.erro;
  // A header the client sends does not change its address.
  PedidoHttp disfarce;
  disfarce.caminho = "/vorsa/pag/sobre";
  disfarce.cabecalhos = {"X-Forwarded-For: 10.1.1.1"};
  EXPECT_EQ(pede(p, disfarce).status, 429);
}

TEST(Modelos, RendersAndRereadsAChangedTemplate) {
  apoio::PastaTemporaria pasta;
  std::string arquivo =
      pasta.escreve("templates/p.html", "<p>{{nome}} {{#lista}}[{{.}}]{{/lista}}</p>");
  http::Modelos modelos(pasta / "templates");
  http::json dados = {{"nome", "<b>ç</b>"}, {"lista", {"a", "b"}}};
  // A value is escaped for HTML, and the section repeats for each item of the list, with "."
  // standing for the item.
  EXPECT_EQ(modelos.renderiza("p.html", dados), "<p>&lt;b&gt;ç&lt;/b&gt; [a][b]</p>");
  auto antes = std::filesystem::last_write_time(arquivo);
  std::ofstream(arquivo, std::ios::trunc) << "{{#demo}}demo{{/demo}}{{^demo}}normal{{/demo}} {{n}}";
  // The rewrite may fall within the same tick of the file clock; two seconds more make the change
  // visible to a comparison of times.
  std::filesystem::last_write_time(arquivo, antes + std::chrono::seconds(2));
  // demo is false, so its section is dropped and the inverted one is rendered; the number comes
  // out as plain text.
  EXPECT_EQ(modelos.renderiza("p.html", {{"demo", false}, {"n", 15}}), "normal 15");
  EXPECT_THROW(modelos.renderiza("falta.html", dados), std::runtime_error);
  EXPECT_THROW(modelos.renderiza("../p.html", dados), std::runtime_error);
  pasta.escreve("templates/ruim.html", "{{#a}}sem fim");
  // A section that is never closed is an error, not a page cut short.
  EXPECT_THROW(modelos.renderiza("ruim.html", dados), std::runtime_error);
}

TEST(Modelos, HeaderSectionRendersTheSharedHeadWithThePageTitle) {
  apoio::PastaTemporaria pasta;
  pasta.escreve("templates/cabecalho.html",
                "<title>{{titulo}}</title>{{#demo}}[demo]{{/demo}}{{email}}\n");
  pasta.escreve("templates/p.html", "{{#cabecalho}} A & B\n{{/cabecalho}}\n<body>{{email}}</body>");
  http::Modelos modelos(pasta / "templates");
  // The title loses its surrounding blanks and is escaped; the head sees the
  // page's values, and its final line break gives way to the page's own.
  EXPECT_EQ(modelos.renderiza("p.html", {{"demo", true}, {"email", "<e>"}}),
            "<title>A &amp; B</title>[demo]&lt;e&gt;\n<body>&lt;e&gt;</body>");
  // With demo false its section vanishes, and a null value renders as nothing.
  EXPECT_EQ(modelos.renderiza("p.html", {{"demo", false}, {"email", nullptr}}),
            "<title>A &amp; B</title>\n<body></body>");
  // The head was rendered twice before, yet its removal is noticed: a page that asks for it fails
  // instead of using the earlier text.
  std::filesystem::remove(pasta / "templates/cabecalho.html");
  EXPECT_THROW(modelos.renderiza("p.html", {{"demo", false}}), std::runtime_error);
}
