#pragma once
// Page templates (mustache) of a folder, re-read when the file changes.
// The JSON value becomes the template's data (objects, lists, texts,
// numbers as their JSON text, booleans; null is false).
#include <string>

#include "http/tipos.hpp"

namespace http {

void definePastaModelos(std::string pasta);
const std::string& pastaModelos();
// Renders templates/<nome>. In a template whose data is an object, the
// section {{#cabecalho}}Title{{/cabecalho}} stands for the shared head,
// templates/cabecalho.html, rendered with the same data and `titulo`.
// Throws std::runtime_error when a template is missing or malformed.
std::string renderizaModelo(const std::string& nome, const json& dados);

}  // namespace http
