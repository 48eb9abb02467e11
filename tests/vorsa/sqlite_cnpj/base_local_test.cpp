// The local database: text forms, the writer, the merge rules of the reader,
// letter case of ids, and the stored data showing up in graphs and records.
#include "sqlite_cnpj/base_local.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/registro_teste.hpp"
#include "comum/sqlite_db.hpp"
#include "esquemas_sql.hpp"
#include "sqlite_cnpj/dados.hpp"

namespace {

using vorsa_sqlite_cnpj::json;
using namespace registro;

// The separator goes in only between two texts that are not empty, so a missing side leaves no
// stray colon. The link descriptions saved further down have this same form.
TEST(JuntaTexto, Casos) {
  struct Caso {
    std::string a, b, esperado;
  } casos[] = {
      {"link", "busca", "link:busca"}, {"", "sócio", "sócio"}, {"link", "", "link"}, {"", "", ""}};
  for (const auto& c : casos) {
    EXPECT_EQ(vorsa_sqlite_cnpj::junta(c.a, ":", c.b), c.esperado);
  }
}

TEST(JsonEspacado, SeparadoresEEscapesAscii) {
  json no = json::parse(
      R"({"descricao": "AÇÃO 😀 \"x\"", "camada": 1, "posicao": {"x": 1.5, "y": -2},
          "ok": true, "nada": null, "lista": [1, "a"], "vazio": {}})");
  // Compared as text, so member order, the space after each comma and colon, and the empty object
  // without inner space all count.
  EXPECT_EQ(
      vorsa_sqlite_cnpj::jsonEspacadoAscii(no),
      R"({"descricao": "A\u00c7\u00c3O \ud83d\ude00 \"x\"", "camada": 1, )"
      R"("posicao": {"x": 1.5, "y": -2}, "ok": true, "nada": null, "lista": [1, "a"], "vazio": {}})");
}

// Texts are joined with "; " unless one already contains the other: "A; B" with "B" stays as it
// is, and "A" with "AB" becomes "AB". Numbers, objects, null and values of differing types give
// way to the later one.
TEST(MesclaBaseLocal, Regras) {
  struct Caso {
    const char* anterior;
    const char* novo;
    const char* esperado;
  } casos[] = {
      {R"({"nota": "A"})", R"({"nota": "B"})", R"({"nota": "A; B"})"},
      {R"({"nota": "A; B"})", R"({"nota": "A; B"})", R"({"nota": "A; B"})"},
      {R"({"nota": "A; B"})", R"({"nota": "B"})", R"({"nota": "A; B"})"},
      {R"({"nota": "A"})", R"({"nota": "AB"})", R"({"nota": "AB"})"},
      {R"({"nota": "A"})", R"({"descricao": "D"})", R"({"nota": "A", "descricao": "D"})"},
      // The later colour and icon win, even when the old text contains the new.
      {R"({"cor": "lightblue"})", R"({"cor": "blue"})", R"({"cor": "blue"})"},
      {R"({"imagem": "a.png"})", R"({"imagem": "b.png"})", R"({"imagem": "b.png"})"},
      {R"({"camada": 1})", R"({"camada": 2})", R"({"camada": 2})"},
      {R"({"camada": 1})", R"({"camada": "1"})", R"({"camada": "1"})"},
      {R"({"posicao": {"x": 1}})", R"({"posicao": {"x": 2}})", R"({"posicao": {"x": 2}})"},
      {R"({"nota": null})", R"({"nota": "A"})", R"({"nota": "A"})"},
  };
  for (const auto& c : casos) {
    // The merge changes this value in place, so it is parsed anew for each case.
    json anterior = json::parse(c.anterior);
    vorsa_sqlite_cnpj::juntaDadosBaseLocal(anterior, json::parse(c.novo));
    // The expected text is parsed and dumped too, so its spacing does not matter, while the order
    // of members does.
    EXPECT_EQ(anterior.dump(), json::parse(c.esperado).dump()) << c.anterior << " + " << c.novo;
  }
}

