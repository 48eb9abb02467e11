#pragma once
// The language of a text, by cld2: a two-letter code ("pt", "en", "es").
#include <stdexcept>
#include <string>
#include <string_view>

namespace busca {

// A text in which no language can be sought: it has no letters.
struct ErroIdioma : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The answer when cld2 is not sure or knows no language for a text.
inline constexpr std::string_view kIdiomaPadrao = "pt";

// The language of UTF-8 text (ill-formed bytes are ignored). Throws
// ErroIdioma for a text without letters.
std::string detectaIdioma(std::string_view texto);

}  // namespace busca
