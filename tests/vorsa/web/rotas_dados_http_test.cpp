// The value-link, record, lookup-page, API and local-database routes as the
// route table serves them over HTTP: paths, methods, switches, rate limits,
// the lock and the local-user refusals.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apoio/cliente_http.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/registro_teste.hpp"
#include "apoio/servidor_rotas.hpp"
#include "comum/sqlite_db.hpp"
#include "http/aplicacao.hpp"
#include "http/modelos.hpp"
#include "http/servidor.hpp"
#include "vorsa.hpp"

namespace {

using http::json;
using namespace registro;

// The route table on a free port of 127.0.0.1 over the given definitions
// and engine state.
struct Servidor : apoio::ServidorRotas {
  // The callback captures the arguments by reference, so it has to run while they are alive, that
  // is, during construction.
  Servidor(const vorsa::Definicoes& d, const vorsa_sqlite_cnpj::Motor& motor)
      : apoio::ServidorRotas([&](vorsa::Contexto& c) {
          c.definicoes = d;
          c.motor = motor;
        }) {}
  RespostaHttp post(const std::string& caminho, const std::string& corpo,
                    const std::string& origem = "") const {
    return apoio::ServidorRotas::post(caminho, corpo, "application/json", origem);
  }
};

// Both API switches on, one key, no rate limits.
vorsa::Definicoes semLimites() {
  vorsa::Definicoes d;
  d.limiter_padrao = "";
  d.limiter_dados = "";
  d.limiter_arquivos = "";
  d.bApiCnpj = true;
  d.bApiCaminhos = true;
  // The empty entry is there on purpose: a request with an empty api_key must be refused even
  // though the list contains one.
  d.api_key_validas = {"chave-certa", ""};
  return d;
}

// The registry of registro_teste, a value-link database and an empty local
// database.
class RotasDadosHttp : public RegistroTeste {
 protected:
  void SetUp() override {
    RegistroTeste::SetUp();
    links_ = pasta_.arquivo("links.db");
    {
      // The inner block closes this connection before the engine is pointed at the file.
      sqlite::Db db(links_);
      // The value 1500 is what the graph later shows as "contrato: 1,5 mil".
      db.exec(
          "CREATE TABLE links (id1, id2, descricao, valor);"
          "INSERT INTO links VALUES ('PJ_11222333000181', 'ID_CONTRATO', 'contrato', 1500);");
    }
    local_ = pasta_.arquivo("local.db");
    // An empty file is a valid SQLite database without tables. The tables appear with the first
    // store, which linhasLocais has to allow for.
    std::ofstream(local_).close();
    auto c = configuracao();
    c.caminhoDBLinks = links_;
    c.caminhoDBBaseLocal = local_;
    usa(c);
  }
  int64_t linhasLocais() {
    sqlite::Db db(local_);
    // Counting rows of a table that does not exist would be an SQL error, so sqlite_master is
    // asked first and a missing table counts as zero rows.
    if (db.inteiroUnico("SELECT count(*) FROM sqlite_master WHERE name = 'dadosjson'") == 0) {
      return 0;
    }
    return db.inteiroUnico("SELECT count(*) FROM dadosjson");
  }
  apoio::PastaTemporaria pasta_;
  std::string links_;
  std::string local_;
};

// Two groups of one id each, joined by a single link in the test registry. The tests that need an
// accepted request to this route send this body.
const std::string kCaminhos =
    R"({"api_key": "chave-certa", "camada": 2, "criterioCaminhos": "caminhos",
    "grupo": [["PJ_11222333000181"], ["PF_***444777**-JOAO DA SILVA"]]})";

