// The graph route handler: kinds, the layer cap, the body and failures.
#include "web/rota_grafo.hpp"

#include <gtest/gtest.h>

#include <any>
#include <string>

#include "apoio/mundo_motor.hpp"
#include "config/console.hpp"

namespace {

using namespace mundo;
using vorsa_sqlite_cnpj::json;

// The tests call post, which builds a request by hand, runs the check and then the handler in this
// process, and leaves the console text in saida_. That text matters for failures whose reason the
// response does not show.
class RotaGrafo : public MotorTeste {
 protected:
  void SetUp() override {
    MotorTeste::SetUp();
    auto cfg = configuracao();
    cfg.caminhoDBEnderecoNormalizado = "";
    usa(cfg);
  }
  http::Resposta post(const std::string& tipo, const std::string& camada, const std::string& corpo,
                      const std::string& tipoConteudo = "application/json") {
    http::Requisicao req;
    req.metodo = "POST";
    req.caminho = "/vorsa/grafojson/" + tipo + "/" + camada + "/x";
    // The path variables are filled in by hand because no router runs here. The check and the
    // handler work from these, not from caminho: another test leaves caminho unset and its request
    // is still accepted.
    req.parametros = {{"tipo", tipo}, {"camada", camada}, {"cpfcnpj", "x"}};
    req.cabecalhos["content-type"] = tipoConteudo;
    req.corpo = corpo;
    // The capture has to exist before the check and the handler run, and saida() is read while it
    // is still alive.
    console::Captura captura;
    // As the route table runs it: the check, then the handler.
    std::optional<http::Resposta> recusa = vorsa::recusaGrafo(req);
    // A refusal ends the request, so the handler runs on accepted requests alone. It needs what
    // the check stored in the request and throws without it.
    auto r = recusa ? *recusa : vorsa::serve_vorsa_json_cnpj(req, motor());
    saida_ = captura.saida();
    return r;
  }
  // Holds the output of the latest post; the next call overwrites it.
  std::string saida_;
};

TEST_F(RotaGrafo, KindCnpjExpandsWithTheLayerCountCapped) {
  auto r = post("cnpj", "15", json{{"listaIds", {A}}}.dump());
  EXPECT_EQ(r.status, 200);
  json doc = json::parse(r.corpo);
  // The message speaks of layer 10 although 15 was asked for, which shows the cap. The expansion
  // itself ran out of items after layer 3.
  EXPECT_EQ(doc["mensagem"],
            "A camada 10 não foi alcançada, pois não havia mais itens além da camada 3.");
  EXPECT_EQ(doc["no"].size(), 10u);
  // compact writing, non-ASCII as is
  EXPECT_EQ(r.corpo.find(": "), std::string::npos);
  EXPECT_NE(r.corpo.find("Sócio"), std::string::npos);

  // Layer 0 expands nothing, so the one node is the company asked for. The punctuated CNPJ is
  // accepted as an id.
  r = post("cnpj", "0", json{{"listaIds", {"11.222.333/0001-81"}}}.dump());
  EXPECT_EQ(json::parse(r.corpo)["no"].size(), 1u);
}

TEST_F(RotaGrafo, TheHandlerTakesWhatTheCheckRead) {
  http::Requisicao req;
  req.metodo = "POST";
  req.parametros = {{"tipo", "caminhos-extra"}, {"camada", "1"}, {"cpfcnpj", "x"}};
  req.cabecalhos["content-type"] = "application/json";
  // The inner braces give one-element arrays, so the value is a list of two groups. With two
  // strings in each inner list, nlohmann would build an object instead.
  req.corpo = json{{"listaIds", {{A}, {B}}}}.dump();
  // Nothing has filled req.verificado yet, so the cast inside the handler fails on an empty
  // std::any.
  EXPECT_THROW(vorsa::serve_vorsa_json_cnpj(req, motor()), std::bad_any_cast);
  // An empty optional means accepted. The same call has the side effect of storing a PedidoGrafo
  // in req.verificado.
  ASSERT_FALSE(vorsa::recusaGrafo(req));
  const auto& pedido = std::any_cast<const vorsa::PedidoGrafo&>(req.verificado);
  EXPECT_EQ(pedido.criterio, "extra");
  ASSERT_NE(pedido.listaIds, nullptr);
  EXPECT_EQ(*pedido.listaIds, (json{{A}, {B}}));
  // The pointer refers to the JSON kept inside the request, so it is valid only as long as req
  // lives and keeps that decoded body.
  EXPECT_EQ(pedido.listaIds, &(*req.corpoJson())["listaIds"]);  // the body as decoded once
}

TEST_F(RotaGrafo, PathKindsPassTheirCriterion) {
  const std::string grupos = json{{"listaIds", {{A}, {B}}}}.dump();
  EXPECT_EQ(json::parse(post("caminhos", "1", grupos).corpo)["origem_destino"].size(), 2u);
  EXPECT_EQ(json::parse(post("caminhos-extra", "1", grupos).corpo)["origem_destino"].size(), 2u);
  // Each group holds a single id, so the intra criterion has no pair to offer, while the two kinds
  // above give two entries each.
  EXPECT_EQ(json::parse(post("caminhos-intra", "1", grupos).corpo)["origem_destino"].size(), 0u);
  // An unknown criterion after the hyphen is not a 404 as an unknown kind is. It ends as a 500,
  // and the reason is looked for in the console output.
  auto r = post("caminhos-todos", "1", grupos);
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(saida_.find("ERROR : critério de caminhos não previsto."), std::string::npos) << saida_;
}

TEST_F(RotaGrafo, RefusalsAndEmptyEntries) {
  struct Caso {
    std::string tipo;
    std::string corpo;
    std::string tipoConteudo;
    int status;
    std::string resposta;
  };
  const std::string vazio = R"({"no":[],"ligacao":[],"mensagem":"Não encontrou informações."})";
  // The first row is wrong in kind, body and content type at once and still gets 404, so the kind
  // is judged first. Kinds are case-sensitive. A missing, null or empty listaIds gives the same
  // empty graph, while a wrong element type is a 400.
  const std::vector<Caso> casos{
      {"outro", "não é json", "text/plain", 404, "Recurso não encontrado"},
      {"CNPJ", "{}", "application/json", 404, "Recurso não encontrado"},
      {"cnpj", "{", "application/json", 400, "Bad Request"},
      {"cnpj", R"({"listaIds":[]})", "text/plain", 415, "Unsupported Media Type"},
      {"cnpj", R"({"listaIds":[]})", "application/json; charset=utf-8", 200, vazio},
      {"cnpj", "{}", "application/json", 200, vazio},
      {"caminhos", R"({"listaIds":[]})", "application/json", 200, vazio},
      {"cnpj", R"({"listaIds":["nenhum nome assim"]})", "application/json", 200, vazio},
      {"cnpj", R"({"listaIds":[7]})", "application/json", 400,
       "listaIds deve ser uma lista de textos"},
      {"cnpj", R"([1])", "application/json", 400, "O corpo deve ser um objeto JSON com listaIds"},
      {"cnpj", R"({"listaIds":null})", "application/json", 200, vazio},
  };
  for (const auto& c : casos) {
    auto r = post(c.tipo, "1", c.corpo, c.tipoConteudo);
    EXPECT_EQ(r.status, c.status) << c.tipo << " " << c.corpo;
    EXPECT_EQ(r.corpo, c.resposta) << c.tipo << " " << c.corpo << " " << saida_;
  }
}

}  // namespace

