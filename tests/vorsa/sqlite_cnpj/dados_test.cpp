// Company records: formatters, the record of each kind of establishment,
// partners, demonstration masks and entry resolution.
#include "sqlite_cnpj/dados.hpp"

#include <gtest/gtest.h>

#include "apoio/registro_teste.hpp"
#include "comum/sqlite_db.hpp"

namespace {

using vorsa_sqlite_cnpj::json;
using namespace registro;

// Checks how registry rows become company records, from the date and money formatters up to whole
// records and entry resolution. The formatter tests call plain functions; the others go through an
// engine set up by a fixture, and a second fixture adds establishments abroad to the shared data.
// Whole records are compared as dumped JSON, which makes member order part of the contract.
// jsonDadosReceita takes bare numbers and adds partners on request, while jsonDados first resolves
// entries written in other forms. The last test inspects the query plans of the two statements
// behind the records.
TEST(FormatadoresRegistro, DataDoRegistro) {
  struct Caso {
    std::string entrada, esperado;
  } casos[] = {
      {"20200315", "15/03/2020"},
      {"", ""},
      {"202003", "03/03/2020"},
      {"2020", "20//2020"},
  };
  // The text is cut by position: first four characters for the year, fifth and sixth for the
  // month, last two for the day. So "202003" uses "03" twice, and "2020" gives day 20, no month
  // and year 2020. Empty input stays empty.
  for (const auto& c : casos) {
    EXPECT_EQ(vorsa_sqlite_cnpj::ajustaData(c.entrada), c.esperado) << c.entrada;
  }
}

TEST(FormatadoresRegistro, Dinheiro) {
  struct Caso {
    double valor;
    std::string esperado;
  } casos[] = {
      {1234567.891, "1.234.567,89"},
      {1234567.5, "1.234.567,50"},
      {0.0, "0,00"},
      {999.0, "999,00"},
      {1000.0, "1.000,00"},
      {-1500.0, "-1.500,00"},
      {0.125, "0,12"},
      {100000000.0, "100.000.000,00"},
  };
  // Dots group thousands and a comma starts the two decimals, with the sign kept in front. 0.125
  // is exact in binary, so it is a true tie and goes to the even digit, giving 0,12 rather than
  // 0,13.
  for (const auto& c : casos) {
    EXPECT_EQ(vorsa_sqlite_cnpj::formataMoeda(c.valor), c.esperado) << c.valor;
  }
}

class Registros : public RegistroTeste {};

TEST_F(Registros, AtividadesSecundarias) {
  struct Caso {
    std::string entrada, esperado;
  } casos[] = {
      {"", ""},
      {"6201501", "6201501-Desenvolvimento de programas"},
      {"4751201,6201501", "4751201-Comércio de informática; 6201501-Desenvolvimento de programas"},
      {"4751201,,9999999,", "4751201-Comércio de informática; 9999999-"},
  };
  // Empty pieces between or after commas are skipped. A code with no description is kept with its
  // dash, as in "9999999-", so the number is not lost.
  for (const auto& c : casos) {
    EXPECT_EQ(vorsa_sqlite_cnpj::cnae_secundariaF(motor(), c.entrada), c.esperado) << c.entrada;
  }
}

TEST_F(Registros, MatrizComSociosEmOrdemDeNome) {
  json r = vorsa_sqlite_cnpj::jsonDadosReceita(motor(), {H}, true);
  ASSERT_EQ(r.size(), 1u);
  // The two partners show how lookups without a result appear: ZELIA's empty country gives a null
  // pais_, and ANTONIO's qualification is null, while plain columns such as nome_representante
  // stay empty strings.
  json esperado = json::parse(R"({
    "matriz_filial": "Matriz", "nome_fantasia": "ALFA", "situacao_cadastral": "02 - Ativa",
    "data_situacao_cadastral": "15/03/2020", "motivo_situacao_cadastral": "", "pais": "",
    "data_inicio_atividades": "01/01/2000",
    "cnae_fiscal": "6201501-Desenvolvimento de programas", "cep": "01001000", "uf": "SP",
    "municipio": "SAO PAULO", "ddd1": "11", "telefone1": "33334444", "ddd2": "", "telefone2": "",
    "ddd_fax": "11", "fax": "33335555", "correio_eletronico": "contato@alfa.com.br",
    "cnpj": "11222333000181", "razao_social": "ALFA COMERCIO LTDA",
    "natureza_juridica": "2062-Sociedade Empresária Limitada",
    "porte_empresa": "03-Empresa de pequeno porte", "capital_social": "1.234.567,50",
    "opcao_mei": "N", "cnae_secundaria": "4751201-Comércio de informática; 9999999-",
    "endereco": "RUA DAS FLORES, 10, SALA 1, CENTRO", "id": "PJ_11222333000181",
    "cnpj_formatado": "11.222.333/0001-81",
    "dados_socios": [
      {"cnpj": "11222333000181", "cnpj_cpf_socio": "***333444**", "nome_socio": "ANTONIO REIS",
       "cod_qualificacao": null, "data_entrada_sociedade": "20100101", "pais": "607",
       "pais_": "PORTUGAL", "representante_legal": "***555666**",
       "nome_representante": "PAULO REIS", "qualificacao_representante_legal": "05",
       "qualificacao_representante_legal_": "Administrador", "faixa_etaria": "4"},
      {"cnpj": "11222333000181", "cnpj_cpf_socio": "***111222**", "nome_socio": "ZELIA MATOS",
       "cod_qualificacao": "Sócio-Administrador", "data_entrada_sociedade": "20100101",
       "pais": "", "pais_": null, "representante_legal": "***000000**",
       "nome_representante": "", "qualificacao_representante_legal": "00",
       "qualificacao_representante_legal_": null, "faixa_etaria": "4"}]
  })");
  // dump() compares the member order as well as the values.
  EXPECT_EQ(r[0].dump(2), esperado.dump(2));
}

