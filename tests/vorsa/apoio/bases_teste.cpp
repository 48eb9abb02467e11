/*
 * Turns plain structs into the four SQLite files that a test server reads. escreve removes old
 * files, then runs one writer per database; each writer creates the schema and inserts its rows
 * inside a single transaction. The search file is derived from the registry and link files by SQL,
 * so those two must be complete before it is written. The row builders and shared code tables only
 * fill structs in memory, and nothing reaches the disk until escreve is called.
 */
#include "apoio/bases_teste.hpp"

#include <random>
#include <stdexcept>

#include "comum/sqlite_db.hpp"
#include "esquemas_sql.hpp"

namespace bases_teste {

namespace fs = std::filesystem;

namespace {

// The error_code overload keeps a failed removal from throwing. An old file has to go because
// SQLite would open it with its tables and rows still in place.
void novoArquivo(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// The table name is concatenated because SQL parameters can stand for values only, not
// identifiers; callers pass literals. The reset after each run is needed before the statement can
// be bound again.
void tabelaCodigo(sqlite::Db& db, const std::string& nome, const std::vector<Codigo>& linhas) {
  auto st = db.prepare("INSERT INTO " + nome + " VALUES (?, ?)");
  for (const auto& l : linhas) {
    st.binds(l.codigo, l.descricao);
    st.run();
    st.reset();
  }
}

// Inserts are positional, without column lists, so the order of the bound values must follow the
// column order of the schema. A column added there needs a matching placeholder and value here.
void escreveCnpj(const Bases& b, const std::string& caminho) {
  sqlite::Db db(caminho);
  sqlite::Transacao tx(db);
  // Every table and index of the file, as the build tool makes them.
  db.exec(esquemas_sql::kCnpjSql);
  tabelaCodigo(db, "cnae", b.cnae);
  tabelaCodigo(db, "motivo", b.motivo);
  tabelaCodigo(db, "municipio", b.municipio);
  tabelaCodigo(db, "natureza_juridica", b.natureza_juridica);
  tabelaCodigo(db, "pais", b.pais);
  tabelaCodigo(db, "qualificacao_socio", b.qualificacao_socio);

  {
    auto st = db.prepare("INSERT INTO empresas VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const auto& e : b.empresas) {
      st.binds(e.cnpj_basico, e.razao_social, e.natureza_juridica, e.qualificacao_responsavel,
               e.porte_empresa, e.ente_federativo_responsavel, e.capital_social);
      st.run();
      st.reset();
    }
  }

  {
    auto st = db.prepare(
        "INSERT INTO estabelecimento VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& e : b.estabelecimentos) {
      // The fixed offsets below need exactly 14 characters: "12345678000195" is stored as
      // "12345678", "0001" and "95", and once more whole in the last column. A shorter value could
      // make substr throw, and a longer one would be split wrongly.
      if (e.cnpj.size() != 14) {
        throw std::invalid_argument("bases_teste: CNPJ sem 14 dígitos: " + e.cnpj);
      }
      st.binds(e.cnpj.substr(0, 8), e.cnpj.substr(8, 4), e.cnpj.substr(12, 2), e.matriz_filial,
               e.nome_fantasia, e.situacao_cadastral, e.data_situacao_cadastral,
               e.motivo_situacao_cadastral, e.nome_cidade_exterior, e.pais,
               e.data_inicio_atividades, e.cnae_fiscal, e.cnae_fiscal_secundaria, e.tipo_logradouro,
               e.logradouro, e.numero, e.complemento, e.bairro, e.cep, e.uf, e.municipio, e.ddd1,
               e.telefone1, e.ddd2, e.telefone2, e.ddd_fax, e.fax, e.correio_eletronico,
               e.situacao_especial, e.data_situacao_especial, e.cnpj);
      st.run();
      st.reset();
    }
  }

  {
    auto st = db.prepare("INSERT INTO socios VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& s : b.socios) {
      // An empty cnpj_basico is derived from the first eight characters of cnpj; a value set by
      // the test wins, even if the two disagree.
      st.binds(s.cnpj, s.cnpj_basico.empty() ? s.cnpj.substr(0, 8) : s.cnpj_basico,
               s.identificador_de_socio, s.nome_socio, s.cnpj_cpf_socio, s.qualificacao_socio,
               s.data_entrada_sociedade, s.pais, s.representante_legal, s.nome_representante,
               s.qualificacao_representante_legal, s.faixa_etaria);
      st.run();
      st.reset();
    }
  }
  {
    auto st = db.prepare("INSERT INTO simples VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const auto& s : b.simples) {
      st.binds(s.cnpj_basico, s.opcao_simples, s.data_opcao_simples, s.data_exclusao_simples,
               s.opcao_mei, s.data_opcao_mei, s.data_exclusao_mei);
      st.run();
      st.reset();
    }
  }
  db.run("INSERT INTO _referencia VALUES ('CNPJ', ?)", b.referencia);
  // The quantity is stored as text and counts establishments, not companies.
  db.run("INSERT INTO _referencia VALUES ('cnpj_qtde', ?)",
         std::to_string(b.estabelecimentos.size()));
  tx.commit();
}

void escreveVorsa(const Bases& b, const std::string& caminho) {
  sqlite::Db db(caminho);
  sqlite::Transacao tx(db);
  db.exec(esquemas_sql::kVorsaSql);
  auto st = db.prepare("INSERT INTO ligacao VALUES (?, ?, ?, ?)");
  for (const auto& l : b.ligacoes) {
    st.binds(l.id1, l.id2, l.descricao, l.comentario);
    st.run();
    st.reset();
  }
  tx.commit();
}

// Needs the finished registry and link files: ATTACH would create an empty database for a missing
// path, and the SELECT would then find no tables. Attaching comes before the transaction because
// some SQLite versions refuse it inside one.
void escreveBusca(const Bases& b, const Caminhos& c) {
  sqlite::Db db(c.busca);
  db.run("ATTACH DATABASE ? AS vorsa", c.vorsa);
  db.run("ATTACH DATABASE ? AS cnpj", c.cnpj);
  sqlite::Transacao tx(db);
  db.exec(esquemas_sql::kVorsaSearchSql);
  // A head office gives one row for its company name and one for its trade name, and GROUP BY
  // merges them when both are equal. The LEFT JOIN keeps a head office without a company row, with
  // a NULL description. An id that occurs on both sides of several links is likewise reduced to
  // one row.
  db.exec(
      "INSERT INTO id_search SELECT id, descricao FROM ("
      " SELECT 'PJ_' || t.cnpj AS id, e.razao_social AS descricao FROM cnpj.estabelecimento t"
      "  LEFT JOIN cnpj.empresas e ON e.cnpj_basico = t.cnpj_basico WHERE t.matriz_filial = '1'"
      " UNION ALL SELECT 'PJ_' || cnpj, nome_fantasia FROM cnpj.estabelecimento"
      " UNION ALL SELECT id1, '' FROM vorsa.ligacao WHERE substr(id1, 1, 3) <> 'PJ_'"
      " UNION ALL SELECT id2, '' FROM vorsa.ligacao WHERE substr(id2, 1, 3) <> 'PJ_'"
      ") GROUP BY id, descricao");
  // These rows bypass the grouping above, so a pair that repeats a derived one is not merged by
  // that query.
  auto st = db.prepare("INSERT INTO id_search VALUES (?, ?)");
  for (const auto& i : b.buscaExtra) {
    st.binds(i.id, i.descricao);
    st.run();
    st.reset();
  }
  tx.commit();
}

void escreveEte(const Bases& b, const std::string& caminho) {
  sqlite::Db db(caminho);
  sqlite::Transacao tx(db);
  db.exec(esquemas_sql::kCnpjLinksEteSql);
  auto st = db.prepare("INSERT INTO link_ete VALUES (?, ?, ?, ?)");
  for (const auto& l : b.linksEte) {
    st.binds(l.id1, l.id2, l.descricao, l.valor);
    st.run();
    st.reset();
  }
  tx.commit();
}

}  // namespace

// The codes match the struct defaults, such as municipality 7107 and CNAE 6201501, so a row built
// with defaults finds its descriptions.
Bases comCodigos() {
  Bases b;
  b.municipio = {{"7107", "SAO PAULO"}};
  b.pais = {{"607", "PORTUGAL"}};
  b.qualificacao_socio = {{"49", "Sócio-Administrador"}};
  b.motivo = {{"00", "SEM MOTIVO"}};
  b.cnae = {{"6201501", "Desenvolvimento de programas"}};
  b.natureza_juridica = {{"2062", "Sociedade Empresária Limitada"}};
  return b;
}

// Repeats descriptions from comCodigos by hand, so a change to a shared code has to be made in
// both places.
vorsa_sqlite_cnpj::DicionariosCodigosCNPJ dicionarios() {
  vorsa_sqlite_cnpj::DicionariosCodigosCNPJ d;
  d.dicSituacaoCadastral = {
      {"01", "Nula"}, {"02", "Ativa"}, {"03", "Suspensa"}, {"04", "Inapta"}, {"08", "Baixada"}};
  d.dicPorteEmpresa = {{"01", "Micro empresa"}};
  d.dicMotivoSituacao = {{"00", "SEM MOTIVO"}};
  d.dicCnae = {{"6201501", "Desenvolvimento de programas"}};
  d.dicNaturezaJuridica = {{"2062", "Sociedade Empresária Limitada"}};
  return d;
}

namespace {

// Searching backwards from position 0 can match only at the start, so "PJ_12345678000195" loses
// its prefix and a bare number comes back unchanged.
std::string semPrefixo(const std::string& cnpj) {
  return cnpj.rfind("PJ_", 0) == 0 ? cnpj.substr(3) : cnpj;
}

}  // namespace

// Only the first eight characters are kept, so a full CNPJ and its bare root give the same key.
Empresa empresa(const std::string& cnpj, std::string razao_social, std::string natureza_juridica) {
  Empresa e;
  e.cnpj_basico = semPrefixo(cnpj).substr(0, 8);
  e.razao_social = std::move(razao_social);
  e.natureza_juridica = std::move(natureza_juridica);
  return e;
}

// The length is not checked here; a malformed number is reported when the registry is written.
Estabelecimento estabelecimento(const std::string& cnpj) {
  Estabelecimento e;
  e.cnpj = semPrefixo(cnpj);
  return e;
}

// cnpj_basico stays empty, which leaves escreveCnpj to derive it from cnpj.
Socio socio(const std::string& cnpj, std::string nome_socio, std::string cnpj_cpf_socio,
            std::string qualificacao_socio) {
  Socio s;
  s.cnpj = semPrefixo(cnpj);
  s.nome_socio = std::move(nome_socio);
  s.cnpj_cpf_socio = std::move(cnpj_cpf_socio);
  s.qualificacao_socio = std::move(qualificacao_socio);
  return s;
}

// The folder must already exist, since SQLite creates files but not directories. The initializer
// follows the member order of Caminhos: four strings in the wrong order would still compile.
Caminhos escreve(const Bases& bases, const fs::path& pasta) {
  Caminhos c{(pasta / "cnpj.db").string(), (pasta / "vorsa.db").string(),
             (pasta / "vorsa_search.db").string(), (pasta / "cnpj_links_ete.db").string()};
  for (const auto& p : {c.cnpj, c.vorsa, c.busca, c.ete}) {
    novoArquivo(p);
  }
  escreveCnpj(bases, c.cnpj);
  escreveVorsa(bases, c.vorsa);
  escreveBusca(bases, c);
  escreveEte(bases, c.ete);
  return c;
}

vorsa_sqlite_cnpj::Configuracao configuracaoPara(const Caminhos& caminhos) {
  vorsa_sqlite_cnpj::Configuracao cfg;
  cfg.caminhoDBReceita = caminhos.cnpj;
  cfg.caminhoDBVorsa = caminhos.vorsa;
  cfg.caminhoDBVorsaSearch = caminhos.busca;
  cfg.caminhoDBEnderecoNormalizado = caminhos.ete;
  return cfg;
}

}  // namespace bases_teste
