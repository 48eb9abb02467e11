// Member tables of the library-catalogue classes. Text children, text lists
// and text content are catalogue-only kinds; the catalogue's direct items and
// a chart's catalogues are written under the prefix "lcx:".
#include "modulos/i2/anx.hpp"

namespace i2 {

// clang-format off
ANX_TABELA(SectorDefinition, {
    ANX_TEXTO(SectorID),
    ANX_TEXTO(Description),
})

ANX_TABELA(DomainType, {
    ANX_BARE(name),
    ANX_TEXTOS(Unit),
})

ANX_TABELA(LNMappingType, {
    ANX_BARE(locale),
    ANX_TEXTO(IconFile),
    ANX_TEXTO(TypeName),
})

ANX_TABELA_LCX(DocumentationType, {
    ANX_BARE(status),
    ANX_TEXTO(Rationale),
    ANX_TEXTOS(Synonym),
    ANX_TEXTO(Description),
})

ANX_TABELA_LCX(TypeType, {
    ANX_BARE(abstract),
    ANX_BARE(isSymmetricLink),
    ANX_BARE(tGUID),
    ANX_BARE(kindOf),
    ANX_TEXTO(TypeName),
    ANX_TEXTOS(ImageFile),
    ANX_LISTA(LNMapping),
    ANX_TEXTOS(Sector),
    ANX_FILHO(Documentation),
})

ANX_TABELA(RelatedTypeType, {
    ANX_BARE(tGUID),
})

ANX_TABELA(UnrelatedTypeType, {
    ANX_BARE(tGUID),
})

ANX_TABELA(FormType1, {
    ANX_BARE(fGUID),
})

ANX_TABELA(UnrelatedFormType, {
    ANX_BARE(fGUID),
})

ANX_TABELA_LCX(PropertyType, {
    ANX_BARE(pGUID),
    ANX_BARE(baseProperty),
    ANX_BARE(abstract),
    ANX_TEXTO(PropertyName),
    ANX_LISTA(RelatedType),
    ANX_LISTA(UnrelatedType),
    ANX_LISTA(Form),
    ANX_LISTA(UnrelatedForm),
    ANX_TEXTOS(Sector),
    ANX_FILHO(Documentation),
})

ANX_TABELA(formatterType, {
    ANX_BARE(syntax),
    ANX_CONTEUDO(valueOf_),
})

ANX_TABELA(formattersType, {
    ANX_LISTA(formatter),
})

ANX_TABELA_LCX(SimpleDocumentationType, {
    ANX_TEXTO(Rationale),
    ANX_TEXTO(Description),
})

ANX_TABELA_LCX(FormType, {
    ANX_BARE(units),
    ANX_BARE(fGUID),
    ANX_BARE(factor),
    ANX_TEXTO(FormName),
    ANX_TEXTO(baseForm),
    ANX_FILHO(formatters),
    ANX_FILHO(Documentation),
})

ANX_TABELA_LCX(LibraryCatalogueType, {
    ANX_BARE(VersionBuild),
    ANX_BARE(LocaleVersion),
    ANX_BARE(VersionMinor),
    ANX_BARE(VersionRelease),
    ANX_BARE(LocaleHex),
    ANX_BARE(VersionMajor),
    ANX_LISTA_LCX(Type),
    ANX_LISTA_LCX(Property),
    ANX_LISTA_LCX(Form),
    ANX_LISTA_LCX(Domain),
    ANX_LISTA_LCX(SectorDefinition),
})

// clang-format on

}  // namespace i2