class BaseLocal : public RegistroTeste {
 protected:
  // The base class goes first, as configuracao() and usa() come from it. The local path has to be
  // in the configuration before usa() receives it.
  void SetUp() override {
    RegistroTeste::SetUp();
    caminhoLocal_ = local_.arquivo("local.db");
    // Leaves a file of zero bytes, which SQLite takes as a valid database without tables: the
    // state before the first save.
    std::ofstream(caminhoLocal_).close();
    auto c = configuracao();
    c.caminhoDBBaseLocal = caminhoLocal_;
    usa(c);
  }
  // Opens a connection of its own to the file, so the tests see what was really stored there.
  sqlite::Db abre() { return sqlite::Db(caminhoLocal_); }
  // The table name is joined into the text because SQL cannot bind one as a parameter; pass
  // literals only.
  int64_t conta(const std::string& tabela) {
    auto db = abre();
    return db.inteiroUnico("SELECT count(*) FROM " + tabela);
  }

  apoio::PastaTemporaria local_;
  std::string caminhoLocal_;
};

TEST_F(BaseLocal, GravaNosELigacoesPulandoOsInvalidos) {
  // Two nodes are skipped, one without an id and one whose id is a number. Two links are skipped,
  // one without destino and one whose label is a number. A null label does not disqualify a link:
  // it is stored with an empty description.
  json grafo = json::parse(R"({
    "no": [{"id": "PJ_11222333000181", "descricao": "ALFA Ç", "camada": 0, "posicao": {"x": 1, "y": 2}},
           {"descricao": "sem id"},
           {"id": 5, "descricao": "id numérico"}],
    "ligacao": [{"origem": "A", "destino": "B", "label": "sócio", "tipoDescricao": ""},
                {"origem": "A", "destino": "C", "label": "busca", "tipoDescricao": "link"},
                {"origem": "A", "destino": "D", "label": null},
                {"origem": "A", "label": "sem destino"},
                {"origem": "A", "destino": "E", "label": 7}]
  })");
  auto r = vorsa_sqlite_cnpj::carregaJSONemBaseLocal(motor(), grafo, "minha nota");
  EXPECT_EQ(r.nosIgnorados, 2);
  EXPECT_EQ(r.ligacoesIgnoradas, 2);

  auto db = abre();
  auto st = db.prepare("SELECT id, json, comentario FROM dadosjson");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.texto(0), "PJ_11222333000181");
  // The id has its own column and is left out of the JSON, which is written in the spaced ASCII
  // form.
  EXPECT_EQ(st.texto(1),
            R"({"descricao": "ALFA \u00c7", "camada": 0, "posicao": {"x": 1, "y": 2}})");
  EXPECT_EQ(st.texto(2), "minha nota");
  EXPECT_FALSE(st.step());

  // SQL promises no order without ORDER BY; rowid gives the order of insertion that the list below
  // expects.
  auto sl = db.prepare("SELECT id1, id2, descricao, valor, comentario FROM links ORDER BY rowid");
  std::vector<std::string> descricoes;
  while (sl.step()) {
    descricoes.push_back(sl.texto(1) + "=" + sl.texto(2));
    EXPECT_EQ(sl.texto(3), "");
    // Checked apart from the text so that an empty value is told from NULL.
    EXPECT_FALSE(sl.nulo(3));
    EXPECT_EQ(sl.texto(4), "minha nota");
  }
  EXPECT_EQ(descricoes, (std::vector<std::string>{"B=sócio", "C=link:busca", "D="}));
}

TEST_F(BaseLocal, PrimeiraGravacaoCriaAsDuasTabelas) {
  vorsa_sqlite_cnpj::carregaJSONemBaseLocal(
      motor(), json::parse(R"({"no": [{"id": "ID_1"}], "ligacao": []})"));
  EXPECT_EQ(conta("dadosjson"), 1);
  // A count of 0 also proves that the table exists, since SQLite refuses a query on a missing one.
  // The empty link list must not keep it from being created.
  EXPECT_EQ(conta("links"), 0);
}

TEST_F(BaseLocal, SemArquivoConfiguradoNadaGravaNemLe) {
  // This configuration lacks the local path, so using it undoes what SetUp set, while the empty
  // file stays on disk.
  auto c = configuracao();
  usa(c);
  vorsa_sqlite_cnpj::carregaJSONemBaseLocal(
      motor(), json::parse(R"({"no": [{"id": "ID_1"}], "ligacao": []})"));
  EXPECT_TRUE(vorsa_sqlite_cnpj::jsonDadosBaseLocalDic(motor(), {"ID_1"}).empty());
  auto db = abre();
  // sqlite_master has a row for each table, so 0 means that the save did not touch the file.
  EXPECT_EQ(db.inteiroUnico("SELECT count(*) FROM sqlite_master"), 0);
}

