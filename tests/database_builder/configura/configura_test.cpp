/*
 * Loads settings from small INI texts and checks both the values obtained and the exact messages
 * of refusal. leTexto writes a text to a temporary vorsa_cria.ini and loads it, and erroDe wraps
 * that to turn a refusal into its message. kValido is the smallest accepted text in use, and tests
 * append lines to it to change one setting at a time. Booleans and continued lines are also
 * checked directly, without a file.
 */
#include "configura/configura.hpp"

#include <gtest/gtest.h>

#include "apoio/apoio.hpp"

namespace {

const std::string kValido =
    "[FOLDER]\n"
    "dados-publicos = dados\n"
    "dados-publicos-zip = zips\n"
    "[ETC]\n"
    "roda_como_webapp = 1\n"
    "url_dados_abertos = https://exemplo\n";

configura::Configuracao leTexto(const std::string& texto) {
  apoio::PastaTemporaria pasta;
  apoio::escreve(pasta / "vorsa_cria.ini", texto);
  return configura::le(pasta / "vorsa_cria.ini");
}

// Gives the message of the refusal, or a fixed text when loading succeeds, so that an accepted bad
// input shows up as a plain mismatch. Other exception types pass through and fail the test.
std::string erroDe(const std::string& texto) {
  try {
    leTexto(texto);
  } catch (const configura::ErroConfiguracao& e) {
    return e.what();
  }
  return "(sem erro)";
}

TEST(Configura, ReadsTheSettingsTrimmedWithKeysOfAnyCase) {
  // Covers a UTF-8 byte order mark before the first comment, both comment signs, both separators
  // and a no-break space after a value. The address contains ':' and '=' itself, so the key must
  // end at the first separator and the rest must stay whole.
  configura::Configuracao c = leTexto(
      "\xef\xbb\xbf# comentário\n"
      "[FOLDER]\n"
      "  Dados-Publicos =   /tmp/dados \xc2\xa0\n"
      "DADOS-PUBLICOS-ZIP: /tmp/zip\n"
      "; outro comentário\n"
      "[ETC]\n"
      "roda_como_webapp = On\n"
      "TESTE_DOWNLOAD=no\n"
      "url_dados_abertos = https://dados.exemplo/x?a=1\n");
  EXPECT_EQ(c.pasta_cnpj, "/tmp/dados");
  EXPECT_EQ(c.pasta_zip, "/tmp/zip");
  EXPECT_TRUE(c.bwebapp);
  EXPECT_FALSE(c.btesteDownload);
  EXPECT_EQ(c.url_dados_abertos, "https://dados.exemplo/x?a=1");
}

TEST(Configura, BooleansAcceptTheUsualWordsInAnyCase) {
  struct Caso {
    std::string texto;
    bool valor;
    bool ok;
  };
  const Caso casos[] = {{"1", true, true},      {"YES", true, true},  {"True", true, true},
                        {"on", true, true},     {"0", false, true},   {"No", false, true},
                        {"FALSE", false, true}, {"off", false, true}, {"sim", false, false},
                        {"", false, false},     {"2", false, false}};
  for (const Caso& c : casos) {
    // The return value is false both for "off" and for an unknown word such as "sim"; ok is what
    // tells them apart. It is reset for each case so that an accepted word has to set it.
    bool ok = false;
    EXPECT_EQ(configura::leBooleano(c.texto, ok), c.valor) << c.texto;
    EXPECT_EQ(ok, c.ok) << c.texto;
  }
}

TEST(Configura, AbsentBooleansAreFalse) {
  // The text leaves out both boolean keys, which must not count as missing keys in the way
  // url_dados_abertos does.
  configura::Configuracao c =
      leTexto("[FOLDER]\ndados-publicos=a\ndados-publicos-zip=b\n[ETC]\nurl_dados_abertos=u\n");
  EXPECT_FALSE(c.bwebapp);
  EXPECT_FALSE(c.btesteDownload);
}

TEST(Configura, DownloadSettingsHaveWorkingDefaults) {
  configura::Configuracao c = leTexto(kValido);
  EXPECT_EQ(c.url_site_vorsa, "");
  EXPECT_EQ(c.url_servidor_arquivos, "https://arquivos.receitafederal.gov.br");
  EXPECT_EQ(
      c.url_portal_dados,
      "https://dados.gov.br/dados/conjuntos-dados/cadastro-nacional-da-pessoa-juridica---cnpj");
  EXPECT_EQ(c.downloads_simultaneos, 5);
  EXPECT_EQ(c.tempo_limite_download, 120);
  // What a part sees when the runner has set nothing else.
  configura::Configuracao padrao;
  EXPECT_EQ(padrao.url_servidor_arquivos, c.url_servidor_arquivos);
  EXPECT_EQ(padrao.url_portal_dados, c.url_portal_dados);
}

TEST(Configura, ReadsTheDownloadSettings) {
  // The numbers sit on the limits of their ranges, 20 for simultaneous downloads and 1 for the
  // time limit. Trailing slashes are removed from the site and file server addresses, even two of
  // them, but the portal address keeps its slash. The scheme is accepted in capitals and left as
  // written.
  configura::Configuracao c = leTexto(kValido +
                                      "URL_SITE_VORSA = http://127.0.0.1:8080/\n"
                                      "url_servidor_arquivos = HTTPS://espelho.exemplo/rfb//\n"
                                      "url_portal_dados = https://portal.exemplo/cnpj/\n"
                                      "downloads_simultaneos = 20\n"
                                      "tempo_limite_download = 1\n");
  EXPECT_EQ(c.url_site_vorsa, "http://127.0.0.1:8080");
  EXPECT_EQ(c.url_servidor_arquivos, "HTTPS://espelho.exemplo/rfb");
  EXPECT_EQ(c.url_portal_dados, "https://portal.exemplo/cnpj/");
  EXPECT_EQ(c.downloads_simultaneos, 20);
  EXPECT_EQ(c.tempo_limite_download, 1);
  // An empty site address is allowed and equals the default, whereas an empty
  // url_servidor_arquivos is refused.
  EXPECT_EQ(leTexto(kValido + "url_site_vorsa =\n").url_site_vorsa, "");
}

TEST(Configura, RefusesWithALineNamingTheSectionAndKey) {
  struct Caso {
    std::string texto;
    std::string erro;
  };
  const Caso casos[] = {
      {"[ETC]\nurl_dados_abertos=u\n", "vorsa_cria.ini: falta a seção [FOLDER]. Parando..."},
      {"[folder]\ndados-publicos=a\ndados-publicos-zip=b\n[ETC]\nurl_dados_abertos=u\n",
       "vorsa_cria.ini: falta a seção [FOLDER]. Parando..."},
      {"[FOLDER]\ndados-publicos=a\n[ETC]\nurl_dados_abertos=u\n",
       "vorsa_cria.ini: falta a chave dados-publicos-zip na seção [FOLDER]. Parando..."},
      {"[FOLDER]\ndados-publicos=a\ndados-publicos-zip=b\n",
       "vorsa_cria.ini: falta a seção [ETC]. Parando..."},
      {"[FOLDER]\ndados-publicos=a\ndados-publicos-zip=b\n[ETC]\n",
       "vorsa_cria.ini: falta a chave url_dados_abertos na seção [ETC]. Parando..."},
      {kValido + "teste_download = talvez\n",
       "vorsa_cria.ini: valor inválido para a chave teste_download na seção [ETC]: \"talvez\" "
       "(use 1, yes, true, on, 0, no, false ou off). Parando..."},
      {kValido + "downloads_simultaneos = 0\n",
       "vorsa_cria.ini: valor inválido para a chave downloads_simultaneos na seção [ETC]: \"0\" "
       "(use um número inteiro de 1 a 20). Parando..."},
      {kValido + "downloads_simultaneos = 21\n",
       "vorsa_cria.ini: valor inválido para a chave downloads_simultaneos na seção [ETC]: \"21\" "
       "(use um número inteiro de 1 a 20). Parando..."},
      {kValido + "downloads_simultaneos = cinco\n",
       "vorsa_cria.ini: valor inválido para a chave downloads_simultaneos na seção [ETC]: "
       "\"cinco\" (use um número inteiro de 1 a 20). Parando..."},
      {kValido + "tempo_limite_download = -5\n",
       "vorsa_cria.ini: valor inválido para a chave tempo_limite_download na seção [ETC]: \"-5\" "
       "(use um número inteiro de 1 a 3600). Parando..."},
      {kValido + "tempo_limite_download = 2.5\n",
       "vorsa_cria.ini: valor inválido para a chave tempo_limite_download na seção [ETC]: "
       "\"2.5\" (use um número inteiro de 1 a 3600). Parando..."},
      {kValido + "tempo_limite_download =\n",
       "vorsa_cria.ini: valor inválido para a chave tempo_limite_download na seção [ETC]: \"\" "
       "(use um número inteiro de 1 a 3600). Parando..."},
      {kValido + "url_servidor_arquivos = ftp://arquivos.exemplo\n",
       "vorsa_cria.ini: valor inválido para a chave url_servidor_arquivos na seção [ETC]: "
       "\"ftp://arquivos.exemplo\" (use um endereço que comece com http:// ou https://). "
       "Parando..."},
      {kValido + "url_servidor_arquivos =\n",
       "vorsa_cria.ini: valor inválido para a chave url_servidor_arquivos na seção [ETC]: \"\" "
       "(use um endereço que comece com http:// ou https://). Parando..."},
      {kValido + "url_site_vorsa = www.exemplo.org\n",
       "vorsa_cria.ini: valor inválido para a chave url_site_vorsa na seção [ETC]: "
       "\"www.exemplo.org\" (use um endereço que comece com http:// ou https://). Parando..."},
      {kValido + "url_portal_dados = file:///etc/passwd\n",
       "vorsa_cria.ini: valor inválido para a chave url_portal_dados na seção [ETC]: "
       "\"file:///etc/passwd\" (use um endereço que comece com http:// ou https://). "
       "Parando..."},
      {kValido + "url_portal_dados = https://\n",
       "vorsa_cria.ini: valor inválido para a chave url_portal_dados na seção [ETC]: "
       "\"https://\" (use um endereço que comece com http:// ou https://). Parando..."},
      {"dados-publicos=a\n", "vorsa_cria.ini: linha 1: linha fora de seção: dados-publicos=a"},
      {"[FOLDER]\nsem separador\n", "vorsa_cria.ini: linha 2: linha inválida: sem separador"},
      {kValido + "[ETC]\n", "vorsa_cria.ini: linha 7: seção [ETC] repetida"},
      {kValido + "URL_dados_abertos = v\n",
       "vorsa_cria.ini: linha 7: chave url_dados_abertos repetida"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(erroDe(c.texto), c.erro) << c.texto;
  }
}

TEST(Configura, MissingFileGivesTheStopMessage) {
  apoio::PastaTemporaria pasta;
  try {
    // The folder exists but nothing was written in it, so the open itself has to fail. FAIL ends
    // the test if le returns normally.
    configura::le(pasta / "vorsa_cria.ini");
    FAIL();
  } catch (const configura::ErroConfiguracao& e) {
    EXPECT_STREQ(e.what(),
                 "O arquivo de configuracao vorsa_cria.ini não foi localizado. Parando...");
  }
}

TEST(Configura, IndentedLinesContinueAValue) {
  // The indented line is joined to the value with a line break and loses its indentation, while
  // the next unindented line starts a new key.
  configura::Ini ini("[A]\nchave = um\n  dois\noutra = x\n", "t.ini");
  // Checked with ASSERT because the following lines dereference the pointer; a missing section or
  // key gives null rather than an exception.
  ASSERT_NE(ini.valor("A", "chave"), nullptr);
  EXPECT_EQ(*ini.valor("A", "chave"), "um\ndois");
  EXPECT_EQ(*ini.valor("A", "OUTRA"), "x");
  EXPECT_EQ(ini.valor("B", "chave"), nullptr);
}

}  // namespace
