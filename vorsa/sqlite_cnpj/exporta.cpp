// The spreadsheet export: registry data of the graph's companies, their
// partner rows, the nodes and the links, written with libxlsxwriter.
#include "sqlite_cnpj/exporta.hpp"

#include <xlsxwriter.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "comum/texto.hpp"
#include "sqlite_cnpj/arquivo_trabalho.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/dados.hpp"
#include "sqlite_cnpj/interno.hpp"
#include "sqlite_cnpj/util_cpf_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

using interno::Vigia;

// Turns a libxlsxwriter error code into the engine's exception, with the library's own message.
[[noreturn]] void falhaEscrita(lxw_error erro) {
  throw ErroMotor(std::string("dadosParaExportar: ") + lxw_strerror(erro));
}

// The workbook being written; freed (unwritten) when an exception leaves
// before it is closed.
class Pasta {
 public:
  explicit Pasta(const std::string& caminho) : wb_(workbook_new(caminho.c_str())) {
    if (!wb_) {
      throw ErroMotor("dadosParaExportar: não foi possível criar a pasta de trabalho");
    }
  }
  // After fecha the pointer is null, so this frees only a workbook that was abandoned midway.
  ~Pasta() {
    if (wb_) {
      lxw_workbook_free(wb_);
    }
  }
  // A copy would hold the same pointer, and both destructors would free it.
  Pasta(const Pasta&) = delete;
  Pasta& operator=(const Pasta&) = delete;

  // Sheets appear in the file in the order of these calls. The returned pointer belongs to the
  // workbook and must not be used after fecha.
  lxw_worksheet* planilha(const char* nome) {
    lxw_worksheet* ws = workbook_add_worksheet(wb_, nome);
    if (!ws) {
      throw ErroMotor(std::string("dadosParaExportar: não foi possível criar a planilha ") + nome);
    }
    // Keeps the first row, where the callers put the headings, in view while scrolling.
    worksheet_freeze_panes(ws, 1, 0);
    return ws;
  }
  void fecha() {
    // workbook_close frees the workbook even when it reports an error, so ownership is given up
    // first; otherwise the destructor would free it a second time when falhaEscrita throws. Call
    // fecha once, after the last cell.
    lxw_workbook* wb = wb_;
    wb_ = nullptr;
    lxw_error erro = workbook_close(wb);
    if (erro != LXW_NO_ERROR) {
      falhaEscrita(erro);
    }
  }

 private:
  lxw_workbook* wb_;
};

// The cell writes pass through here, so a failed one ends the export with an exception instead of
// leaving a gap in the sheet.
void confere(lxw_error erro) {
  if (erro != LXW_NO_ERROR) {
    falhaEscrita(erro);
  }
}

// A text cell; an empty text leaves the cell empty.
void escreveTexto(lxw_worksheet* ws, lxw_row_t linha, lxw_col_t coluna,
                  const std::string& conteudo) {
  if (conteudo.empty()) {
    return;
  }
  // The library rejects a string above the cell limit, so the text is cut first; without the cut,
  // one long value would abort the whole export.
  confere(worksheet_write_string(
      ws, linha, coluna, texto::sub(conteudo, 0, kMaximoCaracteresCelula).c_str(), nullptr));
}

