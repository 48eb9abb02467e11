// Member tables of the chart schema classes: one row per member, in member
// order (attributes, then children). See anx_base.hpp for the row kinds.
#include "modulos/i2/anx.hpp"

namespace i2 {

// clang-format off
ANX_TABELA(Font, {
    ANX_BOOL(Strikeout),
    ANX_STRING(FaceName),
    ANX_BOOL(Bold),
    ANX_ENUM(CharSet, FontCharSetEnum),
    ANX_BOOL(Underline),
    ANX_INT(BackColour),
    ANX_BOOL(Italic),
    ANX_INT(PointSize),
    ANX_INT(FontColour),
})

ANX_TABELA(SubItem, {
    ANX_BOOL(Visible),
    ANX_ENUM(Type, SubItemEnum),
})

ANX_TABELA(SubItemCollection, {
    ANX_LISTA(SubItem),
})

ANX_TABELA(LegendItem, {
    ANX_ENUM(DashStyle, DotStyleEnum),
    ANX_INT(Colour),
    ANX_ENUM(Arrows, ArrowStyleEnum),
    ANX_STRING(Label),
    ANX_STRING(ImageName),
    ANX_INT(IconShadingColour),
    ANX_INT(LineWidth),
    ANX_ENUM(Type, LegendItemTypeEnum),
    ANX_FILHO(Font),
})

ANX_TABELA(LegendDefinition, {
    ANX_BOOL(Shown),
    ANX_ENUM(VerticalAlignment, LegendVerticalAlignmentEnum),
    ANX_INT(X),
    ANX_INT(Y),
    ANX_ENUM(HorizontalAlignment, LegendHorizontalAlignmentEnum),
    ANX_ENUM(Arrange, LegendArrangementEnum),
    ANX_FILHO(Font),
    ANX_LISTA(LegendItem),
})

ANX_TABELA(IconPicture, {
    ANX_STRING(DataGuid),
    ANX_BOOL(Visible),
    ANX_DOUBLE(CustomSize),
    ANX_INT(DataLength),
    ANX_BARE(Data),
    ANX_ENUM(PictureSizeMethod, PictureSizeMethodEnum),
})

ANX_TABELA(EventStyle, {
    ANX_BOOL(TypeIconVisible),
    ANX_INT(LineWidth),
    ANX_DOUBLE(Width),
    ANX_STRING(StrengthReference),
    ANX_BOOL(LinkAreaVisible),
    ANX_STRING(EntityTypeReference),
    ANX_ENUM(FillStyle, FillStyleEnum),
    ANX_INT(LineColour),
    ANX_ENUM(Enlargement, IconEnlargementEnum),
    ANX_INT(BackColour),
    ANX_ENUM(Alignment, TextAlignmentEnum),
    ANX_STRING(Strength),
    ANX_BOOL(TypeNameVisible),
    ANX_DOUBLE(Height),
    ANX_STRING(Type),
    ANX_INT(IconShadingColour),
    ANX_BOOL(Filled),
    ANX_ENUM(AutoSizeOption, AutoSizeOptionEnum),
    ANX_FILHO(IconPicture),
})

ANX_TABELA(Event, {
    ANX_FILHO(EventStyle),
})

ANX_TABELA(LabelStyle, {
    ANX_ENUM(Alignment, TextAlignmentEnum),
})

ANX_TABELA(Label, {
    ANX_STRING(LabelId),
    ANX_FILHO(LabelStyle),
})

ANX_TABELA(TextBlockStyle, {
    ANX_INT(LineWidth),
    ANX_STRING(StrengthReference),
    ANX_STRING(EntityTypeReference),
    ANX_ENUM(FillStyle, FillStyleEnum),
    ANX_INT(LineColour),
    ANX_DOUBLE(Width),
    ANX_INT(BackColour),
    ANX_ENUM(Alignment, TextAlignmentEnum),
    ANX_STRING(Strength),
    ANX_DOUBLE(Height),
    ANX_STRING(Type),
    ANX_BOOL(Filled),
    ANX_ENUM(AutoSizeOption, AutoSizeOptionEnum),
})

ANX_TABELA(TextBlock, {
    ANX_FILHO(TextBlockStyle),
})

ANX_TABELA(OleItemStyle, {
    ANX_STRING(Strength),
    ANX_BOOL(ShowFrame),
    ANX_STRING(StrengthReference),
    ANX_STRING(EntityTypeReference),
    ANX_INT(LineColour),
    ANX_INT(LineWidth),
    ANX_STRING(Type),
    ANX_BOOL(ShowAsIcon),
})

ANX_TABELA(OleItem, {
    ANX_BOOL(IsLinked),
    ANX_BOOL(IsCompressed),
    ANX_INT(Height),
    ANX_INT(Width),
    ANX_STRING(ProgID),
    ANX_NONNEG(DataLength),
    ANX_STRING(Path),
    ANX_INT(TextX),
    ANX_STRING(DataGuid),
    ANX_BARE(Data),
    ANX_INT(TextY),
    ANX_FILHO(OleItemStyle),
})

ANX_TABELA(FrameStyle, {
    ANX_BOOL(Visible),
    ANX_INT(Colour),
    ANX_INT(Margin),
})

ANX_TABELA(ThemeStyle, {
    ANX_ENUM(LeftHandTerminator, ThemeTerminatorEnum),
    ANX_STRING(Strength),
    ANX_ENUM(AfterThemeIconWiring, ThemeWiringOptionEnum),
    ANX_BOOL(GoesToChartStart),
    ANX_STRING(StrengthReference),
    ANX_STRING(EntityTypeReference),
    ANX_INT(LineColour),
    ANX_BOOL(GoesToChartEnd),
    ANX_ENUM(Enlargement, IconEnlargementEnum),
    ANX_ENUM(LeftMostWiring, ThemeWiringOptionEnum),
    ANX_ENUM(RightHandTerminator, ThemeTerminatorEnum),
    ANX_INT(IconShadingColour),
    ANX_INT(LineWidth),
    ANX_STRING(Type),
    ANX_FILHO(FrameStyle),
    ANX_FILHO(IconPicture),
})

ANX_TABELA(Theme, {
    ANX_INT(TextX),
    ANX_INT(TextY),
    ANX_FILHO(ThemeStyle),
})

ANX_TABELA(JunctionStyle, {
    ANX_STRING(Strength),
    ANX_STRING(StrengthReference),
    ANX_ENUM(ThemeStrengthAfter, JunctionOptionEnum),
    ANX_INT(Colour),
    ANX_ENUM(ThemeColourAfter, JunctionOptionEnum),
    ANX_ENUM(ThemeLineWidthAfter, JunctionOptionEnum),
    ANX_INT(LineWidth),
})

ANX_TABELA(Junction, {
    ANX_FILHO(JunctionStyle),
})

ANX_TABELA(ThemeJunctions, {
    ANX_STRING(ThemeReference),
    ANX_STRING(ThemeId),
    ANX_LISTA(Junction),
})

ANX_TABELA(JunctionCollection, {
    ANX_LISTA(ThemeJunctions),
})

ANX_TABELA(AttributeClassEntry, {
    ANX_STRING(AttributeClassReference),
    ANX_ENUM_BARE(Value, AttributeValue),
    ANX_STRING(AttributeClass),
})

ANX_TABELA(AttributeClassEntryCollection, {
    ANX_LISTA(AttributeClassEntry),
})

ANX_TABELA(AttributeEntryCollection, {
    ANX_LISTA(AttributeClassEntry),
})

ANX_TABELA(EntityTypeEntry, {
    ANX_STRING(EntityTypeReference),
    ANX_STRING(Entity),
})

ANX_TABELA(EntityTypeEntryCollection, {
    ANX_LISTA(EntityTypeEntry),
})

ANX_TABELA(LinkTypeEntry, {
    ANX_STRING(LinkType),
    ANX_STRING(LinkTypeReference),
})

ANX_TABELA(LinkTypeEntryCollection, {
    ANX_LISTA(LinkTypeEntry),
})

ANX_TABELA(Palette, {
    ANX_BOOL(Locked),
    ANX_STRING(Name),
    ANX_FILHO(AttributeClassEntryCollection),
    ANX_FILHO(AttributeEntryCollection),
    ANX_FILHO(EntityTypeEntryCollection),
    ANX_FILHO(LinkTypeEntryCollection),
})

ANX_TABELA(PaletteCollection, {
    ANX_LISTA(Palette),
})

ANX_TABELA(PaletteBar, {
    ANX_INT(SplitterPosition),
    ANX_BOOL(Visible),
    ANX_STRING(CurrentPaletteName),
})

ANX_TABELA(PaletteBarCollection, {
    ANX_LISTA(PaletteBar),
})

ANX_TABELA(Group, {
    ANX_STRING(Id),
})

ANX_TABELA(GroupCollection, {
    ANX_LISTA(Group),
})

ANX_TABELA(DatabasePropertyType, {
    ANX_BARE(DataFormGuid),
    ANX_BOOL(TimeSet),
    ANX_BOOL(DateSet),
    ANX_STRING(Name),
    ANX_ENUM(DataType, AttributeTypeEnum),
    ANX_BARE(SemanticTypeGuid),
    ANX_STRING(Id),
})

ANX_TABELA(DatabasePropertyTypeCollection, {
    ANX_LISTA(DatabasePropertyType),
})

ANX_TABELA(DatabaseObjectProxy, {
    ANX_STRING(Name),
    ANX_BARE(SemanticTypeGuid),
    ANX_STRING(PreferredTypeReference),
    ANX_STRING(PreferredType),
    ANX_STRING(ParentProxy),
    ANX_STRING(Id),
    ANX_STRING(DatabaseProxyReference),
    ANX_FILHO(DatabasePropertyTypeCollection),
})

ANX_TABELA(EntityObjects, {
    ANX_LISTA(DatabaseObjectProxy),
})

ANX_TABELA(LinkObjects, {
    ANX_LISTA(DatabaseObjectProxy),
})

ANX_TABELA(Key, {
    ANX_STRING(Item),
})

ANX_TABELA(Header, {
    ANX_ENUM(Position, HeaderFooterPositionEnum),
    ANX_STRING(Property),
    ANX_BOOL(Visible),
})

ANX_TABELA(HeaderCollection, {
    ANX_LISTA(Header),
})

ANX_TABELA(Footer, {
    ANX_ENUM(Position, HeaderFooterPositionEnum),
    ANX_STRING(Property),
    ANX_BOOL(Visible),
})

ANX_TABELA(FooterCollection, {
    ANX_LISTA(Footer),
})

ANX_TABELA(PageSettings, {
    ANX_ENUM(Orientation, PrintOrientationEnum),
    ANX_INT(TopMargin),
    ANX_INT(RightMargin),
    ANX_INT(PaperSize),
    ANX_INT(Reduction),
    ANX_STRING(PaperSizeString),
    ANX_INT(ThemeNameWidth),
    ANX_INT(BottomMargin),
    ANX_INT(LeftMargin),
})

ANX_TABELA(PrintSettings, {
    ANX_INT(VertPages),
    ANX_BOOL(AssemblePages),
    ANX_INT(MinExtentX),
    ANX_INT(MinExtentY),
    ANX_BOOL(ColourTimeBarBackground),
    ANX_BOOL(OverlapPages),
    ANX_INT(MaxExtentX),
    ANX_INT(MaxExtentY),
    ANX_BOOL(CentreChart),
    ANX_ENUM(PrintTimeBar, PrintOptionsEnum),
    ANX_INT(HorzPages),
    ANX_BOOL(NumberPages),
    ANX_ENUM(Border, PrintBorderEnum),
    ANX_ENUM(PrintThemePane, PrintOptionsEnum),
    ANX_BOOL(PrintChartBackground),
    ANX_FILHO(HeaderCollection),
    ANX_FILHO(FooterCollection),
    ANX_FILHO(PageSettings),
})

ANX_TABELA(SnapshotItem, {
    ANX_STRING(ChartItemIdReference),
    ANX_BOOL(TimeSet),
    ANX_BOOL(DateSet),
    ANX_BOOL(Ordered),
    ANX_BOOL(Shown),
    ANX_DATETIME(DateTime),
    ANX_INT(CornerId),
    ANX_INT(Width),
    ANX_INT(Y),
    ANX_INT(X),
    ANX_INT(Height),
})

ANX_TABELA(SnapshotItemCollection, {
    ANX_LISTA(SnapshotItem),
})

ANX_TABELA(Snapshot, {
    ANX_DOUBLE(Scale),
    ANX_STRING(Name),
    ANX_BOOL(ShowAll),
    ANX_DATETIME(DateTime),
    ANX_INT(X),
    ANX_INT(Y),
    ANX_STRING(ViewClassId),
    ANX_FILHO(SnapshotItemCollection),
})

ANX_TABELA(SnapshotCollection, {
    ANX_LISTA(Snapshot),
})

ANX_TABELA(TimeBarIntervalBandStyle, {
    ANX_ENUM(IntervalLabelAlignment, TimeBarLabelAlignmentEnum),
    ANX_INT(LineColour),
    ANX_BOOL(Visible),
    ANX_FILHO(Font),
})

ANX_TABELA(TimeBarMarkerBandStyle, {
    ANX_INT(MarkerSymbolColour),
    ANX_BOOL(Visible),
    ANX_INT(OverLappingMarkerSymbolColour),
})

ANX_TABELA(TimeBarTickBandStyle, {
    ANX_INT(LineColour),
    ANX_BOOL(Visible),
    ANX_ENUM(MajorTickLabelAlignment, TimeBarLabelAlignmentEnum),
    ANX_FILHO(Font),
})

ANX_TABELA(TimeBar, {
    ANX_INT(BorderLineColour),
    ANX_INT(BackColour),
    ANX_BOOL(NewViewTimeBarVisible),
    ANX_FILHO(TimeBarIntervalBandStyle),
    ANX_FILHO(TimeBarMarkerBandStyle),
    ANX_FILHO(TimeBarTickBandStyle),
})

ANX_TABELA(Field, {
    ANX_STRING_N(Field_, Field),
    ANX_ENUM(Type, SummaryFieldsEnum),
})

ANX_TABELA(FieldCollection, {
    ANX_LISTA(Field),
})

ANX_TABELA(CustomProperty, {
    ANX_ENUM(Type, CustomPropertyTypeEnum),
    ANX_STRING(Name),
    ANX_STRING(Value),
})

ANX_TABELA(CustomPropertyCollection, {
    ANX_LISTA(CustomProperty),
})

ANX_TABELA(Origin, {
    ANX_INT(EditTime),
    ANX_DATETIME(LastPrintDate),
    ANX_DATETIME(LastSaveDate),
    ANX_INT(RevisionNumber),
    ANX_DATETIME(CreatedDate),
})

ANX_TABELA(Summary, {
    ANX_FILHO(FieldCollection),
    ANX_FILHO(CustomPropertyCollection),
    ANX_FILHO(Origin),
})

ANX_TABELA(String, {
    ANX_STRING(Text),
    ANX_STRING(Id),
})

ANX_TABELA(StringCollection, {
    ANX_LISTA(String),
})

ANX_TABELA(BoxStyle, {
    ANX_STRING(Strength),
    ANX_STRING(StrengthReference),
    ANX_STRING(EntityTypeReference),
    ANX_ENUM(FillStyle, FillStyleEnum),
    ANX_INT(LineColour),
    ANX_INT(BackColour),
    ANX_INT(LineWidth),
    ANX_STRING(Type),
    ANX_BOOL(Filled),
})

ANX_TABELA(Box, {
    ANX_INT(Width),
    ANX_INT(Depth),
    ANX_INT(TextY),
    ANX_INT(TextX),
    ANX_INT(Height),
    ANX_FILHO(BoxStyle),
})

ANX_TABELA(CircleStyle, {
    ANX_DOUBLE(Diameter),
    ANX_BOOL(Autosize),
    ANX_STRING(Strength),
    ANX_STRING(StrengthReference),
    ANX_STRING(EntityTypeReference),
    ANX_ENUM(FillStyle, FillStyleEnum),
    ANX_INT(LineColour),
    ANX_INT(BackColour),
    ANX_INT(LineWidth),
    ANX_STRING(Type),
    ANX_BOOL(Filled),
})

ANX_TABELA(Circle, {
    ANX_FILHO(CircleStyle),
})

ANX_TABELA(IconStyle, {
    ANX_ENUM(Enlargement, IconEnlargementEnum),
    ANX_INT(IconShadingColour),
    ANX_STRING(EntityTypeReference),
    ANX_STRING(Type),
    ANX_FILHO(FrameStyle),
    ANX_FILHO(IconPicture),
})

ANX_TABELA(Icon, {
    ANX_INT(TextX),
    ANX_INT(TextY),
    ANX_FILHO(IconStyle),
})

ANX_TABELA(DatabaseProperty, {
    ANX_INT(LocalDateTimeOffset),
    ANX_BOOL(Visible),
    ANX_STRING(DatabasePropertyTypeReference),
    ANX_STRING(DatabasePropertyType),
    ANX_ENUM_BARE(Value, AttributeValue),
})

ANX_TABELA(DatabasePropertyCollection, {
    ANX_LISTA(DatabaseProperty),
})

ANX_TABELA(DatabaseKey, {
    ANX_STRING(DatabaseObject),
    ANX_STRING(DatabaseProxyInstanceName),
    ANX_STRING(DatabaseProxyClassID),
    ANX_STRING(DatabaseObjectProxyReference),
    ANX_STRING(DatabaseProxyReference),
    ANX_LISTA(Key),
    ANX_FILHO(DatabasePropertyCollection),
})

ANX_TABELA(DatabaseKeyCollection, {
    ANX_LISTA(DatabaseKey),
})

ANX_TABELA(TimeZone, {
    ANX_STRING(Name),
    ANX_INT(UniqueID),
})

ANX_TABELA(Card, {
    ANX_INT(LocalDateTimeOffset),
    ANX_BOOL(TimeSet),
    ANX_BOOL(DateSet),
    ANX_INT(GradeOneIndex),
    ANX_STRING(GradeTwoReference),
    ANX_STRING(Text),
    ANX_INT(GradeTwoIndex),
    ANX_STRING(GradeThreeReference),
    ANX_DATETIME(DateTime),
    ANX_STRING(DateTimeDescription),
    ANX_STRING(SourceReference),
    ANX_STRING(SourceType),
    ANX_INT(GradeThreeIndex),
    ANX_STRING(Summary),
    ANX_STRING(GradeOneReference),
    ANX_FILHO(TimeZone),
})

ANX_TABELA(CardCollection, {
    ANX_LISTA(Card),
})

ANX_TABELA(Entity, {
    ANX_STRING(EntityId),
    ANX_BARE(SemanticTypeGuid),
    ANX_STRING(Identity),
    ANX_BOOL(LabelIsIdentity),
    ANX_FILHO(Box),
    ANX_FILHO(Circle),
    ANX_FILHO(Event),
    ANX_FILHO(Icon),
    ANX_FILHO(OleItem),
    ANX_FILHO(TextBlock),
    ANX_FILHO(Theme),
    ANX_FILHO(DatabaseKeyCollection),
    ANX_FILHO(CardCollection),
})

ANX_TABELA(End, {
    ANX_INT(Y),
    ANX_INT(X),
    ANX_INT(Z),
    ANX_FILHO(Entity),
    ANX_FILHO(Label),
})

ANX_TABELA(Strength, {
    ANX_ENUM(DotStyle, DotStyleEnum),
    ANX_STRING(Id),
    ANX_STRING(Name),
})

ANX_TABELA(StrengthCollection, {
    ANX_LISTA(Strength),
})

ANX_TABELA(EntityType, {
    ANX_STRING(Name),
    ANX_INT(Colour),
    ANX_BARE(SemanticTypeGuid),
    ANX_STRING(IconFile),
    ANX_ENUM(PreferredRepresentation, PreferredRepresentationEnum),
    ANX_INT(IconShadingColour),
    ANX_STRING(Id),
})

ANX_TABELA(EntityTypeCollection, {
    ANX_LISTA(EntityType),
})

ANX_TABELA(LinkType, {
    ANX_INT(Colour),
    ANX_BARE(SemanticTypeGuid),
    ANX_STRING(Id),
    ANX_STRING(Name),
})

ANX_TABELA(LinkTypeCollection, {
    ANX_LISTA(LinkType),
})

ANX_TABELA(Corner, {
    ANX_INT(Y),
    ANX_INT(X),
    ANX_INT(Z),
    ANX_STRING(GroupReference),
})

ANX_TABELA(CornerCollection, {
    ANX_LISTA(Corner),
})

ANX_TABELA(LinkStyle, {
    ANX_STRING(Strength),
    ANX_ENUM(ArrowStyle, ArrowStyleEnum),
    ANX_STRING(LinkTypeReference),
    ANX_STRING(StrengthReference),
    ANX_INT(LineColour),
    ANX_ENUM(MlStyle, MultipleLinkStyleEnum),
    ANX_INT(FanOut),
    ANX_INT(LineWidth),
    ANX_STRING(Type),
})

ANX_TABELA(Link, {
    ANX_STRING(End2Reference),
    ANX_STRING(End1Reference),
    ANX_BARE(SemanticTypeGuid),
    ANX_STRING(End1Id),
    ANX_INT(LabelSegment),
    ANX_INT(LabelPos),
    ANX_STRING(End2Id),
    ANX_INT(Offset),
    ANX_STRING(ConnectionReference),
    ANX_FILHO(DatabaseKeyCollection),
    ANX_FILHO(CardCollection),
    ANX_FILHO(CornerCollection),
    ANX_FILHO(LinkStyle),
})

ANX_TABELA(Attribute, {
    ANX_STRING(AttributeClassReference),
    ANX_ENUM_BARE(Value, AttributeValue),
    ANX_STRING(AttributeClass),
})

ANX_TABELA(AttributeCollection, {
    ANX_LISTA(Attribute),
})

ANX_TABELA(CIStyle, {
    ANX_BOOL(UseSubTextWidth),
    ANX_BOOL(ShowDateTimeDescription),
    ANX_DOUBLE(SubTextWidth),
    ANX_BOOL(Background),
    ANX_STRING(DateTimeFormat),
    ANX_STRING(DateTimeFormatReference),
    ANX_FILHO(Font),
    ANX_FILHO(SubItemCollection),
})

ANX_TABELA(PropertyBagProperty, {
    ANX_ENUM(DataType, PropertyBagDataType),
    ANX_STRING(PropertyName),
    ANX_STRING(DataGuid),
    ANX_INT(DataLength),
    ANX_STRING(Data),
    ANX_BOOL(ValueIsIDispatch),
})

ANX_TABELA(PropertyBag, {
    ANX_STRING(GuidID),
    ANX_LISTA(PropertyBagProperty),
})

ANX_TABELA(PropertyBagCollection, {
    ANX_LISTA(PropertyBag),
})

ANX_TABELA(ChartItem, {
    ANX_INT(LocalDateTimeOffset),
    ANX_BOOL(Shown),
    ANX_BOOL(DateSet),
    ANX_INT(GradeOneIndex),
    ANX_STRING(Description),
    ANX_STRING(GroupReference),
    ANX_INT(GradeTwoIndex),
    ANX_BOOL(Selected),
    ANX_STRING(GradeTwoReference),
    ANX_STRING(GradeThreeReference),
    ANX_DATETIME(DateTime),
    ANX_STRING(DateTimeDescription),
    ANX_STRING(SourceReference),
    ANX_STRING(SourceType),
    ANX_INT(GradeThreeIndex),
    ANX_BOOL(TimeSet),
    ANX_BOOL(Ordered),
    ANX_STRING(Label),
    ANX_INT(XPosition),
    ANX_STRING(Id),
    ANX_STRING(GradeOneReference),
    ANX_FILHO(End),
    ANX_FILHO(Link),
    ANX_FILHO(AttributeCollection),
    ANX_FILHO(CIStyle),
    ANX_FILHO(PropertyBagCollection),
    ANX_FILHO(TimeZone),
})

ANX_TABELA(ChartItemCollection, {
    ANX_LISTA(ChartItem),
})

ANX_TABELA(AttributeClass, {
    ANX_ENUM(PasteBehaviour, AttributeBehaviourEnum),
    ANX_BOOL(ShowTime),
    ANX_BOOL(ShowSuffix),
    ANX_BOOL(IsUser),
    ANX_ENUM(Type, AttributeTypeEnum),
    ANX_BOOL(ShowSymbol),
    ANX_BOOL(ShowSeconds),
    ANX_BARE(SemanticTypeGuid),
    ANX_STRING(IconFile),
    ANX_BOOL(ShowValue),
    ANX_STRING(Name),
    ANX_BOOL(UserCanAdd),
    ANX_BOOL(ShowIfSet),
    ANX_BOOL(ShowClassName),
    ANX_STRING(Suffix),
    ANX_BOOL(Visible),
    ANX_STRING(Prefix),
    ANX_BOOL(UserCanRemove),
    ANX_BOOL(ShowPrefix),
    ANX_INT(DecimalPlaces),
    ANX_ENUM(MergeBehaviour, AttributeBehaviourEnum),
    ANX_STRING(Id),
    ANX_BOOL(ShowDate),
    ANX_LISTA(Font),
})

ANX_TABELA(AttributeClassCollection, {
    ANX_LISTA(AttributeClass),
})

ANX_TABELA(CustomImage, {
    ANX_BARE(Data),
    ANX_STRING(Id),
    ANX_INT(DataLength),
    ANX_STRING(DataGuid),
})

ANX_TABELA(CustomImageCollection, {
    ANX_LISTA(CustomImage),
})

ANX_TABELA(ApplicationVersion, {
    ANX_INT(Major),
    ANX_INT(Build),
    ANX_INT(Minor),
    ANX_INT(Point),
})

ANX_TABELA(ConnectionStyle, {
    ANX_ENUM(Multiplicity, MultipleLinkStyleEnum),
    ANX_ENUM(ThemeWiring, ThemeWiringOptionEnum),
    ANX_INT(FanOut),
})

ANX_TABELA(Connection, {
    ANX_STRING(Id),
    ANX_FILHO(ConnectionStyle),
})

ANX_TABELA(ConnectionCollection, {
    ANX_LISTA(Connection),
})

ANX_TABELA(CurrentBoxStyle, {
    ANX_FILHO(CIStyle),
    ANX_FILHO(BoxStyle),
})

ANX_TABELA(CurrentCircleStyle, {
    ANX_FILHO(CIStyle),
    ANX_FILHO(CircleStyle),
})

ANX_TABELA(CurrentEventStyle, {
    ANX_FILHO(CIStyle),
    ANX_FILHO(EventStyle),
})

ANX_TABELA(CurrentIconStyle, {
    ANX_FILHO(CIStyle),
    ANX_FILHO(IconStyle),
})

ANX_TABELA(CurrentLabelStyle, {
    ANX_FILHO(CIStyle),
    ANX_FILHO(LabelStyle),
})

ANX_TABELA(CurrentLinkStyle, {
    ANX_FILHO(CIStyle),
    ANX_FILHO(LinkStyle),
})

ANX_TABELA(CurrentOleItemStyle, {
    ANX_FILHO(CIStyle),
    ANX_FILHO(OleItemStyle),
})

ANX_TABELA(CurrentTextBlockStyle, {
    ANX_FILHO(CIStyle),
    ANX_FILHO(TextBlockStyle),
})

ANX_TABELA(CurrentThemeStyle, {
    ANX_FILHO(CIStyle),
    ANX_FILHO(ThemeStyle),
})

ANX_TABELA(CurrentStyleCollection, {
    ANX_FILHO(ConnectionStyle),
    ANX_FILHO(CurrentBoxStyle),
    ANX_FILHO(CurrentCircleStyle),
    ANX_FILHO(CurrentEventStyle),
    ANX_FILHO(CurrentIconStyle),
    ANX_FILHO(CurrentLabelStyle),
    ANX_FILHO(CurrentLinkStyle),
    ANX_FILHO(CurrentOleItemStyle),
    ANX_FILHO(CurrentTextBlockStyle),
    ANX_FILHO(CurrentThemeStyle),
})

ANX_TABELA(DatabaseProxy, {
    ANX_STRING(ClassID),
    ANX_STRING(ConnectString),
    ANX_STRING(DisplayName),
    ANX_BOOL(MultipleKeysEnabled),
    ANX_STRING(ClassName),
    ANX_STRING(InstanceName),
    ANX_STRING(Id),
    ANX_LISTA(EntityObjects),
    ANX_LISTA(LinkObjects),
})

ANX_TABELA(DatabaseProxyCollection, {
    ANX_LISTA(DatabaseProxy),
})

ANX_TABELA(DateTimeFormat, {
    ANX_STRING(Name),
    ANX_STRING(Id),
    ANX_STRING(Format),
})

ANX_TABELA(DateTimeFormatCollection, {
    ANX_LISTA(DateTimeFormat),
})

ANX_TABELA(GradeOne, {
    ANX_FILHO(StringCollection),
})

ANX_TABELA(GradeTwo, {
    ANX_FILHO(StringCollection),
})

ANX_TABELA(GradeThree, {
    ANX_FILHO(StringCollection),
})

ANX_TABELA(SourceHints, {
    ANX_FILHO(StringCollection),
})

ANX_TABELA_LCX(Chart, {
    ANX_DOUBLE(GridHeightSize),
    ANX_BOOL(UseDefaultLinkSpacingWhenDragging),
    ANX_BOOL(GridVisibleOnAllViews),
    ANX_BOOL(ShowAllFlag),
    ANX_BOOL(ShowPages),
    ANX_INT(BackColour),
    ANX_DOUBLE(DefaultLinkSpacing),
    ANX_DOUBLE(WiringDistanceNear),
    ANX_BOOL(UseWiringHeightForThemeIcon),
    ANX_DOUBLE(DefaultTickRate),
    ANX_DATETIME(DefaultDateTimeForNewChart),
    ANX_DOUBLE(WiringHeight),
    ANX_ENUM(HiddenItemsVisibility, HiddenItemsVisibilityEnum),
    ANX_DOUBLE(GridWidthSize),
    ANX_BOOL(HideMatchingTimeZoneFormat),
    ANX_DATETIME(DefaultDate),
    ANX_BOOL(TimeBarVisible),
    ANX_DOUBLE(WiringSpacing),
    ANX_BOOL(BlankLinkLabels),
    ANX_BOOL(UseLocalTimeZone),
    ANX_ENUM(TypeIconDrawingMode, TypeIconDrawingModeEnum),
    ANX_DOUBLE(WiringDistanceFar),
    ANX_BOOL(IdReferenceLinking),
    ANX_BOOL(IsBackColourFilled),
    ANX_BOOL(SnapToGrid),
    ANX_BOOL(LabelSumNumericLinks),
    ANX_ENUM(LabelRule, LabelMergeAndPasteRuleEnum),
    ANX_BOOL(Rigorous),
    ANX_STRING(MsxmlVersion),
    ANX_STRING(SchemaVersion),
    ANX_BOOL(CoverSheetShowOnOpen),
    ANX_LISTA(ApplicationVersion),
    ANX_LISTA_LCX(LibraryCatalogue),
    ANX_LISTA(PropertyBagCollection),
    ANX_LISTA(CustomImageCollection),
    ANX_LISTA(GradeOne),
    ANX_LISTA(GradeTwo),
    ANX_LISTA(GradeThree),
    ANX_LISTA(SourceHints),
    ANX_LISTA(StrengthCollection),
    ANX_LISTA(AttributeClassCollection),
    ANX_LISTA(EntityTypeCollection),
    ANX_LISTA(LinkTypeCollection),
    ANX_LISTA(Font),
    ANX_LISTA(DatabaseProxyCollection),
    ANX_LISTA(DateTimeFormatCollection),
    ANX_LISTA(CurrentStyleCollection),
    ANX_LISTA(TimeZone),
    ANX_LISTA(TimeBar),
    ANX_LISTA(PrintSettings),
    ANX_LISTA(Summary),
    ANX_LISTA(ChartItemCollection),
    ANX_LISTA(ConnectionCollection),
    ANX_LISTA(JunctionCollection),
    ANX_LISTA(GroupCollection),
    ANX_LISTA(PaletteCollection),
    ANX_LISTA(PaletteBarCollection),
    ANX_LISTA(LegendDefinition),
    ANX_LISTA(SnapshotCollection),
})

// clang-format on

const std::vector<const Classe*>& todasAsClasses() {
  // Built once, on the first call, and kept until program exit; since C++11 the language makes
  // concurrent first calls wait for that one initialisation. Building on demand also means that no
  // classe() is called from here during static initialisation. Only addresses are stored, so the
  // vector owns nothing and each Classe must outlive its use through this list. The list is
  // written by hand: a class left out does not appear in the result, and one entered twice appears
  // twice. For the tables above, child classes come before their containers, for example Corner,
  // CornerCollection, Link, ChartItem, ChartItemCollection, then Chart last.
  static const std::vector<const Classe*> todas = {
      &Font::classe(),
      &SubItem::classe(),
      &SubItemCollection::classe(),
      &LegendItem::classe(),
      &LegendDefinition::classe(),
      &IconPicture::classe(),
      &EventStyle::classe(),
      &Event::classe(),
      &LabelStyle::classe(),
      &Label::classe(),
      &TextBlockStyle::classe(),
      &TextBlock::classe(),
      &OleItemStyle::classe(),
      &OleItem::classe(),
      &FrameStyle::classe(),
      &ThemeStyle::classe(),
      &Theme::classe(),
      &JunctionStyle::classe(),
      &Junction::classe(),
      &ThemeJunctions::classe(),
      &JunctionCollection::classe(),
      &AttributeClassEntry::classe(),
      &AttributeClassEntryCollection::classe(),
      &AttributeEntryCollection::classe(),
      &EntityTypeEntry::classe(),
      &EntityTypeEntryCollection::classe(),
      &LinkTypeEntry::classe(),
      &LinkTypeEntryCollection::classe(),
      &Palette::classe(),
      &PaletteCollection::classe(),
      &PaletteBar::classe(),
      &PaletteBarCollection::classe(),
      &Group::classe(),
      &GroupCollection::classe(),
      &DatabasePropertyType::classe(),
      &DatabasePropertyTypeCollection::classe(),
      &DatabaseObjectProxy::classe(),
      &EntityObjects::classe(),
      &LinkObjects::classe(),
      &Key::classe(),
      &Header::classe(),
      &HeaderCollection::classe(),
      &Footer::classe(),
      &FooterCollection::classe(),
      &PageSettings::classe(),
      &PrintSettings::classe(),
      &SnapshotItem::classe(),
      &SnapshotItemCollection::classe(),
      &Snapshot::classe(),
      &SnapshotCollection::classe(),
      &TimeBarIntervalBandStyle::classe(),
      &TimeBarMarkerBandStyle::classe(),
      &TimeBarTickBandStyle::classe(),
      &TimeBar::classe(),
      &Field::classe(),
      &FieldCollection::classe(),
      &CustomProperty::classe(),
      &CustomPropertyCollection::classe(),
      &Origin::classe(),
      &Summary::classe(),
      &String::classe(),
      &StringCollection::classe(),
      &SectorDefinition::classe(),
      &DomainType::classe(),
      &LNMappingType::classe(),
      &DocumentationType::classe(),
      &TypeType::classe(),
      &RelatedTypeType::classe(),
      &UnrelatedTypeType::classe(),
      &FormType1::classe(),
      &UnrelatedFormType::classe(),
      &PropertyType::classe(),
      &formatterType::classe(),
      &formattersType::classe(),
      &SimpleDocumentationType::classe(),
      &FormType::classe(),
      &LibraryCatalogueType::classe(),
      &BoxStyle::classe(),
      &Box::classe(),
      &CircleStyle::classe(),
      &Circle::classe(),
      &IconStyle::classe(),
      &Icon::classe(),
      &DatabaseProperty::classe(),
      &DatabasePropertyCollection::classe(),
      &DatabaseKey::classe(),
      &DatabaseKeyCollection::classe(),
      &TimeZone::classe(),
      &Card::classe(),
      &CardCollection::classe(),
      &Entity::classe(),
      &End::classe(),
      &Strength::classe(),
      &StrengthCollection::classe(),
      &EntityType::classe(),
      &EntityTypeCollection::classe(),
      &LinkType::classe(),
      &LinkTypeCollection::classe(),
      &Corner::classe(),
      &CornerCollection::classe(),
      &LinkStyle::classe(),
      &Link::classe(),
      &Attribute::classe(),
      &AttributeCollection::classe(),
      &CIStyle::classe(),
      &PropertyBagProperty::classe(),
      &PropertyBag::classe(),
      &PropertyBagCollection::classe(),
      &ChartItem::classe(),
      &ChartItemCollection::classe(),
      &AttributeClass::classe(),
      &AttributeClassCollection::classe(),
      &CustomImage::classe(),
      &CustomImageCollection::classe(),
      &ApplicationVersion::classe(),
      &ConnectionStyle::classe(),
      &Connection::classe(),
      &ConnectionCollection::classe(),
      &CurrentBoxStyle::classe(),
      &CurrentCircleStyle::classe(),
      &CurrentEventStyle::classe(),
      &CurrentIconStyle::classe(),
      &CurrentLabelStyle::classe(),
      &CurrentLinkStyle::classe(),
      &CurrentOleItemStyle::classe(),
      &CurrentTextBlockStyle::classe(),
      &CurrentThemeStyle::classe(),
      &CurrentStyleCollection::classe(),
      &DatabaseProxy::classe(),
      &DatabaseProxyCollection::classe(),
      &DateTimeFormat::classe(),
      &DateTimeFormatCollection::classe(),
      &GradeOne::classe(),
      &GradeTwo::classe(),
      &GradeThree::classe(),
      &SourceHints::classe(),
      &Chart::classe(),
  };
  // Returns the static itself by reference, so every call yields the same vector without copying
  // it, and a caller may keep the reference after the call. Both the vector and the Classe objects
  // it points to are const through this interface, so callers can walk the list but not add,
  // reorder or alter entries. No entry is null, because each one is the address of an object
  // returned by classe().
  return todas;
}

}  // namespace i2
