/*
 * Pins down the text helpers with tables of inputs and expected results: trimming, UTF-8 checks
 * and conversion, case, cutting, splitting, number parsing, markup and percent escapes, file
 * reading and random tokens. Many tables put neighbouring cases side by side, such as the last
 * value accepted and the first refused. Non-ASCII inputs are often written as raw bytes, because
 * the tests depend on the exact UTF-8 sequence, valid or broken. Only the file reading test
 * touches the disk, in a temporary folder.
 */
#include "comum/texto.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

#include "apoio/apoio.hpp"

namespace fs = std::filesystem;

namespace {

TEST(Texto, TrimsTheWhiteSpaceOfTheRegistryTools) {
  struct Caso {
    std::string entrada, unicode, ascii;
  };
  // Where the two expected columns differ, the input has white space outside the plain ASCII
  // blanks: apara removes \x1c, \x1f, the no-break space and the em space, while aparaBrancos
  // leaves them.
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
      {" \xe2\x80", "\xe2\x80", "\xe2\x80"},  // so does a cut sequence
      {"   ", "", ""},
      {"", "", ""},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(texto::apara(c.entrada), c.unicode) << c.entrada;
    EXPECT_EQ(texto::aparaVista(c.entrada), c.unicode) << c.entrada;
    EXPECT_EQ(texto::aparaBrancos(c.entrada), c.ascii) << c.entrada;
    // The code point version is compared after converting both sides, since a broken byte does not
    // survive paraU32: \xff becomes U+FFFD, so the expected text has to take the same route.
    EXPECT_EQ(texto::paraUtf8(texto::aparaVista(texto::paraU32(c.entrada))),
              texto::paraUtf8(texto::paraU32(c.unicode)))
        << c.entrada;
  }
}

TEST(Texto, TrimsTheBytesOfTheSetEachRuleNames) {
  struct Caso {
    std::string entrada;
    std::string_view quais;
    std::string esperado;
    // Rows that leave this out trim both ends.
    texto::Pontas pontas = texto::Pontas::ambas;
  };
  const Caso casos[] = {
      {" \tgzip ;q=1\t ", " \t", "gzip ;q=1"},  // a header's blanks
      {"\r\n x \v", " \t", "\r\n x \v"},
      {"  A  B  ", " ", "A  B"},  // a name search's blanks
      {"\tA ", " ", "\tA"},
      {";;SALA 2;", ";", "SALA 2"},  // an address complement's separators
      {";;;", ";", ""},
      {"", ";", ""},
      // At the end alone: a line's end, a page's form feed, an ini value.
      {" \tA \t\r\n", " \t\r\n", " \tA", texto::Pontas::fim},
      {"\n\rerro\n\r\n", "\n\r", "\n\rerro", texto::Pontas::fim},
      {"texto\n\f", "\f\n", "texto", texto::Pontas::fim},
      {"\f\n", "\f\n", "", texto::Pontas::fim},
      {"", "\n", "", texto::Pontas::fim},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(texto::aparaBrancos(c.entrada, c.quais, c.pontas), c.esperado) << c.entrada;
    EXPECT_EQ(texto::aparaBrancosVista(c.entrada, c.quais, c.pontas), c.esperado) << c.entrada;
  }
  // The view is a piece of the text it was given.
  const std::string linha = "  meio  ";
  // Two blanks are skipped, so the view must start at offset 2 of the same buffer; a view of a
  // copy would fail here. It is valid only while linha lives.
  EXPECT_EQ(texto::aparaBrancosVista(linha).data(), linha.data() + 2);
}

TEST(Texto, KeepsTheDecimalDigitsOnly) {
  EXPECT_EQ(texto::soDigitos("11.222.333/0001-81"), "11222333000181");
  EXPECT_EQ(texto::soDigitos("***123456** ١٢"), "123456");  // ASCII digits only
  EXPECT_EQ(texto::soDigitos("sem"), "");
}

