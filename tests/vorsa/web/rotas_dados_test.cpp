// Handlers of the value-link, record, lookup-page, API and local-database
// routes, called with requests as the router hands them over.
#include "web/rotas_dados.hpp"

#include <gtest/gtest.h>

#include <any>
#include <fstream>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/registro_teste.hpp"
#include "apoio/servidor_rotas.hpp"
#include "comum/sqlite_db.hpp"
#include "http/modelos.hpp"

namespace {

using http::json;
using namespace registro;

// Handed to the API and lookup-page handlers as their list of flag items. The API answer is then
// expected to carry dado_adicional.
const std::vector<std::string> kItensFlag = {"situacao_fiscal", "pep"};

http::Requisicao requisicao(const std::string& metodo,
                            std::map<std::string, std::string> parametros,
                            const std::string& corpo = "",
                            const std::string& endereco = "127.0.0.1") {
  http::Requisicao req;
  req.metodo = metodo;
  req.parametros = std::move(parametros);
  req.corpo = corpo;
  req.enderecoRemoto = endereco;
  req.cabecalhos["host"] = "127.0.0.1:5000";
  return req;
}

// A lock that only counts how often it was taken.
TEST(ChaveApi, ComparacaoDasChaves) {
  // A key has to match in full and in case: one character less or more fails. An empty key is
  // refused even when the list contains an empty entry, and an empty list accepts nothing.
  struct Caso {
    std::string chave;
    std::vector<std::string> validas;
    bool esperado;
  } casos[] = {
      {"abc123", {"xyz", "abc123"}, true},
      {"abc12", {"abc123"}, false},
      {"abc1234", {"abc123"}, false},
      {"ABC123", {"abc123"}, false},
      {"", {""}, false},
      {"", {"", "abc"}, false},
      {"x", {}, false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(vorsa::chaveValida(c.chave, c.validas), c.esperado) << c.chave;
  }
}

class RotasDados : public RegistroTeste {};

TEST_F(RotasDados, ApiCaminhosRecusaAntesDaTrava) {
  // With two keys, accepting the second one below shows that the search does not stop at the
  // first.
  const std::vector<std::string> chaves{"segredo-1", "segredo-2"};
  // A numeric api_key gets the same 401 as a wrong one; it is not a server error.
  struct Caso {
    std::string corpo;
    int status;
    std::string texto;
  } casos[] = {
      {"isto não é json", 400, "Não encontrou json na requisição"},
      {R"({"camada": 1})", 401, "Chave inválida"},
      {R"({"api_key": "", "camada": 1})", 401, "Chave inválida"},
      {R"({"api_key": "segredo-3", "camada": 1})", 401, "Chave inválida"},
      {R"({"api_key": 12, "camada": 1})", 401, "Chave inválida"},
  };
  for (const auto& c : casos) {
    // The check receives the request and the keys but no engine, so it can refuse without touching
    // the database. An empty result means that the request may go on.
    auto r = vorsa::recusaApiCaminhos(requisicao("POST", {}, c.corpo), chaves);
    ASSERT_TRUE(r) << c.corpo;
    EXPECT_EQ(r->status, c.status) << c.corpo;
    EXPECT_EQ(r->corpo, c.texto);
  }
  // A list with nothing but an empty key accepts no one.
  auto semChaves = vorsa::recusaApiCaminhos(requisicao("POST", {}, R"({"api_key": "x"})"), {""});
  ASSERT_TRUE(semChaves);
  EXPECT_EQ(semChaves->status, 401);
  EXPECT_FALSE(
      vorsa::recusaApiCaminhos(requisicao("POST", {}, R"({"api_key": "segredo-2"})"), chaves));
}

TEST_F(RotasDados, ApiCaminhosComChaveValida) {
  json pedido = {{"api_key", "segredo-1"},
                 {"camada", "50"},
                 {"grupo", json::array({json::array({"PJ_" + H}), json::array({P1})})},
                 {"criterioCaminhos", "extra"}};
  // The handler is not given the list of keys, so it does not judge api_key. Unlike the graph
  // handler, it works here without a check having run first.
  auto r = vorsa::serve_api_caminhos(requisicao("POST", {}, pedido.dump()), motor());
  ASSERT_EQ(r.status, 200) << r.corpo;
  json doc = json::parse(r.corpo);
  ASSERT_TRUE(doc.contains("origem_destino"));
  EXPECT_EQ(doc["ligacao"].size(), 2u);  // the one link, once from each end

  // Any layer count is lowered to 10, however large or written, and a
  // fraction is cut: the path of one link is found with each.
  for (const char* camada : {"2", "2.9", "\"50\"", "9223372036854775807", "9223372036854775808",
                             "18446744073709551616", "1e30", "\"9223372036854775808\""}) {
    // The layer is removed and put back as raw text, because several of the literals would change
    // or not fit if they went through a json value first.
    json semCamada = pedido;
    semCamada.erase("camada");
    std::string corpo = semCamada.dump();
    // Position 1 is just after the opening brace, so "2.9" gives {"camada":2.9, followed by the
    // other fields. The large literals sit at the integer limits: the last signed 64-bit value,
    // that value plus one, and 2 to the power of 64, which the parser has to read as a
    // floating-point number.
    corpo.insert(1, "\"camada\":" + std::string(camada) + ",");
    auto rc = vorsa::serve_api_caminhos(requisicao("POST", {}, corpo), motor());
    ASSERT_EQ(rc.status, 200) << camada << " " << rc.corpo;
    EXPECT_EQ(json::parse(rc.corpo)["ligacao"].size(), 2u) << camada;
  }

  // Without grupo the request fails as a 500. Below, grupo is put back as an empty list, so that
  // the layer text "muitas" is the remaining cause of the second failure.
  pedido.erase("grupo");
  EXPECT_EQ(vorsa::serve_api_caminhos(requisicao("POST", {}, pedido.dump()), motor()).status, 500);
  pedido["grupo"] = json::array();
  pedido["camada"] = "muitas";
  EXPECT_EQ(vorsa::serve_api_caminhos(requisicao("POST", {}, pedido.dump()), motor()).status, 500);
}

TEST_F(RotasDados, DadosJsonDeUmItem) {
  auto r = vorsa::serve_dados_detalhes(requisicao("GET", {{"cpfcnpj", "PJ_" + H}}), motor());
  EXPECT_EQ(json::parse(r.corpo)["razao_social"], "ALFA COMERCIO LTDA");
  // A person id has no company record, and the answer is an empty object with no error.
  auto pessoa = vorsa::serve_dados_detalhes(requisicao("GET", {{"cpfcnpj", P1}}), motor());
  EXPECT_EQ(pessoa.corpo, "{}");
  // On POST the id comes from idin in the body, and the "x" in the path is ignored. Without idin
  // the next call ends as a 500.
  auto post = vorsa::serve_dados_detalhes(
      requisicao("POST", {{"cpfcnpj", "x"}}, R"({"idin": "PJ_)" + X + "\"}"), motor());
  EXPECT_EQ(json::parse(post.corpo)["cnpj"], X);
  EXPECT_EQ(
      vorsa::serve_dados_detalhes(requisicao("POST", {{"cpfcnpj", "x"}}, "{}"), motor()).status,
      500);
}

TEST_F(RotasDados, ApiCnpjEConsulta) {
  // The number is accepted with punctuation and returned as plain digits.
  auto r = vorsa::serve_dados_api(
      requisicao("GET", {{"tipo", "cnpj"}, {"cnpj", "11.222.333/0001-81"}}), motor(), kItensFlag);
  json j = json::parse(r.corpo);
  EXPECT_EQ(j["cnpj"], H);
  EXPECT_TRUE(j.contains("dado_adicional"));

  auto req = requisicao("GET", {});
  req.query.emplace("cnpj", H + ";<b>x</b>");
  // Uses the real templates from the source tree, so the escaping checked below is that of the
  // page as served.
  http::Modelos modelos(std::string(VORSA_SOURCE_DIR) + "/vorsa/templates");
  // The handler receives the rendering as a function. The lambda refers to modelos, which has to
  // outlive the call.
  auto renderiza = [&](const std::string& nome, const json& dados) {
    return modelos.renderiza(nome, dados);
  };
  auto pagina = vorsa::serve_dados_html(req, motor(), renderiza, kItensFlag);
  EXPECT_EQ(pagina.status, 200);
  EXPECT_NE(pagina.corpo.find("ALFA COMERCIO LTDA"), std::string::npos);
  EXPECT_NE(pagina.corpo.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(pagina.corpo.find("<b>x"), std::string::npos);
}

TEST_F(RotasDados, LinksDeValor) {
  apoio::PastaTemporaria pasta;
  std::string caminho = pasta.arquivo("links.db");
  {
    sqlite::Db db(caminho);
    db.exec(
        "CREATE TABLE links (id1, id2, descricao, valor);"
        "INSERT INTO links VALUES ('ID_A', 'ID_B', 'venda', 1500);");
  }
  auto c = configuracao();
  c.caminhoDBLinks = caminho;
  usa(c);
  // The spaces around ID_A are trimmed by the check, as the stored entries show further down. Both
  // value bounds are 0 and the link of 1500 is still returned, so a maximum of 0 does not act as a
  // ceiling.
  std::map<std::string, std::string> p{{"camada", "99"},
                                       {"numeroItens", "15"},
                                       {"valorMinimo", "0"},
                                       {"valorMaximo", "0"},
                                       {"cpfcnpj", "  ID_A  "}};
  // As the route table runs it: the check, then the handler.
  auto links = [this](http::Requisicao req) {
    std::optional<http::Resposta> recusa = vorsa::recusaLinks(req);
    return recusa ? *recusa : vorsa::serve_vorsa_json_links(req, motor());
  };
  json get = json::parse(links(requisicao("GET", p)).corpo);
  ASSERT_EQ(get["ligacao"].size(), 1u);
  EXPECT_EQ(get["ligacao"][0]["label"], "venda: 1,5 mil");
  // Starting from ID_B, the other end, gives the same link. The body must be a list, so the object
  // in the next call is a 400.
  json post = json::parse(links(requisicao("POST", p, R"(["ID_B"])")).corpo);
  EXPECT_EQ(post["ligacao"], get["ligacao"]);
  EXPECT_EQ(links(requisicao("POST", p, R"({"x": 1})")).status, 400);

  // The handler expands the entries the check read, without reading the
  // request again; it has none without the check.
  http::Requisicao lida = requisicao("GET", p);
  EXPECT_THROW(vorsa::serve_vorsa_json_links(lida, motor()), std::bad_any_cast);
  ASSERT_FALSE(vorsa::recusaLinks(lida));
  EXPECT_EQ(std::any_cast<const vorsa::EntradasLinks&>(lida.verificado).entradas,
            std::vector<std::string>{"ID_A"});
  // The stored entries are swapped while the path still says ID_A. A handler that read the request
  // again would find the link; zero links proves that it uses verificado.
  lida.verificado = vorsa::EntradasLinks{{"ID_Z"}};
  EXPECT_EQ(json::parse(vorsa::serve_vorsa_json_links(lida, motor()).corpo)["ligacao"].size(), 0u);
}

class RotaBaseLocal : public RegistroTeste {
 protected:
  void SetUp() override {
    RegistroTeste::SetUp();
    caminho_ = pasta_.arquivo("local.db");
    std::ofstream(caminho_).close();
    auto c = configuracao();
    c.caminhoDBBaseLocal = caminho_;
    usa(c);
  }
  int64_t linhas() {
    sqlite::Db db(caminho_);
    // The table is missing until something has been stored, and that counts as zero rows.
    if (db.inteiroUnico("SELECT count(*) FROM sqlite_master WHERE name = 'dadosjson'") == 0) {
      return 0;
    }
    return db.inteiroUnico("SELECT count(*) FROM dadosjson");
  }
  apoio::PastaTemporaria pasta_;
  std::string caminho_;
};

// One node has an id and one does not, and the link is complete. A store therefore writes one node
// and reports one skipped node and no skipped link.
const std::string kGrafo = R"({"no": [{"id": "ID_1", "nota": "n"}, {"descricao": "sem id"}],
                               "ligacao": [{"origem": "ID_1", "destino": "ID_2", "label": "x"}]})";

