// Parts 02, 03 and 04 as a user runs them: the build tool's own process on a
// dump from the sample generator, its menu driven over HTTP; the three
// derived databases are then checked against a plain recomputation from
// cnpj.db.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "apoio/apoio.hpp"
#include "apoio/base_cnpj_teste.hpp"
#include "apoio/programa.hpp"
#include "comum/sqlite_db.hpp"
#include "links_ete/normaliza_contatos.hpp"

namespace fs = std::filesystem;

namespace {

// Rebuilds in plain C++ the link rows that one run of the build tool should have written, then
// compares them with the tables it did write. The helpers read cnpj.db, turn codes into
// descriptions through maps loaded once, and produce rows as text joined by "|", the form in which
// the test reads the real tables. Address, telephone and e-mail normalising is called from
// normaliza_contatos, not recomputed. The databases can be opened only after the process has ended
// with status 0. Equal results could still both be empty, so counts above zero are asked for as
// well.
std::map<std::string, std::string> codigos(sqlite::Db& db, const std::string& tabela) {
  std::map<std::string, std::string> m;
  sqlite::Stmt st = db.prepare("SELECT codigo, descricao FROM " + tabela);
  while (st.step()) {
    m.emplace(st.texto(0), st.texto(1));
  }
  return m;
}

// The links of cnpj_links_ete.db computed row by row, without SQL grouping.
std::vector<std::string> linksEsperados(sqlite::Db& db) {
  auto municipios = codigos(db, "municipio");
  auto paises = codigos(db, "pais");
  // Index 0 holds addresses, 1 telephones and 2 e-mails; prefixos and descricoes below follow the
  // same order and must change together with it.
  std::map<std::string, std::vector<std::string>> grupos[3];
  sqlite::Stmt st = db.prepare(
      "SELECT cnpj, logradouro, numero, complemento, municipio, nome_cidade_exterior, uf, pais, "
      "ddd1, telefone1, "
      "ddd2, telefone2, ddd_fax, fax, correio_eletronico FROM estabelecimento");
  while (st.step()) {
    std::string cnpj = st.texto(0);
    std::string endereco =
        normaliza_contatos::normalizaEndereco(st.texto(1) + " " + st.texto(2) + " " + st.texto(3));
    auto m = municipios.find(st.texto(4));
    // The municipality's description wins when its code is known and not blank; otherwise the name
    // of the city abroad, column 5, stands in.
    std::string municipio = m != municipios.end() && !m->second.empty() ? m->second : st.texto(5);
    // For "EX" the country's description takes the place of the state, so an address abroad ends
    // in "-<city>-<country>". When the country is unknown or blank, uf becomes nullopt and the
    // establishment gets no address link, though its telephones and e-mail still count.
    std::optional<std::string> uf = st.texto(6);
    if (*uf == "EX") {
      auto p = paises.find(st.texto(7));
      uf = p != paises.end() && !p->second.empty() ? std::optional<std::string>(p->second)
                                                   : std::nullopt;
    }
    if (!endereco.empty() && uf) {
      grupos[0][endereco + "-" + municipio + "-" + *uf].push_back(cnpj);
    }
    // The set belongs to one establishment. If the same number appears as telephone1 and as fax,
    // it is grouped once; without this a single company would reach a group size of 2 and be
    // linked to itself.
    std::set<std::string> telefones;
    for (int par = 0; par < 3; ++par) {
      // The three pairs sit in columns 8 and 9, 10 and 11, 12 and 13; par = 2 therefore reads
      // ddd_fax and fax.
      std::string t =
          normaliza_contatos::ajustaTelefone(st.texto(8 + 2 * par) + " " + st.texto(9 + 2 * par));
      if (!t.empty() && telefones.insert(t).second) {
        grupos[1][t].push_back(cnpj);
      }
    }
    std::string email = normaliza_contatos::ajusta_email(st.texto(14));
    if (!email.empty()) {
      grupos[2][email].push_back(cnpj);
    }
  }
  const char* prefixos[] = {"EN_", "TE_", "EM_"};
  const char* descricoes[] = {"end", "tel", "email"};
  std::vector<std::string> esperado;
  for (int k = 0; k < 3; ++k) {
    for (const auto& [valor, cnpjs] : grupos[k]) {
      // A value used by one establishment links nothing, so groups start at two.
      if (cnpjs.size() < 2) {
        continue;
      }
      for (const auto& c : cnpjs) {
        // The last field is the size of the group: three companies at one address give three rows,
        // each ending in "|3".
        esperado.push_back("PJ_" + c + "|" + prefixos[k] + valor + "|" + descricoes[k] + "|" +
                           std::to_string(cnpjs.size()));
      }
    }
  }
  return esperado;
}

// The links of vorsa.db computed row by row.
std::set<std::string> ligacoesEsperadas(sqlite::Db& db) {
  auto qualificacoes = codigos(db, "qualificacao_socio");
  // An unknown code and a blank description both give the text "NULL", which the representative
  // links below test for.
  auto texto = [&](const std::string& cod) -> std::string {
    auto q = qualificacoes.find(cod);
    return q != qualificacoes.end() && !q->second.empty() ? q->second : "NULL";
  };
  std::set<std::string> l;
  sqlite::Stmt st = db.prepare(
      "SELECT cnpj, cnpj_cpf_socio, nome_socio, qualificacao_socio, representante_legal, "
      "nome_representante, "
      "qualificacao_representante_legal FROM socios");
  while (st.step()) {
    std::string cnpj = st.texto(0), doc = st.texto(1), nome = st.texto(2);
    std::string socio;
    // The length of the document decides the kind of partner: 14 characters give "PJ_", 11 give
    // "PF_" with the name appended, none gives "PE_" with the name alone. With another length
    // socio stays empty and the row yields no link.
    if (doc.size() == 14) {
      socio = "PJ_" + doc;
    } else if (doc.size() == 11) {
      socio = "PF_" + doc + "-" + nome;
    } else if (doc.empty()) {
      socio = "PE_" + nome;
    }
    // An 11-character document without a name gives no partner link, but socio is still set, so
    // the row can yield a representative link below.
    if (!socio.empty() && !(doc.size() == 11 && nome.empty())) {
      l.insert(socio + "|PJ_" + cnpj + "|" + texto(st.texto(3)) + "|socios");
    }
    // A row whose representative is this masked value gives no representative link.
    if (!socio.empty() && st.texto(4) != "***000000**") {
      std::string q = texto(st.texto(6));
      // A description such as "Administrador" becomes "rep-sócio-Administrador", while "NULL" is
      // left without the prefix.
      l.insert("PF_" + st.texto(4) + "-" + st.texto(5) + "|" + socio + "|" +
               (q == "NULL" ? q : "rep-sócio-" + q) + "|socios");
    }
  }
  std::map<std::string, std::vector<std::string>> matrizes;
  sqlite::Stmt m =
      db.prepare("SELECT cnpj_basico, cnpj FROM estabelecimento WHERE matriz_filial = '1'");
  while (m.step()) {
    matrizes[m.texto(0)].push_back(m.texto(1));
  }
  sqlite::Stmt f =
      db.prepare("SELECT cnpj_basico, cnpj FROM estabelecimento WHERE matriz_filial = '2'");
  while (f.step()) {
    // For a branch whose cnpj_basico has no head office, operator[] supplies an empty vector and
    // nothing is inserted. With several head offices the branch is linked to each.
    for (const auto& matriz : matrizes[f.texto(0)]) {
      l.insert("PJ_" + f.texto(1) + "|PJ_" + matriz + "|filial|estabelecimento");
    }
  }
  return l;
}

TEST(Partes02a04, OneRunThroughTheMenuOnAGeneratedDump) {
  // A dump of a few megabytes: part 03's check of 20 GiB free sees what
  // programa::Programa tells it, whatever the disk of this machine holds.
  apoio::PastaTemporaria pasta;
  fs::create_directories(pasta / "dados-publicos");
  ASSERT_EQ(programa::geraDump(pasta / "dados-publicos-zip", 3000, 7), 0);
  apoio::escreve(
      pasta / "vorsa_cria.ini",
      "[FOLDER]\ndados-publicos = dados-publicos\ndados-publicos-zip = dados-publicos-zip\n"
      "[ETC]\nroda_como_webapp = true\nurl_dados_abertos = https://dados.exemplo\n");
  programa::Programa p(pasta.caminho());
  // Ticked out of order: the parts still run as 02, 03, 04.
  ASSERT_EQ(p.submeteMenu({{"action", "executar"},
                           {"itens_selecionados", "links"},
                           {"itens_selecionados", "vorsa"},
                           {"itens_selecionados", "cnpj"}}),
            200);
  std::vector<std::string> t = programa::textos(p.acompanha());
  // The databases below are complete only once the process has ended well, so a failure here stops
  // the test.
  ASSERT_EQ(p.espera(), 0) << p.saida();
  // The message names the parts in running order, not in the order they were ticked.
  EXPECT_NE(
      std::find(t.begin(), t.end(),
                "Fim. Criou as bases cnpj, vorsa, links.\nPara utilizar na quelmor, copie os "
                "arquivos cnpj.db, "
                "vorsa.db, vorsa_search.db, cnpj_links_ete.db da pasta dados-publicos para a pasta "
                "vorsa/bases do Aplicativo quelmor."),
      t.end());
  EXPECT_NE(
      std::find(
          t.begin(), t.end(),
          "Os arquivos dados-publicos/vorsa.db e dados-publicos/vorsa_search.db foram gerados."),
      t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "O aquivo dados-publicos/cnpj_links_ete.db foi gerado"),
            t.end());

