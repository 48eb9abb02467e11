#include "vorsa_db/vorsa_cria_tabela_vorsa_db.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bases/arquivo_trabalho.hpp"
#include "bases/base_cnpj.hpp"
#include "bases/bases_sqlite.hpp"
#include "bases/cancelamento.hpp"
#include "bases/esquema.hpp"
#include "comum/sqlite_db.hpp"
#include "comum/texto.hpp"
#include "configura/configura.hpp"
#include "saida/erro.hpp"
#include "saida/programas.hpp"
#include "saida/saida.hpp"
#include "vorsa_db/busca_paralela.hpp"

namespace vorsa_cria_tabela_vorsa_db {

namespace {

constexpr double kGiB = 1073741824.0;
constexpr double kMinimoGiB = 20.0;

// The seven kinds of registry link gathered into ligacao1, then one row per
// distinct link in ligacao. Kinds 1 to 6 come from the partners table, kind 7
// from the branches through a small indexed table of branches. The table
// ligacao and its indexes are those of vorsa.sql (scriptLigacao()).
constexpr std::string_view kLigacaoColeta = R"SQL(
DROP TABLE IF EXISTS ligacao;
DROP TABLE IF EXISTS ligacao1;
CREATE TABLE ligacao1 AS
SELECT 'PJ_' || t.cnpj_cpf_socio AS origem, 'PJ_' || t.cnpj AS destino, sq.descricao AS tipo, 'socios' AS base
FROM cnpj.socios t
LEFT JOIN cnpj.qualificacao_socio sq ON sq.codigo = t.qualificacao_socio AND sq.descricao <> ''
WHERE length(t.cnpj_cpf_socio) = 14;
INSERT INTO ligacao1 (origem, destino, tipo, base)
SELECT 'PF_' || t.cnpj_cpf_socio || '-' || t.nome_socio, 'PJ_' || t.cnpj, sq.descricao, 'socios'
FROM cnpj.socios t
LEFT JOIN cnpj.qualificacao_socio sq ON sq.codigo = t.qualificacao_socio AND sq.descricao <> ''
WHERE length(t.cnpj_cpf_socio) = 11 AND t.nome_socio <> '';
INSERT INTO ligacao1 (origem, destino, tipo, base)
SELECT 'PE_' || t.nome_socio, 'PJ_' || t.cnpj, sq.descricao, 'socios'
FROM cnpj.socios t
LEFT JOIN cnpj.qualificacao_socio sq ON sq.codigo = t.qualificacao_socio AND sq.descricao <> ''
WHERE t.cnpj_cpf_socio = '';
INSERT INTO ligacao1 (origem, destino, tipo, base)
SELECT 'PF_' || t.representante_legal || '-' || t.nome_representante, 'PE_' || t.nome_socio,
       'rep-sócio-' || sq.descricao, 'socios'
FROM cnpj.socios t
LEFT JOIN cnpj.qualificacao_socio sq ON sq.codigo = t.qualificacao_representante_legal AND sq.descricao <> ''
WHERE t.cnpj_cpf_socio = '' AND t.representante_legal <> '***000000**';
INSERT INTO ligacao1 (origem, destino, tipo, base)
SELECT 'PF_' || t.representante_legal || '-' || t.nome_representante, 'PJ_' || t.cnpj_cpf_socio,
       'rep-sócio-' || sq.descricao, 'socios'
FROM cnpj.socios t
LEFT JOIN cnpj.qualificacao_socio sq ON sq.codigo = t.qualificacao_representante_legal AND sq.descricao <> ''
WHERE length(t.cnpj_cpf_socio) = 14 AND t.representante_legal <> '***000000**';
INSERT INTO ligacao1 (origem, destino, tipo, base)
SELECT 'PF_' || t.representante_legal || '-' || t.nome_representante,
       'PF_' || t.cnpj_cpf_socio || '-' || t.nome_socio, 'rep-sócio-' || sq.descricao, 'socios'
FROM cnpj.socios t
LEFT JOIN cnpj.qualificacao_socio sq ON sq.codigo = t.qualificacao_representante_legal AND sq.descricao <> ''
WHERE length(t.cnpj_cpf_socio) = 11 AND t.representante_legal <> '***000000**';
)SQL";

// Branches: each branch is linked to the head office of its CNPJ root.
constexpr std::string_view kLigacaoFiliais = R"SQL(
CREATE TABLE tfilial AS
SELECT cnpj, cnpj_basico FROM cnpj.estabelecimento WHERE matriz_filial = '2';
CREATE INDEX idx_filiais ON tfilial (cnpj_basico);
INSERT INTO ligacao1 (origem, destino, tipo, base)
SELECT 'PJ_' || tf.cnpj, 'PJ_' || t.cnpj, 'filial', 'estabelecimento'
FROM cnpj.estabelecimento t
INNER JOIN tfilial tf ON tf.cnpj_basico = t.cnpj_basico
WHERE t.matriz_filial = '1';
DROP TABLE tfilial;
INSERT INTO ligacao (id1, id2, descricao, comentario)
SELECT origem, destino, tipo, base
FROM ligacao1
GROUP BY origem, destino, tipo, base;
DROP TABLE ligacao1;
)SQL";

