#include "sqlite_cnpj/util_cpf_cnpj.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Caso {
  std::string entrada;
  std::string esperado;
};

TEST(ValidarCpf, CheckDigitsPaddingAndExtraZeros) {
  const std::vector<Caso> casos{
      {"111.444.777-35", "11144477735"},
      {"11144477735", "11144477735"},
      {"11144477736", ""},              // wrong second digit
      {"11144477725", ""},              // wrong first digit
      {"191", "00000000191"},           // zero-filled on the left
      {"12", ""},                       // fewer than 3 digits
      {"012345678909", "12345678909"},  // extra leading zero dropped
      {"112345678909", ""},             // extra leading digit not 0
      {"11111111111", "11111111111"},   // repeated digits are not refused
      {"", ""},
      {"abc", ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(util_cpf_cnpj::validar_cpf(c.entrada), c.esperado) << c.entrada;
  }
}

TEST(ValidarCnpj, CheckDigitsRootsAndPadding) {
  const std::vector<Caso> casos{
      {"11.222.333/0001-81", "11222333000181"},
      {"11222333000181", "11222333000181"},
      {"11222333000180", ""},
      {"11222333", "11222333000181"},  // root: its head office
      {"191", "00000000000191"},
      {"0011222333000181", "11222333000181"},
      {"1011222333000181", ""},
      {"12", ""},
      {"", ""},
      // Root and order may hold upper-case letters, each worth its code
      // minus 48; the check digits stay digits.
      {"12ABC34501DE35", "12ABC34501DE35"},
      {"12.ABC.345/01DE-35", "12ABC34501DE35"},
      {"12ABC34501DE36", ""},
      {"12ABC345", "12ABC345000188"},
      {"A1B2C3D4000193", "A1B2C3D4000193"},
      {"ZZZZZZZZ000191", "ZZZZZZZZ000191"},
      {"00000000AAAA45", "00000000AAAA45"},
      {"12abc34501de35", ""},  // lower case is no CNPJ
  };
  for (const auto& c : casos) {
    EXPECT_EQ(util_cpf_cnpj::validar_cnpj(c.entrada), c.esperado) << c.entrada;
  }
}

TEST(CnpjAlfanumerico, OnlyTheFormWithALetter) {
  const std::vector<Caso> casos{
      {"12.ABC.345/01DE-35", "12ABC34501DE35"},
      {" 12ABC34501DE36 ", "12ABC34501DE36"},  // whatever its check digits
      {"12ABC345", "12ABC345"},
      {"12.ABC.345", "12ABC345"},
      {"11222333000181", ""},  // digits alone
      {"11222333", ""},
      {"12ABC34501DE3X", ""},  // check digits are digits
      {"12abc34501de35", ""},
      {"CNPJ 11222333000181", ""},
      {"12ABC3450", ""},
      {"", ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(util_cpf_cnpj::cnpjAlfanumerico(c.entrada), c.esperado) << c.entrada;
  }
}

TEST(CnpjFormatado, PunctuatesAnyLength) {
  EXPECT_EQ(util_cpf_cnpj::cnpj_formatado("11222333000181"), "11.222.333/0001-81");
  EXPECT_EQ(util_cpf_cnpj::cnpj_formatado("1122233"), "11.222.33/-");
  EXPECT_EQ(util_cpf_cnpj::cnpj_formatado(""), "../-");
}

TEST(RemoveCPFFinal, DropsTrailingElevenDigits) {
  const std::vector<Caso> casos{
      {"JOAO DA SILVA 12345678901", "JOAO DA SILVA"},
      {"JOAO DA SILVA 123456789012", "JOAO DA SILVA 1"},  // 12 digits keep the first
      {"EMPRESA 1234567890", "EMPRESA 1234567890"},       // only 10 digits
      {"ALFA LTDA", "ALFA LTDA"},
      {"", ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(util_cpf_cnpj::removeCPFFinal(c.entrada), c.esperado) << c.entrada;
  }
}

}  // namespace