TEST_F(RotasDadosHttp, CadaRotaAtendeNoSeuCaminho) {
  Servidor s(semLimites(), motor());
  // Rows with a status other than 200 check the status alone. GET on api/caminhos is a 400 and not
  // a 405, because the method is routed but the empty body is not JSON. The eight digits 11222333
  // come back as the full number 11222333000181, and a layer of "x" matches no route.
  struct Caso {
    std::string metodo, caminho, corpo;
    int status;
    std::string trecho;  // a piece the answer must hold
  } casos[] = {
      {"GET", "grafojson/links/1/15/0/0/PJ_" + H, "", 200, R"("label":"contrato: 1,5 mil")"},
      {"POST", "grafojson/links/1/15/0/0/x", R"(["PJ_)" + H + "\"]", 200,
       R"("destino":"ID_CONTRATO")"},
      {"GET", "grafojson/links/1/x/0/0/PJ_" + H, "", 404, ""},
      {"GET", "dadosjson/PJ_" + H, "", 200, R"("razao_social":"ALFA COMERCIO LTDA")"},
      {"POST", "dadosjson/x", R"({"idin": "PJ_)" + X + "\"}", 200,
       R"("razao_social":"EXTERIOR TRADING")"},
      {"GET", "dadosjson/PF_x", "", 200, "{}"},
      {"GET", "consulta_cnpj?cnpj=" + H, "", 200, "ALFA COMERCIO LTDA"},
      {"POST", "consulta_cnpj/?cnpj=" + X, "", 200, "EXTERIOR TRADING"},
      {"GET", "api/cnpj/" + H, "", 200, R"("cnpj_formatado":"11.222.333/0001-81")"},
      {"POST", "api/qualquer/11222333", "", 200, R"("cnpj":"11222333000181")"},
      {"POST", "api/caminhos", kCaminhos, 200, R"("origem_destino":[)"},
      {"GET", "api/caminhos", "", 400, ""},
      {"POST", "json_para_base/nota", R"({"no": [], "ligacao": []})", 200, R"({"retorno":"ok"})"},
      // Methods the table does not list.
      {"DELETE", "grafojson/links/1/15/0/0/x", "", 405, ""},
      {"DELETE", "dadosjson/x", "", 405, ""},
      {"DELETE", "consulta_cnpj", "", 405, ""},
      {"DELETE", "api/cnpj/x", "", 405, ""},
      {"DELETE", "api/caminhos", "", 405, ""},
      {"GET", "json_para_base/nota", "", 405, ""},
  };
  for (const auto& c : casos) {
    PedidoHttp p;
    p.metodo = c.metodo;
    p.caminho = c.caminho;
    p.corpo = c.corpo;
    auto r = s.pede(p);
    EXPECT_EQ(r.status, c.status) << c.metodo << " " << c.caminho << ": " << r.corpo;
    if (c.status == 200) {
      // The lookup page is a page; every other answer is JSON.
      const bool pagina = c.caminho.rfind("consulta_cnpj", 0) == 0;
      EXPECT_EQ(r.cabecalhos["content-type"],
                pagina ? "text/html; charset=utf-8" : "application/json; charset=utf-8")
          << c.caminho;
      EXPECT_NE(r.corpo.find(c.trecho), std::string::npos) << c.caminho << ": " << r.corpo;
    }
  }
}

