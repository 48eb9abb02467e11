#pragma once
// The ini reader of the server's configuration files. It reads the form that
// the administrators know:
//   - "[secao]" headers, matched by exact name; keys matched without regard
//     to case; "chave = valor" or "chave: valor" (the first "=" or ":" splits),
//     key and value trimmed;
//   - whole-line comments beginning with "#" or ";" (no inline comments, so
//     "1/second ; 5/minute" stays whole);
//   - a line indented deeper than its key line continues the value, joined
//     with a line break (empty lines inside a value are kept, trailing ones
//     dropped);
//   - "%(outra)s" refers to another key of the section (or of [DEFAULT]),
//     "%%" is a literal percent sign; references are resolved when a value is
//     read;
//   - a UTF-8 byte-order mark at the start is skipped.
// Reading a second file over the first merges sections; its keys replace the
// same keys of the first. A key twice in the same section of one file, a
// section twice in one file, a line outside any section, a line that is no
// header, comment or key, or text that is not UTF-8 is an error.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorsa_config {

// Every failure of reading or of a typed read; the text says where.
class ErroIni : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Ini {
 public:
  // Reads ini text over the document; `origem` names it in error texts.
  void leTexto(std::string_view texto, const std::string& origem);
  // Reads a file over the document. Throws ErroIni when it cannot be read.
  void leArquivo(const std::string& caminho);

  bool temSecao(const std::string& secao) const;
  bool temChave(const std::string& secao, const std::string& chave) const;
  // Section names in the order they were first seen ([DEFAULT] excluded).
  std::vector<std::string> secoes() const;

  // Typed reads with a default for a missing key. The value is interpolated
  // first. Throws ErroIni for a missing section, a bad reference or a value
  // that does not read as its kind.
  std::string texto(const std::string& secao, const std::string& chave,
                    const std::string& padrao) const;
  // Like texto, but nullopt for a missing key.
  std::optional<std::string> textoOpcional(const std::string& secao,
                                           const std::string& chave) const;
  // Text with surrounding blanks removed.
  std::string textoAparado(const std::string& secao, const std::string& chave,
                           const std::string& padrao) const;
  // "1", "yes", "true", "on" / "0", "no", "false", "off", in any case.
  bool booleano(const std::string& secao, const std::string& chave, bool padrao) const;
  // Decimal integer: optional sign, digits with single "_" between them,
  // blanks around; "010" is ten.
  int64_t inteiro(const std::string& secao, const std::string& chave, int64_t padrao) const;
  // Decimal fraction, as "2.5", "1e3", "inf" or "nan", independent of locale.
  double numero(const std::string& secao, const std::string& chave, double padrao) const;

 private:
  // The lines of each key of each section as a file gave them.
  using LinhasLidas = std::map<std::string, std::map<std::string, std::vector<std::string>>>;
  // Merges what one file gave, its sections in the order read (`ordemLida`):
  // its keys replace the same keys of the document.
  void junta(LinhasLidas& lidos, const std::vector<std::string>& ordemLida);
  struct Secao {
    std::map<std::string, std::string> valores;  // lower-cased key -> raw value
  };
  const Secao& secao(const std::string& nome) const;
  std::optional<std::string> bruto(const std::string& secao, const std::string& chave) const;
  std::string interpola(const std::string& secao, const std::string& chave,
                        const std::string& valor, int profundidade) const;

  std::map<std::string, Secao> secoes_;
  std::vector<std::string> ordem_;
  Secao padrao_;  // [DEFAULT]
};

// The text readers behind the typed reads, also used for command-line values.
// They return nullopt when the text does not read as its kind.
std::optional<bool> leBooleano(std::string_view texto);
std::optional<int64_t> leInteiro(std::string_view texto);
std::optional<double> leNumero(std::string_view texto);

}  // namespace vorsa_config
