#pragma once
// Pure text functions that turn the address, telephone and e-mail fields of
// an establishment into comparable keys: two establishments share an EN_, TE_
// or EM_ node exactly when their keys are equal. Every function is
// thread-safe and never throws on odd input (invalid UTF-8 is replaced).
#include <string>
#include <string_view>
#include <unordered_map>

namespace normaliza_contatos {

// The 177 street and complement abbreviations, upper case, each mapped to its
// expansion (one or two words) or to the empty text (the word is dropped).
const std::unordered_map<std::string, std::string>& dicAbreviaturas();

// NFKD, keeps printable ASCII and the six ASCII white spaces, then turns every
// character that is not an ASCII letter, digit or "_" into a blank. A
// missing value is read as the empty text by the callers.
std::string soCaracteres(std::string_view texto);

// The normalised address (sorted words, then the numbers in text order), or
// the empty text when the address has no number or no word.
std::string normalizaEndereco(std::string_view endereco);

// Area code, a blank and the number, or a number of nine or more characters
// alone; the empty text for no usable telephone. `texto` is the area-code
// field and the number field joined with one blank.
std::string ajustaTelefone(std::string_view texto);

// Lower-case e-mail address without surrounding quotes and blanks, or the
// empty text when there is no "@".
std::string ajusta_email(std::string_view email);

}  // namespace normaliza_contatos
