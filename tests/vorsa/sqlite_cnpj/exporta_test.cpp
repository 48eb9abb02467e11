// The spreadsheet export, read back from the workbook bytes.
#include "sqlite_cnpj/exporta.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apoio/bases_teste_suite.hpp"
#include "apoio/espera.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "sqlite_cnpj/arquivo_trabalho.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/leitor_xlsx.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Linha = std::vector<std::string>;
using vorsa_sqlite_cnpj::dadosParaExportar;

// These are bare 14-digit CNPJs, as the registry and the Empresas sheet hold them; the graph ids
// put "PJ_" before them. P and PE below are full ids already.
const std::string A = "11222333000181";   // head office, partners JOAO, GLOBAL and B
const std::string B = "22333444000155";   // partner of A and of Z, empty codes
const std::string N = "99888777000166";   // not in the registry
const std::string Z = "77888999000100";   // not in the graph; B is its partner
const std::string Y = "55666777000188";   // unrelated
const std::string AF = "11222333000262";  // branch of A
const std::string P = "PF_***444777**-JOAO DA SILVA";
const std::string PE = "PE_GLOBAL HOLDINGS";

// The registry behind the exports. Each company is there for one rule: A has nearly everything
// filled in, B has empty codes, Z is reached only through its partner B, and Y must stay out
// unless a graph names it.
bases_teste::Bases registro() {
  using namespace bases_teste;
  Bases b = comCodigos();
  b.qualificacao_socio.insert(b.qualificacao_socio.end(),
                              {{"22", "Sócio"},
                               {"37", "Sócio Pessoa Jurídica Domiciliado no Exterior"},
                               {"05", "Administrador"}});
  // The digits at the end of the name tell the sheets apart: Empresas drops them and gives "ALFA
  // COMERCIO", while Socios keeps the name as stored.
  Empresa a = empresa(A, "ALFA COMERCIO 12345678901");
  // Three decimals, to show the format: 1234567.891 comes out as "1.234.567,89".
  a.capital_social = 1234567.891;
  Empresa bb = empresa(B, "BETA SERVICOS", "");
  // An empty size code has to give an empty cell, not a lone "-" as a code without a description
  // does.
  bb.porte_empresa = "";
  Empresa z = empresa(Z, "ZETA LTDA");
  z.capital_social = 10.0;
  Empresa y = empresa(Y, "IPSILON SA");
  y.capital_social = 10.0;
  b.empresas = {a, bb, z, y};
  // Fields not named keep the defaults of the struct, which is where A's street and opening date
  // in the expected rows come from. A's two secondary activities test the list: the first has a
  // description, the second has none and ends in "-".
  b.estabelecimentos = {
      {.cnpj = A,
       .nome_fantasia = "ALFA",
       .data_situacao_cadastral = "20200315",
       .cnae_fiscal_secundaria = "6201501,4751201",
       .ddd1 = "11",
       .telefone1 = "33334444",
       .correio_eletronico = "alfa@exemplo.com.br"},
      {.cnpj = B,
       .matriz_filial = "2",
       .situacao_cadastral = "08",
       .motivo_situacao_cadastral = "0",
       .pais = "607",
       .data_inicio_atividades = "",
       .cnae_fiscal = ""},
      estabelecimento(Z),
      estabelecimento(Y),
      {.cnpj = AF, .matriz_filial = "2", .nome_fantasia = "ALFA FILIAL"},
  };
  // The one partner with country and representative filled in, so that the decoded columns of
  // Socios have something to show: 607 gives PORTUGAL and 05 gives Administrador.
  Socio global = socio(A, "GLOBAL HOLDINGS", "", "37");
  global.pais = "607";
  global.representante_legal = "***111222**";
  global.nome_representante = "MARIA SOUZA";
  global.qualificacao_representante_legal = "05";
  // B is a partner of both A and Z, once as a company of the graph's company and once pulling in a
  // company outside it. Y's partner belongs to no company of the usual graph.
  b.socios = {socio(A, "JOAO DA SILVA", "***444777**", "49"), global,
              socio(A, "BETA SERVICOS", B, "22"), socio(Z, "BETA SERVICOS", B, "22"),
              socio(Y, "OUTRO SOCIO", "***000111**", "49")};
  return b;
}

// The nodes have different members on purpose: the third has an empty description, the fourth
// brings "sexo", the fifth has no "camada" but an object and a null. The links cover a label that
// is present, null and absent.
json grafo() {
  return json::parse(R"({
    "no": [
      {"id": "PJ_11222333000181", "descricao": "ALFA COMERCIO", "camada": 0, "cor": "orange", "uf": "SP"},
      {"id": "PJ_22333444000155", "descricao": "BETA SERVICOS", "camada": 1, "uf": "SP"},
      {"id": "PJ_99888777000166", "descricao": "", "camada": 1},
      {"id": "PF_***444777**-JOAO DA SILVA", "descricao": "JOAO DA SILVA", "camada": 1, "sexo": 1},
      {"id": "PE_GLOBAL HOLDINGS", "descricao": "GLOBAL HOLDINGS", "posicao": {"x": 1.5, "y": -2}, "nota": null}
    ],
    "ligacao": [
      {"origem": "PF_***444777**-JOAO DA SILVA", "destino": "PJ_11222333000181", "label": "Sócio-Administrador", "cor": "silver", "camada": 1, "tipoDescricao": "Sócio"},
      {"origem": "PE_GLOBAL HOLDINGS", "destino": "PJ_11222333000181", "label": null, "tipoDescricao": null},
      {"origem": "PJ_22333444000155", "destino": "PJ_11222333000181", "cor": "silver"}
    ],
    "mensagem": ""
  })");
}

