/*
 * Converts a JSON tree recursively into mustache data, then renders a template read from the
 * source tree, so tests see the current template text without an installation step. A missing or
 * malformed template raises an exception instead of giving empty output.
 */
#pragma once
// Renders a template of vorsa/templates with JSON data through mustache, as
// the server does (texts escaped, numbers as their JSON text, null false).
#include <fstream>
#include <kainjow/mustache.hpp>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

namespace modelo_teste {

using json = nlohmann::ordered_json;
using kainjow::mustache::data;

inline data paraDados(const json& v) {
  if (v.is_object()) {
    data d{data::type::object};
    for (const auto& [k, x] : v.items()) {
      d.set(k, paraDados(x));
    }
    return d;
  }
  if (v.is_array()) {
    data d{data::type::list};
    for (const auto& x : v) {
      d.push_back(paraDados(x));
    }
    return d;
  }
  if (v.is_string()) {
    return data(v.get<std::string>());
  }
  if (v.is_boolean()) {
    return data(v.get<bool>() ? data::type::bool_true : data::type::bool_false);
  }
  // Null must be caught before the dump below, which would print the word "null"; as false, it
  // skips a section and renders an inverted one.
  if (v.is_null()) {
    return data(data::type::bool_false);
  }
  return data(v.dump());
}

inline std::string renderiza(const std::string& nome, const json& dados) {
  std::ifstream f(std::string(VORSA_SOURCE_DIR) + "/vorsa/templates/" + nome);
  if (!f) {
    throw std::runtime_error("modelo ausente: " + nome);
  }
  std::stringstream ss;
  ss << f.rdbuf();
  kainjow::mustache::mustache m(ss.str());
  // The parser records syntax errors instead of throwing, so they have to be asked for before
  // rendering.
  if (!m.is_valid()) {
    throw std::runtime_error("modelo inválido: " + m.error_message());
  }
  return m.render(paraDados(dados));
}

}  // namespace modelo_teste
