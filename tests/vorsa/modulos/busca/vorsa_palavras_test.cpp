/*
 * Checks keyword extraction against fake entity models that are handed fixed text and label pairs,
 * so the expected keywords follow from the filters and the counting. An extractor is built from
 * two word lists and a platform of replaceable functions, one that loads a model by language and
 * one that detects the language. palavrasChave then drives the path under test: load the models on
 * first use, detect the language, filter the entities, count and rank them. The later tests take
 * the parts on their own: loading order and retries, detector errors, the word lists, and the
 * check on capitals inside a word.
 */
#include "modulos/busca/vorsa_palavras.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "apoio_busca.hpp"

namespace {

using Achados = std::vector<std::pair<std::string, std::string>>;

TEST(PalavrasChave, FiltersOfEntities) {
  struct Caso {
    std::string texto;
    std::string rotulo;
    bool fica;
  };
  // The listed-word rows are compared in lower case, in steps. "Falos" loses its "s" to give
  // "falo", whose "o" is swapped for "a", and "fala" is in the second list, so it is dropped.
  // "Casinhas" gives "casinha" and then "casinho", neither of them listed, so it stays.
  const std::vector<Caso> casos = {
      {"Ana Lima", "PER", true},
      {"Ana", "PER", false},            // one-word person
      {"Acme", "ORG", true},            // one-word organisation
      {"Ana\u00A0Lima", "PER", false},  // no plain blank
      {"Rio Doce", "LOC", false},
      {"Bienal", "MISC", false},
      {"ACME", "ORG", true},        // all capitals
      {"AcMe Corp", "ORG", false},  // capital inside a word
      {"Acme 2000", "ORG", false},  // digits in a row
      {"Acme X1", "ORG", true},
      {"Acme s1", "ORG", false},      // lower-case letter before a digit
      {"Acme-Beta", "ORG", false},    // hyphen
      {"Acme S.A", "ORG", false},     // period
      {"D'Acme", "ORG", false},       // apostrophe
      {"Acme & Beta", "ORG", false},  // ampersand
      {"Acme_Beta", "ORG", false},    // underscore
      {"Ana\nLima", "PER", false},    // line feed
      {"ana Lima", "PER", false},     // lower-case start
      {"Éclair Ltda", "ORG", true},   // accented capital
      {"Banco", "ORG", false},        // listed word
      {"Bancos", "ORG", false},       // listed without its "s"
      {"Caso", "ORG", false},         // "caso" ends in "o", "casa" listed
      {"Fala", "ORG", false},         // listed verb form
      {"Falo", "ORG", false},         // "falo" ends in "o": "fala" listed
      {"Falos", "ORG", false},
      {"Bancas", "ORG", false},   // "banca" ends in "a": "banco" listed
      {"Casinhas", "ORG", true},  // no rule reaches "casa"
  };
  for (const Caso& c : casos) {
    apoio_busca::PalavrasFalsas pf;
    auto m = pf.cria({{c.texto, c.rotulo}}, "casa\nbanco\n", "fala\n");
    // The "í" in the first word takes two bytes in UTF-8, so the entity starts at byte 8 but at
    // character 7. The limit of 5 is above the single candidate, so the size shows the filter's
    // decision alone.
    auto r = m->palavrasChave("início " + c.texto + " fim", 5);
    EXPECT_EQ(r.size(), c.fica ? 1u : 0u) << c.texto << " " << c.rotulo;
  }
}

TEST(PalavrasChave, RankingByCountThenFirstSeen) {
  apoio_busca::PalavrasFalsas pf;
  auto m = pf.cria({{"Xavier Um", "PER"}, {"Yara Dois", "PER"}, {"Zeta Tres", "ORG"}});
  // Xavier Um and Yara Dois occur twice and Zeta Tres once, so Zeta ranks last although it opens
  // the text. The tie at two goes to Xavier, which comes before Yara.
  const std::string texto = "Zeta Tres; Xavier Um; Yara Dois; Xavier Um; Yara Dois";
  EXPECT_EQ(m->palavrasChave(texto, 2), (std::vector<std::string>{"Xavier Um", "Yara Dois"}));
  EXPECT_EQ(m->palavrasChave(texto, 5),
            (std::vector<std::string>{"Xavier Um", "Yara Dois", "Zeta Tres"}));
  // Zero and negative limits give an empty list, not an error or an unlimited result.
  EXPECT_TRUE(m->palavrasChave(texto, 0).empty());
  EXPECT_TRUE(m->palavrasChave(texto, -1).empty());
}

TEST(PalavrasChave, CaseSensitiveCountsAndTrimmedResults) {
  apoio_busca::PalavrasFalsas pf;
  auto m = pf.cria({{"ACME", "ORG"}, {"Acme", "ORG"}, {" Beta Gama ", "ORG"}});
  // "Acme" counts two and "ACME" one, so "Acme" leads although the model reports it second.
  // Counting without regard to case would have made them equal. The blanks around "Beta Gama" are
  // gone from the result.
  EXPECT_EQ(m->palavrasChave("Acme ACME  Beta Gama  Acme", 5),
            (std::vector<std::string>{"Acme", "ACME", "Beta Gama"}));
}

TEST(PalavrasChave, ModelsLoadOnceOnFirstUsePortugueseFirst) {
  apoio_busca::PalavrasFalsas pf;
  auto m = pf.cria({});
  // Building the extractor must not load a model; the first palavrasChave call does that.
  EXPECT_EQ(pf.carregamentos, 0);
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i) {
    // Eight threads compete for the first use, the odd ones with an empty text. The index is
    // captured by value because the loop changes it while the threads run.
    ts.emplace_back([&m, i] { m->palavrasChave(i % 2 ? "" : "texto", 3); });
  }
  for (auto& t : ts) {
    // The counters are read only after every thread has ended, otherwise the checks below would
    // race with the loads.
    t.join();
  }
  EXPECT_EQ(pf.carregamentos, 2);
  EXPECT_EQ(pf.idiomasCarregados, (std::vector<std::string>{"pt", "en"}));
}

