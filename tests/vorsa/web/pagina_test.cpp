/*
 * Checks how the main page is built from a request and how the input file given at start-up
 * becomes the list shown on it. The page tests share a configuration over a temporary folder: a
 * request goes through parametrosPagina, which gives either the page's JSON parameters or a
 * refusal, and serve_html_pagina puts those parameters into a template. The start-up inputs can be
 * taken once, so tests refill them before each page that should see them. The list tests call the
 * file reader directly with text, script, JSON, xlsx and xls files and compare the tab-separated
 * result, including the size limits.
 */
#include "web/pagina.hpp"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <functional>
#include <memory>
#include <mutex>

#include "apoio/pasta_temporaria.hpp"
#include "config/console.hpp"
#include "modulos/busca/documentos_teste.hpp"
#include "ooxml/pacote.hpp"
#include "web/xls_minimo.hpp"

namespace {

namespace fs = std::filesystem;
using http::json;
using http::Requisicao;
using http::Resposta;
using pagina::ConfigPagina;
using pagina::EntradasUnicas;

// A workbook of one sheet, "A", whose part is `folha` as it stands.
void escrevePlanilha(const fs::path& arquivo, const std::string& folha) {
  // These three parts are the chain a reader follows: the sheet's r:id "rId1" leads to the
  // relationship of that Id, whose Target names the sheet's part. `folha` is written unchecked, so
  // a test can put content there that a spreadsheet library would refuse to write.
  documentos_teste::zipa(
      arquivo,
      {{"xl/workbook.xml",
        R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheets><sheet name="A" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
       {"xl/_rels/workbook.xml.rels",
        R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
       {"xl/worksheets/sheet1.xml", folha}});
}

// The same with `linhas` as the sheet's data.
void escrevePlanilhaDeLinhas(const fs::path& arquivo, const std::string& linhas) {
  escrevePlanilha(arquivo,
                  R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                  "<sheetData>" +
                      linhas + "</sheetData></worksheet>");
}

// The one-shot inputs as the configuration holds them: taken and cleared at once.
struct EntradasDoPar {
  std::mutex m;
  EntradasUnicas valores;
  EntradasUnicas toma() {
    std::lock_guard<std::mutex> g(m);
    // Copying and clearing happen under one lock. If they were separate, two pages asked for at
    // the same time could both receive the inputs.
    EntradasUnicas r = valores;
    valores = EntradasUnicas{};
    return r;
  }
};

// The callbacks in `cfg` capture this fixture and cfg.modelos is a plain pointer into it, so `cfg`
// must not be used after the fixture is gone.
struct PaginaTeste : ::testing::Test {
  apoio::PastaTemporaria pasta;
  std::unique_ptr<http::Modelos> modelos;
  ConfigPagina cfg;
  EntradasDoPar par;
  // Counts the calls to the start message, so a test can tell a message that was never asked for
  // from one that was asked for and dropped.
  int pedidosMensagemInicial = 0;

  void SetUp() override {
    cfg.pastaImagens = pasta.caminho() / "static" / "imagem";
    // The templates folder starts without files; a test that renders a page writes its own
    // template there first.
    modelos = std::make_unique<http::Modelos>((pasta.caminho() / "templates").string());
    cfg.modelos = modelos.get();
    cfg.itensFlag = {"situacao_fiscal", "pep"};
    cfg.referencia_bd = [] { return std::string("CNPJ (15/06/2024)"); };
    cfg.mensagemInicial = [this] {
      ++pedidosMensagemInicial;
      return std::string("\nA base cnpj tem 63.512.345 empresas.");
    };
    cfg.tomaEntradasUnicas = [this] { return par.toma(); };
  }

  static Requisicao get(const std::string& caminho,
                        std::map<std::string, std::string> parametros = {},
                        const std::string& endereco = "10.0.0.9") {
    Requisicao r;
    r.metodo = "GET";
    r.caminho = caminho;
    r.parametros = std::move(parametros);
    // The default address is not a loopback one and the Host names another machine, so a plain
    // get() is a remote user. The tests of usuarioLocal change one or both of these.
    r.enderecoRemoto = endereco;
    r.cabecalhos["host"] = "exemplo.br:5000";
    return r;
  }

  static Requisicao post(std::optional<std::string> data) {
    Requisicao r = get("/vorsa/");
    r.metodo = "POST";
    // Without a value the "data" field is left out of the form altogether, which is a different
    // case from a field whose text cannot be parsed.
    if (data) {
      r.form.emplace("data", *data);
    }
    return r;
  }

  json parametros(const Requisicao& r) {
    auto resultado = pagina::parametrosPagina(r, cfg);
    // A refusal is reported as a test failure here, and the empty object returned lets the caller
    // carry on to its own checks. Tests that expect a refusal call parametrosPagina themselves.
    if (auto* recusa = std::get_if<Resposta>(&resultado)) {
      ADD_FAILURE() << "recusado: " << recusa->status << " " << recusa->corpo;
      return json::object();
    }
    return std::get<json>(resultado);
  }
};

TEST_F(PaginaTeste, ParametrosNaOrdemFixa) {
  cfg.email = "contato@exemplo.br";
  cfg.bBaseReceita = true;
  cfg.bBaseLocal = true;
  cfg.referenciaBD = "dados de teste; mais";
  // The keys are read in the order the object holds them, so the comparison covers their order as
  // well as their names.
  json p = parametros(get("/vorsa/"));
  std::vector<std::string> chaves;
  for (const auto& [k, v] : p.items()) {
    chaves.push_back(k);
  }
  const std::vector<std::string> esperadas = {"base",
                                              "url_base",
                                              "email",
                                              "cpfcnpj",
                                              "camada",
                                              "mensagem",
                                              "bMenuInserirInicial",
                                              "inserirDefault",
                                              "idArquivoServidor",
                                              "lista",
                                              "json",
                                              "listaImagens",
                                              "bBaseReceita",
                                              "bBaseFullTextSearch",
                                              "bBaseLocal",
                                              "btextoEmbaixoIcone",
                                              "referenciaBD",
                                              "referenciaBDCurto",
                                              "geocode_max",
                                              "bbusca_chaves",
                                              "mobile",
                                              "chrome",
                                              "firefox",
                                              "usuarioLocal",
                                              "itensFlag",
                                              "bgrafico_no_servidor",
                                              "demo"};
  EXPECT_EQ(chaves, esperadas);
  // The address is built from the Host header, port included, followed by the configured base
  // path.
  EXPECT_EQ(p["url_base"], "http://exemplo.br:5000/vorsa/");
  EXPECT_EQ(p["email"], "contato@exemplo.br");
  EXPECT_EQ(p["json"], "");
  // These flags reach the page as the numbers 1 and 0, while usuarioLocal is a true boolean; the
  // page's script receives both kinds.
  EXPECT_EQ(p["bBaseReceita"], 1);
  EXPECT_EQ(p["bBaseFullTextSearch"], 0);
  EXPECT_EQ(p["bBaseLocal"], 1);
  // The long reference joins the text from the database and the configured one with "; ", and the
  // short one keeps only the database part.
  EXPECT_EQ(p["referenciaBD"], "CNPJ (15/06/2024); dados de teste; mais");
  EXPECT_EQ(p["referenciaBDCurto"], "CNPJ (15/06/2024)");
  EXPECT_EQ(p["geocode_max"], 15);
  EXPECT_EQ(p["itensFlag"], json({"situacao_fiscal", "pep"}));
  EXPECT_EQ(p["usuarioLocal"], false);
  // An e-mail that is not configured is sent as null, so the key stays in its place among the
  // parameters.
  cfg.email.reset();
  EXPECT_TRUE(parametros(get("/vorsa/"))["email"].is_null());
}

TEST_F(PaginaTeste, TresRotas) {
  struct Caso {
    std::string caminho;
    std::map<std::string, std::string> segmentos;
    std::string cpfcnpj;
    int camada;
    std::string idArquivoServidor;
    bool bgrafico_no_servidor;
  };
  // The layer is capped at 10: 3 stays 3, 25 becomes 10, and 99999999999999, which does not fit in
  // 32 bits, becomes 10 too instead of wrapping round. In the last case "../a b" is cleaned to
  // "a_b", so the name no longer matches the path requested and the server graph flag stays false.
  const Caso casos[] = {
      {"/vorsa/", {}, "", 0, "", false},
      {"/vorsa/grafico/3/123", {{"camada", "3"}, {"cpfcnpj", "123"}}, "123", 3, "", false},
      {"/vorsa/grafico/25/123", {{"camada", "25"}, {"cpfcnpj", "123"}}, "123", 10, "", false},
      {"/vorsa/grafico/0/x", {{"camada", "0"}, {"cpfcnpj", "x"}}, "x", 0, "", false},
      {"/vorsa/grafico/99999999999999/x",
       {{"camada", "99999999999999"}, {"cpfcnpj", "x"}},
       "x",
       10,
       "",
       false},
      {"/vorsa/grafico_no_servidor/g.json",
       {{"idArquivoServidor", "g.json"}},
       "",
       0,
       "g.json",
       true},
      {"/vorsa/grafico_no_servidor/../a b", {{"idArquivoServidor", "../a b"}}, "", 0, "a_b", false},
  };
  for (const Caso& c : casos) {
    json p = parametros(get(c.caminho, c.segmentos));
    EXPECT_EQ(p["cpfcnpj"], c.cpfcnpj) << c.caminho;
    EXPECT_EQ(p["camada"], c.camada) << c.caminho;
    EXPECT_EQ(p["idArquivoServidor"], c.idArquivoServidor) << c.caminho;
    EXPECT_EQ(p["bgrafico_no_servidor"], c.bgrafico_no_servidor) << c.caminho;
  }
}

TEST_F(PaginaTeste, GraficoNoServidorComparaComABaseConfigurada) {
  cfg.base = "/consulta/";
  json p = parametros(get("/consulta/grafico_no_servidor/g", {{"idArquivoServidor", "g"}}));
  EXPECT_EQ(p["bgrafico_no_servidor"], true);
  EXPECT_EQ(p["base"], "/consulta/");
  EXPECT_EQ(p["url_base"], "http://exemplo.br:5000/consulta/");
  // The same name asked for under "/vorsa/" no longer counts as a server graph, since the base in
  // use is "/consulta/".
  EXPECT_EQ(parametros(get("/vorsa/grafico_no_servidor/g",
                           {{"idArquivoServidor", "g"}}))["bgrafico_no_servidor"],
            false);
}

TEST_F(PaginaTeste, MensagemDeInicio) {
  // The doubled backslash puts two characters, a backslash and an "n", into the setting, as they
  // would be typed in a configuration file. The page turns them into a line break and trims the
  // outer spaces.
  cfg.mensagem_advertencia = "  Aviso um\\nAviso dois  ";
  // One line break joins the warning to the start message, which itself begins with another; hence
  // the blank line between them.
  EXPECT_EQ(parametros(get("/vorsa/"))["mensagem"],
            "Aviso um\nAviso dois\n\nA base cnpj tem 63.512.345 empresas.");
  EXPECT_EQ(pedidosMensagemInicial, 1);
  EXPECT_EQ(parametros(get("/vorsa/grafico/1/x", {{"camada", "1"}, {"cpfcnpj", "x"}}))["mensagem"],
            "");
  EXPECT_EQ(
      parametros(get("/vorsa/grafico_no_servidor/g", {{"idArquivoServidor", "g"}}))["mensagem"],
      "");
  cfg.mensagem_advertencia = "   ";
  EXPECT_EQ(parametros(get("/vorsa/"))["mensagem"], "");
  // The count is still 1: neither the two graph pages nor the page with a blank warning asked for
  // the start message.
  EXPECT_EQ(pedidosMensagemInicial, 1);
}

TEST_F(PaginaTeste, Post) {
  struct Caso {
    std::optional<std::string> data;
    int status;  // 200: accepted
    std::string texto;
    std::string lista;
    json valorJson;
  };
  // An object gives the graph from "json" and the list from "entradas", and a key it does not know
  // is ignored. A plain JSON string becomes the list. Other valid JSON, such as 5 or [1,2], is
  // refused with one text, and data that is missing or does not parse with another.
  const Caso casos[] = {
      {R"({"json":{"no":[],"ligacao":[]},"entradas":"a;b"})", 200, "", "a;b",
       json({{"no", json::array()}, {"ligacao", json::array()}})},
      {R"({"outra":1})", 200, "", "", ""},
      {R"("12345678000195")", 200, "", "12345678000195", ""},
      {"5", 404, "Situação não prevista, request POST diferente de dict ou de texto.", "", ""},
      {"[1,2]", 404, "Situação não prevista, request POST diferente de dict ou de texto.", "", ""},
      {std::nullopt, 404, "Erro no processamente do POST", "", ""},
      {"{nao json", 404, "Erro no processamente do POST", "", ""},
  };
  // A warning is set so that the empty "mensagem" checked below shows that a POST leaves it out,
  // not merely that there was none to show.
  cfg.mensagem_advertencia = "Aviso";
  for (const Caso& c : casos) {
    auto resultado = pagina::parametrosPagina(post(c.data), cfg);
    if (c.status != 200) {
      ASSERT_TRUE(std::holds_alternative<Resposta>(resultado)) << c.data.value_or("-");
      EXPECT_EQ(std::get<Resposta>(resultado).status, c.status);
      EXPECT_EQ(std::get<Resposta>(resultado).corpo, c.texto);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<json>(resultado)) << *c.data;
    // The reference points into `resultado`, which lives until the end of this turn of the loop.
    const json& p = std::get<json>(resultado);
    EXPECT_EQ(p["lista"], c.lista) << *c.data;
    EXPECT_EQ(p["json"], c.valorJson) << *c.data;
    EXPECT_EQ(p["mensagem"], "") << *c.data;
    EXPECT_EQ(p["bMenuInserirInicial"], false) << *c.data;
  }
  // The same configuration gives true for a GET of the main page, so the false values above come
  // from the POST.
  EXPECT_EQ(parametros(get("/vorsa/"))["bMenuInserirInicial"], true);
}

TEST_F(PaginaTeste, AgenteDoUsuarioELocal) {
  struct Caso {
    std::string agente;
    bool mobile, chrome, firefox;
  };
  // The names are matched with their capitals: the last agent holds "android" and "chrome" in
  // small letters and sets no flag. "Opera Mini" counts as mobile without the word "Mobile".
  const Caso casos[] = {
      {"", false, false, false},
      {"Mozilla/5.0 (X11) Chrome/120.0 Safari/537.36", false, true, false},
      {"Mozilla/5.0 (Android 14) Mobile Firefox/121.0", true, false, true},
      {"Opera Mini/8", true, false, false},
      {"mozilla android chrome", false, false, false},
  };
  for (const Caso& c : casos) {
    Requisicao r = get("/vorsa/");
    if (!c.agente.empty()) {
      // With an empty agent the header is not sent at all, so the first case covers a request
      // without it.
      r.cabecalhos["user-agent"] = c.agente;
    }
    json p = parametros(r);
    EXPECT_EQ(p["mobile"], c.mobile) << c.agente;
    EXPECT_EQ(p["chrome"], c.chrome) << c.agente;
    EXPECT_EQ(p["firefox"], c.firefox) << c.agente;
  }
  Requisicao local = get("/vorsa/", {}, "127.0.0.1");
  EXPECT_EQ(parametros(local)["usuarioLocal"], false);  // Host names another machine
  local.cabecalhos["host"] = "127.0.0.1:5000";
  // A user is local only when the address and the Host are both loopback. The address alone is not
  // enough, as the check before this one shows.
  EXPECT_EQ(parametros(local)["usuarioLocal"], true);
  EXPECT_EQ(parametros(get("/vorsa/", {}, "::1"))["usuarioLocal"], false);
}

TEST_F(PaginaTeste, EntradasUnicasSoNaPrimeiraPagina) {
  fs::path lista = pasta.escreve("lista.csv", "a;b\nc\n");
  cfg.opcoesLista.separador = ";";
  // The three values are, in order, the saved graph's name, the input file and the initial number.
  par.valores = {"salvo.json", lista.string(), "123"};
  json primeira = parametros(get("/vorsa/"));
  // The second line of the file has one cell and the first has two, so it is padded with a TAB:
  // "c" becomes "c\t".
  EXPECT_EQ(primeira["lista"], "a\tb\nc\t\n");
  EXPECT_EQ(primeira["idArquivoServidor"], "salvo.json");
  EXPECT_EQ(primeira["mensagem"], "");
  json segunda = parametros(get("/vorsa/"));
  EXPECT_EQ(segunda["lista"], "");
  EXPECT_EQ(segunda["json"], "");
  EXPECT_EQ(segunda["idArquivoServidor"], "");
}

TEST_F(PaginaTeste, ArquivoDeEntradaIlegivelNaoDeixaAsEntradasParaAProxima) {
  fs::path ruim = pasta.escreve("ruim.json", "{nao json");
  par.valores = {"", ruim.string(), ""};
  Resposta r = pagina::serve_html_pagina(get("/vorsa/"), cfg);
  EXPECT_EQ(r.status, 500);
  // The template holds nothing but the parameters, unescaped by the triple braces, so the whole
  // body of the page can be parsed as JSON.
  pasta.escreve("templates/vorsa_template.html", "{{{parametros}}}");
  Resposta seguinte = pagina::serve_html_pagina(get("/vorsa/"), cfg);
  EXPECT_EQ(seguinte.status, 200);
  // The unreadable file was taken along with the other inputs before it was read. Had it stayed,
  // this page would fail as well, and so would each one after it.
  EXPECT_EQ(json::parse(seguinte.corpo)["json"], "");
}

// A workbook of one cell placed past the sheet's limits: the page that
// would show it as the -a list answers 500 at once, saying which cell (it
// does not try to lay out every cell before it), and the next page is
// served.
TEST_F(PaginaTeste, PlanilhaComCelulaForaDosLimitesNaListaDeEntrada) {
  pasta.escreve("templates/vorsa_template.html", "{{{parametros}}}");
  struct Caso {
    std::string linha;
    std::string motivo;
  };
  // The last valid column, XFD, is number 24*676 + 6*26 + 4 = 16384. Twelve letters "A" give about
  // 3.8 quadrillion, far beyond 32 bits, so a narrow counter could wrap back into the valid range.
  // The row case is refused by its row number, before its cell is named.
  const Caso casos[] = {
      {R"(<row r="1"><c r="ZZZZZZ1"><v>1</v></c></row>)",
       "célula ZZZZZZ1 fora da planilha (última célula XFD1048576)"},
      {R"(<row r="1"><c r="AAAAAAAAAAAA1"><v>1</v></c></row>)",
       "célula AAAAAAAAAAAA1 fora da planilha (última célula XFD1048576)"},
      {R"(<row r="2000000000"><c r="A2000000000"><v>1</v></c></row>)",
       "linha 2000000000 fora da planilha (última linha 1048576)"},
  };
  for (const Caso& c : casos) {
    const fs::path arquivo = pasta.caminho() / "longe.xlsx";
    escrevePlanilhaDeLinhas(arquivo, c.linha);
    par.valores = {"", arquivo.string(), ""};
    console::Captura captura;
    EXPECT_EQ(pagina::serve_html_pagina(get("/vorsa/"), cfg).status, 500) << c.linha;
    // The client gets only the 500; the file, the cell and the part inside the zip go to the
    // console, where whoever started the server can see them.
    EXPECT_EQ(captura.saida(), "serve_html_pagina: " + arquivo.string() + ": " + c.motivo +
                                   " em xl/worksheets/sheet1.xml\n");
    // The inputs were used up by the failed page, so this one has an empty list and succeeds.
    Resposta seguinte = pagina::serve_html_pagina(get("/vorsa/"), cfg);
    ASSERT_EQ(seguinte.status, 200) << c.linha;
    EXPECT_EQ(json::parse(seguinte.corpo)["lista"], "") << c.linha;
  }
}

TEST_F(PaginaTeste, EntradasUnicasLimpasTambemQuandoAPaginaFalha) {
  // A refused POST or a missing template still uses up the command-line
  // inputs: the next page shows none of them.
  fs::path lista = pasta.escreve("lista.txt", "a\n");
  pasta.escreve("templates/vorsa_template.html", "{{{parametros}}}");
  struct Caso {
    const char* nome;
    std::function<Resposta()> falha;
    int status;
  };
  // Two cases fail before any rendering, on the form, and the third fails while rendering. The
  // inputs must be gone in all of them.
  const Caso casos[] = {
      {"POST sem data", [&] { return pagina::serve_html_pagina(post(std::nullopt), cfg); }, 404},
      {"POST com numero", [&] { return pagina::serve_html_pagina(post("5"), cfg); }, 404},
      {"sem template",
       [&] {
         // Moving the folder away makes the template missing for this one request. It is moved
         // back before the function returns, because the next page is served from it.
         fs::rename(pasta.caminho() / "templates", pasta.caminho() / "guardado");
         Resposta r = pagina::serve_html_pagina(get("/vorsa/"), cfg);
         fs::rename(pasta.caminho() / "guardado", pasta.caminho() / "templates");
         return r;
       },
       500},
  };
  for (const Caso& c : casos) {
    // Each case needs the inputs filled again, since the page before it has taken them.
    par.valores = {"salvo.json", lista.string(), "123"};
    console::Captura captura;
    EXPECT_EQ(c.falha().status, c.status) << c.nome;
    EXPECT_TRUE(par.valores.idArquivoServidor.empty() && par.valores.arquivoEntrada.empty() &&
                par.valores.cpfcnpjInicial.empty())
        << c.nome;
    Resposta seguinte = pagina::serve_html_pagina(get("/vorsa/"), cfg);
    ASSERT_EQ(seguinte.status, 200) << c.nome;
    json p = json::parse(seguinte.corpo);
    EXPECT_EQ(p["lista"], "") << c.nome;
    EXPECT_EQ(p["idArquivoServidor"], "") << c.nome;
  }
}

TEST_F(PaginaTeste, TipoDeLista) {
  fs::path lista = pasta.escreve("l.txt", "a\n");
  struct Caso {
    std::string tipo;
    std::string esperado;
  };
  // A type that starts with "_>" stands on a line of its own before the list, while "_+" is joined
  // straight to the first cell.
  const Caso casos[] = {{"_>x", "_>x\na\n"}, {"_+", "_+a\n"}, {"", "a\n"}};
  for (const Caso& c : casos) {
    cfg.tipo_lista = c.tipo;
    par.valores = {"", lista.string(), ""};
    EXPECT_EQ(parametros(get("/vorsa/"))["lista"], c.esperado) << c.tipo;
  }
  cfg.tipo_lista = "_>x";
  // No file is waiting any more, since the loop's last page took it, yet the "_>x" line is still
  // sent, so the type does not depend on a file.
  EXPECT_EQ(parametros(get("/vorsa/"))["lista"], "_>x\n");
}

TEST_F(PaginaTeste, ListaDeIcones) {
  pasta.escreve("static/imagem/a.png", "");
  pasta.escreve("static/imagem/sub/b.png", "");
  pasta.escreve("static/imagem/c.png", "");
  pasta.escreve("static/imagem/outra/c.png", "");
  pasta.escreve("static/imagem/nao_usado/x.png", "");
  pasta.escreve("static/imagem/favicon.ico", "");
  pasta.escreve("static/imagem/d.PNG", "");
  // Subfolders are searched, but only file names are given, so the two c.png count once. The
  // folder nao_usado is skipped, and so are other extensions, "PNG" in capitals included.
  EXPECT_EQ(pagina::listaImagens(cfg.pastaImagens),
            (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  // A missing folder gives an empty list, not an exception, so the page can still be served.
  EXPECT_TRUE(pagina::listaImagens(pasta.caminho() / "nao_existe").empty());
}

TEST(JsonSeguroEmScript, ValoresHostisFicamInertes) {
  // The last string holds the real characters U+2028 and U+2029. JSON allows them in strings, but
  // older JavaScript engines treat them as line ends and would stop reading the script there.
  json v = {{"cpfcnpj", "</script><script>alert('x')</script>&amp;"},
            {"s", "linha\u2028separador\u2029fim"}};
  std::string texto = http::jsonSeguroEmScript(v);
  EXPECT_EQ(
      texto,
      R"({"cpfcnpj":"\u003c/script\u003e\u003cscript\u003ealert(\u0027x\u0027)\u003c/script\u003e\u0026amp;",)"
      R"("s":"linha\u2028separador\u2029fim"})");
  // The escapes are ordinary JSON, so parsing gives back the original values; nothing is lost on
  // the way.
  EXPECT_EQ(json::parse(texto), v);
}

TEST_F(PaginaTeste, PaginaRenderizada) {
  pasta.escreve("templates/vorsa_template.html",
                "<html><script>const parametros = {{{parametros}}};</script></html>");
  Resposta r = pagina::serve_html_pagina(
      get("/vorsa/grafico/1/x", {{"camada", "1"}, {"cpfcnpj", "</script><b>x"}}), cfg);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.tipo, "text/html; charset=utf-8");
  // The triple braces insert the JSON without HTML escaping, which would turn its quotes into
  // entities and break the script. The check also relies on "base" being the first key.
  EXPECT_TRUE(r.corpo.starts_with("<html><script>const parametros = {\"base\":\"/vorsa/\""));
  EXPECT_NE(r.corpo.find(R"("cpfcnpj":"\u003c/script\u003e\u003cb\u003ex")"), std::string::npos);
  EXPECT_EQ(r.corpo.find("</script><b>"), std::string::npos);

  // The page above was rendered from this same file, so the 500 shows that a template is not
  // served from memory once its file is gone.
  fs::remove(pasta.caminho() / "templates" / "vorsa_template.html");
  console::Captura captura;
  EXPECT_EQ(pagina::serve_html_pagina(get("/vorsa/"), cfg).status, 500);
}

TEST_F(PaginaTeste, PaginaDizSeABuscaNaWebExiste) {
  pasta.escreve("templates/vorsa_template.html", "<body data-busca=\"{{busca}}\">");
  struct Caso {
    bool bBuscaWeb;
    std::string corpo;
  };
  const Caso casos[] = {{false, "<body data-busca=\"nao\">"}, {true, "<body data-busca=\"sim\">"}};
  for (const Caso& c : casos) {
    cfg.bBuscaWeb = c.bBuscaWeb;
    Resposta r = pagina::serve_html_pagina(get("/vorsa/"), cfg);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo, c.corpo);
  }
}

TEST_F(PaginaTeste, ModeloDoServidorDeixaValoresHostisInertes) {
  // The page template shipped with the server, fed hostile values on each
  // way in: path segments, a saved-graph name and a posted graph.
  http::Modelos doServidor((fs::path(VORSA_SOURCE_DIR) / "vorsa" / "templates").string());
  cfg.modelos = &doServidor;
  // The "<!--" is there because, inside a script element, it can make a browser read a later
  // "</script>" differently; escaping only the closing tag would not be enough.
  const std::string hostil = "</script><script>alert('x')</script><!--";
  Requisicao postado =
      post(json({{"json", {{"no", {{{"id", hostil}}}}}}, {"entradas", hostil}}).dump());
  postado.cabecalhos["user-agent"] = hostil;
  const Requisicao pedidos[] = {
      get("/vorsa/grafico/1/x", {{"camada", "1"}, {"cpfcnpj", hostil}}),
      get("/vorsa/grafico_no_servidor/x", {{"idArquivoServidor", hostil}}),
      postado,
  };
  for (const Requisicao& r : pedidos) {
    // The variable has the name of the namespace, but `pagina::` still works on this line: a name
    // before "::" is looked up among namespaces and types, not variables.
    Resposta pagina = pagina::serve_html_pagina(r, cfg);
    ASSERT_EQ(pagina.status, 200) << r.caminho;
    EXPECT_EQ(pagina.corpo.find("alert('x')"), std::string::npos) << r.caminho;
    EXPECT_EQ(pagina.corpo.find("<!--"), std::string::npos) << r.caminho;
    const std::string inicio = "window.parametros = ";
    std::size_t a = pagina.corpo.find(inicio);
    ASSERT_NE(a, std::string::npos);
    a += inicio.size();
    // The first ";\n</script>" after the start ends the JSON, because the values have their "<"
    // escaped and cannot hold it. The template shipped with the server must keep both marks as
    // they are written here.
    std::size_t b = pagina.corpo.find(";\n</script>", a);
    ASSERT_NE(b, std::string::npos);
    // The script sees the values as they came, as data.
    json p = json::parse(pagina.corpo.substr(a, b - a));
    EXPECT_EQ(p["base"], "/vorsa/") << r.caminho;
    if (r.metodo == "POST") {
      EXPECT_EQ(p["lista"], hostil);
      EXPECT_EQ(p["json"]["no"][0]["id"], hostil);
    } else if (r.parametros.count("cpfcnpj")) {
      EXPECT_EQ(p["cpfcnpj"], hostil);
    } else {
      // The saved-graph name is cleaned, not just escaped. A slash becomes "_", the other marks
      // are dropped and a "_" left at the front is removed, so the first slash disappears and the
      // second stays as "_".
      EXPECT_EQ(p["idArquivoServidor"], "scriptscriptalertx_script--");
    }
  }
}

// ---- the readers of the -a file ----

struct ListaTeste : ::testing::Test {
  apoio::PastaTemporaria pasta;
  // The options keep their values from one call to the next within a test, so a test sets the one
  // it needs before each read.
  pagina::OpcoesLista opcoes;
  std::string lista(const fs::path& arquivo) {
    return pagina::leArquivoEntrada(arquivo, opcoes).lista;
  }
};

TEST_F(ListaTeste, TextoDelimitado) {
  struct Caso {
    std::string conteudo;
    std::string separador;
    std::string esperado;
  };
  // A blank line stays as a row and is padded like the others, a TAB inside a cell becomes a space
  // so that it cannot split the cell, and a byte order mark at the start is dropped. The string
  // with that mark is written in two pieces because a hex escape would otherwise swallow the
  // digits that follow it.
  const Caso casos[] = {
      {"a;b\nc", ";", "a\tb\nc\t\n"},
      {"a;b\r\nc\r\n", ";", "a\tb\nc\t\n"},
      {"a\tb\n\nc\td\n", "\t", "a\tb\n\t\nc\td\n"},
      {"\"x;y\";\"di\"\"z\"\nw", ";", "x;y\tdi\"z\nw\t\n"},
      {"a b;c\td\n", ";", "a b\tc d\n"},
      {"\xEF\xBB\xBF"
       "12345678000195\n",
       ";", "12345678000195\n"},
      {"um||dois\n", "||", "um\tdois\n"},
  };
  for (const Caso& c : casos) {
    opcoes.separador = c.separador;
    EXPECT_EQ(lista(pasta.escreve("t.csv", c.conteudo)), c.esperado) << c.conteudo;
  }
  opcoes.separador = ";";
  // The extension is recognised in capitals too, and a .txt file is split by the separator like a
  // .csv.
  EXPECT_EQ(lista(pasta.escreve("T.TXT", "a;b\n")), "a\tb\n");
}

TEST_F(ListaTeste, Codificacao) {
  opcoes.encodingArquivo = "latin1";
  // In Latin-1 the single byte C9 is "É", which becomes the two bytes C3 89 in UTF-8; the list is
  // always compared as UTF-8 here.
  EXPECT_EQ(lista(pasta.escreve("l.csv", "JOS\xC9\n")), "JOS\xC3\x89\n");
  opcoes.encodingArquivo = "utf8";
  // The same file read as UTF-8 is an error: C9 must be followed by a continuation byte and a line
  // break comes instead. The reader does not replace the bad byte silently.
  EXPECT_THROW(lista(pasta.escreve("l.csv", "JOS\xC9\n")), std::runtime_error);
  opcoes.encodingArquivo = "nao-existe-xyz";
  EXPECT_THROW(lista(pasta.escreve("l.csv", "a\n")), std::runtime_error);
}

TEST_F(ListaTeste, ScriptsEJson) {
  // A script is not split into cells. Its text follows a first line that gives its kind, "_>p" or
  // "_>j", and no line break is added at its end.
  EXPECT_EQ(lista(pasta.escreve("s.py", "print(1)\n")), "_>p\nprint(1)\n");
  EXPECT_EQ(lista(pasta.escreve("s.js", "x=1")), "_>j\nx=1");
  pagina::EntradaArquivo e =
      pagina::leArquivoEntrada(pasta.escreve("g.JSON", R"({"no":[1]})"), opcoes);
  // A JSON file fills the graph and leaves the list empty, so a page never gets both from one
  // file.
  EXPECT_EQ(e.json, json({{"no", {1}}}));
  EXPECT_EQ(e.lista, "");
  EXPECT_THROW(pagina::leArquivoEntrada(pasta.escreve("r.json", "{"), opcoes), std::runtime_error);
  EXPECT_THROW(pagina::leArquivoEntrada(pasta.caminho() / "falta.csv", opcoes), std::runtime_error);
}

fs::path criaXlsx(const fs::path& caminho) {
  lxw_workbook* livro = workbook_new(caminho.c_str());
  lxw_worksheet* primeira = workbook_add_worksheet(livro, "Primeira");
  worksheet_write_string(primeira, 0, 0, "12345678000195", nullptr);
  worksheet_write_string(primeira, 0, 1, "com\ttab", nullptr);
  // Row 2, counted from 0, is never written, and the row of 42 leaves out its middle cell. Both
  // gaps must appear in the list, or the cells after them would move.
  worksheet_write_number(primeira, 1, 0, 42, nullptr);
  worksheet_write_number(primeira, 1, 2, 1.5, nullptr);
  worksheet_write_boolean(primeira, 3, 0, 1, nullptr);
  lxw_worksheet* segunda = workbook_add_worksheet(livro, "2");
  worksheet_write_string(segunda, 0, 0, "JOSÉ", nullptr);
  // Closing writes the file to disk and frees the workbook with its sheets, so nothing may use
  // them afterwards and the path is good for reading only from here on.
  workbook_close(livro);
  return caminho;
}

TEST_F(ListaTeste, Xlsx) {
  fs::path arquivo = criaXlsx(pasta.caminho() / "lista.xlsx");
  // The widest cell is in the third column, so each row has three cells: the row never written
  // gives two TABs, and the boolean gives "True" with two more. The whole number 42 is written
  // without a decimal part.
  EXPECT_EQ(lista(arquivo), "12345678000195\tcom tab\t\n42\t\t1.5\n\t\t\nTrue\t\t\n");
  opcoes.excel_sheet_name = "2";
  EXPECT_EQ(lista(arquivo), "JOSÉ\n");
  opcoes.excel_sheet_name = "Falta";
  EXPECT_THROW(lista(arquivo), std::runtime_error);
  // The extension chooses the reader, so plain text named .xlsx is an error and is not read as a
  // text table.
  EXPECT_THROW(lista(pasta.escreve("nao.xlsx", "texto")), std::runtime_error);
}

// The sheet's part is read only within the cap on a part's size, whatever
// the zip says of it.
TEST_F(ListaTeste, XlsxComParteGrandeDemais) {
  const fs::path arquivo = pasta.caminho() / "grande.xlsx";
  escrevePlanilha(arquivo,
                  std::string(static_cast<std::size_t>(ooxml::kTamanhoMaximoParte) + 1, ' '));
  try {
    lista(arquivo);
    // Reached only if the reader did not throw, so a reader that accepts the part fails the test
    // instead of passing without a check.
    ADD_FAILURE() << "a planilha grande foi lida";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              arquivo.string() + ": parte xl/worksheets/sheet1.xml grande demais");
  }
}

// Padding the rows to the widest makes the list grow with rows times
// width: a table whose list would pass 64 MB is refused before it is made
// (a single cell at XFD1048576 would give 17 GB of TABs).
TEST_F(ListaTeste, ListaGrandeDemaisRecusadaAntesDeFeita) {
  const auto planilha = [&](const std::string& nome, const std::string& linhas) {
    const fs::path arquivo = pasta.caminho() / nome;
    escrevePlanilhaDeLinhas(arquivo, linhas);
    return arquivo;
  };
  // 4,096 rows of a wide row's 16,384 cells: 64 MB and one row more.
  opcoes.separador = ";";
  // 16,383 separators make 16,384 cells, which take 16,383 TABs and a line break, 16,384 bytes a
  // row. With the 4,096 blank rows that is 4,097 rows, or 67,125,248 bytes, one row above the
  // 67,108,864 of 64 MB. The file itself is only about 20 KB.
  const fs::path texto =
      pasta.escreve("largo.csv", std::string(16383, ';') + "\n" + std::string(4096, '\n'));
  const fs::path canto =
      planilha("canto.xlsx",
               R"(<row r="1048576"><c r="XFD1048576" t="inlineStr"><is><t>x</t></is></c></row>)");
  for (const fs::path& arquivo : {texto, canto}) {
    try {
      lista(arquivo);
      ADD_FAILURE() << arquivo << " lido";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), arquivo.string() + ": lista grande demais (mais de 64 MB)");
    }
  }
  // Right at the bound, the list is made.
  const fs::path noLimite =
      pasta.escreve("limite.csv", std::string(16383, ';') + "\n" + std::string(4095, '\n'));
  EXPECT_EQ(lista(noLimite).size(), std::size_t{64} << 20);
  // Row 1 is missing from the sheet but still appears, as wide as row 2, so the row numbers of the
  // sheet are kept in the list.
  EXPECT_EQ(lista(planilha("xfd.xlsx", R"(<row r="2"><c r="XFD2"><v>7</v></c></row>)")),
            std::string(16383, '\t') + "\n" + std::string(16383, '\t') + "7\n");
}

