// Value-link expansion over the user's weighted-link database.
#include "sqlite_cnpj/links.hpp"

#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/interno.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

using Relogio = std::chrono::steady_clock;

// a × b for non-negative numbers, stopping at the largest int64_t.
int64_t multiplicaSaturado(int64_t a, int64_t b) {
  if (a == 0 || b == 0) {
    return 0;
  }
  // Dividing the maximum by b tests for overflow without causing it; the zero test above keeps
  // that division valid.
  if (a > std::numeric_limits<int64_t>::max() / b) {
    return std::numeric_limits<int64_t>::max();
  }
  return a * b;
}

std::string comDecimais(double valor, int decimais) {
  // Large enough for any double: the greatest has 309 digits before the decimal point.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimais, valor);
  std::string s(buf);
  for (char& c : s) {
    if (c == '.') {
      c = ',';
    }
  }
  return s;
}

// Nodes reached, in order of first reach, with the layer of first reach.
class MapaCamadas {
 public:
  bool tem(const std::string& id) const { return indice_.count(id) > 0; }
  void adiciona(const std::string& id, int64_t camada) {
    // emplace refuses an id already present, so a node reached again keeps its first layer and its
    // place in the order.
    if (indice_.emplace(id, ordem_.size()).second) {
      ordem_.emplace_back(id, camada);
    }
  }
  const std::vector<std::pair<std::string, int64_t>>& ordem() const { return ordem_; }
  std::vector<std::string> daCamada(int64_t camada) const {
    std::vector<std::string> r;
    for (const auto& [id, c] : ordem_) {
      if (c == camada) {
        r.push_back(id);
      }
    }
    return r;
  }

 private:
  std::vector<std::pair<std::string, int64_t>> ordem_;
  std::unordered_map<std::string, size_t> indice_;
};

void reescreveIds(sqlite::Db& con, const std::string& tabela,
                  const std::vector<std::pair<std::string, int64_t>>& ids) {
  // One transaction covers the delete and the inserts, so the table is replaced as a unit and the
  // rows are not committed one by one.
  sqlite::Transacao tx(con);
  con.exec("DELETE FROM " + tabela);
  auto st = con.prepare("INSERT INTO " + tabela +
                        " (identificador, grupo, id_origem, camada) VALUES (?1, '', ?1, ?2)");
  for (const auto& [id, camada] : ids) {
    st.binds(id, camada);
    st.run();
    // SQLite does not accept new bindings on a statement that has run until it is reset.
    st.reset();
  }
  tx.commit();
}

std::string textoDaColuna(const sqlite::Stmt& st, int i) {
  switch (st.tipo(i)) {
    case SQLITE_NULL:
      return "None";
    case SQLITE_INTEGER:
      return std::to_string(st.inteiro(i));
    case SQLITE_FLOAT:
      // Through json the number is written in its short form, 1.5 rather than the 1.500000 of
      // std::to_string.
      return json(st.real(i)).dump();
    default:
      return st.texto(i);
  }
}

std::string msgLimite(int64_t camada, int64_t l) {
  return "A camada " + std::to_string(camada) +
         " não foi alcançada, pois excedeu o limite de itens. Chegou até a camada " +
         std::to_string(l) + ".";
}

// Takes the layer that came out empty, so the last one reached is l - 1: with camada 5 and l 3 the
// text ends in layer 2. The other two messages name l itself, which did bring nodes.
std::string msgSemItens(int64_t camada, int64_t l) {
  return "A camada " + std::to_string(camada) +
         " não foi alcançada,  pois não havia mais itens. Chegou na camada " +
         std::to_string(l - 1) + ".";
}

std::string msgTempo(int64_t camada, int64_t l) {
  return "A camada " + std::to_string(camada) +
         " não foi alcançada, pois excedeu o tempo máximo de consulta. Chegou até a camada " +
         std::to_string(l) + ".";
}

json documento(json nos, json ligacoes, const std::string& mensagem) {
  json doc = json::object();
  doc["no"] = std::move(nos);
  doc["ligacao"] = std::move(ligacoes);
  doc["mensagem"] = mensagem;
  return doc;
}

}  // namespace