// Points TMPDIR at a fresh folder for the life of the object, so that a test
// can see what the export leaves in the temporary folder.
class TmpdirProprio {
 public:
  // The old value is copied before setenv, since the pointer from getenv may not outlive a change
  // of the environment. pasta_ is built before this body runs, so the folder exists when TMPDIR
  // starts to name it.
  TmpdirProprio() {
    const char* antes = getenv("TMPDIR");
    if (antes) {
      anterior_ = antes;
    }
    setenv("TMPDIR", pasta_.caminho().c_str(), 1);
  }
  // Runs before pasta_ is destroyed, so TMPDIR goes back to its old value while the folder still
  // exists.
  ~TmpdirProprio() {
    if (anterior_) {
      setenv("TMPDIR", anterior_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  // A copy would restore the variable a second time, perhaps over the value that a later object
  // had set.
  TmpdirProprio(const TmpdirProprio&) = delete;
  TmpdirProprio& operator=(const TmpdirProprio&) = delete;
  // True when no export left a work file behind.
  bool semTrabalhos() const {
    // The folder is asked for, not spelled out, and asking makes it when it is missing, so
    // is_empty has something to look at. The parent is compared as well: an empty folder elsewhere
    // would prove nothing about this TMPDIR.
    const fs::path trabalho = vorsa_sqlite_cnpj::pastaDeTrabalho();
    return trabalho.parent_path() == pasta_.caminho() && fs::is_empty(trabalho);
  }
  const fs::path& caminho() const { return pasta_.caminho(); }

 private:
  apoio::PastaTemporaria pasta_;
  // No value means that TMPDIR was not set before, which is not the same as set to an empty text:
  // the destructor then removes the variable.
  std::optional<std::string> anterior_;
};

class ExportaTeste : public bases_teste::TesteComBases<ExportaTeste> {
 public:
  static bases_teste::Bases bases() { return registro(); }

 protected:
  // Goes through the finished workbook bytes, so the tests see the cells as a reader of the file
  // does and not the writer's own data.
  leitor_xlsx::Pasta exporta(const json& g) const {
    return leitor_xlsx::le(dadosParaExportar(motor(), g));
  }
};

// 37 columns, the first 37 rows of each Empresas_ block in the same order. The tests reach some by
// index: 1 is razao_social, 10 matriz_filial, 11 nome_fantasia. municipio_ and pais_ hold names,
// municipio and pais further on the codes.
const Linha kCabecalhoEmpresas = {"cnpj",
                                  "razao_social",
                                  "natureza_juridica",
                                  "qualificacao_responsavel",
                                  "porte_empresa",
                                  "ente_federativo_responsavel",
                                  "capital_social",
                                  "municipio_",
                                  "uf_",
                                  "pais_",
                                  "matriz_filial",
                                  "nome_fantasia",
                                  "situacao_cadastral",
                                  "data_situacao_cadastral",
                                  "motivo_situacao_cadastral",
                                  "nome_cidade_exterior",
                                  "pais",
                                  "data_inicio_atividades",
                                  "cnae_fiscal",
                                  "cnae_fiscal_secundaria",
                                  "tipo_logradouro",
                                  "logradouro",
                                  "numero",
                                  "complemento",
                                  "bairro",
                                  "cep",
                                  "uf",
                                  "municipio",
                                  "ddd1",
                                  "telefone1",
                                  "ddd2",
                                  "telefone2",
                                  "ddd_fax",
                                  "fax",
                                  "correio_eletronico",
                                  "situacao_especial",
                                  "data_situacao_especial"};

// Shows the value rules on a full row: dates turn from 20200315 to 15/03/2020, most codes are
// joined to their description with "-", the code of qualificacao_responsavel stays bare, and the
// secondary activities are separated by "; ".
const Linha kEmpresaA = {A,
                         "ALFA COMERCIO",
                         "2062-Sociedade Empresária Limitada",
                         "49",
                         "01-Micro empresa",
                         "",
                         "1.234.567,89",
                         "SAO PAULO",
                         "SP",
                         "",
                         "Matriz",
                         "ALFA",
                         "Ativa",
                         "15/03/2020",
                         "00-SEM MOTIVO",
                         "",
                         "",
                         "01/01/2000",
                         "6201501-Desenvolvimento de programas",
                         "6201501-Desenvolvimento de programas; 4751201-",
                         "RUA",
                         "DAS FLORES",
                         "10",
                         "",
                         "CENTRO",
                         "01001000",
                         "SP",
                         "7107",
                         "11",
                         "33334444",
                         "",
                         "",
                         "",
                         "",
                         "alfa@exemplo.com.br",
                         "",
                         ""};

// Empty codes give "", a zero capital "", a motivo "0" is decoded like any
// other code, and the country code stands beside its name.
const Linha kEmpresaB = {B,         "BETA SERVICOS",
                         "",        "49",
                         "",        "",
                         "",        "SAO PAULO",
                         "SP",      "PORTUGAL",
                         "Filial",  "",
                         "Baixada", "01/01/2020",
                         "0-",      "",
                         "607",     "",
                         "",        "",
                         "RUA",     "DAS FLORES",
                         "10",      "",
                         "CENTRO",  "01001000",
                         "SP",      "7107",
                         "",        "",
                         "",        "",
                         "",        "",
                         "",        "",
                         ""};

// A company that the registry lacks keeps its CNPJ.
Linha empresaN() {
  // Starts from 37 empty cells. Column 10 is matriz_filial, which reads "Filial" even when there
  // is no registry row to take it from.
  Linha l(37);
  l[0] = N;
  l[10] = "Filial";
  return l;
}

// Drops the header and brings each row to one width, because a row that ends in empty cells may
// come back shorter than the header. A sheet without rows gives an empty list.
std::vector<Linha> semCabecalho(const leitor_xlsx::Linhas& linhas, size_t largura) {
  std::vector<Linha> r;
  for (size_t i = 1; i < linhas.size(); ++i) {
    r.push_back(leitor_xlsx::ajusta(linhas[i], largura));
  }
  return r;
}

TEST_F(ExportaTeste, PlanilhasNaOrdemComPrimeiraLinhaCongeladaSemMesclagem) {
  auto pasta = exporta(grafo());
  std::vector<std::string> nomes;
  for (const auto& p : pasta.planilhas) {
    nomes.push_back(p.nome);
    auto pane = p.xml.child("worksheet").child("sheetViews").child("sheetView").child("pane");
    EXPECT_STREQ(pane.attribute("state").value(), "frozen") << p.nome;
    EXPECT_STREQ(pane.attribute("ySplit").value(), "1") << p.nome;
    // No column split: the first row stays in view, the columns all scroll.
    EXPECT_STREQ(pane.attribute("xSplit").value(), "") << p.nome;
    EXPECT_TRUE(p.xml.child("worksheet").child("mergeCells").empty()) << p.nome;
  }
  // Empresas and Empresas_ hold the same companies, across and downwards; only the underscore
  // tells their names apart.
  EXPECT_EQ(nomes, (std::vector<std::string>{"Empresas", "Empresas_", "Socios", "identificadores",
                                             "ligacoes"}));
}

TEST_F(ExportaTeste, EmpresasUmaLinhaPorEmpresaComAsRegrasDeValor) {
  auto pasta = exporta(grafo());
  const auto& linhas = pasta["Empresas"].linhas;
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas[0], kCabecalhoEmpresas);
  auto corpo = semCabecalho(linhas, 37);
  // Both sides are sorted because this test fixes which rows come, not their order; the header is
  // compared before that, so it cannot move in among them.
  std::sort(corpo.begin(), corpo.end());
  std::vector<Linha> esperado = {kEmpresaA, kEmpresaB, empresaN()};
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(corpo, esperado);
}

TEST_F(ExportaTeste, EmpresasVerticalTrintaEOitoLinhasPorEmpresa) {
  auto pasta = exporta(grafo());
  const auto& empresas = pasta["Empresas"].linhas;
  const auto& linhas = pasta["Empresas_"].linhas;
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas[0], (Linha{"N", "coluna", "dado"}));
  // Three blocks of 38 rows; the last block's empty row writes nothing.
  ASSERT_EQ(linhas.size(), 1 + 3 * 38 - 1);
  for (size_t k = 0; k < 3; ++k) {
    // Row 0 is the header and each block takes 38 rows: 37 columns and an empty one. The blocks
    // start at 1, 39 and 77.
    size_t ini = 1 + 38 * k;
    std::string n = std::to_string(k + 1);
    // Block k + 1 describes row k + 1 of Empresas, so the two sheets must list the companies in
    // the same order.
    Linha empresa = leitor_xlsx::ajusta(empresas[k + 1], 37);
    // The first row of a block is titled "CNPJ" in capitals, unlike the header "cnpj" of the wide
    // sheet, so it is compared apart and the loop starts at 1.
    EXPECT_EQ(leitor_xlsx::ajusta(linhas[ini], 3), (Linha{n, "CNPJ", empresa[0]}));
    for (size_t c = 1; c < 37; ++c) {
      EXPECT_EQ(leitor_xlsx::ajusta(linhas[ini + c], 3),
                (Linha{n, kCabecalhoEmpresas[c], empresa[c]}))
          << "bloco " << n << " coluna " << kCabecalhoEmpresas[c];
    }
    // False for the last block: 77 + 37 is 114, the number of rows in the sheet, so its separator
    // is not there to look at.
    if (ini + 37 < linhas.size()) {
      EXPECT_TRUE(linhas[ini + 37].empty());
    }
  }
}

TEST_F(ExportaTeste, SociosUniaoDosSociosDasEmpresasEDasEmpresasComoSocias) {
  auto pasta = exporta(grafo());
  const auto& linhas = pasta["Socios"].linhas;
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas[0],
            (Linha{"cnpj", "razao_social", "cnpj_cpf_socio", "nome_socio", "cod_qualificacao",
                   "data_entrada_sociedade", "pais", "pais_", "representante_legal",
                   "nome_representante", "qualificacao_representante_legal",
                   "qualificacao_representante_legal_", "faixa_etaria"}));
  // B as partner of A is in both halves and comes once; B as partner of Z
  // comes although Z is not in the graph; Y's partner does not come.
  std::vector<Linha> esperado = {
      {A, "ALFA COMERCIO 12345678901", B, "BETA SERVICOS", "Sócio", "20100101", "", "",
       "***000000**", "", "00", "", "4"},
      {Z, "ZETA LTDA", B, "BETA SERVICOS", "Sócio", "20100101", "", "", "***000000**", "", "00", "",
       "4"},
      {A, "ALFA COMERCIO 12345678901", "", "GLOBAL HOLDINGS",
       "Sócio Pessoa Jurídica Domiciliado no Exterior", "20100101", "607", "PORTUGAL",
       "***111222**", "MARIA SOUZA", "05", "Administrador", "4"},
      {A, "ALFA COMERCIO 12345678901", "***444777**", "JOAO DA SILVA", "Sócio-Administrador",
       "20100101", "", "", "***000000**", "", "00", "", "4"},
  };
  // Compared without sorting, so the order is part of the rule: BETA twice, then GLOBAL and JOAO,
  // by partner name, though the registry was filled with JOAO first.
  EXPECT_EQ(semCabecalho(linhas, 13), esperado);
}

