// PDF text through poppler, page after page, a line end between pages.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>
#include <mutex>

#include "comum/texto.hpp"
#include "leitores.hpp"

namespace busca::documentos {

std::string lePdf(const std::filesystem::path& caminho) {
  static std::once_flag silencio;
  // poppler's diagnostics about damaged files would go to standard error.
  std::call_once(silencio, [] {
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
  });
  std::string bytes = leArquivo(caminho);
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc) {
    throw ErroExtrator(caminho.string() + ": PDF ilegível");
  }
  if (doc->is_locked()) {
    throw ErroExtrator(caminho.string() + ": PDF protegido por senha");
  }
  std::string texto;
  const int paginas = doc->pages();
  for (int i = 0; i < paginas; ++i) {
    std::unique_ptr<poppler::page> p(doc->create_page(i));
    if (!p) {
      continue;
    }
    if (i > 0) {
      texto += '\n';
    }
    poppler::byte_array u = p->text().to_utf8();
    // poppler ends a page with a line end and a form feed.
    const std::string_view pagina =
        texto::aparaBrancosVista(std::string_view(u.data(), u.size()), "\f\n", texto::Pontas::fim);
    texto += pagina;
    if (texto.size() > kTamanhoMaximoDocumento) {
      throw ErroExtrator(caminho.string() + ": texto maior que " +
                         std::to_string(kTamanhoMaximoDocumento) + " bytes");
    }
  }
  return texto;
}

}  // namespace busca::documentos