TEST(PalavrasChave, OnlyEnglishSelectsTheEnglishModel) {
  struct Caso {
    std::string idioma;
    std::string modelo;
  };
  for (const Caso& c : {Caso{"pt", "pt"}, Caso{"en", "en"}, Caso{"es", "pt"}, Caso{"fr", "pt"}}) {
    apoio::PastaTemporaria pasta;
    pasta.escreve("palavras.txt", "");
    pasta.escreve("palavras_conjugacoes.txt", "");
    busca::PlataformaPalavras p;
    p.carregaModelo = [](std::string_view id) -> std::unique_ptr<busca::ModeloEntidades> {
      // Here both models give a label that keeps "Ana Lima", so one result is expected whatever
      // model is chosen. The second platform below is the one that tells them apart.
      return std::make_unique<apoio_busca::ModeloFalso>(
          Achados{{"Ana Lima", id == "en" ? "PER" : "ORG"}});
    };
    p.detectaIdioma = [c](std::string_view) { return c.idioma; };
    auto m = busca::VorsaPalavras::carrega(pasta.caminho(), p);
    EXPECT_EQ(m->palavrasChave("Ana Lima", 1).size(), 1u);
    // The copy keeps the detector and changes only the loader.
    busca::PlataformaPalavras q = p;
    q.carregaModelo = [](std::string_view id) -> std::unique_ptr<busca::ModeloEntidades> {
      // PER of one word is dropped: only the model asked for keeps "Ana".
      return std::make_unique<apoio_busca::ModeloFalso>(
          Achados{{"Ana", std::string(id) == "en" ? "ORG" : "PER"}});
    };
    auto m2 = busca::VorsaPalavras::carrega(pasta.caminho(), q);
    // A one-word organisation stays and a one-word person goes, so "en" gives 1, while "pt", "es"
    // and "fr" give 0 through the Portuguese model.
    EXPECT_EQ(m2->palavrasChave("Ana", 1).size(), c.modelo == "en" ? 1u : 0u) << c.idioma;
  }
}

TEST(PalavrasChave, ModelLoadFailures) {
  apoio::PastaTemporaria pasta;
  pasta.escreve("palavras.txt", "");
  pasta.escreve("palavras_conjugacoes.txt", "");
  int tentativas = 0;
  bool ptFalha = true;
  busca::PlataformaPalavras p;
  // The captures are by reference, so changing ptFalha after the extractor is built still changes
  // what its loader does.
  p.carregaModelo = [&](std::string_view id) -> std::unique_ptr<busca::ModeloEntidades> {
    ++tentativas;
    if (id == "pt" && ptFalha) {
      throw std::runtime_error("sem modelo pt");
    }
    if (id == "en") {
      throw std::runtime_error("sem modelo en");
    }
    return std::make_unique<apoio_busca::ModeloFalso>(Achados{{"Ana Lima", "PER"}});
  };
  p.detectaIdioma = [](std::string_view) { return std::string("en"); };
  auto m = busca::VorsaPalavras::carrega(pasta.caminho(), p);
  // Portuguese is tried first and its failure ends the call, so English is not tried. The next
  // call tries Portuguese again, which makes two attempts in all.
  EXPECT_THROW(m->palavrasChave("", 1), std::runtime_error);  // even an empty text loads
  EXPECT_THROW(m->palavrasChave("Ana Lima", 1), std::runtime_error);
  EXPECT_EQ(tentativas, 2);
  ptFalha = false;
  // Portuguese now loads (attempt 3) and English fails (attempt 4).
  EXPECT_THROW(m->palavrasChave("Ana Lima", 1), std::runtime_error);  // English, once
  // The failed English model is not tried again: the count stays at 4, and the Portuguese model
  // answers although the detector says "en".
  EXPECT_EQ(m->palavrasChave("Ana Lima", 1), std::vector<std::string>{"Ana Lima"});
  EXPECT_EQ(tentativas, 4);
}

