/*
 * Holds a whole chart document as a tree of plain values for other code to fill or walk. Chart is
 * the root and the one struct here that no other struct holds. Below it, Filho marks a child that
 * stands singly, while Lista and ListaTexto hold repeated ones, and the collection structs wrap a
 * list to give it a level of its own. One path runs from Chart through ChartItemCollection,
 * ChartItem and End to Entity, which carries the drawn form. Ties across branches, such as End1Id
 * or StrengthReference, are plain text, so renaming a target means updating the text that names
 * it.
 */
#pragma once
// Every element class of the chart schema and of its library catalogue, one
// plain struct per element: attributes first, then children, in member order,
// each with its schema default. Unset members are not written. The member
// tables that drive writing and reading are in anx_tabelas*.cpp; the engine
// is in anx_base.hpp. Classes stand in dependency order (children first).
#include "modulos/i2/anx_base.hpp"

namespace i2 {

// With nothing assigned this describes plain 8-point Arial, since the four style flags start
// false. Legends, time bar bands and CIStyle hold it as a single child, but AttributeClass and
// Chart hold a list of it, so code that reaches for "the font" has to handle both shapes.
struct Font : AnxElementBase {
  ANX_CLASSE(Font);
  Booleano Strikeout = false;
  Texto FaceName = "Arial";
  Booleano Bold = false;
  Texto CharSet = "CharSetDefault";
  Booleano Underline = false;
  // Decimal for 0xFFFFFF (255 * 65536 + 255 * 256 + 255). The value is the same whichever channel
  // comes first, so it must not be taken as evidence of the channel order.
  Inteiro BackColour = 16777215;
  Booleano Italic = false;
  Inteiro PointSize = 8;
  Inteiro FontColour = 0;
};

// Visible starts false: an entry created with its defaults and added to a SubItemCollection is
// still marked as not visible until the caller sets it.
struct SubItem : AnxElementBase {
  ANX_CLASSE(SubItem);
  Booleano Visible = false;
  Texto Type = "SubItemLabel";
};

struct SubItemCollection : AnxElementBase {
  ANX_CLASSE(SubItemCollection);
  // The type is spelled i2::SubItem because the member has the same name. Inside the struct the
  // plain name would mean the member once it is declared, and C++ rejects a name whose meaning
  // changes within a class. Child members further down that are named after their type need the
  // same qualification.
  Lista<i2::SubItem> SubItem;
};

struct LegendItem : AnxElementBase {
  ANX_CLASSE(LegendItem);
  Texto DashStyle = "DotStyleSolid";
  Inteiro Colour = 0;
  Texto Arrows = "ArrowNone";
  Texto Label;
  Texto ImageName;
  Inteiro IconShadingColour;
  Inteiro LineWidth = 1;
  // Has no default, unlike SubItem::Type, so whoever creates the entry must choose its kind.
  Texto Type;
  Filho<i2::Font> Font;
};

// The defaults describe a shown legend at the bottom right in a square arrangement, with no
// entries. Its Font and the Font of each LegendItem are separate objects, so changing the one does
// not restyle the other.
struct LegendDefinition : AnxElementBase {
  ANX_CLASSE(LegendDefinition);
  Booleano Shown = true;
  Texto VerticalAlignment = "LegendAlignmentBottom";
  Inteiro X = 0;
  Inteiro Y = 0;
  Texto HorizontalAlignment = "LegendAlignmentRight";
  Texto Arrange = "LegendArrangementSquare";
  Filho<i2::Font> Font;
  Lista<i2::LegendItem> LegendItem;
};

// Data and DataLength are independent members: assigning new text to Data does not adjust
// DataLength, so code that replaces the picture has to set both. Visible also starts false and
// does not follow from Data being filled.
struct IconPicture : AnxElementBase {
  ANX_CLASSE(IconPicture);
  Texto DataGuid;
  Booleano Visible = false;
  Duplo CustomSize = 1.0;
  Inteiro DataLength;
  Texto Data;
  Texto PictureSizeMethod = "UseEnlargement";
};

// No member has a default, so a fresh object states nothing about the look until the caller fills
// it. The struct serves both a single Event and CurrentEventStyle; a member added here therefore
// appears in both places of the tree.
struct EventStyle : AnxElementBase {
  ANX_CLASSE(EventStyle);
  Booleano TypeIconVisible;
  Inteiro LineWidth;
  Duplo Width;
  Texto StrengthReference;
  Booleano LinkAreaVisible;
  Texto EntityTypeReference;
  Texto FillStyle;
  Inteiro LineColour;
  Texto Enlargement;
  Inteiro BackColour;
  Texto Alignment;
  Texto Strength;
  Booleano TypeNameVisible;
  Duplo Height;
  Texto Type;
  Inteiro IconShadingColour;
  Booleano Filled;
  Texto AutoSizeOption;
  Filho<i2::IconPicture> IconPicture;
};

struct Event : AnxElementBase {
  ANX_CLASSE(Event);
  Filho<i2::EventStyle> EventStyle;
};

struct LabelStyle : AnxElementBase {
  ANX_CLASSE(LabelStyle);
  Texto Alignment;
};

// End holds this struct as a child, whereas ChartItem::Label is plain text. The two share a name
// only, and filling one leaves the other as it was.
struct Label : AnxElementBase {
  ANX_CLASSE(Label);
  Texto LabelId;
  Filho<i2::LabelStyle> LabelStyle;
};

// Its thirteen members all occur in EventStyle as well, but the two structs have no common base
// for them, so a change of type or meaning has to be made in both.
struct TextBlockStyle : AnxElementBase {
  ANX_CLASSE(TextBlockStyle);
  Inteiro LineWidth;
  Texto StrengthReference;
  Texto EntityTypeReference;
  Texto FillStyle;
  Inteiro LineColour;
  // A Duplo, like EventStyle::Width, while Box::Width and OleItem::Width are Inteiro: a value such
  // as 2.5 fits here but not there.
  Duplo Width;
  Inteiro BackColour;
  Texto Alignment;
  Texto Strength;
  Duplo Height;
  Texto Type;
  Booleano Filled;
  Texto AutoSizeOption;
};

struct TextBlock : AnxElementBase {
  ANX_CLASSE(TextBlock);
  Filho<i2::TextBlockStyle> TextBlockStyle;
};

struct OleItemStyle : AnxElementBase {
  ANX_CLASSE(OleItemStyle);
  Texto Strength;
  Booleano ShowFrame;
  Texto StrengthReference;
  Texto EntityTypeReference;
  Inteiro LineColour;
  Inteiro LineWidth;
  Texto Type;
  Booleano ShowAsIcon;
};

// DataLength starts at 0 here, while IconPicture, CustomImage and PropertyBagProperty give theirs
// no default. Code that handles embedded data for all four must not take "no length assigned" to
// look the same in each.
struct OleItem : AnxElementBase {
  ANX_CLASSE(OleItem);
  Booleano IsLinked = false;
  Booleano IsCompressed = false;
  Inteiro Height = 100;
  Inteiro Width = 100;
  Texto ProgID;
  Inteiro DataLength = 0;
  Texto Path;
  Inteiro TextX = 0;
  Texto DataGuid;
  Texto Data;
  // The defaults of TextX and TextY depend on the form: 0 and 3 here, 0 and 16 in Icon and Theme,
  // 2 and 1 in Box. Moving the pair to a shared base with one default would change some of them.
  Inteiro TextY = 3;
  Filho<i2::OleItemStyle> OleItemStyle;
};

struct FrameStyle : AnxElementBase {
  ANX_CLASSE(FrameStyle);
  Booleano Visible;
  Inteiro Colour;
  Inteiro Margin;
};

// Shares FrameStyle and IconPicture with IconStyle, so a change to either child affects themes and
// icons alike. None of its own members has a default, including the two flags for reaching the
// chart's start and end.
struct ThemeStyle : AnxElementBase {
  ANX_CLASSE(ThemeStyle);
  Texto LeftHandTerminator;
  Texto Strength;
  Texto AfterThemeIconWiring;
  Booleano GoesToChartStart;
  Texto StrengthReference;
  Texto EntityTypeReference;
  Inteiro LineColour;
  Booleano GoesToChartEnd;
  Texto Enlargement;
  Texto LeftMostWiring;
  Texto RightHandTerminator;
  Inteiro IconShadingColour;
  Inteiro LineWidth;
  Texto Type;
  Filho<i2::FrameStyle> FrameStyle;
  Filho<i2::IconPicture> IconPicture;
};

struct Theme : AnxElementBase {
  ANX_CLASSE(Theme);
  Inteiro TextX = 0;
  Inteiro TextY = 16;
  Filho<i2::ThemeStyle> ThemeStyle;
};

struct JunctionStyle : AnxElementBase {
  ANX_CLASSE(JunctionStyle);
  Texto Strength;
  Texto StrengthReference;
  // The three "After" members are text settings, not values: ThemeColourAfter starts as
  // "StyleCustom", while the colour itself is the integer in Colour. Assigning Colour does not
  // touch the setting.
  Texto ThemeStrengthAfter = "StyleCustom";
  Inteiro Colour;
  Texto ThemeColourAfter = "StyleCustom";
  Texto ThemeLineWidthAfter = "StyleCustom";
  Inteiro LineWidth;
};

struct Junction : AnxElementBase {
  ANX_CLASSE(Junction);
  Filho<i2::JunctionStyle> JunctionStyle;
};

// Groups junctions by theme. The theme is named by text, since the Theme object itself sits under
// an Entity in another branch; nothing here follows when that theme is renamed or removed.
struct ThemeJunctions : AnxElementBase {
  ANX_CLASSE(ThemeJunctions);
  Texto ThemeReference;
  Texto ThemeId;
  Lista<i2::Junction> Junction;
};

struct JunctionCollection : AnxElementBase {
  ANX_CLASSE(JunctionCollection);
  Lista<i2::ThemeJunctions> ThemeJunctions;
};

struct AttributeClassEntry : AnxElementBase {
  ANX_CLASSE(AttributeClassEntry);
  Texto AttributeClassReference;
  Texto Value;
  Texto AttributeClass;
};

struct AttributeClassEntryCollection : AnxElementBase {
  ANX_CLASSE(AttributeClassEntryCollection);
  Lista<i2::AttributeClassEntry> AttributeClassEntry;
};

// Has the same shape as AttributeClassEntryCollection, down to the member name, yet is a separate
// type. Palette holds one of each, and the compiler will not let one stand in for the other, so
// entries must be added to the right one.
struct AttributeEntryCollection : AnxElementBase {
  ANX_CLASSE(AttributeEntryCollection);
  Lista<i2::AttributeClassEntry> AttributeClassEntry;
};

struct EntityTypeEntry : AnxElementBase {
  ANX_CLASSE(EntityTypeEntry);
  Texto EntityTypeReference;
  Texto Entity;
};

struct EntityTypeEntryCollection : AnxElementBase {
  ANX_CLASSE(EntityTypeEntryCollection);
  Lista<i2::EntityTypeEntry> EntityTypeEntry;
};

struct LinkTypeEntry : AnxElementBase {
  ANX_CLASSE(LinkTypeEntry);
  Texto LinkType;
  Texto LinkTypeReference;
};

struct LinkTypeEntryCollection : AnxElementBase {
  ANX_CLASSE(LinkTypeEntryCollection);
  Lista<i2::LinkTypeEntry> LinkTypeEntry;
};

// Its entries name attribute classes, entity types and link types by text and do not own the
// definitions, which hang under Chart in collections of their own. Removing a definition there
// leaves the palette entry behind.
struct Palette : AnxElementBase {
  ANX_CLASSE(Palette);
  Booleano Locked;
  Texto Name;
  Filho<i2::AttributeClassEntryCollection> AttributeClassEntryCollection;
  Filho<i2::AttributeEntryCollection> AttributeEntryCollection;
  Filho<i2::EntityTypeEntryCollection> EntityTypeEntryCollection;
  Filho<i2::LinkTypeEntryCollection> LinkTypeEntryCollection;
};

struct PaletteCollection : AnxElementBase {
  ANX_CLASSE(PaletteCollection);
  Lista<i2::Palette> Palette;
};

struct PaletteBar : AnxElementBase {
  ANX_CLASSE(PaletteBar);
  Inteiro SplitterPosition;
  Booleano Visible;
  // Plain text, so renaming a Palette does not change it; code that renames one must update the
  // bars as well.
  Texto CurrentPaletteName;
};

struct PaletteBarCollection : AnxElementBase {
  ANX_CLASSE(PaletteBarCollection);
  Lista<i2::PaletteBar> PaletteBar;
};

struct Group : AnxElementBase {
  ANX_CLASSE(Group);
  Texto Id;
};

struct GroupCollection : AnxElementBase {
  ANX_CLASSE(GroupCollection);
  Lista<i2::Group> Group;
};

struct DatabasePropertyType : AnxElementBase {
  ANX_CLASSE(DatabasePropertyType);
  Texto DataFormGuid;
  Booleano TimeSet;
  Booleano DateSet;
  Texto Name;
  Texto DataType;
  Texto SemanticTypeGuid;
  Texto Id;
};

struct DatabasePropertyTypeCollection : AnxElementBase {
  ANX_CLASSE(DatabasePropertyTypeCollection);
  Lista<i2::DatabasePropertyType> DatabasePropertyType;
};

// Used under both EntityObjects and LinkObjects. No member here says which of the two it serves:
// the wrapper around it does, so that information is lost if the object is passed on alone.
struct DatabaseObjectProxy : AnxElementBase {
  ANX_CLASSE(DatabaseObjectProxy);
  Texto Name;
  Texto SemanticTypeGuid;
  Texto PreferredTypeReference;
  Texto PreferredType;
  Texto ParentProxy;
  Texto Id;
  Texto DatabaseProxyReference;
  Filho<i2::DatabasePropertyTypeCollection> DatabasePropertyTypeCollection;
};

struct EntityObjects : AnxElementBase {
  ANX_CLASSE(EntityObjects);
  Lista<i2::DatabaseObjectProxy> DatabaseObjectProxy;
};

struct LinkObjects : AnxElementBase {
  ANX_CLASSE(LinkObjects);
  Lista<i2::DatabaseObjectProxy> DatabaseObjectProxy;
};

// Each object carries one text. DatabaseKey lists these directly, without a collection struct
// between, so a key made of two parts is two Key entries in the same DatabaseKey.
struct Key : AnxElementBase {
  ANX_CLASSE(Key);
  Texto Item;
};

struct Header : AnxElementBase {
  ANX_CLASSE(Header);
  Texto Position;
  Texto Property;
  Booleano Visible;
};

struct HeaderCollection : AnxElementBase {
  ANX_CLASSE(HeaderCollection);
  Lista<i2::Header> Header;
};

// Matches Header member for member but is a distinct type, so a list of headers cannot be put
// where footers belong by mistake.
struct Footer : AnxElementBase {
  ANX_CLASSE(Footer);
  Texto Position;
  Texto Property;
  Booleano Visible;
};

struct FooterCollection : AnxElementBase {
  ANX_CLASSE(FooterCollection);
  Lista<i2::Footer> Footer;
};

struct PageSettings : AnxElementBase {
  ANX_CLASSE(PageSettings);
  Texto Orientation;
  Inteiro TopMargin;
  Inteiro RightMargin;
  Inteiro PaperSize;
  Inteiro Reduction;
  // Kept beside the integer PaperSize and not derived from it; code that changes the paper must
  // set the two consistently.
  Texto PaperSizeString;
  Inteiro ThemeNameWidth;
  Inteiro BottomMargin;
  Inteiro LeftMargin;
};

// No member has a default: page counts, extents and flags are all up to the caller. An extent is
// given by four separate integers, and the struct does not check that a minimum lies below its
// maximum.
struct PrintSettings : AnxElementBase {
  ANX_CLASSE(PrintSettings);
  Inteiro VertPages;
  Booleano AssemblePages;
  Inteiro MinExtentX;
  Inteiro MinExtentY;
  Booleano ColourTimeBarBackground;
  Booleano OverlapPages;
  Inteiro MaxExtentX;
  Inteiro MaxExtentY;
  Booleano CentreChart;
  Texto PrintTimeBar;
  Inteiro HorzPages;
  Booleano NumberPages;
  Texto Border;
  Texto PrintThemePane;
  Booleano PrintChartBackground;
  Filho<i2::HeaderCollection> HeaderCollection;
  Filho<i2::FooterCollection> FooterCollection;
  Filho<i2::PageSettings> PageSettings;
};

// The flags for date, time and order have no default here, although the same flags in ChartItem
// start false. Copying an item's state into a snapshot should therefore assign them explicitly.
struct SnapshotItem : AnxElementBase {
  ANX_CLASSE(SnapshotItem);
  Texto ChartItemIdReference;
  Booleano TimeSet;
  Booleano DateSet;
  Booleano Ordered;
  Booleano Shown;
  DataHoraOpt DateTime;
  Inteiro CornerId;
  Inteiro Width = 100;
  Inteiro Y = 0;
  Inteiro X = 0;
  Inteiro Height = 100;
};

struct SnapshotItemCollection : AnxElementBase {
  ANX_CLASSE(SnapshotItemCollection);
  Lista<i2::SnapshotItem> SnapshotItem;
};

struct Snapshot : AnxElementBase {
  ANX_CLASSE(Snapshot);
  Duplo Scale = 1.0;
  Texto Name;
  // Starts true and does not react to SnapshotItemCollection: adding entries to the collection
  // leaves it true until the caller changes it.
  Booleano ShowAll = true;
  DataHoraOpt DateTime;
  Inteiro X = 0;
  Inteiro Y = 0;
  Texto ViewClassId;
  Filho<i2::SnapshotItemCollection> SnapshotItemCollection;
};

struct SnapshotCollection : AnxElementBase {
  ANX_CLASSE(SnapshotCollection);
  Lista<i2::Snapshot> Snapshot;
};

struct TimeBarIntervalBandStyle : AnxElementBase {
  ANX_CLASSE(TimeBarIntervalBandStyle);
  Texto IntervalLabelAlignment;
  Inteiro LineColour;
  Booleano Visible;
  Filho<i2::Font> Font;
};

// The one band style of the three without a Font child. It has two marker colours instead, one of
// them for overlapping markers, so code that sets the font of all bands has to skip it.
struct TimeBarMarkerBandStyle : AnxElementBase {
  ANX_CLASSE(TimeBarMarkerBandStyle);
  Inteiro MarkerSymbolColour;
  Booleano Visible;
  Inteiro OverLappingMarkerSymbolColour;
};

struct TimeBarTickBandStyle : AnxElementBase {
  ANX_CLASSE(TimeBarTickBandStyle);
  Inteiro LineColour;
  Booleano Visible;
  Texto MajorTickLabelAlignment;
  Filho<i2::Font> Font;
};

struct TimeBar : AnxElementBase {
  ANX_CLASSE(TimeBar);
  Inteiro BorderLineColour;
  Inteiro BackColour;
  Booleano NewViewTimeBarVisible;
  Filho<i2::TimeBarIntervalBandStyle> TimeBarIntervalBandStyle;
  Filho<i2::TimeBarMarkerBandStyle> TimeBarMarkerBandStyle;
  Filho<i2::TimeBarTickBandStyle> TimeBarTickBandStyle;
};

struct Field : AnxElementBase {
  ANX_CLASSE(Field);
  // The trailing underscore keeps the member apart from the struct's own name: C++ forbids a data
  // member named like its class once that class declares a constructor.
  Texto Field_;
  Texto Type = "SummaryFieldAuthor";
};

struct FieldCollection : AnxElementBase {
  ANX_CLASSE(FieldCollection);
  Lista<i2::Field> Field;
};

struct CustomProperty : AnxElementBase {
  ANX_CLASSE(CustomProperty);
  Texto Type;
  Texto Name;
  Texto Value;
};

struct CustomPropertyCollection : AnxElementBase {
  ANX_CLASSE(CustomPropertyCollection);
  Lista<i2::CustomProperty> CustomProperty;
};

// The dates are DataHoraOpt, so each can be absent: a chart that was never printed leaves
// LastPrintDate empty and needs no made-up date.
struct Origin : AnxElementBase {
  ANX_CLASSE(Origin);
  Inteiro EditTime;
  DataHoraOpt LastPrintDate;
  DataHoraOpt LastSaveDate;
  Inteiro RevisionNumber;
  DataHoraOpt CreatedDate;
};

struct Summary : AnxElementBase {
  ANX_CLASSE(Summary);
  Filho<i2::FieldCollection> FieldCollection;
  Filho<i2::CustomPropertyCollection> CustomPropertyCollection;
  Filho<i2::Origin> Origin;
};

// A chart element holding text, not a string type. With names as general as String, Event, Font
// and Link in this namespace, a "using namespace i2" in other code easily clashes with platform or
// library headers.
struct String : AnxElementBase {
  ANX_CLASSE(String);
  Texto Text;
  Texto Id;
};

struct StringCollection : AnxElementBase {
  ANX_CLASSE(StringCollection);
  Lista<i2::String> String;
};

struct SectorDefinition : AnxElementBase {
  ANX_CLASSE(SectorDefinition);
  Texto SectorID;
  Texto Description;
};

struct DomainType : AnxElementBase {
  ANX_CLASSE(DomainType);
  Texto name;
  // A list of bare texts with no struct per entry, so a unit cannot carry attributes of its own;
  // giving it one would mean a new struct and a Lista.
  ListaTexto Unit;
};

struct LNMappingType : AnxElementBase {
  ANX_CLASSE(LNMappingType);
  Texto locale;
  Texto IconFile;
  Texto TypeName;
};

struct DocumentationType : AnxElementBase {
  ANX_CLASSE(DocumentationType);
  Texto status;
  Texto Rationale;
  ListaTexto Synonym;
  Texto Description;
};

struct TypeType : AnxElementBase {
  ANX_CLASSE(TypeType);
  // Text, not Booleano, as in PropertyType. Compare it with "false" as a string: the non-empty
  // text "false" must not be read as a true condition.
  Texto abstract = "false";
  Texto isSymmetricLink;
  Texto tGUID;
  Texto kindOf;
  Texto TypeName;
  ListaTexto ImageFile;
  // The member name differs from the type name here, as in much of the catalogue part. In the
  // chart part the two usually match, so do not derive one from the other by rule.
  Lista<i2::LNMappingType> LNMapping;
  ListaTexto Sector;
  Filho<i2::DocumentationType> Documentation;
};

struct RelatedTypeType : AnxElementBase {
  ANX_CLASSE(RelatedTypeType);
  Texto tGUID;
};

struct UnrelatedTypeType : AnxElementBase {
  ANX_CLASSE(UnrelatedTypeType);
  Texto tGUID;
};

// Only points to a form by its fGUID. The full definition is FormType, which LibraryCatalogueType
// lists; both owners call their member Form, so the same member name means a reference in a
// property and a definition in the catalogue.
struct FormType1 : AnxElementBase {
  ANX_CLASSE(FormType1);
  Texto fGUID;
};

struct UnrelatedFormType : AnxElementBase {
  ANX_CLASSE(UnrelatedFormType);
  Texto fGUID;
};

// Relations to types and forms are kept in pairs of opposite lists, each entry naming its target
// by GUID text. The struct does not compare the lists, so the caller has to keep the same GUID
// from appearing on both sides.
struct PropertyType : AnxElementBase {
  ANX_CLASSE(PropertyType);
  Texto pGUID;
  Texto baseProperty;
  Texto abstract = "false";
  Texto PropertyName;
  Lista<i2::RelatedTypeType> RelatedType;
  Lista<i2::UnrelatedTypeType> UnrelatedType;
  Lista<i2::FormType1> Form;
  Lista<i2::UnrelatedFormType> UnrelatedForm;
  ListaTexto Sector;
  Filho<i2::DocumentationType> Documentation;
};

struct formatterType : AnxElementBase {
  ANX_CLASSE(formatterType);
  Texto syntax = "iLink";
  Texto valueOf_;
};

struct formattersType : AnxElementBase {
  ANX_CLASSE(formattersType);
  Lista<i2::formatterType> formatter;
};

// The shorter sibling of DocumentationType, without status and synonyms. FormType uses this one,
// while TypeType and PropertyType use the other, all under the member name Documentation.
struct SimpleDocumentationType : AnxElementBase {
  ANX_CLASSE(SimpleDocumentationType);
  Texto Rationale;
  Texto Description;
};

struct FormType : AnxElementBase {
  ANX_CLASSE(FormType);
  Texto units;
  Texto fGUID;
  // Held as text, so the digits stay as they were given, and a calculation has to convert them
  // first.
  Texto factor;
  Texto FormName;
  Texto baseForm;
  Filho<i2::formattersType> formatters;
  Filho<i2::SimpleDocumentationType> Documentation;
};

// Gathers the definitions that refer to one another by GUID: types, properties and forms, along
// with domains and sectors. The version parts are texts and are not declared from major to build,
// so assign them by name and not by position.
struct LibraryCatalogueType : AnxElementBase {
  ANX_CLASSE(LibraryCatalogueType);
  Texto VersionBuild;
  Texto LocaleVersion;
  Texto VersionMinor;
  Texto VersionRelease;
  // Text keeps the written form: a value such as "0409" holds on to its leading zero, which an
  // integer would drop.
  Texto LocaleHex;
  Texto VersionMajor;
  Lista<i2::TypeType> Type;
  Lista<i2::PropertyType> Property;
  Lista<i2::FormType> Form;
  Lista<i2::DomainType> Domain;
  Lista<i2::SectorDefinition> SectorDefinition;
};

struct BoxStyle : AnxElementBase {
  ANX_CLASSE(BoxStyle);
  Texto Strength;
  Texto StrengthReference;
  Texto EntityTypeReference;
  Texto FillStyle;
  Inteiro LineColour;
  Inteiro BackColour;
  Inteiro LineWidth;
  Texto Type;
  Booleano Filled;
};

// Keeps its size in the element itself, 100 by 100 with no depth, and leaves colours and lines to
// BoxStyle. CircleStyle does the opposite and holds the diameter in the style, so code that
// resizes items has to look in different places.
struct Box : AnxElementBase {
  ANX_CLASSE(Box);
  Inteiro Width = 100;
  Inteiro Depth = 0;
  Inteiro TextY = 1;
  Inteiro TextX = 2;
  Inteiro Height = 100;
  Filho<i2::BoxStyle> BoxStyle;
};

struct CircleStyle : AnxElementBase {
  ANX_CLASSE(CircleStyle);
  Duplo Diameter;
  Booleano Autosize;
  Texto Strength;
  Texto StrengthReference;
  Texto EntityTypeReference;
  Texto FillStyle;
  Inteiro LineColour;
  Inteiro BackColour;
  Inteiro LineWidth;
  Texto Type;
  Booleano Filled;
};

struct Circle : AnxElementBase {
  ANX_CLASSE(Circle);
  Filho<i2::CircleStyle> CircleStyle;
};

// Size and shading stand here, while the picture and the frame are children. The same struct
// describes one icon and, through CurrentIconStyle, the current style of the chart.
struct IconStyle : AnxElementBase {
  ANX_CLASSE(IconStyle);
  Texto Enlargement;
  Inteiro IconShadingColour;
  Texto EntityTypeReference;
  Texto Type;
  Filho<i2::FrameStyle> FrameStyle;
  Filho<i2::IconPicture> IconPicture;
};

struct Icon : AnxElementBase {
  ANX_CLASSE(Icon);
  Inteiro TextX = 0;
  Inteiro TextY = 16;
  Filho<i2::IconStyle> IconStyle;
};

// Value is text whatever the data type. The type is named twice by text, and DatabasePropertyType
// here is such a text, not the struct of that name used under DatabaseObjectProxy.
struct DatabaseProperty : AnxElementBase {
  ANX_CLASSE(DatabaseProperty);
  Inteiro LocalDateTimeOffset;
  Booleano Visible;
  Texto DatabasePropertyTypeReference;
  Texto DatabasePropertyType;
  Texto Value;
};

struct DatabasePropertyCollection : AnxElementBase {
  ANX_CLASSE(DatabasePropertyCollection);
  Lista<i2::DatabaseProperty> DatabaseProperty;
};

// Ties a chart object to a database record: texts name the proxy and the object, the Key list
// holds the parts of the key, and the properties hang below. Entity and Link both reach it through
// DatabaseKeyCollection.
struct DatabaseKey : AnxElementBase {
  ANX_CLASSE(DatabaseKey);
  Texto DatabaseObject;
  Texto DatabaseProxyInstanceName;
  Texto DatabaseProxyClassID;
  Texto DatabaseObjectProxyReference;
  Texto DatabaseProxyReference;
  Lista<i2::Key> Key;
  Filho<i2::DatabasePropertyCollection> DatabasePropertyCollection;
};

struct DatabaseKeyCollection : AnxElementBase {
  ANX_CLASSE(DatabaseKeyCollection);
  Lista<i2::DatabaseKey> DatabaseKey;
};

struct TimeZone : AnxElementBase {
  ANX_CLASSE(TimeZone);
  Texto Name;
  Inteiro UniqueID;
};

// Repeats the date, grade and source members of ChartItem instead of sharing a base, so a change
// to that group belongs in both structs. Summary is plain text here and unrelated to the Summary
// struct under Chart.
struct Card : AnxElementBase {
  ANX_CLASSE(Card);
  Inteiro LocalDateTimeOffset;
  // TimeSet and DateSet are not derived from DateTime: filling only DateTime leaves both false. A
  // card with a date but no time needs DateTime and DateSet = true, with TimeSet left false.
  Booleano TimeSet = false;
  Booleano DateSet = false;
  Inteiro GradeOneIndex = 0;
  Texto GradeTwoReference;
  Texto Text;
  Inteiro GradeTwoIndex = 0;
  Texto GradeThreeReference;
  DataHoraOpt DateTime;
  Texto DateTimeDescription;
  Texto SourceReference;
  Texto SourceType;
  Inteiro GradeThreeIndex = 0;
  Texto Summary;
  Texto GradeOneReference;
  Filho<i2::TimeZone> TimeZone;
};

struct CardCollection : AnxElementBase {
  ANX_CLASSE(CardCollection);
  Lista<i2::Card> Card;
};

// The drawn form is told by which of seven children is filled: Box, Circle, Event, Icon, OleItem,
// TextBlock or Theme. An entity shown as an icon fills Icon and leaves the other six empty; the
// struct does not limit it to one, so the filling code has to keep that rule.
struct Entity : AnxElementBase {
  ANX_CLASSE(Entity);
  Texto EntityId;
  Texto SemanticTypeGuid;
  Texto Identity;
  Booleano LabelIsIdentity = false;
  Filho<i2::Box> Box;
  Filho<i2::Circle> Circle;
  Filho<i2::Event> Event;
  Filho<i2::Icon> Icon;
  Filho<i2::OleItem> OleItem;
  Filho<i2::TextBlock> TextBlock;
  Filho<i2::Theme> Theme;
  Filho<i2::DatabaseKeyCollection> DatabaseKeyCollection;
  Filho<i2::CardCollection> CardCollection;
};

// The level between ChartItem and what it shows: the position is stored here, and the content is a
// child, either Entity or Label. The three coordinates start at 0, so ends placed with defaults
// all land on the same spot.
struct End : AnxElementBase {
  ANX_CLASSE(End);
  Inteiro Y = 0;
  Inteiro X = 0;
  Inteiro Z = 0;
  Filho<i2::Entity> Entity;
  Filho<i2::Label> Label;
};

// The definition of a strength, listed under Chart. The styles above have members called Strength
// and StrengthReference too, but those are texts naming one, which is why they can stand before
// this struct.
struct Strength : AnxElementBase {
  ANX_CLASSE(Strength);
  Texto DotStyle;
  Texto Id;
  Texto Name;
};

struct StrengthCollection : AnxElementBase {
  ANX_CLASSE(StrengthCollection);
  Lista<i2::Strength> Strength;
};

// The defaults make a usable type out of little: shown as an icon, with the icon file "General"
// and colour 0. IconShadingColour has no default, so a type without shading simply leaves it
// alone.
struct EntityType : AnxElementBase {
  ANX_CLASSE(EntityType);
  Texto Name;
  Inteiro Colour = 0;
  Texto SemanticTypeGuid;
  Texto IconFile = "General";
  Texto PreferredRepresentation = "RepresentAsIcon";
  Inteiro IconShadingColour;
  Texto Id;
};

struct EntityTypeCollection : AnxElementBase {
  ANX_CLASSE(EntityTypeCollection);
  Lista<i2::EntityType> EntityType;
};

struct LinkType : AnxElementBase {
  ANX_CLASSE(LinkType);
  Inteiro Colour = 0;
  Texto SemanticTypeGuid;
  Texto Id;
  Texto Name;
};

struct LinkTypeCollection : AnxElementBase {
  ANX_CLASSE(LinkTypeCollection);
  Lista<i2::LinkType> LinkType;
};

// A bend of a link; CornerCollection occurs only in Link. The order in the list is the order of
// insertion, so code that adds a corner in the middle must insert it there and not append it.
struct Corner : AnxElementBase {
  ANX_CLASSE(Corner);
  Inteiro Y = 0;
  Inteiro X = 0;
  Inteiro Z = 0;
  Texto GroupReference;
};

struct CornerCollection : AnxElementBase {
  ANX_CLASSE(CornerCollection);
  Lista<i2::Corner> Corner;
};

struct LinkStyle : AnxElementBase {
  ANX_CLASSE(LinkStyle);
  Texto Strength;
  Texto ArrowStyle;
  Texto LinkTypeReference;
  Texto StrengthReference;
  Inteiro LineColour;
  Texto MlStyle;
  Inteiro FanOut;
  Inteiro LineWidth;
  Texto Type;
};

// Names its two ends by text, each through both an Id and a Reference member, and holds no End
// objects. Swapping the direction therefore means exchanging End1Id with End2Id and End1Reference
// with End2Reference together; doing one pair alone leaves the link contradicting itself.
struct Link : AnxElementBase {
  ANX_CLASSE(Link);
  Texto End2Reference;
  Texto End1Reference;
  Texto SemanticTypeGuid;
  Texto End1Id;
  Inteiro LabelSegment = 0;
  Inteiro LabelPos = 50;
  Texto End2Id;
  Inteiro Offset;
  Texto ConnectionReference;
  Filho<i2::DatabaseKeyCollection> DatabaseKeyCollection;
  Filho<i2::CardCollection> CardCollection;
  Filho<i2::CornerCollection> CornerCollection;
  Filho<i2::LinkStyle> LinkStyle;
};

// Has the same three members as AttributeClassEntry but belongs to a chart item, not a palette.
// AttributeClass is a text naming the class; display settings such as prefix and decimals are in
// the AttributeClass struct.
struct Attribute : AnxElementBase {
  ANX_CLASSE(Attribute);
  Texto AttributeClassReference;
  Texto Value;
  Texto AttributeClass;
};

struct AttributeCollection : AnxElementBase {
  ANX_CLASSE(AttributeCollection);
  Lista<i2::Attribute> Attribute;
};

// The part of the look that does not depend on the drawn form: font, sub-items and date format.
// ChartItem holds one, and each Current... struct below pairs one with the style of its form, so a
// change here reaches them all.
struct CIStyle : AnxElementBase {
  ANX_CLASSE(CIStyle);
  Booleano UseSubTextWidth;
  Booleano ShowDateTimeDescription;
  Duplo SubTextWidth;
  Booleano Background;
  Texto DateTimeFormat;
  Texto DateTimeFormatReference;
  Filho<i2::Font> Font;
  Filho<i2::SubItemCollection> SubItemCollection;
};

// Uses the same Data, DataLength and DataGuid trio as CustomImage and IconPicture; the length does
// not follow the data and has to be set along with it.
struct PropertyBagProperty : AnxElementBase {
  ANX_CLASSE(PropertyBagProperty);
  Texto DataType;
  Texto PropertyName;
  Texto DataGuid;
  Inteiro DataLength;
  Texto Data;
  Booleano ValueIsIDispatch;
};

struct PropertyBag : AnxElementBase {
  ANX_CLASSE(PropertyBag);
  Texto GuidID;
  Lista<i2::PropertyBagProperty> PropertyBagProperty;
};

struct PropertyBagCollection : AnxElementBase {
  ANX_CLASSE(PropertyBagCollection);
  Lista<i2::PropertyBag> PropertyBag;
};

// One entry of the chart. What it is shows in the child that is filled: End for an entity or
// label, Link for a connecting line. Dates, grades, source, attributes and CIStyle are common to
// both kinds and so stand at this level.
struct ChartItem : AnxElementBase {
  ANX_CLASSE(ChartItem);
  Inteiro LocalDateTimeOffset;
  Booleano Shown;
  // Stands apart from DateTime, with TimeSet and Ordered declared further down, all starting
  // false. Assigning DateTime alone leaves the item marked as having neither date nor time.
  Booleano DateSet = false;
  Inteiro GradeOneIndex = 0;
  Texto Description;
  Texto GroupReference;
  Inteiro GradeTwoIndex = 0;
  Booleano Selected = false;
  Texto GradeTwoReference;
  Texto GradeThreeReference;
  DataHoraOpt DateTime;
  Texto DateTimeDescription;
  Texto SourceReference;
  Texto SourceType;
  Inteiro GradeThreeIndex = 0;
  Booleano TimeSet = false;
  Booleano Ordered = false;
  Texto Label;
  // Separate from the coordinates inside End, with its own default of 0; moving the End does not
  // change it.
  Inteiro XPosition = 0;
  Texto Id;
  Texto GradeOneReference;
  Filho<i2::End> End;
  Filho<i2::Link> Link;
  Filho<i2::AttributeCollection> AttributeCollection;
  Filho<i2::CIStyle> CIStyle;
  Filho<i2::PropertyBagCollection> PropertyBagCollection;
  Filho<i2::TimeZone> TimeZone;
};

struct ChartItemCollection : AnxElementBase {
  ANX_CLASSE(ChartItemCollection);
  Lista<i2::ChartItem> ChartItem;
};

// The texts and the flags that show them are independent: setting Prefix to "R$" leaves ShowPrefix
// false, and the same holds for Suffix and ShowSuffix. Value, symbol, date and time are shown by
// default, seconds are not.
struct AttributeClass : AnxElementBase {
  ANX_CLASSE(AttributeClass);
  Texto PasteBehaviour;
  Booleano ShowTime = true;
  Booleano ShowSuffix = false;
  Booleano IsUser = true;
  Texto Type;
  Booleano ShowSymbol = true;
  Booleano ShowSeconds = false;
  Texto SemanticTypeGuid;
  Texto IconFile = "General";
  Booleano ShowValue = true;
  Texto Name;
  Booleano UserCanAdd = true;
  Booleano ShowIfSet = false;
  // The only Show... flag of this struct without a default; the caller has to decide it.
  Booleano ShowClassName;
  Texto Suffix;
  Booleano Visible = true;
  Texto Prefix;
  Booleano UserCanRemove = true;
  Booleano ShowPrefix = false;
  Inteiro DecimalPlaces = 2;
  Texto MergeBehaviour;
  Texto Id;
  Booleano ShowDate = true;
  // A list, although most owners hold a single Font, so a second assignment by appending gives two
  // fonts instead of replacing the first.
  Lista<i2::Font> Font;
};

struct AttributeClassCollection : AnxElementBase {
  ANX_CLASSE(AttributeClassCollection);
  Lista<i2::AttributeClass> AttributeClass;
};

struct CustomImage : AnxElementBase {
  ANX_CLASSE(CustomImage);
  Texto Data;
  Texto Id;
  Inteiro DataLength;
  Texto DataGuid;
};

struct CustomImageCollection : AnxElementBase {
  ANX_CLASSE(CustomImageCollection);
  Lista<i2::CustomImage> CustomImage;
};

// Four integers declared in the order Major, Build, Minor, Point. Assign them by name: values
// given in the usual major, minor order would put the minor number into Build.
struct ApplicationVersion : AnxElementBase {
  ANX_CLASSE(ApplicationVersion);
  Inteiro Major;
  Inteiro Build;
  Inteiro Minor;
  Inteiro Point;
};

struct ConnectionStyle : AnxElementBase {
  ANX_CLASSE(ConnectionStyle);
  Texto Multiplicity;
  Texto ThemeWiring;
  Inteiro FanOut;
};

// A Link refers to a connection by the text in ConnectionReference, so several links can share one
// ConnectionStyle. FanOut exists both there and in LinkStyle, as two separate values.
struct Connection : AnxElementBase {
  ANX_CLASSE(Connection);
  Texto Id;
  Filho<i2::ConnectionStyle> ConnectionStyle;
};

struct ConnectionCollection : AnxElementBase {
  ANX_CLASSE(ConnectionCollection);
  Lista<i2::Connection> Connection;
};

// First of nine structs with the same pattern: the common CIStyle beside the style of one form.
// The style is a copy of its own in the tree, so altering it does not alter items already in the
// chart.
struct CurrentBoxStyle : AnxElementBase {
  ANX_CLASSE(CurrentBoxStyle);
  Filho<i2::CIStyle> CIStyle;
  Filho<i2::BoxStyle> BoxStyle;
};

struct CurrentCircleStyle : AnxElementBase {
  ANX_CLASSE(CurrentCircleStyle);
  Filho<i2::CIStyle> CIStyle;
  Filho<i2::CircleStyle> CircleStyle;
};

struct CurrentEventStyle : AnxElementBase {
  ANX_CLASSE(CurrentEventStyle);
  Filho<i2::CIStyle> CIStyle;
  Filho<i2::EventStyle> EventStyle;
};

struct CurrentIconStyle : AnxElementBase {
  ANX_CLASSE(CurrentIconStyle);
  Filho<i2::CIStyle> CIStyle;
  Filho<i2::IconStyle> IconStyle;
};

struct CurrentLabelStyle : AnxElementBase {
  ANX_CLASSE(CurrentLabelStyle);
  Filho<i2::CIStyle> CIStyle;
  Filho<i2::LabelStyle> LabelStyle;
};

struct CurrentLinkStyle : AnxElementBase {
  ANX_CLASSE(CurrentLinkStyle);
  Filho<i2::CIStyle> CIStyle;
  Filho<i2::LinkStyle> LinkStyle;
};

struct CurrentOleItemStyle : AnxElementBase {
  ANX_CLASSE(CurrentOleItemStyle);
  Filho<i2::CIStyle> CIStyle;
  Filho<i2::OleItemStyle> OleItemStyle;
};

struct CurrentTextBlockStyle : AnxElementBase {
  ANX_CLASSE(CurrentTextBlockStyle);
  Filho<i2::CIStyle> CIStyle;
  Filho<i2::TextBlockStyle> TextBlockStyle;
};

struct CurrentThemeStyle : AnxElementBase {
  ANX_CLASSE(CurrentThemeStyle);
  Filho<i2::CIStyle> CIStyle;
  Filho<i2::ThemeStyle> ThemeStyle;
};

// Holds one slot per form, so there is at most one current style of each kind. ConnectionStyle
// stands without a wrapper because it has no CIStyle to be paired with.
struct CurrentStyleCollection : AnxElementBase {
  ANX_CLASSE(CurrentStyleCollection);
  Filho<i2::ConnectionStyle> ConnectionStyle;
  Filho<i2::CurrentBoxStyle> CurrentBoxStyle;
  Filho<i2::CurrentCircleStyle> CurrentCircleStyle;
  Filho<i2::CurrentEventStyle> CurrentEventStyle;
  Filho<i2::CurrentIconStyle> CurrentIconStyle;
  Filho<i2::CurrentLabelStyle> CurrentLabelStyle;
  Filho<i2::CurrentLinkStyle> CurrentLinkStyle;
  Filho<i2::CurrentOleItemStyle> CurrentOleItemStyle;
  Filho<i2::CurrentTextBlockStyle> CurrentTextBlockStyle;
  Filho<i2::CurrentThemeStyle> CurrentThemeStyle;
};

// Describes a data source and sorts its object types into EntityObjects and LinkObjects. Both are
// lists of wrappers that themselves hold lists, so visiting every DatabaseObjectProxy takes two
// nested loops on each side.
struct DatabaseProxy : AnxElementBase {
  ANX_CLASSE(DatabaseProxy);
  Texto ClassID;
  Texto ConnectString;
  Texto DisplayName;
  Booleano MultipleKeysEnabled = true;
  Texto ClassName;
  Texto InstanceName;
  Texto Id;
  Lista<i2::EntityObjects> EntityObjects;
  Lista<i2::LinkObjects> LinkObjects;
};

struct DatabaseProxyCollection : AnxElementBase {
  ANX_CLASSE(DatabaseProxyCollection);
  Lista<i2::DatabaseProxy> DatabaseProxy;
};

struct DateTimeFormat : AnxElementBase {
  ANX_CLASSE(DateTimeFormat);
  Texto Name;
  Texto Id;
  Texto Format;
};

struct DateTimeFormatCollection : AnxElementBase {
  ANX_CLASSE(DateTimeFormatCollection);
  Lista<i2::DateTimeFormat> DateTimeFormat;
};

// GradeOne, GradeTwo, GradeThree and SourceHints are all one StringCollection under different
// types. That keeps the scales from being mixed up when they are handed to Chart, at the price of
// repeating any change four times.
struct GradeOne : AnxElementBase {
  ANX_CLASSE(GradeOne);
  Filho<i2::StringCollection> StringCollection;
};

struct GradeTwo : AnxElementBase {
  ANX_CLASSE(GradeTwo);
  Filho<i2::StringCollection> StringCollection;
};

struct GradeThree : AnxElementBase {
  ANX_CLASSE(GradeThree);
  Filho<i2::StringCollection> StringCollection;
};

struct SourceHints : AnxElementBase {
  ANX_CLASSE(SourceHints);
  Filho<i2::StringCollection> StringCollection;
};

// Every child is a Lista, even those one would expect once, such as Summary or TimeBar. Code that
// fills a chart must append an element before setting values in it, and code that reads one must
// allow for an empty list before taking the first element.
struct Chart : AnxElementBase {
  ANX_CLASSE(Chart);
  Duplo GridHeightSize = 0.295275590551181;
  Booleano UseDefaultLinkSpacingWhenDragging = false;
  Booleano GridVisibleOnAllViews = true;
  Booleano ShowAllFlag = false;
  Booleano ShowPages = false;
  Inteiro BackColour = 16777215;
  Duplo DefaultLinkSpacing = 0.295275590551181;
  // The distances keep fixed proportions: near is a fifth of WiringDistanceFar, WiringHeight and
  // WiringSpacing are half of it, and the grid sizes and DefaultLinkSpacing are three quarters
  // (0.75 * 0.3937 = 0.2953). Changing one alone breaks the proportion.
  Duplo WiringDistanceNear = 0.078740157480315;
  Booleano UseWiringHeightForThemeIcon = true;
  Duplo DefaultTickRate = 1.0;
  DataHoraOpt DefaultDateTimeForNewChart;
  Duplo WiringHeight = 0.196850393700787;
  Texto HiddenItemsVisibility = "ItemsVisibilityHidden";
  Duplo GridWidthSize = 0.295275590551181;
  Booleano HideMatchingTimeZoneFormat = false;
  DataHoraOpt DefaultDate;
  Booleano TimeBarVisible = false;
  Duplo WiringSpacing = 0.196850393700787;
  Booleano BlankLinkLabels = false;
  Booleano UseLocalTimeZone = true;
  Texto TypeIconDrawingMode = "HighQuality";
  Duplo WiringDistanceFar = 0.393700787401575;
  Booleano IdReferenceLinking = true;
  Booleano IsBackColourFilled = true;
  Booleano SnapToGrid = false;
  Booleano LabelSumNumericLinks = false;
  Texto LabelRule = "LabelRuleMerge";
  Booleano Rigorous = true;
  // Versions with four parts have to be text, since no number type holds them. ApplicationVersion,
  // by contrast, splits its parts into integers.
  Texto MsxmlVersion = "4.20.9818.0";
  Texto SchemaVersion = "7.0.0.1";
  Booleano CoverSheetShowOnOpen;
  Lista<i2::ApplicationVersion> ApplicationVersion;
  // The member drops the "Type" ending of its struct; the whole library catalogue hangs here as
  // one branch of the chart.
  Lista<i2::LibraryCatalogueType> LibraryCatalogue;
  Lista<i2::PropertyBagCollection> PropertyBagCollection;
  Lista<i2::CustomImageCollection> CustomImageCollection;
  Lista<i2::GradeOne> GradeOne;
  Lista<i2::GradeTwo> GradeTwo;
  Lista<i2::GradeThree> GradeThree;
  Lista<i2::SourceHints> SourceHints;
  Lista<i2::StrengthCollection> StrengthCollection;
  Lista<i2::AttributeClassCollection> AttributeClassCollection;
  Lista<i2::EntityTypeCollection> EntityTypeCollection;
  Lista<i2::LinkTypeCollection> LinkTypeCollection;
  Lista<i2::Font> Font;
  Lista<i2::DatabaseProxyCollection> DatabaseProxyCollection;
  Lista<i2::DateTimeFormatCollection> DateTimeFormatCollection;
  Lista<i2::CurrentStyleCollection> CurrentStyleCollection;
  Lista<i2::TimeZone> TimeZone;
  Lista<i2::TimeBar> TimeBar;
  Lista<i2::PrintSettings> PrintSettings;
  Lista<i2::Summary> Summary;
  Lista<i2::ChartItemCollection> ChartItemCollection;
  Lista<i2::ConnectionCollection> ConnectionCollection;
  Lista<i2::JunctionCollection> JunctionCollection;
  Lista<i2::GroupCollection> GroupCollection;
  Lista<i2::PaletteCollection> PaletteCollection;
  Lista<i2::PaletteBarCollection> PaletteBarCollection;
  Lista<i2::LegendDefinition> LegendDefinition;
  Lista<i2::SnapshotCollection> SnapshotCollection;
};

}  // namespace i2
