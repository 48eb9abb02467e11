#pragma once
// Readers shared by the files of the chart binding; not part of its contract.
#include <optional>
#include <string>
#include <string_view>

namespace i2::interno {

// Decimal whole number as a scripting language's int() reads it: blanks
// around, an optional sign, digits with single underscores between them.
// nullopt with the error message in `erro` when the text is no such number.
std::optional<long long> leInteiro(std::string_view texto, std::string& erro);

// Floating-point number as float() reads it, independent of the locale;
// nullopt with the error message in `erro`.
std::optional<double> leDuplo(std::string_view texto, std::string& erro);

}  // namespace i2::interno