std::string ajustaValor(double valor) {
  // A value differs from itself only when it is NaN; that and zero give an empty text.
  if (valor == 0 || valor != valor) {
    return {};
  }
  struct Faixa {
    double minimo;
    double divisor;
    int decimais;
    const char* unidade;
  };
  // Tried from the largest down, and the first band that fits wins, so the order matters. 12345678
  // gives "12 Mi", 1500000 gives "1,5 Mi" and 1500 gives "1,5 mil". Below 1000, negative values
  // included, no band fits and two decimals are shown: 950 gives "950,00".
  static const Faixa kFaixas[] = {
      {1e10, 1e9, 0, " Bi"}, {1e9, 1e9, 1, " Bi"},  {1e7, 1e6, 0, " Mi"},
      {1e6, 1e6, 1, " Mi"},  {1e4, 1e3, 0, " mil"}, {1e3, 1e3, 1, " mil"},
  };
  for (const auto& f : kFaixas) {
    if (valor >= f.minimo) {
      return comDecimais(valor / f.divisor, f.decimais) + f.unidade;
    }
  }
  return comDecimais(valor, 2);
}

namespace {

json camadaLinkSemPrazo(const Motor& m, const std::vector<std::string>& listaIds, int64_t camada,
                        int64_t numeroItens, int64_t valorMinimo, int64_t valorMaximo,
                        const Prazo& prazo) {
  if (listaIds.empty()) {
    return documento(json::array(), json::array(), "");
  }
  const auto& cfg = m.configuracao;
  if (cfg.caminhoDBLinks.empty()) {
    return documento(json::array(), json::array(), "Não há tabela de links configurada.");
  }
  auto ws =
      criaTabelasTmpParaCamadas(m, cfg.caminhoDBLinks, "dlink", listaIds, json(), tabelaTemp());
  sqlite::Db& con = ws.con;
  // Declared after ws, so it is destroyed first and takes its handler off while the connection is
  // still open.
  interno::Vigia vigia(con, prazo);
  vigia.confere();
  const std::string tIds = nomeTabela(ws.prefixo, "ids");

  MapaCamadas mapa;
  for (const auto& id : listaIds) {
    // The start ids take layer 0 before any link is read, so links that lead back to them do not
    // move them to a later layer.
    mapa.adiciona(id, 0);
  }
  const int64_t n = numeroItens;
  // A numeroItens of 0 means no limit, and the product below keeps it at 0. With 10 the row limits
  // of the layers are 10, 200 and 4000.
  int64_t limite = n;
  std::unordered_map<std::string, int64_t> contagem;
  // Kept across the layers, because a link found from one end can come up again when its other end
  // is in the frontier. The pair is ordered: A to B and B to A count as two links.
  std::set<std::pair<std::string, std::string>> emitidos;
  const auto inicio = Relogio::now();

  // Prepared once and run again for each layer, it sees whatever ids the table holds at that
  // moment. UNION drops the second copy of a row whose two ends are both in the table, and the
  // descending order makes LIMIT keep the highest values.
  auto consulta = con.prepare(
      "SELECT id1, id2, descricao, valor FROM (SELECT id1, id2, descricao, valor FROM dlink.links "
      "WHERE id1 IN (SELECT identificador FROM " +
      tIds +
      ") UNION SELECT id1, id2, descricao, valor "
      "FROM dlink.links WHERE id2 IN (SELECT identificador FROM " +
      tIds + ")) ORDER BY valor DESC LIMIT ?");

  json ligacoes = json::array();
  std::string mensagem;
  for (int64_t l = 1; l <= camada; ++l) {
    vigia.confere();
    // SQLite reads a negative LIMIT as no limit, whereas 0 would return no rows.
    consulta.bind(1, limite == 0 ? int64_t{-1} : limite);
    while (consulta.step()) {
      const std::string id1 = consulta.texto(0);
      const std::string id2 = consulta.texto(1);
      const int tipoValor = consulta.tipo(3);
      const bool numerico = tipoValor == SQLITE_INTEGER || tipoValor == SQLITE_FLOAT;
      // SQLite columns can hold any type, so each row is tested. A bad one is logged and passed
      // over, and the expansion goes on.
      if (id1.empty() || id2.empty() || consulta.nulo(2) || !numerico) {
        console::linha("####link invalido!!! " + textoDaColuna(consulta, 0) + " " +
                       textoDaColuna(consulta, 1) + " " + textoDaColuna(consulta, 2) + " " +
                       textoDaColuna(consulta, 3));
        continue;
      }
      const double valor = consulta.real(3);
      if (n > 0 && (contagem[id1] > n || contagem[id2] > n)) {
        continue;
      }
      // Zero switches a bound off. Both bounds are inclusive: a value equal to valorMinimo or
      // valorMaximo stays.
      if (valorMinimo != 0 && valor < static_cast<double>(valorMinimo)) {
        continue;
      }
      if (valorMaximo != 0 && valor > static_cast<double>(valorMaximo)) {
        continue;
      }
      ++contagem[id1];
      ++contagem[id2];
      mapa.adiciona(id1, l);
      mapa.adiciona(id2, l);
      if (!emitidos.emplace(id1, id2).second) {
        console::linha("####ligacao repetida. A implementar");
        continue;
      }
      const std::string descricao = consulta.texto(2);
      json lig = json::object();
      lig["origem"] = id1;
      lig["destino"] = id2;
      lig["cor"] = "gold";
      lig["camada"] = l;
      lig["label"] = descricao + ": " + ajustaValor(valor);
      lig["tipoDescricao"] = descricao;
      ligacoes.push_back(std::move(lig));
    }
    // Ends the run before its id table is rewritten and the next limit is bound.
    consulta.reset();

    std::vector<std::pair<std::string, int64_t>> fronteira;
    // Only ids first reached in this layer go on to the next query, so a cycle of links does not
    // expand the same nodes again.
    for (const auto& id : mapa.daCamada(l)) {
      fronteira.emplace_back(id, l);
    }
    reescreveIds(con, tIds, fronteira);
    limite = multiplicaSaturado(limite, multiplicaSaturado(n, 2));

    // These stops concern going further, so the last layer skips them. Each one leaves the loop
    // with the nodes and links found so far and a message.
    if (l < camada) {
      if (static_cast<int64_t>(fronteira.size()) > cfg.kLimiteCamada) {
        mensagem = msgLimite(camada, l);
        break;
      }
      if (l > 1 && fronteira.empty()) {
        mensagem = msgSemItens(camada, l);
        break;
      }
      std::chrono::duration<double> decorrido = Relogio::now() - inicio;
      // This time limit is checked between layers and keeps the partial result, unlike the
      // deadline of prazo, which stops a running query and discards it.
      if (decorrido.count() > cfg.kTempoMaxConsulta) {
        mensagem = msgTempo(camada, l);
        break;
      }
    }
  }

  vigia.confere();
  // The table held just the last frontier. It must list every id reached, with its layer, before
  // the node data calls below, which are given its prefix.
  reescreveIds(con, tIds, mapa.ordem());
  CamadasIds camadas(mapa.ordem().begin(), mapa.ordem().end());
  json nos = json::array();
  dadosDosNosCNPJs(m, nos, camadas, ws.prefixo, con);
  for (const auto& [id, c] : mapa.ordem()) {
    // Company nodes are left to dadosDosNosCNPJs above; adding them here would put them in twice.
    if (id.rfind("PJ_", 0) == 0) {
      continue;
    }
    json no = json::object();
    no["id"] = id;
    no["descricao"] = id.rfind("PF_", 0) == 0 ? texto::sub(id, 15) : std::string();
    no["camada"] = c;
    nos.push_back(std::move(no));
  }
  // Runs after both kinds of node are in nos, so that it is handed the complete list.
  dadosDosNosBaseLocal(m, nos, camadas, ws.prefixo, con);
  return documento(ajustaLabelIcone(nos), std::move(ligacoes), mensagem);
}

}  // namespace

json camadaLink(const Motor& m, const std::vector<std::string>& listaIds, int64_t camada,
                int64_t numeroItens, int64_t valorMinimo, int64_t valorMaximo,
                const std::string& tipoLink, const Prazo& prazo) {
  (void)tipoLink;  // "link" is the only kind
  try {
    // An interruption at any point drops what was collected and answers with an empty document and
    // its message. Other errors reach the caller.
    return interno::consultaVigiada([&] {
      return camadaLinkSemPrazo(m, listaIds, camada, numeroItens, valorMinimo, valorMaximo, prazo);
    });
  } catch (const ConsultaInterrompida&) {
    return documento(json::array(), json::array(), kMensagemInterrompida);
  }
}

}  // namespace vorsa_sqlite_cnpj
