// The local database: writer, node-data reader with its merge rules, and the
// stored links of the layer expansion.
#include "sqlite_cnpj/base_local.hpp"

#include <sqlite3.h>

#include <stdexcept>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "esquemas_sql.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/interno.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

constexpr int kEsperaMs = 5000;  // wait for the other writer or readers of the file

// The SQL name of funcaoChave. It exists only on connections that registraFuncaoChave has
// prepared, which tabelaChaves does before the queries that use it.
constexpr const char* kFuncaoChave = "maiusculas_id";

// NULL stays NULL, so that a row without an id matches no key in the joins. The result is handed
// over as SQLITE_TRANSIENT because its buffer dies with this call and SQLite must copy it.
void funcaoChave(sqlite3_context* ctx, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  // The length is asked for after the text, since fetching the text may convert the value and
  // change its size.
  std::string s =
      texto::maiusculas(std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(args[0]))));
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// The comparison key of ids: full Unicode upper-casing.
void registraFuncaoChave(sqlite::Db& con) {
  int rc =
      sqlite3_create_function_v2(con.get(), kFuncaoChave, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 nullptr, funcaoChave, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    throw sqlite::Erro(sqlite3_errmsg(con.get()), rc);
  }
}

// Attaches the local database under the alias (once); false when it holds
// no table of that name yet.
bool preparaBaseLocal(const Motor& m, sqlite::Db& con, const std::string& alias,
                      const std::string& tabela) {
  // SQLite refuses a second attachment under an alias in use, and one connection may come through
  // here more than once.
  if (!interno::anexada(con, alias)) {
    anexaBase(con, m.configuracao.caminhoDBBaseLocal, alias);
  }
  // The wait is a setting of the whole connection, so it also holds for the caller's later
  // statements.
  sqlite3_busy_timeout(con.get(), kEsperaMs);
  return interno::temTabela(con, alias, tabela);
}

// <prefix>_chaves_local (chave, identificador): the ids of <prefix>_ids by
// their comparison key, one id per key.
std::string tabelaChaves(sqlite::Db& con, const std::string& prefixo) {
  registraFuncaoChave(con);
  const std::string t = nomeTabela(prefixo, "chaves_local");
  con.exec("DROP TABLE IF EXISTS " + t);
  con.exec("CREATE TABLE " + t + " (chave TEXT PRIMARY KEY, identificador TEXT) WITHOUT ROWID");
  // Ids that differ only in case, such as "ana" and "ANA", fall on one key. The grouping with min
  // keeps one of them, as the primary key takes each key once.
  con.exec("INSERT INTO " + t + " SELECT " + kFuncaoChave +
           "(identificador), min(identificador) FROM " + nomeTabela(prefixo, "ids") +
           " WHERE identificador IS NOT NULL GROUP BY 1");
  return t;
}

// Missing and null both count as absent; only a present value of another type makes a link
// invalid.
bool textoOuNulo(const json& no, const char* chave) {
  auto it = no.find(chave);
  return it == no.end() || it->is_null() || it->is_string();
}

std::string textoDe(const json& no, const char* chave) {
  auto it = no.find(chave);
  return it != no.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json listaDe(const json& grafo, const char* chave) {
  auto it = grafo.find(chave);
  if (it == grafo.end() || it->is_null()) {
    return json::array();
  }
  if (!it->is_array()) {
    throw std::invalid_argument(std::string("carregaJSONemBaseLocal: \"") + chave +
                                "\" não é uma lista");
  }
  return *it;
}

std::string escalarAscii(const json& v) {
  return v.dump(-1, ' ', true, json::error_handler_t::replace);
}

// Objects and arrays are written by hand because dump without indentation puts no space after
// separators: {"a":[1,2]} comes out as {"a": [1, 2]}.
void escreveEspacado(const json& v, std::string& saida) {
  if (v.is_object()) {
    saida += '{';
    bool primeiro = true;
    for (const auto& [chave, valor] : v.items()) {
      if (!primeiro) {
        saida += ", ";
      }
      primeiro = false;
      saida += escalarAscii(json(chave));
      saida += ": ";
      escreveEspacado(valor, saida);
    }
    saida += '}';
  } else if (v.is_array()) {
    saida += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) {
        saida += ", ";
      }
      escreveEspacado(v[i], saida);
    }
    saida += ']';
  } else {
    saida += escalarAscii(v);
  }
}

}  // namespace

