// The per-call workspace: an in-memory database with the file databases
// attached read-only and the start table of the entries.
#include <algorithm>
#include <string>

#include "sqlite_cnpj/interno.hpp"
#include "sqlite_cnpj/mapa_leitura.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

bool grupoVazio(const json& grupo) {
  // For a string value, nlohmann's empty() returns false even when the text is "", so the text
  // itself gets its own test. Null, [], {} and "" count as empty; a number or boolean does not,
  // and goes on to linhasDosGrupos, which rejects it.
  return grupo.is_null() ||
         ((grupo.is_array() || grupo.is_object() || grupo.is_string()) && grupo.empty()) ||
         (grupo.is_string() && grupo.get_ref<const std::string&>().empty());
}

[[noreturn]] void tipoDeGrupo() { throw ErroMotor("tipo de grupo não disponível"); }

// One start row of a group: the entry and its label (the key, or the
// position from 1).
struct LinhaGrupo {
  std::string entrada;
  // Either a string (object key) or an integer (list position); bindRotulo depends on these two
  // kinds.
  json rotulo;
};

// Appends one row per entry and keeps repeats, so an entry listed in two groups has two rows. An
// empty list adds nothing; a value that is not a list, or an entry that is not text, throws.
void leEntradas(const json& lista, const json& rotulo, std::vector<LinhaGrupo>& linhas) {
  if (!lista.is_array()) {
    tipoDeGrupo();
  }
  for (const auto& e : lista) {
    if (!e.is_string()) {
      tipoDeGrupo();
    }
    linhas.push_back({e.get<std::string>(), rotulo});
  }
}

// Accepts two shapes: {"A": ["x", "y"], "B": ["x"]} gives (x, "A"), (y, "A"), (x, "B"), while
// [["x"], ["y"]] gives (x, 1), (y, 2).
std::vector<LinhaGrupo> linhasDosGrupos(const json& grupo) {
  std::vector<LinhaGrupo> linhas;
  if (grupo.is_object()) {
    for (const auto& [chave, lista] : grupo.items()) {
      leEntradas(lista, json(chave), linhas);
    }
  } else if (grupo.is_array()) {
    int64_t n = 0;
    for (const auto& lista : grupo) {
      // The number advances even for an empty list, so [[], ["x"]] labels x with 2.
      leEntradas(lista, json(++n), linhas);
    }
  } else {
    tipoDeGrupo();
  }
  return linhas;
}

// Binds the label with its own type. The grupo column has no declared type, so SQLite stores an
// integer label as an integer and a text label as text.
void bindRotulo(sqlite::Stmt& st, int i, const json& rotulo) {
  if (rotulo.is_number_integer()) {
    st.bind(i, rotulo.get<int64_t>());
  } else {
    st.bind(i, rotulo.get<std::string>());
  }
}

void escreveTabelas(EspacoTrabalho& ws, const std::optional<std::vector<std::string>>& tabelas,
                    bool comGrupos, const std::vector<LinhaGrupo>& linhasGrupo,
                    const std::set<std::string>& itens, const std::set<ParCpfNome>& cpfpjnomes);

}  // namespace

std::string tabelaTemp() { return "tmp_"; }

void anexaBase(sqlite::Db& con, const std::string& caminho, const std::string& alias) {
  // SQL cannot take a schema name as a bound parameter, so the alias is joined into the statements
  // below and must pass this test first. The path is bound as a value.
  if (!interno::identificadorSimples(alias)) {
    throw std::invalid_argument("anexaBase: apelido inválido: " + alias);
  }
  con.run("ATTACH DATABASE ? AS " + alias,
          sqlite::uriSoLeitura(caminho, std::string("vfs=") + interno::vfsMapaLeitura()));
  // This setting belongs to one attached schema, so it can only be made once the ATTACH has
  // succeeded.
  con.exec("PRAGMA " + alias + ".mmap_size = " + std::to_string(interno::kMapaSoLeitura));
}