TEST_F(ExportaTeste, MatrizEFilialDuasEmpresasSociosUmaVez) {
  // Two establishments that share the root 11222333. The company data and the partners are common
  // to both, the trade name and the kind of establishment are not.
  json g = json::parse(R"({"no": [{"id": "PJ_11222333000262"}, {"id": "PJ_11222333000181"}],
                           "ligacao": [{"origem": "PJ_11222333000262", "destino": "PJ_11222333000181",
                                        "label": "filial", "tipoDescricao": ""}]})");
  auto pasta = exporta(g);
  std::vector<std::string> empresas;
  for (const auto& l : semCabecalho(pasta["Empresas"].linhas, 37)) {
    // CNPJ, company name, head office or branch, and trade name: enough to see that both rows
    // share the name and differ in the rest.
    empresas.push_back(l[0] + " " + l[1] + " " + l[10] + " " + l[11]);
  }
  std::sort(empresas.begin(), empresas.end());
  EXPECT_EQ(empresas, (std::vector<std::string>{A + " ALFA COMERCIO Matriz ALFA",
                                                AF + " ALFA COMERCIO Filial ALFA FILIAL"}));
  std::vector<std::string> socios;
  for (const auto& l : semCabecalho(pasta["Socios"].linhas, 13)) {
    socios.push_back(l[0] + " " + l[3]);
  }
  // Each partner comes once, under the head office, although two nodes lead to the same company.
  // Z's partner row is absent because B is not in this graph.
  EXPECT_EQ(socios, (std::vector<std::string>{A + " BETA SERVICOS", A + " GLOBAL HOLDINGS",
                                              A + " JOAO DA SILVA"}));
}