  const fs::path dados = pasta / "dados-publicos";
  sqlite::Db cnpj((dados / "cnpj.db").string(), sqlite::Db::kSoLeitura);
  EXPECT_FALSE(fs::exists(dados / "cnpj_links_ete.db.tmp.db"));

  sqlite::Db vorsa((dados / "vorsa.db").string(), sqlite::Db::kSoLeitura);
  std::vector<std::string> ligacoes =
      base_cnpj_teste::linhas(vorsa, "SELECT id1, id2, descricao, comentario FROM ligacao");
  std::set<std::string> esperadas = ligacoesEsperadas(cnpj);
  // The sizes are compared first because turning the rows into a set would hide a link written
  // twice.
  EXPECT_EQ(ligacoes.size(), esperadas.size());
  EXPECT_EQ(std::set<std::string>(ligacoes.begin(), ligacoes.end()), esperadas);
  EXPECT_GT(vorsa.inteiroUnico("SELECT count(*) FROM ligacao WHERE descricao = 'filial'"), 0);

  sqlite::Db busca((dados / "vorsa_search.db").string(), sqlite::Db::kSoLeitura);
  // In LIKE a bare underscore matches any character, hence the escape. DISTINCT is needed so that
  // an id with several rows counts once against its establishment.
  EXPECT_EQ(busca.inteiroUnico(
                "SELECT count(DISTINCT id) FROM id_search WHERE id LIKE 'PJ\\_%' ESCAPE '\\'"),
            cnpj.inteiroUnico("SELECT count(*) FROM estabelecimento"));
  std::string nome = *cnpj.textoUnico("SELECT razao_social FROM empresas ORDER BY rowid LIMIT 1");
  EXPECT_GT(busca.inteiroUnico("SELECT count(*) FROM id_search WHERE descricao = ?", nome), 0);

