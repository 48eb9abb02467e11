#pragma once
// Text helpers of the sample dump generator: the dump is latin-1, the sources
// are UTF-8, and every field is written in double quotes.

#include <string>
#include <string_view>

namespace gera_amostra {

// UTF-8 text to latin-1 bytes. Throws std::invalid_argument on malformed
// UTF-8 or on a character outside latin-1.
std::string paraLatin1(std::string_view utf8);

// Appends one field in double quotes, a quote inside doubled ("" escaping).
void acrescentaCampo(std::string& linha, std::string_view valor);

}  // namespace gera_amostra
