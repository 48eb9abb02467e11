/*
 * Turns the configuration into the engine's starting state, or ends the start with a message and
 * Parada(1). inicia reads the paths first, then looks for absent files, then for unfit ones, and
 * reads the limits and loads the code tables last, so a file problem is told before a bad limit.
 * The settings and the dictionaries are then moved into the Motor that it returns. The two
 * functions at the end build and print timing lines and share no state with the start.
 */
#include "sqlite_cnpj/inicio.hpp"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

#include "comum/sqlite_db.hpp"
#include "config/console.hpp"
#include "config/vorsa_config.hpp"

namespace vorsa_sqlite_cnpj {

namespace fs = std::filesystem;

namespace {

DicionariosCodigosCNPJ::Mapa leTabela(sqlite::Db& db, const std::string& tabela) {
  DicionariosCodigosCNPJ::Mapa m;
  // A table name cannot be bound as a parameter, so it is joined into the text; the callers here
  // pass fixed names. If a code came twice, the later row would win.
  auto st = db.prepare("SELECT codigo, descricao FROM " + tabela);
  while (st.step()) {
    m[st.texto(0)] = st.textoOuNulo(1);
  }
  return m;
}

// Step 1 of the start: the six paths.
Configuracao leCaminhos(const vorsa_config::Ini& config) {
  using vorsa_config::ErroIni;
  Configuracao c;
  // Presence is tested apart from content: a key that is there but blank passes here, while a key
  // left out stops the start.
  for (const char* chave : {"base_receita", "base_vorsa"}) {
    if (!config.temChave("BASE", chave)) {
      throw ErroIni("vorsa.ini: falta a chave " + std::string(chave) + " na seção [BASE]");
    }
  }
  c.caminhoDBReceita = config.textoAparado("BASE", "base_receita", "");
  // Thanks to this fallback the registry path is not empty afterwards, so the file checks, which
  // skip empty paths, do look at it. The name is relative and so depends on the working directory.
  if (c.caminhoDBReceita.empty()) {
    c.caminhoDBReceita = "base_cnpj_vazia.db";
  }
  c.caminhoDBVorsa = config.textoAparado("BASE", "base_vorsa", "");
  // Needs the link path read just above, which serves for the search too when the key is absent.
  // primeiroArquivoDanificado compares the two paths later.
  c.caminhoDBVorsaSearch = config.textoAparado("BASE", "base_vorsa_search", c.caminhoDBVorsa);
  c.caminhoDBEnderecoNormalizado = config.textoAparado("BASE", "base_endereco_normalizado", "");
  c.caminhoDBLinks = config.textoAparado("BASE", "base_links", "");
  c.caminhoDBBaseLocal = config.textoAparado("BASE", "base_local", "");
  return c;
}

// Step 3: the limits and the switches.
void leLimitesDemo(const vorsa_config::Ini& config, Configuracao& c) {
  using vorsa_config::ErroIni;
  c.kLimiteCamada = config.inteiro("ETC", "limite_registros_camada", 1000);
  c.kTempoMaxConsulta = config.numero("ETC", "tempo_maximo_consulta", 10.0);
  c.bDemo = config.booleano("INICIO", "demo", false);
  c.ligacao_socio_filial = config.booleano("ETC", "ligacao_socio_filial", false);
  // The finite test is needed beside the comparison: NaN <= 0 is false, so a NaN would pass as a
  // positive time, and infinity would too.
  if (!std::isfinite(c.kTempoMaxConsulta) || c.kTempoMaxConsulta <= 0) {
    throw ErroIni("vorsa.ini: [ETC] tempo_maximo_consulta deve ser um número positivo: '" +
                  config.texto("ETC", "tempo_maximo_consulta", "") + "'");
  }
  if (c.kLimiteCamada < 1) {
    throw ErroIni("vorsa.ini: [ETC] limite_registros_camada deve ser um inteiro positivo: '" +
                  config.texto("ETC", "limite_registros_camada", "") + "'");
  }
}

}  // namespace

// Does both halves with no file check between them. inicia calls the halves itself because its
// file checks must run in the middle.
Configuracao leConfiguracao(const vorsa_config::Ini& config) {
  Configuracao c = leCaminhos(config);
  leLimitesDemo(config, c);
  return c;
}

std::string primeiroArquivoAusente(const Configuracao& c) {
  for (const std::string* p :
       {&c.caminhoDBReceita, &c.caminhoDBVorsa, &c.caminhoDBVorsaSearch,
        &c.caminhoDBEnderecoNormalizado, &c.caminhoDBLinks, &c.caminhoDBBaseLocal}) {
    std::error_code ec;
    // An empty path stands for a database that is not configured and is skipped. With the error
    // code overload a failed lookup, such as a folder that may not be read, gives false instead of
    // throwing, so that file is reported as absent.
    if (!p->empty() && !fs::exists(*p, ec)) {
      return *p;
    }
  }
  return {};
}

namespace {

// The tables that the engine reads from each database file.
const std::vector<std::string> kTabelasReceita = {"cnae",
                                                  "motivo",
                                                  "natureza_juridica",
                                                  "municipio",
                                                  "pais",
                                                  "qualificacao_socio",
                                                  "empresas",
                                                  "estabelecimento",
                                                  "socios",
                                                  "simples",
                                                  "_referencia"};

// Why the file at `caminho` is unfit, or nullopt.
std::optional<std::string> motivoDanificado(const std::string& caminho,
                                            const std::vector<std::string>& tabelas) {
  // Opening is inside the try as well, so a file that fails to open yields a reason like one that
  // fails to be read. The query on sqlite_master runs even for an empty table list and is then the
  // whole test.
  try {
    sqlite::Db db(sqlite::uriSoLeitura(caminho), sqlite::Db::kSoLeitura);
    std::set<std::string> existentes;
    auto st = db.prepare("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')");
    while (st.step()) {
      existentes.insert(st.texto(0));
    }
    for (const std::string& tabela : tabelas) {
      if (!existentes.count(tabela)) {
        return "falta a tabela " + tabela;
      }
      // Preparing reads the schema, while the step reaches into the table's own pages. Its result
      // is ignored because an empty table is fit; what counts is whether it throws.
      auto primeira = db.prepare("SELECT * FROM \"" + tabela + "\" LIMIT 1");
      primeira.step();
    }
  } catch (const sqlite::Erro& e) {
    // SQLite's own words, without the layer's prefix and statement.
    std::string m = e.what();
    // A message like "sqlite x: no such table: y [SELECT 1]" loses everything up to the first ": "
    // and then everything from " [", which leaves "no such table: y". Without a " [" the find
    // gives npos and the text stays whole.
    if (m.rfind("sqlite ", 0) == 0 && m.find(": ") != std::string::npos) {
      m = m.substr(m.find(": ") + 2);
    }
    return m.substr(0, m.find(" ["));
  }
  return std::nullopt;
}

}  // namespace

std::optional<ArquivoDanificado> primeiroArquivoDanificado(const Configuracao& c) {
  std::vector<std::string> buscaNoVinculo = {"ligacao"};
  // When one file serves links and search, both tables are asked for on the first visit. The
  // search entry below then opens the same file again.
  if (c.caminhoDBVorsaSearch == c.caminhoDBVorsa) {
    buscaNoVinculo.push_back("id_search");
  }
  // The pairs point at the strings inside c, which outlives them. Their order decides which unfit
  // file is reported when there are several.
  const std::pair<const std::string*, std::vector<std::string>> arquivos[] = {
      {&c.caminhoDBReceita, kTabelasReceita},   {&c.caminhoDBVorsa, buscaNoVinculo},
      {&c.caminhoDBVorsaSearch, {"id_search"}}, {&c.caminhoDBEnderecoNormalizado, {"link_ete"}},
      {&c.caminhoDBLinks, {"links"}},           {&c.caminhoDBBaseLocal, {}},
  };
  for (const auto& [caminho, tabelas] : arquivos) {
    if (caminho->empty()) {
      continue;
    }
    if (auto motivo = motivoDanificado(*caminho, tabelas)) {
      return ArquivoDanificado{*caminho, *motivo};
    }
  }
  return std::nullopt;
}

DicionariosCodigosCNPJ carregaDicionarios(const std::string& caminhoDBReceita) {
  DicionariosCodigosCNPJ d;
  // Keys are texts with their leading zero, so "02" finds "Ativa" and "2" finds nothing.
  d.dicSituacaoCadastral = {
      {"01", "Nula"}, {"02", "Ativa"}, {"03", "Suspensa"}, {"04", "Inapta"}, {"08", "Baixada"}};
  d.dicPorteEmpresa = {{"00", "Não informado"},
                       {"01", "Micro empresa"},
                       {"03", "Empresa de pequeno porte"},
                       {"05", "Demais (Médio ou Grande porte)"}};
  sqlite::Db db(sqlite::uriSoLeitura(caminhoDBReceita), sqlite::Db::kSoLeitura);
  d.dicMotivoSituacao = leTabela(db, "motivo");
  d.dicCnae = leTabela(db, "cnae");
  d.dicNaturezaJuridica = leTabela(db, "natureza_juridica");
  return d;
}

Motor inicia(const vorsa_config::Ini& config, std::ostream& saida, std::ostream& erro,
             std::istream& entrada) {
  Configuracao c;
  try {
    c = leCaminhos(config);
  } catch (const vorsa_config::ErroIni& e) {
    saida << e.what() << std::endl;
    throw vorsa_config::Parada(1);
  }
  // Every call ends in the throw, so the code after a call runs only when that check passed. The
  // flush shows the prompt before getline blocks, and an input already at its end lets getline
  // return at once.
  auto para = [&](const std::string& linhaDoArquivo) {
    saida << linhaDoArquivo << std::endl;
    saida << "Pressione Enter" << std::flush;
    std::string linha;
    std::getline(entrada, linha);
    erro << "Erro." << std::endl;
    throw vorsa_config::Parada(1);
  };
  std::string ausente = primeiroArquivoAusente(c);
  if (!ausente.empty()) {
    para("O arquivo " + ausente +
         " não foi localizado. Verifique se este arquivo existe. Talvez o parâmetro no "
         "arquivo de configuracao vorsa.ini estaja incorreto. Veja as orientações para "
         "instalação da quelmor.");
  }
  // Must follow the check for absent files: an absent file could not be opened either and would be
  // described here as damaged.
  if (auto danificado = primeiroArquivoDanificado(c)) {
    para("O arquivo " + danificado->caminho + " não pôde ser lido como base de dados (" +
         danificado->motivo +
         "). Talvez esteja incompleto ou danificado: gere-o de novo, ou corrija o parâmetro no "
         "arquivo de configuracao vorsa.ini.");
  }
  try {
    leLimitesDemo(config, c);
  } catch (const vorsa_config::ErroIni& e) {
    saida << e.what() << std::endl;
    throw vorsa_config::Parada(1);
  }
  DicionariosCodigosCNPJ d;
  try {
    // Can still fail after the checks above, which read one row with SELECT *: a missing codigo or
    // descricao column, or damage further into a table, first shows here.
    d = carregaDicionarios(c.caminhoDBReceita);
  } catch (const std::exception& e) {
    saida << c.caminhoDBReceita << ": " << e.what() << std::endl;
    throw vorsa_config::Parada(1);
  }
  return Motor{std::move(c), std::move(d)};
}

std::string linhaTempo(const std::string& nome, double milissegundos) {
  std::time_t agora = std::time(nullptr);
  std::tm local{};
  localtime_r(&agora, &local);
  char quando[64];
  // %e pads the day with a blank, so day 5 takes the same width as day 15. localtime_r fills the
  // local struct, so threads printing times do not share a buffer.
  std::strftime(quando, sizeof quando, "%a %b %e %H:%M:%S %Y", &local);
  std::ostringstream s;
  s << quando << " '" << nome << "'  " << std::fixed << std::setprecision(2) << milissegundos
    << " ms";
  return s.str();
}

void imprimeTempo(const std::string& nome, double milissegundos) {
  console::linha(linhaTempo(nome, milissegundos));
}

}  // namespace vorsa_sqlite_cnpj
