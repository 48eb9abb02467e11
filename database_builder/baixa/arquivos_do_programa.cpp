#include "baixa/arquivos_do_programa.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>

#include "baixa/dados_cnpj_baixa.hpp"

namespace fs = std::filesystem;

namespace dados_cnpj_baixa {

namespace {

// Ends of the names of the dump's members, as they come out of the archives.
const char* const kFinsDeMembros[] = {".CNAECSV",  ".MOTICSV",  ".MUNICCSV",
                                      ".NATJUCSV", ".PAISCSV",  ".QUALSCSV",
                                      ".EMPRECSV", ".ESTABELE", ".SOCIOCSV"};
const char* const kMeioDeMembroSimples = ".SIMPLES.CSV.";
// The databases that the parts build, their work names, and SQLite's files beside each.
const char* const kBases[] = {"cnpj.db", "vorsa.db", "vorsa_search.db", "cnpj_links_ete.db"};
const char* const kFinsDeTrabalho[] = {"", ".parcial"};
const char* const kBaseDeTrabalhoLinks = "cnpj_links_ete.db.tmp.db";
const char* const kFinsSqlite[] = {"", "-journal", "-wal", "-shm"};

// The entries of `pasta` that are not folders and pass `escolhe`, sorted.
template <class Escolhe>
std::vector<fs::path> arquivosDe(const fs::path& pasta, Escolhe escolhe) {
  std::vector<fs::path> r;
  std::error_code e;
  for (fs::directory_iterator it(pasta, e), fim; !e && it != fim; it.increment(e)) {
    if (!it->is_directory() && escolhe(it->path().filename().string())) {
      r.push_back(it->path());
    }
  }
  std::sort(r.begin(), r.end());
  return r;
}

// A file of the data folder that this program makes.
bool feitoPeloPrograma(const std::string& nome) {
  for (const char* fim : kFinsDeMembros) {
    if (nome.ends_with(fim)) {
      return true;
    }
  }
  if (nome.find(kMeioDeMembroSimples) != std::string::npos) {
    return true;
  }
  for (const char* sqlite : kFinsSqlite) {
    if (nome == std::string(kBaseDeTrabalhoLinks) + sqlite) {
      return true;
    }
    for (const char* base : kBases) {
      for (const char* trabalho : kFinsDeTrabalho) {
        if (nome == std::string(base) + trabalho + sqlite) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

std::vector<fs::path> arquivosDoPrograma(const fs::path& pastaCnpj, const fs::path& pastaZip) {
  std::vector<fs::path> dados = arquivosDe(pastaCnpj, feitoPeloPrograma);
  std::set<std::string> doDump;
  for (const std::string& n : nomesArquivos(false)) {
    doDump.insert(n);
    doDump.insert(n + ".part");
  }
  std::vector<fs::path> zips =
      arquivosDe(pastaZip, [&](const std::string& nome) { return doDump.count(nome) > 0; });
  dados.insert(dados.end(), zips.begin(), zips.end());
  return dados;
}

}  // namespace dados_cnpj_baixa
