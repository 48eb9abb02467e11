// Company records of the registry, merged with the local database.
#include "sqlite_cnpj/dados.hpp"

#include <cmath>
#include <cstdio>
#include <map>

#include "comum/texto.hpp"
#include "sqlite_cnpj/base_local.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/interno.hpp"
#include "sqlite_cnpj/util_cpf_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

using Dic = DicionariosCodigosCNPJ;

// The code, the separator and its description.
std::string codigoDescricao(const std::string& codigo, const Dic::Mapa& mapa,
                            const char* separador = "-") {
  // The separator is written even when the table has no description, so a code it lacks still
  // shows up, as "123-".
  return codigo + separador + Dic::descricao(mapa, codigo);
}

// Keeps SQL NULL apart from empty text, so a LEFT JOIN that found no row shows as null in the
// record.
json valorOuNulo(const sqlite::Stmt& st, int i) {
  if (st.nulo(i)) {
    return nullptr;
  }
  return st.texto(i);
}

// The address in one line: street, number, complement (";" off its ends) and,
// except abroad, the district; the type of street in front when missing.
std::string endereco(const std::string& tipo, const std::string& logradouro,
                     const std::string& numero, const std::string& complemento,
                     const std::string& bairro, const std::string& uf) {
  std::vector<std::string> partes{texto::apara(logradouro), numero,
                                  texto::aparaBrancos(complemento, ";")};
  // For an address abroad, jsonDadosReceita shows the same column as the municipality, so the
  // district is left out here.
  if (uf != "EX") {
    partes.push_back(bairro);
  }
  std::string linha;
  // Empty pieces are skipped so that no stray comma appears: "DAS FLORES", "10", "" and "CENTRO"
  // give "DAS FLORES, 10, CENTRO".
  for (const auto& p : partes) {
    std::string parte = texto::apara(p);
    if (parte.empty()) {
      continue;
    }
    if (!linha.empty()) {
      linha += ", ";
    }
    linha += parte;
  }
  linha = texto::colapsaEspacos(linha);
  // rfind from position 0 is a prefix test. An empty type matches any line, so no blank is put in
  // front in that case.
  if (linha.rfind(tipo, 0) != 0) {
    linha = tipo + " " + linha;
  }
  return linha;
}

// The CNPJs as one bound JSON list for json_each.
std::string listaJson(const std::vector<std::string>& itens) { return json(itens).dump(); }

}  // namespace

namespace interno {

// jsonDadosReceita reads these columns by position (0 to 33), so a column added or moved here must
// be moved there too. The LEFT JOINs keep an establishment whose company, municipality or country
// row is missing, and the last column tells whether the company row was found. The LIMIT 1
// subquery keeps several rows in simples from repeating the establishment.
const char* const kSqlRegistros =
    "SELECT t.matriz_filial, t.nome_fantasia, t.situacao_cadastral, t.data_situacao_cadastral,"
    " t.motivo_situacao_cadastral, t.pais, t.data_inicio_atividades, t.cnae_fiscal, t.cep, t.uf,"
    " t.municipio, t.bairro, t.nome_cidade_exterior, t.ddd1, t.telefone1, t.ddd2, t.telefone2,"
    " t.ddd_fax, t.fax, t.correio_eletronico, t.cnpj, e.razao_social, e.natureza_juridica,"
    " e.porte_empresa, e.capital_social, t.cnae_fiscal_secundaria, t.tipo_logradouro,"
    " t.logradouro, t.numero, t.complemento, m.descricao, p.descricao,"
    " (SELECT s.opcao_mei FROM simples s WHERE s.cnpj_basico = t.cnpj_basico LIMIT 1),"
    " e.cnpj_basico IS NOT NULL"
    " FROM estabelecimento t"
    " LEFT JOIN empresas e ON e.cnpj_basico = t.cnpj_basico"
    " LEFT JOIN municipio m ON m.codigo = t.municipio"
    " LEFT JOIN pais p ON p.codigo = t.pais"
    " WHERE t.cnpj IN (SELECT value FROM json_each(?))"
    " ORDER BY t.cnpj";

// Columns are read by position in sociosPorCnpj. qualificacao_socio is joined twice, as q for the
// partner and as r for the legal representative. The name order within a CNPJ becomes the order of
// its partner list.
const char* const kSqlSocios =
    "SELECT s.cnpj, s.cnpj_cpf_socio, s.nome_socio, q.descricao, s.data_entrada_sociedade,"
    " s.pais, p.descricao, s.representante_legal, s.nome_representante,"
    " s.qualificacao_representante_legal, r.descricao, s.faixa_etaria"
    " FROM socios s"
    " LEFT JOIN qualificacao_socio q ON q.codigo = s.qualificacao_socio"
    " LEFT JOIN qualificacao_socio r ON r.codigo = s.qualificacao_representante_legal"
    " LEFT JOIN pais p ON p.codigo = s.pais"
    " WHERE s.cnpj IN (SELECT value FROM json_each(?))"
    " ORDER BY s.cnpj, s.nome_socio";

}  // namespace interno

