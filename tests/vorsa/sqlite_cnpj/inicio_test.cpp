#include "sqlite_cnpj/inicio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "apoio/bases_teste.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "comum/sqlite_db.hpp"
#include "config/console.hpp"
#include "config/vorsa_config.hpp"

using vorsa_config::Ini;
using vorsa_config::Parada;
namespace cnpj = vorsa_sqlite_cnpj;

namespace {

// A registry with the three code tables the engine loads, and the other
// tables it reads, empty.
void criaRegistro(const std::string& caminho) {
  sqlite::Db db(caminho);
  db.exec(
      "CREATE TABLE motivo(codigo TEXT, descricao TEXT);"
      "CREATE TABLE cnae(codigo TEXT, descricao TEXT);"
      "CREATE TABLE natureza_juridica(codigo TEXT, descricao TEXT);"
      "CREATE TABLE municipio(codigo TEXT, descricao TEXT);"
      "CREATE TABLE pais(codigo TEXT, descricao TEXT);"
      "CREATE TABLE qualificacao_socio(codigo TEXT, descricao TEXT);"
      "CREATE TABLE empresas(cnpj_basico TEXT); CREATE TABLE estabelecimento(cnpj TEXT);"
      "CREATE TABLE socios(cnpj TEXT); CREATE TABLE simples(cnpj_basico TEXT);"
      "CREATE TABLE _referencia(referencia TEXT, valor TEXT);");
  db.run("INSERT INTO motivo VALUES (?, ?)", "01",
         "EXTINCAO POR ENCERRAMENTO LIQUIDACAO VOLUNTARIA");
  db.run("INSERT INTO motivo VALUES (?, ?)", "00", sqlite::Nulo{});
  db.run("INSERT INTO cnae VALUES (?, ?)", "0111301", "Cultivo de arroz");
  db.run("INSERT INTO natureza_juridica VALUES (?, ?)", "2062", "Sociedade Empresária Limitada");
}

Ini ini(const std::string& texto) {
  Ini i;
  i.leTexto(texto, "vorsa.ini");
  return i;
}

struct Inicio {
  int codigo = -1;
  std::string saida;
  std::string erro;
  cnpj::Motor motor;
};

Inicio inicia(const Ini& config, const std::string& teclado = "\n") {
  std::ostringstream saida;
  std::ostringstream erro;
  std::istringstream entrada(teclado);
  Inicio r;
  try {
    r.motor = cnpj::inicia(config, saida, erro, entrada);
  } catch (const Parada& p) {
    r.codigo = p.codigo();
  }
  r.saida = saida.str();
  r.erro = erro.str();
  return r;
}

// A link database that holds the search table too (base_vorsa_search unset).
std::string criaVinculo(const std::string& caminho) {
  sqlite::Db db(caminho);
  db.exec(
      "CREATE TABLE ligacao(id1 TEXT, id2 TEXT, descricao TEXT, comentario TEXT);"
      "CREATE VIRTUAL TABLE id_search USING fts5(id, descricao);");
  return caminho;
}

std::string danificado(const std::string& cam, const std::string& motivo) {
  return "O arquivo " + cam + " não pôde ser lido como base de dados (" + motivo +
         "). Talvez esteja incompleto ou danificado: gere-o de novo, ou corrija o parâmetro no "
         "arquivo de configuracao vorsa.ini.\nPressione Enter";
}

std::string ausente(const std::string& cam) {
  return "O arquivo " + cam +
         " não foi localizado. Verifique se este arquivo existe. Talvez o parâmetro no arquivo "
         "de configuracao vorsa.ini estaja incorreto. Veja as orientações para instalação da "
         "quelmor.\nPressione Enter";
}

}  // namespace

TEST(InicioDoMotor, SettingsComeTrimmedFromTheConfiguration) {
  cnpj::Configuracao c = cnpj::leConfiguracao(
      ini("[BASE]\nbase_receita =  r.db \nbase_vorsa = v.db\nbase_links = l.db\n[ETC]\n"
          "tempo_maximo_consulta = 2.5\nlimite_registros_camada = 50\nligacao_socio_filial = "
          "yes\n[INICIO]\ndemo = on\n"));
  EXPECT_EQ(c.caminhoDBReceita, "r.db");
  EXPECT_EQ(c.caminhoDBVorsa, "v.db");
  EXPECT_EQ(c.caminhoDBVorsaSearch, "v.db");  // defaults to the link database
  EXPECT_EQ(c.caminhoDBLinks, "l.db");
  EXPECT_EQ(c.caminhoDBEnderecoNormalizado, "");
  EXPECT_EQ(c.caminhoDBBaseLocal, "");
  EXPECT_DOUBLE_EQ(c.kTempoMaxConsulta, 2.5);
  EXPECT_EQ(c.kLimiteCamada, 50);
  EXPECT_TRUE(c.bDemo);
  EXPECT_TRUE(c.ligacao_socio_filial);

  cnpj::Configuracao vazio =
      cnpj::leConfiguracao(ini("[BASE]\nbase_receita =\nbase_vorsa = v.db\n[ETC]\n[INICIO]\n"));
  EXPECT_EQ(vazio.caminhoDBReceita, "base_cnpj_vazia.db");
  EXPECT_EQ(vazio.kLimiteCamada, 1000);
  EXPECT_DOUBLE_EQ(vazio.kTempoMaxConsulta, 10.0);
  EXPECT_FALSE(vazio.bDemo);
}