TEST(PalavrasChave, ErrorsOfTheDetectorReachTheCaller) {
  apoio::PastaTemporaria pasta;
  pasta.escreve("palavras.txt", "");
  pasta.escreve("palavras_conjugacoes.txt", "");
  busca::PlataformaPalavras p = busca::plataformaPadrao(pasta.caminho());
  // Only the loader is replaced, because this test needs the default detector. The text below has
  // digits and marks but no letters, and the error must come out instead of an empty list.
  p.carregaModelo = [](std::string_view) -> std::unique_ptr<busca::ModeloEntidades> {
    return std::make_unique<apoio_busca::ModeloFalso>(Achados{});
  };
  auto m = busca::VorsaPalavras::carrega(pasta.caminho(), p);
  EXPECT_THROW(m->palavrasChave("123 456 !!!", 5), std::runtime_error);
}

TEST(VorsaPalavras, WordListsAreRequiredAndReadWhole) {
  apoio_busca::PalavrasFalsas pf;
  // CR LF, a lone CR and a lone LF all end a line. The blank line makes the empty word a listed
  // one, and the last word counts without a line end.
  auto m = pf.cria({}, "alfa\r\nbeta\rgama\n\ndelta", "épsilon");
  for (const char* w : {"alfa", "beta", "gama", "", "delta", "épsilon"}) {
    EXPECT_TRUE(m->listada(w)) << w;
  }
  EXPECT_FALSE(m->listada("alfa\r"));
  EXPECT_FALSE(m->listada("zeta"));
  // Sorted, unsorted, repeated within and across the two files.
  struct Caso {
    std::string palavras, conjugacoes;
  };
  // All three rows hold the same five words once the two files are joined, so the same checks fit
  // each of them.
  const std::vector<Caso> casos = {
      {"abc\nbcd\nxyz\n", "acd\nbcd\nzzz\n"},
      {"xyz\nabc\nbcd\nabc", "zzz\n\nacd\nbcd"},
      {"", "zzz\nxyz\nacd\nbcd\nabc\n"},
  };
  for (const Caso& c : casos) {
    apoio_busca::PalavrasFalsas outras;
    auto l = outras.cria({}, c.palavras, c.conjugacoes);
    for (const char* w : {"abc", "acd", "bcd", "xyz", "zzz"}) {
      EXPECT_TRUE(l->listada(w)) << w << " em " << c.palavras << " | " << c.conjugacoes;
    }
    // These are beginnings or extensions of listed words, such as "ab" and "abcd" around "abc"; a
    // comparison by prefix would accept some of them.
    for (const char* w : {"ab", "abcd", "b", "zz", "zzzz"}) {
      EXPECT_FALSE(l->listada(w)) << w;
    }
  }
  // The folder is filled step by step: no file, then only the first, then both with a byte in the
  // second that cannot occur in UTF-8. Each stage must fail with ErroPalavras.
  apoio::PastaTemporaria vazia;
  busca::PlataformaPalavras p = busca::plataformaPadrao(vazia.caminho());
  EXPECT_THROW(busca::VorsaPalavras::carrega(vazia.caminho(), p), busca::ErroPalavras);
  vazia.escreve("palavras.txt", "a\n");
  EXPECT_THROW(busca::VorsaPalavras::carrega(vazia.caminho(), p), busca::ErroPalavras);
  vazia.escreve("palavras_conjugacoes.txt", "\xff\n");
  EXPECT_THROW(busca::VorsaPalavras::carrega(vazia.caminho(), p), busca::ErroPalavras);
}

TEST(PalavraComMaiusculaNoMeio, Pairs) {
  struct Caso {
    const char* t;
    bool r;
  };
  // The rows fit one rule: two neighbouring letters or digits, the first not a capital and the
  // second not lower-case. "12" matches because digits have no case, "A1" does not because "A" is
  // a capital, and in "a-B" the hyphen separates the pair.
  const Caso casos[] = {
      {"McDonald", true}, {"iPhone", true}, {"Acme Beta", false}, {"ACME", false},
      {"Acme", false},    {"a1", true},     {"12", true},         {"A1", false},
      {"x", false},       {"", false},      {"São Paulo", false}, {"çÃ", true},
      {"日本", true},     {"aß", false},    {"a-B", false},       {"Ab", false},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(busca::palavraComMaiusculaNoMeio(c.t), c.r) << c.t;
  }
}

}  // namespace
