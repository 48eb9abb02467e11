#pragma once
// Streaming reader of the registry's text files: latin-1 in, UTF-8 out, ";"
// between fields, double-quote quoting ("" is a quote inside a quoted field,
// a quoted field may hold line breaks), records ended by LF, CRLF or CR,
// blank lines skipped. Memory stays bounded by the block size whatever the
// size of the file.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "saida/erro.hpp"

namespace leitor_csv {

// A failure of the text: "<file>: registro <n>: <what>".
class ErroCsv : public erro::Erro {
 public:
  using erro::Erro::Erro;
};

// Where the bytes come from. le() fills up to `n` bytes and gives how many;
// 0 means the end. It throws on a read error.
class Fonte {
 public:
  virtual ~Fonte() = default;
  virtual size_t le(char* destino, size_t n) = 0;
};

// A whole in-memory text (tests, small files).
class FonteTexto : public Fonte {
 public:
  explicit FonteTexto(std::string texto) : texto_(std::move(texto)) {}
  size_t le(char* destino, size_t n) override;

 private:
  std::string texto_;
  size_t pos_ = 0;
};

// Rows of one file, every row with the same number of fields.
struct Bloco {
  std::string dados;  // the UTF-8 text of every field, one after the other
  std::vector<uint32_t>
      fins;           // end of each field in `dados`; a field begins where the previous ends
  size_t campos = 0;  // fields per row
  size_t linhas = 0;
  int64_t primeiroRegistro = 0;  // record number (from 1) of the first row

  std::string_view campo(size_t linha, size_t coluna) const {
    size_t k = linha * campos + coluna;
    size_t ini = k == 0 ? 0 : fins[k - 1];
    return std::string_view(dados).substr(ini, fins[k] - ini);
  }
};

class Leitor {
 public:
  // `nome` names the file in error messages; every record must have `campos` fields.
  Leitor(Fonte& fonte, std::string nome, size_t campos);
  // Fills `bloco` with the next rows (about `maxBytes` of text at most, always
  // whole records); false when the file has no rows left. Throws ErroCsv on a
  // record with another number of fields or an unclosed quote at the end.
  bool proximo(Bloco& bloco, size_t maxBytes = size_t{4} << 20);
  int64_t registros() const { return registro_; }

 private:
  bool recarrega();
  void fechaCampo(Bloco& b);
  void fechaRegistro(Bloco& b);

  Fonte& fonte_;
  std::string nome_;
  size_t campos_;
  std::vector<char> buf_;
  size_t pos_ = 0;
  size_t tam_ = 0;
  bool fimFonte_ = false;
  int64_t registro_ = 0;
  // Parser state between calls.
  enum class Estado { InicioRegistro, InicioCampo, SemAspas, Aspas, AspasFim };
  Estado estado_ = Estado::InicioRegistro;
  size_t camposNoRegistro_ = 0;
};

}  // namespace leitor_csv
