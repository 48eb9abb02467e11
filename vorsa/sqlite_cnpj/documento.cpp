// Assembly of the graph document: link objects, node objects with company
// data from the registry, local data, icons, colours and notes.
#include <algorithm>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "sqlite_cnpj/base_local.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/interno.hpp"
#include "sqlite_cnpj/util_cpf_cnpj.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

// A group label in its text form: numbers as digits.
std::string rotuloTexto(sqlite::Stmt& st, int i) {
  if (st.tipo(i) == SQLITE_INTEGER) {
    return std::to_string(st.inteiro(i));
  }
  return st.texto(i);
}

// Keeps the SQLite type of the value, so numbers stay numbers and NULL stays null in the JSON; a
// blob is read as text.
json valorColuna(sqlite::Stmt& st, int i) {
  switch (st.tipo(i)) {
    case SQLITE_INTEGER:
      return st.inteiro(i);
    case SQLITE_FLOAT:
      return st.real(i);
    case SQLITE_NULL:
      return nullptr;
    default:
      return st.texto(i);
  }
}

// Joins the distinct labels of each id in the order they are read: rows with 1, 2 and 1 for the
// same id give "1,2".
RotulosGrupo leRotulos(sqlite::Db& con, const std::string& prefixo) {
  RotulosGrupo rotulos;
  // Labels are compared whole against this list; searching the joined text instead would take "1"
  // as already present in "12".
  std::map<std::string, std::vector<std::string>> vistos;
  auto st = con.prepare("SELECT identificador, grupo FROM " + nomeTabela(prefixo, "ids_inicial"));
  while (st.step()) {
    std::string id = st.texto(0);
    std::string rotulo = rotuloTexto(st, 1);
    auto& lista = vistos[id];
    if (std::find(lista.begin(), lista.end(), rotulo) != lista.end()) {
      continue;
    }
    lista.push_back(rotulo);
    auto [it, novo] = rotulos.emplace(id, rotulo);
    if (!novo) {
      it->second += "," + rotulo;
    }
  }
  return rotulos;
}

// Without "_" find gives npos and the whole text is returned, which icone then treats as an
// unknown kind.
std::string prefixoDoId(const std::string& id) { return id.substr(0, id.find('_')); }

// Street line: type (when missing in front), street and number.
std::string linhaLogradouro(const std::string& tipo, const std::string& logradouro,
                            const std::string& numero) {
  // "RUA", "DAS FLORES" and "10" give "RUA DAS FLORES, 10"; with "RUA DAS FLORES" as the street
  // the type is not repeated.
  std::string linha = texto::apara(logradouro) + ", " + texto::apara(numero);
  std::string t = texto::apara(tipo);
  if (!t.empty() && linha.rfind(t, 0) != 0) {
    linha = t + " " + linha;
  }
  return texto::colapsaEspacos(linha);
}

// "SALA 2" and "CENTRO" give "SALA 2-CENTRO"; without a complement the leading "-" is cut, leaving
// "CENTRO". Abroad the district is left out, because dadosDosNosCNPJs shows it as the
// municipality.
std::string linhaComplemento(const std::string& complemento, const std::string& bairro,
                             const std::string& uf) {
  std::string linha = texto::apara(complemento);
  if (uf != "EX") {
    std::string b = texto::apara(bairro);
    if (!b.empty()) {
      linha += "-" + b;
    }
    if (!linha.empty() && linha.front() == '-') {
      linha.erase(0, 1);
    }
  }
  return texto::colapsaEspacos(linha);
}

