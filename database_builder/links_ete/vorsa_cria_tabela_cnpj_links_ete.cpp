#include "links_ete/vorsa_cria_tabela_cnpj_links_ete.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "bases/arquivo_trabalho.hpp"
#include "bases/base_cnpj.hpp"
#include "bases/bases_sqlite.hpp"
#include "bases/cancelamento.hpp"
#include "bases/esquema.hpp"
#include "comum/texto.hpp"
#include "configura/configura.hpp"
#include "links_ete/esteira.hpp"
#include "links_ete/normaliza_contatos.hpp"
#include "saida/erro.hpp"
#include "saida/saida.hpp"

namespace vorsa_cria_tabela_cnpj_links_ete {

namespace {

// Rows handed to one normalising thread at a time.
constexpr size_t kLinhasPorPedaco = 16384;

// Rows of estabelecimento, `colunas` text fields each, laid out row after row.
struct Pedaco {
  size_t colunas = 0;
  std::vector<std::string> campos;
  size_t linhas() const { return colunas ? campos.size() / colunas : 0; }
  std::string_view campo(size_t linha, size_t coluna) const {
    return campos[linha * colunas + coluna];
  }
};

// One row of a value table; a missing value is stored as NULL.
struct Valor {
  std::string cnpj;
  std::optional<std::string> valor;
  std::string situacao;
};
using Valores = std::vector<Valor>;

using Normaliza = std::function<void(const Pedaco&, size_t linha, Valores&)>;

// Normalising threads: by default one per core, less the reader's and the
// writer's.
int threadsDe(const Parametros& p) {
  return p.threads > 0 ? p.threads : std::max(1, bases_sqlite::threadsDisponiveis() - 2);
}

// Reads estabelecimento in batches of `gstep` rows by ascending row id, the
// later ones after the greatest row id of the batch before, normalising on
// several threads and appending to `tabela` of the work database in row-id
// order, in one transaction.
void leEmLotes(const char* nome, sqlite::Db& base, sqlite::Db& trabalho,
               const Parametros& parametros, const std::vector<std::string>& colunas,
               const std::string& tabela, const std::string& coluna, bool paraNoLoteVazio,
               const Normaliza& normaliza) {
  saida::mostra(saida::agora(), std::string("INICIANDO ") + nome + "-------------------------");
  trabalho.exec("DROP TABLE IF EXISTS " + tabela);
  trabalho.exec("CREATE TABLE " + tabela + " (cnpj TEXT, " + coluna + " TEXT, situacao TEXT)");
  sqlite::Transacao transacao(trabalho);
  sqlite::Stmt insere = trabalho.prepare("INSERT INTO " + tabela + " (cnpj, " + coluna +
                                         ", situacao) VALUES (?, ?, ?)");

  std::string lista;
  for (const auto& c : colunas) {
    lista += ", " + c;
  }
  sqlite::Stmt primeiro =
      base.prepare("SELECT rowid" + lista + " FROM estabelecimento ORDER BY rowid LIMIT ?");
  sqlite::Stmt seguinte = base.prepare(
      "SELECT rowid" + lista + " FROM estabelecimento WHERE rowid > ? ORDER BY rowid LIMIT ?");
  const int64_t n = base.inteiroUnico("SELECT count(*) FROM estabelecimento");

  Esteira<Pedaco, Valores> esteira(
      threadsDe(parametros), 4 * static_cast<size_t>(threadsDe(parametros)),
      [&normaliza](Pedaco& pedaco) {
        Valores valores;
        valores.reserve(pedaco.linhas());
        for (size_t i = 0; i < pedaco.linhas(); ++i) {
          normaliza(pedaco, i, valores);
        }
        return valores;
      },
      [&insere](Valores& valores) {
        for (const auto& v : valores) {
          insere.bind(1, v.cnpj).bind(2, v.valor).bind(3, v.situacao);
          insere.run();
          insere.reset();
        }
      });

  const size_t k = colunas.size();
  int64_t contador = 0;
  std::optional<int64_t> ultimo;
  while (true) {
    saida::mostra(contador, saida::agora());
    sqlite::Stmt& consulta = ultimo ? seguinte : primeiro;
    consulta.reset();
    if (ultimo) {
      consulta.binds(*ultimo, parametros.gstep);
    } else {
      consulta.binds(parametros.gstep);
    }
    int64_t lidas = 0;
    Pedaco pedaco{k, {}};
    pedaco.campos.reserve(kLinhasPorPedaco * k);
    while (consulta.step()) {
      ultimo = consulta.inteiro(0);
      for (size_t c = 0; c < k; ++c) {
        pedaco.campos.push_back(consulta.texto(static_cast<int>(c) + 1));
      }
      ++lidas;
      if (pedaco.linhas() == kLinhasPorPedaco) {
        esteira.envia(std::move(pedaco));
        pedaco = Pedaco{k, {}};
        pedaco.campos.reserve(kLinhasPorPedaco * k);
      }
    }
    if (pedaco.linhas() > 0) {
      esteira.envia(std::move(pedaco));
    }
    contador += parametros.gstep;
    if ((paraNoLoteVazio && lidas == 0) || contador > n) {
      break;
    }
  }
  esteira.termina();
  transacao.commit();
  saida::mostra(saida::agora(), std::string("ROTINA ") + nome + " TERMINOU ");
}

// Code table as a map from code to description; the first row of a code
// wins, an empty description counts as none.
std::unordered_map<std::string, std::string> tabelaCodigo(sqlite::Db& base,
                                                          const std::string& tabela) {
  std::unordered_map<std::string, std::string> mapa;
  sqlite::Stmt st =
      base.prepare("SELECT codigo, descricao FROM " + tabela + " WHERE codigo IS NOT NULL");
  while (st.step()) {
    if (!st.nulo(1) && !st.texto(1).empty()) {
      mapa.emplace(st.texto(0), st.texto(1));
    } else {
      mapa.emplace(st.texto(0), std::string());
    }
  }
  return mapa;
}

struct Tipo {
  std::string_view tabela;
  std::string_view prefixo;
};

const Tipo& tipoDe(std::string_view tabela) {
  static const Tipo tipos[] = {{"endereco", "EN_"}, {"telefone", "TE_"}, {"email", "EM_"}};
  for (const auto& t : tipos) {
    if (t.tabela == tabela) {
      return t;
    }
  }
  throw erro::Erro("agrupa_cnpj_por_tipo: tipo desconhecido: " + std::string(tabela));
}

// The page cache also sets the size of SQLite's sort runs: runs of a few
// megabytes are sorted within the processor's cache (and on worker threads)
// and then merged, several times faster than one large run. Every lookup of
// the grouping walks an index in key order, so a small cache serves it too.
constexpr std::string_view kCacheOrdena = "PRAGMA cache_size = -16384";

// Settings of a connection that builds tables and indexes: sort runs of the
// size above, sorted on up to eight worker threads.
void configuraOrdenacao(sqlite::Db& db, const Parametros& parametros) {
  db.exec(kCacheOrdena);
  db.exec("PRAGMA threads = " + std::to_string(std::min(8, threadsDe(parametros))));
}

// When the part runs beside another and is told to give up, every statement
// of the connection fails with SQLite's "interrupted".
void atendeCancelamento(sqlite::Db& db) {
  if (const std::atomic<bool>* cancelada = cancelamento::daThread()) {
    cancelamento::interrompeQuando(db, *cancelada);
  }
}

void configuraTrabalho(sqlite::Db& db, const Parametros& parametros) {
  db.exec("PRAGMA journal_mode = OFF");
  db.exec("PRAGMA synchronous = OFF");
  db.exec("PRAGMA mmap_size = " + std::to_string(bases_sqlite::kMapaMemoria));
  configuraOrdenacao(db, parametros);
}

}  // namespace

void executaSql(sqlite::Db& db, std::string_view script) {
  std::vector<std::string> pecas = bases_sqlite::divideScript(script);
  const size_t n = pecas.size();
  for (size_t k = 0; k < n; ++k) {
    saida::mostra("------------------------------");
    saida::mostra(saida::agora() + " - executando parte: " + std::to_string(k + 1) + "/" +
                  std::to_string(n));
    saida::mostra(texto::aparaBrancos(pecas[k]));
    db.exec(pecas[k]);
  }
}

void baixa_enderecos_cnpj(sqlite::Db& base, sqlite::Db& trabalho, const Parametros& parametros) {
  const auto municipios = tabelaCodigo(base, "municipio");
  const auto paises = tabelaCodigo(base, "pais");
  enum {
    kCnpj,
    kSituacao,
    kLogradouro,
    kNumero,
    kComplemento,
    kMunicipio,
    kCidadeExterior,
    kUf,
    kPais
  };
  leEmLotes(
      "baixa_enderecos_cnpj", base, trabalho, parametros,
      {"cnpj", "situacao_cadastral", "logradouro", "numero", "complemento", "municipio",
       "nome_cidade_exterior", "uf", "pais"},
      "endereco", "endereco", true, [&](const Pedaco& p, size_t i, Valores& saida) {
        std::string texto;
        texto.reserve(64);
        texto.append(p.campo(i, kLogradouro)).append(" ").append(p.campo(i, kNumero)).append(" ");
        texto.append(p.campo(i, kComplemento));
        std::string normalizado = normaliza_contatos::normalizaEndereco(texto);
        if (normalizado.empty()) {
          return;
        }
        std::string_view municipio = p.campo(i, kCidadeExterior);
        auto m = municipios.find(std::string(p.campo(i, kMunicipio)));
        if (m != municipios.end() && !m->second.empty()) {
          municipio = m->second;
        }
        // Abroad, the state is the country; an unknown country gives none.
        std::string_view uf = p.campo(i, kUf);
        bool temUf = true;
        if (uf == "EX") {
          auto pais = paises.find(std::string(p.campo(i, kPais)));
          temUf = pais != paises.end() && !pais->second.empty();
          uf = temUf ? std::string_view(pais->second) : std::string_view();
        }
        Valor v{std::string(p.campo(i, kCnpj)), std::nullopt, std::string(p.campo(i, kSituacao))};
        if (temUf) {
          normalizado.append("-").append(municipio).append("-").append(uf);
          v.valor = std::move(normalizado);
        }
        saida.push_back(std::move(v));
      });
}

void baixa_telefone_cnpj(sqlite::Db& base, sqlite::Db& trabalho, const Parametros& parametros) {
  leEmLotes(
      "baixa_telefone_cnpj", base, trabalho, parametros,
      {"cnpj", "situacao_cadastral", "ddd1", "telefone1", "ddd2", "telefone2", "ddd_fax", "fax"},
      "telefone", "telefone", false, [](const Pedaco& p, size_t i, Valores& saida) {
        std::string vistos[3];
        int n = 0;
        for (size_t par = 0; par < 3; ++par) {
          std::string texto(p.campo(i, 2 + 2 * par));
          texto.append(" ").append(p.campo(i, 3 + 2 * par));
          std::string telefone = normaliza_contatos::ajustaTelefone(texto);
          if (telefone.empty() || std::find(vistos, vistos + n, telefone) != vistos + n) {
            continue;
          }
          vistos[n++] = telefone;
          saida.push_back(
              {std::string(p.campo(i, 0)), std::move(telefone), std::string(p.campo(i, 1))});
        }
      });
}

void baixa_email_cnpj(sqlite::Db& base, sqlite::Db& trabalho, const Parametros& parametros) {
  leEmLotes("baixa_email_cnpj", base, trabalho, parametros,
            {"cnpj", "situacao_cadastral", "correio_eletronico"}, "email", "email", false,
            [](const Pedaco& p, size_t i, Valores& saida) {
              std::string email = normaliza_contatos::ajusta_email(p.campo(i, 2));
              if (!email.empty()) {
                saida.push_back(
                    {std::string(p.campo(i, 0)), std::move(email), std::string(p.campo(i, 1))});
              }
            });
}

void agrupa_cnpj_por_tipo(std::string_view tipo, sqlite::Db& trabalho) {
  const Tipo& t = tipoDe(tipo);
  const std::string tab(t.tabela);
  // The value index also holds the CNPJ, so that the link table is read
  // from the indexes alone: the count table in value order, each value's
  // rows in the value index next to the one before, then sorted back into
  // the order of the value table (CROSS JOIN keeps that loop order). Looking
  // each row up in the count table instead, in the value table's order, made
  // one random descent per row and grew much faster than the table.
  const std::string script =
      "\nCREATE INDEX idx_" + tab + "_" + tab + " ON " + tab + " (" + tab + ", cnpj);\n" +
      "CREATE TABLE " + tab + "_contagem AS\nSELECT " + tab + ", count(*) AS contagem\nFROM " +
      tab + "\nWHERE " + tab + " IS NOT NULL\nGROUP BY " + tab + "\nHAVING count(*) > 1;\n" +
      "CREATE UNIQUE INDEX idx_" + tab + "_contagem ON " + tab + "_contagem (" + tab + ");\n" +
      "CREATE TABLE link_" + tab + " AS\nSELECT 'PJ_' || t.cnpj AS id1, '" +
      std::string(t.prefixo) + "' || t." + tab + " AS id2, '" + tab +
      "' AS descricao, tc.contagem AS valor\nFROM " + tab + "_contagem tc\nCROSS JOIN " + tab +
      " t ON t." + tab + " = tc." + tab + "\nORDER BY t.rowid;\n";
  sqlite::Transacao transacao(trabalho);
  executaSql(trabalho, script);
  transacao.commit();
  saida::mostra(saida::agora() + " fim sqlseq");
}

void juntaTabelasETE(sqlite::Db& trabalho, const std::string& caminhoSaida,
                     const Parametros& parametros) {
  saida::mostra("salvando tabela", saida::agora());
  std::string caminho = caminhoSaida;
  std::replace(caminho.begin(), caminho.end(), '\\', '/');
  {
    // link_ete as cnpj_links_ete.sql declares it, filled below.
    sqlite::Db saidaDb(caminho, sqlite::Db::kPadrao | SQLITE_OPEN_NOMUTEX);
    saidaDb.exec(esquema::cnpjLinksEte().tabela("link_ete"));
  }
  trabalho.run("ATTACH DATABASE ? AS dbFinal", caminho);
  saida::mostra("juntaTabelasETE: INICIANDO -------------------------", saida::agora());
  {
    sqlite::Transacao transacao(trabalho);
    executaSql(trabalho, R"SQL(
INSERT INTO dbFinal.link_ete (id1, id2, descricao, valor)
SELECT id1, id2, 'end' AS descricao, valor FROM link_endereco;
INSERT INTO dbFinal.link_ete (id1, id2, descricao, valor)
SELECT id1, id2, 'tel' AS descricao, valor FROM link_telefone;
INSERT INTO dbFinal.link_ete (id1, id2, descricao, valor)
SELECT id1, id2, 'email' AS descricao, valor FROM link_email;
)SQL");
    transacao.commit();
  }
  trabalho.exec("DETACH DATABASE dbFinal");
  sqlite::Db saidaDb(caminho, sqlite::Db::kPadrao | SQLITE_OPEN_NOMUTEX);
  configuraOrdenacao(saidaDb, parametros);
  atendeCancelamento(saidaDb);
  saida::mostra("criando indices em link_ete", saida::agora());
  sqlite::Transacao transacao(saidaDb);
  for (const std::string& indice : esquema::cnpjLinksEte().indices("link_ete")) {
    saidaDb.exec(indice);
  }
  transacao.commit();
  saida::mostra("juntaTabelasETE: Fim. " + saida::agora());
}

void descarta() {
  const std::string camSaida =
      bases_sqlite::caminhoNaPasta(configura::configuracao().pasta_cnpj, "cnpj_links_ete.db");
  for (const std::string& caminho :
       {camSaida, arquivo_trabalho::parcial(camSaida), camSaida + ".tmp.db"}) {
    try {
      arquivo_trabalho::apaga(caminho);
    } catch (const std::exception&) {
      // what cannot be removed now is removed by the next run
    }
  }
}

void executa() { executa(Parametros{}); }

void executa(const Parametros& parametros) {
  const std::string& pasta = configura::configuracao().pasta_cnpj;
  const std::string camCnpj = bases_sqlite::caminhoNaPasta(pasta, "cnpj.db");
  const std::string camSaida = bases_sqlite::caminhoNaPasta(pasta, "cnpj_links_ete.db");
  const std::string camTrabalho = camSaida + ".tmp.db";

  if (!std::filesystem::is_regular_file(camCnpj)) {
    saida::mostra(
        "O arquivo " + camCnpj +
        " com a base de cnpj não foi localizado. Corrija a variável camDbSqliteBaseCompleta");
    saida::para(0);
  }
  if (std::filesystem::exists(camSaida)) {
    saida::mostra("O arquivo " + camSaida + " já existe. Apague primeiro e tente novamente.");
    saida::para(0);
  }
  base_cnpj::exigeCompleta(camCnpj);
  bases_sqlite::ajustaAlocador();

  // A connection is used by one thread at a time (the reader or the writer of
  // the pipeline, never both at once): SQLite need not lock it on every call.
  sqlite::Db base(bases_sqlite::uriSoLeitura(camCnpj),
                  sqlite::Db::kSoLeitura | SQLITE_OPEN_NOMUTEX);
  base.exec("PRAGMA mmap_size = " + std::to_string(bases_sqlite::kMapaMemoria));
  atendeCancelamento(base);
  // The output under its work name until complete, and the work database;
  // both go on any failure.
  arquivo_trabalho::ArquivoTrabalho parcial(arquivo_trabalho::parcial(camSaida));
  {
    arquivo_trabalho::ArquivoTrabalho trabalhoDb(camTrabalho);
    sqlite::Db trabalho(camTrabalho, sqlite::Db::kPadrao | SQLITE_OPEN_NOMUTEX);
    configuraTrabalho(trabalho, parametros);
    atendeCancelamento(trabalho);
    baixa_enderecos_cnpj(base, trabalho, parametros);
    baixa_telefone_cnpj(base, trabalho, parametros);
    baixa_email_cnpj(base, trabalho, parametros);
    // The normalising threads' batches are gone.
    bases_sqlite::devolveMemoriaLivre();
    for (const char* tipo : {"endereco", "telefone", "email"}) {
      agrupa_cnpj_por_tipo(tipo, trabalho);
    }
    juntaTabelasETE(trabalho, parcial.caminho(), parametros);
  }
  parcial.renomeia(camSaida);
  bases_sqlite::devolveMemoriaLivre();
  saida::mostra("salvando tabela-fim", saida::agora());
  saida::mostra("O aquivo " + camSaida + " foi gerado");
  saida::mostra(saida::agora(), "FIM do script `vorsa_cria_tabela_cnpj_links_ete!!!!!!!!!!!!!!!!!");
}

}  // namespace vorsa_cria_tabela_cnpj_links_ete