TEST_F(ExportaTeste, IdentificadoresUniaoDosMembrosNaOrdemDeAparicao) {
  auto pasta = exporta(grafo());
  const auto& linhas = pasta["identificadores"].linhas;
  ASSERT_EQ(linhas.size(), 6u);
  // The columns are the union of all members, each placed where it is first met: the first node
  // gives the five up to "uf", the fourth adds "sexo", the fifth "posicao" and "nota".
  EXPECT_EQ(linhas[0],
            (Linha{"id", "descricao", "camada", "cor", "uf", "sexo", "posicao", "nota"}));
  // Numbers become their digits and an object its compact JSON. A null gives the same empty cell
  // as a member that the node does not have.
  std::vector<Linha> esperado = {
      {"PJ_11222333000181", "ALFA COMERCIO", "0", "orange", "SP", "", "", ""},
      {"PJ_22333444000155", "BETA SERVICOS", "1", "", "SP", "", "", ""},
      {"PJ_99888777000166", "", "1", "", "", "", "", ""},
      {P, "JOAO DA SILVA", "1", "", "", "1", "", ""},
      {PE, "GLOBAL HOLDINGS", "", "", "", "", R"({"x":1.5,"y":-2})", ""},
  };
  EXPECT_EQ(semCabecalho(linhas, 8), esperado);
}

TEST_F(ExportaTeste, LigacoesComRotuloAusenteOuNuloEmCelulaVazia) {
  auto pasta = exporta(grafo());
  const auto& linhas = pasta["ligacoes"].linhas;
  ASSERT_FALSE(linhas.empty());
  // The sheet renames "label" to ligacao and "tipoDescricao" to tipo_ligacao; the links' "cor" and
  // "camada" are left out.
  EXPECT_EQ(linhas[0], (Linha{"origem", "destino", "ligacao", "tipo_ligacao"}));
  std::vector<Linha> esperado = {
      {P, "PJ_11222333000181", "Sócio-Administrador", "Sócio"},
      {PE, "PJ_11222333000181", "", ""},
      {"PJ_22333444000155", "PJ_11222333000181", "", ""},
  };
  EXPECT_EQ(semCabecalho(linhas, 4), esperado);
}

