/*
 * Feeds small CSV texts to the reader and compares the rows that come back. leTudo drives the
 * block loop and checks the record numbering on the way, so the row tests need only compare its
 * result. Malformed input is checked through the exact text of the ErroCsv that escapes from
 * leTudo.
 */
#include "cnpj_db/leitor_csv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Linhas = std::vector<std::vector<std::string>>;

// Reads every row, in blocks of at most `maxBytes`.
Linhas leTudo(const std::string& texto, size_t campos, size_t maxBytes = 1 << 20) {
  leitor_csv::FonteTexto fonte(texto);
  leitor_csv::Leitor leitor(fonte, "Arq0", campos);
  leitor_csv::Bloco b;
  Linhas linhas;
  while (leitor.proximo(b, maxBytes)) {
    // Record numbers start at 1 and run on across blocks: after 5 gathered rows the next block
    // must report 6.
    EXPECT_EQ(b.primeiroRegistro, static_cast<int64_t>(linhas.size()) + 1);
    for (size_t i = 0; i < b.linhas; ++i) {
      std::vector<std::string> l;
      for (size_t c = 0; c < campos; ++c) {
        // Each field becomes a string of its own, because b is filled again by the next call to
        // proximo.
        l.emplace_back(b.campo(i, c));
      }
      linhas.push_back(l);
    }
  }
  return linhas;
}

TEST(LeitorCsv, ReadsQuotedAndPlainFields) {
  struct Caso {
    std::string nome;
    std::string texto;
    Linhas esperado;
  };
  const Caso casos[] = {
      {"registry form", "\"01\";\"A\"\n\"02\";\"\"\n", {{"01", "A"}, {"02", ""}}},
      {"plain fields", "01;A\n02;\n", {{"01", "A"}, {"02", ""}}},
      {"no final line end", "\"01\";\"A\"", {{"01", "A"}}},
      {"CRLF", "\"01\";\"A\"\r\n\"02\";\"B\"\r\n", {{"01", "A"}, {"02", "B"}}},
      {"lone CR", "1;A\r2;B\r", {{"1", "A"}, {"2", "B"}}},
      {"blank lines skipped", "\n1;A\n\n\r\n2;B\n\n", {{"1", "A"}, {"2", "B"}}},
      {"escaped quote", "\"1\";\"diz \"\"oi\"\"\"\n", {{"1", "diz \"oi\""}}},
      {"separator and line break inside quotes",
       "\"1\";\"a;b\nc\"\n\"2\";\"x\"\n",
       {{"1", "a;b\nc"}, {"2", "x"}}},
      {"CRLF inside quotes kept", "\"1\";\"a\r\nb\"\r\n", {{"1", "a\r\nb"}}},
      {"latin-1 to UTF-8",
       "\"1\";\"S\xc3O JO\xc3O \xe7\xe1\"\n",
       {{"1", "S\xc3\x83O JO\xc3\x83O \xc3\xa7\xc3\xa1"}}},
      {"text after a closing quote", "\"1\";\"ab\"cd\n", {{"1", "abcd"}}},
      {"quote inside a plain field", "1;a\"b\n", {{"1", "a\"b"}}},
      {"empty last field", "1;\n", {{"1", ""}}},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(leTudo(c.texto, 2), c.esperado) << c.nome;
  }
}

TEST(LeitorCsv, KeepsANulByteInsideAField) {
  // The length 10 is given because a string built from a plain literal would stop at the NUL byte.
  Linhas l = leTudo(std::string("\"1\";\"a\0b\"\n", 10), 2);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0][1], std::string("a\0b", 3));
}

TEST(LeitorCsv, SmallBlocksGiveTheSameRowsAcrossReads) {
  std::string texto;
  Linhas esperado;
  for (int i = 0; i < 3000; ++i) {
    std::string a = std::to_string(i);
    // Each record holds a line break, a separator and an escaped quote inside its second field, so
    // a block cut at any of them would change the rows.
    texto += "\"" + a + "\";\"" + "nome \xe9 " + std::string(static_cast<size_t>(i % 50), 'x') +
             "\n;\"\"\"\r\n";
    esperado.push_back(
        {a, "nome \xc3\xa9 " + std::string(static_cast<size_t>(i % 50), 'x') + "\n;\""});
  }
  // The reader's own buffer is 1 MiB; the blocks here are far smaller.
  EXPECT_EQ(leTudo(texto, 2, 100), esperado);
  EXPECT_EQ(leTudo(texto, 2), esperado);
}

TEST(LeitorCsv, AWrongNumberOfFieldsNamesTheFileAndRecord) {
  struct Caso {
    std::string texto;
    std::string erro;
  };
  const Caso casos[] = {
      {"1;A\n2;B;C\n", "Arq0: registro 2: esperados 2 campos, lidos 3"},
      {"1;A\n\n2\n", "Arq0: registro 2: esperados 2 campos, lidos 1"},
      {"\"1\";\"A\n", "Arq0: registro 1: aspas não fechadas no fim do arquivo"},
  };
  for (const Caso& c : casos) {
    try {
      leTudo(c.texto, 2);
      // Reached only if nothing was thrown; ADD_FAILURE does not leave the loop, so the remaining
      // cases still run.
      ADD_FAILURE() << c.texto;
    } catch (const leitor_csv::ErroCsv& e) {
      EXPECT_EQ(std::string(e.what()), c.erro);
    }
  }
}

}  // namespace