// The pieces gathered, the empty ligacao of vorsa.sql between the partners'
// and the branches' links, the grouping, and the indexes of vorsa.sql.
std::string scriptLigacao() {
  const esquema::Esquema& e = esquema::vorsa();
  std::string script(kLigacaoColeta);
  script.append(e.tabela("ligacao")).append(";\n").append(kLigacaoFiliais);
  for (const std::string& indice : e.indices("ligacao")) {
    script.append(indice).append(";\n");
  }
  return script;
}

// Company names of the head offices, every trade name, and every node id of
// ligacao that is not an establishment; rowids follow the grouping order.
constexpr std::string_view kBuscaInsere = R"SQL(
INSERT INTO id_search (id, descricao)
SELECT id, descricao FROM (
  SELECT 'PJ_' || t.cnpj AS id, te.razao_social AS descricao
  FROM cnpj.estabelecimento t
  LEFT JOIN cnpj.empresas te ON te.cnpj_basico = t.cnpj_basico
  WHERE t.matriz_filial = '1'
  UNION ALL
  SELECT 'PJ_' || t.cnpj AS id, t.nome_fantasia AS descricao
  FROM cnpj.estabelecimento t
  UNION ALL
  SELECT id1 AS id, '' AS descricao FROM vorsa.ligacao WHERE substr(id1, 1, 3) <> 'PJ_'
  UNION ALL
  SELECT id2 AS id, '' AS descricao FROM vorsa.ligacao WHERE substr(id2, 1, 3) <> 'PJ_'
)
GROUP BY id, descricao
ORDER BY id, descricao;
)SQL";

// id_search as vorsa_search.sql creates it, then filled.
std::string scriptBusca() {
  return texto::concatena("\nDROP TABLE IF EXISTS id_search;\n",
                          esquema::vorsaSearch().tabela("id_search"), ";", kBuscaInsere);
}

// Each connection is used by one thread only: SQLite need not lock it on
// every call.
constexpr int kSemTrava = sqlite::Db::kPadrao | SQLITE_OPEN_NOMUTEX;

// The page cache of the output connection also sets the size of SQLite's
// sort runs: runs of a few megabytes are sorted within the processor's cache
// (and on worker threads) and then merged, several times faster than one
// large run. Writing the outputs only appends, which needs few pages; only
// the lookups in the index of the branches get a large cache.
constexpr std::string_view kCacheOrdena = "PRAGMA cache_size = -16384";
constexpr std::string_view kCacheBusca = "PRAGMA cache_size = -262144";

// One row of id_search; descricao NULL when a head office has no company.
struct Par {
  std::string id;
  std::optional<std::string> descricao;
};

// The order of the grouping of kBuscaInsere: by id, then by descricao, NULL
// first, texts byte by byte (SQLite's BINARY collation).
bool antes(const Par& a, const Par& b) {
  if (int c = a.id.compare(b.id); c != 0) {
    return c < 0;
  }
  if (!a.descricao || !b.descricao) {
    return !a.descricao && b.descricao;
  }
  return *a.descricao < *b.descricao;
}

// The establishments' rows of id_search (selections 1 and 2 of
// kBuscaInsere), grouped and in its order; every id begins with "PJ_".
constexpr std::string_view kParesEstabelecimentos = R"SQL(
SELECT id, descricao FROM (
  SELECT 'PJ_' || t.cnpj AS id, te.razao_social AS descricao
  FROM estabelecimento t
  LEFT JOIN empresas te ON te.cnpj_basico = t.cnpj_basico
  WHERE t.matriz_filial = '1'
  UNION ALL
  SELECT 'PJ_' || t.cnpj AS id, t.nome_fantasia AS descricao
  FROM estabelecimento t
)
GROUP BY id, descricao
ORDER BY id, descricao
)SQL";

