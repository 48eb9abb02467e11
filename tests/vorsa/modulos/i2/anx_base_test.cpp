// Value formatters and parsers, quoting helpers and the reading errors of the
// chart binding.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>

#include "modulos/i2/anx.hpp"

namespace i2 {
namespace {

// Exports with no prefix, no name given and no declaration argument, so the element's own defaults
// decide the tag.
std::string exporta(const AnxElementBase& e, int level = 0, bool pretty = true) {
  std::string s;
  e.export_(s, level, "", {}, std::nullopt, pretty);
  return s;
}

TEST(AnxFormatos, NumerosEmTextoFixo) {
  struct Caso {
    double valor;
    const char* esperado;
  };
  // The mantissa is rounded to six decimals and the exponent has at least two digits:
  // 0.078740157480315 becomes 7.874016e-02, while 1e100 needs three.
  const Caso casos[] = {
      {0.295275590551181, "2.952756e-01"},
      {1, "1.000000e+00"},
      {0, "0.000000e+00"},
      {-0.5, "-5.000000e-01"},
      {1e100, "1.000000e+100"},
      {0.078740157480315, "7.874016e-02"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(AnxElementBase::anx_format_double(c.valor), c.esperado) << c.valor;
  }
  EXPECT_EQ(AnxElementBase::anx_format_integer(-12), "-12");
  EXPECT_EQ(AnxElementBase::anx_format_integer(16777215), "16777215");
  EXPECT_EQ(AnxElementBase::anx_format_boolean(true), "true");
  EXPECT_EQ(AnxElementBase::anx_format_boolean(false), "false");
  // The string formatter leaves "&" alone; escaping belongs to the quoting helpers, and doing it
  // here too would escape twice.
  EXPECT_EQ(AnxElementBase::anx_format_string("a&b"), "a&b");
}

// The numeric locale of the process, put back at the end of the scope.
class LocalNumerico {
 public:
  LocalNumerico() {
    // A null name only asks for the current locale and changes nothing. The text is copied at once
    // because a later setlocale call may overwrite the returned buffer.
    const char* antes = std::setlocale(LC_NUMERIC, nullptr);
    salvo_ = antes ? antes : "C";
  }
  // Running in the destructor restores the locale even when a failed ASSERT returns early from the
  // test, so the tests that follow are not affected.
  ~LocalNumerico() { std::setlocale(LC_NUMERIC, salvo_.c_str()); }
  // Copies are barred because each one would restore the locale at the end of its own life.
  LocalNumerico(const LocalNumerico&) = delete;
  LocalNumerico& operator=(const LocalNumerico&) = delete;

 private:
  std::string salvo_;
};

TEST(AnxFormatos, NumerosNaoDependemDoLocal) {
  // A program may switch to a Brazilian locale (decimal comma).
  LocalNumerico local;
  // Without the locale the checks below would pass under the decimal point and prove nothing, so
  // the test stops here.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "pt_BR.UTF-8"), nullptr)
      << "the locale pt_BR.UTF-8 is not installed (scripts/install-deps generates it)";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(AnxElementBase::anx_format_double(0.295275590551181), "2.952756e-01");
  Snapshot s;
  // A reading that followed the locale would stop at the point and take "2.5" as 2.
  auto doc = DocumentoXml::deTexto("<Snapshot Scale=\"2.5\"/>");
  s.build(doc->raiz());
  EXPECT_EQ(*s.Scale, 2.5);
}

TEST(AnxFormatos, DataHora) {
  struct Caso {
    DataHora valor;
    const char* esperado;
  };
  // The last three values are microseconds, offset in minutes and zone name. An offset of 330 is
  // written +05:30, zero becomes "Z" and no offset gives no suffix. A zero fraction is left out,
  // while 42 microseconds are padded to six digits, .000042.
  const Caso casos[] = {
      {{2021, 3, 4, 5, 6, 7, 0, -180, "-03:00"}, "2021-03-04T05:06:07-03:00"},
      {{2021, 3, 4, 5, 6, 7, 0, 0, "UTC"}, "2021-03-04T05:06:07Z"},
      {{2021, 3, 4, 5, 6, 7, 0, std::nullopt, ""}, "2021-03-04T05:06:07"},
      {{2020, 1, 31, 12, 0, 0, 500000, 120, "+02:00"}, "2020-01-31T12:00:00.500000+02:00"},
      {{2020, 1, 31, 12, 0, 0, 42, 330, "+05:30"}, "2020-01-31T12:00:00.000042+05:30"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(AnxElementBase::anx_format_datetime(c.valor), c.esperado);
  }
}

TEST(AnxParsers, DataHoraAceita) {
  struct Caso {
    const char* texto;
    const char* reescrito;
    std::optional<int> offset;
  };
  // Reading and writing again gives one normal form: "+00:00" turns into "Z", ".5" into ".500000",
  // and one-digit fields gain a zero. The offset is signed as a whole, so "-13:59" is -(13 * 60 +
  // 59) = -839 minutes.
  const Caso casos[] = {
      {"2020-01-31T12:00:00", "2020-01-31T12:00:00", std::nullopt},
      {"2020-01-31T12:00:00Z", "2020-01-31T12:00:00Z", 0},
      {"2020-01-31T12:00:00+00:00", "2020-01-31T12:00:00Z", 0},
      {"2020-01-31T12:00:00.5+02:00", "2020-01-31T12:00:00.500000+02:00", 120},
      {"2020-01-31T12:00:00+14:00", "2020-01-31T12:00:00+14:00", 840},
      {"2020-01-31T12:00:00-13:59", "2020-01-31T12:00:00-13:59", -839},
      {"2020-1-5T1:2:3", "2020-01-05T01:02:03", std::nullopt},
      {"2024-02-29T23:59:59.123456", "2024-02-29T23:59:59.123456", std::nullopt},
  };
  for (const auto& c : casos) {
    DataHora d = AnxElementBase::anx_parse_datetime(c.texto);
    EXPECT_EQ(AnxElementBase::anx_format_datetime(d), c.reescrito) << c.texto;
    EXPECT_EQ(d.offsetMinutos, c.offset) << c.texto;
  }
  EXPECT_EQ(AnxElementBase::anx_parse_datetime("2020-01-31T12:00:00Z").nomeZona, "UTC");
  EXPECT_EQ(AnxElementBase::anx_parse_datetime("2020-01-31T12:00:00-03:00").nomeZona, "-03:00");
}

TEST(AnxParsers, DataHoraRecusa) {
  struct Caso {
    const char* texto;
    const char* mensagem;
  };
  // An offset past 14 hours is not taken as a zone, so it is reported as leftover text, as is the
  // seventh digit of a fraction. A period in the text selects the format with "%f", which is why
  // the last message names it. 2021 is not a leap year, so February 29 fails on the day.
  const Caso casos[] = {
      {"", "empty date-time text"},
      {"2020-01-31T12:00:00+14:30", "unconverted data remains: +14:30"},
      {"2020-01-31 12:00:00",
       "time data '2020-01-31 12:00:00' does not match format '%Y-%m-%dT%H:%M:%S'"},
      {"2020-01-31", "time data '2020-01-31' does not match format '%Y-%m-%dT%H:%M:%S'"},
      {"2020-01-31T12:00:00.1234567", "unconverted data remains: 7"},
      {"2021-02-29T00:00:00", "day is out of range for month"},
      {"2020-01-31T12:00:00.",
       "time data '2020-01-31T12:00:00.' does not match format "
       "'%Y-%m-%dT%H:%M:%S.%f'"},
  };
  for (const auto& c : casos) {
    try {
      AnxElementBase::anx_parse_datetime(c.texto);
      // Reached only when the text was accepted; without it such a row would pass in silence.
      ADD_FAILURE() << "accepted " << c.texto;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), c.mensagem);
    }
  }
}

TEST(AnxParsers, DataHoraDoConstrutorSemFracaoNemZona) {
  EXPECT_EQ(AnxElementBase::anx_format_datetime(dataHora("2020-05-06T07:08:09")),
            "2020-05-06T07:08:09");
  // dataHora is stricter than anx_parse_datetime, which accepts both a zone and a fraction.
  for (const char* t : {"2020-05-06", "2020-01-02T03:04:05Z", "2020-01-02T03:04:05.5"}) {
    EXPECT_THROW(dataHora(t), ValueError) << t;
  }
}

TEST(AnxTexto, QuoteAttrib) {
  struct Caso {
    const char* valor;
    const char* esperado;
  };
  // The result includes its own quotes. Double quotes are the default; a value with double quotes
  // but no apostrophe gets single ones, and a value with both keeps double quotes outside and
  // writes &quot; inside.
  const Caso casos[] = {
      {"a&b", "\"a&amp;b\""},
      {"<x>", "\"&lt;x&gt;\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's \"x\"", "\"it's &quot;x&quot;\""},
      {"'", "\"'\""},
      {"", "\"\""},
      // Tabs and line ends survive a reading as character references;
      // other control characters would make the document unreadable.
      {"a\tb\nc\rd", "\"a&#9;b&#10;c&#13;d\""},
      {"a\vb\fc\x01", "\"abc\""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(quote_attrib(c.valor), c.esperado) << c.valor;
  }
}

TEST(AnxTexto, QuoteXmlELiteral) {
  // An absent text and an empty one both give nothing.
  EXPECT_EQ(quote_xml(std::nullopt), "");
  EXPECT_EQ(quote_xml(std::string()), "");
  EXPECT_EQ(quote_xml(std::string("a<b & c>")), "a&lt;b &amp; c&gt;");
  struct Caso {
    const char* texto;
    const char* esperado;
  };
  // The quoting follows the content: apostrophes by default, double quotes when the text has an
  // apostrophe, and either of them tripled when it has a line feed. Backslashes are doubled, and a
  // double quote inside double quotes is escaped.
  const Caso casos[] = {
      {"mm", "'mm'"},
      {"two\nlines", "'''two\nlines'''"},
      {"it's", "\"it's\""},
      {"it's \"q\"", "\"it's \\\"q\\\"\""},
      {"it's\nx", "\"\"\"it's\nx\"\"\""},
      {"a\\b", "'a\\\\b'"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(quote_literal(c.texto), c.esperado) << c.texto;
  }
}

TEST(AnxTexto, TagEAtributos) {
  EXPECT_EQ(Tag_pattern_("{http://x/y}Chart"), "Chart");
  EXPECT_EQ(Tag_pattern_("Chart"), "Chart");
  // Two prefixes share one URI here, so the lookups below can show that a prefix is resolved to
  // its URI and not compared as text.
  auto doc = DocumentoXml::deTexto(
      "<r xmlns:p=\"urn:p\" xmlns:q=\"urn:p\" a=\"1\" p:b=\"2\" q:c=\"3\">t1<x/>t2<y/>t3</r>");
  No r = doc->raiz();
  EXPECT_EQ(find_attr_value_("a", r), "1");
  EXPECT_EQ(find_attr_value_("b", r), std::nullopt);  // in a namespace
  EXPECT_EQ(find_attr_value_("p:b", r), "2");
  EXPECT_EQ(find_attr_value_("p:c", r), "3");  // same URI, other prefix
  // An undeclared prefix and a name with two colons count as absent and raise no error.
  EXPECT_EQ(find_attr_value_("z:b", r), std::nullopt);
  EXPECT_EQ(find_attr_value_("a:b:c", r), std::nullopt);
  // get_all_text_ joins the element's own pieces of text around its children, while texto stops at
  // the first child.
  EXPECT_EQ(get_all_text_(r), "t1t2t3");
  EXPECT_EQ(r.texto(), "t1");
}

TEST(AnxTexto, Indentacao) {
  std::string s;
  showIndent(s, 2);
  EXPECT_EQ(s, "        ");
  // Level 2 gave eight spaces, four for each level. With pretty printing off nothing is added, so
  // the string stays as it was.
  showIndent(s, 3, false);
  EXPECT_EQ(s, "        ");
}

// Reading errors carry the element's tag (with its namespace) and line.
TEST(AnxLeitura, ErrosDeAtributo) {
  struct Caso {
    std::string xml;
    std::function<void(const No&)> le;
    std::string mensagem;
    bool parseError;
  };
  // The argument serves only to give its type: the inner function makes a fresh object of that
  // type at every call and builds it from the node.
  auto com = [](auto tipo) { return [](const No& n) { decltype(tipo)().build(n); }; };
  const Caso casos[] = {
      {"<LegendItem Colour=\"red\"/>", com(LegendItem()),
       "Bad integer attribute: invalid literal for int() with base 10: 'red' "
       "(element LegendItem/line 1)",
       true},
      {"<Font PointSize=\"10.5\"/>", com(Font()),
       "Bad integer attribute: invalid literal for int() with base 10: '10.5' (element Font/line "
       "1)",
       true},
      {"\n\n<SubItem Visible=\"yes\"/>", com(SubItem()),
       "Bad boolean attribute (element SubItem/line 3)", true},
      {"<Font Bold=\"True\"/>", com(Font()), "Bad boolean attribute (element Font/line 1)", true},
      {"<a:Font xmlns:a=\"urn:x\" Bold=\"no\"/>", com(Font()),
       "Bad boolean attribute (element {urn:x}Font/line 1)", true},
      {"<OleItem DataLength=\"-1\"/>", com(OleItem()),
       "Invalid NonNegativeInteger (element OleItem/line 1)", true},
      {"<Snapshot Scale=\"big\"/>", com(Snapshot()),
       "Bad float/double attribute (Scale): could not convert string to float: 'big'", false},
      {"<Card DateTime=\"2020-01-02\"/>", com(Card()),
       "Bad date-time attribute (DateTime): time data '2020-01-02' does not match format "
       "'%Y-%m-%dT%H:%M:%S'",
       false},
      {"<Origin CreatedDate=\"\"/>", com(Origin()),
       "Bad date-time attribute (CreatedDate): empty date-time text", false},
  };
  for (const auto& c : casos) {
    auto doc = DocumentoXml::deTexto(c.xml);
    try {
      c.le(doc->raiz());
      ADD_FAILURE() << "accepted " << c.xml;
    } catch (const AnxParseError& e) {
      // The flag says which handler the row must reach, so an error of the wrong kind fails even
      // when its message matches.
      EXPECT_TRUE(c.parseError) << c.xml;
      EXPECT_EQ(e.what(), c.mensagem);
    } catch (const ValueError& e) {
      EXPECT_FALSE(c.parseError) << c.xml;
      EXPECT_EQ(e.what(), c.mensagem);
    }
  }
}

TEST(AnxLeitura, NumerosComoOsLeLinguagemDeScript) {
  struct Caso {
    const char* texto;
    long long valor;
  };
  // Blanks around the number, a plus sign and single underscores between digits are accepted.
  const Caso casos[] = {{"0", 0}, {"-180", -180}, {" 12 ", 12}, {"+7", 7}, {"1_000", 1000}};
  for (const auto& c : casos) {
    auto doc = DocumentoXml::deTexto(std::string("<Corner X=\"") + c.texto + "\"/>");
    Corner k;
    k.build(doc->raiz());
    EXPECT_EQ(k.X, c.valor) << c.texto;
  }
  // Doubled or leading underscores, hexadecimal and exponents are refused. The last text has 20
  // digits and exceeds the 19-digit maximum of a 64-bit integer, so it must fail and not wrap.
  for (const char* t : {"", "1__0", "_1", "0x10", "1e3", "99999999999999999999"}) {
    auto doc = DocumentoXml::deTexto(std::string("<Corner X=\"") + t + "\"/>");
    Corner k;
    EXPECT_THROW(k.build(doc->raiz()), AnxParseError) << t;
  }
  // Doubles take forms that the integers refuse, such as "1e3", while an underscore between digits
  // is fine for both.
  for (const char* t : {"1e3", " 2.5 ", "-inf", ".5", "1_0.5"}) {
    auto doc = DocumentoXml::deTexto(std::string("<CircleStyle Diameter=\"") + t + "\"/>");
    CircleStyle k;
    EXPECT_NO_THROW(k.build(doc->raiz())) << t;
  }
  // A decimal comma is refused even though the program may run under a locale that uses one.
  for (const char* t : {"", "1,5", "nan(1)", "--1", "1.5.2"}) {
    auto doc = DocumentoXml::deTexto(std::string("<CircleStyle Diameter=\"") + t + "\"/>");
    CircleStyle k;
    EXPECT_THROW(k.build(doc->raiz()), ValueError) << t;
  }
}

TEST(AnxLeitura, XmlMalFormado) {
  // An unclosed element and an empty text both fail while the document is parsed, before any
  // element class is involved.
  EXPECT_THROW(DocumentoXml::deTexto("<Chart>"), ValueError);
  EXPECT_THROW(DocumentoXml::deTexto(""), ValueError);
}

TEST(AnxEscrita, TextoForaDoAsciiFalhaSoNoTipoTexto) {
  LegendItem li;
  li.Label = "S\xc3\xa3o";
  try {
    exporta(li);
    ADD_FAILURE();
  } catch (const EncodingError& e) {
    // The position counts characters of the quoted value, opening quote included: the quote is 0,
    // "S" is 1 and the accented letter is 2.
    EXPECT_STREQ(e.what(),
                 "'ascii' codec can't encode character '\\xe3' in position 2: ordinal not in "
                 "range(128)");
  }
  // Label is cleared so that only Type carries the accented letter. Type is not limited to ASCII
  // and goes out as UTF-8.
  li.Label.reset();
  li.Type = "S\xc3\xa3o";
  EXPECT_EQ(exporta(li),
            "<LegendItem DashStyle=\"DotStyleSolid\" Colour=\"0\" Arrows=\"ArrowNone\" "
            "LineWidth=\"1\" Type=\"S\xc3\xa3o\"/>\n");
}

TEST(AnxEscrita, FalhaNaoDeixaTextoPelaMetade) {
  LegendDefinition ld;
  ld.LegendItem.push_back(std::make_unique<LegendItem>());
  ld.LegendItem.back()->Label = "\xc3\xa9";
  // The string starts with text so that the test can tell an untouched output from an emptied one.
  std::string saida = "antes\n";
  // The bad label sits in a child, so the export fails partway through the parent, and still
  // nothing may reach the caller's string.
  EXPECT_THROW(ld.export_(saida, 0), EncodingError);
  EXPECT_EQ(saida, "antes\n");
}

TEST(AnxListas, InsertSubstitui) {
  LegendDefinition ld;
  for (const char* r : {"A", "B"}) {
    ld.LegendItem.push_back(std::make_unique<LegendItem>());
    ld.LegendItem.back()->Label = r;
  }
  auto novo = [](const char* r) {
    auto li = std::make_unique<LegendItem>();
    li->Label = r;
    return li;
  };
  // insert_ overwrites the entry at the index: "C" takes the place of "A" and the size stays 2.
  insert_(ld.LegendItem, 0, novo("C"));
  ASSERT_EQ(ld.LegendItem.size(), 2u);
  EXPECT_EQ(ld.LegendItem[0]->Label, "C");
  EXPECT_EQ(ld.LegendItem[1]->Label, "B");
  // Negative indexes count from the end, so -1 in a list of two is entry 1. The valid range is -2
  // to 1, which is why 2 and -3 throw below.
  insert_(ld.LegendItem, -1, novo("D"));
  EXPECT_EQ(ld.LegendItem[1]->Label, "D");
  EXPECT_THROW(insert_(ld.LegendItem, 2, novo("E")), std::out_of_range);
  EXPECT_THROW(insert_(ld.LegendItem, -3, novo("E")), std::out_of_range);
  // The refused calls left the list unchanged.
  EXPECT_EQ(ld.LegendItem[0]->Label, "C");
  EXPECT_EQ(ld.LegendItem[1]->Label, "D");
  ListaTexto unidades = {"mm", "cm"};
  insert_(unidades, 1, std::string("km"));
  EXPECT_EQ(unidades, (ListaTexto{"mm", "km"}));
}

}  // namespace
}  // namespace i2
