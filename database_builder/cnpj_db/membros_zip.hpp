#pragma once
// The text files of the dump's archives as part 02 reads them: the member
// each archive holds, and a member read as it is decompressed.
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cnpj_db/leitor_csv.hpp"

namespace dados_cnpj_para_sqlite {

inline constexpr const char* kSemRegistros = "o arquivo não tem nenhum registro";

// One text file inside one archive.
struct Membro {
  std::string zip;  // path of the archive
  zip_uint64_t indice = 0;
  std::string nome;    // member name
  std::string rotulo;  // "<archive>/<member>", shown in messages
};

// Reads one member, decompressing as it goes.
class FonteZip : public leitor_csv::Fonte {
 public:
  explicit FonteZip(const Membro& m);
  ~FonteZip() override;
  FonteZip(const FonteZip&) = delete;
  FonteZip& operator=(const FonteZip&) = delete;

  size_t le(char* destino, size_t n) override;

 private:
  std::string rotulo_;
  zip_t* zip_ = nullptr;
  zip_file_t* arquivo_ = nullptr;
};

// The member of every archive, by name; a later archive's member replaces
// an earlier one of the same name. An archive of the dump holds exactly one
// member, and an empty one is refused before anything is written.
std::map<std::string, Membro> listaMembros(const std::vector<std::filesystem::path>& zips);

// The members whose names end with `fim`, in name order.
std::vector<Membro> membrosTerminados(const std::map<std::string, Membro>& membros,
                                      std::string_view fim);

// The members of the simplified tax regime (".SIMPLES.CSV." in the name).
std::vector<Membro> membrosSimples(const std::map<std::string, Membro>& membros);

// True when a zip member name may be used: no folder part, no "..", no
// absolute path, no drive letter.
bool nomeSeguro(std::string_view nome);

}  // namespace dados_cnpj_para_sqlite
