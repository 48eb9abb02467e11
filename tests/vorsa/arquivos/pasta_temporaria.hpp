#pragma once
// A fresh folder under the system's temporary folder, removed with its
// content when the value goes out of scope.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace teste {

class PastaTemporaria {
 public:
  PastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "vorsa-teste-XXXXXX").string();
    char* p = ::mkdtemp(modelo.data());
    caminho_ = p ? std::filesystem::path(p) : std::filesystem::path();
  }
  ~PastaTemporaria() {
    std::error_code ec;
    std::filesystem::remove_all(caminho_, ec);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;

  const std::filesystem::path& caminho() const { return caminho_; }

  // Writes `conteudo` to `relativo` inside the folder, making its folders.
  std::filesystem::path escreve(const std::string& relativo, std::string_view conteudo) const {
    std::filesystem::path p = caminho_ / relativo;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    return p;
  }

  std::string le(const std::string& relativo) const {
    std::ifstream f(caminho_ / relativo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path caminho_;
};

}  // namespace teste