namespace {

// Reads the partners of the whole list in one query and groups them by CNPJ, so that
// jsonDadosReceita needs no query per establishment. A CNPJ without partner rows gets no entry in
// the map.
std::map<std::string, json> sociosPorCnpj(sqlite::Db& db, const std::string& lista) {
  std::map<std::string, json> grupos;
  auto st = db.prepare(interno::kSqlSocios);
  st.bind(1, lista);
  while (st.step()) {
    json s = json::object();
    s["cnpj"] = st.texto(0);
    s["cnpj_cpf_socio"] = st.texto(1);
    s["nome_socio"] = st.texto(2);
    // Holds the description from the join, not the code; null when the code table has no match.
    s["cod_qualificacao"] = valorOuNulo(st, 3);
    s["data_entrada_sociedade"] = st.texto(4);
    s["pais"] = st.texto(5);
    s["pais_"] = valorOuNulo(st, 6);
    s["representante_legal"] = st.texto(7);
    s["nome_representante"] = st.texto(8);
    s["qualificacao_representante_legal"] = st.texto(9);
    s["qualificacao_representante_legal_"] = valorOuNulo(st, 10);
    s["faixa_etaria"] = st.texto(11);
    // operator[] creates a null value the first time a CNPJ is seen; it becomes a list before the
    // first push.
    auto& grupo = grupos[st.texto(0)];
    if (grupo.is_null()) {
      grupo = json::array();
    }
    grupo.push_back(std::move(s));
  }
  return grupos;
}

// Overwrites keys of a finished record, so it must run after they are filled; called earlier, the
// assignments would put the real values back.
void mascaraDemo(json& r) {
  r["endereco"] = "INFORMAÇÃO XXXXX INDISPONÍVEL NO DEMO";
  r["capital_social"] = "XXXXX";
  r["cep"] = "XXXXXX";
  for (const char* campo : {"telefone1", "telefone2", "fax", "correio_eletronico"}) {
    r[campo] = "XXXXX";
  }
}

}  // namespace

std::string ajustaData(std::string_view data) {
  if (data.empty()) {
    return {};
  }
  // A text of one or two characters is taken whole, since size() - 2 would wrap around or start at
  // 0 anyway. "20240315" gives "15" here, "03" below and "2024" in front, hence "15/03/2024".
  std::string_view ultimos = data.substr(data.size() > 2 ? data.size() - 2 : 0);
  // substr throws when it starts past the end, so a text of four characters or fewer gives an
  // empty month.
  std::string_view meio = data.size() > 4 ? data.substr(4, 2) : std::string_view();
  return std::string(ultimos) + "/" + std::string(meio) + "/" + std::string(data.substr(0, 4));
}

std::string cnae_secundariaF(const Motor& m, std::string_view codigos) {
  std::string r;
  const auto& dic = m.gdic.dicCnae;
  size_t ini = 0;
  // "<=" lets the loop reach an empty piece at the end, which is then skipped. With "111,222" the
  // pieces end at 3 and 7, and ini = 8 stops the loop.
  while (ini <= codigos.size()) {
    size_t fim = codigos.find(',', ini);
    if (fim == std::string_view::npos) {
      fim = codigos.size();
    }
    std::string codigo(codigos.substr(ini, fim - ini));
    if (!codigo.empty()) {
      r += codigo + "-" + Dic::descricao(dic, codigo) + "; ";
    }
    ini = fim + 1;
  }
  // Each piece added ends in "; ", so a text that is not empty loses exactly that last separator.
  if (r.size() >= 2) {
    r.resize(r.size() - 2);
  }
  return r;
}

std::string formataMoeda(double valor) {
  // The largest double has 309 digits before the point, so 512 bytes hold it with sign and
  // decimals.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.2f", valor);
  std::string s(buf);
  // Infinity and NaN have no digits to group and are returned as printed.
  if (!std::isfinite(valor)) {
    return s;
  }
  // 1234567.891 is printed as "1234567.89", becomes "1234567,89" here and "1.234.567,89" after the
  // grouping.
  auto ponto = s.find('.');
  if (ponto != std::string::npos) {
    s[ponto] = ',';
  }
  return texto::agrupaMilhares(s);
}

