#pragma once
// Settings of the build tool, read once from vorsa_cria.ini before the menu
// and shared read-only by every part.
#include <string>

namespace configura {

struct Configuracao {
  std::string pasta_cnpj;         // [FOLDER] dados-publicos: data folder
  std::string pasta_zip;          // [FOLDER] dados-publicos-zip: zip folder
  bool bwebapp = false;           // [ETC] roda_como_webapp
  bool btesteDownload = false;    // [ETC] teste_download
  std::string url_dados_abertos;  // [ETC] url_dados_abertos
};

// The settings in force. Parts read them; the runner (and tests) set them.
const Configuracao& configuracao();
void define(Configuracao nova);

}  // namespace configura