// Picks the image from the kind of id, and for people and companies also from "sexo" and
// "cod_nat_juridica", which must already be in the node. An unknown prefix gets the general icon.
std::string icone(const json& no, const std::string& prefixo) {
  if (prefixo == "PF") {
    int sexo = no.value("sexo", 0);
    return sexo == 1   ? "icone-grafo-masculino.png"
           : sexo == 2 ? "icone-grafo-feminino.png"
                       : "icone-grafo-desconhecido.png";
  }
  if (prefixo == "EN") {
    return "icone-grafo-endereco.png";
  }
  if (prefixo == "TE") {
    return "icone-grafo-telefone.png";
  }
  if (prefixo == "EM") {
    return "icone-grafo-email.png";
  }
  if (prefixo == "PJ") {
    std::string cod;
    // A code that is missing or not a string counts as empty and ends at the ordinary company
    // icon.
    if (auto it = no.find("cod_nat_juridica"); it != no.end() && it->is_string()) {
      cod = it->get<std::string>();
    }
    char c = cod.empty() ? '\0' : cod.front();
    if (c == '1') {
      return "icone-grafo-empresa-publica.png";
    }
    // This must come before the test for a leading '2', which would otherwise give "2135" the
    // ordinary company icon.
    if (cod == "2135") {
      return "icone-grafo-empresa-individual.png";
    }
    if (c == '2') {
      return "icone-grafo-empresa.png";
    }
    if (c == '3') {
      return "icone-grafo-empresa-fundacao.png";
    }
    if (c == '4') {
      return "icone-grafo-empresa-individual.png";
    }
    if (c == '5') {
      return "icone-grafo-empresa-estrangeira.png";
    }
    return "icone-grafo-empresa.png";
  }
  if (prefixo == "PE") {
    return "icone-grafo-empresa.png";
  }
  if (prefixo == "UG") {
    return "icone-grafo-ug.png";
  }
  return "icone-grafo-id.png";
}

// True when the node holds a usable value under the key.
bool tem(const json& no, const char* chave) {
  // Zero and false count as usable; null, empty text and a missing key do not.
  auto it = no.find(chave);
  return it != no.end() && !it->is_null() &&
         !(it->is_string() && it->get_ref<const std::string&>().empty());
}

std::vector<std::string> idsDaTabela(sqlite::Db& con, const std::string& prefixo) {
  std::vector<std::string> ids;
  auto st = con.prepare("SELECT identificador FROM " + nomeTabela(prefixo, "ids"));
  while (st.step()) {
    ids.push_back(st.texto(0));
  }
  return ids;
}

}  // namespace

namespace interno {

// Rebuilds the work table of CNPJs from the "ids" table, which must exist by now. The drop allows
// the same prefix to be used again on one connection. substr counts from 1, so position 4 is the
// first character after "PJ_".
void preparaCnpjs(sqlite::Db& con, const std::string& prefixo) {
  const std::string tCnpjs = nomeTabela(prefixo, "cnpjs");
  con.exec("DROP TABLE IF EXISTS " + tCnpjs);
  con.exec("CREATE TABLE " + tCnpjs + " (cnpj TEXT)");
  con.exec("INSERT INTO " + tCnpjs + " SELECT DISTINCT substr(identificador, 4) FROM " +
           nomeTabela(prefixo, "ids") + " WHERE substr(identificador, 1, 3) = 'PJ_'");
}

// Starts from the CNPJ table with LEFT JOINs, so a CNPJ the registry lacks still gives a row, with
// NULL in the other columns. The registry must be attached as "cnpj", and dadosDosNosCNPJs reads
// the columns by position.
std::string sqlDadosCnpjs(const std::string& prefixo) {
  return "SELECT c.cnpj, e.razao_social, t.nome_fantasia, t.situacao_cadastral, "
         "t.tipo_logradouro, t.logradouro, t.numero, t.complemento, t.bairro, t.uf, m.descricao, "
         "t.nome_cidade_exterior, e.natureza_juridica, p.descricao FROM " +
         nomeTabela(prefixo, "cnpjs") +
         " c LEFT JOIN cnpj.estabelecimento t ON t.cnpj = c.cnpj"
         " LEFT JOIN cnpj.empresas e ON e.cnpj_basico = t.cnpj_basico"
         " LEFT JOIN cnpj.municipio m ON m.codigo = t.municipio"
         " LEFT JOIN cnpj.pais p ON p.codigo = t.pais";
}

}  // namespace interno

// A guess from the last letter of the first word: O gives 1, A gives 2, and other endings or an
// empty text give 0. "MARIA" gives 2, "CARLOS" gives 0.
int provavelSexo(std::string_view s) {
  std::string primeira = texto::primeiraPalavra(s);
  if (primeira.empty()) {
    return 0;
  }
  std::string ultima = texto::maiusculas(texto::sub(primeira, texto::tamanho(primeira) - 1, 1));
  if (ultima == "O") {
    return 1;
  }
  if (ultima == "A") {
    return 2;
  }
  return 0;
}

