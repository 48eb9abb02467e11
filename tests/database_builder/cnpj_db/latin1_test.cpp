/*
 * Checks that Latin-1 bytes are appended as UTF-8 after existing text.
 */
#include "cnpj_db/latin1.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Latin1, AppendsAsUtf8) {
  std::string s = "x";
  latin1::acrescentaLatin1(s, "S\xc3O J\xd5\xc3O", 8);
  EXPECT_EQ(s, "xSÃO JÕÃO");
}

}  // namespace
