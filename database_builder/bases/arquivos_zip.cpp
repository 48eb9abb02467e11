/*
 * Lists the zip archives of a folder and words libzip's error codes.
 */
#include "bases/arquivos_zip.hpp"

#include <zip.h>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace arquivos_zip {

std::vector<fs::path> zipsDaPasta(const fs::path& pasta) {
  std::vector<fs::path> zips;
  std::error_code erro;
  // A folder that cannot be opened gives the end iterator at once; an error midway keeps the
  // entries found so far.
  for (fs::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro)) {
    if (it->path().filename().string().ends_with(".zip") && !it->is_directory()) {
      zips.push_back(it->path());
    }
  }
  std::sort(zips.begin(), zips.end());
  return zips;
}

std::string textoErroZip(int codigo) {
  zip_error_t e;
  zip_error_init_with_code(&e, codigo);
  std::string texto = zip_error_strerror(&e);
  // The text belongs to the error object, so it is copied before this frees it.
  zip_error_fini(&e);
  return texto;
}

}  // namespace arquivos_zip