TEST_F(RotaBaseLocal, GravaParaOUsuarioLocal) {
  // The comment arrives as the router would leave it, after its own decoding, and the handler
  // decodes %20 once more.
  auto r = vorsa::serve_arquivos_json_upload_para_base(
      requisicao("POST", {{"comentario", "minha%20nota"}}, kGrafo), motor());
  EXPECT_EQ(r.status, 200);
  // Skipped entries do not fail the store: retorno is still ok, with a message added. The complete
  // graph below gets no message at all.
  EXPECT_EQ(
      r.corpo,
      R"({"retorno":"ok","mensagem":"Não foram gravados 1 nó(s) sem id e 0 ligação(ões) incompletas."})");
  sqlite::Db db(caminho_);
  EXPECT_EQ(db.textoUnico("SELECT comentario FROM dadosjson"), "minha nota");
  auto completo = vorsa::serve_arquivos_json_upload_para_base(
      requisicao("POST", {{"comentario", "c"}}, R"({"no": [{"id": "ID_3"}], "ligacao": []})"),
      motor());
  EXPECT_EQ(completo.corpo, R"({"retorno":"ok"})");
  EXPECT_EQ(vorsa::serve_arquivos_json_upload_para_base(
                requisicao("POST", {{"comentario", "c"}}, "["), motor())
                .status,
            400);
}