json jsonDadosReceita(const Motor& m, const std::vector<std::string>& cnpjs, bool bsocios) {
  json registros = json::array();
  // Returns before the registry is opened, so an empty list works even without the database file.
  if (cnpjs.empty()) {
    return registros;
  }
  const auto& cfg = m.configuracao;
  const auto& dic = m.gdic;
  sqlite::Db db = interno::abreSoLeitura(cfg.caminhoDBReceita);
  const std::string lista = listaJson(cnpjs);
  std::map<std::string, json> socios;
  if (bsocios) {
    socios = sociosPorCnpj(db, lista);
  }
  auto st = db.prepare(interno::kSqlRegistros);
  st.bind(1, lista);
  while (st.step()) {
    const std::string uf = st.texto(9);
    const bool exterior = uf == "EX";
    const bool temEmpresa = st.inteiro(33) != 0;
    const std::string cnpj = st.texto(20);
    json r = json::object();
    r["matriz_filial"] = st.texto(0) == "1" ? "Matriz" : "Filial";
    r["nome_fantasia"] = st.texto(1);
    r["situacao_cadastral"] = codigoDescricao(st.texto(2), dic.dicSituacaoCadastral, " - ");
    r["data_situacao_cadastral"] = ajustaData(st.texto(3));
    const std::string motivo = st.texto(4);
    r["motivo_situacao_cadastral"] =
        motivo == "0" ? "" : codigoDescricao(motivo, dic.dicMotivoSituacao);
    // Abroad this is the country's name, or null when the code has no match; otherwise the stored
    // code as it is.
    r["pais"] = exterior ? valorOuNulo(st, 31) : json(st.texto(5));
    r["data_inicio_atividades"] = ajustaData(st.texto(6));
    r["cnae_fiscal"] = codigoDescricao(st.texto(7), dic.dicCnae);
    r["cep"] = st.texto(8);
    r["uf"] = uf;
    // The description from the municipality table comes first, then the foreign city name. Abroad
    // both give way to the district column.
    std::string municipio = st.texto(30);
    if (municipio.empty()) {
      municipio = st.texto(12);
    }
    r["municipio"] = exterior ? st.texto(11) : municipio;
    const char* contatos[] = {"ddd1", "telefone1",         "ddd2", "telefone2", "ddd_fax",
                              "fax",  "correio_eletronico"};
    // The names follow the order of columns 13 to 19 in kSqlRegistros.
    for (int i = 0; i < 7; ++i) {
      r[contatos[i]] = st.texto(13 + i);
    }
    r["cnpj"] = cnpj;
    r["razao_social"] = util_cpf_cnpj::removeCPFFinal(st.texto(21));
    r["natureza_juridica"] = codigoDescricao(st.texto(22), dic.dicNaturezaJuridica);
    r["porte_empresa"] = codigoDescricao(st.texto(23), dic.dicPorteEmpresa);
    // A missing company row or a NULL capital gives "", which keeps it apart from a real zero,
    // "0,00".
    r["capital_social"] = temEmpresa && !st.nulo(24) ? formataMoeda(st.real(24)) : "";
    r["opcao_mei"] = st.texto(32);
    r["cnae_secundaria"] = cnae_secundariaF(m, st.texto(25));
    r["endereco"] =
        endereco(st.texto(26), st.texto(27), st.texto(28), st.texto(29), st.texto(11), uf);
    // The node id is the key by which jsonDados matches this record with the local data.
    r["id"] = cnpj2id(cnpj);
    r["cnpj_formatado"] = util_cpf_cnpj::cnpj_formatado(cnpj);
    if (cfg.bDemo) {
      mascaraDemo(r);
    }
    if (bsocios) {
      auto it = socios.find(cnpj);
      r["dados_socios"] = it == socios.end() ? json(nullptr) : it->second;
    }
    registros.push_back(std::move(r));
  }
  return registros;
}

json jsonDados(const Motor& m, const std::vector<std::string>& listaIds, bool bsocios,
               const Prazo& prazo) {
  // The in-memory connection lives just for the resolution and is closed before the registry is
  // read. The deadline is handed to this step alone; the queries below run without it.
  const EntradaSeparada sep = interno::consultaVigiada([&] {
    sqlite::Db con = sqlite::Db::memoria();
    return separaEntrada(m, con, listaIds, prazo);
  });
  json registros = json::array();
  if (!sep.cnpjs.empty()) {
    registros =
        jsonDadosReceita(m, std::vector<std::string>(sep.cnpjs.begin(), sep.cnpjs.end()), bsocios);
  }
  // Looks up all resolved ids, not just the companies, so people and other nodes can have a local
  // record too.
  json locais = jsonDadosBaseLocalDic(m, std::vector<std::string>(sep.ids.begin(), sep.ids.end()));
  if (!locais.is_object() || locais.empty()) {
    return registros;
  }
  std::set<std::string> comRegistro;
  for (auto& r : registros) {
    // The id is copied before the merge, because the local data may hold an "id" of its own that
    // replaces the one in the record.
    std::string id = r.value("id", "");
    auto d = locais.find(id);
    if (d == locais.end() || !d->is_object()) {
      continue;
    }
    comRegistro.insert(id);
    for (const auto& [chave, valor] : d->items()) {
      r[chave] = valor;
    }
  }
  // What is left has no registry record: other kinds of node, or CNPJs the registry lacks. A local
  // value that is no object still gives a record, with the id alone.
  for (const auto& [id, dados] : locais.items()) {
    if (comRegistro.count(id)) {
      continue;
    }
    json r = dados.is_object() ? dados : json::object();
    auto it = r.find("id");
    if (it == r.end() || it->is_null() ||
        (it->is_string() && it->get_ref<const std::string&>().empty())) {
      r["id"] = id;
    }
    registros.push_back(std::move(r));
  }
  return registros;
}

}  // namespace vorsa_sqlite_cnpj
