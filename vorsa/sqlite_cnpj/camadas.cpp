// Layer-by-layer expansion over the link table, with one further hop over
// the shared-contact and local-database links of the ids reached.
#include <chrono>

#include "sqlite_cnpj/base_local.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/interno.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

using Relogio = std::chrono::steady_clock;

const std::string kPrefixo = "tmp";

// Works on kPrefixo alone; the functions under interno take a prefix as an argument and build
// their own table names.
std::string t(std::string_view nome) { return nomeTabela(kPrefixo, nome); }

// Appends the links of an attached table whose id1 or id2 was reached.
void saltoExtra(sqlite::Db& con, const std::string& caminho, const std::string& alias,
                const std::string& tabela) {
  if (caminho.empty()) {
    return;
  }
  anexaBase(con, caminho, alias);
  // A local database before its first save holds no table yet: no links.
  if (!interno::temTabela(con, alias, tabela)) {
    return;
  }
  // The far ends of these links are not added to tmp_ids, so this stays a single hop and the later
  // local-database lookup starts from the same ids. Nothing here compares with the links already
  // in tmp_ligacao.
  con.exec("INSERT INTO " + t("ligacao") + " " +
           interno::sqlSaltoExtra(kPrefixo, alias + "." + tabela));
}

// k is the layer that brought nothing new, so the text names k - 1 as the last one with items:
// with camada 5 and k 3 it says there was nothing beyond layer 2.
std::string msgSemItens(int64_t camada, int64_t k) {
  return "A camada " + std::to_string(camada) +
         " não foi alcançada, pois não havia mais itens além da camada " + std::to_string(k - 1) +
         ".";
}

std::string msgLimite(int64_t camada, int64_t limite, int64_t k) {
  return "A camada " + std::to_string(camada) +
         " não foi alcançada, pois excedeu o limite de itens por camada (" +
         std::to_string(limite) + "). Chegou até a camada " + std::to_string(k) + ".";
}

std::string msgTempo(int64_t camada, int64_t k) {
  return "A camada " + std::to_string(camada) +
         " não foi alcançada, pois excedeu o tempo máximo de consulta. Chegou até a camada " +
         std::to_string(k) + ".";
}

// The layers. The set only grows, so the links of the set after layer k-1
// are those found before plus those of the ids new in layer k-1: each layer
// looks up only the new ids. Leaves tmp_ligacao with the links of the last
// layer taken and tmp_ids with every item reached; returns the message.
std::string expandeCamadas(const Motor& m, sqlite::Db& con, int64_t camada,
                           Relogio::time_point inicio, interno::Vigia& vigia) {
  const auto& cfg = m.configuracao;
  interno::preparaCamadas(con, kPrefixo);

  auto limpaCamada = con.prepare("DELETE FROM " + t("ligacao_camada"));
  auto buscaCamada = con.prepare("INSERT INTO " + t("ligacao_camada") + " " +
                                 interno::sqlLigacoesDaCamada(kPrefixo));
  // A link can turn up in two layers, first from one end and later from the other once that end is
  // new, so links already held are skipped. IS rather than = makes two null descriptions count as
  // equal; the index on (id1, id2) serves this lookup.
  auto juntaLigacoes =
      con.prepare("INSERT INTO " + t("ligacao") + " SELECT c.id1, c.id2, c.descricao FROM " +
                  t("ligacao_camada") + " c WHERE NOT EXISTS (SELECT 1 FROM " + t("ligacao") +
                  " l WHERE l.id1 = c.id1 AND l.id2 = c.id2 AND l.descricao IS c.descricao)");
  auto limpaNovos = con.prepare("DELETE FROM " + t("ids_novos"));
  // UNION drops repeats, which the primary key of ids_novos would reject when several links lead
  // to the same new id.
  auto achaNovos = con.prepare(
      "INSERT INTO " + t("ids_novos") + " SELECT id1 FROM " + t("ligacao_camada") +
      " WHERE id1 NOT IN (SELECT identificador FROM " + t("ids") + ") UNION SELECT id2 FROM " +
      t("ligacao_camada") + " WHERE id2 NOT IN (SELECT identificador FROM " + t("ids") + ")");
  auto juntaNovos =
      con.prepare("INSERT INTO " + t("ids") + " SELECT identificador FROM " + t("ids_novos"));

  int64_t contagem = con.inteiroUnico("SELECT count(*) FROM " + t("ids"));
  // Zero makes the no-growth test fail in layer 1 whenever there are start ids, even if they have
  // no links; the earliest "no more items" message therefore comes at k = 2.
  int64_t contagemAnterior = 0;
  for (int64_t k = 1; k <= camada; ++k) {
    vigia.confere();
    // The order matters: the search reads ids_novos as the previous layer left it, so that table
    // is emptied only afterwards, and the new ids are found before they join tmp_ids, or none
    // would look new.
    limpaCamada.run();
    buscaCamada.run();
    juntaLigacoes.run();
    limpaNovos.run();
    achaNovos.run();
    juntaNovos.run();
    // Must follow juntaNovos directly, because the change count belongs to the last statement that
    // wrote rows. Adding it avoids recounting tmp_ids in each layer.
    contagem += con.mudancas();
    for (auto* st :
         {&limpaCamada, &buscaCamada, &juntaLigacoes, &limpaNovos, &achaNovos, &juntaNovos}) {
      st->reset();
    }
    if (contagem == contagemAnterior) {
      return k >= 2 ? msgSemItens(camada, k) : std::string();
    }
    // The limits only decide whether to go on to another layer, so the last requested layer is
    // kept whatever its size. The count covers everything reached so far, start ids included: with
    // a limit of 1000, camada 3 and 1200 items after layer 1, the loop stops there and the message
    // names layer 1.
    if (k < camada) {
      if (contagem > cfg.kLimiteCamada) {
        return msgLimite(camada, cfg.kLimiteCamada, k);
      }
      // Elapsed time is compared between layers, so this check does not cut short a layer already
      // running.
      std::chrono::duration<double> decorrido = Relogio::now() - inicio;
      if (decorrido.count() > cfg.kTempoMaxConsulta) {
        return msgTempo(camada, k);
      }
    }
    contagemAnterior = contagem;
  }
  return {};
}

