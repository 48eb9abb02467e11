/*
 * Finds the single text file inside each zip archive and streams its decompressed bytes through
 * libzip. listaMembros opens each archive to check it and records its member by name, and the
 * selection functions pick from that map by parts of the name. FonteZip later opens the archive
 * again from the recorded path and index, so the archives must stay in place until they are read.
 */
#include "cnpj_db/membros_zip.hpp"

#include <memory>

#include "bases/arquivos_zip.hpp"
#include "saida/erro.hpp"
#include "saida/saida.hpp"

namespace fs = std::filesystem;

namespace dados_cnpj_para_sqlite {

FonteZip::FonteZip(const Membro& m) : rotulo_(m.rotulo) {
  int codigo = 0;
  zip_ = zip_open(m.zip.c_str(), ZIP_RDONLY, &codigo);
  if (!zip_) {
    throw erro::Erro(m.zip + ": arquivo zip danificado: " + arquivos_zip::textoErroZip(codigo));
  }
  arquivo_ = zip_fopen_index(zip_, m.indice, 0);
  if (!arquivo_) {
    // The message belongs to the archive, so it is copied before zip_discard frees it. The discard
    // is done by hand because a constructor that throws never runs its destructor.
    std::string texto = zip_strerror(zip_);
    zip_discard(zip_);
    throw erro::Erro(rotulo_ + ": arquivo zip danificado: " + texto);
  }
}

FonteZip::~FonteZip() {
  // The member is closed before the archive it was opened from.
  zip_fclose(arquivo_);
  zip_discard(zip_);
}

size_t FonteZip::le(char* destino, size_t n) {
  zip_int64_t lidos = zip_fread(arquivo_, destino, n);
  // zip_fread gives a negative value on failure, tested before the cast would turn it into a huge
  // size. Its 0 at the end of the member is also the end mark of Fonte.
  if (lidos < 0) {
    throw erro::Erro(rotulo_ + ": arquivo zip danificado: " + zip_file_strerror(arquivo_));
  }
  return static_cast<size_t>(lidos);
}

std::map<std::string, Membro> listaMembros(const std::vector<fs::path>& zips) {
  std::map<std::string, Membro> membros;
  for (const fs::path& caminho : zips) {
    saida::mostra(saida::agora(), "descompactando " + caminho.string());
    int codigo = 0;
    zip_t* z = zip_open(caminho.c_str(), ZIP_RDONLY, &codigo);
    if (!z) {
      throw erro::Erro(caminho.string() +
                       ": arquivo zip danificado: " + arquivos_zip::textoErroZip(codigo));
    }
    // Releases the archive at the end of each turn and on every throw below.
    std::unique_ptr<zip_t, decltype(&zip_discard)> guarda(z, zip_discard);
    zip_int64_t n = zip_get_num_entries(z, 0);
    if (n == 0) {
      throw erro::Erro(caminho.string() + ": o arquivo zip não contém nenhum arquivo");
    }
    // Names are checked before the count, so an archive with several members and a refused name
    // fails with the message about the name.
    for (zip_int64_t i = 0; i < n; ++i) {
      const char* nome = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      if (!nome) {
        throw erro::Erro(caminho.string() + ": arquivo zip danificado: " + zip_strerror(z));
      }
      if (!nomeSeguro(nome)) {
        throw erro::Erro(caminho.string() + ": nome de arquivo inseguro no zip: " + nome);
      }
    }
    if (n > 1) {
      throw erro::Erro(caminho.string() + ": o arquivo zip contém " + std::to_string(n) +
                       " arquivos; deveria conter um só");
    }
    Membro m{caminho.string(), 0, zip_get_name(z, 0, ZIP_FL_ENC_GUESS), ""};
    m.rotulo = m.zip + "/" + m.nome;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, 0, 0, &st) != 0) {
      throw erro::Erro(caminho.string() + ": arquivo zip danificado: " + zip_strerror(z));
    }
    // The size counts only when libzip marks it as known; otherwise the member passes here.
    if ((st.valid & ZIP_STAT_SIZE) && st.size == 0) {
      throw erro::Erro(m.rotulo + ": " + kSemRegistros);
    }
    // The key is copied from m.nome before the assignment moves m's contents away.
    membros[m.nome] = std::move(m);
  }
  return membros;
}

std::vector<Membro> membrosTerminados(const std::map<std::string, Membro>& membros,
                                      std::string_view fim) {
  std::vector<Membro> r;
  for (const auto& [nome, m] : membros) {
    if (nome.ends_with(fim)) {
      r.push_back(m);
    }
  }
  return r;
}

std::vector<Membro> membrosSimples(const std::map<std::string, Membro>& membros) {
  std::vector<Membro> r;
  for (const auto& [nome, m] : membros) {
    if (nome.find(".SIMPLES.CSV.") != std::string::npos) {
      r.push_back(m);
    }
  }
  return r;
}

// Any slash or backslash is refused, and so is a letter followed by a colon, as in "C:x". Dots
// within a longer name, as in "a..b", are accepted.
bool nomeSeguro(std::string_view nome) {
  if (nome.empty() || nome == "." || nome == "..") {
    return false;
  }
  if (nome.find('/') != std::string_view::npos || nome.find('\\') != std::string_view::npos) {
    return false;
  }
  if (nome.size() >= 2 && nome[1] == ':' &&
      ((nome[0] >= 'A' && nome[0] <= 'Z') || (nome[0] >= 'a' && nome[0] <= 'z'))) {
    return false;
  }
  return true;
}

}  // namespace dados_cnpj_para_sqlite