  sqlite::Db links((dados / "cnpj_links_ete.db").string(), sqlite::Db::kSoLeitura);
  std::vector<std::string> obtidos =
      base_cnpj_teste::linhas(links, "SELECT id1, id2, descricao, valor FROM link_ete");
  std::vector<std::string> esperados = linksEsperados(cnpj);
  // Neither side has a defined order. Sorted vectors, unlike sets, also expose a duplicated row.
  std::sort(obtidos.begin(), obtidos.end());
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(obtidos, esperados);
  for (const char* d : {"end", "tel", "email"}) {
    EXPECT_GT(links.inteiroUnico("SELECT count(*) FROM link_ete WHERE descricao = ?", d), 0) << d;
  }

  // Companies with alphanumeric CNPJs go through every part like the others.
  const std::string alfa = "GLOB 'PJ_*[A-Z]*'";
  // The struct refers to its database instead of owning it, so the connections opened above must
  // outlive the table of cases.
  struct Caso {
    const char* oque;
    sqlite::Db& db;
    std::string sql;
  };
  // GLOB is case-sensitive and takes the underscore literally, so the pattern in alfa asks for a
  // capital letter somewhere after "PJ_"; the P and J of the prefix do not satisfy it.
  const Caso casos[] = {
      {"establishments", cnpj, "SELECT count(*) FROM estabelecimento WHERE cnpj GLOB '*[A-Z]*'"},
      {"partners of their head offices", cnpj,
       "SELECT count(*) FROM socios WHERE cnpj GLOB '*[A-Z]*' AND cnpj_basico GLOB '*[A-Z]*'"},
      {"branch links", vorsa,
       "SELECT count(*) FROM ligacao WHERE descricao = 'filial' AND id1 " + alfa + " AND id2 " +
           alfa},
      {"partner links to them", vorsa,
       "SELECT count(*) FROM ligacao WHERE comentario = 'socios' AND id2 " + alfa},
      {"links of them as partner companies", vorsa,
       "SELECT count(*) FROM ligacao WHERE comentario = 'socios' AND id1 " + alfa},
      {"names in the search table", busca,
       "SELECT count(*) FROM id_search WHERE id " + alfa + " AND descricao <> ''"},
      {"shared addresses", links,
       "SELECT count(*) FROM link_ete WHERE descricao = 'end' AND id1 " + alfa},
      {"shared telephones", links,
       "SELECT count(*) FROM link_ete WHERE descricao = 'tel' AND id1 " + alfa},
      {"shared e-mails", links,
       "SELECT count(*) FROM link_ete WHERE descricao = 'email' AND id1 " + alfa},
  };
  for (const Caso& c : casos) {
    EXPECT_GT(c.db.inteiroUnico(c.sql), 0) << c.oque;
  }
}

}  // namespace