// Appends a node for each PJ_ id of the "ids" table, found in the registry or not, then sorts the
// whole list, including the nodes that were already in it. Each of these ids needs an entry in
// camadasIds.
void dadosDosNosCNPJs(const Motor& m, json& nos, const CamadasIds& camadasIds,
                      const std::string& prefixo, sqlite::Db& con, const RotulosGrupo* rotulos) {
  const auto& cfg = m.configuracao;
  // The connection may already have the registry attached; attaching under a name in use would
  // fail.
  if (!interno::anexada(con, "cnpj")) {
    anexaBase(con, cfg.caminhoDBReceita, "cnpj");
  }
  interno::preparaCnpjs(con, prefixo);

  auto st = con.prepare(interno::sqlDadosCnpjs(prefixo));
  std::set<std::string> feitos;
  while (st.step()) {
    std::string cnpj = st.texto(0);
    // Repeated rows in a joined table would repeat a CNPJ; the first row wins, so the graph gets
    // one node per company.
    if (!feitos.insert(cnpj).second) {
      continue;
    }
    std::string id = cnpj2id(cnpj);
    auto marca = camadasIds.find(id);
    if (marca == camadasIds.end()) {
      throw ErroMotor("dadosDosNosCNPJs: " + id + " sem camada");
    }
    json no = json::object();
    no["id"] = id;
    std::string razao = st.texto(1);
    // An empty name covers both a CNPJ the registry lacks and an establishment without a company
    // row. The node is kept, so links that point to it still have an end.
    if (razao.empty()) {
      no["descricao"] = "NÃO FOI LOCALIZADO NA BASE";
      no["camada"] = marca->second;
      no["tipo"] = 0;
      no["situacao_ativa"] = true;
      no["logradouro"] = "";
      no["municipio"] = "";
      no["uf"] = "";
      no["cod_nat_juridica"] = "";
    } else {
      std::string uf = st.texto(9);
      std::string situacaoTexto = st.texto(3);
      auto situacao = texto::inteiro(situacaoTexto);
      // A status that is not a number is logged and the node is still built; it then counts as
      // inactive and gets no "situacao_fiscal".
      if (!situacao) {
        console::linha("dadosDosNosCNPJs: situacao_cadastral não numérica em " + id + ": '" +
                       situacaoTexto + "'");
      }
      no["descricao"] = util_cpf_cnpj::removeCPFFinal(razao);
      no["nome_fantasia"] = valorColuna(st, 2);
      no["camada"] = marca->second;
      no["tipo"] = 0;
      no["situacao_ativa"] = situacao && *situacao == 2;
      no["logradouro"] = cfg.bDemo ? "" : linhaLogradouro(st.texto(4), st.texto(5), st.texto(6));
      no["logradouro_complemento"] =
          cfg.bDemo ? "" : linhaComplemento(st.texto(7), st.texto(8), uf);
      std::string municipio = st.texto(10);
      if (municipio.empty()) {
        municipio = st.texto(11);
      }
      // For a foreign company the district column is shown as the municipality, which is why
      // linhaComplemento drops it.
      no["municipio"] = uf == "EX" ? st.texto(8) : municipio;
      no["uf"] = uf;
      no["cod_nat_juridica"] = st.texto(12);
      if (uf == "EX") {
        no["pais"] = valorColuna(st, 13);
      }
      // Status 2 is the active one and 8 is also left without a text; a status such as 4 gets its
      // description from the code table.
      if (situacao && *situacao != 2 && *situacao != 8) {
        no["situacao_fiscal"] =
            DicionariosCodigosCNPJ::descricao(m.gdic.dicSituacaoCadastral, situacaoTexto);
      }
    }
    if (rotulos) {
      if (auto r = rotulos->find(id); r != rotulos->end()) {
        no["nota"] = r->second;
      }
    }
    nos.push_back(std::move(no));
  }

  // Sorted by layer from highest to lowest, so layers 0, 2, 1 come out as 2, 1, 0 and the starting
  // nodes are last. The stable sort keeps the earlier order within a layer, and a layer that is no
  // number counts as 0.
  std::vector<json> lista(nos.begin(), nos.end());
  auto camadaDe = [](const json& no) -> int64_t {
    auto it = no.find("camada");
    return it != no.end() && it->is_number() ? it->get<int64_t>() : 0;
  };
  std::stable_sort(lista.begin(), lista.end(),
                   [&](const json& a, const json& b) { return camadaDe(a) > camadaDe(b); });
  nos = json(std::move(lista));
}

