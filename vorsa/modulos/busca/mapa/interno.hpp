#pragma once
// Helpers shared by the files of the address map.
#include <optional>
#include <string>
#include <string_view>

#include "modulos/busca/mapa/mapa.hpp"

namespace busca::mapa_interno {

// The text of a node field: a string as it stands, another scalar as its JSON
// text; nothing when the field is absent or null.
std::optional<std::string> campo(const json& no, const char* chave);
// The same, the empty text for nothing.
std::string campoOuVazio(const json& no, const char* chave);

// A finite number, given as a number or as a text holding one (blanks around
// it allowed).
std::optional<double> numeroDe(const json& v);

// The address without the trailing "/" (or several).
std::string semBarraFinal(std::string_view url);

}  // namespace busca::mapa_interno
