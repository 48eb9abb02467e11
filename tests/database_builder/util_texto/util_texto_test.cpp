/*
 * Checks the text helpers against tables of inputs with exact expected bytes, then the work-file
 * class against a real temporary folder. The text tests are pure calls and share no state; the
 * file tests write their own inputs into a folder of their own and look at what is left on disk.
 * Non-ASCII text is UTF-8 throughout, and several cases use broken sequences on purpose, because
 * the helpers do not all treat them alike.
 */
#include "util_texto.hpp"

#include <gtest/gtest.h>

#include <set>

#include "apoio.hpp"
#include "arquivo_trabalho.hpp"
#include "erro.hpp"

namespace fs = std::filesystem;

namespace {

TEST(UtilTexto, TrimsTheWhiteSpaceOfTheRegistryTools) {
  struct Caso {
    std::string entrada, unicode, ascii;
  };
  // Each row gives the input, the Unicode trim and the ASCII trim; the last two differ where the
  // edge holds a space outside ASCII or a separator such as \x1c. Literals are split because a hex
  // escape takes every hex digit that follows: "\x80a" would be read as one escape.
  const Caso casos[] = {
      {"  a b  ", "a b", "a b"},
      {"\t\n\r\v\fx\f", "x", "x"},
      {"\x1c"
       "x\x1f",
       "x",
       "\x1c"
       "x\x1f"},                                                // ASCII separators
      {"\xc2\xa0x\xe2\x80\x83", "x", "\xc2\xa0x\xe2\x80\x83"},  // no-break and em spaces
      {"\xe3\x80\x80"
       "a\xe2\x80\xa8",
       "a",
       "\xe3\x80\x80"
       "a\xe2\x80\xa8"},
      {"\xc3\xa9 ", "\xc3\xa9", "\xc3\xa9"},  // a letter stays
      {"\xff ", "\xff", "\xff"},              // invalid UTF-8 stays
      {"   ", "", ""},
      {"", "", ""},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(util_texto::apara(c.entrada), c.unicode) << c.entrada;
    EXPECT_EQ(util_texto::aparaAscii(c.entrada), c.ascii) << c.entrada;
    // The code point overload must agree with the byte one. The expected text makes the same round
    // trip because the conversion turns an invalid byte into U+FFFD, so "\xff" could not be
    // compared directly.
    EXPECT_EQ(util_texto::paraUtf8(util_texto::apara(util_texto::paraU32(c.entrada))),
              util_texto::paraUtf8(util_texto::paraU32(c.unicode)))
        << c.entrada;
  }
}

TEST(UtilTexto, CaseOfAsciiAndOfUnicode) {
  EXPECT_EQ(util_texto::minusculasAscii("AbÇ-Z"), "abÇ-z");
  EXPECT_EQ(util_texto::maiusculasAscii("aBç-z"), "ABç-Z");
  // Full case mapping can change the length: İ becomes i plus a combining dot, and ß below becomes
  // SS.
  EXPECT_EQ(util_texto::minusculas("ÁGUA ÇÃO İ"), "água ção i̇");
  EXPECT_EQ(util_texto::maiusculas("straße ção"), "STRASSE ÇÃO");
  // Unlike the trim, the case change replaces an invalid byte by U+FFFD, which is EF BF BD in
  // UTF-8.
  EXPECT_EQ(util_texto::minusculas("A\xff"), "a\xef\xbf\xbd");
}

TEST(UtilTexto, ConvertsBetweenUtf8CodePointsAndLatin1) {
  EXPECT_EQ(util_texto::paraU32("aé€"), U"aé€");
  EXPECT_EQ(util_texto::paraU32("a\xc3"), U"a\uFFFD");
  EXPECT_EQ(util_texto::paraUtf8(U"aé€"), "aé€");
  std::string s = "x";
  // The length counts Latin-1 bytes, 8 here; the three accented letters take two bytes each in the
  // result. The "x" already in the string must survive.
  util_texto::acrescentaLatin1(s, "S\xc3O J\xd5\xc3O", 8);
  EXPECT_EQ(s, "xSÃO JÕÃO");
  EXPECT_TRUE(util_texto::soAscii("abc ~"));
  EXPECT_FALSE(util_texto::soAscii("ação"));
}

TEST(UtilTexto, SplitsKeepingEveryPieceAndJoins) {
  // n separators give n + 1 pieces: three semicolons make four, the last one empty. So the empty
  // text below gives one empty piece, not none.
  EXPECT_EQ(util_texto::divide("a;;b;", ';'), (std::vector<std::string_view>{"a", "", "b", ""}));
  EXPECT_EQ(util_texto::divide("", ';'), (std::vector<std::string_view>{""}));
  EXPECT_EQ(util_texto::divide("K.D30610.EMPRECSV", '.'),
            (std::vector<std::string_view>{"K", "D30610", "EMPRECSV"}));
  std::string b = "meio";
  EXPECT_EQ(util_texto::concatena("(", b, std::string_view(")"), std::string("!")), "(meio)!");
  EXPECT_EQ(util_texto::concatena(), "");
}

TEST(UtilTexto, ReadsWholeFilesAndNamesTheOneItCannot) {
  apoio::PastaTemporaria pasta;
  // The explicit length keeps the bytes after the NUL, which would otherwise end the string.
  std::string bytes("a\0b\r\n\xff", 6);
  apoio::escreve(pasta / "f.bin", bytes);
  EXPECT_EQ(util_texto::leArquivo(pasta / "f.bin"), bytes);
  // A missing file and a folder must fail with the same message, each naming its path.
  for (const fs::path& p : {pasta / "ausente", pasta.caminho()}) {
    try {
      util_texto::leArquivo(p);
      ADD_FAILURE() << p;
    } catch (const erro::Erro& e) {
      EXPECT_EQ(std::string(e.what()), p.string() + ": não foi possível ler o arquivo");
    }
  }
}

TEST(UtilTexto, RandomTokensAreHexadecimalAndDiffer) {
  std::set<std::string> vistos;
  for (int i = 0; i < 20; ++i) {
    std::string t = util_texto::tokenAleatorio(16);
    // The argument counts random bytes, each written as two digits: 16 give 32, and 3 give 6.
    EXPECT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    vistos.insert(t);
  }
  EXPECT_EQ(vistos.size(), 20u);
  EXPECT_EQ(util_texto::tokenAleatorio(3).size(), 6u);
}

// Work files: what a killed run left is removed, a file the part leaves by a
// failure goes, and a complete one takes its final name, never over another.
TEST(ArquivoTrabalho, RemovedUnlessRenamedAndNeverRenamedOverAFile) {
  apoio::PastaTemporaria pasta;
  const std::string final = (pasta / "base.db").string();
  const std::string parcial = arquivo_trabalho::parcial(final);
  EXPECT_EQ(parcial, final + ".parcial");
  // Leftovers under the bare name and under the suffixes SQLite uses for its side files; the
  // constructor below must clear all four.
  for (const char* sobra : {"", "-journal", "-wal", "-shm"}) {
    apoio::escreve(parcial + sobra, "sobra");
  }
  {
    arquivo_trabalho::ArquivoTrabalho t(parcial);
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta.caminho()), fs::directory_iterator()), 0);
    apoio::escreve(parcial, "meio");
    apoio::escreve(parcial + "-journal", "meio");
  }
  // Leaving the block without renomeia removes the file and its journal.
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta.caminho()), fs::directory_iterator()), 0);
  {
    arquivo_trabalho::ArquivoTrabalho t(parcial);
    apoio::escreve(parcial, "pronto");
    t.renomeia(final);
  }
  EXPECT_EQ(apoio::le(final), "pronto");
  EXPECT_FALSE(fs::exists(parcial));
  {
    arquivo_trabalho::ArquivoTrabalho t(parcial);
    apoio::escreve(parcial, "outro");
    // The final name is taken, so the rename throws; the older content stays and the partial file
    // still goes when t is destroyed.
    EXPECT_THROW(t.renomeia(final), erro::Erro);
  }
  EXPECT_EQ(apoio::le(final), "pronto");
  EXPECT_FALSE(fs::exists(parcial));
}

}  // namespace