// Writes the user's stored values over the nodes, key by key. It adds no nodes: local data for an
// id without a node is ignored.
void dadosDosNosBaseLocal(const Motor& m, json& nos, const CamadasIds& camadasIds,
                          const std::string& prefixo, sqlite::Db& con) {
  if (m.configuracao.caminhoDBBaseLocal.empty() || camadasIds.empty()) {
    return;
  }
  json dados = jsonDadosBaseLocalDic(m, idsDaTabela(con, prefixo), &con, prefixo);
  if (!dados.is_object() || dados.empty()) {
    return;
  }
  for (auto& no : nos) {
    auto id = no.find("id");
    if (id == no.end() || !id->is_string()) {
      continue;
    }
    auto d = dados.find(id->get<std::string>());
    if (d == dados.end() || !d->is_object()) {
      continue;
    }
    // Local values win over the registry, and since this runs before ajustaLabelIcone, a stored
    // image or note is kept there.
    for (const auto& [chave, valor] : d->items()) {
      no[chave] = valor;
    }
  }
}

json ajustaLabelIcone(const json& nos) {
  json r = json::array();
  // Each node is taken as a copy, so it can be changed and moved while the input list stays as it
  // was.
  for (json no : nos) {
    std::string id = no.value("id", "");
    std::string prefixo = prefixoDoId(id);
    if (prefixo == "PF") {
      // The whole id is passed: cpfnome2id joins CPF and name with "-" and no blank, so up to the
      // first blank the id ends in the same letter as the first name. It must be set before icone
      // reads it.
      no["sexo"] = provavelSexo(id);
    }
    if (!tem(no, "imagem")) {
      no["imagem"] = icone(no, prefixo);
    }
    if (!tem(no, "cor")) {
      no["cor"] = "";
    }
    // A missing, null, zero or empty layer marks a starting node. Its orange replaces a colour
    // that came from the local data.
    auto camada = no.find("camada");
    bool inicio = camada == no.end() || camada->is_null() ||
                  (camada->is_number() && camada->get<double>() == 0) ||
                  (camada->is_string() && camada->get_ref<const std::string&>().empty());
    if (inicio) {
      no["cor"] = "orange";
    }
    if (!tem(no, "nota")) {
      no["nota"] = "";
    }
    r.push_back(std::move(no));
  }
  return r;
}

