// Times the graph engine over synthetic registry, link, search and
// shared-contact databases of national proportions (2,000,000
// establishments, about 4,000,000 links, by default), built once into a
// folder and reused: layer expansions and path searches from random
// companies, from a partner of 1,600 companies and from a holding company
// with 900 companies, warm and as the first call of a process on files
// dropped from the system's page cache (cold), and name searches (wildcards, quotes, words)
// over the search index, or over an index built by the build tool
// (--busca FILE, e.g. from a generated dump of 20,000,000 establishments).
//
//   bench_motor [folder] [establishments] [--busca vorsa_search.db]
//               [--casos nomes,camadas,socio,holding,caminhos]
//
// Prints, per case, the median and 95th percentile in milliseconds, the
// median number of nodes and links (or ids) returned and the links per
// second.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bases/esquema.hpp"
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

// Words of the names, as JSON arrays that the generating SQL indexes: a few
// frequent words (as in the registry) and the combinations of them.
const char* kPrenomes =
    R"(["JOSE","JOAO","ANTONIO","FRANCISCO","CARLOS","PAULO","PEDRO","LUCAS","LUIZ","MARCOS",)"
    R"("GABRIEL","RAFAEL","DANIEL","MARCELO","BRUNO","EDUARDO","FELIPE","RAIMUNDO","RODRIGO",)"
    R"("SEBASTIAO","MARIA","ANA","FRANCISCA","ANTONIA","ADRIANA","JULIANA","MARCIA","FERNANDA",)"
    R"("PATRICIA","ALINE","SANDRA","CAMILA","AMANDA","BRUNA","JESSICA","LETICIA","JULIA","JOÃO",)"
    R"("CONCEIÇÃO","LÚCIA"])";
const char* kSobrenomes =
    R"(["SILVA","SANTOS","OLIVEIRA","SOUZA","RODRIGUES","FERREIRA","ALVES","PEREIRA","LIMA",)"
    R"("GOMES","COSTA","RIBEIRO","MARTINS","CARVALHO","ALMEIDA","LOPES","SOARES","FERNANDES",)"
    R"("VIEIRA","BARBOSA","ROCHA","DIAS","NASCIMENTO","ANDRADE","DA SILVA","DOS SANTOS",)"
    R"("DE SOUZA","DE OLIVEIRA","D'AVILA","ARAÚJO"])";
const char* kFantasias =
    R"(["ALFA","BETA","NOVA ERA","PRIMAVERA","ESTRELA","SOL NASCENTE","HORIZONTE","PIONEIRA",)"
    R"("UNIAO","PROGRESSO","BOA VISTA","SAO JORGE","SANTA LUZIA","CAPITAL","CENTRAL","IMPERIO",)"
    R"("GALAXIA","ATLANTICO","PARAISO","VITORIA","CONQUISTA","ALIANCA","ESPERANCA","MODELO",)"
    R"("REAL","TOP","MEGA","DELTA","OMEGA","GUARANI"])";
const char* kAtividades =
    R"(["AUTO PECAS","AUTO CENTER","COMERCIO DE ALIMENTOS","MATERIAIS DE CONSTRUCAO",)"
    R"("TRANSPORTES","CONSTRUTORA","SERVICOS MEDICOS","RESTAURANTE","PADARIA","FARMACIA",)"
    R"("CONFECCOES","INFORMATICA","CONSULTORIA","ENGENHARIA","AGROPECUARIA","MERCADO",)"
    R"("EDUCACAO","LOGISTICA","IMOVEIS","COMUNICACAO"])";
const char* kSufixos = R"([" LTDA"," LTDA"," LTDA"," EIRELI"," S.A."," ME"," S/A",""])";

// The JSON array element i % n of a list: 'json_extract(?k, '$[' || (i % n) || ']')'.
std::string palavra(int parametro, int64_t tamanho, const std::string& i) {
  return "json_extract(?" + std::to_string(parametro) + ", '$[' || ((" + i + ") % " +
         std::to_string(tamanho) + ") || ']')";
}
int64_t tamanhoLista(const char* lista) {
  return std::count(lista, lista + std::strlen(lista), ',') + 1;
}

