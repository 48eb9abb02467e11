/*
 * Opens an archive read-only with libzip's consistency check, then decompresses each member in
 * turn into one scratch buffer whose contents are thrown away. The first failure ends the check
 * and its text is returned, so a later member is reached only when those before it read whole.
 */
#include "baixa/verifica_zip.hpp"

#include <zip.h>

#include <memory>
#include <vector>

#include "bases/arquivos_zip.hpp"

namespace dados_cnpj_baixa {

std::string verificaZip(const std::filesystem::path& caminho) {
  int codigo = 0;
  zip_t* z = zip_open(caminho.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &codigo);
  if (!z) {
    return "não abre como zip: " + arquivos_zip::textoErroZip(codigo);
  }
  std::unique_ptr<zip_t, decltype(&zip_discard)> arquivo(z, zip_discard);
  zip_int64_t n = zip_get_num_entries(z, 0);
  // An archive without entries can open without error, so it is turned down here.
  if (n <= 0) {
    return "zip sem arquivos";
  }
  std::vector<char> bloco(1 << 16);
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, i, 0, &st) != 0) {
      return "membro " + std::to_string(i) + ": " + zip_strerror(z);
    }
    std::string nome = (st.valid & ZIP_STAT_NAME) ? st.name : std::to_string(i);
    zip_file_t* f = zip_fopen_index(z, i, 0);
    if (!f) {
      return nome + ": " + zip_strerror(z);
    }
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> membro(f, zip_fclose);
    zip_uint64_t lidos = 0;
    while (true) {
      // libzip compares the CRC when a read reaches the end of the member, so the loop has to go
      // on until 0.
      zip_int64_t k = zip_fread(f, bloco.data(), bloco.size());
      if (k < 0) {
        return nome + ": " + zip_file_strerror(f);
      }
      if (k == 0) {
        break;
      }
      lidos += static_cast<zip_uint64_t>(k);
    }
    if ((st.valid & ZIP_STAT_SIZE) && lidos != st.size) {
      return nome + ": lidos " + std::to_string(lidos) + " de " + std::to_string(st.size) +
             " bytes";
    }
  }
  return "";
}

}  // namespace dados_cnpj_baixa
