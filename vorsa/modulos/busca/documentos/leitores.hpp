#pragma once
// The readers behind extraiTexto, one per kind of document; each answers
// UTF-8 text and throws ErroExtrator.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "extrator.hpp"

namespace busca::documentos {

std::string lePdf(const std::filesystem::path& caminho);
std::string leDocx(const std::filesystem::path& caminho);
std::string lePptx(const std::filesystem::path& caminho);
std::string leXlsx(const std::filesystem::path& caminho);
// `catdoc`, `xls2csv`, `catppt` and `tesseract`.
std::string leDoc(const std::filesystem::path& caminho);
std::string leXls(const std::filesystem::path& caminho);
std::string lePpt(const std::filesystem::path& caminho);
std::string leImagem(const std::filesystem::path& caminho);

// Throws ErroExtrator when the file is missing, not a regular file or larger
// than kTamanhoMaximoDocumento bytes; answers its size.
std::uintmax_t verificaArquivo(const std::filesystem::path& caminho);
// The whole file, after verificaArquivo.
std::string leArquivo(const std::filesystem::path& caminho);

struct SaidaPrograma {
  int status = -1;  // exit status; -1 when the program did not exit by itself
  std::string saida;
  std::string erros;  // the start of what it wrote to standard error
};

// Starts `argv[0]` (searched in PATH) with the arguments as they are,
// standard input empty, and collects its output. Throws ErroExtrator when it
// cannot start, outlives `limite` (it is then killed) or writes more than
// `maxSaida` bytes.
SaidaPrograma executa(const std::vector<std::string>& argv, std::chrono::milliseconds limite,
                      std::size_t maxSaida);

}  // namespace busca::documentos