// Selections 3 and 4 of kBuscaInsere, each in id order straight from its
// index of ligacao (no sort), on a connection to vorsa.db.
constexpr std::string_view kIdsOrigem =
    "SELECT id1 FROM ligacao WHERE substr(id1, 1, 3) <> 'PJ_' ORDER BY id1";
constexpr std::string_view kIdsDestino =
    "SELECT id2 FROM ligacao WHERE substr(id2, 1, 3) <> 'PJ_' ORDER BY id2";

// Sorts the establishments' rows of id_search on a thread and connection of
// its own (they read only cnpj.db) and hands them over in order through
// proximo(), the thread merging the sorted runs while the caller fills the
// table. A failure of the thread is thrown again by proximo(); destroying the
// object stops the thread.
class ParesOrdenados {
 public:
  explicit ParesOrdenados(const std::string& camCnpj)
      : db_(bases_sqlite::uriSoLeitura(camCnpj), sqlite::Db::kSoLeitura | SQLITE_OPEN_NOMUTEX) {
    // No map of its own: the link script's connection maps cnpj.db already,
    // and a second map would count its pages again in the process's memory.
    db_.exec(kCacheOrdena);
    db_.exec("PRAGMA threads = " + std::to_string(std::min(4, bases_sqlite::threadsDisponiveis())));
    cancelamento::interrompeQuando(db_, cancela_);
    thread_ = std::thread([this] { produz(); });
  }
  ~ParesOrdenados() {
    {
      std::lock_guard<std::mutex> trava(m_);
      cancela_ = true;
    }
    mudou_.notify_all();
    thread_.join();
  }
  ParesOrdenados(const ParesOrdenados&) = delete;
  ParesOrdenados& operator=(const ParesOrdenados&) = delete;

  // The next row; false after the last.
  bool proximo(Par& par) {
    if (pos_ == atual_.size()) {
      std::unique_lock<std::mutex> trava(m_);
      mudou_.wait(trava, [this] { return !lotes_.empty() || fim_; });
      if (lotes_.empty()) {
        if (erro_) {
          std::rethrow_exception(erro_);
        }
        return false;
      }
      atual_ = std::move(lotes_.front());
      lotes_.pop_front();
      pos_ = 0;
      mudou_.notify_all();
    }
    par = std::move(atual_[pos_++]);
    return true;
  }

 private:
  static constexpr size_t kParesPorLote = 8192;
  static constexpr size_t kLotesEmEspera = 16;

  void produz() {
    try {
      sqlite::Stmt st = db_.prepare(kParesEstabelecimentos);
      std::vector<Par> lote;
      auto entrega = [this, &lote] {
        std::unique_lock<std::mutex> trava(m_);
        mudou_.wait(trava, [this] { return lotes_.size() < kLotesEmEspera || cancela_; });
        lotes_.push_back(std::move(lote));
        lote.clear();
        mudou_.notify_all();
      };
      while (!cancela_ && st.step()) {
        lote.push_back({st.texto(0), st.textoOuNulo(1)});
        if (lote.size() == kParesPorLote) {
          entrega();
        }
      }
      if (!lote.empty()) {
        entrega();
      }
    } catch (...) {
      std::lock_guard<std::mutex> trava(m_);
      erro_ = std::current_exception();
    }
    std::lock_guard<std::mutex> trava(m_);
    fim_ = true;
    mudou_.notify_all();
  }

  sqlite::Db db_;
  std::atomic<bool> cancela_{false};
  std::mutex m_;
  std::condition_variable mudou_;
  std::deque<std::vector<Par>> lotes_;
  bool fim_ = false;
  std::exception_ptr erro_;
  std::vector<Par> atual_;
  size_t pos_ = 0;
  std::thread thread_;
};

// The ids of one of kIdsOrigem and kIdsDestino, each once.
class IdsDistintos {
 public:
  IdsDistintos(sqlite::Db& db, std::string_view sql) : st_(db.prepare(sql)) {}
  bool proximo(Par& par) {
    while (st_.step()) {
      std::string id = st_.texto(0);
      if (temUltimo_ && id == ultimo_) {
        continue;
      }
      ultimo_ = id;
      temUltimo_ = true;
      par = {std::move(id), std::string()};
      return true;
    }
    return false;
  }

