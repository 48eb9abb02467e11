// The part's steps in their order: the input checked, the code tables
// loaded, the four large kinds loaded and indexed at the same time by their
// threads while this one shows the progress in the part's order, the final
// statements shown, the reference rows and the counts.
#include <cstdint>
#include <system_error>
#include <thread>

#include "bases/arquivo_trabalho.hpp"
#include "bases/bases_sqlite.hpp"
#include "bases/esquema.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite/interno.hpp"
#include "comum/texto.hpp"
#include "saida/erro.hpp"
#include "saida/saida.hpp"

namespace fs = std::filesystem;

namespace dados_cnpj_para_sqlite {

namespace {

constexpr const char* kModulo = "dados_cnpj_para_sqlite";

// Every thread has ended before the work files and cnpj.db are closed and
// removed; a failure here cancels the others first.
struct Junta {
  std::vector<std::thread>& threads;
  Sinais& sinais;
  ~Junta() {
    for (auto& t : threads) {
      if (t.joinable()) {
        sinais.falha(std::make_exception_ptr(erro::Erro("interrompido")));
        break;
      }
    }
    for (auto& t : threads) {
      if (t.joinable()) {
        t.join();
      }
    }
  }
};

}  // namespace

void executa() {
  const configura::Configuracao& cfg = configura::configuracao();
  fs::path pastaCnpj = cfg.pasta_cnpj;
  fs::path caminhoDb = pastaCnpj / "cnpj.db";

  std::vector<fs::path> zips = confereEntrada(cfg, caminhoDb);
  bases_sqlite::ajustaAlocador();
  std::error_code erro;

  saida::mostra("Início:", saida::agora());
  std::map<std::string, Membro> membros = listaMembros(zips);

  std::vector<Membro> empresas = membrosTerminados(membros, ".EMPRECSV");
  if (empresas.empty()) {
    throw erro::Erro("Não foi encontrado arquivo de empresas (.EMPRECSV) nos arquivos da pasta " +
                     cfg.pasta_zip);
  }
  std::string referencia = dataReferencia(empresas.front().nome, anoAtual());

  // The data folder is where the dump used to be extracted: this part is the
  // one that makes it when it is missing.
  fs::create_directories(pastaCnpj, erro);
  if (erro) {
    throw erro::Erro(pastaCnpj.string() + ": não foi possível criar a pasta: " + erro.message());
  }
  // Temporary files of index builds go to the data folder's disk.
  sqlite::configuraBiblioteca();
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = sqlite3_mprintf("%s", fs::absolute(pastaCnpj).c_str());

  // Built under its work name and renamed when complete; removed on any
  // failure.
  arquivo_trabalho::ArquivoTrabalho parcial(arquivo_trabalho::parcial(caminhoDb.string()));
  int64_t qtdeEmpresas = 0;
  int64_t qtdeEstabelecimentos = 0;
  int64_t qtdeSocios = 0;
  {
    // One thread at a time uses the connection: this one for the code
    // tables, then the one that copies the large tables into it. Memory
    // stays bounded: 32 MiB of page cache for each of the five connections
    // while loading and copying, 16 MiB during the index builds, where each
    // connection's sorting threads keep at most that much in memory each.
    sqlite::Db db(parcial.caminho(), sqlite::Db::kPadrao | SQLITE_OPEN_NOMUTEX);
    db.exec(
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
        "PRAGMA temp_store=FILE; PRAGMA cache_size=-32768;");

    const std::pair<const char*, const char*> kCodigos[] = {
        {".CNAECSV", "cnae"},       {".MOTICSV", "motivo"},
        {".MUNICCSV", "municipio"}, {".NATJUCSV", "natureza_juridica"},
        {".PAISCSV", "pais"},       {".QUALSCSV", "qualificacao_socio"}};
    for (const auto& [sufixo, tabela] : kCodigos) {
      carregaTabelaCodigo(db, membros, sufixo, tabela);
    }

    // The large tables in their final layout, empty, with their indexes and
    // _referencia: each table comes whole from its work database.
    for (const char* tabela : {"empresas", "estabelecimento", "socios", "simples"}) {
      db.exec(esquema::cnpj().tabela(tabela));
    }
    for (const char* tabela : {"empresas", "estabelecimento", "socios", "simples"}) {
      for (const std::string& indice : esquema::cnpj().indices(tabela)) {
        db.exec(indice);
      }
    }
    db.exec(esquema::cnpj().tabela("_referencia"));

    // Each large kind is loaded into a work database of its own by a writer
    // thread of its own, the parsing threads shared, and indexed there; the
    // kinds load and index at the same time.
    auto trabalho = [&](const std::string& tabela) {
      return pastaCnpj / ("cnpj.db." + tabela + ".parcial");
    };
    arquivo_trabalho::ArquivoTrabalho trabalhoEmpresas(trabalho("empresas"));
    arquivo_trabalho::ArquivoTrabalho trabalhoEstabelecimentos(trabalho("estabelecimento"));
    arquivo_trabalho::ArquivoTrabalho trabalhoSociosOriginal(trabalho("socios_original"));
    arquivo_trabalho::ArquivoTrabalho trabalhoSocios(trabalho("socios"));
    arquivo_trabalho::ArquivoTrabalho trabalhoSimples(trabalho("simples"));
    std::vector<Tipo> tipos = tiposGrandes();
    Carga cargas[4];
    const arquivo_trabalho::ArquivoTrabalho* trabalhos[4] = {
        &trabalhoEmpresas, &trabalhoEstabelecimentos, &trabalhoSociosOriginal, &trabalhoSimples};
    const std::vector<Membro> arquivosDe[4] = {empresas, membrosTerminados(membros, ".ESTABELE"),
                                               membrosTerminados(membros, ".SOCIOCSV"),
                                               membrosSimples(membros)};
    std::size_t arquivos = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      Carga& c = cargas[i];
      c.tipo = std::move(tipos[i]);
      c.arquivos = arquivosDe[i];
      c.caminho = trabalhos[i]->caminho();
      c.primeiro = arquivos;
      arquivos += c.arquivos.size();
      for (std::size_t k = 0; k < c.arquivos.size(); ++k) {
        c.canais.push_back(std::make_unique<Canal>());
      }
    }

    std::unique_ptr<Leitura> leitura;
    Sinais sinais([&] { leitura->acorda(); });
    leitura = std::make_unique<Leitura>(
        std::vector<Carga*>{&cargas[0], &cargas[1], &cargas[2], &cargas[3]}, sinais.cancelada());
    std::vector<std::thread> threads;
    Junta junta{threads, sinais};
    auto lanca = [&](std::function<void()> f) {
      threads.emplace_back([&sinais, f = std::move(f)] {
        try {
          f();
        } catch (...) {
          sinais.falha(std::current_exception());
        }
      });
    };
    for (Carga& c : cargas) {
      lanca([&] { constroi(c, *leitura, sinais, trabalhoSocios.caminho(), cargas[1]); });
    }
    int n = std::min<int>(threadsDeLeitura(), static_cast<int>(std::max<std::size_t>(arquivos, 1)));
    for (int i = 0; i < n; ++i) {
      lanca([&] { leitura->trabalha(); });
    }
    lanca([&] {
      const Transferencias tabelas = {{"empresas", &trabalhoEmpresas},
                                      {"estabelecimento", &trabalhoEstabelecimentos},
                                      {"socios", &trabalhoSocios},
                                      {"simples", &trabalhoSimples}};
      transfereTabelas(db, tabelas, sinais);
      sinais.marca("transferidas");
    });

    for (const Carga& c : cargas) {
      for (std::size_t k = 0; k < c.arquivos.size(); ++k) {
        saida::mostra("carregando: arq=" + c.arquivos[k].rotulo);
        saida::mostra("lendo csv ...", saida::agora());
        sinais.espera(sinalArquivo(c.primeiro + k));
        saida::mostra("fim parcial...", saida::agora());
      }
    }

    mostraPassosFinais(sinais);
    for (auto& t : threads) {
      t.join();
    }
    saida::mostra("fim sqls...", saida::agora());

    qtdeEstabelecimentos = db.inteiroUnico("SELECT count(*) FROM estabelecimento");
    db.run("INSERT INTO _referencia (referencia, valor) VALUES (?1, ?2)", "CNPJ", referencia);
    db.run("INSERT INTO _referencia (referencia, valor) VALUES (?1, ?2)", "cnpj_qtde",
           std::to_string(qtdeEstabelecimentos));
    qtdeEmpresas = db.inteiroUnico("SELECT count(*) FROM empresas");
    qtdeSocios = db.inteiroUnico("SELECT count(*) FROM socios");
    // Each statement ran in its own transaction: nothing is left to commit.
  }
  parcial.renomeia(caminhoDb.string());
  // The loading and indexing connections are closed: parts 03 and 04 start
  // from what they leave.
  bases_sqlite::devolveMemoriaLivre();

  saida::mostra("--------------------");
  saida::mostra("Foi criado o arquivo " + caminhoDb.string() +
                ", com a base de dados no formato SQLITE.");
  saida::mostra("Qtde de empresas (matrizes):", qtdeEmpresas);
  saida::mostra("Qtde de estabelecimentos (matrizes e fiiais):", qtdeEstabelecimentos);
  saida::mostra("Qtde de sócios:", qtdeSocios);
  saida::mostra(saida::agora(), texto::concatena("FIM do script ", kModulo, "!!!"));
}

}  // namespace dados_cnpj_para_sqlite