// The same route through the server's route table, over HTTP.
#include "apoio/cliente_http.hpp"
#include "apoio/servidor_rotas.hpp"
#include "http/servidor.hpp"
#include "vorsa.hpp"

namespace {

using namespace mundo;

class RotaGrafoHttp : public MotorTeste {
 protected:
  void SetUp() override {
    MotorTeste::SetUp();
    auto cfg = configuracao();
    cfg.caminhoDBEnderecoNormalizado = "";
    usa(cfg);
    // The server is built after usa(), so that its context receives the engine with this
    // configuration. A limit of 1000 per minute is far above the few posts made here, so no answer
    // turns into a 429.
    servidor_ = std::make_unique<apoio::ServidorRotas>([this](vorsa::Contexto& c) {
      c.definicoes = apoio::definicoesDe("[ETC]\nlimiter_padrao = 1000/minute\n");
      c.motor = motor();
    });
  }
  void TearDown() override {
    // The server goes first, before the base class takes down what the engine works on.
    servidor_.reset();
    MotorTeste::TearDown();
  }
  RespostaHttp post(const std::string& caminho, const std::string& corpo) {
    PedidoHttp p;
    p.metodo = "POST";
    p.caminho = caminho;
    p.corpo = corpo;
    p.cabecalhos = {"Content-Type: application/json"};
    console::Captura captura;
    auto r = pede(servidor_->porta(), p);
    return r;
  }
  std::unique_ptr<apoio::ServidorRotas> servidor_;
};

TEST_F(RotaGrafoHttp, AnswersTheGraphDocument) {
  auto r = post("/vorsa/grafojson/cnpj/15/x", json{{"listaIds", {A}}}.dump());
  ASSERT_EQ(r.status, 200) << r.erro << r.corpo;
  json doc = json::parse(r.corpo);
  EXPECT_EQ(doc["mensagem"],
            "A camada 10 não foi alcançada, pois não havia mais itens além da camada 3.");

  r = post("/vorsa/grafojson/caminhos-intra/1/x", json{{"listaIds", {{A}, {B}}}}.dump());
  // Comparing with an empty array also proves that the key is present, since a missing key would
  // read as null.
  EXPECT_EQ(json::parse(r.corpo)["origem_destino"], json::array());
  r = post("/vorsa/grafojson/outro/1/x", "{}");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.corpo, "Recurso não encontrado");
  r = post("/vorsa/grafojson/cnpj/1/x", R"({"listaIds":[]})");
  EXPECT_EQ(r.corpo, R"({"no":[],"ligacao":[],"mensagem":"Não encontrou informações."})");
  r = post("/vorsa/grafojson/cnpj/-1/x", R"({"listaIds":[]})");
  EXPECT_EQ(r.status, 404);  // <int:camada> takes digits only
}

}  // namespace
