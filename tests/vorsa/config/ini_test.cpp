/*
 * Checks the INI reader by parsing text in memory and comparing the values, or the exact messages
 * of ErroIni. Faults of structure surface while the text is parsed, whereas bad % references and
 * values of the wrong type surface only when a key is read, so the two groups are tested apart.
 * The last test reads further texts into one Ini to check how they merge.
 */
#include "config/ini.hpp"

#include <gtest/gtest.h>

#include <cmath>

using vorsa_config::ErroIni;
using vorsa_config::Ini;

namespace {

Ini le(const std::string& texto) {
  Ini ini;
  ini.leTexto(texto, "teste.ini");
  return ini;
}

// Reads [A] k as text; "ERRO: " and the message when reading fails.
std::string textoDe(const std::string& ini) {
  // Parsing and reading share the try, so a failure of either becomes text that a table row can
  // compare. The default <ausente> tells a missing key from an empty value.
  try {
    return le(ini).texto("A", "k", "<ausente>");
  } catch (const ErroIni& e) {
    return std::string("ERRO: ") + e.what();
  }
}

}  // namespace

TEST(LeitorIni, ReadsValuesAsTheAdministratorWroteThem) {
  struct Caso {
    const char* ini;
    const char* esperado;
  };
  const Caso casos[] = {
      // no inline comments: the ";" stays in the value
      {"[A]\nk = 1/second ; 5/minute\n", "1/second ; 5/minute"},
      // keys without regard to case, ":" as delimiter
      {"[A]\nK: v\n", "v"},
      // the first delimiter splits
      {"[A]\nk=a:b=c\n", "a:b=c"},
      // continuation lines, with an empty line kept inside and trailing ones dropped
      {"[A]\nk = linha1\n  linha2\n\n  linha3\n\n", "linha1\nlinha2\n\nlinha3"},
      // a comment line between a value and its continuation is skipped
      {"[A]\nk = v\n# c\n  cont\n", "v\ncont"},
      {"[A]\n; comentario\nk = v\n", "v"},
      // references and the literal percent sign
      {"[A]\nx = 10\nk = %(x)s%%\n", "10%"},
      {"[A]\nX = a\nk = %(x)s-%(X)s\n", "a-a"},
      {"[A]\nk = 100%%\n", "100%"},
      // [DEFAULT] keys show in every section
      {"[DEFAULT]\nk = d\n[A]\n", "d"},
      {"[A]\nk =\n", ""},
      {"[A]\n  k = 1\n", "1"},
      // CRLF line ends and a byte-order mark
      {"\xEF\xBB\xBF[A]\r\nk = v\r\n", "v"},
      {"[A]\nj = 1\n", "<ausente>"},
      {"[A]\nk = ação\n", "ação"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(textoDe(c.ini), c.esperado) << c.ini;
  }
}

TEST(LeitorIni, RefusesMalformedText) {
  struct Caso {
    const char* ini;
    const char* erro;
  };
  const Caso casos[] = {
      {"[A]\nk = 1\nk = 2\n", "teste.ini: linha 3: chave k repetida na seção [A]"},
      {"[A]\nk = 1\nK = 2\n", "teste.ini: linha 3: chave k repetida na seção [A]"},
      {"[A]\n[A]\n", "teste.ini: linha 2: seção [A] repetida"},
      {"k = 1\n", "teste.ini: linha 1: linha fora de uma seção: k = 1"},
      {"[A]\nsemigual\n", "teste.ini: linha 2: linha sem \"=\": semigual"},
      {"[A]\n= v\n", "teste.ini: linha 2: linha sem nome de chave: = v"},
      {"[A]\nk = \xC3\x28\n", "teste.ini: o arquivo não está em UTF-8"},
  };
  for (const Caso& c : casos) {
    try {
      le(c.ini);
      // Reached only if le did not throw; without it, a malformed text that was accepted would
      // pass unnoticed.
      ADD_FAILURE() << "sem erro: " << c.ini;
    } catch (const ErroIni& e) {
      EXPECT_EQ(std::string(e.what()), c.erro);
    }
  }
}

TEST(LeitorIni, BadReferencesFailWhenTheValueIsRead) {
  struct Caso {
    const char* ini;
    const char* erro;
  };
  // A key that refers to itself, as k = %(k)s, must end in the chained-references error instead of
  // expanding for ever.
  const Caso casos[] = {
      {"[A]\nk = 5%\n",
       "configuração: [A] k: \"%\" deve ser seguido de \"%\" ou \"(\", encontrado: %"},
      {"[A]\nk = %(y)s\n", "configuração: [A] k: a referência %(y)s não existe na seção"},
      {"[A]\nk = %(k)s\n", "configuração: [A] k: referências \"%(...)s\" encadeadas demais"},
      {"[A]\nk = %(y\n", "configuração: [A] k: referência mal formada: %(y"},
  };
  for (const Caso& c : casos) {
    // Parsed outside any try, so an exception here fails the test; textoDe alone could not tell a
    // parse failure from a read failure.
    Ini ini = le(c.ini);  // reading the file itself succeeds
    EXPECT_EQ(textoDe(c.ini), std::string("ERRO: ") + c.erro);
  }
}

TEST(LeitorIni, TypedReadsFollowTheConfigurationRules) {
  Ini ini =
      le("[A]\n"
         "b1 = ON\nb2 = no\nb3 = talvez\nb4 = 1\n"
         "i1 = 010\ni2 = 1_000\ni3 = 0x10\ni4 = -7\ni5 = 1__0\ni6 = 2.0\n"
         "n1 = 2.5\nn2 = 1,5\nn3 = 1e3\nn4 = nan\nn5 = -inf\nn6 = .5\nn7 = 3\n");
  // The three reads of present keys pass the opposite of what they expect, so a default returned
  // by mistake would show.
  EXPECT_TRUE(ini.booleano("A", "b1", false));
  EXPECT_FALSE(ini.booleano("A", "b2", true));
  EXPECT_TRUE(ini.booleano("A", "b4", false));
  EXPECT_TRUE(ini.booleano("A", "ausente", true));
  // A leading zero does not mean octal: 010 is 10. One underscore between digits is allowed, so
  // 1_000 is 1000, but the double one in i5 is refused.
  EXPECT_EQ(ini.inteiro("A", "i1", 0), 10);
  EXPECT_EQ(ini.inteiro("A", "i2", 0), 1000);
  EXPECT_EQ(ini.inteiro("A", "i4", 0), -7);
  EXPECT_EQ(ini.inteiro("A", "ausente", 42), 42);
  EXPECT_DOUBLE_EQ(ini.numero("A", "n1", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.numero("A", "n3", 0), 1000);
  // NaN is unequal to itself, so a comparison of values could not check it.
  EXPECT_TRUE(std::isnan(ini.numero("A", "n4", 0)));
  EXPECT_TRUE(std::isinf(ini.numero("A", "n5", 0)));
  EXPECT_DOUBLE_EQ(ini.numero("A", "n6", 0), 0.5);
  EXPECT_DOUBLE_EQ(ini.numero("A", "n7", 0), 3);

  struct Erro {
    const char* chave;
    char tipo;  // b, i, n
    const char* texto;
  };
  const Erro erros[] = {
      {"b3", 'b', "configuração: [A] b3: não é um valor booleano: 'talvez'"},
      {"i3", 'i', "configuração: [A] i3: não é um número inteiro: '0x10'"},
      {"i5", 'i', "configuração: [A] i5: não é um número inteiro: '1__0'"},
      {"i6", 'i', "configuração: [A] i6: não é um número inteiro: '2.0'"},
      {"n2", 'n', "configuração: [A] n2: não é um número: '1,5'"},
  };
  for (const Erro& e : erros) {
    try {
      if (e.tipo == 'b') {
        ini.booleano("A", e.chave, false);
      } else if (e.tipo == 'i') {
        ini.inteiro("A", e.chave, 0);
      } else {
        ini.numero("A", e.chave, 0);
      }
      ADD_FAILURE() << e.chave;
    } catch (const ErroIni& x) {
      EXPECT_EQ(std::string(x.what()), e.texto);
    }
  }
  try {
    // A missing section throws even though a default is given, unlike a missing key.
    ini.texto("B", "k", "");
    ADD_FAILURE();
  } catch (const ErroIni& x) {
    EXPECT_EQ(std::string(x.what()), "configuração: falta a seção [B]");
  }
}

TEST(LeitorIni, SecondFileMergesOverTheFirst) {
  Ini ini =
      le("[BASE]\nporta_servidor = 5000\npasta_arquivos = arquivos\n[RFB]\nanoMes = 2024-01\n");
  // Keys match without regard to case, so PORTA_SERVIDOR turns the earlier 5000 into 5001, while
  // pasta_arquivos, not named again, keeps its value.
  ini.leTexto("[BASE]\nPORTA_SERVIDOR = 5001\n[API]\napi_cnpj = 1\n", "sobre.ini");
  EXPECT_EQ(ini.inteiro("BASE", "porta_servidor", 0), 5001);
  EXPECT_EQ(ini.texto("BASE", "pasta_arquivos", ""), "arquivos");
  EXPECT_EQ(ini.texto("RFB", "anomes", ""), "2024-01");
  EXPECT_TRUE(ini.booleano("API", "api_cnpj", false));
  // Sections keep the order in which they first appeared: BASE stays first and API, new in the
  // second text, goes last.
  EXPECT_EQ(ini.secoes(), (std::vector<std::string>{"BASE", "RFB", "API"}));
  // A key repeated across the two files is no error.
  EXPECT_NO_THROW(ini.leTexto("[BASE]\nporta_servidor = 6000\n", "terceiro.ini"));
}