// A cell from a JSON value: numbers and booleans as such, texts as texts,
// objects and lists as their compact JSON text, null as an empty cell.
void escreveValor(lxw_worksheet* ws, lxw_row_t linha, lxw_col_t coluna, const json& valor) {
  if (valor.is_null()) {
    return;
  }
  if (valor.is_string()) {
    escreveTexto(ws, linha, coluna, valor.get_ref<const std::string&>());
  } else if (valor.is_boolean()) {
    confere(worksheet_write_boolean(ws, linha, coluna, valor.get<bool>() ? 1 : 0, nullptr));
  } else if (valor.is_number()) {
    // Spreadsheet numbers are doubles, so integers beyond 2^53 may be rounded: 9007199254740993
    // becomes 9007199254740992.
    double d = valor.get<double>();
    // A number cell cannot hold infinity or NaN. nlohmann dumps both as null, so the cell gets the
    // text "null".
    if (!std::isfinite(d)) {
      escreveTexto(ws, linha, coluna, valor.dump());
      return;
    }
    confere(worksheet_write_number(ws, linha, coluna, d, nullptr));
  } else {
    // The replace handler puts the replacement character in place of invalid UTF-8; the default
    // handler would throw.
    escreveTexto(ws, linha, coluna, valor.dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

// The position in the vector is the column. An empty text leaves its cell blank without shifting
// the ones after it.
void escreveLinha(lxw_worksheet* ws, lxw_row_t linha, const std::vector<std::string>& textos) {
  for (std::size_t c = 0; c < textos.size(); ++c) {
    escreveTexto(ws, linha, static_cast<lxw_col_t>(c), textos[c]);
  }
}

// Code, "-" and description; "" for an empty code.
std::string codigoDescricao(const DicionariosCodigosCNPJ::Mapa& mapa, const std::string& codigo) {
  // Without this test an absent code would show as a lone "-" followed by whatever the lookup
  // returns. With code "7" and description "X" the result is "7-X".
  if (codigo.empty()) {
    return {};
  }
  return codigo + "-" + DicionariosCodigosCNPJ::descricao(mapa, codigo);
}

// Columns of Empresas, in order.
constexpr std::array<const char*, 37> kColunasEmpresas = {"cnpj",
                                                          "razao_social",
                                                          "natureza_juridica",
                                                          "qualificacao_responsavel",
                                                          "porte_empresa",
                                                          "ente_federativo_responsavel",
                                                          "capital_social",
                                                          "municipio_",
                                                          "uf_",
                                                          "pais_",
                                                          "matriz_filial",
                                                          "nome_fantasia",
                                                          "situacao_cadastral",
                                                          "data_situacao_cadastral",
                                                          "motivo_situacao_cadastral",
                                                          "nome_cidade_exterior",
                                                          "pais",
                                                          "data_inicio_atividades",
                                                          "cnae_fiscal",
                                                          "cnae_fiscal_secundaria",
                                                          "tipo_logradouro",
                                                          "logradouro",
                                                          "numero",
                                                          "complemento",
                                                          "bairro",
                                                          "cep",
                                                          "uf",
                                                          "municipio",
                                                          "ddd1",
                                                          "telefone1",
                                                          "ddd2",
                                                          "telefone2",
                                                          "ddd_fax",
                                                          "fax",
                                                          "correio_eletronico",
                                                          "situacao_especial",
                                                          "data_situacao_especial"};

// <prefix>_empresas (cnpj): the CNPJs of the graph's PJ_ ids, once each. A
// person's masked CPF never enters it, not even for a nameless person.
std::string tabelaEmpresas(sqlite::Db& con, const std::string& prefixo,
                           const std::set<std::string>& cnpjs, Vigia& vigia) {
  const std::string t = nomeTabela(prefixo, "empresas");
  con.exec("DROP TABLE IF EXISTS " + t);
  // WITHOUT ROWID stores the rows in the primary key's own tree, so the joins and IN tests on cnpj
  // need no second index. The key also makes a repeated CNPJ an error, which the set passed in
  // rules out.
  con.exec("CREATE TABLE " + t + " (cnpj TEXT PRIMARY KEY) WITHOUT ROWID");
  sqlite::Transacao tx(con);
  auto st = con.prepare("INSERT INTO " + t + " VALUES (?)");
  for (const auto& cnpj : cnpjs) {
    vigia.confere();
    st.bind(1, cnpj);
    st.run();
    st.reset();
  }
  tx.commit();
  return t;
}

// The query of Empresas: one row per company of the graph (its CNPJ stands
// in the first column, so a company that the registry lacks keeps it), in
// the order of kColunasEmpresas.
std::string sqlEmpresas(const std::string& tabela) {
  // linhaEmpresa reads the result by position, so a column added, removed or moved here needs the
  // same change in kColunasEmpresas. t.uf is selected twice, for uf_ and for uf. The company data
  // is joined through the establishment row, so a CNPJ without one also lacks razao_social and the
  // other fields of e.
  return "SELECT c.cnpj, e.razao_social, e.natureza_juridica, e.qualificacao_responsavel, "
         "e.porte_empresa, e.ente_federativo_responsavel, e.capital_social, m.descricao, t.uf, "
         "p.descricao, t.matriz_filial, t.nome_fantasia, t.situacao_cadastral, "
         "t.data_situacao_cadastral, t.motivo_situacao_cadastral, t.nome_cidade_exterior, t.pais, "
         "t.data_inicio_atividades, t.cnae_fiscal, t.cnae_fiscal_secundaria, t.tipo_logradouro, "
         "t.logradouro, t.numero, t.complemento, t.bairro, t.cep, t.uf, t.municipio, t.ddd1, "
         "t.telefone1, t.ddd2, t.telefone2, t.ddd_fax, t.fax, t.correio_eletronico, "
         "t.situacao_especial, t.data_situacao_especial FROM " +
         tabela +
         " c LEFT JOIN cnpj.estabelecimento t ON t.cnpj = c.cnpj"
         " LEFT JOIN cnpj.empresas e ON e.cnpj_basico = t.cnpj_basico"
         " LEFT JOIN cnpj.municipio m ON m.codigo = t.municipio"
         " LEFT JOIN cnpj.pais p ON p.codigo = t.pais";
}

// One half of the partner query; coluna picks which side must be a graph company. It is joined
// into the SQL as a name, so pass fixed column names, as sqlSocios does. The qualification table
// is joined twice, as q for the partner and as r for the legal representative.
std::string sqlSociosMetade(const std::string& tabela, const char* coluna) {
  return std::string(
             "SELECT s.cnpj, e.razao_social, s.cnpj_cpf_socio, s.nome_socio, q.descricao, "
             "s.data_entrada_sociedade, s.pais, p.descricao, s.representante_legal, "
             "s.nome_representante, s.qualificacao_representante_legal, r.descricao, "
             "s.faixa_etaria FROM cnpj.socios s"
             " LEFT JOIN cnpj.empresas e ON e.cnpj_basico = s.cnpj_basico"
             " LEFT JOIN cnpj.qualificacao_socio q ON q.codigo = s.qualificacao_socio"
             " LEFT JOIN cnpj.pais p ON p.codigo = s.pais"
             " LEFT JOIN cnpj.qualificacao_socio r ON r.codigo = s.qualificacao_representante_legal"
             " WHERE s.") +
         coluna + " IN (SELECT cnpj FROM " + tabela + ")";
}

// Both halves of Socios: rows stored against a graph company and rows in
// which a graph company is the partner; equal rows once, by nome_socio.
std::string sqlSocios(const std::string& tabela) {
  // When company A is a partner of company B and both are in the graph, both halves find that row;
  // UNION keeps one, where UNION ALL would give two. A compound query sorts by result columns,
  // hence the positions: 4 is nome_socio, and 1, the cnpj, breaks ties.
  return sqlSociosMetade(tabela, "cnpj") + " UNION " + sqlSociosMetade(tabela, "cnpj_cpf_socio") +
         " ORDER BY 4, 1";
}

// Must follow the select list of sqlSociosMetade position by position. The column headed
// cod_qualificacao receives the description from q, not the code.
constexpr std::array<const char*, 13> kColunasSocios = {"cnpj",
                                                        "razao_social",
                                                        "cnpj_cpf_socio",
                                                        "nome_socio",
                                                        "cod_qualificacao",
                                                        "data_entrada_sociedade",
                                                        "pais",
                                                        "pais_",
                                                        "representante_legal",
                                                        "nome_representante",
                                                        "qualificacao_representante_legal",
                                                        "qualificacao_representante_legal_",
                                                        "faixa_etaria"};

// The capital as Brazilian money; "" when zero or absent.
std::string capital(const sqlite::Stmt& st, int i) {
  // The empty string returned for null or zero becomes a blank cell in escreveTexto, so an unknown
  // capital and a zero one look the same in the sheet.
  if (st.nulo(i)) {
    return {};
  }
  double valor = st.real(i);
  if (valor == 0.0) {
    return {};
  }
  return formataMoeda(valor);
}

// The values of one row of Empresas, with the export's value rules.
std::vector<std::string> linhaEmpresa(const Motor& m, const sqlite::Stmt& st) {
  const auto& d = m.gdic;
  std::vector<std::string> v(kColunasEmpresas.size());
  for (std::size_t c = 0; c < v.size(); ++c) {
    // First copies the columns as raw text; the lines below then overwrite the ones that need a
    // conversion, and the others stay as stored.
    v[c] = st.texto(static_cast<int>(c));
  }
  // Finds a column by its heading, so the conversions below survive a reordering of
  // kColunasEmpresas. An unknown heading can only come from a slip in this code, not from data,
  // and ends the process.
  auto col = [](const char* nome) {
    for (std::size_t c = 0; c < kColunasEmpresas.size(); ++c) {
      if (std::string_view(kColunasEmpresas[c]) == nome) {
        return c;
      }
    }
    std::abort();
  };
  v[col("razao_social")] = util_cpf_cnpj::removeCPFFinal(v[col("razao_social")]);
  // Taken from the statement, not from the text in v, because formatting needs the number. The
  // statement must therefore still be on this row.
  v[col("capital_social")] = capital(st, static_cast<int>(col("capital_social")));
  v[col("matriz_filial")] = v[col("matriz_filial")] == "1" ? "Matriz" : "Filial";
  v[col("data_inicio_atividades")] = ajustaData(v[col("data_inicio_atividades")]);
  v[col("data_situacao_cadastral")] = ajustaData(v[col("data_situacao_cadastral")]);
  // These references point into v and stay valid because v is not resized after its creation. The
  // status is replaced by its description alone, while the reason, legal nature, activity and size
  // keep the code in front.
  std::string& situacao = v[col("situacao_cadastral")];
  situacao = DicionariosCodigosCNPJ::descricao(d.dicSituacaoCadastral, situacao);
  std::string& motivo = v[col("motivo_situacao_cadastral")];
  motivo = codigoDescricao(d.dicMotivoSituacao, motivo);
  std::string& natureza = v[col("natureza_juridica")];
  natureza = codigoDescricao(d.dicNaturezaJuridica, natureza);
  std::string& cnae = v[col("cnae_fiscal")];
  cnae = codigoDescricao(d.dicCnae, cnae);
  v[col("cnae_fiscal_secundaria")] = cnae_secundariaF(m, v[col("cnae_fiscal_secundaria")]);
  std::string& porte = v[col("porte_empresa")];
  porte = codigoDescricao(d.dicPorteEmpresa, porte);
  return v;
}

std::vector<std::string> cabecalho(const auto& colunas) {
  return std::vector<std::string>(colunas.begin(), colunas.end());
}

// Hands out the current row and moves the counter on: from 0, the first call returns 0, used for
// the headings, and the next returns 1. Throws when the sheet has no room left, so an oversized
// graph fails instead of giving a truncated sheet.
lxw_row_t proximaLinha(lxw_row_t& linha) {
  if (linha >= LXW_ROW_MAX - 1) {
    throw ErroMotor("dadosParaExportar: a planilha excede o número máximo de linhas");
  }
  return linha++;
}

// Writes the same companies twice: Empresas has one row per company, Empresas_ one row per field,
// labelled with the field's name. Both come from the same vector, so their order agrees.
void escreveEmpresas(Pasta& pasta, const std::vector<std::vector<std::string>>& empresas,
                     Vigia& vigia) {
  lxw_worksheet* ws = pasta.planilha("Empresas");
  lxw_row_t linha = 0;
  escreveLinha(ws, proximaLinha(linha), cabecalho(kColunasEmpresas));
  for (const auto& e : empresas) {
    vigia.confere();
    escreveLinha(ws, proximaLinha(linha), e);
  }

  lxw_worksheet* vertical = pasta.planilha("Empresas_");
  // Each sheet counts its own rows, so the counter starts over.
  linha = 0;
  escreveLinha(vertical, proximaLinha(linha), {"N", "coluna", "dado"});
  int n = 0;
  for (const auto& e : empresas) {
    vigia.confere();
    // Numbers the companies from 1; the number is repeated on each row of a company, which lets
    // the field rows be filtered or grouped.
    ++n;
    lxw_row_t l = proximaLinha(linha);
    confere(worksheet_write_number(vertical, l, 0, n, nullptr));
    escreveTexto(vertical, l, 1, "CNPJ");
    escreveTexto(vertical, l, 2, e[0]);
    // Column 0, the CNPJ, was written just above under its own label, so the loop starts at 1.
    for (std::size_t c = 1; c < e.size(); ++c) {
      l = proximaLinha(linha);
      confere(worksheet_write_number(vertical, l, 0, n, nullptr));
      escreveTexto(vertical, l, 1, kColunasEmpresas[c]);
      escreveTexto(vertical, l, 2, e[c]);
    }
    // Takes a row and leaves it blank to separate companies. A company uses 37 rows plus this one:
    // the first fills rows 1 to 37, 38 is blank, and the second starts at 39. This sheet thus
    // reaches the row limit far sooner than Empresas.
    proximaLinha(linha);
  }
}

void escreveSocios(Pasta& pasta, sqlite::Db& con, const std::string& tabela, Vigia& vigia) {
  lxw_worksheet* ws = pasta.planilha("Socios");
  lxw_row_t linha = 0;
  escreveLinha(ws, proximaLinha(linha), cabecalho(kColunasSocios));
  // The rows go straight from the query to the sheet, without being collected first, because they
  // are written once. The connection and the company table must still exist here.
  auto st = con.prepare(sqlSocios(tabela));
  while (st.step()) {
    vigia.confere();
    std::vector<std::string> v(kColunasSocios.size());
    for (std::size_t c = 0; c < v.size(); ++c) {
      v[c] = st.texto(static_cast<int>(c));
    }
    escreveLinha(ws, proximaLinha(linha), v);
  }
}

// One column per member name, in the order of first appearance; each node
// writes the members it has, so the work follows the members sent, not
// columns times nodes.
void escreveIdentificadores(Pasta& pasta, const json& nos, Vigia& vigia) {
  // Two passes over the nodes: the first fixes the columns, so that the heading row can be
  // complete, and the second writes the values. Nodes {"id": "a"} and {"cor": "b", "id": "c"} give
  // id column 0 and cor column 1, and the first node's cor stays blank.
  lxw_worksheet* ws = pasta.planilha("identificadores");
  std::vector<std::string> colunas;
  // The keys are views of the member names inside nos, so nos must not change while this map is in
  // use. Views into colunas would not do, since its strings move when the vector grows.
  std::unordered_map<std::string_view, lxw_col_t> colunaDe;
  for (const auto& no : nos) {
    vigia.confere();
    if (!no.is_object()) {
      continue;
    }
    for (const auto& [chave, valor] : no.items()) {
      if (colunaDe.contains(chave)) {
        continue;
      }
      // Checked before the cast below, so a column number always fits its type and the sheet.
      if (colunas.size() >= LXW_COL_MAX) {
        throw ErroMotor("dadosParaExportar: os nós têm mais membros do que a planilha comporta");
      }
      colunaDe.emplace(chave, static_cast<lxw_col_t>(colunas.size()));
      colunas.push_back(chave);
    }
  }
  lxw_row_t linha = 0;
  escreveLinha(ws, proximaLinha(linha), colunas);
  for (const auto& no : nos) {
    vigia.confere();
    // The row is taken before the type test, so an item that is not an object leaves a blank row
    // and node i, counted from 0, stays in row i + 1.
    lxw_row_t l = proximaLinha(linha);
    if (!no.is_object()) {
      continue;
    }
    for (const auto& [chave, valor] : no.items()) {
      // at() finds each key, because the first pass went over the same members.
      escreveValor(ws, l, colunaDe.at(chave), valor);
    }
  }
}

void escreveLigacoes(Pasta& pasta, const json& ligacoes, Vigia& vigia) {
  lxw_worksheet* ws = pasta.planilha("ligacoes");
  lxw_row_t linha = 0;
  escreveLinha(ws, proximaLinha(linha), {"origem", "destino", "ligacao", "tipo_ligacao"});
  // The members read, in the order of the headings above. Two names differ: ligacao comes from
  // label, and tipo_ligacao from tipoDescricao.
  static constexpr std::array<const char*, 4> kMembros = {"origem", "destino", "label",
                                                          "tipoDescricao"};
  for (const auto& lig : ligacoes) {
    vigia.confere();
    lxw_row_t l = proximaLinha(linha);
    if (!lig.is_object()) {
      continue;
    }
    for (std::size_t c = 0; c < kMembros.size(); ++c) {
      auto it = lig.find(kMembros[c]);
      // A missing member leaves its cell blank; the later ones keep their columns.
      if (it != lig.end()) {
        escreveValor(ws, l, static_cast<lxw_col_t>(c), *it);
      }
    }
  }
}

// Gives a reference, not a copy, either into grafo or to the shared empty list, so grafo must
// outlive its use. A missing key, a value that is not a list or a graph that is not an object all
// read as no items.
const json& lista(const json& grafo, const char* chave) {
  // Static because a reference to it is returned; a local value would be gone by then.
  static const json vazia = json::array();
  if (!grafo.is_object()) {
    return vazia;
  }
  auto it = grafo.find(chave);
  return (it != grafo.end() && it->is_array()) ? *it : vazia;
}

// Runs the export in order: collect the node ids, build the workspace, read the companies into
// memory, write the sheets to a working file, close it and return its contents.
std::string exportaSemPrazo(const Motor& m, const json& grafo, const Prazo& prazo) {
  const json& nos = lista(grafo, "no");
  std::vector<std::string> ids;
  std::unordered_set<std::string> vistos;
  for (const auto& no : nos) {
    if (!no.is_object()) {
      continue;
    }
    auto it = no.find("id");
    // Keeps each textual id once, in order of first appearance. A node without one takes no part
    // in the registry lookup but still gets its row in identificadores.
    if (it != no.end() && it->is_string() && vistos.insert(it->get<std::string>()).second) {
      ids.push_back(it->get<std::string>());
    }
  }
  // Passing a table list makes the workspace sort the ids by kind, which fills the cnpjs used
  // below. With a null group and no ids this call throws, so a graph without any textual node id
  // ends in an error, not in an empty workbook.
  EspacoTrabalho espaco =
      criaTabelasTmpParaCamadas(m, m.configuracao.caminhoDBReceita, "cnpj", ids, json(), "tmp_",
                                std::vector<std::string>{"ids", "cpfpjnomes"}, prazo);
  // Tied to the workspace's connection and the call's deadline, and consulted once per item in the
  // loops that follow.
  Vigia vigia(espaco.con, prazo);

  const std::string tabela = tabelaEmpresas(espaco.con, espaco.prefixo, espaco.cnpjs, vigia);
  // Held in memory because escreveEmpresas goes through the companies twice.
  std::vector<std::vector<std::string>> empresas;
  {
    auto st = espaco.con.prepare(sqlEmpresas(tabela));
    while (st.step()) {
      vigia.confere();
      empresas.push_back(linhaEmpresa(m, st));
    }
  }

  // Declared outside the block so that the working file outlives the workbook written to it.
  ArquivoDeTrabalho arquivo;
  {
    Pasta pasta(arquivo.caminho());
    escreveEmpresas(pasta, empresas, vigia);
    escreveSocios(pasta, espaco.con, tabela, vigia);
    escreveIdentificadores(pasta, nos, vigia);
    escreveLigacoes(pasta, lista(grafo, "ligacao"), vigia);
    // Last check before closing, since libxlsxwriter assembles and writes the file inside that
    // single call.
    vigia.confere();
    // The file is complete only after this, so the contents are read below, once the block has
    // ended.
    pasta.fecha();
  }
  return arquivo.conteudo();
}

}  // namespace

// Returns the workbook's contents as a string, not a path. The work is handed to consultaVigiada
// as a callable, so the whole export, from the workspace to the final read, runs under it.
std::string dadosParaExportar(const Motor& m, const json& grafo, const Prazo& prazo) {
  return interno::consultaVigiada([&] { return exportaSemPrazo(m, grafo, prazo); });
}

}  // namespace vorsa_sqlite_cnpj
