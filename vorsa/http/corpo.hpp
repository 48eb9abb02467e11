#pragma once
// Decoding of request bodies and query strings: urlencoded pairs and
// multipart form data.
#include <map>
#include <string>
#include <string_view>

#include "http/tipos.hpp"

namespace http {

// Parses "a=1&b=2" (urlencoded); pieces without "=" get an empty value.
std::multimap<std::string, std::string> leUrlencoded(std::string_view texto);

// Fills req.form and req.arquivos from req.corpo when the content type is
// urlencoded or multipart. Throws std::runtime_error for a malformed
// multipart body.
void leFormulario(Requisicao& req);

}  // namespace http