TEST_F(Registros, FilialSemSocios) {
  json r = vorsa_sqlite_cnpj::jsonDadosReceita(motor(), {F}, true);
  ASSERT_EQ(r.size(), 1u);
  // The branch shares its company's name, nature, size, capital and MEI
  // row; the partners stay with the head office.
  json esperado = json::parse(R"({
    "matriz_filial": "Filial", "nome_fantasia": "ALFA FILIAL",
    "situacao_cadastral": "08 - Baixada", "data_situacao_cadastral": "01/01/2020",
    "motivo_situacao_cadastral": "01-EXTINCAO", "pais": "", "data_inicio_atividades": "01/01/2000",
    "cnae_fiscal": "6201501-Desenvolvimento de programas", "cep": "01001000", "uf": "SP",
    "municipio": "SAO PAULO", "ddd1": "", "telefone1": "", "ddd2": "", "telefone2": "",
    "ddd_fax": "", "fax": "", "correio_eletronico": "",
    "cnpj": "11222333000262", "razao_social": "ALFA COMERCIO LTDA",
    "natureza_juridica": "2062-Sociedade Empresária Limitada",
    "porte_empresa": "03-Empresa de pequeno porte", "capital_social": "1.234.567,50",
    "opcao_mei": "N", "cnae_secundaria": "", "endereco": "AV PAULISTA, BELA VISTA",
    "id": "PJ_11222333000262", "cnpj_formatado": "11.222.333/0002-62", "dados_socios": null
  })");
  // The address skips the parts this branch lacks, number and complement, without leaving stray
  // commas. The null dados_socios says that partners were asked for and none belong here.
  EXPECT_EQ(r[0].dump(2), esperado.dump(2));
  // Without partners asked the member is absent.
  json semSocios = vorsa_sqlite_cnpj::jsonDadosReceita(motor(), {F});
  EXPECT_FALSE(semSocios[0].contains("dados_socios"));
}

TEST_F(Registros, EstabelecimentoNoExterior) {
  json r = vorsa_sqlite_cnpj::jsonDadosReceita(motor(), {X});
  ASSERT_EQ(r.size(), 1u);
  // The district takes the municipality's place for an establishment abroad, so it is left out of
  // endereco.
  EXPECT_EQ(r[0]["municipio"], "LISBOA");
  EXPECT_EQ(r[0]["pais"], "PORTUGAL");
  EXPECT_EQ(r[0]["endereco"], "AVENIDA DA LIBERDADE, 10, ANDAR 2");
  EXPECT_EQ(r[0]["opcao_mei"], "");
  EXPECT_EQ(r[0]["porte_empresa"], "05-Demais (Médio ou Grande porte)");
}

// Establishments abroad whose country code is empty, has no name in the
// country table, or is missing from it.
class RegistrosExterior : public bases_teste::TesteComBases<RegistrosExterior> {
 public:
  // Starts from the shared data and adds one establishment per entry of kPaises. The registro::
  // qualifier is needed, because a bare bases() would name this very function and recurse.
  static bases_teste::Bases bases() {
    bases_teste::Bases b = registro::bases();
    for (const auto& [cnpj, pais] : kPaises) {
      // Only the columns that matter here are named; the others keep the defaults of the row type,
      // which is where the street and number checked later come from.
      b.estabelecimentos.push_back(
          {.cnpj = cnpj, .pais = pais, .bairro = "ALGURES", .uf = "EX", .municipio = ""});
    }
    return b;
  }
  static vorsa_sqlite_cnpj::DicionariosCodigosCNPJ dicionarios() {
    return RegistroTeste::dicionarios();
  }

  // Pairs of CNPJ and country code. The test below repeats these CNPJs, so both lists have to
  // change together.
  static inline const std::pair<std::string, std::string> kPaises[] = {
      {"66777888000101", ""}, {"66777888000202", "999"}, {"66777888000303", "123"}};
};