// The person is a partner of A in the registry, yet that brings neither A nor its partner rows.
// The sheets are still made, each with its header alone.
TEST_F(ExportaTeste, GrafoSemEmpresasDaCabecalhosApenas) {
  json g = json::parse(R"({"no": [{"id": "PF_***444777**-JOAO DA SILVA"}], "ligacao": []})");
  auto pasta = exporta(g);
  EXPECT_EQ(pasta["Empresas"].linhas, (leitor_xlsx::Linhas{kCabecalhoEmpresas}));
  EXPECT_EQ(pasta["Empresas_"].linhas, (leitor_xlsx::Linhas{{"N", "coluna", "dado"}}));
  EXPECT_EQ(pasta["Socios"].linhas.size(), 1u);
  EXPECT_EQ(pasta["ligacoes"].linhas.size(), 1u);
}

// Only the CNPJs of PJ_ ids are companies: a person's masked CPF (with or
// without a name) adds no company row, and the partner rows in which that
// CPF is the partner do not come.
TEST_F(ExportaTeste, SoIdsPJSaoEmpresas) {
  // In the second case the person is Y's partner and in the fourth A's, both under the same masked
  // CPF as in the registry; still only the PJ_ id of each case decides which companies and partner
  // rows come.
  struct Caso {
    std::vector<std::string> ids;
    std::vector<std::string> empresas;  // first column of Empresas
    std::vector<std::string> socios;    // cnpj and nome_socio of Socios
  } casos[] = {
      {{"PF_***000111**-", "PJ_" + B}, {B}, {A + " BETA SERVICOS", Z + " BETA SERVICOS"}},
      {{"PF_***000111**-OUTRO SOCIO", "PJ_" + B},
       {B},
       {A + " BETA SERVICOS", Z + " BETA SERVICOS"}},
      {{"PF_***000111**-", "PE_GLOBAL HOLDINGS"}, {}, {}},
      {{"PJ_" + Y, "PF_***444777**-"}, {Y}, {Y + " OUTRO SOCIO"}},
  };
  for (const auto& c : casos) {
    json g = json::object({{"no", json::array()}, {"ligacao", json::array()}});
    for (const auto& id : c.ids) {
      // A node with nothing but its id is enough for an export.
      g["no"].push_back(json::object({{"id", id}}));
    }
    auto pasta = exporta(g);
    std::vector<std::string> empresas;
    for (const auto& l : semCabecalho(pasta["Empresas"].linhas, 37)) {
      empresas.push_back(l[0]);
    }
    std::vector<std::string> socios;
    for (const auto& l : semCabecalho(pasta["Socios"].linhas, 13)) {
      socios.push_back(l[0] + " " + l[3]);
    }
    EXPECT_EQ(empresas, c.empresas) << c.ids[0];
    EXPECT_EQ(socios, c.socios) << c.ids[0];
    // One company gives the header and 37 rows, 38 in all, since the empty row after the last
    // block is not written. No company leaves the header.
    EXPECT_EQ(pasta["Empresas_"].linhas.size(), c.empresas.empty() ? 1u : 38u) << c.ids[0];
  }
}

TEST_F(ExportaTeste, TextoLongoCortadoNoLimiteDaCelula) {
  std::string longo;
  for (size_t i = 0; i < vorsa_sqlite_cnpj::kMaximoCaracteresCelula + 100; ++i) {
    // Two bytes in UTF-8, so that a limit counted in bytes and one counted in characters give
    // different lengths.
    longo += "é";
  }
  json g = grafo();
  g["no"][0]["nota"] = longo;
  auto pasta = exporta(g);
  const std::string& celula =
      pasta["identificadores"].linhas.at(1).at(5);  // "nota" is node 0's sixth member
  // The limit counts characters: that many "é" take twice as many bytes. A cut by bytes would give
  // half of this, and with an odd limit could split a letter.
  EXPECT_EQ(celula.size(), 2 * vorsa_sqlite_cnpj::kMaximoCaracteresCelula);
  EXPECT_EQ(celula, longo.substr(0, celula.size()));
}

TEST_F(ExportaTeste, ArquivoTemporarioRemovidoNoSucessoENaFalha) {
  TmpdirProprio tmp;
  // The bytes are returned after the work file is gone, so success must leave the folder as empty
  // as failure does.
  EXPECT_FALSE(dadosParaExportar(motor(), grafo()).empty());
  EXPECT_TRUE(tmp.semTrabalhos());

  // More node members than a sheet has columns fails after the workbook
  // file was made.
  json g = grafo();
  // The loop runs 16385 times, one more than the 16384 columns of an xlsx sheet, so the new
  // members alone are too many.
  for (int i = 0; i <= 16384; ++i) {
    g["no"][0]["m" + std::to_string(i)] = i;
  }
  try {
    dadosParaExportar(motor(), g);
    ADD_FAILURE() << "esperava falha";
  } catch (const vorsa_sqlite_cnpj::ErroMotor& e) {
    EXPECT_STREQ(e.what(), "dadosParaExportar: os nós têm mais membros do que a planilha comporta");
  }
  EXPECT_TRUE(tmp.semTrabalhos());
}

