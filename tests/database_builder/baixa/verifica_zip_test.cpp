/*
 * Writes sound and damaged archives to a temporary folder and checks what verificaZip returns: an
 * empty string for a sound one, otherwise text starting with the member's name or with the message
 * that the file does not open.
 */
#include "baixa/verifica_zip.hpp"

#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "apoio/servidor_arquivos.hpp"

namespace {

TEST(VerificaZip, OnlyAWholeArchiveWithSoundMembersPasses) {
  const std::string texto(20000, 'a');
  const std::string armazenado =
      apoio::zipEmBytes({{"F.K03200$Z.D60110.CNAECSV", texto}, {"b.txt", "segundo"}}, true);
  const std::string comprimido = apoio::zipEmBytes({{"K3241.K03200Y0.D60110.EMPRECSV", texto}});
  std::string crcErrado = armazenado;
  // Changes a byte inside the stored data, so the archive still opens and only that member's CRC
  // fails.
  crcErrado[crcErrado.find("aaaa") + 10] = 'b';
  struct Caso {
    std::string nome;
    std::string bytes;
    std::string erro;  // the start of the outcome; "" passes
  };
  const Caso casos[] = {
      {"stored members", armazenado, ""},
      {"compressed member", comprimido, ""},
      {"a member's byte changed", crcErrado, "F.K03200$Z.D60110.CNAECSV: "},
      {"cut before the directory", armazenado.substr(0, armazenado.size() / 2),
       "não abre como zip: "},
      {"cut inside the directory's end", armazenado.substr(0, armazenado.size() - 5),
       "não abre como zip: "},
      {"an HTML page", "<html><body>Acesso negado</body></html>", "não abre como zip: "},
      {"empty", "", "não abre como zip: "},
  };
  apoio::PastaTemporaria pasta;
  for (const Caso& c : casos) {
    apoio::escreve(pasta / "a.zip", c.bytes);
    std::string r = dados_cnpj_baixa::verificaZip(pasta / "a.zip");
    // Success needs an exact comparison, because rfind with an empty prefix returns 0 for any
    // text.
    if (c.erro.empty()) {
      EXPECT_EQ(r, "") << c.nome;
    } else {
      EXPECT_EQ(r.rfind(c.erro, 0), 0u) << c.nome << ": " << r;
    }
  }
  // A missing file is reported like one that is no zip.
  EXPECT_EQ(dados_cnpj_baixa::verificaZip(pasta / "nao_existe.zip").rfind("não abre como zip: ", 0),
            0u);
}

}  // namespace
