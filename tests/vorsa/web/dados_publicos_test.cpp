// The public-data check against a stand-in listing page of the file server:
// the month in use, the newest month published, and every failure answered
// with one message; the route as the table serves it.
#include "web/dados_publicos.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "apoio/bases_teste.hpp"
#include "apoio/cliente_http.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/servidor_falso.hpp"
#include "apoio/servidor_rotas.hpp"
#include "config/console.hpp"
#include "vorsa.hpp"

namespace {

using vorsa_sqlite_cnpj::ReferenciaBase;

// The fake server answers this path alone and the expected "url" values are built from it, so a
// check that asks for any other path gets a 404 and its test fails.
const std::string kCaminho = "/cnpj/dados_abertos_cnpj/";

// The listing as the file server writes it: a parent link and month folders.
std::string listagem(const std::vector<std::string>& alvos) {
  std::string h =
      "<!DOCTYPE html><html><head><title>Index of /cnpj/dados_abertos_cnpj</title></head><body>"
      "<h1>Index of /cnpj/dados_abertos_cnpj</h1><table>";
  for (const std::string& a : alvos) {
    // Each target serves as both href and link text, as in a real index. The fixed date beside it
    // is the same in every row, so it cannot tell the newest month; only the target can.
    h += "<tr><td><a href=\"" + a + "\">" + a + "</a></td><td>2025-04-13 10:20</td></tr>";
  }
  return h + "</table></body></html>";
}

RespostaFalsa pagina(unsigned status, std::string corpo) {
  RespostaFalsa r;
  r.status = status;
  r.tipo = "text/html";
  r.corpo = std::move(corpo);
  return r;
}

// The count comes first in ReferenciaBase, so the arguments are swapped here. The date is kept
// both bare, as the code parses it, and inside the text "CNPJ (...)".
ReferenciaBase referencia(const std::string& data, int64_t qtde) {
  return {qtde, data, "CNPJ (" + data + ")"};
}

// Each test calls serve() first, which starts a server and points `cfg` at it, then sets
// cfg.referencia, then calls pede(). The expected failure text comes from falha(), which reads
// `cfg` as it stands at that moment.
class DadosPublicos : public ::testing::Test {
 protected:
  void SetUp() override {
    // The client must reach the loopback server directly even when the machine has a proxy set.
    // Both spellings are set because programs differ in which one they read, and the last argument
    // overwrites a value already there.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
  }
  // Serves `r` as the listing.
  void serve(RespostaFalsa r) {
    // The reply is captured by value because the handler runs later, after serve() has returned
    // and its parameter is gone. Replacing the server also starts a new list of requests, which is
    // what lets a test expect exactly one request per case.
    servidor = std::make_unique<ServidorFalso>([r](const PedidoFalso& p) {
      if (p.caminho != kCaminho) {
        return pagina(404, "não há");
      }
      return r;
    });
    // The base address is known only once the server exists, so the configuration is filled in
    // after it is built.
    cfg.url_servidor_arquivos = servidor->base();
  }
  // The answer's body, and the console lines in `console`.
  std::string pede() {
    // The capture lives only for this call, so `console` holds the lines of the latest answer
    // alone and nothing from an earlier case.
    console::Captura captura;
    http::Resposta r = vorsa::serve_dados_publicos_disponivel(http::Requisicao{}, cfg);
    console = captura.saida();
    // Failures are answered with 200 as well: both kinds of answer pass through here, and only the
    // body and the console tell them apart.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.tipo, "application/json; charset=utf-8");
    return r.corpo;
  }
  std::string falha() const {
    return R"({"mensagem":"Aconteceu algum erro. Não foi possível verificar a página )" +
           cfg.url_servidor_arquivos + kCaminho + "\"}";
  }

  std::unique_ptr<ServidorFalso> servidor;
  vorsa::ConfigDadosPublicos cfg;
  std::string console;
};

