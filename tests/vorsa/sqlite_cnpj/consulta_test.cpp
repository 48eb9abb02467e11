// The API record and the company lookup page, and the registry reference
// data they carry.
#include "sqlite_cnpj/consulta.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/registro_teste.hpp"
#include "comum/sqlite_db.hpp"
#include "http/modelos.hpp"
#include "sqlite_cnpj/base_local.hpp"
#include "sqlite_cnpj/dados.hpp"
#include "sqlite_cnpj/referencia.hpp"
#include "web/rotas_dados.hpp"

namespace {

using vorsa_sqlite_cnpj::json;
using namespace registro;

// Checks three layers that build on one another: the registry reference data, the API record that
// opens with it, and the lookup page that lists company records. Reference tests write small
// databases of their own, while the API and page tests use the shared registry fixture. The flag
// names in this list go to both the API and the page, and their order decides the order of members
// in dado_adicional. Page tests either capture the data handed to the template or render the real
// template and search the HTML.
const std::vector<std::string> kItensFlag = {
    "situacao_fiscal",  "pep",  "ceis",      "cepim",     "cnep",
    "acordo_leniência", "ceaf", "pgfn-fgts", "pgfn-sida", "pgfn-prev",
    "servidor_siape"};

// Keys come back in the order the document holds them, so comparing the result checks position as
// well as presence.
std::vector<std::string> membros(const json& j) {
  std::vector<std::string> r;
  for (const auto& [k, v] : j.items()) {
    r.push_back(k);
  }
  return r;
}

// ------------------------------------------------------------ reference data

class Referencia : public ::testing::Test {
 protected:
  // Each call makes a new file, ref1.db, ref2.db and so on, so cases in one test don't share rows.
  // With comTabela false the file is still a valid database, but it holds an unrelated table
  // instead of _referencia.
  std::string base(const std::vector<std::pair<std::string, std::string>>& linhas,
                   bool comTabela = true) {
    std::string caminho = pasta_.arquivo("ref" + std::to_string(++n_) + ".db");
    sqlite::Db db(caminho);
    if (comTabela) {
      db.exec("CREATE TABLE _referencia (referencia TEXT, valor TEXT)");
      for (const auto& [r, v] : linhas) {
        db.run("INSERT INTO _referencia VALUES (?, ?)", r, v);
      }
    } else {
      db.exec("CREATE TABLE outra (x)");
    }
    return caminho;
  }
  apoio::PastaTemporaria pasta_;
  int n_ = 0;
};

TEST_F(Referencia, LeituraEFalhas) {
  struct Caso {
    std::vector<std::pair<std::string, std::string>> linhas;
    bool comTabela;
    int64_t qtde;
    std::string data, referencia_bd;
  } casos[] = {
      {{{"CNPJ", "15/06/2024"}, {"cnpj_qtde", "63512345"}},
       true,
       63512345,
       "15/06/2024",
       "CNPJ (15/06/2024)"},
      {{{"cnpj_qtde", "1000000"}}, true, 1000000, "", "CNPJ ()"},
      {{{"CNPJ", "15/06/2024"}, {"cnpj_qtde", "muitos"}}, true, 0, "", "CNPJ ()"},
      {{}, false, 0, "", "CNPJ ()"},
  };
  // A missing date row leaves the date empty but keeps the count. A count that is not a number
  // ("muitos") discards the date as well, giving the same defaults as a missing table.
  for (const auto& c : casos) {
    auto ref = vorsa_sqlite_cnpj::leReferencia(base(c.linhas, c.comTabela));
    EXPECT_EQ(ref.cnpj_qtde, c.qtde);
    EXPECT_EQ(ref.data_referencia, c.data);
    EXPECT_EQ(ref.referencia_bd, c.referencia_bd);
  }
  // A file that does not exist is an error for the caller, not a case for defaults.
  EXPECT_THROW(vorsa_sqlite_cnpj::leReferencia(pasta_.arquivo("nao_existe.db")), sqlite::Erro);
}

TEST(MensagemInicial, SoAcimaDeQuarentaMilhoes) {
  struct Caso {
    int64_t qtde;
    std::string configurado, esperado;
  } casos[] = {
      {63512345, "", "\nA base cnpj tem 63.512.345 empresas. CNPJ (15/06/2024), "},
      {40000001, "dados abertos",
       "\nA base cnpj tem 40.000.001 empresas. CNPJ (15/06/2024), dados abertos"},
      {40000000, "x", ""},
      {1000000, "x", ""},
      {0, "x", ""},
  };
  // The limit is strict: 40000001 gives the text and 40000000 gives an empty string. The
  // configured text follows the reference, and the comma and space before it remain even when it
  // is empty.
  for (const auto& c : casos) {
    vorsa_sqlite_cnpj::ReferenciaBase ref{c.qtde, "15/06/2024", "CNPJ (15/06/2024)"};
    EXPECT_EQ(vorsa_sqlite_cnpj::mensagemInicialDe(ref, c.configurado), c.esperado) << c.qtde;
  }
}

// ------------------------------------------------------------ API record

class ApiRegistro : public RegistroTeste {
 protected:
  json api(const std::string& cnpj) {
    return vorsa_sqlite_cnpj::dados_api_cnpj(motor(), cnpj, kItensFlag);
  }
  // The two members that open an API answer, read from the engine's own reference data. Tests
  // append the remaining members in the expected order, because the answers are compared as dumped
  // text.
  json cabeca() {
    const auto& ref = vorsa_sqlite_cnpj::referenciaF(motor());
    return json{{"base_rfb_cnpj_qtde", ref.cnpj_qtde},
                {"base_rfb_data_referencia_da_base", ref.data_referencia}};
  }
};

TEST_F(ApiRegistro, MesmoRegistroParaCadaFormaDoCnpj) {
  json r = api(H);
  ASSERT_TRUE(r.contains("razao_social"));
  std::vector<std::string> esperado = {"base_rfb_cnpj_qtde", "base_rfb_data_referencia_da_base"};
  // The expected member list is taken from the registry record with partners, so a member added
  // there is expected here too, between the header and dado_adicional.
  json registro = vorsa_sqlite_cnpj::jsonDadosReceita(motor(), {H}, true)[0];
  for (const auto& m : membros(registro)) {
    esperado.push_back(m);
  }
  esperado.push_back("dado_adicional");
  EXPECT_EQ(membros(r), esperado);
  EXPECT_EQ(r["cnpj_formatado"], "11.222.333/0001-81");
  EXPECT_EQ(r["dados_socios"].size(), 2u);
  EXPECT_EQ(r["dado_adicional"], json::object());
  // Punctuation, the PJ_ prefix, surrounding spaces and the bare eight-digit root must all lead to
  // the same head office record, byte for byte.
  for (const char* forma :
       {"11.222.333/0001-81", "PJ_11222333000181", " 11222333000181 ", "11222333"}) {
    EXPECT_EQ(api(forma).dump(), r.dump()) << forma;
  }
}

TEST_F(ApiRegistro, SemRegistro) {
  json errado = cabeca();
  // The check digits end in 0 where this number needs 1, so the entry is echoed without a
  // cnpj_formatado.
  errado["cnpj"] = "11222333000180";
  errado["dado_adicional"] = json::object();
  EXPECT_EQ(api("11222333000180").dump(), errado.dump());

  json semBase = cabeca();
  // A well-formed number absent from the registry gets both members: cnpj repeats what was sent,
  // punctuation included, and cnpj_formatado is the formatted version.
  semBase["cnpj_formatado"] = "22.333.444/0001-81";
  semBase["cnpj"] = "22.333.444/0001-81";
  semBase["dado_adicional"] = json::object();
  EXPECT_EQ(api("22.333.444/0001-81").dump(), semBase.dump());

  // A CNPJ with letters is recognised as one.
  json alfa = cabeca();
  alfa["cnpj_formatado"] = "12.ABC.345/01DE-35";
  alfa["cnpj"] = "12ABC34501DE35";
  alfa["dado_adicional"] = json::object();
  EXPECT_EQ(api("12ABC34501DE35").dump(), alfa.dump());

  json vazio = cabeca();
  // An empty entry stops at cnpj and gets no dado_adicional.
  vazio["cnpj"] = "";
  EXPECT_EQ(api("").dump(), vazio.dump());
}

TEST_F(ApiRegistro, DadoAdicionalDosDadosLocais) {
  apoio::PastaTemporaria local;
  std::string caminho = local.arquivo("local.db");
  // A zero-length file is a valid empty SQLite database, so the path already exists when the
  // configuration names it.
  std::ofstream(caminho).close();
  auto c = configuracao();
  c.caminhoDBBaseLocal = caminho;
  usa(c);
  vorsa_sqlite_cnpj::carregaJSONemBaseLocal(motor(), json::parse(R"({"no": [
      {"id": "PJ_11222333000181", "cepim": true, "pep": "", "ceis": 0, "situacao_fiscal": "Suspensa",
       "servidor_siape": null, "acordo_leniência": "sim"}], "ligacao": []})"));
  json r = api(H);
  // The empty string, 0 and null are dropped, while true and non-empty text stay. Order follows
  // kItensFlag, not the stored node, where cepim came before situacao_fiscal.
  EXPECT_EQ(r["dado_adicional"].dump(),
            R"({"situacao_fiscal":"Suspensa","cepim":true,"acordo_leniência":"sim"})");
}