// One node with many members and many nodes with one of them (the shape
// whose work once grew with columns times nodes): every node's row holds its
// value in its member's column, the rest empty.
TEST_F(ExportaTeste, IdentificadoresDeMuitosMembrosEMuitosNos) {
  // Node 0 gets k0 to k599 and each of the 400 added nodes only k599, so nearly all their cells
  // are empty and the filled one lies far to the right.
  constexpr int kMembros = 600;
  constexpr int kNos = 400;
  json g = grafo();
  for (int i = 0; i < kMembros; ++i) {
    g["no"][0]["k" + std::to_string(i)] = i;
  }
  for (int i = 0; i < kNos; ++i) {
    // The double braces make an object with one member, not an array of two values. These nodes
    // have no id, and they still get their row.
    g["no"].push_back({{"k" + std::to_string(kMembros - 1), i}});
  }
  // The nodes of the usual graph, 5 of them, come first: added node i is in row 1 + 5 + i, after
  // the header.
  const std::size_t antes = g["no"].size() - kNos;
  auto pasta = exporta(g);
  const auto& linhas = pasta["identificadores"].linhas;
  ASSERT_EQ(linhas.size(), 1u + antes + kNos);
  const std::size_t largura = linhas[0].size();
  // The column is looked up by name, since the graph's own members lie on both sides of the new
  // ones: five before k0, and "sexo", "posicao" and "nota" after k599.
  const auto coluna =
      std::find(linhas[0].begin(), linhas[0].end(), "k" + std::to_string(kMembros - 1));
  ASSERT_NE(coluna, linhas[0].end());
  const auto c = static_cast<std::size_t>(coluna - linhas[0].begin());
  for (int i = 0; i < kNos; ++i) {
    Linha l = leitor_xlsx::ajusta(linhas[1 + antes + i], largura);
    EXPECT_EQ(l[c], std::to_string(i));
    // Just the one value is filled, so no other cell of the row, the id included, may hold
    // anything left over from node 0.
    EXPECT_EQ(std::count(l.begin(), l.end(), ""), static_cast<long>(largura - 1)) << i;
  }
}

// An export whose deadline has passed or whose client has gone stops with
// ConsultaInterrompida (the resolution of its ids, its queries and its
// loops look), and leaves no work file.
TEST_F(ExportaTeste, PrazoVencidoOuClienteAusenteInterrompe) {
  using vorsa_sqlite_cnpj::Prazo;
  TmpdirProprio tmp;
  int perguntas = 0;
  // The first limit is already reached when the export looks at the clock, as a steady clock does
  // not go back. The second sets no time and says at its first question that the caller has gone.
  const Prazo prazos[] = {{.limite = std::chrono::steady_clock::now()},
                          {.desistiu = [&perguntas] { return ++perguntas > 0; }}};
  for (const Prazo& prazo : prazos) {
    try {
      dadosParaExportar(motor(), grafo(), prazo);
      ADD_FAILURE() << "esperava a interrupção";
    } catch (const vorsa_sqlite_cnpj::ConsultaInterrompida& e) {
      EXPECT_STREQ(e.what(), vorsa_sqlite_cnpj::kMensagemInterrompida);
    }
  }
  // Only the second Prazo asks. After the answer "gone" the export must end without asking again.
  EXPECT_EQ(perguntas, 1);
  EXPECT_TRUE(tmp.semTrabalhos());
  // A caller that stays gets the workbook.
  EXPECT_FALSE(dadosParaExportar(motor(), grafo(), {.desistiu = [] { return false; }}).empty());
}

// ------------------------------------------------------------ work files

// A pid that no process has: a child that has ended.
pid_t pidEncerrado() {
  pid_t pid = fork();
  if (pid == 0) {
    // _exit leaves out the exit handlers and the output buffers that the child inherited from the
    // test program, which would otherwise run or print twice.
    _exit(0);
  }
  int estado = 0;
  // Until it is waited for, an ended child still occupies its pid; after this call the number
  // belongs to no process, at least until the system hands it out again.
  waitpid(pid, &estado, 0);
  return pid;
}