TEST(InicioDoMotor, UnfitSettingsStopTheStart) {
  struct Caso {
    const char* ini;
    const char* erro;
  };
  const Caso casos[] = {
      {"[BASE]\nbase_vorsa = v\n[ETC]\n[INICIO]\n",
       "vorsa.ini: falta a chave base_receita na seção [BASE]"},
      {"[BASE]\nbase_receita = r\n[ETC]\n[INICIO]\n",
       "vorsa.ini: falta a chave base_vorsa na seção [BASE]"},
      {"[BASE]\nbase_receita = r\nbase_vorsa = v\n[ETC]\ntempo_maximo_consulta = nan\n[INICIO]\n",
       "vorsa.ini: [ETC] tempo_maximo_consulta deve ser um número positivo: 'nan'"},
      {"[BASE]\nbase_receita = r\nbase_vorsa = v\n[ETC]\ntempo_maximo_consulta = 0\n[INICIO]\n",
       "vorsa.ini: [ETC] tempo_maximo_consulta deve ser um número positivo: '0'"},
      {"[BASE]\nbase_receita = r\nbase_vorsa = v\n[ETC]\ntempo_maximo_consulta = inf\n[INICIO]\n",
       "vorsa.ini: [ETC] tempo_maximo_consulta deve ser um número positivo: 'inf'"},
      {"[BASE]\nbase_receita = r\nbase_vorsa = v\n[ETC]\nlimite_registros_camada = 0\n[INICIO]\n",
       "vorsa.ini: [ETC] limite_registros_camada deve ser um inteiro positivo: '0'"},
      {"[BASE]\nbase_receita = r\nbase_vorsa = v\n[ETC]\n[INICIO]\ndemo = talvez\n",
       "configuração: [INICIO] demo: não é um valor booleano: 'talvez'"},
  };
  for (const Caso& c : casos) {
    try {
      cnpj::leConfiguracao(ini(c.ini));
      ADD_FAILURE() << c.ini;
    } catch (const vorsa_config::ErroIni& e) {
      EXPECT_EQ(std::string(e.what()), c.erro);
    }
  }
}

TEST(InicioDoMotor, MissingDatabaseFileAsksForEnterAndStops) {
  apoio::PastaTemporaria pasta;
  std::string r = pasta / "cnpj.db";
  criaRegistro(r);
  std::string v = pasta.escreve("vorsa.db", "");
  struct Caso {
    std::string ini;
    std::string faltando;
  };
  const Caso casos[] = {
      {"[BASE]\nbase_receita = " + r + "\nbase_vorsa = " + pasta.arquivo("falta.db") + "\n",
       pasta.arquivo("falta.db")},
      // two missing files: only the first in the order of the check
      {"[BASE]\nbase_receita = " + r + "\nbase_vorsa = " + v +
           "\nbase_local = " + pasta.arquivo("local.db") +
           "\nbase_endereco_normalizado = " + pasta.arquivo("ete.db") + "\n",
       pasta.arquivo("ete.db")},
      {"[BASE]\nbase_receita = " + pasta.arquivo("sem.db") +
           "\nbase_vorsa = " + pasta.arquivo("falta.db") + "\n",
       pasta.arquivo("sem.db")},
      {"[BASE]\nbase_receita = " + r + "\nbase_vorsa = " + v +
           "\nbase_vorsa_search = " + pasta.arquivo("busca.db") + "\n",
       pasta.arquivo("busca.db")},
  };
  for (const Caso& c : casos) {
    Inicio i = inicia(ini(c.ini + "[ETC]\n[INICIO]\n"));
    EXPECT_EQ(i.codigo, 1);
    EXPECT_EQ(i.saida, ausente(c.faltando));
    EXPECT_EQ(i.erro, "Erro.\n");
  }
  // No input at all (stdin closed) ends the same way.
  Inicio semTeclado = inicia(ini(casos[0].ini + "[ETC]\n[INICIO]\n"), "");
  EXPECT_EQ(semTeclado.codigo, 1);
  EXPECT_EQ(semTeclado.erro, "Erro.\n");
}

