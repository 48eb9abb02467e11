#pragma once
// A temporary folder removed with its contents at the end of the test, and a
// helper that writes a file inside it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class PastaTeste {
 public:
  PastaTeste() {
    std::string modelo = (std::filesystem::temp_directory_path() / "vorsa_inicio_XXXXXX").string();
    if (!mkdtemp(modelo.data())) {
      throw std::runtime_error("mkdtemp falhou");
    }
    caminho_ = modelo;
  }
  ~PastaTeste() {
    std::error_code ec;
    std::filesystem::remove_all(caminho_, ec);
  }
  PastaTeste(const PastaTeste&) = delete;
  PastaTeste& operator=(const PastaTeste&) = delete;

  const std::filesystem::path& caminho() const { return caminho_; }
  std::string operator/(const std::string& nome) const { return (caminho_ / nome).string(); }
  // Writes `conteudo` to `nome` inside the folder and returns its path.
  std::string escreve(const std::string& nome, const std::string& conteudo) const {
    std::filesystem::path p = caminho_ / nome;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << conteudo;
    return p.string();
  }

 private:
  std::filesystem::path caminho_;
};
