// What the part refuses to start from.
#include <string>
#include <system_error>

#include "bases/arquivos_zip.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite/interno.hpp"
#include "saida/saida.hpp"

namespace fs = std::filesystem;

namespace dados_cnpj_para_sqlite {

namespace {

// The question below spells this number out as text, so a change here must be made there too.
constexpr std::size_t kArquivosEsperados = 37;

}  // namespace

// Runs in executa before any folder or work database is created, so stopping here leaves nothing
// to clean up; the returned paths are what listaMembros then reads.
std::vector<fs::path> confereEntrada(const configura::Configuracao& cfg,
                                     const fs::path& caminhoDb) {
  // Passing an error code keeps exists from throwing; a check that fails counts as no file.
  std::error_code erro;
  if (fs::exists(caminhoDb, erro)) {
    saida::pergunta("O arquivo " + caminhoDb.string() +
                    " já existe. Apague-o primeiro e rode este script novamente. Pressione "
                    "Enter ou OK.");
    saida::para(0);
  }

  std::vector<fs::path> zips = arquivos_zip::zipsDaPasta(cfg.pasta_zip);
  // More archives ask as well as fewer: 36 and 38 both reach the question.
  if (zips.size() != kArquivosEsperados) {
    std::string r = saida::pergunta(
        "A pasta " + cfg.pasta_zip + " deveria conter 37 arquivos zip, mas tem " +
        std::to_string(zips.size()) +
        ". É recomendável prosseguir apenas com todos os arquivos, senão a base ficará "
        "incompleta. Deseja prosseguir assim mesmo? (y/n) ");
    // Anything but a single y or Y, an empty answer included, ends the run with status 0.
    if (r != "y" && r != "Y") {
      saida::mostra(
          "Para baixar os arquivos, use um gerenciador de downloads, ou rode este programa com a "
          "opção \"01-Baixar arquivos do site da RFB\".");
      saida::mostra("Parando...");
      saida::para(0);
    }
  }

  return zips;
}

}  // namespace dados_cnpj_para_sqlite
