// Times the layer expansion and the path search over synthetic registry,
// link and shared-contact databases of national size (2,000,000
// establishments, about 4,000,000 links), built once into a folder and
// reused.
//
//   bench_motor [folder] [establishments]
//
// Prints, per case, the median and 95th percentile in milliseconds, the
// median number of nodes and links returned and the links per second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "comum/sqlite_db.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace fs = std::filesystem;
using vorsa_sqlite_cnpj::json;

namespace {

struct Tamanho {
  int64_t estabelecimentos;
  int64_t raizes;   // head offices
  int64_t filiais;  // one branch for each of the first roots
  int64_t pessoas;
};

std::string cnpjDe(const char* coluna) { return std::string("printf('%08d', ") + coluna + ")"; }

void criaCnpj(const std::string& caminho, const Tamanho& t) {
  sqlite::Db db(caminho);
  db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  sqlite::Transacao tx(db);
  for (const char* tab : {"cnae", "motivo", "natureza_juridica", "qualificacao_socio"}) {
    db.exec(std::string("CREATE TABLE ") + tab + " (codigo TEXT, descricao TEXT)");
  }
  db.exec(
      "CREATE TABLE municipio (codigo TEXT, descricao TEXT);"
      "CREATE TABLE pais (codigo TEXT, descricao TEXT);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5570)"
      " INSERT INTO municipio SELECT printf('%04d', i), 'MUNICIPIO ' || i FROM n;"
      "INSERT INTO pais VALUES ('105', 'BRASIL');"
      "CREATE INDEX idx_municipio ON municipio (codigo);"
      "CREATE INDEX idx_pais ON pais (codigo);"
      "CREATE TABLE empresas (cnpj_basico TEXT, razao_social TEXT, natureza_juridica TEXT, "
      "qualificacao_responsavel TEXT, porte_empresa TEXT, ente_federativo_responsavel TEXT, "
      "capital_social REAL);"
      "CREATE TABLE estabelecimento (cnpj_basico TEXT, cnpj_ordem TEXT, cnpj_dv TEXT, "
      "matriz_filial TEXT, nome_fantasia TEXT, situacao_cadastral TEXT, "
      "data_situacao_cadastral TEXT, motivo_situacao_cadastral TEXT, nome_cidade_exterior TEXT, "
      "pais TEXT, data_inicio_atividades TEXT, cnae_fiscal TEXT, cnae_fiscal_secundaria TEXT, "
      "tipo_logradouro TEXT, logradouro TEXT, numero TEXT, complemento TEXT, bairro TEXT, "
      "cep TEXT, uf TEXT, municipio TEXT, ddd1 TEXT, telefone1 TEXT, ddd2 TEXT, telefone2 TEXT, "
      "ddd_fax TEXT, fax TEXT, correio_eletronico TEXT, situacao_especial TEXT, "
      "data_situacao_especial TEXT, cnpj TEXT);");
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO empresas SELECT " +
          cnpjDe("i") +
          ", 'EMPRESA ' || i || ' LTDA', CASE i % 7 WHEN 0 THEN '2135' ELSE '2062' END, '49',"
          " '01', '', (i % 1000) * 1000.0 FROM n",
      t.raizes);
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO estabelecimento SELECT " +
          cnpjDe("i") + ", '0001', printf('%02d', i % 100), '1'," +
          " 'FANTASIA ' || i, CASE i % 13 WHEN 0 THEN '08' ELSE '02' END, '20200101', '00', '', '',"
          " '20000101', '6201501', '', 'RUA', 'DAS FLORES ' || (i % 997), '' || (i % 500), '',"
          " 'CENTRO', '01001000', 'SP', printf('%04d', 1 + i % 5570), '11', '', '', '', '', '', '',"
          " '', '', " +
          cnpjDe("i") + " || '0001' || printf('%02d', i % 100) FROM n",
      t.raizes);
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO estabelecimento SELECT " +
          cnpjDe("i") +
          ", '0002', printf('%02d', (i + 1) % 100), '2',"
          " '', '02', '20200101', '00', '', '', '20000101', '6201501', '', 'RUA', 'B ' || i, '1', "
          "'',"
          " 'CENTRO', '01001000', 'SP', printf('%04d', 1 + i % 5570), '11', '', '', '', '', '', '',"
          " '', '', " +
          cnpjDe("i") + " || '0002' || printf('%02d', (i + 1) % 100) FROM n",
      t.filiais);
  db.exec(
      "CREATE INDEX idx_empresas_cnpj_basico ON empresas (cnpj_basico);"
      "CREATE INDEX idx_estabelecimento_cnpj ON estabelecimento (cnpj);"
      "CREATE INDEX idx_estabelecimento_cnpj_basico ON estabelecimento (cnpj_basico);");
  tx.commit();
}

