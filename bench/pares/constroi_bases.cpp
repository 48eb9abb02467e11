// Builds the four databases of the build tool from a dump of zip files, as
// the runner does (part 02, then parts 03 and 04 at once), without the menu:
// every question is answered "y" (so a dump of other than 37 archives goes
// on). The parts' lines go to PASTA/mensagens.txt, each after the wall and
// CPU seconds since the start; it prints the wall and CPU seconds of each
// part. Then `compara_bases` compares the folder with one built by another
// version of the program.
//
//   constroi_bases DUMP PASTA [--so-02]   (PASTA must not hold the databases
//                                         yet; --so-02: part 02 alone)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "apoio/medicao.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite.hpp"
#include "configura/configura.hpp"
#include "links_ete/vorsa_cria_tabela_cnpj_links_ete.hpp"
#include "menu/partes_juntas.hpp"
#include "saida/saida.hpp"
#include "vorsa_db/vorsa_cria_tabela_vorsa_db.hpp"

namespace fs = std::filesystem;

namespace {

class Registro : public saida::Destino {
 public:
  explicit Registro(const fs::path& arquivo) : f_(arquivo) {}
  void mostra(const std::string& texto) override {
    char quando[64];
    std::snprintf(quando, sizeof quando, "%8.2f %8.2f | ", medicao::segundosDesde(inicio_),
                  medicao::segundosCpu());
    std::lock_guard<std::mutex> trava(m_);
    f_ << quando << texto << '\n';
  }
  std::string pergunta(const std::string& mensagem, bool) override {
    mostra("? " + mensagem);
    return "y";
  }

 private:
  std::mutex m_;
  std::ofstream f_;
  medicao::Relogio::time_point inicio_ = medicao::Relogio::now();
};

}  // namespace

int main(int argc, char** argv) {
  const bool so02 = argc == 4 && std::string(argv[3]) == "--so-02";
  if (argc != 3 && !so02) {
    std::fprintf(stderr, "uso: %s DUMP PASTA [--so-02]\n", argv[0]);
    return 2;
  }
  const fs::path pasta = argv[2];
  fs::create_directories(pasta);
  configura::Configuracao c;
  c.pasta_cnpj = pasta.string();
  c.pasta_zip = argv[1];
  configura::define(c);
  Registro registro(pasta / "mensagens.txt");
  saida::defineDestino(&registro);
  try {
    auto t0 = medicao::Relogio::now();
    double c0 = medicao::segundosCpu();
    dados_cnpj_para_sqlite::executa();
    std::printf("parte 02: %.1f s (%.1f s de CPU)\n", medicao::segundosDesde(t0),
                medicao::segundosCpu() - c0);
    std::fflush(stdout);
    if (so02) {
      return 0;
    }
    t0 = medicao::Relogio::now();
    c0 = medicao::segundosCpu();
    partes_juntas::executa(
        [] {
          vorsa_cria_tabela_vorsa_db::executa(
              {[](const std::string&) { return 1e15; }, [](const std::string&) {}});
        },
        {[] { vorsa_cria_tabela_cnpj_links_ete::executa(); }, {}, {}});
    std::printf("partes 03 e 04: %.1f s (%.1f s de CPU)\n", medicao::segundosDesde(t0),
                medicao::segundosCpu() - c0);
  } catch (const saida::Parada& p) {
    std::fprintf(stderr, "parou com estado %d (veja %s)\n", p.status,
                 (pasta / "mensagens.txt").c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Aconteceu um ERRO: %s\n", e.what());
    return 1;
  }
  saida::defineDestino(nullptr);
  return 0;
}