TEST_F(RotasDadosHttp, ApiSoComAChave) {
  Servidor s(semLimites(), motor());
  // The key is missing, empty, wrong, and one character short of the right one. Some rows also
  // lack grupo and still get 401, so the key is judged before the other fields. The last row is
  // not JSON at all, which is a 400 because no key can be read from it.
  struct Caso {
    std::string corpo;
    int status;
    std::string resposta;
  } casos[] = {
      {R"({"camada": 1, "grupo": [], "criterioCaminhos": "caminhos"})", 401, "Chave inválida"},
      {R"({"api_key": "", "camada": 1, "grupo": [], "criterioCaminhos": "caminhos"})", 401,
       "Chave inválida"},
      {R"({"api_key": "chave-errada", "camada": 1})", 401, "Chave inválida"},
      {R"({"api_key": "chave-cert", "camada": 1})", 401, "Chave inválida"},
      {"api_key=chave-certa", 400, "Não encontrou json na requisição"},
  };
  for (const auto& c : casos) {
    auto r = s.post("api/caminhos", c.corpo);
    EXPECT_EQ(r.status, c.status) << c.corpo;
    EXPECT_EQ(r.corpo, c.resposta) << c.corpo;
  }
  // The body is JSON whatever the content type says.
  PedidoHttp comoFormulario;
  comoFormulario.metodo = "POST";
  comoFormulario.caminho = "api/caminhos";
  comoFormulario.corpo = kCaminhos;
  comoFormulario.cabecalhos = {"Content-Type: application/x-www-form-urlencoded"};
  auto r = s.pede(comoFormulario);
  EXPECT_EQ(r.status, 200) << r.corpo;
  json doc = json::parse(r.corpo);
  // The one link between the two groups is listed twice, once from each end.
  EXPECT_EQ(doc["ligacao"].size(), 2u);
}

TEST_F(RotasDadosHttp, ChavesDesligadasNaoTemRota) {
  vorsa::Definicoes d = semLimites();
  d.bApiCnpj = false;
  d.bApiCaminhos = false;
  Servidor s(d, motor());
  // A route that is switched off answers 404, as an unknown path does. The post below gets the
  // same although its key is valid.
  EXPECT_EQ(s.get("api/cnpj/" + H).status, 404);
  EXPECT_EQ(s.post("api/caminhos", kCaminhos).status, 404);
  // Each switch opens its own route only.
  d.bApiCnpj = true;
  Servidor soCnpj(d, motor());
  EXPECT_EQ(soCnpj.get("api/cnpj/" + H).status, 200);
  EXPECT_EQ(soCnpj.post("api/caminhos", kCaminhos).status, 404);
  d.bApiCnpj = false;
  d.bApiCaminhos = true;
  Servidor soCaminhos(d, motor());
  EXPECT_EQ(soCaminhos.get("api/cnpj/" + H).status, 404);
  EXPECT_EQ(soCaminhos.post("api/caminhos", kCaminhos).status, 200);
}

TEST_F(RotasDadosHttp, ChaveErradaNaoEsperaATrava) {
  Servidor s(semLimites(), motor());
  // The test thread plays the other request and keeps the database lock until unlock() below.
  std::unique_lock<http::TravaBanco> presa(s.ctx().gLock);
  // Refused at once although another request holds the database.
  auto errada = s.post("api/caminhos", R"({"api_key": "chave-errada"})");
  EXPECT_EQ(errada.status, 401);
  EXPECT_EQ(errada.corpo, "Chave inválida");
  // A body that cannot be parsed is refused without the lock as well.
  EXPECT_EQ(s.post("api/caminhos", "{").status, 400);
  // The local-database store runs without the lock too.
  EXPECT_EQ(s.post("json_para_base/c", R"({"no": [], "ligacao": []})").corpo,
            R"({"retorno":"ok"})");
  // An accepted key waits for the lock and then answers.
  auto aceita = std::async(std::launch::async, [&s] { return s.post("api/caminhos", kCaminhos); });
  // This has to come before get(): waiting for the answer with the lock still held would block
  // both threads for good.
  presa.unlock();
  auto r = aceita.get();
  EXPECT_EQ(r.status, 200) << r.corpo;
}