 private:
  sqlite::Stmt st_;
  std::string ultimo_;
  bool temUltimo_ = false;
};

// The inputs are only read: they are mapped into memory and get a page cache
// of their own for the index lookups.
void configuraEntrada(sqlite::Db& db, std::string_view apelido) {
  const std::string a(apelido);
  db.exec("PRAGMA " + a + ".cache_size = -65536");
  db.exec("PRAGMA " + a + ".mmap_size = " + std::to_string(bases_sqlite::kMapaMemoria));
}

// What the INSERT of kBuscaInsere writes, in its order: the three sorted
// streams merged, each distinct row once, handed to the load of the table.
// The link database is read on a connection of its own: the load writes
// through the search database's connection meanwhile.
void insereBusca(const std::string& camLigacao, ParesOrdenados& estabelecimentos,
                 busca_paralela::Carga& carga) {
  sqlite::Db db(bases_sqlite::uriSoLeitura(camLigacao),
                sqlite::Db::kSoLeitura | SQLITE_OPEN_NOMUTEX);
  configuraEntrada(db, "main");
  IdsDistintos origens(db, kIdsOrigem);
  IdsDistintos destinos(db, kIdsDestino);
  struct Fluxo {
    std::function<bool(Par&)> proximo;
    Par atual;
    bool vivo = false;
  };
  Fluxo fluxos[] = {
      {[&](Par& p) { return origens.proximo(p); }, {}, false},
      {[&](Par& p) { return destinos.proximo(p); }, {}, false},
      {[&](Par& p) { return estabelecimentos.proximo(p); }, {}, false},
  };
  for (Fluxo& f : fluxos) {
    f.vivo = f.proximo(f.atual);
  }
  std::optional<Par> ultimo;
  while (true) {
    Fluxo* menor = nullptr;
    for (Fluxo& f : fluxos) {
      if (f.vivo && (!menor || antes(f.atual, menor->atual))) {
        menor = &f;
      }
    }
    if (!menor) {
      break;
    }
    if (!ultimo || antes(*ultimo, menor->atual)) {
      carga.insere(menor->atual.id, menor->atual.descricao);
      ultimo = std::move(menor->atual);
    }
    menor->vivo = menor->proximo(menor->atual);
  }
}

// The piece of the search script (from 0) whose INSERT is done in its
// place.
constexpr size_t kPecaInsereBusca = 2;
// The piece of the link script that looks every head office up in the index
// of the branches.
constexpr size_t kPecaJuntaFiliais = 11;

void configuraConexao(sqlite::Db& db) {
  db.exec(kCacheOrdena);
  db.exec("PRAGMA mmap_size = " + std::to_string(bases_sqlite::kMapaMemoria));
  db.exec("PRAGMA threads = " + std::to_string(std::min(8, bases_sqlite::threadsDisponiveis())));
}

// Work tables of the search index filled at once: the cores that the
// merging of the sorted rows, the link script and part 04 leave.
busca_paralela::Opcoes opcoesDaCarga() {
  busca_paralela::Opcoes o;
  o.partes = std::clamp(bases_sqlite::threadsDisponiveis() - 2, 2, 6);
  return o;
}

// Called with the number k (from 0) of a piece of a script just before and
// just after it runs.
struct Ganchos {
  std::function<void(size_t k, sqlite::Db& db)> antes;
  std::function<void(size_t k, sqlite::Db& db)> depois;
  // Does the work of piece k in its place when it gives true.
  std::function<bool(size_t k, sqlite::Db& db)> emVez;
};

// Runs the script piece by piece on the open connection, in one transaction,
// then commits and closes the connection.
void executaSequencia(sqlite::Db db, const std::string& caminho, std::string_view script,
                      const Ganchos& ganchos = {}) {
  std::vector<std::string> pecas = bases_sqlite::divideScript(script);
  const size_t n = pecas.size();
  saida::mostra(saida::agora(), "Inicio - criando tabela " + caminho);
  sqlite::Transacao transacao(db);
  for (size_t k = 0; k < n; ++k) {
    if (texto::aparaBrancos(pecas[k]).empty()) {
      continue;
    }
    saida::mostra("------------------------------");
    saida::mostra(saida::agora(),
                  "-executando parte:", std::to_string(k + 1) + "/" + std::to_string(n));
    saida::mostra(texto::aparaBrancos(pecas[k]));
    if (ganchos.antes) {
      ganchos.antes(k, db);
    }
    if (!ganchos.emVez || !ganchos.emVez(k, db)) {
      db.exec(pecas[k]);
    }
    if (ganchos.depois) {
      ganchos.depois(k, db);
    }
  }
  saida::mostra(saida::agora(), "commit");
  transacao.commit();
  saida::mostra(saida::agora() + " fim sqlseq");
  saida::mostra(saida::agora(), "salvando tabela");
}

