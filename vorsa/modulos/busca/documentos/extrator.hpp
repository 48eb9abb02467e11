#pragma once
// Document text: the text of a PDF, an office file (DOCX, PPTX, XLSX and the
// older DOC, XLS, PPT), an HTML page, a plain text or CSV file, or an image
// (JPEG, PNG, read by optical character recognition in Portuguese).
//
//   std::string t = busca::documentos::extraiTexto("relatorio.PDF");  // ISO-8859-1 bytes
//   std::string u = busca::documentos::extraiTexto(p, ".pdf", Codificacao::utf8);
//
// The older office kinds and images are read by Debian's programs (catdoc's
// `catdoc`, `xls2csv` and `catppt`; `tesseract` with its Portuguese data),
// started with an argument vector, never through a shell, within a time
// limit.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace busca::documentos {

// A missing or unreadable file, a kind that no reader takes, a damaged file.
struct ErroExtrator : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Codificacao { utf8, latin1 };

// The output encoding when the caller asks for none: every byte one
// character, characters outside ISO-8859-1 written as "?".
inline constexpr Codificacao kCodificacaoPadrao = Codificacao::latin1;

// Largest document file that is read, in bytes (and largest part of an
// office file once unpacked).
inline constexpr std::uintmax_t kTamanhoMaximoDocumento = 64ull * 1024 * 1024;

// The text of the document at `caminho`, as bytes in `saida`. `extensao`
// (".pdf") chooses the reader; empty means the file name's extension, upper
// and lower case alike. Text files are taken as UTF-8 when they are
// well-formed UTF-8 and as windows-1252 otherwise.
// Throws ErroExtrator.
std::string extraiTexto(const std::filesystem::path& caminho, std::string_view extensao = {},
                        Codificacao saida = kCodificacaoPadrao);

}  // namespace busca::documentos