// The tables of a database file's schema, made before its rows go in, and
// its indexes, made after.
void criaObjetos(sqlite::Db& db, const esquema::Esquema& e, const char* tipo) {
  for (const esquema::Objeto& o : e.objetos()) {
    if (o.tipo == tipo) {
      db.exec(o.sql);
    }
  }
}
void criaTabelas(sqlite::Db& db, const esquema::Esquema& e) { criaObjetos(db, e, "table"); }
void criaIndices(sqlite::Db& db, const esquema::Esquema& e) { criaObjetos(db, e, "index"); }

std::string cnpjDe(const char* coluna) { return std::string("printf('%08d', ") + coluna + ")"; }

void criaCnpj(const std::string& caminho, const Tamanho& t) {
  sqlite::Db db(caminho);
  db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  sqlite::Transacao tx(db);
  criaTabelas(db, esquema::cnpj());
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5570)"
      " INSERT INTO municipio SELECT printf('%04d', i), 'MUNICIPIO ' || i FROM n;"
      "INSERT INTO pais VALUES ('105', 'BRASIL');");
  // Company names: a trade word, an activity and a legal suffix, or the name
  // of a person for one company in four.
  const std::string razao = "CASE WHEN i % 4 = 0 THEN " + palavra(2, tamanhoLista(kPrenomes), "i") +
                            " || ' ' || " + palavra(3, tamanhoLista(kSobrenomes), "i / 7") +
                            " ELSE " + palavra(4, tamanhoLista(kFantasias), "i * 7") +
                            " || ' ' || " + palavra(5, tamanhoLista(kAtividades), "i / 3") +
                            " || " + palavra(6, tamanhoLista(kSufixos), "i / 11") + " END";
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO empresas SELECT " +
          cnpjDe("i") + ", " + razao +
          ", CASE i % 7 WHEN 0 THEN '2135' ELSE '2062' END, '49',"
          " '01', '', (i % 1000) * 1000.0 FROM n",
      t.raizes, kPrenomes, kSobrenomes, kFantasias, kAtividades, kSufixos);
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO estabelecimento SELECT " +
          cnpjDe("i") +
          ", '0001', printf('%02d', i % 100), '1', CASE WHEN i % 3 = 0 THEN '' ELSE " +
          palavra(2, tamanhoLista(kFantasias), "i * 7") + " || ' ' || " +
          palavra(3, tamanhoLista(kAtividades), "i / 3") +
          " END, CASE i % 13 WHEN 0 THEN '08' ELSE '02' END, '20200101', '00', '', '',"
          " '20000101', '6201501', '', 'RUA', 'DAS FLORES ' || (i % 997), '' || (i % 500), '',"
          " 'CENTRO', '01001000', 'SP', printf('%04d', 1 + i % 5570), '11', '', '', '', '', '', '',"
          " '', '', " +
          cnpjDe("i") + " || '0001' || printf('%02d', i % 100) FROM n",
      t.raizes, kFantasias, kAtividades);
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
  criaIndices(db, esquema::cnpj());
  tx.commit();
}

std::string idMatriz(int64_t i) {
  char b[32];
  std::snprintf(b, sizeof b, "PJ_%08lld0001%02lld", static_cast<long long>(i),
                static_cast<long long>(i % 100));
  return b;
}

// The holding company: the head office of the last root, partner of 900
// companies spread over the registry.
constexpr int64_t kEmpresasDaHolding = 900;
std::string idHolding(const Tamanho& t) { return idMatriz(t.raizes); }

