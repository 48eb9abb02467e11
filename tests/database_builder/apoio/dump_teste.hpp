#pragma once
// A small dump of 37 archives for the tests of part 02: the real rows of the
// shared sample (members renamed to the registry's long names), a few rows
// that show the edge cases, and in each numbered archive without them one
// company of its own (every archive of a dump holds at least one record).
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>

#include "apoio/apoio.hpp"

namespace dump_teste {

// The first member of one of the real sample archives (tests/fixtures/amostra_real).
inline std::string amostra(const std::string& arquivo) {
  std::string caminho = std::string(VORSA_FIXTURES_DIR) + "/amostra_real/" + arquivo;
  int erro = 0;
  zip_t* z = zip_open(caminho.c_str(), ZIP_RDONLY, &erro);
  if (!z) {
    throw std::runtime_error("amostra: " + caminho);
  }
  zip_stat_t st;
  zip_stat_index(z, 0, 0, &st);
  std::string dados(st.size, '\0');
  zip_file_t* f = zip_fopen_index(z, 0, 0);
  zip_fread(f, dados.data(), st.size);
  zip_fclose(f);
  zip_discard(z);
  return dados;
}

// The numbered archives from 2 to 9 hold one company each: the root
// "2000000<k>", its head office and one partner.
constexpr int kPrimeiroPreenchimento = 2;
constexpr int kUltimoPreenchimento = 9;

inline std::string raizPreenchimento(int k) { return "2000000" + std::to_string(k); }

inline std::string empresaPreenchimento(int k) {
  return "\"" + raizPreenchimento(k) + "\";\"COMPANHIA " + std::to_string(k) +
         " LTDA\";\"2062\";\"49\";\"100,00\";\"01\";\"\"\n";
}

inline std::string estabelecimentoPreenchimento(int k) {
  return "\"" + raizPreenchimento(k) +
         "\";\"0001\";\"00\";\"1\";\"\";\"02\";\"20200101\";\"00\";\"\";\"\";\"20200101\";"
         "\"6204000\";\"\";\"RUA\";\"DAS PALMEIRAS\";\"" +
         std::to_string(k) +
         "\";\"\";\"CENTRO\";\"70000000\";\"DF\";\"9701\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
         "\"\";\"\"\n";
}

inline std::string socioPreenchimento(int k) {
  return "\"" + raizPreenchimento(k) + "\";\"2\";\"PESSOA " + std::to_string(k) + "\";\"***20000" +
         std::to_string(k) + "**\";\"49\";\"20200101\";\"\";\"***000000**\";\"\";\"00\";\"4\"\n";
}

// Member text of each archive (by archive name).
inline std::map<std::string, std::string> conteudoPadrao() {
  std::map<std::string, std::string> c;
  for (int k = kPrimeiroPreenchimento; k <= kUltimoPreenchimento; ++k) {
    c["Empresas" + std::to_string(k) + ".zip"] = empresaPreenchimento(k);
    c["Estabelecimentos" + std::to_string(k) + ".zip"] = estabelecimentoPreenchimento(k);
    c["Socios" + std::to_string(k) + ".zip"] = socioPreenchimento(k);
  }
  c["Cnaes.zip"] = amostra("Cnaes.zip");
  c["Motivos.zip"] = amostra("Motivos.zip");
  c["Municipios.zip"] = amostra("Municipios.zip");
  c["Naturezas.zip"] = amostra("Naturezas.zip") + "\"2062\";\"\"\n";
  c["Paises.zip"] = amostra("Paises.zip");
  c["Qualificacoes.zip"] = amostra("Qualificacoes.zip");
  c["Simples.zip"] = amostra("Simples.zip");
  c["Empresas0.zip"] =
      amostra("Empresas0.zip") +
      "\"33683111\";\"SERVI\xc7O FEDERAL\";\"2011\";\"16\";\"1000,50\";\"01\";\"\"\n";
  c["Empresas1.zip"] = "\"11111111\";\"SEM MATRIZ LTDA\";\"2062\";\"49\";\"\";\"01\";\"\"\n";
  c["Estabelecimentos0.zip"] =
      amostra("Estabelecimentos0.zip") +
      "\"33683111\";\"0001\";\"05\";\"1\";\"\";\"02\";\"20050101\";\"00\";\"\";\"\";\"19670630\";"
      "\"6204000\";\"\";\"AVENIDA\";\"L2 SGAN\";\"601\";\"\";\"ASA NORTE\";\"70836900\";\"DF\";"
      "\"9701\";\"61\";\"20212000\";\"\";\"\";\"\";\"\";\"x@serpro.gov.br\";\"\";\"\"\n";
  c["Estabelecimentos1.zip"] =
      "\"11111111\";\"0002\";\"63\";\"2\";\"FILIAL\";\"02\";\"20050101\";\"00\";\"\";\"\";"
      "\"20000101\";"
      "\"6204000\";\"\";\"RUA\";\"A\";\"1\";\"\";\"B\";\"70000000\";\"DF\";"
      "\"9701\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\"\n";
  c["Socios0.zip"] = amostra("Socios0.zip");
  c["Socios1.zip"] =
      "\"11111111\";\"2\";\"ORFAO\";\"***111111**\";\"49\";\"20200101\";\"\";"
      "\"***000000**\";\"\";\"00\";\"5\"\n";
  return c;
}

// The member name of each archive, in the registry's long form.
inline std::string nomeMembro(const std::string& arquivo, const std::string& data) {
  std::string base = arquivo.substr(0, arquivo.size() - 4);
  std::string digito = base.substr(base.size() - 1);
  auto comeca = [&](const char* p) { return base.rfind(p, 0) == 0; };
  if (comeca("Empresas")) {
    return "K3241.K03200Y" + digito + "." + data + ".EMPRECSV";
  }
  if (comeca("Estabelecimentos")) {
    return "K3241.K03200Y" + digito + "." + data + ".ESTABELE";
  }
  if (comeca("Socios")) {
    return "K3241.K03200Y" + digito + "." + data + ".SOCIOCSV";
  }
  if (base == "Simples") {
    return "F.K03200$W.SIMPLES.CSV." + data;
  }
  static const std::map<std::string, std::string> kSufixos = {
      {"Cnaes", ".CNAECSV"},      {"Motivos", ".MOTICSV"}, {"Municipios", ".MUNICCSV"},
      {"Naturezas", ".NATJUCSV"}, {"Paises", ".PAISCSV"},  {"Qualificacoes", ".QUALSCSV"}};
  return "F.K03200$Z." + data + kSufixos.at(base);
}

inline std::vector<std::string> nomesArquivos() {
  std::vector<std::string> n = {"Cnaes.zip",     "Motivos.zip", "Municipios.zip",
                                "Naturezas.zip", "Paises.zip",  "Qualificacoes.zip",
                                "Simples.zip"};
  for (const char* k : {"Empresas", "Estabelecimentos", "Socios"}) {
    for (int i = 0; i < 10; ++i) {
      n.push_back(k + std::to_string(i) + ".zip");
    }
  }
  return n;
}

// Writes the 37 archives of `conteudo` into `pastaZip`; `data` is the date
// piece of the member names.
inline void escreve(const std::filesystem::path& pastaZip,
                    const std::map<std::string, std::string>& conteudo = conteudoPadrao(),
                    const std::string& data = "D30610") {
  std::filesystem::create_directories(pastaZip);
  for (const std::string& arquivo : nomesArquivos()) {
    apoio::criaZip(pastaZip / arquivo, {{nomeMembro(arquivo, data), conteudo.at(arquivo)}});
  }
}

}  // namespace dump_teste
