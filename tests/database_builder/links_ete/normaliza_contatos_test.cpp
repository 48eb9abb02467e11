#include "links_ete/normaliza_contatos.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using normaliza_contatos::ajusta_email;
using normaliza_contatos::ajustaTelefone;
using normaliza_contatos::normalizaEndereco;
using normaliza_contatos::soCaracteres;

struct Caso {
  std::string entrada;
  std::string esperado;
};

TEST(NormalizaEndereco, ReferenceAddressTable) {
  const std::vector<Caso> casos = {
      {"R. DAS FLORES, 1.234.567 APTO 12", "APARTAMENTO FLORES RUA 1234 567 12"},
      {"AV PAULISTA 0100 CJ 5", "AVENIDA CONJUNTO PAULISTA 100 5"},
      {"RUA X 10 APTO 10", "APARTAMENTO RUA X 10 10"},
      {"QD 5 LT 07", "LOTE QUADRA 5 7"},
      {"LOC R A 10", "A RUA 10"},
      {"Q 1 A 2", "A QUADRA 1 2"},
      {"AVC BRASIL 10", "AVENIDA CONTORNO BRASIL 10"},
      {"OTR 5 OUTROS", "OUTROS 5"},
      {"R3B", "B RUA 3"},
      {"Rua São João, 45 - 2º andar", "2o ANDAR JOAO RUA SAO 45"},
      {"RUA A S/N", ""},
      {"CASA 3", ""},
      {"ESTRADA 0", ""},
      {"   ", ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(normalizaEndereco(c.entrada), c.esperado) << c.entrada;
  }
}

TEST(NormalizaEndereco, StepsInTheirOrder) {
  const std::vector<Caso> casos = {
      // Full Unicode upper-casing: sharp s becomes SS before the ASCII filter.
      {"straße 7", "STRASSE 7"},
      // A no-break space decomposes to a blank and separates words.
      {"RUA\u00a0FLORES\u00a09", "FLORES RUA 9"},
      // A fullwidth digit is a decimal digit for the letter/digit blank, and
      // decomposes to an ASCII digit afterwards.
      {"R\uff11", "RUA 1"},
      // The ordinal feminine sign decomposes to a lower-case a.
      {"1ª TRAVESSA 3", "1a TRAVESSA 3"},
      // Lower case is upper-cased before the abbreviations are looked up.
      {"av. brasil, 12", "AVENIDA BRASIL 12"},
      // Only a dot between digit runs goes; a dot after a letter is a blank.
      {"KM 1.5 BR.116", "BR KM 15 116"},
      // Only the first of two S N pairs goes: the second leaves S and N words.
      {"RUA S N S N 4", "N RUA S 4"},
      // LOC is dropped only as the first token; elsewhere it is a word.
      {"RUA LOC 3", "LOC RUA 3"},
      // A single-letter key is expanded only at positions 0 and 1, and
      // positions do not move when LOC is dropped.
      {"LOC V X 2", "VIA X 2"},
      {"LOC PRACA V 2", "PRACA V 2"},
      {"PRACA X V 2", "PRACA V X 2"},
      // Words form a set; numbers keep repetitions and order.
      {"RUA RUA 3 2 3", "RUA 3 2 3"},
      // Expansions are not looked up again, and a two-word expansion sorts as
      // one unit.
      {"AE 5 AREA", "AREA AREA ESPECIAL 5"},
      // Punctuation and underscores: "_" stays inside a word.
      {"RUA_A, 7", "RUA_A 7"},
      // Keys that map to nothing disappear.
      {"RUA DE SN DOS 8", "RUA 8"},
      {"", ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(normalizaEndereco(c.entrada), c.esperado) << c.entrada;
  }
}

TEST(SoCaracteres, KeepsAsciiLettersDigitsAndUnderscore) {
  const std::vector<Caso> casos = {
      {"Ação-1/2_x", "Acao 1 2_x"},
      {"a\tb\nc", "a b c"},
      {"\u00a0", " "},
      {"€5", "5"},
      {"ﬁm", "fim"},
      {"", ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(soCaracteres(c.entrada), c.esperado) << c.entrada;
  }
}

TEST(DicAbreviaturas, HoldsTheTableAsListed) {
  const auto& d = normaliza_contatos::dicAbreviaturas();
  EXPECT_EQ(d.size(), 177u);
  int vazias = 0;
  for (const auto& [chave, valor] : d) {
    vazias += valor.empty() ? 1 : 0;
    for (char c : chave) {
      EXPECT_TRUE(c >= 'A' && c <= 'Z') << chave;
    }
  }
  EXPECT_EQ(vazias, 10);
  EXPECT_EQ(d.at("CMP"), "COMPLEXO VIARIO");
  EXPECT_EQ(d.at("ENT"), "ENTRADA PARTICULAR");
  EXPECT_EQ(d.at("VEX"), "VIAEXPRESSA");
}

TEST(AjustaTelefone, AreaCodeAndNumber) {
  const std::vector<Caso> casos = {
      {"11 12345678", "11 12345678"},
      {"011 1234 5678", "11 12345678"},
      {" 912345678", "912345678"},
      {" 12345678", ""},
      {" 1234 5678", "34 5678"},
      {"11 30000000", ""},
      {"11 99999999", ""},
      {"11 19999999", ""},
      {"11 1999998", "11 1999998"},
      {"11 123", ""},
      {"11 1234", "11 1234"},
      {"0 0", ""},
      {"11 ", ""},
      {"", ""},
      // Repeated digits are tested before blanks are removed.
      {"11 2222 222", "11 2222222"},
      // No-break spaces are white space.
      {"11\u00a0 1234\u00a05678", "11 12345678"},
      {"\t21  9876-5432 ", "21 9876-5432"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ajustaTelefone(c.entrada), c.esperado) << c.entrada;
  }
}

TEST(AjustaEmail, QuotesCaseAndBlanks) {
  const std::vector<Caso> casos = {
      {"'Fulano@Exemplo.COM.BR'", "fulano@exemplo.com.br"},
      {"  Fulano@exemplo.com ", "fulano@exemplo.com"},
      {"''a@b''", "'a@b'"},
      {"sem-arroba.com", ""},
      {"'", ""},
      {"", ""},
      {"\u00a0JOSÉ@EXEMPLO.COM\u00a0", "josé@exemplo.com"},
      {"'ÀB@C.D ", "àb@c.d"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ajusta_email(c.entrada), c.esperado) << c.entrada;
  }
}

}  // namespace