TEST_F(RotasDadosHttp, LimitesDeCadaRota) {
  vorsa::Definicoes d = semLimites();
  // The two limits differ so that the number of accepted requests tells which one a route uses: 2
  // for limiter_dados, 3 for limiter_padrao.
  d.limiter_dados = "2/minute";
  d.limiter_padrao = "3/minute";
  Servidor s(d, motor());
  struct Caso {
    std::vector<std::string> caminhos;  // patterns of one handler share a count
    int permitidos;
    std::string metodo, corpo;
  } casos[] = {
      {{"dadosjson/PJ_" + H}, 2, "GET", ""},
      {{"consulta_cnpj", "consulta_cnpj/"}, 2, "GET", ""},
      {{"api/cnpj/" + H}, 2, "GET", ""},
      {{"api/caminhos"}, 2, "POST", kCaminhos},
      {{"grafojson/links/1/15/0/0/PJ_" + H}, 3, "GET", ""},
      {{"json_para_base/c"}, 3, "POST", R"({"no": [], "ligacao": []})"},
  };
  // All rows use the same server, so a count shared between handlers would already be used up when
  // the second row starts.
  for (const auto& c : casos) {
    // The loop makes one request more than allowed. With permitidos = 2, i runs over 0, 1 and 2,
    // and the answers are 200, 200 and 429.
    for (int i = 0; i <= c.permitidos; ++i) {
      PedidoHttp p;
      p.metodo = c.metodo;
      // Alternates between the patterns: "consulta_cnpj", "consulta_cnpj/", "consulta_cnpj". The
      // third request is refused although its own pattern was used just once before, which proves
      // the shared count.
      p.caminho = c.caminhos[i % c.caminhos.size()];
      p.corpo = c.corpo;
      EXPECT_EQ(s.pede(p).status, i < c.permitidos ? 200 : 429) << p.caminho << " #" << i;
    }
  }
}

TEST_F(RotasDadosHttp, PaginaDeConsulta) {
  Servidor s(semLimites(), motor());
  const std::string marcacao = "<img src=x onerror=alert(1)>";
  // The parameter is a list separated by semicolons: two known companies, a number whose last
  // check digit is wrong (80 where the valid one ends in 81), and markup. It is URL-encoded
  // because the markup holds spaces and angle brackets.
  auto r = s.get("consulta_cnpj?cnpj=" + codificaUrl(H + ";" + X + ";11222333000180;" + marcacao));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.cabecalhos["content-type"], "text/html; charset=utf-8");
  EXPECT_NE(r.corpo.find("ALFA COMERCIO LTDA"), std::string::npos);
  EXPECT_NE(r.corpo.find("EXTERIOR TRADING"), std::string::npos);
  EXPECT_NE(r.corpo.find("55.666.777/0001-81"), std::string::npos);
  // The invalid CNPJ gives no record; the markup comes out as text.
  EXPECT_EQ(r.corpo.find("11.222.333/0001-80"), std::string::npos);
  EXPECT_EQ(r.corpo.find("<img src=x"), std::string::npos);
  EXPECT_NE(r.corpo.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);

  // With no valid number in the list the page is still a 200 and says so in its text. This request
  // also uses the path with the trailing slash.
  auto invalido = s.get("consulta_cnpj/?cnpj=11222333000180");
  EXPECT_EQ(invalido.status, 200);
  EXPECT_EQ(invalido.corpo.find("ALFA COMERCIO"), std::string::npos);
  EXPECT_NE(invalido.corpo.find("Nenhum CNPJ válido"), std::string::npos);
}