TEST(Texto, Utf8IsWellFormedOrNot) {
  using namespace std::string_literals;
  struct Caso {
    std::string texto;
    bool valido;
  };
  // The refused sequences sit at the edges of the encoding: \xc0\xaf would decode to 0x2F,
  // \xed\xa0\x80 to 0xD800, the first surrogate, and \xf4\x90\x80\x80 to 0x110000, one past the
  // last code point.
  const Caso casos[] = {
      {"ação 😀 €", true},
      {"", true},
      {"a\0b"s, true},         // NUL is a character
      {"\xef\xbf\xbe", true},  // a noncharacter is still a character
      {"\xff", false},
      {"\xc3", false},              // cut short
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong, three bytes
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xf8\x88\x80\x80\x80", false},
      {"a\x80", false},  // a lone continuation byte
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(texto::utf8Valido(c.texto), c.valido) << c.texto;
  }
}

// The white space of the registry tools' scripting language, every code point.
TEST(Texto, WhiteSpaceIsTheScriptingLanguagesSet) {
  std::vector<int32_t> espacos;
  // Starts at -1 to check that a value that is no code point is not taken for a space.
  for (int32_t c = -1; c <= 0x10FFFF; ++c) {
    if (texto::ehEspaco(c)) {
      espacos.push_back(c);
    }
  }
  // Kept in ascending order, as the loop above collects them, because the vectors are compared
  // element by element.
  std::vector<int32_t> esperado = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C,  0x1D,
                                   0x1E, 0x1F, 0x20, 0x85, 0xA0, 0x1680};
  for (int32_t c = 0x2000; c <= 0x200A; ++c) {
    esperado.push_back(c);
  }
  for (int32_t c : {0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
    esperado.push_back(c);
  }
  EXPECT_EQ(espacos, esperado);
}

TEST(Texto, CaseOfAsciiAndOfUnicode) {
  // The ASCII versions leave "Ç" and "ç" as they are, whatever the direction.
  EXPECT_EQ(texto::minusculasAscii("AbÇ-Z"), "abÇ-z");
  EXPECT_EQ(texto::maiusculasAscii("aBç-z"), "ABç-Z");
  // Full Unicode mapping can change the length: "İ" becomes "i" plus a combining dot, and "ß"
  // below becomes "SS". Callers cannot assume that offsets in the original still fit the result.
  EXPECT_EQ(texto::minusculas("ÁGUA ÇÃO İ"), "água ção i̇");
  EXPECT_EQ(texto::maiusculas("straße ção"), "STRASSE ÇÃO");
  // An invalid byte comes out as U+FFFD, whose UTF-8 form is ef bf bd.
  EXPECT_EQ(texto::minusculas("A\xff"), "a\xef\xbf\xbd");
}

TEST(Texto, ConvertsBetweenUtf8AndCodePoints) {
  EXPECT_EQ(texto::paraU32("aé€"), U"aé€");
  EXPECT_EQ(texto::paraU32("a\xc3"), U"a\uFFFD");
  EXPECT_EQ(texto::paraUtf8(U"aé€"), "aé€");
  // A value beyond U+10FFFF is dropped, not replaced by U+FFFD, so the result is shorter than the
  // input.
  EXPECT_EQ(texto::paraUtf8(std::u32string{U'a', char32_t{0x110000}, U'b'}), "ab");
  EXPECT_TRUE(texto::soAscii("abc ~"));
  EXPECT_FALSE(texto::soAscii("ação"));
}

TEST(Texto, CountsAndCutsByCharactersNeverInsideOne) {
  EXPECT_EQ(texto::tamanho("aé€😀"), 4u);
  // Start and count are in characters: it skips "a" and takes two characters, which are five
  // bytes.
  EXPECT_EQ(texto::sub("aé€😀", 1, 2), "é€");
  struct Caso {
    std::string_view texto;
    std::size_t bytes;
    std::string_view esperado;
  };
  // "é" is two bytes, "€" three, "😀" four.
  for (const Caso& c : std::vector<Caso>{{"abc", 5, "abc"},
                                         {"abc", 3, "abc"},
                                         {"abc", 2, "ab"},
                                         {"aé", 2, "a"},
                                         {"aé", 3, "aé"},
                                         {"€x", 2, ""},
                                         {"a😀", 4, "a"},
                                         {"a😀", 5, "a😀"},
                                         {"é", 0, ""}}) {
    // The limit is in bytes, but the cut falls back to the start of a character: "aé" with 2 would
    // end inside "é" and gives "a", and "€x" with 2 gives nothing. A limit past the end returns
    // the whole text.
    EXPECT_EQ(texto::inicioAte(c.texto, c.bytes), c.esperado) << c.texto << " " << c.bytes;
  }
}

