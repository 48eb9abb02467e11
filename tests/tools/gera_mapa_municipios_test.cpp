// The map's centroid table: every municipality a dump names finds its entry,
// the committed file is what the tool writes today, names join on the SIAFI
// code, and bad input is refused with the line that is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "gera_amostra.hpp"
#include "leitor_dump.hpp"
#include "mapa_municipios.hpp"
#include "tabelas.hpp"

namespace fs = std::filesystem;
using gera_mapa_municipios::geraTabela;

namespace {

// VORSA_SOURCE_DIR has to be defined by the build. Paths hang off it, so the tests don't depend on
// the working directory.
const fs::path kFonte = VORSA_SOURCE_DIR;

// Binary mode keeps line endings untouched, which the byte-for-byte comparison of the committed
// table needs. A file that can't be opened gives an empty string, not an error.
std::string leArquivo(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Latin-1 bytes equal their code points, so each byte from 0x80 up becomes exactly two UTF-8
// bytes: 0xCD (Í) gives 0xC3 0x8D. The loop variable must be unsigned, or a signed char would make
// those bytes negative and pass them through as ASCII.
std::string latin1ParaUtf8(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c < 0x80) {
      r.push_back(static_cast<char>(c));
    } else {
      r.push_back(static_cast<char>(0xC0 | (c >> 6)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return r;
}

// The records of one member of a dump generated from `modelo`.
std::vector<std::vector<std::string>> registros(const gera_amostra::Modelo& modelo,
                                                gera_amostra::Tipo tipo, int parte = -1) {
  std::string texto;
  // The member arrives in pieces through the callback, so they are joined before parsing. A tipo
  // and parte that match no member leave the text empty.
  for (const auto& a : gera_amostra::arquivosDoMes(gera_amostra::DataReferencia{})) {
    if (a.tipo == tipo && a.parte == parte) {
      gera_amostra::produzMembro(modelo, a, [&](std::string_view b) { texto.append(b); });
    }
  }
  leitor::Leitura l = leitor::leRegistros(texto);
  if (!l.erro.empty()) {
    throw std::runtime_error(l.erro);
  }
  return l.registros;
}

const char kCabecalho[] =
    "codigo_ibge,nome,latitude,longitude,capital,codigo_uf,siafi_id,ddd,fuso_horario\n";

TEST(TabelaDoMapa, EveryMunicipalityOfAGeneratedDumpFindsItsCentroid) {
  auto tabela = nlohmann::json::parse(
      leArquivo(kFonte / "vorsa/modulos/busca/mapa_municipios_lat_long.json"));
  // A municipality record holds only code and name, but the table's keys start with the state, so
  // the state is looked up here by code.
  std::map<std::string, std::string> ufPorCodigo;
  for (const auto& m : gera_amostra::tabelas().municipios) {
    ufPorCodigo[m.codigo] = m.uf;
  }
  auto temCentroide = [&](const std::string& uf, const std::string& municipioLatin1) {
    auto it = tabela.find(uf + "/" + latin1ParaUtf8(municipioLatin1));
    return it != tabela.end() && it->is_array() && it->size() == 2 && (*it)[0].is_number() &&
           (*it)[1].is_number();
  };

  gera_amostra::Modelo modelo(400, 3, gera_amostra::DataReferencia{});
  std::map<std::string, std::string> nomePorCodigo;
  for (const auto& r : registros(modelo, gera_amostra::Tipo::Municipios)) {
    ASSERT_EQ(r.size(), 2u);
    nomePorCodigo[r[0]] = r[1];
    EXPECT_TRUE(temCentroide(ufPorCodigo.at(r[0]), r[1])) << r[0] << " " << r[1];
  }
  // Repeated codes would collapse in the map and leave it smaller than the source table.
  EXPECT_EQ(nomePorCodigo.size(), gera_amostra::tabelas().municipios.size());
  // As a company node holds them: the establishment's state and the name of
  // its municipality's code.
  size_t brasileiros = 0;
  for (const auto& e : registros(modelo, gera_amostra::Tipo::Estabelecimentos, 0)) {
    // Field 19 is the state and field 20 the municipality code. Rows marked EX have no state to
    // build a key from.
    if (e.at(19) == "EX") {
      continue;
    }
    ++brasileiros;
    EXPECT_TRUE(temCentroide(e.at(19), nomePorCodigo.at(e.at(20)))) << e.at(0) << e.at(20);
  }
  // Without this, a dump with only EX rows would pass with nothing checked.
  EXPECT_GT(brasileiros, 0u);
}

TEST(TabelaDoMapa, TheCommittedFileIsWhatTheToolWritesFromTheRepositorysTable) {
  auto t = geraTabela(leArquivo(kFonte / "tools/gera_amostra/dados/municipios.csv"));
  EXPECT_TRUE(t.avisos.empty());
  EXPECT_EQ(t.entradas, gera_amostra::tabelas().municipios.size());
  // Comparing inside EXPECT_TRUE makes a failure print the hint instead of two whole files.
  EXPECT_TRUE(t.json == leArquivo(kFonte / "vorsa/modulos/busca/mapa_municipios_lat_long.json"))
      << "run build/tools/gera_mapa_municipios/gera_mapa_municipios from the repository's root";
}

TEST(TabelaDoMapa, RegistryNamesJoinOnTheSiafiCodeAndTheFileIsAscii) {
  const std::string csv = std::string(kCabecalho) +
                          "5300108,Brasília,-15.7795,-47.9297,1,53,9701,61,America/Sao_Paulo\n"
                          "3545803,Santa Bárbara d'Oeste,-22.7553,-47.4143,0,35,7017,19,X\n"
                          "1100015,Alta Floresta D'Oeste,-11.93,-61.99530,0,11,0033,69,X\n";
  // Covers both line endings and a doubled quote, which stands for one. Code 0033 is left out and
  // 9707 has no row in the CSV, so each side has a code the other lacks.
  const std::string registro =
      "\"9701\";\"BRAS\xCD"
      "LIA\"\r\n\"7017\";\"SANTA BARBARA D\"\"OESTE\"\n\"9707\";\"EXTERIOR\"\n";
  auto t = geraTabela(csv, gera_mapa_municipios::leTabelaRegistro(registro));
  // Entries come out sorted by key, not in CSV order. Registry names are kept as given, accent
  // included, while 0033 falls back to its CSV name in upper case. State codes 53, 11 and 35
  // become DF, RO and SP, and -61.99530 loses its trailing zero.
  EXPECT_EQ(t.json,
            "{\n"
            "\"DF/BRAS\\u00cdLIA\": [-15.7795, -47.9297],\n"
            "\"RO/ALTA FLORESTA D'OESTE\": [-11.93, -61.9953],\n"
            "\"SP/SANTA BARBARA D\\\"OESTE\": [-22.7553, -47.4143]\n"
            "}\n");
  EXPECT_EQ(t.entradas, 3u);
  EXPECT_EQ(t.avisos, std::vector<std::string>{"código 9707 (EXTERIOR) sem coordenadas"});
}

TEST(TabelaDoMapa, TheDumpsOwnMunicipalityArchiveIsRead) {
  auto nomes = gera_mapa_municipios::leTabelaRegistro(gera_mapa_municipios::leArquivoRegistro(
      (kFonte / "tests/fixtures/amostra_real/Municipios.zip").string()));
  EXPECT_EQ(nomes, (std::map<std::string, std::string>{{"9701", "BRASILIA"}}));
  EXPECT_THROW(gera_mapa_municipios::leArquivoRegistro((kFonte / "nao_existe.zip").string()),
               std::runtime_error);
}

TEST(TabelaDoMapa, BadInputIsRefusedNamingTheLine) {
  struct Caso {
    std::string nome;
    std::string csv;       // after the header
    std::string registro;  // "" for none
    std::string erro;
  };
  const std::string df = "5300108,Brasília,-15.7795,-47.9297,1,53,9701,61,X\n";
  const std::vector<Caso> casos = {
      {"eight fields", "5300108,Brasília,-15.7795,-47.9297,1,53,9701,61\n", "",
       "municipios.csv: linha 2: esperados 9 campos, lidos 8"},
      {"latitude not a number", df + "1,X,norte,-47,0,53,9702,61,X\n", "",
       "municipios.csv: linha 3: coordenada inválida \"norte\""},
      {"latitude out of range", df + "1,X,-95,-47,0,53,9702,61,X\n", "",
       "municipios.csv: linha 3: coordenada inválida \"-95\""},
      {"longitude out of range", df + "1,X,-15,181,0,53,9702,61,X\n", "",
       "municipios.csv: linha 3: coordenada inválida \"181\""},
      {"SIAFI code twice", df + "1,X,-15,-47,0,53,9701,61,X\n", "",
       "municipios.csv: linha 3: código SIAFI 9701 repetido"},
      {"one key for two codes", df + "1,BRASILIA,-15,-47,0,53,9702,61,X\n", "",
       "chave \"DF/BRASILIA\" repetida: códigos 9701 e 9702"},
      {"registry line unquoted", df, "9701;BRASILIA\n",
       "tabela de municípios do registro: linha 1: esperados dois campos entre aspas separados por "
       "\";\""},
      {"registry line of three fields", df, "\"9701\";\"A\"\n\"1\";\"B\";\"C\"\n",
       "tabela de municípios do registro: linha 2: esperados dois campos entre aspas separados por "
       "\";\""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    try {
      // Left empty when the case has no registry text, so names come from the CSV. Both calls sit
      // inside the try because either may be the one that refuses.
      std::optional<std::map<std::string, std::string>> nomes;
      if (!c.registro.empty()) {
        nomes = gera_mapa_municipios::leTabelaRegistro(c.registro);
      }
      geraTabela(kCabecalho + c.csv, nomes);
      // Reached only when neither call threw. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.erro);
    }
  }
}

}  // namespace