TEST(ArquivosDeTrabalho, PastaPropriaDoServidorNoTmpdir) {
  TmpdirProprio tmp;
  const fs::path pasta = vorsa_sqlite_cnpj::pastaDeTrabalho();
  // The effective user id in the name gives each user a folder of their own where several share
  // one TMPDIR.
  EXPECT_EQ(pasta, tmp.caminho() / ("vorsa_trabalho_" + std::to_string(geteuid())));
  struct stat st {};
  // lstat looks at the entry itself; stat would follow a link and report on its target.
  ASSERT_EQ(lstat(pasta.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(vorsa_sqlite_cnpj::pastaDeTrabalho(), pasta);  // found again as it is
  {
    // Lives in a block of its own so that its destructor, which removes the file, has run before
    // the folder is checked for being empty.
    vorsa_sqlite_cnpj::ArquivoDeTrabalho arquivo;
    const std::string nome = fs::path(arquivo.caminho()).filename().string();
    EXPECT_EQ(fs::path(arquivo.caminho()).parent_path(), pasta);
    // The name carries the prefix and this process's pid, the form by which the cleaning at start
    // recognises work files.
    EXPECT_EQ(nome.rfind("xlsx_" + std::to_string(getpid()) + "_", 0), 0u) << nome;
    EXPECT_TRUE(fs::exists(arquivo.caminho()));
  }
  EXPECT_TRUE(fs::is_empty(pasta));
}

// What stands under the folder's name and is no private folder of this user
// is not used: the exports then fail, naming it.
TEST(ArquivosDeTrabalho, PastaQueNaoEhDoServidorRecusada) {
  const std::string nome = "vorsa_trabalho_" + std::to_string(geteuid());
  struct Caso {
    std::string descricao;
    std::function<void(const fs::path&)> prepara;
  };
  const Caso casos[] = {
      {"um vínculo",
       [](const fs::path& p) {
         // The target is an ordinary folder of this user, so the refusal can only come from the
         // link.
         fs::create_directory(p.parent_path() / "outra");
         fs::create_directory_symlink(p.parent_path() / "outra", p);
       }},
      {"aberta a todos",
       [](const fs::path& p) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms::all);
       }},
      {"um arquivo", [](const fs::path& p) { std::ofstream(p).put('x'); }},
  };
  for (const Caso& c : casos) {
    // A new TMPDIR for each case, since every one of them puts its own entry under the same name.
    TmpdirProprio tmp;
    c.prepara(tmp.caminho() / nome);
    try {
      vorsa_sqlite_cnpj::pastaDeTrabalho();
      ADD_FAILURE() << c.descricao;
    } catch (const vorsa_sqlite_cnpj::ErroMotor& e) {
      EXPECT_EQ(std::string(e.what()), "pasta de trabalho: " + (tmp.caminho() / nome).string() +
                                           " não é uma pasta própria do servidor")
          << c.descricao;
    }
  }
}