// Link kinds in the proportions of the registry: two person partners per
// company drawn from a pool (so persons join companies), a company partner
// with its representative for one company in ten, one branch link per branch.
void criaVorsa(const std::string& caminho, const std::string& caminhoCnpj, const Tamanho& t) {
  sqlite::Db db(caminho);
  db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  db.run("ATTACH DATABASE ? AS cnpj", caminhoCnpj);
  sqlite::Transacao tx(db);
  db.exec("CREATE TABLE ligacao (id1, id2, descricao TEXT, comentario)");
  const std::string matriz = "'PJ_' || " + cnpjDe("i") + " || '0001' || printf('%02d', i % 100)";
  const std::string pessoa =
      "'PF_***' || printf('%06d', {p}) || '**-PESSOA ' || CASE {p} % 2 WHEN 0 THEN 'MARIA' ELSE "
      "'JOAO' END || ' ' || {p}";
  auto comP = [&](const std::string& expr) {
    std::string r = pessoa;
    for (std::size_t k; (k = r.find("{p}")) != std::string::npos;) {
      r.replace(k, 3, expr);
    }
    return r;
  };
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO ligacao SELECT " +
          comP("((i * 7919) % ?2)") + ", " + matriz + ", 'Sócio-Administrador', 'socios' FROM n",
      t.raizes, t.pessoas);
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO ligacao SELECT " +
          comP("((i * 104729 + 17) % ?2)") + ", " + matriz + ", 'Sócio', 'socios' FROM n",
      t.raizes, t.pessoas);
  const std::string parceira = "(((i * 31337) % ?1) + 1)";
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 10 FROM n WHERE i + 10 <= ?1)"
      " INSERT INTO ligacao SELECT 'PJ_' || printf('%08d', " +
          parceira + ") || '0001' || printf('%02d', " + parceira + " % 100), " + matriz +
          ", 'Sócio Pessoa Jurídica', 'socios' FROM n",
      t.raizes);
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 10 FROM n WHERE i + 10 <= ?1)"
      " INSERT INTO ligacao SELECT " +
          comP("((i * 15485863) % ?2)") + ", 'PJ_' || printf('%08d', " + parceira +
          ") || '0001' || printf('%02d', " + parceira +
          " % 100), 'rep-sócio-Diretor', 'socios' FROM n",
      t.raizes, t.pessoas);
  // one partner of many companies: one company in a thousand
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1000 FROM n WHERE i + 1000 <= ?1)"
      " INSERT INTO ligacao SELECT 'PF_***999999**-SOCIO DE MUITAS', " +
          matriz + ", 'Sócio', 'socios' FROM n",
      t.raizes);
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO ligacao SELECT 'PJ_' || " +
          cnpjDe("i") + " || '0002' || printf('%02d', (i + 1) % 100), " + matriz +
          ", 'filial', 'estabelecimento' FROM n",
      t.filiais);
  db.exec(
      "CREATE INDEX idx_ligacao_origem ON ligacao (id1);"
      "CREATE INDEX idx_ligacao_destino ON ligacao (id2);");
  tx.commit();
}

// Addresses shared by the two head offices 2k-1 and 2k.
void criaEte(const std::string& caminho, const Tamanho& t) {
  sqlite::Db db(caminho);
  db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  sqlite::Transacao tx(db);
  db.exec("CREATE TABLE link_ete (id1, id2, descricao, valor)");
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO link_ete SELECT 'PJ_' || " +
          cnpjDe("i") +
          " || '0001' || printf('%02d', i % 100), 'EN_RUA ' || ((i + 1) / 2) || '-SP', 'end', 2 "
          "FROM n",
      t.raizes);
  db.exec(
      "CREATE INDEX ix_link_ete_id1 ON link_ete (id1);"
      "CREATE INDEX ix_link_ete_id2 ON link_ete (id2);");
  tx.commit();
}

void criaBusca(const std::string& caminho) {
  sqlite::Db db(caminho);
  db.exec("CREATE VIRTUAL TABLE id_search USING fts5(id, descricao)");
}

std::string idMatriz(int64_t i) {
  char b[32];
  std::snprintf(b, sizeof b, "PJ_%08lld0001%02lld", static_cast<long long>(i),
                static_cast<long long>(i % 100));
  return b;
}

struct Medida {
  std::vector<double> ms;
  std::vector<std::size_t> nos;
  std::vector<std::size_t> ligacoes;
};

double percentil(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  std::size_t k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[k];
}

