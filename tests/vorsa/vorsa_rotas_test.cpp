/*
 * Checks the settings reader and the route table of the server, from the text of an ini to the
 * answers a client receives. The settings are read from ini text and compared field by field, and
 * the route rules are also checked as plain data, without a server. The other tests build a server
 * over a short ini and send it requests through pede, comparing status, headers and body. Requests
 * in one test share that server's rate counts, so their number, order and sending address matter:
 * an extra request can turn a later expected answer into 429. Tests that touch user files give the
 * server a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "apoio/cliente_http.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/servidor_rotas.hpp"
#include "config/console.hpp"
#include "config/ini.hpp"
#include "http/modelos.hpp"
#include "http/servidor.hpp"
#include "vorsa.hpp"
#include "web/arquivos_usuario.hpp"

namespace {

// The route table of the server over a given configuration.
struct Servidor : apoio::ServidorRotas {
  // The lambda holds the constructor's parameters by reference, so the base has to run it before
  // this constructor returns; kept for later, it would read references that are gone.
  explicit Servidor(const std::string& ini, const std::string& pastaArquivos = "arquivos")
      : apoio::ServidorRotas(
            [&](vorsa::Contexto& c) { c.definicoes = apoio::definicoesDe(ini, pastaArquivos); }) {}
};

}  // namespace

// Reads one configuration in two stages, first with empty sections to see the defaults, then with
// a second text laid over it. Fields absent from the second text must keep their defaults.
TEST(Definicoes, ReadTheirKeysWithDefaults) {
  vorsa_config::Ini config;
  config.leTexto("[LOGIN]\n[ETC]\n[INICIO]\n[API]\n[BASE]\n[RFB]\n", "vorsa.ini");
  vorsa::Definicoes d = vorsa::leDefinicoes(config, "arquivos", "/programa");
  EXPECT_EQ(d.base, "/vorsa/");
  EXPECT_EQ(d.limiter_padrao, "20/minute");
  EXPECT_EQ(d.limiter_dados, "20/minute");
  EXPECT_EQ(d.limiter_google, "4/minute");
  EXPECT_EQ(d.limiter_arquivos, "2/minute");
  EXPECT_EQ(d.api_key_validas, std::vector<std::string>{""});
  EXPECT_FALSE(d.email.has_value());
  EXPECT_EQ(d.ggeocode_max, 15);
  // A relative folder is joined to the program folder given as the last argument. The absolute
  // /abs/arq further down must come back unchanged.
  EXPECT_EQ(d.local_file_dir, "/programa/arquivos");
  EXPECT_EQ(d.local_file_dir_baixar, "/programa/arquivos/arquivos_baixar");
  // Compared as dumped text, so the order of the keys counts as well as their values.
  EXPECT_EQ(d.baseRFB.dump(),
            R"({"anoMes":"","urlBaseArquivosDoMes":"","urlPaginaDownloadMeses":""})");
  EXPECT_EQ(d.tempo_limite_conexao, 30);
  EXPECT_EQ(d.maximo_conexoes, 10000);
  EXPECT_EQ(d.maximo_conexoes_por_endereco, 50);
  EXPECT_DOUBLE_EQ(d.tempo_limite_requisicao, 30.0);  // three times tempo_maximo_consulta

  // The blanks around /consulta/, k1 and k2 are part of the test: the values must come out
  // trimmed.
  config.leTexto(
      "[LOGIN]\nsubdomain =  /consulta/ \nemail = a@b.c\n[ETC]\nlimiter_padrao = 7/minute\n"
      "geocode_max = 3\nbusca_chaves = 1\ntempo_maximo_consulta = 2.5\n"
      "maximo_conexoes_por_endereco = 0\n[API]\napi_keys =  k1 , k2,\n",
      "sobre.ini");
  d = vorsa::leDefinicoes(config, "/abs/arq", "/programa");
  // The request limit follows tempo_maximo_consulta when it has no key of its own: 3 x 2.5 = 7.5,
  // as the default of 30.0 comes from 10.
  EXPECT_DOUBLE_EQ(d.tempo_limite_requisicao, 7.5);
  // Zero is a valid value for the limit per address and reaches LimitesConexao as 0, while zero
  // for maximo_conexoes is among the refused texts below.
  EXPECT_EQ(d.maximo_conexoes_por_endereco, 0);
  http::LimitesConexao l = vorsa::limitesConexao(d);
  // The second text names neither tempo_limite_conexao nor maximo_conexoes, so 30 and 10000 are
  // the defaults carried through the conversion to unsigned.
  EXPECT_EQ(l.tempoLimite, 30u);
  EXPECT_EQ(l.maximo, 10000u);
  EXPECT_EQ(l.porEndereco, 0u);
  EXPECT_EQ(d.base, "/consulta/");
  EXPECT_EQ(d.limiter_dados, "7/minute");  // follows limiter_padrao
  EXPECT_EQ(d.email, "a@b.c");
  EXPECT_EQ(d.ggeocode_max, 3);
  EXPECT_TRUE(d.bConsultaChaves);
  EXPECT_EQ(d.api_key_validas, (std::vector<std::string>{"k1", "k2", ""}));
  EXPECT_EQ(d.local_file_dir, "/abs/arq");

  // Every text here has a single bad value: a limit that is no rate, a base path without slashes,
  // a count that is no number, or a number out of range. The nan case needs its own check in the
  // reader, because any ordered comparison with nan is false and a plain test for zero or less
  // would let it through.
  for (const char* ruim :
       {"[ETC]\nlimiter_dados = muitos\n", "[LOGIN]\nsubdomain = consulta\n",
        "[ETC]\ngeocode_max = x\n", "[ETC]\ntempo_limite_conexao = 0\n",
        "[ETC]\nmaximo_conexoes = 0\n", "[ETC]\nmaximo_conexoes_por_endereco = -1\n",
        "[ETC]\ntempo_limite_requisicao = 0\n", "[ETC]\ntempo_limite_requisicao = nan\n"}) {
    // Each bad text goes over a fresh copy of the valid configuration. With one shared object the
    // first bad limiter_dados would stay in place and make the later cases throw whatever their
    // own value was.
    vorsa_config::Ini c = config;
    c.leTexto(ruim, "ruim.ini");
    EXPECT_THROW(vorsa::leDefinicoes(c, "arquivos", "/p"), vorsa_config::ErroIni) << ruim;
  }
  // Of these three calls only 5000 with the flag set is moved, to 5100. Another port, or the flag
  // unset, leaves the number as given.
  EXPECT_EQ(vorsa::portaEfetiva(5000, true), 5100);
  EXPECT_EQ(vorsa::portaEfetiva(5001, true), 5001);
  EXPECT_EQ(vorsa::portaEfetiva(5000, false), 5000);
  EXPECT_EQ(
      vorsa::gp().dump(),
      R"({"camadaMaxima":10,"itensFlag":["situacao_fiscal","pep","ceis","cepim","cnep","acordo_leniência","ceaf","pgfn-fgts","pgfn-sida","pgfn-prev","servidor_siape"]})");
}

TEST(RotasDoServidor, RootRedirectsToTheBasePath) {
  for (const char* base : {"/vorsa/", "/consulta/"}) {
    Servidor s(std::string("[LOGIN]\nsubdomain = ") + base + "\n");
    auto r = pede(s.porta(), "/");
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.cabecalhos["location"], base);
  }
  // Without demo mode the routes exist under the configured base alone, so the same path answers
  // 200 under /consulta/ and 404 under /vorsa/.
  Servidor s("[LOGIN]\nsubdomain = /consulta/\n");
  EXPECT_EQ(pede(s.porta(), "/consulta/caminho_base_cnpj").status, 200);
  EXPECT_EQ(pede(s.porta(), "/vorsa/caminho_base_cnpj").status, 404);
  EXPECT_EQ(pede(s.porta(), "/vorsa/").status, 404);
}

// The old /vorsa/ addresses redirect when two conditions hold together: demo is on and the base
// path is not /vorsa/ itself. The demo server meets both; the two servers after the loop each lack
// one.
TEST(RotasDoServidor, LegacyRedirectsOnlyInDemoModeWithAnotherBase) {
  Servidor demo("[LOGIN]\nsubdomain = /demo/\n[INICIO]\ndemo = 1\n");
  struct Caso {
    const char* de;
    const char* para;
    const char* origem;  // the two download patterns share a 1/second count
  };
  // Two rewrites are more than a change of prefix: aviso becomes pag/vorsa_aviso.html, and
  // baixar_arquivo gains pag/ in front. The %20 must stay encoded in the Location header. The last
  // row comes from another address because the row before it has just used the shared download
  // count.
  const Caso casos[] = {
      {"/vorsa/", "/demo/", ""},
      {"/vorsa/aviso", "/demo/pag/vorsa_aviso.html", ""},
      {"/vorsa/pag/sobre.html", "/demo/pag/sobre.html", ""},
      {"/vorsa/pag/a%20b", "/demo/pag/a%20b", ""},
      {"/vorsa/baixar_arquivo/x.pdf", "/demo/pag/baixar_arquivo/x.pdf", ""},
      {"/vorsa/pag/baixar_arquivo/x.pdf", "/demo/pag/baixar_arquivo/x.pdf", "127.0.0.2"},
  };
  for (const Caso& c : casos) {
    PedidoHttp q;
    q.caminho = c.de;
    q.origem = c.origem;
    auto r = pede(demo.porta(), q);
    EXPECT_EQ(r.status, 302) << c.de;
    EXPECT_EQ(r.cabecalhos["location"], c.para) << c.de;
  }
  // Here the base differs but demo is off; in the next server demo is on but the base is the
  // default one.
  Servidor semDemo("[LOGIN]\nsubdomain = /demo/\n");
  Servidor baseNormal("[INICIO]\ndemo = 1\n");
  for (const char* c : {"/vorsa/aviso", "/vorsa/pag/sobre", "/vorsa/baixar_arquivo/x.pdf"}) {
    EXPECT_EQ(pede(semDemo.porta(), c).status, 404) << c;
  }
  // With the default base path, /vorsa/aviso is no route.
  EXPECT_EQ(pede(baseNormal.porta(), "/vorsa/aviso").status, 404);
  // Under the default base path this is the download route itself.
  EXPECT_EQ(pede(baseNormal.porta(), "/vorsa/baixar_arquivo/x.pdf").status, 400);
  EXPECT_EQ(pede(semDemo.porta(), "/vorsa/").status, 404);
}

TEST(RotasDoServidor, LegacyRedirectsAreRateLimited) {
  Servidor demo("[LOGIN]\nsubdomain = /demo/\n[INICIO]\ndemo = 1\n");
  // Five requests pass and the next is refused, while a different address still gets its redirect,
  // so the count belongs to the address and not to the route as a whole.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pede(demo.porta(), "/vorsa/aviso").status, 302);
  }
  EXPECT_EQ(pede(demo.porta(), "/vorsa/aviso").status, 429);
  PedidoHttp outro;
  outro.caminho = "/vorsa/aviso";
  outro.origem = "127.0.0.2";
  EXPECT_EQ(pede(demo.porta(), outro).status, 302);
}

TEST(RotasDoServidor, UpdatePathDocumentComesTrimmedFromRfb) {
  Servidor s(
      "[RFB]\nanoMes =  2025-03 \nurlBaseArquivosDoMes = https://x/2025-03/ \n"
      "urlPaginaDownloadMeses = https://x/\n");
  auto r = pede(s.porta(), "/vorsa/caminho_base_cnpj");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cabecalhos["content-type"], "application/json; charset=utf-8");
  EXPECT_EQ(
      r.corpo,
      R"({"anoMes":"2025-03","urlBaseArquivosDoMes":"https://x/2025-03/","urlPaginaDownloadMeses":"https://x/"})");
  // One request per second from one address.
  EXPECT_EQ(pede(s.porta(), "/vorsa/caminho_base_cnpj").status, 429);
  // The address has just been refused with 429 for this path, yet a POST gets 405: the wrong
  // method is reported in place of the spent count.
  PedidoHttp post;
  post.metodo = "POST";
  post.caminho = "/vorsa/caminho_base_cnpj";
  EXPECT_EQ(pede(s.porta(), post).status, 405);
}

// The page limit is five requests a minute for an address, so the requests are shared out with
// care. The default address asks for sobre twice and then three more pages, which makes five, and
// its request for ajuda is the sixth.
TEST(RotasDoServidor, InformationPagesRenderOnlyTheFiveNames) {
  Servidor s("[LOGIN]\nemail = contato@exemplo.org\n");
  auto sobre = pede(s.porta(), "/vorsa/pag/sobre.html");
  EXPECT_EQ(sobre.status, 200);
  EXPECT_EQ(sobre.cabecalhos["content-type"], "text/html; charset=utf-8");
  EXPECT_NE(sobre.corpo.find("contato@exemplo.org"), std::string::npos);
  EXPECT_EQ(sobre.corpo.find("demonstração"), std::string::npos);
  // The name works with and without .html and gives the same page.
  EXPECT_EQ(pede(s.porta(), "/vorsa/pag/sobre").corpo, sobre.corpo);
  for (const char* p : {"vorsa_aviso", "adquirir", "aplicativo.html"}) {
    EXPECT_EQ(pede(s.porta(), std::string("/vorsa/pag/") + p).status, 200) << p;
  }
  // Further names: 401; the filter keeps names from leaving the folder.
  PedidoHttp outra;
  // The four refused names and the folder case after them make five requests from this address,
  // which stays within the limit. The final ajuda request therefore needs a third address.
  outra.origem = "127.0.0.2";
  // In sobre.html.html one suffix is removed and the rest, sobre.html, is no page name. %2E%2E is
  // an encoded "..".
  for (const char* p : {"outra", "sobre.html.html", "vorsa_template.html", "%2E%2E"}) {
    outra.caminho = std::string("/vorsa/pag/") + p;
    auto r = pede(s.porta(), outra);
    EXPECT_EQ(r.status, 401) << p;
    EXPECT_EQ(r.corpo, "Página inexistente") << p;
  }
  // The filter drops the folder part of a name.
  outra.caminho = "/vorsa/pag/..%2Fsobre";
  EXPECT_EQ(pede(s.porta(), outra).corpo, sobre.corpo);
  // The sixth request of one address within a minute is refused.
  auto sexta = pede(s.porta(), "/vorsa/pag/ajuda");
  EXPECT_EQ(sexta.status, 429);
  outra.caminho = "/vorsa/pag/ajuda";
  outra.origem = "127.0.0.3";
  EXPECT_EQ(pede(s.porta(), outra).status, 200);
}

// Requests each of the five pages as a desktop and as a mobile client, and checks that the shared
// head comes first and that the title appears in both the head and the heading.
TEST(RotasDoServidor, InformationPagesOpenWithTheSharedHeadAndTheirTitle) {
  Servidor s("[LOGIN]\n");
  struct Caso {
    const char* pagina;
    const char* titulo;
  };
  const Caso casos[] = {{"sobre", "Sobre"},
                        {"vorsa_aviso", "Aviso"},
                        {"adquirir", "Obter a aplicação"},
                        {"aplicativo", "Aplicativo"},
                        {"ajuda", "Ajuda"}};
  int cliente = 10;
  for (const Caso& c : casos) {
    for (bool movel : {false, true}) {
      PedidoHttp p;
      p.caminho = std::string("/vorsa/pag/") + c.pagina;
      p.origem = "127.0.0." + std::to_string(cliente++);
      if (movel) {
        p.cabecalhos = {"User-Agent: Mozilla/5.0 (Linux; Android 13) Mobile"};
      }
      auto r = pede(s.porta(), p);
      ASSERT_EQ(r.status, 200) << c.pagina;
      // rfind with position 0 tests for a prefix: it can match at the start or not at all, so
      // nothing may precede the doctype.
      EXPECT_EQ(r.corpo.rfind("<!doctype html>\n<html lang=\"pt-br\">\n<head>\n", 0), 0u)
          << c.pagina;
      // Joining the title and the style tag in one search text also fixes that they are adjacent,
      // not merely both present.
      EXPECT_NE(r.corpo.find(std::string("<title>") + c.titulo + "</title>\n<style>"),
                std::string::npos)
          << c.pagina;
      EXPECT_NE(r.corpo.find(std::string("</head>\n<body>\n<h1>") + c.titulo + "</h1>"),
                std::string::npos)
          << c.pagina;
      // Compares two booleans, so the larger font must be present for the mobile client and absent
      // for the other.
      EXPECT_EQ(r.corpo.find("body { font-size: 1.2em; margin: 1em; }") != std::string::npos, movel)
          << c.pagina;
    }
  }
}

TEST(RotasDoServidor, DemoModeReachesTheWarningPageThroughTheLegacyPath) {
  Servidor demo("[LOGIN]\nsubdomain = /demo/\n[INICIO]\ndemo = 1\n");
  auto r = pede(demo.porta(), "/vorsa/aviso");
  ASSERT_EQ(r.status, 302);
  // The redirect is followed by hand, using the Location header as the next path, which proves
  // that its target really exists under /demo/.
  auto pagina = pede(demo.porta(), r.cabecalhos["location"]);
  EXPECT_EQ(pagina.status, 200);
  EXPECT_NE(pagina.corpo.find("<title>Aviso</title>"), std::string::npos);
  EXPECT_NE(pagina.corpo.find("demonstração"), std::string::npos);
  PedidoHttp movel;
  movel.caminho = "/demo/pag/sobre";
  // This User-Agent lacks the word Mobile used in the test above; Android is enough to get the
  // mobile style.
  movel.cabecalhos = {"User-Agent: Mozilla/5.0 (Linux; Android 13)"};
  EXPECT_NE(pede(demo.porta(), movel).corpo.find("font-size: 1.2em"), std::string::npos);
}

namespace {

// Builds a request in one expression. An empty origem leaves the client at its default address,
// which the tests below use as the local user; headers are added by the caller afterwards.
PedidoHttp pedido(std::string metodo, std::string caminho, std::string origem = "",
                  std::string corpo = "") {
  PedidoHttp p;
  p.metodo = std::move(metodo);
  p.caminho = std::move(caminho);
  p.origem = std::move(origem);
  p.corpo = std::move(corpo);
  return p;
}

}  // namespace

// Tries to read and delete a file one level above the user folder, using several encodings of the
// path. Names are reduced to their last part, so ../segredo.json is looked up as
// arquivos/segredo.json, which does not exist, and the answer is 400.
TEST(RotasDoServidor, UserFilesStayInTheirFolderWhateverThePathSays) {
  // Declared before the server so that it is destroyed after it: the folder still exists while the
  // server shuts down.
  apoio::PastaTemporaria pasta;
  pasta.escreve("segredo.json", R"({"segredo":1})");
  pasta.escreve("arquivos/dentro.json", R"({"dentro":1})");
  Servidor s("[ETC]\nlimiter_padrao = 1000/minute\n", pasta / "arquivos");
  // The absolute path of the outside file with its slashes encoded, so that it travels as one path
  // segment instead of being split by the router.
  std::string codificado;
  for (char ch : pasta.arquivo("segredo.json")) {
    codificado += ch == '/' ? std::string("%2F") : std::string(1, ch);
  }
  for (const std::string& segmento :
       {std::string("..%2Fsegredo.json"), std::string("%2e%2e%2fsegredo"),
        std::string("..%5Csegredo.json"), std::string("%2E%2E%5C%2E%2E%5Csegredo.json"),
        codificado}) {
    // DELETE is tried as well because it removes the file it serves. The last check of the test,
    // that segredo.json still exists, covers that side.
    for (const char* metodo : {"GET", "DELETE"}) {
      auto r = pede(s.porta(), pedido(metodo, "/vorsa/arquivos_json/" + segmento));
      EXPECT_EQ(r.status, 400) << metodo << " " << segmento;
      EXPECT_EQ(r.corpo, "Arquivo não localizado") << metodo << " " << segmento;
    }
  }
  // Decodes to ../../dentro and still finds arquivos/dentro.json: the folders are dropped and
  // .json is added.
  EXPECT_EQ(pede(s.porta(), "/vorsa/arquivos_json/..%2F..%2Fdentro").corpo, R"({"dentro":1})");
  // A save under a name with folders lands inside the folder.
  auto salvo = pede(s.porta(),
                    pedido("POST", "/vorsa/arquivos_json_upload/..%2F..%2Ffora", "", R"({"a":1})"));
  EXPECT_EQ(salvo.corpo, R"({"nomeArquivoServidor":"fora.json"})");
  EXPECT_TRUE(std::filesystem::exists(pasta / "arquivos/fora.json"));
  EXPECT_FALSE(std::filesystem::exists(pasta / "fora.json"));
  EXPECT_TRUE(std::filesystem::exists(pasta / "segredo.json"));
}

// The local user saves under the plain name, while another address gets a name with a token in it.
// The table then shows what each may do with the two files.
TEST(RotasDoServidor, AnotherClientNeedsTheTokenOfItsFile) {
  apoio::PastaTemporaria pasta;
  Servidor s("[ETC]\nlimiter_padrao = 1000/minute\n", pasta / "arquivos");
  const std::string base = "/vorsa/";
  ASSERT_EQ(
      pede(s.porta(), pedido("POST", base + "arquivos_json_upload/grafo", "", R"({"de":"local"})"))
          .corpo,
      R"({"nomeArquivoServidor":"grafo.json"})");

  // Same requested name as the local save, but the reply carries a different one, so the two files
  // do not collide.
  auto remoto = pede(s.porta(), pedido("POST", base + "arquivos_json_upload/grafo", "127.0.0.2",
                                       R"({"de":"remoto"})"));
  std::string nome = http::json::parse(remoto.corpo).value("nomeArquivoServidor", "");
  // Fatal on failure, because nome is built into the paths and expected answers of the cases
  // below.
  ASSERT_TRUE(arquivos::nomeFormaToken(nome)) << remoto.corpo;
  // The body was sent without a space after the colon and comes back with one: a save stores the
  // JSON written anew, not the bytes received.
  EXPECT_EQ(pede(s.porta(), base + "arquivos_json/" + nome).corpo, R"({"de": "remoto"})");

  struct Caso {
    std::string metodo, caminho, origem, corpo;
    std::vector<std::string> cabecalhos;
    long status;
    std::string resposta;
  };
  // A refused overwrite answers 200 with this message, so the status alone does not reveal the
  // refusal and the body has to be compared.
  const std::string recusaReescrita =
      R"({"mensagem":"O arquivo grafo.json não foi encontrado no servidor."})";
  // The rows run in order against one server. The last three depend on it: the overwrite stores v
  // = 2, the DELETE returns that content and removes the file, and the GET then finds nothing.
  const Caso casos[] = {
      // Another address may neither overwrite nor delete a name without token.
      {"POST",
       "arquivos_json_upload/grafo.json?reescreve=S",
       "127.0.0.2",
       "{}",
       {},
       200,
       recusaReescrita},
      {"DELETE",
       "arquivos_json/grafo.json",
       "127.0.0.2",
       "",
       {},
       400,
       "Solicitação não autorizada"},
      // Nor may a page of another site, even in the local user's browser.
      {"POST",
       "arquivos_json_upload/grafo.json?reescreve=S",
       "",
       "{}",
       {"Origin: http://malicioso.example"},
       200,
       recusaReescrita},
      {"DELETE",
       "arquivos_json/grafo.json",
       "",
       "",
       {"Origin: http://malicioso.example"},
       400,
       "Solicitação não autorizada"},
      // With the token, the other address overwrites and then consumes its file.
      {"POST",
       "arquivos_json_upload/" + nome + "?reescreve=S",
       "127.0.0.2",
       R"({"v":2})",
       {},
       200,
       R"({"nomeArquivoServidor":")" + nome + R"("})"},
      {"DELETE", "arquivos_json/" + nome, "127.0.0.2", "", {}, 200, R"({"v": 2})"},
      {"GET", "arquivos_json/" + nome, "127.0.0.2", "", {}, 400, "Arquivo não localizado"},
  };
  for (const Caso& c : casos) {
    PedidoHttp p = pedido(c.metodo, base + c.caminho, c.origem, c.corpo);
    p.cabecalhos = c.cabecalhos;
    if (c.metodo == "POST") {
      p.cabecalhos.push_back("Content-Type: application/json");
    }
    auto r = pede(s.porta(), p);
    EXPECT_EQ(r.status, c.status) << c.metodo << " " << c.caminho << " " << c.origem;
    EXPECT_EQ(r.corpo, c.resposta) << c.metodo << " " << c.caminho << " " << c.origem;
  }
  // The two refused overwrites and two refused deletes must have left the local user's file with
  // its first content.
  EXPECT_EQ(pede(s.porta(), base + "arquivos_json/grafo").corpo, R"({"de": "local"})");
}

// Sends each handler one request more than its limit and expects 429 on that last one alone, then
// checks that a fresh address is not refused.
TEST(RotasDoServidor, PageAndUserFileRoutesCountPerHandlerAndAddress) {
  apoio::PastaTemporaria pasta;
  pasta.escreve("arquivos/g.json", "{}");
  pasta.escreve("arquivos/arquivos_baixar/b.pdf", "PDF");
  Servidor s("[ETC]\nlimiter_padrao = 3/minute\n", pasta / "arquivos");
  struct Caso {
    std::vector<std::string> caminhos;  // patterns of one handler share a count
    std::string metodo, corpo;
    int permitidos;
  };
  // In the first row the four requests go to paths 0, 1, 2 and 0 again, and the fourth is refused
  // although no path was asked three times. In the last row the second request uses the other
  // download path and is refused already, since that handler allows one despite limiter_padrao
  // being 3/minute.
  const Caso casos[] = {
      {{"/vorsa/", "/vorsa/grafico/1/x", "/vorsa/grafico_no_servidor/g"}, "GET", "", 3},
      {{"/vorsa/arquivos_json/g"}, "GET", "", 3},
      {{"/vorsa/arquivos_json_upload/n"}, "POST", "{}", 3},
      {{"/vorsa/arquivo_upload/"}, "POST", "", 3},
      {{"/vorsa/abrir_arquivo"}, "POST", R"(["g.json"])", 3},
      {{"/vorsa/baixar_arquivo/b.pdf", "/vorsa/pag/baixar_arquivo/b.pdf"}, "GET", "", 1},
  };
  int cliente = 20;
  console::Captura captura;
  for (const Caso& c : casos) {
    std::string origem = "127.0.0." + std::to_string(cliente++);
    for (int i = 0; i <= c.permitidos; ++i) {
      auto r =
          pede(s.porta(), pedido(c.metodo, c.caminhos[i % c.caminhos.size()], origem, c.corpo));
      // Whether the limiter refused is the whole question here; the handler may answer with any
      // other status, including an error of its own.
      EXPECT_EQ(r.status == 429, i == c.permitidos)
          << c.caminhos[0] << " #" << i << " " << r.status;
    }
    // Another address keeps its own count.
    auto outro = pede(s.porta(), pedido(c.metodo, c.caminhos[0],
                                        "127.0.0." + std::to_string(cliente++), c.corpo));
    EXPECT_NE(outro.status, 429) << c.caminhos[0];
  }
}

namespace {

// The access rules of the route table, row by row: which routes refuse in
// demonstration mode, which check something of their own before the lock,
// which serve the local user only, which run under the lock, and which read
// a form (no other route parses one).
TEST(TabelaDeRotas, CadaRotaDizSuasRegras) {
  vorsa::Contexto ctx(std::string(VORSA_SOURCE_DIR) + "/vorsa");
  ctx.definicoes = apoio::definicoesDe("[API]\napi_cnpj = 1\napi_caminhos = 1\n");
  // The rows below fill these fields by position, so reordering the members would silently change
  // the meaning of the whole table.
  struct Regras {
    bool demo, antes, local, trava, formulario;
  };
  const std::map<std::string, Regras> esperadas = {
      {"serve_html_pagina", {false, false, false, false, true}},
      {"serve_abrirArquivoLocal", {false, true, true, false, false}},
      {"serve_arquivos_json_upload", {true, false, false, false, false}},
      {"serve_arquivos_upload", {true, true, true, false, true}},
      {"serve_arquivos_json", {false, false, false, false, false}},
      {"baixar_arquivo_r", {false, false, false, false, false}},
      {"serve_vorsa1", {false, false, false, false, false}},
      {"serve_envia_json_acao", {false, false, true, false, false}},
      {"serve_dadosEmArquivo", {true, false, false, true, true}},
      {"serve_mapa", {false, false, false, false, true}},
      {"serve_pagina_r", {false, false, false, false, false}},
      {"serve_dados_publicos_disponivel", {false, false, false, false, false}},
      {"serve_vorsa_json_cnpj", {false, true, false, true, false}},
      {"serve_vorsa_json_links", {false, true, false, true, false}},
      {"serve_dados_detalhes", {false, false, false, true, false}},
      {"serve_dados_html", {false, false, false, true, false}},
      {"serve_dados_api", {false, false, false, true, false}},
      {"serve_api_caminhos", {false, true, false, true, false}},
      {"serve_arquivos_json_upload_para_base", {false, false, true, false, false}},
      {"serve_caminho_atualizar_base", {false, false, false, false, false}},
  };
  std::set<std::string> vistas;
  // Several rows may carry the same grupo; every one of them has to match the single entry
  // expected for it.
  for (const vorsa::LinhaRota& l : vorsa::tabelaRotas(ctx)) {
    vistas.insert(l.grupo);
    auto e = esperadas.find(l.grupo);
    ASSERT_NE(e, esperadas.end()) << l.grupo;
    // Tests whether a rule is present in the row, without running it. The demo refusal is part of
    // the row even with demo off; paraRota decides whether it takes effect.
    EXPECT_EQ(l.recusaDemo.has_value(), e->second.demo) << l.grupo;
    EXPECT_EQ(static_cast<bool>(l.antesDaTrava), e->second.antes) << l.grupo;
    EXPECT_EQ(static_cast<bool>(l.recusaNaoLocal), e->second.local) << l.grupo;
    EXPECT_EQ(l.trava == http::Trava::sim, e->second.trava) << l.grupo;
    EXPECT_EQ(l.formulario == http::Formulario::sim, e->second.formulario) << l.grupo;
  }
  // Each group seen was found in the map, so equal sizes mean the two sets are the same and no
  // expected route is missing from the table.
  EXPECT_EQ(vistas.size(), esperadas.size());
}

// The checks of a row run in the order demonstration refusal, own check,
// local-user test, whatever order they are written in.
TEST(TabelaDeRotas, VerificacoesNaOrdemDaTabela) {
  // Records which callbacks ran and in what order. The callbacks hold it by reference, so it must
  // outlive the row and the routes made from it.
  std::vector<std::string> ordem;
  vorsa::LinhaRota l{.padroes = {"x"},
                     .metodos = {"POST"},
                     .grupo = "x",
                     .limite = "",
                     .manipulador = [](const http::Requisicao&) { return http::Resposta{}; }};
  l.recusaDemo = http::Resposta::texto("demo", 401);
  // An empty result lets the request go on to the next check; a response would end it there.
  l.antesDaTrava = [&](const http::Requisicao&) -> std::optional<http::Resposta> {
    ordem.push_back("antes");
    return std::nullopt;
  };
  l.recusaNaoLocal = [&](const http::Requisicao&) {
    ordem.push_back("local");
    return http::Resposta::texto("local", 200);
  };
  http::Requisicao outro;
  outro.enderecoRemoto = "127.0.0.2";
  http::Rota emDemo = vorsa::paraRota(l, true);
  // Fatal on failure, since the lines below index into the list.
  ASSERT_EQ(emDemo.verificacoes.size(), 3u);
  EXPECT_EQ(emDemo.verificacoes[0](outro)->corpo, "demo");
  // Without demo mode the refusal is left out and the other two move up, so index 0 is the row's
  // own check and index 1 the local-user test.
  http::Rota normal = vorsa::paraRota(l, false);
  ASSERT_EQ(normal.verificacoes.size(), 2u);
  EXPECT_FALSE(normal.verificacoes[0](outro));
  EXPECT_EQ(normal.verificacoes[1](outro)->corpo, "local");
  // Only the first check of emDemo was called, and it is a fixed response, so these two entries
  // come from the calls on normal.
  EXPECT_EQ(ordem, (std::vector<std::string>{"antes", "local"}));
  http::Requisicao local;
  local.enderecoRemoto = "127.0.0.1";
  EXPECT_FALSE(normal.verificacoes[1](local));

  // A row that reads a form: the demonstration refusal before the form is
  // parsed, the others after it (they may read it).
  l.formulario = http::Formulario::sim;
  // The same three checks are now split over two lists, one before parsing and two after. A demo
  // server thus refuses without reading the form.
  http::Rota comFormulario = vorsa::paraRota(l, true);
  EXPECT_EQ(comFormulario.formulario, http::Formulario::sim);
  ASSERT_EQ(comFormulario.verificacoes.size(), 1u);
  EXPECT_EQ(comFormulario.verificacoes[0](outro)->corpo, "demo");
  ASSERT_EQ(comFormulario.verificacoesDoFormulario.size(), 2u);
  EXPECT_EQ(comFormulario.verificacoesDoFormulario[1](outro)->corpo, "local");
}

}  // namespace
