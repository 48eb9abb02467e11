#pragma once
// Check digits and small text operations on Brazilian identifiers: CPF (11
// digits, a person) and CNPJ (14 characters: 8-character root, 4-character
// order, 2 check digits; root and order are digits or, since July 2026,
// upper-case letters too). No state, no database; bad input gives ""
// instead of failing.
#include <string>
#include <string_view>

namespace util_cpf_cnpj {

// The CPF as 11 digits when its check digits are right, else "". Only the
// decimal digits of the text count; 3 to 10 digits are zero-filled on the
// left, and extra leading zeros beyond 11 digits are dropped.
std::string validar_cpf(std::string_view texto);

// The CNPJ as 14 characters when its check digits are right; for exactly 8
// characters, the CNPJ of that root's head office (order 0001 with computed
// digits); else "". The check digits come from each character's code minus
// 48 ("0" is 0, "A" is 17). A CNPJ or root with a letter is read as
// cnpjAlfanumerico reads it; one of digits alone from the decimal digits of
// the text, 3 to 13 digits zero-filled on the left and extra leading zeros
// beyond 14 dropped.
std::string validar_cnpj(std::string_view texto);

// The 14 characters of a CNPJ (12 digits or upper-case letters, then two
// digits) or the 8 of a root, with at least one letter among them, as the
// text holds them once ".", "/", "-" and blanks are removed; "" for any
// other text, digit-only CNPJs included.
std::string cnpjAlfanumerico(std::string_view texto);

// A 14-digit CNPJ written NN.NNN.NNN/NNNN-NN (shorter text, shorter pieces).
std::string cnpj_formatado(std::string_view cnpj);

// The company name without the CPF that the registry appends to the names of
// one-person firms: a name ending in 11 or more digits loses its last 11
// characters and is trimmed; any other name is returned unchanged.
std::string removeCPFFinal(std::string_view nome);

}  // namespace util_cpf_cnpj