// Builds the document in steps that depend on each other: the "ids" table, the links and their
// ends, nodes for ends that are not companies, company nodes, local data, then icons and defaults.
// camadasIds is changed: ends it lacked are added with layer 1. The initial ids must already be in
// it.
json camadasVorsa_json(const Motor& m, sqlite::Db& con, const std::string& prefixo,
                       CamadasIds& camadasIds, const std::string& mensagem, bool modoCaminhos) {
  const std::string tIds = nomeTabela(prefixo, "ids");
  const std::string tInicial = nomeTabela(prefixo, "ids_inicial");
  const std::string tLigacao = nomeTabela(prefixo, "ligacao");
  // UNION removes duplicates, so an id that is both an initial one and a link end appears once. In
  // path mode the initial ids are left out, and those that no link reaches get no company node.
  con.exec("DROP TABLE IF EXISTS " + tIds);
  con.exec("CREATE TABLE " + tIds + " AS " +
           (modoCaminhos ? std::string() : "SELECT identificador FROM " + tInicial + " UNION ") +
           "SELECT id1 AS identificador FROM " + tLigacao + " UNION SELECT id2 FROM " + tLigacao);

  json ligacoes = json::array();
  // The list keeps the ends in the order the links bring them, which a set would lose; the set
  // beside it answers whether an end was seen.
  std::vector<std::string> pontas;
  std::set<std::string> pontasVistas;
  {
    auto st = con.prepare("SELECT id1, id2, descricao FROM " + tLigacao);
    while (st.step()) {
      json l = json::object();
      l["origem"] = st.texto(0);
      l["destino"] = st.texto(1);
      l["label"] = valorColuna(st, 2);
      l["cor"] = "silver";
      l["camada"] = 0;
      l["tipoDescricao"] = "";
      for (int i = 0; i < 2; ++i) {
        if (pontasVistas.insert(st.texto(i)).second) {
          pontas.push_back(st.texto(i));
        }
      }
      ligacoes.push_back(std::move(l));
    }
  }
  RotulosGrupo rotulos = leRotulos(con, prefixo);

  json nos = json::array();
  for (const auto& id : pontas) {
    // emplace leaves a layer that is already there and gives 1 to a new end. It comes before the
    // PJ_ test because dadosDosNosCNPJs throws for a company without a layer.
    auto marca = camadasIds.emplace(id, 1).first->second;
    if (id.rfind("PJ_", 0) == 0) {
      continue;
    }
    json no = json::object();
    no["id"] = id;
    if (id.rfind("PF_", 0) == 0) {
      // The name starts at 15: three characters of "PF_", eleven of the CPF and the "-".
      no["descricao"] = texto::sub(id, 15);
    } else if (id.rfind("PE_", 0) == 0) {
      no["descricao"] = "(EMPRESA SÓCIA NO EXTERIOR)";
    } else {
      no["descricao"] = "";
    }
    no["camada"] = marca;
    if (auto r = rotulos.find(id); r != rotulos.end()) {
      no["nota"] = r->second;
    }
    nos.push_back(std::move(no));
  }
  // Gives a node to initial ids that no link touches, when their prefix is not in the set.
  // Unlinked companies are left to dadosDosNosCNPJs, which finds them through the "ids" table; the
  // other prefixes in the set get no node without a link.
  if (!modoCaminhos) {
    static const std::set<std::string> kSemNoProprio{"PF_", "PJ_", "ID_", "EN_", "EM_", "TE_"};
    for (const auto& [id, marca] : camadasIds) {
      if (pontasVistas.count(id) || kSemNoProprio.count(id.substr(0, 3))) {
        continue;
      }
      json no = json::object();
      no["id"] = id;
      no["descricao"] = "";
      no["camada"] = 0;
      no["tipo"] = 0;
      no["situacao_ativa"] = true;
      no["cod_nat_juridica"] = "";
      nos.push_back(std::move(no));
    }
  }
  // The order matters: company nodes must exist before local data is written over them, and the
  // icons depend on the legal nature code and on images set by either step.
  dadosDosNosCNPJs(m, nos, camadasIds, prefixo, con, &rotulos);
  dadosDosNosBaseLocal(m, nos, camadasIds, prefixo, con);
  nos = ajustaLabelIcone(nos);

  json doc = json::object();
  doc["no"] = std::move(nos);
  doc["ligacao"] = std::move(ligacoes);
  doc["mensagem"] = mensagem;
  // "origem_destino" exists just in path mode; in the other mode the key is absent, not an empty
  // list.
  if (modoCaminhos) {
    json od = json::array();
    auto st = con.prepare(
        "SELECT id_origem, id_destino, grupo_origem, grupo_destino, camada_caminho FROM " +
        nomeTabela(prefixo, "origem_destino_grupo"));
    while (st.step()) {
      json r = json::object();
      r["id_origem"] = valorColuna(st, 0);
      r["id_destino"] = valorColuna(st, 1);
      r["grupo_origem"] = valorColuna(st, 2);
      r["grupo_destino"] = valorColuna(st, 3);
      r["camada_caminho"] = valorColuna(st, 4);
      od.push_back(std::move(r));
    }
    doc["origem_destino"] = std::move(od);
  }
  return doc;
}

}  // namespace vorsa_sqlite_cnpj
