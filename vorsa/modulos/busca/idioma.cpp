/*
 * Drops undecodable characters from a text, refuses one without letters, and asks cld2 for the
 * language of the rest, answering kIdiomaPadrao when cld2 is unsure.
 */
#include "idioma.hpp"

#include <cld2/internal/lang_script.h>
#include <cld2/public/compact_lang_det.h>

#include <climits>

#include "unicode.hpp"

namespace busca {

std::string detectaIdioma(std::string_view texto) {
  std::string limpo;
  bool temLetra = false;
  for (const unicode::CodePoint& cp : unicode::codePoints(texto)) {
    temLetra = temLetra || unicode::letra(cp.c);
    // cld2 gives up on input that is not well-formed UTF-8, so one bad byte left in would cost the
    // whole answer.
    if (cp.c != 0xFFFD) {
      limpo.append(texto.substr(cp.ini, cp.fim - cp.ini));
    }
  }
  if (!temLetra) {
    throw ErroIdioma("nenhum idioma detectado: o texto não tem letras");
  }
  if (limpo.size() > static_cast<std::size_t>(INT_MAX)) {
    limpo.resize(static_cast<std::size_t>(INT_MAX));
  }
  bool confiavel = false;
  int validos = 0;
  CLD2::Language l = CLD2::DetectLanguageCheckUTF8(limpo.data(), static_cast<int>(limpo.size()),
                                                   true, &confiavel, &validos);
  if (!confiavel || l == CLD2::UNKNOWN_LANGUAGE) {
    return std::string(kIdiomaPadrao);
  }
  return CLD2::LanguageCode(l);
}

}  // namespace busca