// ------------------------------------------------------------ lookup page

class PaginaConsulta : public RegistroTeste {
 protected:
  // An absent cnpj leaves the parameter out of the query, which differs from sending it empty, and
  // an empty agente leaves the header out. The default address does not count as a local user.
  static http::Requisicao requisicao(const std::optional<std::string>& cnpj,
                                     const std::string& agente = "Mozilla/5.0 (X11; Linux)",
                                     const std::string& endereco = "127.0.0.2") {
    http::Requisicao req;
    req.metodo = "GET";
    if (cnpj) {
      req.query.emplace("cnpj", *cnpj);
    }
    if (!agente.empty()) {
      req.cabecalhos["user-agent"] = agente;
    }
    req.enderecoRemoto = endereco;
    return req;
  }
  // The data the template would get.
  json dados(const http::Requisicao& req) {
    json capturado;
    // The renderer passed in keeps the data and returns an empty page, so these tests don't depend
    // on the template's HTML.
    vorsa::dados_consulta_cnpj(
        req, motor(),
        [&](const std::string& nome, const json& d) {
          EXPECT_EQ(nome, "dados_cnpj.html");
          capturado = d;
          return std::string();
        },
        kItensFlag);
    return capturado;
  }
  std::string pagina(const http::Requisicao& req) {
    // Uses the project's real template folder, so escaping and wording are tested as a browser
    // would receive them.
    http::Modelos modelos(std::string(VORSA_SOURCE_DIR) + "/vorsa/templates");
    return vorsa::dados_consulta_cnpj(
        req, motor(),
        [&](const std::string& nome, const json& d) { return modelos.renderiza(nome, d); },
        kItensFlag);
  }
  static std::vector<std::string> cnpjs(const json& d) {
    std::vector<std::string> r;
    for (const auto& reg : d["listaDados"]) {
      r.push_back(reg["cnpj"].get<std::string>());
    }
    return r;
  }
};