TEST_F(RotasDadosHttp, GravadoNaBaseLocalApareceNoGrafo) {
  Servidor s(semLimites(), motor());
  const std::string grafo = R"({"no": [
      {"id": "PJ_11222333000181", "descricao": "ALFA", "nota": "cliente antigo"},
      {"id": "EM_fulano@exemplo.com", "descricao": "fulano", "nota": "contato direto"}],
    "ligacao": [{"origem": "PJ_11222333000181", "destino": "EM_fulano@exemplo.com",
                 "label": "indicou", "tipoDescricao": ""}]})";
  // One decoding by the router and one by the route.
  auto gravado = s.post("json_para_base/minha%2520nota", grafo);
  ASSERT_EQ(gravado.status, 200);
  EXPECT_EQ(gravado.corpo, R"({"retorno":"ok"})");
  {
    // Reads the file through a separate connection, so the comment is seen as committed data. The
    // block closes it before the next request.
    sqlite::Db db(local_);
    EXPECT_EQ(db.textoUnico("SELECT comentario FROM links"), "minha nota");
  }

  // One layer from the company is enough to reach the stored e-mail node, because the stored link
  // joins them directly.
  auto r = s.post("grafojson/cnpj/1/x", R"({"listaIds": ["PJ_11222333000181"]})");
  ASSERT_EQ(r.status, 200) << r.corpo;
  json doc = json::parse(r.corpo);
  // Indexed by id, so the checks do not depend on the order of the nodes.
  std::map<std::string, json> nos;
  for (const auto& no : doc["no"]) {
    nos[no["id"].get<std::string>()] = no;
  }
  // Asserted before the lookups below, since operator[] on the map would insert a null entry for a
  // missing id.
  ASSERT_TRUE(nos.count("PJ_" + H));
  ASSERT_TRUE(nos.count("EM_fulano@exemplo.com")) << r.corpo;
  EXPECT_EQ(nos["PJ_" + H]["nota"], "cliente antigo");
  EXPECT_EQ(nos["EM_fulano@exemplo.com"]["nota"], "contato direto");
  bool achou = false;
  for (const auto& l : doc["ligacao"]) {
    // The graph may hold links from the registry too, so one match on origin, destination and
    // label is enough.
    achou = achou || (l["origem"] == "PJ_" + H && l["destino"] == "EM_fulano@exemplo.com" &&
                      l["label"] == "indicou");
  }
  EXPECT_TRUE(achou) << r.corpo;
  // The record of the company carries the stored note as well.
  EXPECT_EQ(json::parse(s.get("dadosjson/PJ_" + H).corpo)["nota"], "cliente antigo");
}

TEST_F(RotasDadosHttp, BaseLocalSoParaOUsuarioLocal) {
  Servidor s(semLimites(), motor());
  const std::string grafo = R"({"no": [{"id": "ID_1", "nota": "n"}], "ligacao": []})";
  const std::string recusa = R"({"mensagem":"Opção apenas disponível para usuário local"})";
  // The first two rows come from another loopback address, once with an Origin naming that same
  // address. The others come from the usual address with a foreign site, the right host with a
  // wrong port, and "null". Any one of these is enough for a refusal.
  struct Caso {
    std::string origem;     // local address the client binds to
    std::string cabecalho;  // Origin header, "" for none
  } casos[] = {
      {"127.0.0.2", ""},
      {"127.0.0.2", "Origin: http://127.0.0.2:5000"},
      {"", "Origin: http://site-malicioso.example"},
      {"", "Origin: http://127.0.0.1:1"},
      {"", "Origin: null"},
  };
  for (const auto& c : casos) {
    PedidoHttp p;
    p.metodo = "POST";
    p.caminho = "json_para_base/c";
    p.corpo = grafo;
    p.origem = c.origem;
    if (!c.cabecalho.empty()) {
      p.cabecalhos = {c.cabecalho};
    }
    auto r = s.pede(p);
    // This refusal is sent with status 200, so a caller has to read the body to tell it from a
    // success.
    EXPECT_EQ(r.status, 200) << c.origem << " " << c.cabecalho;
    EXPECT_EQ(r.corpo, recusa) << c.origem << " " << c.cabecalho;
  }
  // The answer alone would not prove that nothing was written, so the rows are counted too.
  EXPECT_EQ(linhasLocais(), 0);
  // The page of the server itself may store.
  PedidoHttp daPagina;
  daPagina.metodo = "POST";
  daPagina.caminho = "json_para_base/c";
  daPagina.corpo = grafo;
  // The Origin is built from the server's own host, as a browser would send it for a page loaded
  // from there.
  daPagina.cabecalhos = {"Origin: http://" + s.host()};
  EXPECT_EQ(s.pede(daPagina).corpo, R"({"retorno":"ok"})");
  // The graph has one node, which makes one row.
  EXPECT_EQ(linhasLocais(), 1);
}

}  // namespace
