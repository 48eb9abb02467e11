// The build tool stopped in the middle of a part, as a user or the system
// stops it: killed (SIGKILL), or out of disk space. No database file ever
// stands under its final name half-built, the parts that read it refuse
// what is not there, and the next run starts clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "apoio/apoio.hpp"
#include "apoio/programa.hpp"
#include "bases/base_cnpj.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite.hpp"
#include "comum/sqlite_db.hpp"
#include "configura/configura.hpp"
#include "saida/saida.hpp"

namespace fs = std::filesystem;

namespace {

// A generated dump and the cnpj.db built from it, shared by the cases.
struct Entradas {
  apoio::PastaTemporaria pasta;
  fs::path dump() const { return pasta / "dump"; }
  fs::path cnpj() const { return pasta / "cnpj.db"; }

  Entradas() {
    if (programa::geraDump(dump(), 20000, 3) != 0) {
      throw std::runtime_error("gera_amostra falhou");
    }
    configura::Configuracao c;
    c.pasta_cnpj = pasta.caminho().string();
    c.pasta_zip = dump().string();
    configura::define(c);
    apoio::Gravador silencio;
    dados_cnpj_para_sqlite::executa();
    configura::define({});
  }
};

const Entradas& entradas() {
  static const Entradas e;
  return e;
}

// One part of the run, its inputs and outputs in the data folder.
struct Parte {
  std::string chave;                  // menu key
  std::vector<std::string> entradas;  // files of the data folder it reads
  std::string gatilho;                // a line it shows early in its work
  std::vector<std::string> saidas;    // the files it writes
};

const std::vector<Parte>& partes() {
  static const std::vector<Parte> p = {
      {"cnpj", {}, "carregando: arq=", {"cnpj.db"}},
      {"vorsa", {"cnpj.db"}, "Inicio - criando tabela", {"vorsa.db", "vorsa_search.db"}},
      {"links", {"cnpj.db"}, "INICIANDO baixa_enderecos_cnpj", {"cnpj_links_ete.db"}},
  };
  return p;
}

// A working folder whose data folder holds copies of `arquivos`.
struct Execucao {
  apoio::PastaTemporaria pasta;
  fs::path dados() const { return pasta / "dados-publicos"; }

  explicit Execucao(const std::vector<std::string>& arquivos) {
    fs::create_directories(dados());
    for (const std::string& nome : arquivos) {
      fs::copy_file(entradas().pasta / nome, dados() / nome);
    }
    apoio::escreve(pasta / "vorsa_cria.ini",
                   "[FOLDER]\ndados-publicos = dados-publicos\ndados-publicos-zip = " +
                       entradas().dump().string() +
                       "\n[ETC]\nroda_como_webapp = false\nurl_dados_abertos = "
                       "https://dados.exemplo\n");
  }

  // Starts the program with the parts `chaves` ticked.
  std::unique_ptr<programa::Programa> inicia(const std::vector<std::string>& chaves,
                                             rlim_t limiteArquivo = 0) {
    auto p = std::make_unique<programa::Programa>(pasta.caminho(), "", limiteArquivo);
    std::vector<std::pair<std::string, std::string>> campos = {{"action", "executar"}};
    for (const std::string& k : chaves) {
      campos.emplace_back("itens_selecionados", k);
    }
    EXPECT_EQ(p->submeteMenu(campos), 200);
    return p;
  }

  // The names in the data folder, sorted.
  std::vector<std::string> arquivos() const {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(dados())) {
      nomes.push_back(e.path().filename().string());
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }
};

std::vector<std::string> ordenados(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A run of the part to its end, over what a stopped run left: it builds
// every output and leaves no work file.
void reconstroi(Execucao& x, const Parte& parte) {
  auto p = x.inicia({parte.chave});
  std::vector<std::string> t = programa::textos(p->acompanha());
  ASSERT_EQ(p->espera(), 0) << p->saida();
  EXPECT_NE(std::find_if(t.begin(), t.end(),
                         [&](const std::string& l) {
                           return l.rfind("Fim. Criou as bases " + parte.chave + ".", 0) == 0;
                         }),
            t.end());
  std::vector<std::string> esperados = parte.entradas;
  esperados.insert(esperados.end(), parte.saidas.begin(), parte.saidas.end());
  EXPECT_EQ(x.arquivos(), ordenados(esperados));
  if (parte.chave == "cnpj") {
    EXPECT_EQ(base_cnpj::incompleta((x.dados() / "cnpj.db").string()), std::nullopt);
  }
  for (const std::string& nome : parte.saidas) {
    sqlite::Db db((x.dados() / nome).string(), sqlite::Db::kSoLeitura);
    EXPECT_EQ(db.textoUnico("PRAGMA integrity_check"), "ok") << nome;
  }
}

TEST(ProgramaInterrompido, AKilledPartLeavesNothingUnderItsFinalNameAndTheNextRunRebuilds) {
  for (const Parte& parte : partes()) {
    SCOPED_TRACE(parte.chave);
    Execucao x(parte.entradas);
    auto p = x.inicia({parte.chave});
    ASSERT_TRUE(p->esperaSaida(parte.gatilho)) << p->saida();
    EXPECT_EQ(p->mata(), 128 + SIGKILL);
    // What the killed part wrote is only under work names.
    for (const std::string& nome : x.arquivos()) {
      bool entrada =
          std::find(parte.entradas.begin(), parte.entradas.end(), nome) != parte.entradas.end();
      EXPECT_TRUE(entrada || nome.ends_with(".parcial") || nome.ends_with(".tmp.db") ||
                  nome.find(".parcial-") != std::string::npos)
          << nome;
    }
    EXPECT_NE(x.arquivos(), ordenados(parte.entradas)) << "the part was not under way";

    if (parte.chave == "cnpj") {
      // The parts that read cnpj.db find none.
      auto depois = x.inicia({"vorsa", "links"});
      std::vector<std::string> t = programa::textos(depois->acompanha());
      EXPECT_NE(depois->espera(), 0);
      EXPECT_NE(depois->saida().find("O arquivo dados-publicos/cnpj.db com a base de cnpj não foi "
                                     "localizado."),
                std::string::npos)
          << depois->saida();
      for (const std::string& linha : t) {
        EXPECT_NE(linha.rfind("Fim. Criou as bases", 0), 0u) << linha;
      }
    }
    reconstroi(x, parte);
  }
}

TEST(ProgramaInterrompido, AFullDiskFailsThePartAndRemovesItsWorkFiles) {
  for (const Parte& parte : partes()) {
    SCOPED_TRACE(parte.chave);
    Execucao x(parte.entradas);
    auto p = x.inicia({parte.chave}, 64 << 10);
    std::vector<std::string> t = programa::textos(p->acompanha());
    EXPECT_EQ(p->espera(), 1) << p->saida();
    auto erro = std::find_if(t.begin(), t.end(), [](const std::string& l) {
      return l.rfind("Aconteceu um ERRO: ", 0) == 0;
    });
    EXPECT_NE(erro, t.end()) << p->saida();
    EXPECT_EQ(x.arquivos(), ordenados(parte.entradas));
    reconstroi(x, parte);
  }
}

}  // namespace