// Link kinds in the proportions of the registry: two person partners per
// company drawn from a pool (so persons join companies), a company partner
// with its representative for one company in ten, one branch link per branch,
// a person partner of 1,600 companies and a holding company of 900.
void criaVorsa(const std::string& caminho, const std::string& caminhoCnpj, const Tamanho& t) {
  sqlite::Db db(caminho);
  db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  db.run("ATTACH DATABASE ? AS cnpj", caminhoCnpj);
  sqlite::Transacao tx(db);
  criaTabelas(db, esquema::vorsa());
  const std::string matriz = "'PJ_' || " + cnpjDe("i") + " || '0001' || printf('%02d', i % 100)";
  // A person's name is a function of its number: a first name and two
  // surnames.
  const std::string pessoa = "'PF_***' || printf('%06d', {p}) || '**-' || " +
                             palavra(3, tamanhoLista(kPrenomes), "{p}") + " || ' ' || " +
                             palavra(4, tamanhoLista(kSobrenomes), "{p} / 41") + " || ' ' || " +
                             palavra(4, tamanhoLista(kSobrenomes), "{p} / 1231");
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
      t.raizes, t.pessoas, kPrenomes, kSobrenomes);
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO ligacao SELECT " +
          comP("((i * 104729 + 17) % ?2)") + ", " + matriz + ", 'Sócio', 'socios' FROM n",
      t.raizes, t.pessoas, kPrenomes, kSobrenomes);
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
      t.raizes, t.pessoas, kPrenomes, kSobrenomes);
  // one partner of many companies: one company in a thousand
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1000 FROM n WHERE i + 1000 <= ?1)"
      " INSERT INTO ligacao SELECT 'PF_***999999**-SOCIO DE MUITAS', " +
          matriz + ", 'Sócio', 'socios' FROM n",
      t.raizes);
  // the holding company
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT ?2 UNION ALL SELECT i + ?2 FROM n WHERE i + ?2 < ?1)"
      " INSERT INTO ligacao SELECT ?3, " +
          matriz + ", 'Sócio Pessoa Jurídica', 'socios' FROM n LIMIT ?4",
      t.raizes, std::max<int64_t>(1, (t.raizes - 1) / kEmpresasDaHolding), idHolding(t),
      kEmpresasDaHolding);
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO ligacao SELECT 'PJ_' || " +
          cnpjDe("i") + " || '0002' || printf('%02d', (i + 1) % 100), " + matriz +
          ", 'filial', 'estabelecimento' FROM n",
      t.filiais);
  criaIndices(db, esquema::vorsa());
  tx.commit();
}

// Addresses shared by the two head offices 2k-1 and 2k.
void criaEte(const std::string& caminho, const Tamanho& t) {
  sqlite::Db db(caminho);
  db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  sqlite::Transacao tx(db);
  criaTabelas(db, esquema::cnpjLinksEte());
  db.run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
      " INSERT INTO link_ete SELECT 'PJ_' || " +
          cnpjDe("i") +
          " || '0001' || printf('%02d', i % 100), 'EN_RUA ' || ((i + 1) / 2) || '-SP', 'end', 2 "
          "FROM n",
      t.raizes);
  criaIndices(db, esquema::cnpjLinksEte());
  tx.commit();
}

// The search index as the build tool fills it: head office names, every
// trade name and every id of ligacao that is not an establishment.
void criaBusca(const std::string& caminho, const std::string& caminhoCnpj,
               const std::string& caminhoVorsa) {
  sqlite::Db db(caminho);
  db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  db.run("ATTACH DATABASE ? AS cnpj", caminhoCnpj);
  db.run("ATTACH DATABASE ? AS vorsa", caminhoVorsa);
  sqlite::Transacao tx(db);
  criaTabelas(db, esquema::vorsaSearch());
  db.exec(
      "INSERT INTO id_search (id, descricao) SELECT id, descricao FROM ("
      " SELECT 'PJ_' || t.cnpj AS id, te.razao_social AS descricao FROM cnpj.estabelecimento t"
      " LEFT JOIN cnpj.empresas te ON te.cnpj_basico = t.cnpj_basico WHERE t.matriz_filial = '1'"
      " UNION ALL SELECT 'PJ_' || cnpj, nome_fantasia FROM cnpj.estabelecimento"
      " UNION ALL SELECT id1, '' FROM vorsa.ligacao WHERE substr(id1, 1, 3) <> 'PJ_'"
      " UNION ALL SELECT id2, '' FROM vorsa.ligacao WHERE substr(id2, 1, 3) <> 'PJ_')"
      " GROUP BY id, descricao ORDER BY id, descricao;"
      "INSERT INTO id_search (id_search) VALUES ('optimize');");
  tx.commit();
}