// Builds the workspace in a fixed order: open and attach, choose the entries, sort them by kind,
// write the start tables, seed the layers. A non-empty grupo wins over listaIds, which is then not
// read.
EspacoTrabalho criaTabelasTmpParaCamadas(const Motor& m, const std::string& caminho,
                                         const std::string& alias,
                                         const std::vector<std::string>& listaIds,
                                         const json& grupo, const std::string& prefixo,
                                         const std::optional<std::vector<std::string>>& tabelas,
                                         const Prazo& prazo) {
  EspacoTrabalho ws{sqlite::Db::memoria(), {}, {}, {}, prefixo.empty() ? tabelaTemp() : prefixo};
  // Keeps the temporary structures SQLite creates for itself, such as those for large sorts, in
  // memory as well.
  ws.con.exec("PRAGMA temp_store=MEMORY");
  anexaBase(ws.con, caminho, alias);

  // {"A": []} is a present group: it gives no start rows, and listaIds is still not consulted.
  const bool comGrupos = !grupoVazio(grupo);
  std::vector<LinhaGrupo> linhasGrupo;
  // The set drops repeats across groups, so an entry is sorted by kind once, while linhasGrupo
  // keeps its row for each group.
  std::set<std::string> entradas;
  if (comGrupos) {
    linhasGrupo = linhasDosGrupos(grupo);
    for (const auto& l : linhasGrupo) {
      entradas.insert(l.entrada);
    }
  } else if (listaIds.empty()) {
    throw ErroMotor(
        "situação não prevista, grupo e listaIds vazios na função criaTabelasTmpParaCamadas");
  } else {
    entradas.insert(listaIds.begin(), listaIds.end());
  }

  std::set<std::string> itens;
  std::set<ParCpfNome> cpfpjnomes;
  // Absent and empty differ: with no list the entries are taken unchanged as ids, while an empty
  // list still runs separaEntrada.
  if (!tabelas) {
    itens = entradas;
  } else {
    auto sep =
        separaEntrada(m, ws.con, std::vector<std::string>(entradas.begin(), entradas.end()), prazo);
    itens = std::move(sep.ids);
    ws.cnpjs = std::move(sep.cnpjs);
    ws.cpfnomes = std::move(sep.cpfnomes);
    cpfpjnomes = std::move(sep.cpfpjnomes);
  }
  escreveTabelas(ws, tabelas, comGrupos, linhasGrupo, itens, cpfpjnomes);
  // The start ids stand at layer 0, the same value the start rows get in their camada column.
  for (const auto& id : itens) {
    ws.camadasIds[id] = 0;
  }
  return ws;
}

namespace {

void escreveTabelas(EspacoTrabalho& ws, const std::optional<std::vector<std::string>>& tabelas,
                    bool comGrupos, const std::vector<LinhaGrupo>& linhasGrupo,
                    const std::set<std::string>& itens, const std::set<ParCpfNome>& cpfpjnomes) {
  // False when tabelas is absent, so the ids condition below has to test that case separately.
  auto pede = [&](std::string_view nome) {
    return tabelas && std::find(tabelas->begin(), tabelas->end(), nome) != tabelas->end();
  };
  sqlite::Transacao tx(ws.con);
  if (!tabelas || tabelas->empty() || pede("ids")) {
    const std::string t = nomeTabela(ws.prefixo, "ids");
    ws.con.exec("DROP TABLE IF EXISTS " + t);
    // identificador without a declared type, like the link tables' ids, so that
    // comparisons with them keep using their indexes.
    ws.con.exec("CREATE TABLE " + t + " (identificador, grupo, id_origem, camada INTEGER)");
    // ?1 is used twice, so a start row is its own origin: x in group "A" becomes (x, 'A', x, 0).
    auto st = ws.con.prepare("INSERT INTO " + t + " VALUES (?1, ?2, ?1, 0)");
    if (comGrupos) {
      for (const auto& l : linhasGrupo) {
        st.bind(1, l.entrada);
        bindRotulo(st, 2, l.rotulo);
        st.run();
        // SQLite refuses new bindings on a statement that has run and not been reset, so the reset
        // must come before the next round.
        st.reset();
      }
    } else {
      for (const auto& id : itens) {
        st.binds(id, "");
        st.run();
        st.reset();
      }
    }
  }
  // Created on explicit request only; an absent or empty tabelas yields the ids table alone.
  if (pede("cpfpjnomes")) {
    const std::string t = nomeTabela(ws.prefixo, "cpfpjnomes");
    ws.con.exec("DROP TABLE IF EXISTS " + t);
    ws.con.exec("CREATE TABLE " + t + " (cpfpj TEXT, nome TEXT, camada INTEGER)");
    auto st = ws.con.prepare("INSERT INTO " + t + " VALUES (?, ?, 0)");
    for (const auto& [cpfpj, nome] : cpfpjnomes) {
      st.binds(cpfpj, nome);
      st.run();
      st.reset();
    }
  }
  tx.commit();
}

}  // namespace

}  // namespace vorsa_sqlite_cnpj