TEST_F(PaginaConsulta, ParametrosDoModelo) {
  json d = dados(requisicao(std::nullopt));
  EXPECT_EQ(membros(d), (std::vector<std::string>{"listaDados", "dadosReferencia", "demo"}));
  EXPECT_EQ(membros(d["dadosReferencia"]),
            (std::vector<std::string>{"cnpj_qtde", "data_referencia", "desktop", "usuario_local",
                                      "textoH2", "cnpj"}));
  EXPECT_EQ(d["dadosReferencia"]["cnpj"], "");
  EXPECT_EQ(d["dadosReferencia"]["textoH2"], "");
  EXPECT_EQ(d["dadosReferencia"]["desktop"], true);
  EXPECT_EQ(d["dadosReferencia"]["usuario_local"], false);
  EXPECT_EQ(d["listaDados"], json::array());
  EXPECT_EQ(d["demo"], false);

  struct Caso {
    std::string agente, endereco;
    bool desktop, local;
  } casos[] = {
      {"Mozilla/5.0 (Linux; Android 13)", "127.0.0.1", false, true},
      {"Opera Mini", "127.0.0.2", false, false},
      {"Mozilla/5.0 (iPhone) Mobile/15E148", "::1", false, false},
      {"", "127.0.0.1", true, true},
  };
  for (const auto& c : casos) {
    json r = dados(requisicao("", c.agente, c.endereco))["dadosReferencia"];
    EXPECT_EQ(r["desktop"], c.desktop) << c.agente;
    EXPECT_EQ(r["usuario_local"], c.local) << c.endereco;
  }
}