// Drops the pages of the files from the system's page cache, so that the
// next call reads them from the disk.
void esqueceArquivos(const std::vector<std::string>& caminhos) {
  for (const auto& c : caminhos) {
    int fd = ::open(c.c_str(), O_RDONLY);
    if (fd >= 0) {
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
  }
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
  std::printf("%-32s mediana %8.2f ms  p95 %8.2f ms  nós %6zu  ligações %6zu  %10.0f ligações/s\n",
              nome.c_str(), percentil(m.ms, 0.5), percentil(m.ms, 0.95), mediana(m.nos),
              mediana(m.ligacoes),
              total > 0 ? static_cast<double>(totalLig) / (total / 1000.0) : 0.0);
  std::fflush(stdout);
}

// Times `vezes` calls, or fewer (at least 3) once `orcamento` seconds have
// passed; antes(i) runs before each call, outside the time.
template <class F, class A>
Medida mede(int vezes, F chamada, A antes, double orcamento = 1e9) {
  Medida m;
  std::ostringstream descarte;
  auto comeco = std::chrono::steady_clock::now();
  for (int i = 0; i < vezes; ++i) {
    if (i >= 3 && std::chrono::duration<double>(std::chrono::steady_clock::now() - comeco).count() >
                      orcamento) {
      break;
    }
    antes(i);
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

template <class F>
Medida mede(int vezes, F chamada) {
  return mede(vezes, chamada, [](int) {});
}

// Times each call in a child process of its own, after the files are dropped
// from the system's page cache: the first request of a server started on
// files that nobody has read lately. The calling process must not have read
// the files through the engine yet: its maps of them would keep their pages.
template <class F>
Medida medeFrio(int vezes, F chamada, const std::vector<std::string>& arquivos) {
  Medida m;
  for (int i = 0; i < vezes; ++i) {
    int canal[2];
    if (::pipe(canal) != 0) {
      std::perror("pipe");
      std::exit(1);
    }
    std::fflush(stdout);
    pid_t filho = ::fork();
    if (filho == 0) {
      ::close(canal[0]);
      esqueceArquivos(arquivos);
      std::ostringstream descarte;
      std::cout.rdbuf(descarte.rdbuf());
      auto inicio = std::chrono::steady_clock::now();
      json doc = chamada(i);
      double r[3] = {
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio)
              .count(),
          static_cast<double>(doc["no"].size()), static_cast<double>(doc["ligacao"].size())};
      bool ok = ::write(canal[1], r, sizeof r) == static_cast<ssize_t>(sizeof r);
      ::_exit(ok ? 0 : 1);
    }
    ::close(canal[1]);
    double r[3] = {0, 0, 0};
    bool lido = ::read(canal[0], r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::close(canal[0]);
    int estado = 0;
    ::waitpid(filho, &estado, 0);
    if (!lido || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
      std::fprintf(stderr, "a medida num processo filho falhou\n");
      std::exit(1);
    }
    m.ms.push_back(r[0]);
    m.nos.push_back(static_cast<std::size_t>(r[1]));
    m.ligacoes.push_back(static_cast<std::size_t>(r[2]));
  }
  return m;
}

// Name entries of the kinds that users type: wildcards after, before and
// between words, a one-character wildcard, quotes, plain words, a word that
// no name holds.
const std::vector<std::string> kNomes{
    "AUTO*",      "JOAO*",        "MARIA*SILVA",       "*LTDA",          "COMERCIO*ALIMENTOS",
    "SILV?",      "JOS? SANTOS*", "\"JOAO DA SILVA\"", "\"AUTO PECAS\"", "JOAO SILVA",
    "AUTO PECAS", "XYZW*",
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> posicionais;
  std::string buscaExterna;
  std::string casos = ",nomes,camadas,socio,holding,caminhos,";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--busca" && i + 1 < argc) {
      buscaExterna = argv[++i];
    } else if (a == "--casos" && i + 1 < argc) {
      casos = "," + std::string(argv[++i]) + ",";
    } else {
      posicionais.push_back(a);
    }
  }
  fs::path pasta = !posicionais.empty() ? fs::path(posicionais[0])
                                        : fs::temp_directory_path() / "vorsa_bench_motor";
  int64_t estabelecimentos = posicionais.size() > 1 ? std::stoll(posicionais[1]) : 2000000;
  Tamanho t{estabelecimentos, estabelecimentos * 4 / 5, estabelecimentos / 5,
            estabelecimentos * 3 / 5};
  fs::create_directories(pasta);
  const std::string marca = "v3_" + std::to_string(estabelecimentos);
  auto arquivo = [&](const std::string& nome) { return (pasta / (marca + "_" + nome)).string(); };
  const std::string cnpj = arquivo("cnpj.db"), vorsa = arquivo("vorsa.db"),
                    busca = arquivo("vorsa_search.db"), ete = arquivo("cnpj_links_ete.db");
  if (!fs::exists(busca)) {
    std::printf("criando bases em %s (%lld estabelecimentos)...\n", pasta.c_str(),
                static_cast<long long>(estabelecimentos));
    auto inicio = std::chrono::steady_clock::now();
    for (const auto& p : {cnpj, vorsa, busca, ete}) {
      fs::remove(p);
    }
    criaCnpj(cnpj, t);
    criaVorsa(vorsa, cnpj, t);
    criaEte(ete, t);
    criaBusca(busca, cnpj, vorsa);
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
  cfg.caminhoDBVorsaSearch = buscaExterna.empty() ? busca : buscaExterna;
  cfg.caminhoDBEnderecoNormalizado = ete;
  const vorsa_sqlite_cnpj::Motor motor{cfg, {}};
  const std::vector<std::string> arquivos{cnpj, vorsa, cfg.caminhoDBVorsaSearch, ete};
  {
    sqlite::Db db(cfg.caminhoDBVorsaSearch, sqlite::Db::kSoLeitura);
    std::printf("id_search (%s): %lld linhas\n", cfg.caminhoDBVorsaSearch.c_str(),
                static_cast<long long>(db.inteiroUnico("SELECT max(rowid) FROM id_search")));
  }

  auto caso = [&](const char* nome) {
    return casos.find("," + std::string(nome) + ",") != std::string::npos;
  };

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

  // Name searches as the server resolves a name entry.
  auto buscaNome = [&](const std::string& nome) {
    return [&motor, nome](int) {
      auto r = vorsa_sqlite_cnpj::separaEntrada(motor, {nome});
      json doc{{"no", json::array()}, {"ligacao", json::array()}};
      for (const auto& id : r.ids) {
        doc["no"].push_back(id);
      }
      return doc;
    };
  };
  // First the cold calls, before this process reads the files.
  const std::string holding = idHolding(t);
  const std::vector<int> camadasHolding =
      caso("holding") ? std::vector<int>{1, 2} : std::vector<int>{};
  for (int camada : camadasHolding) {
    auto chamada = [&](int) { return vorsa_sqlite_cnpj::camadasVorsa(motor, {holding}, camada); };
    imprime("holding " + std::to_string(camada) + " frio", medeFrio(5, chamada, arquivos));
  }
  for (const auto& nome : caso("nomes") ? std::vector<std::string>{"AUTO*", "MARIA*SILVA"}
                                        : std::vector<std::string>{}) {
    imprime("nome " + nome + " frio", medeFrio(5, buscaNome(nome), arquivos));
  }
  for (const auto& nome : caso("nomes") ? kNomes : std::vector<std::string>{}) {
    imprime("nome " + nome, mede(
                                21, buscaNome(nome), [](int) {}, 20.0));
  }

  mede(5,
       [&](int i) { return vorsa_sqlite_cnpj::camadasVorsa(motor, {inicios[i]}, 2); });  // warm-up
  for (int camada : caso("camadas") ? std::vector<int>{1, 2, 3} : std::vector<int>{}) {
    imprime("camadasVorsa " + std::to_string(camada) + " camada(s)", mede(100, [&](int i) {
              return vorsa_sqlite_cnpj::camadasVorsa(motor, {inicios[i]}, camada);
            }));
  }
  for (int camada : caso("socio") ? std::vector<int>{1, 2, 3} : std::vector<int>{}) {
    imprime("sócio de 1600 empresas " + std::to_string(camada), mede(5, [&](int) {
              return vorsa_sqlite_cnpj::camadasVorsa(motor, {"PF_***999999**-SOCIO DE MUITAS"},
                                                     camada);
            }));
  }
  for (int camada : camadasHolding) {
    imprime("holding de 900 empresas " + std::to_string(camada), mede(21, [&](int) {
              return vorsa_sqlite_cnpj::camadasVorsa(motor, {holding}, camada);
            }));
  }
  for (int camada : caso("caminhos") ? std::vector<int>{1, 2} : std::vector<int>{}) {
    imprime("caminhos " + std::to_string(camada) + " camada(s)", mede(100, [&](int i) {
              json grupos = json::array({json::array({inicios[i]}), json::array({outros[i]})});
              return vorsa_sqlite_cnpj::camadasVorsa(motor, {}, camada, grupos, "caminhos");
            }));
  }
  return 0;
}