// The separator appears only between two texts: "a" and "b" with ":" give "a:b", while an empty
// one leaves the other alone.
std::string junta(std::string_view a, std::string_view separador, std::string_view b) {
  if (!a.empty() && !b.empty()) {
    return std::string(a) + std::string(separador) + std::string(b);
  }
  return std::string(a.empty() ? b : a);
}

std::string jsonEspacadoAscii(const json& valor) {
  std::string s;
  escreveEspacado(valor, s);
  return s;
}

// Adds rows by plain INSERT; merging several rows of one id is left to jsonDadosBaseLocalDic. With
// no database path configured, nothing is written or checked.
GravacaoBaseLocal carregaJSONemBaseLocal(const Motor& m, const json& grafo,
                                         const std::string& comentario) {
  GravacaoBaseLocal r;
  const std::string& caminho = m.configuracao.caminhoDBBaseLocal;
  if (caminho.empty()) {
    return r;
  }
  if (!grafo.is_object()) {
    throw std::invalid_argument("carregaJSONemBaseLocal: o documento não é um objeto");
  }
  // Both lists are checked before the database is opened, so a document refused here leaves the
  // file untouched.
  const json nos = listaDe(grafo, "no");
  const json ligacoes = listaDe(grafo, "ligacao");

  sqlite::Db db(caminho);
  sqlite3_busy_timeout(db.get(), kEsperaMs);
  // One transaction spans both lists, so that other connections see the nodes and their links
  // appear together.
  sqlite::Transacao tx(db);
  // Creates each table the file lacks.
  db.exec(esquemas_sql::kBaseLocalSql);
  {
    auto st = db.prepare("INSERT INTO dadosjson (id, json, comentario) VALUES (?, ?, ?)");
    for (const auto& no : nos) {
      auto id = no.is_object() ? no.find("id") : no.end();
      // A node without a text id is logged and counted, and the rest are still saved.
      if (!no.is_object() || id == no.end() || !id->is_string()) {
        json resto = no;
        if (resto.is_object()) {
          resto.erase("id");
        }
        console::linha("erro... " + resto.dump(-1, ' ', false, json::error_handler_t::replace));
        ++r.nosIgnorados;
        continue;
      }
      json semId = no;
      // The id has its own column; jsonDadosBaseLocalDic takes it from there and not from the
      // stored JSON.
      semId.erase("id");
      st.binds(id->get<std::string>(), jsonEspacadoAscii(semId), comentario);
      st.run();
      // SQLite accepts new bindings only on a statement that has been reset.
      st.reset();
    }
  }
  {
    auto st = db.prepare(
        "INSERT INTO links (id1, id2, descricao, valor, comentario) VALUES (?, ?, ?, '', ?)");
    for (const auto& l : ligacoes) {
      // Each contains comes before its operator[], which on a const document needs the key to
      // exist.
      bool valida = l.is_object() && l.contains("origem") && l["origem"].is_string() &&
                    l.contains("destino") && l["destino"].is_string() &&
                    textoOuNulo(l, "tipoDescricao") && textoOuNulo(l, "label");
      if (!valida) {
        console::linha("erro... " + l.dump(-1, ' ', false, json::error_handler_t::replace));
        ++r.ligacoesIgnoradas;
        continue;
      }
      st.binds(l["origem"].get<std::string>(), l["destino"].get<std::string>(),
               junta(textoDe(l, "tipoDescricao"), ":", textoDe(l, "label")), comentario);
      st.run();
      st.reset();
    }
  }
  tx.commit();
  return r;
}