json documentoVazio() {
  json doc = json::object();
  doc["no"] = json::array();
  doc["ligacao"] = json::array();
  doc["mensagem"] = "Não encontrou informações.";
  return doc;
}

// Path searches get an empty origem_destino as well, so that member is present even when the
// search was interrupted.
json documentoInterrompido(bool modoCaminhos) {
  json doc = json::object();
  doc["no"] = json::array();
  doc["ligacao"] = json::array();
  doc["mensagem"] = kMensagemInterrompida;
  if (modoCaminhos) {
    doc["origem_destino"] = json::array();
  }
  return doc;
}

json camadasVorsaSemTempo(const Motor& m, const std::vector<std::string>& listaIds, int64_t camada,
                          const json& grupo, const std::string& criterioCaminhos,
                          const Prazo& prazo) {
  const auto& cfg = m.configuracao;
  std::optional<std::vector<std::string>> tabelas;
  if (camada <= 1) {
    tabelas = std::vector<std::string>{"ids"};
  }
  auto ws = criaTabelasTmpParaCamadas(m, cfg.caminhoDBVorsa, "vorsa", listaIds, grupo, kPrefixo,
                                      tabelas, prazo);
  if (ws.camadasIds.empty()) {
    return documentoVazio();
  }
  // The clock starts after the workspace is built, so that work does not count towards
  // kTempoMaxConsulta; the time printed by camadasVorsa does include it.
  auto inicio = Relogio::now();
  auto& con = ws.con;
  interno::Vigia vigia(con, prazo);
  vigia.confere();
  interno::preparaExpansao(con, kPrefixo);
  std::string mensagem;
  if (camada > 0) {
    mensagem = expandeCamadas(m, con, camada, inicio, vigia);
    // Shared addresses, phones and e-mails would show what demonstration
    // mode masks in the records.
    if (!cfg.bDemo) {
      saltoExtra(con, cfg.caminhoDBEnderecoNormalizado, "endereco", "link_ete");
    }
    ligacoesBaseLocal(m, con, kPrefixo);
  }
  // Paths come after both extra hops because the search reads tmp_ligacao and then replaces it
  // with just the links on shortest paths, which is what the JSON step receives.
  const bool modoCaminhos = !criterioCaminhos.empty();
  if (modoCaminhos) {
    vigia.confere();
    camadasVorsa_caminhos(con, kPrefixo, camada, criterioCaminhos);
  }
  vigia.confere();
  return camadasVorsa_json(m, con, kPrefixo, ws.camadasIds, mensagem, modoCaminhos);
}

}  // namespace

