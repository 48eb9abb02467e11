// The element family: export, literal export and build of particular classes,
// with the texts the chart format expects.
#include <gtest/gtest.h>

#include "modulos/i2/anx.hpp"

namespace i2 {
namespace {

// An absent decl leaves the namespace declaration to the class's default, while an empty one asks
// for none. The tests below depend on that difference.
std::string exporta(const AnxElementBase& e, std::string_view ns = "", std::string_view nome = {},
                    std::optional<std::string_view> decl = std::nullopt, bool pretty = true) {
  std::string s;
  e.export_(s, 0, ns, nome, decl, pretty);
  return s;
}

// Level 0 still starts the lines at four spaces, because the members are written one level inside
// the element.
std::string literal(const AnxElementBase& e) {
  std::string s;
  e.exportLiteral(s, 0);
  return s;
}

// The parsed document ends with this call, so the object returned must not depend on it.
template <class T>
std::unique_ptr<T> le(const std::string& xml) {
  auto doc = DocumentoXml::deTexto(xml);
  return constroi<T>(doc->raiz());
}

const std::string kDecl = "xmlns:lcx=\"" + lcxNamespaceUri() + "\"";

// Left open at the end so that a test can add "/>" for an element without children or ">" for one
// with them. The attributes stand in the order in which the class writes them.
const char* kLegendaPadrao =
    "<LegendDefinition Shown=\"true\" VerticalAlignment=\"LegendAlignmentBottom\" X=\"0\" "
    "Y=\"0\" HorizontalAlignment=\"LegendAlignmentRight\" Arrange=\"LegendArrangementSquare\"";
const char* kFontePadrao =
    "<Font Strikeout=\"false\" FaceName=\"Arial\" Bold=\"false\" CharSet=\"CharSetDefault\" "
    "Underline=\"false\" BackColour=\"16777215\" Italic=\"false\" PointSize=\"8\" "
    "FontColour=\"0\"/>";

TEST(AnxFamilia, LegendaComESemFilho) {
  LegendDefinition ld;
  // Without children the element closes itself; setting Font below turns it into an opening and a
  // closing tag.
  EXPECT_EQ(exporta(ld), std::string(kLegendaPadrao) + "/>\n");
  ld.Font = std::make_unique<Font>();
  EXPECT_EQ(exporta(ld),
            std::string(kLegendaPadrao) + ">\n    " + kFontePadrao + "\n</LegendDefinition>\n");
  // Without pretty printing the indentation and all line ends go, including the last one.
  EXPECT_EQ(exporta(ld, "", {}, std::nullopt, false),
            std::string(kLegendaPadrao) + ">" + kFontePadrao + "</LegendDefinition>");
  // The literal form writes True and False with capitals and leaves integers bare. The empty
  // LegendItem list still prints its brackets beside Font, whereas an element with no children at
  // all, such as the empty SubItemCollection in the next test, prints none.
  EXPECT_EQ(literal(ld),
            "    Shown=True,\n"
            "    VerticalAlignment=\"LegendAlignmentBottom\",\n"
            "    X=0,\n"
            "    Y=0,\n"
            "    HorizontalAlignment=\"LegendAlignmentRight\",\n"
            "    Arrange=\"LegendArrangementSquare\",\n"
            "    Font=model_.Font(\n"
            "        Strikeout=False,\n"
            "        FaceName=\"Arial\",\n"
            "        Bold=False,\n"
            "        CharSet=\"CharSetDefault\",\n"
            "        Underline=False,\n"
            "        BackColour=16777215,\n"
            "        Italic=False,\n"
            "        PointSize=8,\n"
            "        FontColour=0,\n"
            "    ),\n"
            "    LegendItem=[\n"
            "    ],\n");
}

TEST(AnxFamilia, LiteralDeListas) {
  SubItemCollection sc;
  EXPECT_EQ(literal(sc), "");
  EXPECT_EQ(exporta(sc), "<SubItemCollection/>\n");
  sc.SubItem.push_back(std::make_unique<SubItem>());
  EXPECT_EQ(literal(sc),
            "    SubItem=[\n"
            "        model_.SubItem(\n"
            "            Visible=False,\n"
            "            Type=\"SubItemLabel\",\n"
            "        ),\n"
            "    ],\n");
  sc.SubItem.push_back(std::make_unique<SubItem>());
  // Only the second entry changes, so the export also shows that the list keeps its insertion
  // order.
  sc.SubItem.back()->Visible = true;
  EXPECT_EQ(exporta(sc),
            "<SubItemCollection>\n"
            "    <SubItem Visible=\"false\" Type=\"SubItemLabel\"/>\n"
            "    <SubItem Visible=\"true\" Type=\"SubItemLabel\"/>\n"
            "</SubItemCollection>\n");
}

TEST(AnxFamilia, DuplosEDatas) {
  Snapshot s;
  // DateTime has no default and stays out until it is set; then it takes its fixed place between
  // ShowAll and X.
  EXPECT_EQ(exporta(s), "<Snapshot Scale=\"1.000000e+00\" ShowAll=\"true\" X=\"0\" Y=\"0\"/>\n");
  EXPECT_EQ(literal(s), "    Scale=1.000000e+00,\n    ShowAll=True,\n    X=0,\n    Y=0,\n");
  s.DateTime = dataHora("2020-01-31T12:00:00");
  EXPECT_EQ(exporta(s),
            "<Snapshot Scale=\"1.000000e+00\" ShowAll=\"true\" "
            "DateTime=\"2020-01-31T12:00:00\" X=\"0\" Y=\"0\"/>\n");
  // In the literal form a date becomes a call that parses its text again, not a plain string.
  EXPECT_NE(literal(s).find("    DateTime=model_.AnxElementBase.anx_parse_datetime("
                            "\"2020-01-31T12:00:00\"),\n"),
            std::string::npos);
  // The source gives CreatedDate first, but the export writes LastSaveDate first, following the
  // class. The fraction ".5" is held as 500000 microseconds and "+00:00" goes out as "Z".
  auto o = le<Origin>(
      "<Origin CreatedDate=\"2020-01-31T12:00:00.5+02:00\" "
      "LastSaveDate=\"2020-01-31T12:00:00+00:00\"/>");
  EXPECT_EQ(o->CreatedDate->microssegundo, 500000);
  EXPECT_EQ(exporta(*o),
            "<Origin LastSaveDate=\"2020-01-31T12:00:00Z\" "
            "CreatedDate=\"2020-01-31T12:00:00.500000+02:00\"/>\n");
}

TEST(AnxFamilia, LeituraPreencheSoOQueVem) {
  EXPECT_EQ(exporta(*le<Font>("<Font/>")), std::string(kFontePadrao) + "\n");
  // The unknown attribute is ignored. The expected text swaps the three characters of "8" with its
  // quotes, so only the point size changes.
  EXPECT_EQ(
      exporta(*le<Font>("<Font PointSize=\"12\" Outro=\"x\"/>")),
      std::string(kFontePadrao).replace(std::string(kFontePadrao).find("\"8\""), 3, "\"12\"") +
          "\n");
  // Booleans are read from digits as well as from words, but go out as words.
  auto f = le<Font>("<Font Bold=\"1\" Italic=\"0\" Underline=\"true\"/>");
  EXPECT_EQ(f->Bold, true);
  EXPECT_EQ(f->Italic, false);
  // The unknown child between the two items is skipped without ending the list, and the items keep
  // their order.
  auto l = le<LegendDefinition>(
      "<LegendDefinition Shown=\"0\" X=\"-5\"><LegendItem Label=\"A\"/><Outro/>"
      "<LegendItem Label=\"B\"/></LegendDefinition>");
  EXPECT_EQ(l->Shown, false);
  EXPECT_EQ(l->X, -5);
  ASSERT_EQ(l->LegendItem.size(), 2u);
  EXPECT_EQ(l->LegendItem[0]->Label, "A");
  EXPECT_EQ(l->LegendItem[1]->Label, "B");
  // An attribute missing from the source keeps the default set when the object is made.
  EXPECT_EQ(l->LegendItem[0]->LineWidth, 1);
}

TEST(AnxFamilia, FilhoUnicoFicaOUltimoEQualquerNamespace) {
  // Children are matched by local name, so the prefixed Font counts as a second Font and replaces
  // the first: 11 wins over 9.
  auto l = le<LegendDefinition>(
      "<LegendDefinition xmlns:a=\"urn:a\"><Font PointSize=\"9\"/><a:Font PointSize=\"11\"/>"
      "</LegendDefinition>");
  ASSERT_TRUE(l->Font);
  EXPECT_EQ(l->Font->PointSize, 11);
  EXPECT_EQ(l->Font->original_tagname_, "Font");
  // Read under its tag, written under it whatever name the parent passes.
  std::string s;
  // The name "Other" passed here loses to the tag remembered from reading. An object that was not
  // read has no such tag and takes the name it is given.
  l->Font->export_(s, 0, "", "Other");
  EXPECT_EQ(s.substr(0, 6), "<Font ");
}

TEST(AnxFamilia, AtributosEmNamespaceNaoContam) {
  auto f = le<Font>("<Font xmlns:a=\"urn:a\" a:PointSize=\"12\"/>");
  // Attributes are stricter than child elements: a prefixed PointSize is not the one the class
  // looks for, so the default 8 stays.
  EXPECT_EQ(f->PointSize, 8);
}

TEST(AnxFamilia, OrdemDosMembrosNaoDaFonte) {
  // Entity comes out before Label and Y before X, whatever the order in the source. The unknown
  // child is lost when the element is written again.
  auto e = le<End>("<End Z=\"3\" X=\"1\" Y=\"2\"><Label/><Entity/><Desconhecido/></End>");
  EXPECT_EQ(exporta(*e),
            "<End Y=\"2\" X=\"1\" Z=\"3\">\n"
            "    <Entity LabelIsIdentity=\"false\"/>\n"
            "    <Label/>\n"
            "</End>\n");
  auto c =
      le<CurrentBoxStyle>("<CurrentBoxStyle><BoxStyle Filled=\"1\"/><CIStyle/></CurrentBoxStyle>");
  EXPECT_EQ(
      exporta(*c),
      "<CurrentBoxStyle>\n    <CIStyle/>\n    <BoxStyle Filled=\"true\"/>\n</CurrentBoxStyle>\n");
}

TEST(AnxFamilia, ValoresAbertosSaemSemAspasNoLiteral) {
  DatabaseProperty p;
  p.Value = "Text1";
  p.DatabasePropertyType = "Nome";
  EXPECT_EQ(literal(p), "    DatabasePropertyType=\"Nome\",\n    Value=Text1,\n");
  // Only a plain token goes bare; anything else is quoted and escaped.
  p.Value = "a \"b\"\\";
  EXPECT_EQ(literal(p), "    DatabasePropertyType=\"Nome\",\n    Value=\"a \\\"b\\\"\\\\\",\n");
  LegendItem li;
  // The same label shows both rules: the XML form escapes "&", while the literal form keeps it.
  li.Label = "A & B";
  EXPECT_NE(exporta(li).find("Label=\"A &amp; B\""), std::string::npos);
  EXPECT_NE(literal(li).find("    Label=\"A & B\",\n"), std::string::npos);
  li.Label = "say \"x\"";
  EXPECT_NE(exporta(li).find("Label='say \"x\"'"), std::string::npos);
}

TEST(AnxFamilia, ComprimentoNaoNegativo) {
  // Zero is the lowest length accepted; the same attribute with -3 fails.
  auto o = le<OleItem>("<OleItem DataLength=\"0\"/>");
  EXPECT_EQ(o->DataLength, 0);
  EXPECT_THROW(le<OleItem>("<OleItem DataLength=\"-3\"/>"), AnxParseError);
}

TEST(AnxFamilia, AtributoDesfeitoNaoSaiMesmoComPadrao) {
  Corner k;
  EXPECT_EQ(exporta(k), "<Corner Y=\"0\" X=\"0\" Z=\"0\"/>\n");
  // The default is set only when the object is made. Clearing the member removes the attribute
  // from the output, and the writer does not bring the default back.
  k.X.reset();
  EXPECT_EQ(exporta(k), "<Corner Y=\"0\" Z=\"0\"/>\n");
}

TEST(AnxFamilia, ElementosDaExportacao) {
  Chart c;
  c.DefaultDate = dataHora("2020-01-02T03:04:05");
  std::string t = exporta(c, "", {}, "");
  EXPECT_NE(t.find("HideMatchingTimeZoneFormat=\"false\" DefaultDate=\"2020-01-02T03:04:05\" "
                   "TimeBarVisible=\"false\""),
            std::string::npos);
  // The version is a plain text attribute, so a single accented letter at its end makes the whole
  // export fail.
  c.MsxmlVersion = "4.20.9818.0\xc3\xa9";
  EXPECT_THROW(exporta(c), EncodingError);

  // Link is set before End, but End is written first: children follow the class's order and not
  // the order of assignment.
  ChartItem item;
  item.Link = std::make_unique<Link>();
  item.End = std::make_unique<End>();
  item.End->X = 10;
  item.End->Y = 20;
  EXPECT_EQ(
      exporta(item),
      "<ChartItem DateSet=\"false\" GradeOneIndex=\"0\" GradeTwoIndex=\"0\" Selected=\"false\" "
      "GradeThreeIndex=\"0\" TimeSet=\"false\" Ordered=\"false\" XPosition=\"0\">\n"
      "    <End Y=\"20\" X=\"10\" Z=\"0\"/>\n"
      "    <Link LabelSegment=\"0\" LabelPos=\"50\"/>\n"
      "</ChartItem>\n");
  // Box is written before Icon, again whatever the order of assignment.
  Entity e;
  e.Icon = std::make_unique<Icon>();
  e.Box = std::make_unique<Box>();
  EXPECT_EQ(exporta(e),
            "<Entity LabelIsIdentity=\"false\">\n"
            "    <Box Width=\"100\" Depth=\"0\" TextY=\"1\" TextX=\"2\" Height=\"100\"/>\n"
            "    <Icon TextX=\"0\" TextY=\"16\"/>\n"
            "</Entity>\n");
  StrengthCollection sc;
  EXPECT_EQ(exporta(sc), "<StrengthCollection/>\n");
  // The zone survives reading and writing, so the time does not turn into one without a zone.
  auto card = le<Card>("<Card DateTime=\"2020-01-02T03:04:05Z\"/>");
  EXPECT_NE(exporta(*card).find("DateTime=\"2020-01-02T03:04:05Z\""), std::string::npos);
}

// ---------------------------------------------------------------------------
// Library catalogue.

TEST(AnxCatalogo, DominioESetor) {
  // With no prefix in the tag, these two types write no namespace declaration by default.
  EXPECT_EQ(exporta(SectorDefinition()), "<SectorDefinition/>\n");
  EXPECT_EQ(exporta(DomainType()), "<DomainType/>\n");
  DomainType d;
  d.name = "Distance";
  d.Unit = {"mm", "cm"};
  // The empty declaration argument would leave it out, but the "lcx:" prefix needs one, so it is
  // written all the same. The Unit children carry no prefix.
  EXPECT_EQ(exporta(d, "lcx:", "Domain", ""),
            "<lcx:Domain  " + kDecl +
                "  name=\"Distance\">\n    <Unit>mm</Unit>\n    <Unit>cm</Unit>\n</lcx:Domain>\n");
  // In the literal form the attribute goes bare, while the texts of child elements are quoted.
  EXPECT_EQ(literal(d), "    name=Distance,\n    Unit=[\n        'mm',\n        'cm',\n    ],\n");
  d.Unit.clear();
  EXPECT_EQ(literal(d), "    name=Distance,\n");
  SectorDefinition s;
  s.SectorID = "S1";
  s.Description = "A&B";
  EXPECT_EQ(exporta(s),
            "<SectorDefinition>\n    <SectorID>S1</SectorID>\n"
            "    <Description>A&amp;B</Description>\n</SectorDefinition>\n");
  EXPECT_EQ(literal(s), "    SectorID='S1',\n    Description='A&B',\n");
  // An empty SectorID element is read as an empty string, not as an absent one, so it is written
  // back as an empty pair of tags. Description was never given and stays out.
  auto vazio = le<SectorDefinition>("<SectorDefinition><SectorID/></SectorDefinition>");
  EXPECT_EQ(vazio->SectorID, "");
  EXPECT_EQ(exporta(*vazio),
            "<SectorDefinition>\n    <SectorID></SectorID>\n</SectorDefinition>\n");
  // The name may hold letters outside ASCII, but the Unit texts may not, so the same object
  // exports here and fails once its unit is changed.
  d.name = "Dist\xc3\xa2ncia";
  EXPECT_NO_THROW(exporta(d));
  d.Unit = {"\xc2\xb5m"};
  EXPECT_THROW(exporta(d), EncodingError);
}

TEST(AnxCatalogo, Declaracao) {
  // The declaration brings a blank on each side and every attribute brings its own, hence two
  // spaces before the declaration, two before an attribute and one before "/>".
  EXPECT_EQ(exporta(TypeType(), "lcx:", "Type"),
            "<lcx:Type  " + kDecl + "  abstract=\"false\"/>\n");
  EXPECT_EQ(exporta(DocumentationType(), "", "Documentation"),
            "<Documentation  " + kDecl + " />\n");
  // An empty argument suppresses the declaration here because the tag has no prefix that needs it.
  EXPECT_EQ(exporta(DocumentationType(), "", "Documentation", ""), "<Documentation/>\n");
  EXPECT_EQ(exporta(LibraryCatalogueType()), "<LibraryCatalogueType  " + kDecl + " />\n");
  EXPECT_EQ(literal(LibraryCatalogueType()), "");
}

TEST(AnxCatalogo, Formulario) {
  FormType f;
  f.units = "cm";
  f.fGUID = "F1";
  f.factor = "0.01";
  f.FormName = "Centimetres";
  f.baseForm = "Length";
  f.formatters = std::make_unique<formattersType>();
  f.formatters->formatter.push_back(std::make_unique<formatterType>());
  f.formatters->formatter.back()->valueOf_ = "0.00";
  f.Documentation = std::make_unique<SimpleDocumentationType>();
  f.Documentation->Description = "Metric";
  // Documentation declares the namespace again although its parent has already done so, because
  // its class has that default. The formatters have none and go out plain.
  EXPECT_EQ(exporta(f, "lcx:", "Form"), "<lcx:Form  " + kDecl +
                                            "  units=\"cm\" fGUID=\"F1\" factor=\"0.01\">\n"
                                            "    <FormName>Centimetres</FormName>\n"
                                            "    <baseForm>Length</baseForm>\n"
                                            "    <formatters>\n"
                                            "        <formatter syntax=\"iLink\">0.00</formatter>\n"
                                            "    </formatters>\n"
                                            "    <Documentation  " +
                                            kDecl +
                                            " >\n"
                                            "        <Description>Metric</Description>\n"
                                            "    </Documentation>\n"
                                            "</lcx:Form>\n");
  // Three styles meet here: attributes are bare, child texts stand between apostrophes, and the
  // formatter's own content goes between triple quotes under valueOf_.
  EXPECT_EQ(literal(f),
            "    units=cm,\n"
            "    fGUID=F1,\n"
            "    factor=0.01,\n"
            "    FormName='Centimetres',\n"
            "    baseForm='Length',\n"
            "    formatters=model_.formattersType(\n"
            "        formatter=[\n"
            "            model_.formatterType(\n"
            "                syntax=iLink,\n"
            "                valueOf_ = \"\"\"0.00\"\"\",\n"
            "            ),\n"
            "        ],\n"
            "    ),\n"
            "    Documentation=model_.SimpleDocumentationType(\n"
            "        Description='Metric',\n"
            "    ),\n");
}

TEST(AnxCatalogo, Formatador) {
  formatterType f;
  // With no name given the tag is the class name, formatterType, so the tests below pass
  // "formatter" to get the element name.
  EXPECT_EQ(exporta(f), "<formatterType syntax=\"iLink\"/>\n");
  f.valueOf_ = "a<b";
  EXPECT_EQ(exporta(f, "", "formatter"), "<formatter syntax=\"iLink\">a&lt;b</formatter>\n");
  EXPECT_EQ(literal(f), "    syntax=iLink,\n    valueOf_ = \"\"\"a<b\"\"\",\n");
  // An empty content closes the tag in XML but still shows as an empty valueOf_ in the literal
  // form.
  f.valueOf_ = "";
  EXPECT_EQ(exporta(f, "", "formatter"), "<formatter syntax=\"iLink\"/>\n");
  EXPECT_EQ(literal(f), "    syntax=iLink,\n    valueOf_ = \"\"\"\"\"\",\n");
  // The content is joined from the text around the unknown child: "ab" and "cd" are kept and the
  // child's "zz" is dropped.
  auto lido = le<formatterType>("<formatter syntax=\"x\">ab<b>zz</b>cd</formatter>");
  EXPECT_EQ(lido->valueOf_, "abcd");
  EXPECT_EQ(exporta(*lido, "", "formatter"), "<formatter syntax=\"x\">abcd</formatter>\n");
  // The second formatters element replaces the first and is not merged with it, so the one
  // formatter found comes from the second.
  auto form = le<FormType>("<Form><formatters/><formatters><formatter/></formatters></Form>");
  ASSERT_TRUE(form->formatters);
  EXPECT_EQ(form->formatters->formatter.size(), 1u);
}

TEST(AnxCatalogo, CatalogoComDominioESetor) {
  LibraryCatalogueType c;
  c.VersionMajor = "7";
  c.VersionMinor = "0";
  c.Domain.push_back(std::make_unique<DomainType>());
  c.Domain.back()->name = "Distance";
  c.Domain.back()->Unit = {"mm"};
  c.SectorDefinition.push_back(std::make_unique<SectorDefinition>());
  c.SectorDefinition.back()->SectorID = "S1";
  c.SectorDefinition.back()->Description = "Finance";
  // Shared end of the expected text. Domain and SectorDefinition carry the prefix with no
  // declaration, because here the root above them has declared it.
  const std::string corpo =
      "    <lcx:Domain name=\"Distance\">\n"
      "        <Unit>mm</Unit>\n"
      "    </lcx:Domain>\n"
      "    <lcx:SectorDefinition>\n"
      "        <SectorID>S1</SectorID>\n"
      "        <Description>Finance</Description>\n"
      "    </lcx:SectorDefinition>\n"
      "</lcx:LibraryCatalogue>\n";
  EXPECT_EQ(
      exporta(c, "lcx:", "LibraryCatalogue"),
      "<lcx:LibraryCatalogue  " + kDecl + "  VersionMinor=\"0\" VersionMajor=\"7\">\n" + corpo);
  // The entries are named after their elements, Domain and not DomainType. The Type, Property and
  // Form lists are empty but still print brackets because the catalogue has other children.
  EXPECT_EQ(literal(c),
            "    VersionMinor=0,\n"
            "    VersionMajor=7,\n"
            "    Type=[\n"
            "    ],\n"
            "    Property=[\n"
            "    ],\n"
            "    Form=[\n"
            "    ],\n"
            "    Domain=[\n"
            "        model_.Domain(\n"
            "            name=Distance,\n"
            "            Unit=[\n"
            "                'mm',\n"
            "            ],\n"
            "        ),\n"
            "    ],\n"
            "    SectorDefinition=[\n"
            "        model_.SectorDefinition(\n"
            "            SectorID='S1',\n"
            "            Description='Finance',\n"
            "        ),\n"
            "    ],\n");
  // Written with no declaration of its own, the first prefixed element
  // below declares the prefix, so the text can still be read back.
  std::string semDecl = exporta(c, "lcx:", "LibraryCatalogue", "");
  // Only the first line is compared: the prefixed root declares the namespace itself in spite of
  // the empty argument.
  EXPECT_EQ(semDecl.substr(0, semDecl.find('\n')),
            "<lcx:LibraryCatalogue  " + kDecl + "  VersionMinor=\"0\" VersionMajor=\"7\">");
  // The root now has neither prefix nor declaration, so Domain and SectorDefinition each have to
  // declare the prefix, being siblings that cannot share one.
  std::string semPrefixo = exporta(c, "", "LibraryCatalogue", "");
  EXPECT_NE(semPrefixo.find("<lcx:Domain  " + kDecl + "  name=\"Distance\">"), std::string::npos);
  EXPECT_NE(semPrefixo.find("<lcx:SectorDefinition  " + kDecl + " >"), std::string::npos);
  auto lido = le<LibraryCatalogueType>(semPrefixo);
  // Reading the text and writing it with the same arguments must give the same characters, so
  // nothing may be lost or reordered on the way.
  EXPECT_EQ(exporta(*lido, "", "LibraryCatalogue", ""), semPrefixo);
}

}  // namespace
}  // namespace i2
