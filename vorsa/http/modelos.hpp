#pragma once
// Page templates (mustache) of a folder, re-read when the file changes.
// The JSON value becomes the template's data (objects, lists, texts,
// numbers as their JSON text, booleans; null is false).
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "http/tipos.hpp"

namespace http {

class Modelos {
 public:
  explicit Modelos(std::string pasta = "templates");
  Modelos(const Modelos&) = delete;
  Modelos& operator=(const Modelos&) = delete;

  const std::string& pasta() const { return pasta_; }
  // Renders <pasta>/<nome>. In a template whose data is an object, the
  // section {{#cabecalho}}Title{{/cabecalho}} stands for the shared head,
  // cabecalho.html, rendered with the same data and `titulo`. Throws
  // std::runtime_error when a template is missing or malformed. Safe to call
  // from any thread. {{raizEstatica}} is the versioned address prefix of the
  // static folder beside <pasta> (see estaticos.hpp), for the pages' links
  // to their styles, scripts and images. An empty text counts as false in
  // sections.
  std::string renderiza(const std::string& nome, const json& dados) const;

 private:
  // The text of <pasta>/<nome>, from the cache while the file is unchanged.
  std::string leModelo(const std::string& nome) const;
  std::string renderiza(const std::string& nome, const std::string& texto, const json& dados,
                        bool comCabecalho) const;

  struct Item {
    std::filesystem::file_time_type quando;
    std::string texto;
  };
  std::string pasta_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, Item> cache_;
};

// JSON text that is inert inside an HTML script element: "<", ">", "&", "'",
// U+2028 and U+2029 are written as \u escapes. With `Ascii::sim` every
// other non-ASCII character is escaped as well.
enum class Ascii { nao, sim };
std::string jsonSeguroEmScript(const json& valor, Ascii ascii = Ascii::nao);

}  // namespace http