TEST_F(ListaTeste, Xls) {
  fs::path arquivo = pasta.caminho() / "lista.xls";
  // Each cell is given as row, column and value, both counted from 0. The contents follow those of
  // the xlsx file without the boolean, so both formats must give the same text for the same cells.
  teste::escreveXls(arquivo, {{"Primeira",
                               {{0, 0, std::string("12345678000195")},
                                {0, 1, std::string("com\ttab")},
                                {1, 0, 42.0},
                                {1, 2, 1.5}}},
                              {"2", {{0, 0, std::string("JOSÉ")}}}});
  EXPECT_EQ(lista(arquivo), "12345678000195\tcom tab\t\n42\t\t1.5\n");
  opcoes.excel_sheet_name = "2";
  EXPECT_EQ(lista(arquivo), "JOSÉ\n");
  opcoes.excel_sheet_name = "Falta";
  // A sheet name that does not exist is an error in this format as well; the reader does not fall
  // back to the first sheet.
  EXPECT_THROW(lista(arquivo), std::runtime_error);
}

TEST_F(ListaTeste, XlsInvalidoEErro) {
  EXPECT_THROW(lista(pasta.escreve("nao.xls", "texto qualquer")), std::runtime_error);
}

TEST(TabelaParaLista, PreencheLinhasCurtas) {
  // The width is that of the longest row, here 3, so a row without cells still gives two TABs and
  // a line break. With no rows at all the list is empty, without even a line break.
  EXPECT_EQ(pagina::tabelaParaLista({{"a", "b", "c"}, {"d"}, {}}), "a\tb\tc\nd\t\t\n\t\t\n");
  EXPECT_EQ(pagina::tabelaParaLista({}), "");
}

}  // namespace