// Folds novo into anterior key by key, and keys found only in anterior stay. The order of calls
// matters: where values can't be joined, the later one wins.
void juntaDadosBaseLocal(json& anterior, const json& novo) {
  for (const auto& [chave, valor] : novo.items()) {
    auto it = anterior.find(chave);
    if (it == anterior.end()) {
      anterior[chave] = valor;
      continue;
    }
    json& velho = *it;
    if (velho.is_string() && valor.is_string()) {
      const auto& a = velho.get_ref<const std::string&>();
      const auto& b = valor.get_ref<const std::string&>();
      if (chave == "imagem" || chave == "cor") {
        velho = valor;
      } else if (a.find(b) != std::string::npos) {
        // equal, or the new text already in the old one
      } else if (b.find(a) != std::string::npos) {
        // An empty old text lands here too, as it is found in any other.
        velho = valor;
      } else {
        // Neither text holds the other: "A" and then "B" give "A; B", and a further "B" changes
        // nothing, being contained already.
        velho = a + "; " + b;
      }
    } else if (velho != valor) {
      velho = valor;
    }
  }
}

// With a connection given, the ids come from the table <prefixo>_ids there and the argument ids is
// not read. Without one, a workspace is made from ids for this call.
json jsonDadosBaseLocalDic(const Motor& m, const std::vector<std::string>& ids, sqlite::Db* con,
                           const std::string& prefixo) {
  json dados = json::object();
  const auto& cfg = m.configuracao;
  if (cfg.caminhoDBBaseLocal.empty() || (con == nullptr && ids.empty())) {
    return dados;
  }
  // Declared out here because con points into it until the function returns.
  std::optional<EspacoTrabalho> ws;
  std::string p = prefixo;
  if (con == nullptr) {
    ws = criaTabelasTmpParaCamadas(m, cfg.caminhoDBBaseLocal, "dlocal", ids);
    con = &ws->con;
    p = ws->prefixo;
  }
  if (!preparaBaseLocal(m, *con, "dlocal", "dadosjson")) {
    return dados;
  }
  const std::string chaves = tabelaChaves(*con, p);
  // Rows come in rowid order, so that the merge lets later ones win. The result is keyed by the id
  // as asked for, not as the database spells it.
  auto st = con->prepare("SELECT k.identificador, d.id, d.json FROM dlocal.dadosjson d JOIN " +
                         chaves + " k ON k.chave = " + kFuncaoChave + "(d.id) ORDER BY d.rowid");
  while (st.step()) {
    const std::string id = st.texto(0);
    // The false makes a parse failure come back as a discarded value, not an exception.
    json lido = json::parse(st.texto(2), nullptr, false);
    if (lido.is_discarded() || !lido.is_object()) {
      // An unreadable row still shows in the result, as its stored id with an error text.
      lido = json::object({{st.texto(1), "erro na base"}});
    }
    auto it = dados.find(id);
    if (it == dados.end()) {
      dados[id] = std::move(lido);
    } else {
      juntaDadosBaseLocal(*it, lido);
    }
  }
  return dados;
}

void ligacoesBaseLocal(const Motor& m, sqlite::Db& con, const std::string& prefixo) {
  if (m.configuracao.caminhoDBBaseLocal.empty()) {
    return;
  }
  // A local database before its first save holds no table yet: no links.
  if (!preparaBaseLocal(m, con, "base_local", "links")) {
    return;
  }
  const std::string chaves = tabelaChaves(con, prefixo);
  const std::string f = kFuncaoChave;
  // Left joins keep a link when only one end is among the ids. With "ANA" among them, a stored
  // link from "ana" to "Rex" is added as "ANA" to "Rex": the matched end takes the workspace's
  // spelling, the other keeps its own. DISTINCT drops links saved again with another comment.
  con.exec("INSERT INTO " + nomeTabela(prefixo, "ligacao") +
           " (id1, id2, descricao) SELECT DISTINCT coalesce(a.identificador, l.id1), "
           "coalesce(b.identificador, l.id2), l.descricao FROM base_local.links l LEFT JOIN " +
           chaves + " a ON a.chave = " + f + "(l.id1) LEFT JOIN " + chaves +
           " b ON b.chave = " + f + "(l.id2) WHERE a.chave IS NOT NULL OR b.chave IS NOT NULL");
}

}  // namespace vorsa_sqlite_cnpj
