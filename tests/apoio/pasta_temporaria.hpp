#pragma once
// What the tests of the build tool, of the server and of the tools share:
// a fresh folder under the system's temporary folder, removed with its
// contents when the value goes out of scope, with helpers that write and
// read files inside it.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace apoio {

class PastaTemporaria {
 public:
  PastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "vorsa-teste-XXXXXX").string();
    if (!::mkdtemp(modelo.data())) {
      throw std::runtime_error("PastaTemporaria: mkdtemp falhou");
    }
    caminho_ = modelo;
  }
  ~PastaTemporaria() {
    std::error_code ec;
    std::filesystem::remove_all(caminho_, ec);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;

  const std::filesystem::path& caminho() const { return caminho_; }
  // The path of `nome` inside the folder (the file need not exist).
  std::string arquivo(const std::string& nome) const { return (caminho_ / nome).string(); }
  std::filesystem::path operator/(const std::string& nome) const { return caminho_ / nome; }

  // Writes `conteudo` to `relativo` inside the folder, making its folders,
  // and returns its path.
  std::filesystem::path escreve(const std::string& relativo, std::string_view conteudo) const {
    std::filesystem::path p = caminho_ / relativo;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    return p;
  }

  // The content of `relativo` inside the folder ("" when missing).
  std::string le(const std::string& relativo) const {
    std::ifstream f(caminho_ / relativo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path caminho_;
};

}  // namespace apoio
