#pragma once
// gzip of answers: whether the client takes it, whether an answer is worth
// it, and the compression itself (zlib).
#include <optional>
#include <string>
#include <string_view>

namespace http {

// The Accept-Encoding header takes gzip: "gzip" (or "x-gzip") with a
// quality above 0, or "*" above 0 where gzip is not refused by name.
bool aceitaGzip(std::string_view acceptEncoding);

// Text-like content types (text/*, JSON, JavaScript, SVG, XML) of at least
// `kMinimoComprimir` bytes; images, archives and workbooks are already
// compressed.
constexpr size_t kMinimoComprimir = 1024;
bool valeComprimir(std::string_view tipo, size_t tamanho);

// The gzip stream of `dados`; nullopt when zlib fails.
std::optional<std::string> gzip(std::string_view dados);

}  // namespace http