TEST_F(BaseLocal, AntesDaPrimeiraGravacaoNaoHaDados) {
  EXPECT_TRUE(vorsa_sqlite_cnpj::jsonDadosBaseLocalDic(motor(), {"ID_1"}).empty());
  // The missing tables must not make the expansion fail: the registry's own link still comes.
  json doc = vorsa_sqlite_cnpj::camadasVorsa(motor(), {"PJ_" + H}, 1);
  EXPECT_EQ(doc["ligacao"].size(), 1u);
}

TEST_F(BaseLocal, GravarDuasVezesLeComoUma) {
  json grafo = json::parse(R"({"no": [{"id": "ID_1", "nota": "A", "cor": "red", "camada": 1}],
                               "ligacao": [{"origem": "ID_1", "destino": "ID_2", "label": "x"}]})");
  vorsa_sqlite_cnpj::carregaJSONemBaseLocal(motor(), grafo);
  vorsa_sqlite_cnpj::carregaJSONemBaseLocal(motor(), grafo);
  // Saving appends rows and replaces nothing, so both tables double; it is the reader that merges
  // them back into one.
  EXPECT_EQ(conta("dadosjson"), 2);
  EXPECT_EQ(conta("links"), 2);
  json dados = vorsa_sqlite_cnpj::jsonDadosBaseLocalDic(motor(), {"ID_1", "ID_3"});
  // The note "A" merged with "A" stays "A". ID_3, which was never saved, is left out rather than
  // given an empty object.
  EXPECT_EQ(dados.dump(), R"({"ID_1":{"nota":"A","cor":"red","camada":1}})");
}

TEST_F(BaseLocal, LeituraJuntaAsGravacoesNaOrdem) {
  // Three separate saves, with ID_2 between the two of ID_1. The notes join as "A; B", but the
  // colour ends as "blue" although "lightblue" contains it.
  for (const char* no :
       {R"({"id": "ID_1", "nota": "A", "cor": "lightblue"})", R"({"id": "ID_2", "nota": "Z"})",
        R"({"id": "ID_1", "nota": "B", "cor": "blue", "posicao": {"x": 3}})"}) {
    vorsa_sqlite_cnpj::carregaJSONemBaseLocal(
        motor(), json{{"no", {json::parse(no)}}, {"ligacao", json::array()}});
  }
  json dados = vorsa_sqlite_cnpj::jsonDadosBaseLocalDic(motor(), {"ID_2", "ID_1"});
  EXPECT_EQ(dados.dump(),
            R"({"ID_1":{"nota":"A; B","cor":"blue","posicao":{"x":3}},"ID_2":{"nota":"Z"}})");
}

TEST_F(BaseLocal, IdsComparadosSemDiferencaDeCaixa) {
  // A file written by a writer that upper-cased every id.
  {
    // The block closes this connection before the reader opens the file.
    auto db = abre();
    db.exec(esquemas_sql::kBaseLocalSql);
    // The page's id has accented letters, which SQLite's built-in NOCASE does not fold, so
    // matching "ação" with "AÇÃO" takes more than that. Its JSON column is deliberately
    // unreadable.
    db.exec(
        "INSERT INTO dadosjson VALUES ('EM_CONTATO@ALFA.COM.BR', '{\"nota\": \"e-mail\"}', '');"
        "INSERT INTO dadosjson VALUES ('LI_HTTP://EXEMPLO.COM/AÇÃO', 'não é json', '');"
        "INSERT INTO links VALUES ('LI_HTTP://EXEMPLO.COM/AÇÃO', 'ID_NOTA', 'citado', '', '');");
  }
  const std::string email = "EM_contato@alfa.com.br";
  const std::string pagina = "LI_http://exemplo.com/ação";
  json dados = vorsa_sqlite_cnpj::jsonDadosBaseLocalDic(motor(), {email, pagina});
  // Results are keyed by the id as asked, not as stored. The unreadable row does not fail the
  // call: it yields a member named by the stored id with an error text.
  EXPECT_EQ(dados.dump(), R"({")" + email + R"(":{"nota":"e-mail"},")" + pagina +
                              R"(":{"LI_HTTP://EXEMPLO.COM/AÇÃO":"erro na base"}})");

  json doc = vorsa_sqlite_cnpj::camadasVorsa(motor(), {pagina}, 1);
  ASSERT_EQ(doc["ligacao"].size(), 1u);
  // The link end takes the spelling of the request, so it matches the start node instead of
  // bringing in a second, upper-cased one.
  EXPECT_EQ(doc["ligacao"][0]["origem"], pagina);
  EXPECT_EQ(doc["ligacao"][0]["destino"], "ID_NOTA");
  EXPECT_EQ(doc["ligacao"][0]["label"], "citado");
  std::set<std::string> ids;
  for (const auto& no : doc["no"]) {
    ids.insert(no["id"].get<std::string>());
  }
  EXPECT_EQ(ids, (std::set<std::string>{pagina, "ID_NOTA"}));
}