TEST_F(DadosPublicos, TheNewestMonthOfTheListingAndTheMonthInUse) {
  struct Caso {
    std::string nome;
    std::vector<std::string> alvos;
    ReferenciaBase ref;
    std::string sendoUsado, disponivel, alvo;
  };
  // The month in use is filled only for a large registry: 60,000,000 rows still give "2025-03"
  // from "15/03/2025", while 1,000,000 give "". In the unsorted page "temp/" would come after
  // "2025-10/" as text, so without the "20" rule it would win. The month is shown without its
  // slash, but the url keeps the link as written, so "2025-02" stays without one.
  const Caso casos[] = {
      {"a full dump",
       {"../", "2025-02/", "2025-03/"},
       referencia("15/03/2025", 62000000),
       "2025-03",
       "2025-03",
       "2025-03/"},
      {"a test database",
       {"../", "2025-02/", "2025-03/"},
       referencia("15/03/2025", 1000000),
       "",
       "2025-03",
       "2025-03/"},
      {"exactly sixty million",
       {"2025-03/"},
       referencia("15/03/2025", 60000000),
       "2025-03",
       "2025-03",
       "2025-03/"},
      // Sorted as text, whatever the order of the page; links without "20"
      // in front do not count.
      {"unsorted",
       {"2025-10/", "2024-12/", "2025-09/", "temp/", "LEIAME.txt", "?C=M;O=A"},
       referencia("10/09/2025", 63512345),
       "2025-09",
       "2025-10",
       "2025-10/"},
      {"a target without a slash",
       {"2025-01/", "2025-02"},
       referencia("01/01/2025", 62000000),
       "2025-01",
       "2025-02",
       "2025-02"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    serve(pagina(200, listagem(c.alvos)));
    cfg.referencia = [ref = c.ref] { return ref; };
    // The whole body is compared as text, so the order of the three keys and the absence of spaces
    // are checked too.
    EXPECT_EQ(pede(), R"({"ano_mes_sendo_usado":")" + c.sendoUsado + R"(","ano_mes_disponivel":")" +
                          c.disponivel + R"(","url":")" + servidor->base() + kCaminho + c.alvo +
                          "\"}");
    EXPECT_EQ(console, "");
    // One lookup must cost one request. The count starts from zero in each turn of the loop
    // because serve() has just built a new server.
    ASSERT_EQ(servidor->pedidos().size(), 1u);
    EXPECT_EQ(servidor->pedidos()[0].metodo, "GET");
  }
}

