/*
 * Compares progress text with exact expected strings, with no transfer running. Tables of byte
 * counts and durations go through the two formatters, and a further table hands whole lists of
 * file states, with a total rate, to textoProgresso.
 */
#include "baixa/progresso.hpp"

#include <gtest/gtest.h>

namespace {

using dados_cnpj_baixa::SituacaoArquivo;
using Fase = SituacaoArquivo::Fase;

TEST(ProgressoDownload, SizesAndTimesAreWrittenTheBrazilianWay) {
  struct Caso {
    int64_t bytes;
    std::string texto;
  };
  // Units step by 1024, with one decimal up to MB and two from GB: 7800 MB / 1024 = 7.617, written
  // 7,62 GB.
  const Caso bytes[] = {{0, "0 B"},
                        {1023, "1023 B"},
                        {1024, "1,0 KB"},
                        {1536, "1,5 KB"},
                        {5 * 1024 * 1024 + 300 * 1024, "5,3 MB"},
                        {int64_t{7800} * 1024 * 1024, "7,62 GB"},
                        {int64_t{3} << 40, "3,00 TB"}};
  for (const Caso& c : bytes) {
    EXPECT_EQ(dados_cnpj_baixa::formataBytes(c.bytes), c.texto) << c.bytes;
  }
  struct Duracao {
    double segundos;
    std::string texto;
  };
  // Seconds are rounded before they are split, so 59.6 becomes 60 and reads 1min 00s. A negative
  // duration gives no text.
  const Duracao duracoes[] = {{0, "0s"},         {42.4, "42s"},        {59.6, "1min 00s"},
                              {185, "3min 05s"}, {3599.6, "1h 00min"}, {7620, "2h 07min"},
                              {-1, ""}};
  for (const Duracao& d : duracoes) {
    EXPECT_EQ(dados_cnpj_baixa::formataDuracao(d.segundos), d.texto) << d.segundos;
  }
}

TEST(ProgressoDownload, ShowsTheActiveFilesAndTheTotal) {
  const int64_t mb = 1024 * 1024;
  struct Caso {
    std::string nome;
    std::vector<SituacaoArquivo> arquivos;
    double taxaTotal;
    std::string texto;
  };
  // Files being fetched or checked get a line of their own. In the first case 1 + 30 + 60 + 0 = 91
  // of 200 MB is 45.5%, cut to 45%, and the 109 MB left take 36s at 3 MB/s. A size of -1 is
  // unknown: the total turns into a lower bound without percentage or time left.
  const Caso casos[] = {
      {"two active, one ready, one waiting",
       {{"Cnaes.zip", Fase::Pronto, mb, mb, 0},
        {"Empresas0.zip", Fase::Baixando, 30 * mb, 120 * mb, 2.0 * mb},
        {"Empresas1.zip", Fase::Verificando, 60 * mb, 60 * mb, 0},
        {"Empresas2.zip", Fase::Espera, 0, 19 * mb, 0}},
       3.0 * mb,
       "Empresas0.zip: 30,0 MB de 120,0 MB (25%) a 2,0 MB/s, faltam 45s\n"
       "Empresas1.zip: verificando o zip\n"
       "Total: 1 de 4 arquivos, 91,0 MB de 200,0 MB (45%) a 3,0 MB/s, faltam 36s"},
      {"a size unknown",
       {{"Socios0.zip", Fase::Baixando, 10 * mb, -1, 0.5 * mb},
        {"Socios1.zip", Fase::Espera, 0, 40 * mb, 0}},
       0.5 * mb,
       "Socios0.zip: 10,0 MB a 512,0 KB/s\n"
       "Total: 0 de 2 arquivos, 10,0 MB de ao menos 40,0 MB a 512,0 KB/s"},
      {"no rate yet",
       {{"Paises.zip", Fase::Baixando, 0, 2048, 0}},
       0,
       "Paises.zip: 0 B de 2,0 KB (0%)\nTotal: 0 de 1 arquivos, 0 B de 2,0 KB (0%)"},
      {"all done, one failed",
       {{"Cnaes.zip", Fase::Pronto, 100, 100, 0}, {"Motivos.zip", Fase::Falhou, 50, 100, 0}},
       0,
       "Total: 1 de 2 arquivos, 150 B de 200 B (75%)"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(dados_cnpj_baixa::textoProgresso(c.arquivos, c.taxaTotal), c.texto) << c.nome;
  }
}

}  // namespace
