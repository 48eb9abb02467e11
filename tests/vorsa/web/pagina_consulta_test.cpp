// The company lookup page as a user reads it: dates, CEP and MEI written as
// on the other pages, partners in alphabetical order, and the "nothing
// found" line only when something was asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/bases_teste_suite.hpp"
#include "http/modelos.hpp"
#include "web/rotas_dados.hpp"

namespace {

using http::json;

const std::string kCnpj = "11222333000181";

//   11222333000181  CEP 01310100, MEI "S", four partners whose names start
//                   with accented and plain capitals
class PaginaConsultaExibicao : public bases_teste::TesteComBases<PaginaConsultaExibicao> {
 public:
  // The company has one row in each table that the page joins. The partners are the part that
  // matters: their names and entry dates are chosen to show the sorting and the date format.
  static bases_teste::Bases bases() {
    using namespace bases_teste;
    Bases b = comCodigos();
    b.empresas = {empresa(kCnpj, "ALFA COMERCIO LTDA")};
    b.estabelecimentos = {{.cnpj = kCnpj, .cep = "01310100"}};
    Socio leticia = socio(kCnpj, "LETÍCIA SOUZA", "***111222**");
    leticia.data_entrada_sociedade = "20060613";
    Socio icaro = socio(kCnpj, "ÍCARO LIMA", "***333444**");
    icaro.data_entrada_sociedade = "19991231";
    // Édson's entry date is not set here, so the "01/01/2010" expected below comes from the
    // socio() helper.
    Socio edson = socio(kCnpj, "ÉDSON REIS", "***555666**");
    Socio zuleica = socio(kCnpj, "ZULEICA DIAS", "***777888**");
    zuleica.data_entrada_sociedade = "";
    // The partners go in as Z, L, Í, É, so the expected order cannot come from the order of
    // insertion. Nor can it come from comparing bytes: in UTF-8 "É" and "Í" start with 0xC3, after
    // "Z", and would end up last.
    b.socios = {zuleica, leticia, icaro, edson};
    b.simples = {{kCnpj.substr(0, 8), "S", "20180101", "", "S", "20180101", ""}};
    return b;
  }

 protected:
  std::string pagina(const std::optional<std::string>& cnpj) {
    http::Requisicao req;
    req.metodo = "GET";
    // A missing parameter and an empty one are different requests, and the tests need both:
    // nullopt leaves "cnpj" out, while "" sends it with no value.
    if (cnpj) {
      req.query.emplace("cnpj", *cnpj);
    }
    http::Modelos modelos(std::string(VORSA_SOURCE_DIR) + "/vorsa/templates");
    return vorsa::dados_consulta_cnpj(req, motor(),
                                      [&](const std::string& nome, const json& d) {
                                        // The data is copied on its way to the template, so a test
                                        // can check the values given to the page as well as the
                                        // HTML made from them.
                                        dados = d;
                                        return modelos.renderiza(nome, d);
                                      },
                                      {});
  }
  json dados;
};

TEST_F(PaginaConsultaExibicao, DatasCepMeiESociosEmOrdemAlfabetica) {
  std::string html = pagina(kCnpj);
  ASSERT_EQ(dados["listaDados"].size(), 1u);
  const json& r = dados["listaDados"][0];
  EXPECT_EQ(r["cep"], "01310-100");
  EXPECT_EQ(r["opcao_mei"], "Sim");
  std::vector<std::pair<std::string, std::string>> socios;
  for (const json& s : r["dados_socios"]) {
    socios.emplace_back(s["nome_socio"], s["data_entrada_sociedade"]);
  }
  const std::vector<std::pair<std::string, std::string>> esperado = {
      {"ÉDSON REIS", "01/01/2010"},
      {"ÍCARO LIMA", "31/12/1999"},
      {"LETÍCIA SOUZA", "13/06/2006"},
      {"ZULEICA DIAS", ""},
  };
  EXPECT_EQ(socios, esperado);
  // The page shows them in that order.
  size_t antes = 0;
  for (const auto& [nome, data] : esperado) {
    // Each name must first appear further on than the one before it. Checking `dados` alone would
    // miss a template that shows the partners in another order.
    size_t aqui = html.find(nome);
    ASSERT_NE(aqui, std::string::npos) << nome;
    EXPECT_GT(aqui, antes) << nome;
    antes = aqui;
  }
  EXPECT_NE(html.find("<td>13/06/2006</td>"), std::string::npos);
  EXPECT_NE(html.find("01310-100"), std::string::npos);
  EXPECT_NE(html.find("<th>Opção pelo MEI</th><td>Sim</td>"), std::string::npos);
}

TEST_F(PaginaConsultaExibicao, NadaEncontradoSoQuandoAlgoFoiPedido) {
  const std::string aviso = "Nenhum CNPJ válido encontrado na base.";
  // An absent or empty parameter asks for nothing and gets no notice. A number that is too short
  // or has a wrong check digit was asked for, so it does.
  struct Caso {
    std::optional<std::string> cnpj;
    bool avisa;
  } casos[] = {
      {std::nullopt, false}, {"", false},
      {"123", true},         {"11222333000180", true},  // wrong check digits
      {kCnpj, false},
  };
  for (const Caso& c : casos) {
    std::string html = pagina(c.cnpj);
    EXPECT_EQ(html.find(aviso) != std::string::npos, c.avisa) << c.cnpj.value_or("(ausente)");
  }
}

}  // namespace