void anexaSoLeitura(sqlite::Db& db, const std::string& caminho, std::string_view apelido) {
  db.run("ATTACH DATABASE ? AS " + std::string(apelido), bases_sqlite::uriSoLeitura(caminho));
}

// Stops the run when the output already exists.
void recusaSeExiste(const std::string& caminho, const Ambiente& ambiente) {
  if (!std::filesystem::exists(caminho)) {
    return;
  }
  saida::mostra("o arquivo " + caminho + " já existe. Apague-o primeiro.");
  saida::pergunta("Pressione Enter ou OK");
  ambiente.abreNaPasta(caminho);
  saida::para(1);
}

// The checks before any file is touched.
void requisitos(const std::string& pasta, const std::string& camVorsa, const std::string& camBusca,
                const std::string& camCnpj, const Ambiente& ambiente) {
  // The data folder receives both files and SQLite spills its sorts into its
  // temporary folder: the smaller of the two disks decides.
  double livreDados = ambiente.espacoLivreBytes(pasta.empty() ? "." : pasta);
  double livreTemporario = ambiente.espacoLivreBytes(bases_sqlite::pastaTemporariaSqlite());
  double livre = std::min(livreDados, livreTemporario) / kGiB;
  if (livre < kMinimoGiB) {
    saida::mostra(
        "ATENÇÃO. Este script vai criar arquivos do tamanho de aproximadamente 20G, mas há "
        "somente " +
        textoDecimal(livre) + " livres no HD. Libere espaço e tente novamente.");
    saida::pergunta("Pressione Enter ou OK");
    saida::mostra("Parando...");
    saida::para(1);
  }
  recusaSeExiste(camVorsa, ambiente);
  recusaSeExiste(camBusca, ambiente);
  if (!std::filesystem::is_regular_file(camCnpj)) {
    saida::mostra("O arquivo " + camCnpj +
                  " com a base de cnpj não foi localizado. Crie-o primeiro com a parte 02 (Criar "
                  "Base cnpj.db).");
    saida::para(1);
  }
  base_cnpj::exigeCompleta(camCnpj);
}

}  // namespace

std::string textoDecimal(double valor) {
  if (std::isnan(valor)) {
    return "nan";
  }
  if (std::isinf(valor)) {
    return valor < 0 ? "-inf" : "inf";
  }
  if (valor == 0) {
    return std::signbit(valor) ? "-0.0" : "0.0";
  }
  char buf[64];
  auto fim =
      std::to_chars(buf, buf + sizeof buf, std::fabs(valor), std::chars_format::scientific).ptr;
  std::string cientifico(buf, fim);
  size_t e = cientifico.find('e');
  std::string digitos = cientifico.substr(0, e);
  digitos.erase(std::remove(digitos.begin(), digitos.end(), '.'), digitos.end());
  // to_chars writes the exponent with its sign ("e+05", "e-07").
  const int expoente =
      static_cast<int>(*texto::inteiro(cientifico.substr(e + 1), texto::Escrita::comSinal));
  std::string texto = valor < 0 ? "-" : "";
  if (expoente >= -4 && expoente < 16) {
    if (expoente >= 0) {
      size_t inteiros = static_cast<size_t>(expoente) + 1;
      if (digitos.size() <= inteiros) {
        texto += digitos + std::string(inteiros - digitos.size(), '0') + ".0";
      } else {
        texto += digitos.substr(0, inteiros) + "." + digitos.substr(inteiros);
      }
    } else {
      texto.append("0.").append(static_cast<size_t>(-expoente - 1), '0').append(digitos);
    }
    return texto;
  }
  texto += digitos.substr(0, 1);
  if (digitos.size() > 1) {
    texto.append(".").append(digitos, 1);
  }
  std::string exp = std::to_string(std::abs(expoente));
  if (exp.size() < 2) {
    exp.insert(exp.begin(), '0');
  }
  texto += std::string("e") + (expoente < 0 ? "-" : "+") + exp;
  return texto;
}

