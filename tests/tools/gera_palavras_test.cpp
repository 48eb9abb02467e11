/*
 * Exercises the word and place generator on small in-memory inputs: affix rules applied to
 * dictionary entries, the split between plain words and verb forms, and the list of places. The
 * rule text kAff feeds both the expansion and the word list tests, so a changed rule can alter the
 * expected values of both. The last test works on repository files instead and compares a
 * committed list with fresh output byte for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "hunspell.hpp"
#include "listas.hpp"

namespace {

// A small affix file in the form of the pt-BR dictionary: suffix flags in
// capitals for nouns, lower case for verbs, accented letters for prefixes.
constexpr std::string_view kAff =
    "\xEF\xBB\xBFSET UTF-8\n"
    "FLAG UTF-8\n"
    "FORBIDDENWORD ý\n"
    "PFX Á Y 1\n"
    "PFX Á   0     re     .\n"
    "SFX B Y 3\n"
    "SFX B   0     s      [aeiou]\n"
    "SFX B   ão    ões    ão\n"
    "SFX B   l     is     [^u]l\n"
    "SFX a Y 3\n"
    "SFX a   ar    o      ar\n"
    "SFX a   ar    amos   ar\n"
    "SFX a   r     ndo    [aei]r\n"
    "SFX N N 1\n"
    "SFX N   o     inho   o\n";

// Sorting makes the result independent of the order in which forms are emitted; repeated forms are
// kept, so a duplicate would fail the comparison.
std::vector<std::string> formas(const gera_palavras::Afixos& a, std::string_view entrada) {
  std::vector<std::string> r;
  gera_palavras::expande(a, entrada, [&](const std::string& f, char32_t) { r.push_back(f); });
  std::sort(r.begin(), r.end());
  return r;
}

TEST(GeraPalavras, AffixExpansion) {
  gera_palavras::Afixos a = gera_palavras::leAfixos(kAff);
  struct Caso {
    std::string entrada;
    std::vector<std::string> formas;
  };
  // papel drops its l and gains "is", but azul gets no plural because its l follows a u. falar
  // yields itself and three suffixed forms, and the prefix doubles these to eight. The forbidden
  // flag on mal suppresses even the bare word.
  const std::vector<Caso> casos = {
      {"casa/B", {"casa", "casas"}},
      {"limão/B", {"limão", "limãos", "limões"}},
      {"papel/B", {"papeis", "papel"}},
      {"azul/B", {"azul"}},
      {"falar/aÁ",
       {"falamos", "falando", "falar", "falo", "refalamos", "refalando", "refalar", "refalo"}},
      {"gato/NÁ", {"gatinho", "gato", "regato"}},  // N does not cross
      {"mal/ý", {}},
      {"sol", {"sol"}},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(formas(a, c.entrada), c.formas) << c.entrada;
  }
  EXPECT_THROW(gera_palavras::leAfixos("SFX AB Y 1\n"), std::runtime_error);
}

TEST(GeraPalavras, WordListsSplitVerbForms) {
  // falamos also stands in the plain word list, so it belongs to palavras, while falo comes only
  // from the affixes and goes to conjugacoes. Maria, guarda-chuva and Brasil must appear in
  // neither.
  gera_palavras::Listas l = gera_palavras::geraListas(
      "casa\nMaria\nguarda-chuva\ncasa\nfalamos\n", kAff, "4\ncasa/B\nfalar/a\nBrasil/B\nfar/a\n");
  EXPECT_EQ(l.palavras, (std::vector<std::string>{"casa", "casas", "falamos", "falar", "far"}));
  EXPECT_EQ(l.conjugacoes, (std::vector<std::string>{"falando", "falo", "famos", "fando", "fo"}));
}

TEST(GeraPalavras, PlacesOfTheMunicipalityTable) {
  // SP and Rio Grande do Norte are not in this input, so the generator must supply them itself.
  // The CRLF line ends and the header must leave no trace in the names.
  auto l = gera_palavras::geraLugares(
      "codigo_ibge,nome,latitude\r\n5200050,Abadia de Goiás,-16.7\r\n3550308,São Paulo,-23.5\r\n");
  EXPECT_NE(std::find(l.begin(), l.end(), "Abadia de Goiás"), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), "Rio Grande do Norte"), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), "SP"), l.end());
  EXPECT_EQ(std::count(l.begin(), l.end(), "São Paulo"), 1);
  EXPECT_EQ(std::find(l.begin(), l.end(), "nome"), l.end());
  EXPECT_TRUE(std::is_sorted(l.begin(), l.end()));
}

// The gazetteer is committed beside the recogniser's models: it must be what
// the generator makes of the repository's municipality table.
TEST(GeraPalavras, CommittedPlacesAreTheGeneratorsOutput) {
  auto le = [](const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  };
  std::string esperado;
  for (const std::string& l : gera_palavras::geraLugares(
           le(VORSA_SOURCE_DIR "/tools/gera_amostra/dados/municipios.csv"))) {
    esperado += l + "\n";
  }
  EXPECT_EQ(le(VORSA_SOURCE_DIR "/vorsa/modulos/busca/lugares.txt"), esperado)
      << "run: gera_palavras lugares tools/gera_amostra/dados/municipios.csv vorsa/modulos/busca";
}

}  // namespace