TEST(InicioDoMotor, LoadsTheCodeTablesOfTheRegistry) {
  apoio::PastaTemporaria pasta;
  std::string r = pasta / "cnpj #1.db";  // a "#" must not end the URI
  criaRegistro(r);
  std::string v = criaVinculo(pasta / "vorsa.db");
  Inicio i = inicia(ini("[BASE]\nbase_receita = " + r + "\nbase_vorsa = " + v +
                        "\n[ETC]\ntempo_maximo_consulta = 2.5\n[INICIO]\n"));
  ASSERT_EQ(i.codigo, -1) << i.saida;
  EXPECT_EQ(i.saida, "");
  const auto& d = i.motor.gdic;
  using D = cnpj::DicionariosCodigosCNPJ;
  EXPECT_EQ(D::descricao(d.dicMotivoSituacao, "01"),
            "EXTINCAO POR ENCERRAMENTO LIQUIDACAO VOLUNTARIA");
  ASSERT_TRUE(d.dicMotivoSituacao.count("00"));
  EXPECT_FALSE(d.dicMotivoSituacao.at("00").has_value());
  EXPECT_EQ(D::descricao(d.dicCnae, "0111301"), "Cultivo de arroz");
  EXPECT_EQ(D::descricao(d.dicNaturezaJuridica, "2062"), "Sociedade Empresária Limitada");
  EXPECT_EQ(D::descricao(d.dicSituacaoCadastral, "08"), "Baixada");
  EXPECT_EQ(D::descricao(d.dicPorteEmpresa, "05"), "Demais (Médio ou Grande porte)");
  EXPECT_EQ(d.dicSituacaoCadastral.size(), 5u);
  EXPECT_EQ(d.dicPorteEmpresa.size(), 4u);
  EXPECT_DOUBLE_EQ(i.motor.configuracao.kTempoMaxConsulta, 2.5);
  // The registry was opened read-only: nothing beside it was created.
  EXPECT_FALSE(std::filesystem::exists(r + "-journal"));

  // A registry without the code tables stops the start.
  std::string sem = pasta.escreve("vazio.db", "");
  Inicio falha =
      inicia(ini("[BASE]\nbase_receita = " + sem + "\nbase_vorsa = " + v + "\n[ETC]\n[INICIO]\n"));
  EXPECT_EQ(falha.codigo, 1);
  EXPECT_EQ(falha.saida, danificado(sem, "falta a tabela cnae")) << falha.saida;
}

TEST(InicioDoMotor, DamagedDatabaseFilesStopTheStart) {
  apoio::PastaTemporaria pasta;
  bases_teste::Bases b = bases_teste::comCodigos();
  // Files of some dozens of pages, so that half of one lacks most of them.
  const std::string longo(400, 'X');
  for (int i = 0; i < 200; ++i) {
    std::string cnpj = std::to_string(10000000000000 + i * 1000);
    b.empresas.push_back(bases_teste::empresa(cnpj, "EMPRESA " + std::to_string(i) + longo));
    b.estabelecimentos.push_back(bases_teste::estabelecimento(cnpj));
    b.ligacoes.push_back(
        {"PJ_" + cnpj, "PF_***000000**-SOCIO " + std::to_string(i) + longo, "Sócio"});
  }
  b.linksEte = {{"PJ_10000000000000", "EN_RUA A", "end"}};
  bases_teste::Caminhos bom = bases_teste::escreve(b, pasta.caminho());
  auto cortado = [&](const std::string& origem, const std::string& nome) {
    std::string destino = pasta / nome;
    std::filesystem::copy_file(origem, destino);
    std::filesystem::resize_file(destino, std::filesystem::file_size(destino) / 2);
    return destino;
  };
  const std::string lixo(4096, 'x');
  std::string links = pasta / "links.db";
  {
    sqlite::Db db(links);
    db.exec("CREATE TABLE outra(x)");
  }
  struct Caso {
    std::string chave;
    std::string caminho;
    std::string motivo;
  };
  const Caso casos[] = {
      {"base_receita", cortado(bom.cnpj, "cnpj_cortado.db"), "database disk image is malformed"},
      {"base_vorsa", cortado(bom.vorsa, "vorsa_cortado.db"), "database disk image is malformed"},
      {"base_vorsa", pasta.escreve("vorsa_lixo.db", lixo), "file is not a database"},
      {"base_vorsa_search", pasta.escreve("busca_vazia.db", ""), "falta a tabela id_search"},
      {"base_endereco_normalizado", pasta.escreve("ete_lixo.db", lixo), "file is not a database"},
      {"base_links", links, "falta a tabela links"},
      {"base_local", pasta.escreve("local_lixo.db", lixo), "file is not a database"},
  };
  for (const Caso& c : casos) {
    std::map<std::string, std::string> chaves = {{"base_receita", bom.cnpj},
                                                 {"base_vorsa", bom.vorsa},
                                                 {"base_vorsa_search", bom.busca},
                                                 {"base_endereco_normalizado", bom.ete}};
    chaves[c.chave] = c.caminho;
    std::string texto = "[BASE]\n";
    for (const auto& [k, v] : chaves) {
      texto += k + " = " + v + "\n";
    }
    Inicio i = inicia(ini(texto + "[ETC]\n[INICIO]\n"));
    EXPECT_EQ(i.codigo, 1) << c.caminho;
    EXPECT_EQ(i.saida, danificado(c.caminho, c.motivo));
    EXPECT_EQ(i.erro, "Erro.\n");
  }
  // Whole files start; without base_vorsa_search the link database must
  // hold the search table itself.
  std::string texto = "[BASE]\nbase_receita = " + bom.cnpj + "\nbase_vorsa = " + bom.vorsa +
                      "\nbase_vorsa_search = " + bom.busca +
                      "\nbase_endereco_normalizado = " + bom.ete + "\n[ETC]\n[INICIO]\n";
  EXPECT_EQ(inicia(ini(texto)).codigo, -1);
  Inicio semBusca = inicia(ini("[BASE]\nbase_receita = " + bom.cnpj +
                               "\nbase_vorsa = " + bom.vorsa + "\n[ETC]\n[INICIO]\n"));
  EXPECT_EQ(semBusca.saida, danificado(bom.vorsa, "falta a tabela id_search"));
}

