#pragma once
// Decoding of request bodies and query strings: urlencoded pairs, multipart
// form data and JSON text, with the bounds a public server needs (nesting,
// memory, NUL bytes, UTF-8).
#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "comum/json_limitado.hpp"
#include "http/tipos.hpp"

namespace http {

// Most levels of nesting that JSON text from a request may have.
inline constexpr std::size_t kProfundidadeMaximaJson = 512;

// A request refused while its content is decoded, with the answer to send;
// the request dispatcher (Aplicacao::executa) answers it.
class CorpoRecusado : public std::runtime_error {
 public:
  explicit CorpoRecusado(Resposta resposta)
      : std::runtime_error(resposta.corpo), resposta_(std::move(resposta)) {}
  const Resposta& resposta() const { return resposta_; }

 private:
  Resposta resposta_;
};

// The most memory that decoding JSON text of `bytes` bytes and this measure
// takes, with one writing of it back as text.
std::size_t custoDecodificacao(std::size_t bytes, const json_limitado::Medida& medida);

// Decodes JSON text that came with `req` (its body or a form field):
// nullopt when the text is not exactly one JSON value (malformed, a NUL byte
// anywhere, bytes after the value). Throws CorpoRecusado, before decoding
// anything: 400 "JSON com mais de 512 níveis de aninhamento" when it nests
// deeper than kProfundidadeMaximaJson; and when the request carries a
// memory budget, 413 when decoding would take more than the client's address
// may ever hold of it, 503 (with Retry-After) when the budget stays short
// until the request's deadline or the client leaves. The memory reserved is held until the
// request (and every copy of it) is gone.
std::optional<json> leJson(const Requisicao& req, std::string_view texto);

// True for UTF-8 text without NUL bytes: what an id or a name from a
// request must be before it reaches a database or a JSON answer.
bool textoAceito(std::string_view texto);

// Parses "a=1&b=2" (urlencoded); pieces without "=" get an empty value.
std::multimap<std::string, std::string> leUrlencoded(std::string_view texto);

// Most fields (or parts) of a form body.
inline constexpr std::size_t kMaximoCamposFormulario = 1000;
// Longest multipart boundary (RFC 2046).
inline constexpr std::size_t kTamanhoMaximoBoundary = 70;

// Fills req.form and req.arquivos from req.corpo when the content type is
// urlencoded or multipart, in time linear in the body, and then empties
// req.corpo (its memory given back); a body of another type stays as it
// is. Throws CorpoRecusado (req.corpo kept):
// 400 (corpoMalFormado) for a malformed multipart body or a boundary that is
// missing or longer than kTamanhoMaximoBoundary, 413 for more than
// kMaximoCamposFormulario fields, 503 once the request's deadline has passed
// or its client has left.
void leFormulario(Requisicao& req);

}  // namespace http