template <class T>
T mediana(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void imprime(const std::string& nome, const Medida& m) {
  double total = 0;
  std::size_t totalLig = 0;
  for (std::size_t i = 0; i < m.ms.size(); ++i) {
    total += m.ms[i];
    totalLig += m.ligacoes[i];
  }
  std::printf("%-28s mediana %8.2f ms  p95 %8.2f ms  nós %6zu  ligações %6zu  %10.0f ligações/s\n",
              nome.c_str(), percentil(m.ms, 0.5), percentil(m.ms, 0.95), mediana(m.nos),
              mediana(m.ligacoes),
              total > 0 ? static_cast<double>(totalLig) / (total / 1000.0) : 0.0);
}

template <class F>
Medida mede(int vezes, F chamada) {
  Medida m;
  std::ostringstream descarte;
  for (int i = 0; i < vezes; ++i) {
    auto* antigo = std::cout.rdbuf(descarte.rdbuf());
    auto inicio = std::chrono::steady_clock::now();
    json doc = chamada(i);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio)
                    .count();
    std::cout.rdbuf(antigo);
    descarte.str("");
    m.ms.push_back(ms);
    m.nos.push_back(doc["no"].size());
    m.ligacoes.push_back(doc["ligacao"].size());
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path pasta = argc > 1 ? argv[1] : fs::temp_directory_path() / "vorsa_bench_motor";
  int64_t estabelecimentos = argc > 2 ? std::stoll(argv[2]) : 2000000;
  Tamanho t{estabelecimentos, estabelecimentos * 4 / 5, estabelecimentos / 5,
            estabelecimentos * 3 / 5};
  fs::create_directories(pasta);
  const std::string marca = "v2_" + std::to_string(estabelecimentos);
  auto arquivo = [&](const std::string& nome) { return (pasta / (marca + "_" + nome)).string(); };
  const std::string cnpj = arquivo("cnpj.db"), vorsa = arquivo("vorsa.db"),
                    busca = arquivo("vorsa_search.db"), ete = arquivo("cnpj_links_ete.db");
  if (!fs::exists(ete)) {
    std::printf("criando bases em %s (%lld estabelecimentos)...\n", pasta.c_str(),
                static_cast<long long>(estabelecimentos));
    auto inicio = std::chrono::steady_clock::now();
    for (const auto& p : {cnpj, vorsa, busca, ete}) {
      fs::remove(p);
    }
    criaCnpj(cnpj, t);
    criaVorsa(vorsa, cnpj, t);
    criaBusca(busca);
    criaEte(ete, t);
    std::printf("bases criadas em %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
  }
  {
    sqlite::Db db(vorsa, sqlite::Db::kSoLeitura);
    std::printf("ligacao: %lld linhas\n",
                static_cast<long long>(db.inteiroUnico("SELECT count(*) FROM ligacao")));
  }
  vorsa_sqlite_cnpj::Configuracao cfg;
  cfg.caminhoDBReceita = cnpj;
  cfg.caminhoDBVorsa = vorsa;
  cfg.caminhoDBVorsaSearch = busca;
  cfg.caminhoDBEnderecoNormalizado = ete;
  const vorsa_sqlite_cnpj::Motor motor{cfg, {}};

  std::mt19937_64 gerador(1);
  std::uniform_int_distribution<int64_t> raiz(1, t.raizes);
  std::vector<std::string> inicios;
  std::vector<std::string> outros;
  {
    // the other end of each path search: a company that shares a partner
    // with the start, else a random one
    sqlite::Db db(vorsa, sqlite::Db::kSoLeitura);
    auto vizinha = db.prepare(
        "SELECT l2.id2 FROM ligacao l1 JOIN ligacao l2 ON l2.id1 = l1.id1 WHERE l1.id2 = ?1 "
        "AND l2.id2 <> ?1 AND l1.id1 NOT LIKE '%SOCIO DE MUITAS' LIMIT 1");
    for (int i = 0; i < 100; ++i) {
      inicios.push_back(idMatriz(raiz(gerador)));
      vizinha.bind(1, inicios.back());
      outros.push_back(vizinha.step() ? vizinha.texto(0) : idMatriz(raiz(gerador)));
      vizinha.reset();
    }
  }
  mede(5,
       [&](int i) { return vorsa_sqlite_cnpj::camadasVorsa(motor, {inicios[i]}, 2); });  // warm-up
  for (int camada : {1, 2, 3}) {
    imprime("camadasVorsa " + std::to_string(camada) + " camada(s)", mede(100, [&](int i) {
              return vorsa_sqlite_cnpj::camadasVorsa(motor, {inicios[i]}, camada);
            }));
  }
  for (int camada : {1, 2, 3}) {
    imprime("sócio de 1600 empresas " + std::to_string(camada), mede(5, [&](int) {
              return vorsa_sqlite_cnpj::camadasVorsa(motor, {"PF_***999999**-SOCIO DE MUITAS"},
                                                     camada);
            }));
  }
  for (int camada : {1, 2}) {
    imprime("caminhos " + std::to_string(camada) + " camada(s)", mede(100, [&](int i) {
              json grupos = json::array({json::array({inicios[i]}), json::array({outros[i]})});
              return vorsa_sqlite_cnpj::camadasVorsa(motor, {}, camada, grupos, "caminhos");
            }));
  }
  return 0;
}