Ambiente ambientePadrao() {
  Ambiente a{bases_sqlite::espacoLivreBytes, programas::abreNaPasta};
  const char* teste = std::getenv(kVariavelEspacoLivreTeste);
  if (teste == nullptr) {
    return a;
  }
  std::optional<int64_t> bytes = texto::inteiro(teste, texto::Escrita::digitos);
  if (!bytes) {
    throw erro::Erro(std::string(kVariavelEspacoLivreTeste) +
                     ": não é um número de bytes: " + teste);
  }
  const double livre = static_cast<double>(*bytes);
  a.espacoLivreBytes = [livre](const std::string&) { return livre; };
  return a;
}

void executa() { executa(ambientePadrao()); }

void executa(const Ambiente& ambiente) {
  const std::string& pasta = configura::configuracao().pasta_cnpj;
  const std::string camCnpj = bases_sqlite::caminhoNaPasta(pasta, "cnpj.db");
  const std::string camVorsa = bases_sqlite::caminhoNaPasta(pasta, "vorsa.db");
  const std::string camBusca = bases_sqlite::caminhoNaPasta(pasta, "vorsa_search.db");

  requisitos(pasta, camVorsa, camBusca, camCnpj, ambiente);
  bases_sqlite::ajustaAlocador();

  // Both files are built under their work names and get their final names
  // only when both are complete; a failure removes them.
  arquivo_trabalho::ArquivoTrabalho parcialVorsa(arquivo_trabalho::parcial(camVorsa));
  arquivo_trabalho::ArquivoTrabalho parcialBusca(arquivo_trabalho::parcial(camBusca));
  // The establishments' rows of the search table read only cnpj.db: they
  // are grouped and sorted on a thread of their own while the link script
  // runs, and handed over in order when the search table fills.
  ParesOrdenados estabelecimentos(camCnpj);
  {
    sqlite::Db db(parcialVorsa.caminho(), kSemTrava);
    configuraConexao(db);
    anexaSoLeitura(db, camCnpj, "cnpj");
    configuraEntrada(db, "cnpj");
    executaSequencia(std::move(db), camVorsa, scriptLigacao(),
                     {[](size_t k, sqlite::Db& ligacao) {
                        ligacao.exec(k == kPecaJuntaFiliais ? kCacheBusca : kCacheOrdena);
                        if (k == kPecaJuntaFiliais + 1) {
                          // The large cache has shrunk; the grouping's sort
                          // runs come next.
                          bases_sqlite::devolveMemoriaLivre();
                        }
                      },
                      {},
                      {}});
  }
  // The link script's page cache of the branches' lookups is gone.
  bases_sqlite::devolveMemoriaLivre();
  {
    sqlite::Db db(parcialBusca.caminho(), kSemTrava);
    configuraConexao(db);
    // Attached as the script names them; the rows are read on connections
    // of their own (ParesOrdenados, insereBusca).
    anexaSoLeitura(db, parcialVorsa.caminho(), "vorsa");
    anexaSoLeitura(db, camCnpj, "cnpj");
    busca_paralela::Carga carga(parcialBusca.caminho(), opcoesDaCarga());
    Ganchos ganchos;
    ganchos.emVez = [&estabelecimentos, &carga, &parcialVorsa](size_t k, sqlite::Db& busca) {
      if (k != kPecaInsereBusca) {
        return false;
      }
      carga.abre(busca);
      try {
        insereBusca(parcialVorsa.caminho(), estabelecimentos, carga);
        carga.conclui();
      } catch (...) {
        // The load's threads leave the connection before it rolls back.
        carga.desiste();
        throw;
      }
      return true;
    };
    executaSequencia(std::move(db), camBusca, scriptBusca(), ganchos);
  }
  parcialBusca.renomeia(camBusca);
  parcialVorsa.renomeia(camVorsa);
  bases_sqlite::devolveMemoriaLivre();
  saida::mostra("Os arquivos " + camVorsa + " e " + camBusca + " foram gerados.");
  saida::mostra(saida::agora(), "Fim do script vorsa_cria_tabela_vorsa_db! ");
}

}  // namespace vorsa_cria_tabela_vorsa_db
