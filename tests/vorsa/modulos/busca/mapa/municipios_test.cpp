// The centroid table that the server loads at start: the shipped file, and
// the clear refusals that keep the server from starting without it.
#include <gtest/gtest.h>

#include "apoio/pasta_temporaria.hpp"
#include "modulos/busca/mapa/mapa.hpp"

namespace {

// Built from the source directory given at compile time, so the test finds the shipped table
// whatever directory it is run from.
const std::filesystem::path kTabela =
    std::filesystem::path(VORSA_SOURCE_DIR) / "vorsa" / busca::kArquivoMunicipios;

// The size is a lower bound, so the table may gain municipalities. The part of each key before the
// slash is the state, "DF" in "DF/BRASILIA", and the 27 expected are the 26 states and the Federal
// District.
TEST(TabelaMunicipios, TheShippedTableHoldsEveryStatesMunicipalities) {
  busca::TabelaMunicipios t = busca::carregaDicMun(kTabela);
  EXPECT_GE(t.size(), 5570u);
  EXPECT_EQ(t.at("DF/BRASILIA"), (busca::Coordenadas{-15.7795, -47.9297}));
  EXPECT_EQ(t.at("SP/SANTA BARBARA D'OESTE"), (busca::Coordenadas{-22.7553, -47.4143}));
  std::set<std::string> ufs;
  for (const auto& [chave, c] : t) {
    ufs.insert(chave.substr(0, chave.find('/')));
    EXPECT_LE(std::abs(c.latitude), 90) << chave;
    EXPECT_LE(std::abs(c.longitude), 180) << chave;
  }
  EXPECT_EQ(ufs.size(), 27u);
}

TEST(TabelaMunicipios, ABadTableIsRefusedNamingTheFile) {
  struct Caso {
    std::string nome;
    std::optional<std::string> conteudo;  // nothing: no file
    std::string erro;                     // after "<path>: "
  };
  // One bad entry refuses the whole table: "SP/X" fails although "DF/BRASILIA" before it is good,
  // and the message names the failing key.
  const std::vector<Caso> casos = {
      {"missing", std::nullopt, "tabela de coordenadas dos municípios não encontrada"},
      {"not JSON", "{\"DF/BRASILIA\": [1, 2]",
       "a tabela de coordenadas dos municípios não é um objeto JSON"},
      {"a list", "[[1, 2]]", "a tabela de coordenadas dos municípios não é um objeto JSON"},
      {"one number", R"({"DF/BRASILIA": [1, 2], "SP/X": [1]})",
       "\"SP/X\" não tem [latitude, longitude]"},
      {"a word", R"({"SP/X": ["norte", "2"]})", "\"SP/X\" não tem [latitude, longitude]"},
      {"an object", R"({"SP/X": {"lat": 1, "lon": 2}})", "\"SP/X\" não tem [latitude, longitude]"},
  };
  apoio::PastaTemporaria pasta;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::filesystem::path p = pasta.caminho() / (c.nome + ".json");
    // The "missing" case writes nothing, so its path leads to no file.
    if (c.conteudo) {
      pasta.escreve(c.nome + ".json", *c.conteudo);
    }
    try {
      busca::carregaDicMun(p);
      // Without this line a table accepted by mistake would pass the test unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const busca::ErroMapa& e) {
      EXPECT_EQ(e.what(), p.string() + ": " + c.erro);
    }
  }
}

// Blanks around a number in a text are ignored, and exponents are read: 1e1 is 10.
TEST(TabelaMunicipios, NumbersMayComeAsTexts) {
  apoio::PastaTemporaria pasta;
  auto p = pasta.escreve("t.json", R"({"DF/BRASILIA": ["-15.5", " -47.25 "], "SP/X": [0, 1e1]})");
  busca::TabelaMunicipios t = busca::carregaDicMun(p);
  EXPECT_EQ(t.at("DF/BRASILIA"), (busca::Coordenadas{-15.5, -47.25}));
  EXPECT_EQ(t.at("SP/X"), (busca::Coordenadas{0, 10}));
}

}  // namespace