TEST_F(BaseLocal, GrafoMostraNotaELigacaoGravadas) {
  json grafo = json::parse(R"({
    "no": [{"id": "PJ_11222333000181", "nota": "cliente antigo", "cor": "red", "camada": 0},
           {"id": "ID_CONTRATO 7", "descricao": "Contrato 7", "camada": 1}],
    "ligacao": [{"origem": "PJ_11222333000181", "destino": "ID_CONTRATO 7",
                 "label": "assinou", "tipoDescricao": ""}]})");
  vorsa_sqlite_cnpj::carregaJSONemBaseLocal(motor(), grafo, "gravado");

  json doc = vorsa_sqlite_cnpj::camadasVorsa(motor(), {"PJ_" + H}, 1);
  std::map<std::string, json> nos;
  for (const auto& no : doc["no"]) {
    nos[no["id"].get<std::string>()] = no;
  }
  // These stop the test because operator[] on the map below would quietly insert a null node for a
  // missing id.
  ASSERT_TRUE(nos.count("PJ_" + H));
  ASSERT_TRUE(nos.count("ID_CONTRATO 7"));
  ASSERT_TRUE(nos.count(P1));
  EXPECT_EQ(nos["PJ_" + H]["nota"], "cliente antigo");
  EXPECT_EQ(nos["PJ_" + H]["cor"], "orange");  // start item
  EXPECT_EQ(nos["ID_CONTRATO 7"]["descricao"], "Contrato 7");
  // A multiset, so that a link listed twice would show.
  std::multiset<std::string> ligacoes;
  for (const auto& l : doc["ligacao"]) {
    ligacoes.insert(l["origem"].get<std::string>() + ">" + l["destino"].get<std::string>() + ":" +
                    l["label"].get<std::string>());
  }
  EXPECT_EQ(ligacoes, (std::multiset<std::string>{P1 + ">PJ_" + H + ":Sócio-Administrador",
                                                  "PJ_" + H + ">ID_CONTRATO 7:assinou"}));
}

TEST_F(BaseLocal, RegistroRecebeDadosLocais) {
  // The company is in the registry, so its saved municipio replaces the value there and is not
  // joined to it with "; ".
  json grafo = json::parse(R"({
    "no": [{"id": "PJ_11222333000181", "municipio": "CAMPINAS", "nota": "n1", "posicao": {"x": 1}},
           {"id": "PF_***444777**-JOAO DA SILVA", "nota": "sócio"}],
    "ligacao": []})");
  vorsa_sqlite_cnpj::carregaJSONemBaseLocal(motor(), grafo);
  json r = vorsa_sqlite_cnpj::jsonDados(motor(), {"PJ_" + H, P1});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["municipio"], "CAMPINAS");
  EXPECT_EQ(r[0]["nota"], "n1");
  EXPECT_EQ(r[0]["posicao"]["x"], 1);
  // New members go at the end, replaced ones stay in place.
  auto it = r[0].end();
  // end() is past the last member, so one step back gives the member added last.
  --it;
  EXPECT_EQ(it.key(), "posicao");
  EXPECT_EQ(r[0].begin().key(), "matriz_filial");
  // The person's record holds just the saved note, with the id placed after it.
  EXPECT_EQ(r[1].dump(), R"({"nota":"sócio","id":"PF_***444777**-JOAO DA SILVA"})");
}

}  // namespace