namespace interno {

// Has to run before preparaCamadas, which indexes the ligacao table made here and refills ids from
// ids_inicial. The copy also keeps the group and origin columns that the path search needs after
// ids has been rebuilt.
void preparaExpansao(sqlite::Db& con, const std::string& prefixo) {
  con.exec("CREATE TABLE " + nomeTabela(prefixo, "ids_inicial") + " AS SELECT * FROM " +
           nomeTabela(prefixo, "ids"));
  con.exec("CREATE TABLE " + nomeTabela(prefixo, "ligacao") + " (id1, id2, descricao TEXT)");
}

void preparaCamadas(sqlite::Db& con, const std::string& prefixo) {
  // Hides the file-level t, which is tied to kPrefixo, so that the prefix passed in is used.
  auto t = [&](std::string_view nome) { return nomeTabela(prefixo, nome); };
  // Ids without a declared type, like those of the link tables, so that the
  // comparisons with them keep to their indexes.
  con.exec("DROP TABLE " + t("ids"));
  con.exec("CREATE TABLE " + t("ids") + " (identificador PRIMARY KEY) WITHOUT ROWID");
  con.exec("CREATE TABLE " + t("ids_novos") + " (identificador PRIMARY KEY) WITHOUT ROWID");
  con.exec("CREATE TABLE " + t("ligacao_camada") + " (id1, id2, descricao TEXT)");
  con.exec("CREATE INDEX " + t("ligacao_par") + " ON " + t("ligacao") + " (id1, id2)");
  con.exec("INSERT INTO " + t("ids") + " SELECT DISTINCT identificador FROM " + t("ids_inicial"));
  // Every start id counts as new, so layer 1 looks up the links of all of them.
  con.exec("INSERT INTO " + t("ids_novos") + " SELECT identificador FROM " + t("ids"));
}

// Links are followed from either end, except that a 'filial' link is not followed from its id2
// end: reaching id1 brings in id2, but reaching id2 alone does not bring in id1. The condition
// binds to the second SELECT only, and IS NOT keeps links with a null description. UNION returns a
// link once when both ends are new.
std::string sqlLigacoesDaCamada(const std::string& prefixo) {
  const std::string novos = nomeTabela(prefixo, "ids_novos");
  return "SELECT id1, id2, descricao FROM vorsa.ligacao WHERE id1 IN (SELECT identificador FROM " +
         novos +
         ") UNION SELECT id1, id2, descricao FROM vorsa.ligacao WHERE id2 IN (SELECT identificador "
         "FROM " +
         novos + ") AND descricao IS NOT 'filial'";
}

// Looks up all the ids reached, not just the newest, and follows links from both ends without the
// 'filial' exception of the layer query.
std::string sqlSaltoExtra(const std::string& prefixo, const std::string& origem) {
  const std::string ids = nomeTabela(prefixo, "ids");
  return "SELECT id1, id2, descricao FROM " + origem + " WHERE id1 IN (SELECT identificador FROM " +
         ids + ") UNION SELECT id1, id2, descricao FROM " + origem +
         " WHERE id2 IN (SELECT identificador FROM " + ids + ")";
}

}  // namespace interno

json camadasVorsa(const Motor& m, const std::vector<std::string>& listaIds, int64_t camada,
                  const json& grupo, const std::string& criterioCaminhos, const Prazo& prazo) {
  auto inicio = Relogio::now();
  json doc;
  // Only an interruption becomes a document with a message; other errors pass to the caller, and
  // then no time is printed.
  try {
    doc = interno::consultaVigiada(
        [&] { return camadasVorsaSemTempo(m, listaIds, camada, grupo, criterioCaminhos, prazo); });
  } catch (const ConsultaInterrompida&) {
    doc = documentoInterrompido(!criterioCaminhos.empty());
  }
  interno::imprimeTempo("camadasVorsa", inicio);
  return doc;
}

}  // namespace vorsa_sqlite_cnpj