TEST(InicioDoMotor, TheShippedEmptyRegistryHoldsEveryTable) {
  std::string vazia = std::string(VORSA_SOURCE_DIR) + "/vorsa/base_cnpj_vazia.db";
  auto d = cnpj::carregaDicionarios(vazia);
  EXPECT_TRUE(d.dicCnae.empty());
  sqlite::Db db("file:" + vazia + "?mode=ro", sqlite::Db::kSoLeitura);
  const char* tabelas[] = {"cnae",       "motivo",
                           "municipio",  "natureza_juridica",
                           "pais",       "qualificacao_socio",
                           "empresas",   "estabelecimento",
                           "socios",     "simples",
                           "_referencia"};
  for (const char* t : tabelas) {
    EXPECT_EQ(
        db.inteiroUnico("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                        std::string(t)),
        1)
        << t;
  }
  EXPECT_EQ(db.inteiroUnico("SELECT count(*) FROM pragma_table_info('estabelecimento')"), 31);
  EXPECT_EQ(db.textoUnico("SELECT name FROM pragma_table_info('estabelecimento') WHERE cid = 30"),
            "cnpj");
  EXPECT_EQ(db.textoUnico("SELECT name FROM pragma_table_info('socios') WHERE cid = 0"), "cnpj");
  EXPECT_EQ(
      db.textoUnico("SELECT type FROM pragma_table_info('empresas') WHERE name = 'capital_social'"),
      "REAL");
  EXPECT_EQ(db.inteiroUnico("SELECT count(*) FROM estabelecimento"), 0);
  EXPECT_EQ(db.textoUnico("SELECT valor FROM _referencia WHERE referencia = 'cnpj_qtde'"), "0");
}

TEST(InicioDoMotor, TimingWrapperPrintsNameAndMilliseconds) {
  std::string linha = cnpj::linhaTempo("camadasVorsa", 12.345);
  // "Wed Dec 16 08:03:04 2026 'camadasVorsa'  12.35 ms"
  ASSERT_GE(linha.size(), 25u);
  EXPECT_EQ(linha.substr(24), " 'camadasVorsa'  12.35 ms");
  EXPECT_EQ(linha[3], ' ');
  EXPECT_EQ(linha[7], ' ');
  EXPECT_EQ(linha[13], ':');

  console::Captura captura;
  auto dobra = cnpj::timeit("dobra", [](int x) { return 2 * x; });
  EXPECT_EQ(dobra(21), 42);
  std::string impresso = captura.saida();
  EXPECT_NE(impresso.find(" 'dobra'  "), std::string::npos);
  EXPECT_EQ(impresso.substr(impresso.size() - 4), " ms\n");

  console::Captura semLinha;
  auto falha = cnpj::timeit("falha", [](int) -> int { throw std::runtime_error("x"); });
  EXPECT_THROW(falha(1), std::runtime_error);
  EXPECT_EQ(semLinha.saida(), "");
}