TEST_F(DadosPublicos, EveryFailureAnswersTheMessageAndPrintsWhy) {
  // Six thousand unclosed elements come before a listing that is otherwise good, so the nesting is
  // the only reason for that case to fail.
  std::string fundo;
  for (int i = 0; i < 6000; ++i) {
    fundo += "<div>";
  }
  struct Caso {
    std::string nome;
    RespostaFalsa listagem;
    ReferenciaBase ref;
    std::string console;  // "" : only its start is checked
  };
  const ReferenciaBase boa = referencia("15/03/2025", 62000000);
  // A good listing is also sent with the 404 and 500 replies. If the status were not looked at
  // before the links, those cases would find "2025-03/" and succeed.
  const std::string meses = listagem({"2025-02/", "2025-03/"});
  // The oversized page is one byte above kMaxListagem, all of it spaces. The last case shows that
  // the reference date is read even when the count is 0: a registry too small to be compared still
  // fails when its date is empty.
  const Caso casos[] = {
      {"no month folder", pagina(200, listagem({"../", "leiame.txt"})), boa,
       "exception:  a página não tem link de pasta de mês (começando com \"20\")\n"},
      {"an empty page", pagina(200, ""), boa, ""},
      {"not found", pagina(404, meses), boa, "exception:  status HTTP 404\n"},
      {"server error", pagina(500, meses), boa, "exception:  status HTTP 500\n"},
      {"nested too deep", pagina(200, fundo + listagem({"2025-03/"})), boa, ""},
      {"too large", pagina(200, std::string(vorsa::kMaxListagem + 1, ' ')), boa, ""},
      {"a date without its day", pagina(200, meses), referencia("03/2025", 62000000),
       "exception:  data de referência sem dia, mês e ano: '03/2025'\n"},
      {"no reference date", pagina(200, meses), referencia("", 62000000), ""},
      {"a small database without a date", pagina(200, meses), referencia("", 0), ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    serve(c.listagem);
    cfg.referencia = [ref = c.ref] { return ref; };
    EXPECT_EQ(pede(), falha());
    if (c.console.empty()) {
      // Searching backwards from position 0 can match only at the very start, so this asks whether
      // the line begins with the prefix; the rest of the text is left open.
      EXPECT_EQ(console.rfind("exception:  ", 0), 0u) << console;
      EXPECT_EQ(console.back(), '\n');
    } else {
      EXPECT_EQ(console, c.console);
    }
  }
}

TEST_F(DadosPublicos, AListingThatCannotBeFetchedInTimeFails) {
  cfg.referencia = [] { return referencia("15/03/2025", 62000000); };
  // Nobody listens on the port of a server that has stopped.
  serve(pagina(200, listagem({"2025-03/"})));
  cfg.url_servidor_arquivos = servidor->base();
  // `cfg` still holds the address of the stopped server, so the request is refused there and
  // falha() still names the same page.
  servidor.reset();
  EXPECT_EQ(pede(), falha());
  EXPECT_EQ(console.rfind("exception:  ", 0), 0u) << console;

  // A server that does not answer within the time limit.
  RespostaFalsa lenta = pagina(200, listagem({"2025-03/"}));
  lenta.retida = true;
  serve(lenta);
  // The limit is cut to 200 ms so that the held reply runs into it quickly instead of after the
  // default 15 seconds.
  cfg.limite = std::chrono::milliseconds(200);
  EXPECT_EQ(pede(), falha());
  EXPECT_EQ(console.rfind("exception:  ", 0), 0u) << console;
}

TEST(ConfigDadosPublicos, TheFileServerAndTheTimeLimitFromVorsaIni) {
  struct Caso {
    std::string etc;
    std::string url;  // "" : ErroIni with `erro`
    long long ms;
    std::string erro;
  };
  // An empty section gives the defaults, 15000 ms among them. The slashes at the end of the
  // address are dropped, so joining the listing path does not double them, and 2.5 seconds become
  // 2500 ms. The range takes in 600 but not 0 or 601; "nan" is listed because it reads as a number
  // yet lies in no range.
  const Caso casos[] = {
      {"", "https://arquivos.receitafederal.gov.br", 15000, ""},
      {"url_servidor_arquivos =  http://127.0.0.1:8080/// \ntempo_limite_servidor_arquivos = 2.5\n",
       "http://127.0.0.1:8080", 2500, ""},
      {"tempo_limite_servidor_arquivos = 600\n", "https://arquivos.receitafederal.gov.br", 600000,
       ""},
      {"url_servidor_arquivos = ftp://arquivos.exemplo\n", "", 0,
       "vorsa.ini: [ETC] url_servidor_arquivos: use um endereço que comece com http:// ou "
       "https://: 'ftp://arquivos.exemplo'"},
      {"url_servidor_arquivos =\n", "", 0,
       "vorsa.ini: [ETC] url_servidor_arquivos: use um endereço que comece com http:// ou "
       "https://: ''"},
      {"tempo_limite_servidor_arquivos = 0\n", "", 0,
       "vorsa.ini: [ETC] tempo_limite_servidor_arquivos: use um número de segundos maior que 0 "
       "e até 600: '0'"},
      {"tempo_limite_servidor_arquivos = 601\n", "", 0,
       "vorsa.ini: [ETC] tempo_limite_servidor_arquivos: use um número de segundos maior que 0 "
       "e até 600: '601'"},
      {"tempo_limite_servidor_arquivos = nan\n", "", 0,
       "vorsa.ini: [ETC] tempo_limite_servidor_arquivos: use um número de segundos maior que 0 "
       "e até 600: 'nan'"},
      {"tempo_limite_servidor_arquivos = quinze\n", "", 0,
       "vorsa.ini: [ETC] tempo_limite_servidor_arquivos: use um número de segundos maior que 0 "
       "e até 600: 'quinze'"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.etc);
    // A new context for each case keeps the settings of one case from leaking into the next.
    vorsa::Contexto ctx(std::string(VORSA_SOURCE_DIR) + "/vorsa");
    ctx.configuracao.config.leTexto("[ETC]\n" + c.etc, "vorsa.ini");
    try {
      vorsa::ConfigDadosPublicos cfg = vorsa::configDadosPublicosDoServidor(ctx);
      EXPECT_EQ(cfg.url_servidor_arquivos, c.url);
      EXPECT_EQ(cfg.limite.count(), c.ms);
      EXPECT_EQ(vorsa::enderecoListagem(cfg), c.url + "/cnpj/dados_abertos_cnpj/");
    } catch (const vorsa_config::ErroIni& e) {
      // Reached with a case that should have been accepted, this fails and prints the error, since
      // such a case has a non-empty url.
      EXPECT_EQ(c.url, "") << e.what();
      EXPECT_EQ(e.what(), c.erro);
    }
  }
}

// Row 16 of the route table: GET only, the default rate limit of its own,
// no lock, over the configured file server and the registry in use.
TEST(RotaDadosPublicos, AnswersUnderTheBasePath) {
  setenv("no_proxy", "127.0.0.1", 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  ServidorFalso arquivos([](const PedidoFalso& p) {
    return p.caminho == kCaminho ? pagina(200, listagem({"../", "2025-02/", "2025-03/"}))
                                 : pagina(404, "");
  });
  apoio::PastaTemporaria pasta;
  bases_teste::Bases b = bases_teste::comCodigos();
  b.estabelecimentos = {bases_teste::estabelecimento("11222333000181")};
  bases_teste::Caminhos caminhos = bases_teste::escreve(b, pasta.caminho());
  apoio::ServidorRotas s([&](vorsa::Contexto& c) {
    // Two requests a minute are enough to see the limit at work without a long loop.
    c.definicoes = apoio::definicoesDe("[ETC]\nlimiter_padrao = 2/minute\n");
    c.configuracao.config.leTexto("[ETC]\nurl_servidor_arquivos = " + arquivos.base() + "\n",
                                  "vorsa.ini");
    c.motor.configuracao = bases_teste::configuracaoPara(caminhos);
  });
  const std::string caminho = "/vorsa/informacao/dados_publicos_cnpj_disponivel";
  RespostaHttp r = pede(s.porta(), caminho);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cabecalhos["content-type"], "application/json; charset=utf-8");
  // A registry of one establishment is no full dump: its month is not compared.
  EXPECT_EQ(r.corpo, R"({"ano_mes_sendo_usado":"","ano_mes_disponivel":"2025-03","url":")" +
                         arquivos.base() + kCaminho + "2025-03/\"}");
  PedidoHttp post;
  post.metodo = "POST";
  post.caminho = caminho;
  EXPECT_EQ(pede(s.porta(), post).status, 405);
  // This is the second GET that counts. The refused POST took nothing from the limit of two, or
  // this would already be 429; the next GET is the third and is turned away.
  EXPECT_EQ(pede(s.porta(), caminho).status, 200);
  EXPECT_EQ(pede(s.porta(), caminho).status, 429);
  PedidoHttp outro;
  outro.caminho = caminho;
  // The limit is kept per client address, so another loopback address is still served while the
  // first one is blocked.
  outro.origem = "127.0.0.2";
  EXPECT_EQ(pede(s.porta(), outro).status, 200);
  // The main page keeps its own count.
  EXPECT_EQ(pede(s.porta(), "/vorsa/").status, 200);
}

}  // namespace