TEST_F(PaginaConsulta, EscolhaDosCnpjs) {
  struct Caso {
    std::string parametro;
    std::vector<std::string> esperado;
  } casos[] = {
      {H + ";" + X, {H, X}},
      {"11.222.333/0001-81;PJ_" + H + "; 11222333", {H}},
      {"123;11222333000180;22333444000181", {}},
      {";" + F, {F}},
  };
  // The parameter is split at semicolons. Three spellings of one company collapse to a single
  // record; a malformed number, wrong check digits and a number not in the registry add nothing;
  // an empty piece is skipped.
  for (const auto& c : casos) {
    json d = dados(requisicao(c.parametro));
    auto achados = cnpjs(d);
    // Sorting removes any dependence on record order, so the expected lists must be written in
    // ascending order.
    std::sort(achados.begin(), achados.end());
    EXPECT_EQ(achados, c.esperado) << c.parametro;
    EXPECT_EQ(d["dadosReferencia"]["cnpj"], c.parametro);
  }
  json umaMatriz = dados(requisicao(H));
  for (const auto& reg : umaMatriz["listaDados"]) {
    EXPECT_EQ(reg["dados_socios"].size(), 2u);
    EXPECT_EQ(reg["dado_adicional"], json::object());
  }
}

TEST_F(PaginaConsulta, SoAsPrimeirasCemPecas) {
  std::string noventaENove;
  for (int i = 0; i < 99; ++i) {
    noventaENove += "x;";
  }
  // Invalid pieces count towards the limit of 100: after 99 of them H is the hundredth piece and
  // is found, and with one more it is the 101st and is ignored.
  EXPECT_EQ(cnpjs(dados(requisicao(noventaENove + H))), std::vector<std::string>{H});
  EXPECT_EQ(cnpjs(dados(requisicao(noventaENove + "x;" + H))), std::vector<std::string>{});
}

TEST_F(PaginaConsulta, PaginaRenderizadaComValoresEscapados) {
  std::string html = pagina(requisicao(H + ";" + X));
  EXPECT_NE(html.find("ALFA COMERCIO LTDA"), std::string::npos);
  EXPECT_NE(html.find("EXTERIOR TRADING"), std::string::npos);
  EXPECT_NE(html.find("ANTONIO REIS"), std::string::npos);
  EXPECT_NE(html.find("11.222.333/0001-81"), std::string::npos);

  std::string invalido = pagina(requisicao("123"));
  EXPECT_EQ(invalido.find("class=\"empresa\""), std::string::npos);
  EXPECT_NE(invalido.find("Nenhum CNPJ válido"), std::string::npos);

  // The semicolon ends the markup piece, so H is still looked up and its record must appear beside
  // the escaped text.
  const std::string marcacao = "\"><script>alert('x')</script>;" + H;
  std::string escapado = pagina(requisicao(marcacao));
  EXPECT_EQ(escapado.find("<script>"), std::string::npos);
  EXPECT_EQ(escapado.find("\"><"), std::string::npos);
  EXPECT_NE(escapado.find("&quot;&gt;&lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt;"),
            std::string::npos);
  EXPECT_NE(escapado.find("ALFA COMERCIO LTDA"), std::string::npos);
}

}  // namespace