// A lock on `arquivo` held by a child process from construction until
// solta() or destruction, as another server holds the work files of its
// exports.
class TravaDeOutroProcesso {
 public:
  // Returns only when the child has reported, so the lock is already held, or travado() is false.
  // A failed pipe, fork, open or flock is not thrown, hence the test must check travado() before
  // it relies on the lock.
  explicit TravaDeOutroProcesso(const fs::path& arquivo) {
    const std::string caminho = arquivo.string();
    // pronto carries the child's one-byte report to the parent; fim carries nothing and only tells
    // the child, by being closed, that it may end.
    int pronto[2];
    int fim[2];
    if (pipe(pronto) != 0 || pipe(fim) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(pronto[0]);
      // The child must give up its own copy of the writing end, or its read on fim would never
      // reach the end of the pipe and solta() would wait forever.
      close(fim[1]);
      // Opened after the fork: a flock lock belongs to the open file, so one opened before would
      // be shared with the parent instead of being another process's.
      const int fd = open(caminho.c_str(), O_RDONLY);
      char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? '1' : '0';
      (void)!write(pronto[1], &c, 1);
      (void)!read(fim[0], &c, 1);  // until the parent closes its end
      _exit(0);
    }
    // With the parent's copy closed, a child that dies before reporting makes the read below
    // return 0 instead of blocking.
    close(pronto[1]);
    close(fim[0]);
    fim_ = fim[1];
    char c = 0;
    // A failed fork leaves pid_ at -1 and skips the read; otherwise the read blocks until the
    // report, and only '1' means locked.
    travado_ = pid_ > 0 && read(pronto[0], &c, 1) == 1 && c == '1';
    close(pronto[0]);
  }
  ~TravaDeOutroProcesso() { solta(); }
  TravaDeOutroProcesso(const TravaDeOutroProcesso&) = delete;
  TravaDeOutroProcesso& operator=(const TravaDeOutroProcesso&) = delete;
  bool travado() const { return travado_; }
  // Ends the child, and with it the lock.
  void solta() {
    // The pipe is closed before the wait, because the child ends only once it sees that. Both
    // fields go back to -1, so the destructor can call this again after a test has.
    if (fim_ >= 0) {
      close(fim_);
      fim_ = -1;
    }
    if (pid_ > 0) {
      // Once the child has been waited for its descriptors are closed, so the file is free when
      // solta() returns and the next cleaning can take it.
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int fim_ = -1;
  bool travado_ = false;
};

// The cleaning at start removes the work files that nobody holds locked,
// whatever pid their names carry (in another PID namespace a pid names
// another process, or none), and keeps those in use (an export of this
// process; a file that another process holds, as a server in another PID
// namespace sharing the TMPDIR does) and every entry of another name or
// kind.
TEST(ArquivosDeTrabalho, LimpezaRemoveSoOsQueNinguemTrava) {
  apoio::PastaTemporaria pasta;
  const std::string morto = std::to_string(pidEncerrado());
  const std::string vivo = std::to_string(getpid());
  // All five follow the form xlsx_, digits, underscore, six letters or digits, and nobody locks
  // them. The last number is too large for a pid and is no reason to keep the file.
  const std::vector<std::string> removidos = {
      "xlsx_" + morto + "_a1B2c3", "xlsx_" + morto + "_ZZZZZZ",
      "xlsx_" + vivo + "_a1B2c3",  // a running process, but no lock
      "xlsx_1_a1B2c3",             // init's pid
      "xlsx_12345678901234_a1B2c3"};
  // Most miss the form by one detail: a tail of five characters, an extension, a "-" in the tail,
  // no pid, a letter before the pid, another prefix.
  const std::vector<std::string> mantidos = {
      "xlsx_" + morto + "_a1B2c",   "xlsx_" + morto + "_a1B2c3.xlsx",
      "xlsx_" + morto + "_a1-2c3",  "xlsx__a1B2c3",
      "xlsx_x" + morto + "_a1B2c3", "outro_" + morto + "_a1B2c3",
      "quelmor_xlsx_a1B2c3",        "notas.txt",
  };
  for (const auto& n : removidos) {
    pasta.escreve(n, "PK");
  }
  for (const auto& n : mantidos) {
    pasta.escreve(n, "PK");
  }
  // The names of this folder and of the link below fit the form exactly, with tails of six
  // characters, so only their kind can keep them.
  fs::create_directory(pasta.caminho() / ("xlsx_" + morto + "_pasta0"));
  fs::create_symlink(pasta.caminho() / "notas.txt",
                     pasta.caminho() / ("xlsx_" + morto + "_link00"));
  // Stays alive to the end of the test, so its file counts as in use in both cleanings.
  const vorsa_sqlite_cnpj::ArquivoDeTrabalho emUso(pasta.caminho());
  const fs::path deOutro = pasta.escreve("xlsx_" + morto + "_outro1", "PK");
  // The file's name fits the form and its pid is of an ended process: the lock alone protects it.
  TravaDeOutroProcesso trava(deOutro);
  ASSERT_TRUE(trava.travado());

  // The count covers just what was deleted, 5 here, not the entries that were looked at and kept.
  EXPECT_EQ(vorsa_sqlite_cnpj::limpaArquivosDeTrabalho(pasta.caminho()), removidos.size());
  for (const auto& n : removidos) {
    EXPECT_FALSE(fs::exists(pasta.caminho() / n)) << n;
  }
  for (const auto& n : mantidos) {
    EXPECT_TRUE(fs::exists(pasta.caminho() / n)) << n;
  }
  EXPECT_TRUE(fs::is_directory(pasta.caminho() / ("xlsx_" + morto + "_pasta0")));
  EXPECT_TRUE(fs::is_symlink(pasta.caminho() / ("xlsx_" + morto + "_link00")));
  EXPECT_TRUE(fs::exists(emUso.caminho()));
  EXPECT_TRUE(fs::exists(deOutro));

  // Once the other process has let go, its file is a leftover.
  trava.solta();
  // The same file goes now that nothing but its lock has changed; the count of 1 also shows that
  // the first cleaning left no other leftover.
  EXPECT_EQ(vorsa_sqlite_cnpj::limpaArquivosDeTrabalho(pasta.caminho()), 1u);
  EXPECT_FALSE(fs::exists(deOutro));
  EXPECT_TRUE(fs::exists(emUso.caminho()));
  // A folder that does not exist is nothing to clean, not an error.
  EXPECT_EQ(vorsa_sqlite_cnpj::limpaArquivosDeTrabalho(pasta.caminho() / "nao_existe"), 0u);
}

// The work file is read through its own locked descriptor; a file put in
// its place by someone else is neither read nor removed.
TEST(ArquivosDeTrabalho, UmArquivoPostoNoLugarNaoEhLidoNemRemovido) {
  apoio::PastaTemporaria pasta;
  std::string caminho;
  {
    vorsa_sqlite_cnpj::ArquivoDeTrabalho arquivo(pasta.caminho());
    caminho = arquivo.caminho();
    // Writing through the path truncates and refills the same file, so the object's descriptor
    // sees the new text. That is how a workbook written by path can be read back.
    std::ofstream(caminho, std::ios::binary) << "reescrito no lugar";
    EXPECT_EQ(arquivo.conteudo(), "reescrito no lugar");
    const fs::path outro = pasta.escreve("outro", "de outro");
    // The rename puts a different file under the path while the descriptor still holds the old
    // one, so conteudo() has to notice that the two no longer match.
    fs::rename(outro, caminho);
    try {
      (void)arquivo.conteudo();
      ADD_FAILURE() << "lido de outro arquivo";
    } catch (const vorsa_sqlite_cnpj::ErroMotor& e) {
      EXPECT_STREQ(e.what(), "dadosParaExportar: a pasta de trabalho foi substituída ou removida");
    }
  }
  // Read after the object is destroyed: its destructor must have left the path alone, since the
  // file there is not its own.
  std::ifstream f(caminho);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "de outro");
}

// A graph without nodes is refused, unlike one whose nodes are merely no companies, which gives
// sheets with headers only.
TEST_F(ExportaTeste, GrafoSemNosFalha) {
  EXPECT_THROW(dadosParaExportar(motor(), json::parse(R"({"no": [], "ligacao": []})")),
               vorsa_sqlite_cnpj::ErroMotor);
}

}  // namespace