TEST_F(RotaBaseLocal, RecusaQuemNaoELocal) {
  auto ctx = std::make_unique<vorsa::Contexto>(std::string(VORSA_SOURCE_DIR) + "/vorsa");
  ctx->motor = motor();
  // The IPv6 loopback ::1 is refused too, as is 127.0.0.2. The last two rows have the accepted
  // address and fail on the Origin alone.
  struct Caso {
    std::string endereco, origem;
  } casos[] = {
      {"127.0.0.2", ""},     {"::1", ""},
      {"192.168.0.10", ""},  {"127.0.0.1", "http://site-malicioso.example"},
      {"127.0.0.1", "null"},
  };
  for (const auto& c : casos) {
    auto req = requisicao("POST", {{"comentario", "c"}}, kGrafo, c.endereco);
    if (!c.origem.empty()) {
      req.cabecalhos["origin"] = c.origem;
    }
    // Goes through the route table, not straight to the handler, so that the local-user check is
    // part of what is tested.
    auto r = apoio::atendeNaTabela(*ctx, req, "/vorsa/json_para_base/c");
    EXPECT_EQ(r.corpo, R"({"mensagem":"Opção apenas disponível para usuário local"})")
        << c.endereco << " " << c.origem;
  }
  EXPECT_EQ(linhas(), 0);
  // The page of the server itself may post.
  auto req = requisicao("POST", {{"comentario", "c"}}, kGrafo);
  req.cabecalhos["origin"] = "http://127.0.0.1:5000";
  EXPECT_EQ(apoio::atendeNaTabela(*ctx, req, "/vorsa/json_para_base/c").status, 200);
  // kGrafo has two nodes, but the one without an id is not stored, so the count is 1.
  EXPECT_EQ(linhas(), 1);
}

TEST_F(RotaBaseLocal, SemBaseConfigurada) {
  // Replaces the configuration made in SetUp with a plain one that does not name the local
  // database.
  usa(configuracao());
  auto r = vorsa::serve_arquivos_json_upload_para_base(
      requisicao("POST", {{"comentario", "c"}}, kGrafo), motor());
  EXPECT_EQ(r.corpo, R"({"mensagem":"Base sqlite local não foi configurada"})");
}

}  // namespace