TEST_F(RegistrosExterior, PaisSemNomeOuAusente) {
  struct Caso {
    std::string cnpj;
    // Held as JSON rather than text because a missing country name is expected to be null, not an
    // empty string.
    json pais;
  } casos[] = {
      {X, "PORTUGAL"},
      {"66777888000101", nullptr},
      {"66777888000202", nullptr},
      {"66777888000303", nullptr},
  };
  for (const auto& c : casos) {
    json r = vorsa_sqlite_cnpj::jsonDadosReceita(motor(), {c.cnpj}, true);
    ASSERT_EQ(r.size(), 1u) << c.cnpj;
    EXPECT_EQ(r[0]["pais"], c.pais) << c.cnpj;
    // X has a district and street of its own, so the shared values apply to the added rows alone.
    if (c.cnpj != X) {
      EXPECT_EQ(r[0]["municipio"], "ALGURES") << c.cnpj;
      EXPECT_EQ(r[0]["endereco"], "RUA DAS FLORES, 10") << c.cnpj;
    }
  }
}

TEST_F(Registros, EstabelecimentoSemEmpresa) {
  // The second number is in no table and yields no record, so two entries give a single one.
  json r = vorsa_sqlite_cnpj::jsonDadosReceita(motor(), {O, "99999999000199"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["razao_social"], "");
  EXPECT_EQ(r[0]["capital_social"], "");
  // Code and description are joined by a dash even when both are empty, which leaves the dash
  // alone.
  EXPECT_EQ(r[0]["natureza_juridica"], "-");
  EXPECT_EQ(r[0]["porte_empresa"], "-");
  EXPECT_EQ(r[0]["municipio"], "CIDADE SEM CODIGO");
  EXPECT_EQ(r[0]["motivo_situacao_cadastral"], "00-SEM MOTIVO");
}

TEST_F(Registros, MascarasDoDemo) {
  auto c = configuracao();
  c.bDemo = true;
  usa(c);
  json r = vorsa_sqlite_cnpj::jsonDadosReceita(motor(), {H}, true);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["endereco"], "INFORMAÇÃO XXXXX INDISPONÍVEL NO DEMO");
  EXPECT_EQ(r[0]["capital_social"], "XXXXX");
  EXPECT_EQ(r[0]["cep"], "XXXXXX");
  // telefone2 is empty in this company's ordinary record, yet it is masked too: the mask replaces
  // the value whatever it holds. The area codes stay readable.
  for (const char* campo : {"telefone1", "telefone2", "fax", "correio_eletronico"}) {
    EXPECT_EQ(r[0][campo], "XXXXX") << campo;
  }
  EXPECT_EQ(r[0]["ddd1"], "11");
  EXPECT_EQ(r[0]["ddd_fax"], "11");
  EXPECT_EQ(r[0]["dados_socios"].size(), 2u);
}

TEST_F(Registros, EntradasResolvidas) {
  json r = vorsa_sqlite_cnpj::jsonDados(motor(), {"11.222.333/0001-81"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["id"], "PJ_" + H);
  EXPECT_FALSE(r[0].contains("dados_socios"));
  EXPECT_EQ(vorsa_sqlite_cnpj::jsonDados(motor(), {"PJ_" + F, "PJ_" + X}).size(), 2u);
  // A person's id is not a company entry, so it resolves to no record instead of failing.
  EXPECT_TRUE(vorsa_sqlite_cnpj::jsonDados(motor(), {P1}).empty());
  EXPECT_TRUE(vorsa_sqlite_cnpj::jsonDados(motor(), {"PJ_99999999000199"}).empty());
}

TEST_F(Registros, ConsultasDoRegistroUsamIndices) {
  sqlite::Db db(caminhos_.cnpj, sqlite::Db::kSoLeitura);
  for (const char* sql :
       {vorsa_sqlite_cnpj::interno::kSqlRegistros, vorsa_sqlite_cnpj::interno::kSqlSocios}) {
    // The statement is explained, not run, so its parameters need no values.
    auto st = db.prepare(std::string("EXPLAIN QUERY PLAN ") + sql);
    int buscas = 0;
    while (st.step()) {
      // Column 3 of the plan holds the description; it starts with SEARCH when a table is reached
      // through a key or index and with SCAN when it is read whole.
      std::string detalhe = st.texto(3);
      if (detalhe.rfind("SEARCH", 0) == 0) {
        ++buscas;
      }
      // Only the bound list itself is scanned.
      if (detalhe.rfind("SCAN", 0) == 0) {
        EXPECT_NE(detalhe.find("json_each"), std::string::npos) << sql << ": " << detalhe;
      }
    }
    // Requiring at least three searches keeps the test from passing on a plan where no SCAN line
    // appears but little is looked up by index either.
    EXPECT_GE(buscas, 3) << sql;
  }
}

}  // namespace