TEST(Texto, SplitsKeepingEveryPieceAndJoins) {
  // There is one piece more than there are separators, so a final ";" yields an empty last piece
  // and an empty text yields one empty piece, not an empty list.
  EXPECT_EQ(texto::divide("a;;b;", ';'), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(texto::divide("", ';'), (std::vector<std::string>{""}));
  EXPECT_EQ(texto::divide("K.D30610.EMPRECSV", '.'),
            (std::vector<std::string>{"K", "D30610", "EMPRECSV"}));
  std::string b = "meio";
  EXPECT_EQ(texto::concatena("(", b, std::string_view(")"), std::string("!")), "(meio)!");
  EXPECT_EQ(texto::concatena(), "");
}

TEST(Texto, WholeNumbers) {
  struct Caso {
    std::string entrada;
    // usuario is the result with the default arguments; digitos is that of the strictest writing,
    // with overflow refused.
    std::optional<int64_t> usuario, digitos;
  };
  // The default reading takes blanks around the number, a sign and single underscores between
  // digits, so "1_000" is 1000 but "1__0" is refused. One past INT64_MAX saturates there and is
  // refused in the strict column.
  const Caso casos[] = {
      {"42", 42, 42},
      {"007", 7, 7},
      {" 42 ", 42, std::nullopt},
      {"+5", 5, std::nullopt},
      {"-5", -5, std::nullopt},
      {"1_000", 1000, std::nullopt},
      {"1__0", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"cinco", std::nullopt, std::nullopt},
      {"9223372036854775807", INT64_MAX, INT64_MAX},
      {"9223372036854775808", INT64_MAX, std::nullopt},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(texto::inteiro(c.entrada), c.usuario) << c.entrada;
    EXPECT_EQ(texto::inteiro(c.entrada, texto::Escrita::digitos, texto::Excesso::recusa), c.digitos)
        << c.entrada;
  }
}

TEST(Texto, WholeNumbersInEachWritingAndPastTheRange) {
  using texto::Escrita;
  using texto::Excesso;
  struct Caso {
    std::string entrada;
    Escrita escrita;
    Excesso excesso;
    std::optional<int64_t> esperado;
  };
  // Refusal accepts the full range down to INT64_MIN, while saturation of a large negative number
  // stops at -INT64_MAX, one above it.
  const Caso casos[] = {
      {" -1_000 ", Escrita::usuario, Excesso::satura, -1000},
      {"\xc2\xa0"
       "7\x1c",
       Escrita::usuario, Excesso::satura, 7},                    // Unicode white space
      {" 7", Escrita::comSinal, Excesso::recusa, std::nullopt},  // no blanks around
      {"+7", Escrita::comSinal, Excesso::recusa, 7},
      {"-_7", Escrita::comSinal, Excesso::recusa, std::nullopt},
      {"7_", Escrita::comSinal, Excesso::recusa, std::nullopt},
      {"-", Escrita::comSinal, Excesso::recusa, std::nullopt},
      {"+7", Escrita::digitos, Excesso::recusa, std::nullopt},
      {"1_0", Escrita::digitos, Excesso::recusa, std::nullopt},
      {"-9223372036854775808", Escrita::comSinal, Excesso::recusa, INT64_MIN},
      {"-9223372036854775809", Escrita::comSinal, Excesso::recusa, std::nullopt},
      {"9223372036854775808", Escrita::comSinal, Excesso::recusa, std::nullopt},
      // Saturation keeps the magnitude within INT64_MAX, either sign.
      {"-99999999999999999999", Escrita::comSinal, Excesso::satura, -INT64_MAX},
      {"99999999999999999999", Escrita::digitos, Excesso::satura, INT64_MAX},
      // Past the range, what follows must still be a number.
      {"99999999999999999999x", Escrita::digitos, Excesso::satura, std::nullopt},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(texto::inteiro(c.entrada, c.escrita, c.excesso), c.esperado) << c.entrada;
  }
}

TEST(Texto, MarkupEscapesTheSetOfWhereTheTextGoes) {
  using texto::Marcacao;
  const std::string entrada = std::string("a&<b>\"'\t\n\r\x01\x1f\x7f") + "é";
  // For HTML both quotes are escaped and control characters pass through.
  EXPECT_EQ(texto::escapaMarcacao(entrada, Marcacao::html),
            "a&amp;&lt;b&gt;&quot;&#39;\t\n\r\x01\x1f\x7f"
            "é");
  // The XML forms drop \x01 and \x1f, which XML 1.0 does not allow, but keep \x7f, which it does.
  EXPECT_EQ(texto::escapaMarcacao(entrada, Marcacao::textoXml),
            "a&amp;&lt;b&gt;\"'\t\n\r\x7f"
            "é");
  // Tab, line feed and carriage return become references because an XML parser turns the raw
  // characters into spaces inside an attribute value.
  EXPECT_EQ(texto::escapaMarcacao(entrada, Marcacao::atributoXml),
            "a&amp;&lt;b&gt;\"'&#9;&#10;&#13;\x7f"
            "é");
  EXPECT_EQ(texto::escapaMarcacao("", Marcacao::html), "");
}

TEST(Texto, ReadsWholeFilesAndNothingOfWhatItCannot) {
  apoio::PastaTemporaria pasta;
  // The explicit length 6 is needed: without it the string would end at the NUL.
  std::string bytes("a\0b\r\n\xff", 6);
  apoio::escreve(pasta / "f.bin", bytes);
  EXPECT_EQ(texto::leArquivo(pasta / "f.bin"), bytes);
  EXPECT_EQ(texto::leArquivo(pasta / "ausente"), std::nullopt);
  // A folder must also give nullopt; on Linux opening one for reading can succeed and only the
  // read fail.
  EXPECT_EQ(texto::leArquivo(pasta.caminho()), std::nullopt);
}

TEST(Texto, RandomTokensAreHexadecimalAndDiffer) {
  std::set<std::string> vistos;
  for (int i = 0; i < 20; ++i) {
    std::string t = texto::tokenAleatorio(16);
    EXPECT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    vistos.insert(t);
  }
  // The set drops duplicates, so a size of 20 proves that all the tokens differ. The argument
  // counts bytes, each written as two digits.
  EXPECT_EQ(vistos.size(), 20u);
  EXPECT_EQ(texto::tokenAleatorio(3).size(), 6u);
  EXPECT_EQ(texto::tokenAleatorio().size(), 20u);
}

TEST(Texto, PercentEncodingKeepsLettersDigitsAndTheFreeSetOfEachUse) {
  // The free sets of the server's encoders: a URL's unreserved characters,
  // those of a path (with "/"), and those of a download name's parameter.
  struct Uso {
    std::string_view livres;
    std::string_view mantidos;  // the characters besides letters and digits left as they are
  };
  const Uso usos[] = {
      {texto::kLivresUrl, "-._~"}, {"-._~/", "-._~/"}, {"!#$&+-.^_`|~", "!#$&+-.^_`|~"}};
  for (const Uso& u : usos) {
    // Every byte value is tried alone, so the escape works per byte and does not ask for valid
    // UTF-8.
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      // The ranges are tested on b, since char may be signed and bytes above 127 would turn
      // negative. NUL is expected as %00 under every set.
      const bool livre = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                         (b >= '0' && b <= '9') ||
                         (b != 0 && u.mantidos.find(c) != std::string_view::npos);
      // Room for "%", two upper-case digits and the closing NUL; byte 32 gives "%20".
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", b);
      EXPECT_EQ(texto::codificaPercentual(std::string(1, c), u.livres),
                livre ? std::string(1, c) : std::string(escape))
          << u.livres << " " << b;
    }
  }
  struct Caso {
    std::string entrada;
    std::string_view livres;
    std::string esperado;
  };
  // "ã" is the bytes C3 A3 and so becomes %C3%A3. "/" stays only where the free set names it, and
  // "%" itself becomes %25.
  const Caso casos[] = {
      {"João da Silva/ok~_.-", texto::kLivresUrl, "Jo%C3%A3o%20da%20Silva%2Fok~_.-"},
      {"a/b c&d=e", "-._~/", "a/b%20c%26d%3De"},
      {"relatório 100%.xlsx", "!#$&+-.^_`|~", "relat%C3%B3rio%20100%25.xlsx"},
      {std::string("a\0b", 3), texto::kLivresUrl, "a%00b"},
      {"", texto::kLivresUrl, ""},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(texto::codificaPercentual(c.entrada, c.livres), c.esperado) << c.entrada;
  }
}

}  // namespace
