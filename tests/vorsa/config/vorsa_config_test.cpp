/*
 * Checks the command line and the loading of the configuration through two helpers, analisa for
 * the option parser alone and carrega for a whole load from a temporary folder. The code under
 * test throws Parada to stop, for help as well as for errors, and the helpers turn it into an exit
 * code, keeping -1 for success. Settings come from vorsa.ini, then the file given with -k, then
 * the options, each winning over the one before. Usage, help and error texts are compared word for
 * word, so a change of wording must be made here too.
 */
#include "config/vorsa_config.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "apoio/pasta_temporaria.hpp"

using vorsa_config::Ini;
using vorsa_config::Par;
using vorsa_config::Parada;

namespace {

// The usage text as wrapped at the width of 78 that analisa passes; with another width the lines
// would break elsewhere and the error and help tests would fail.
const char* kUso =
    "usage: vorsa [-h] [-i CPFCNPJINICIAL] [-c CAMADAINICIAL] [-k CONF_FILE]\n"
    "             [-j IDARQUIVOSERVIDOR] [-a ARQUIVOENTRADA] [-e ENCODINGARQUIVO]\n"
    "             [-p PASTA_ARQUIVOS] [-f PORTA_SERVIDOR] [-t] [-T] [-m] [-M] [-y]\n"
    "             [-Y] [-d] [-D] [-n EXCEL_SHEET_NAME] [-s SEPARADOR]\n"
    "             [-l TIPO_LISTA]\n";

// The sections are present but empty, so options fall back on their built-in defaults, such as
// port 5000, instead of stopping on a missing section.
Ini iniMinimo(const std::string& extra = "") {
  Ini ini;
  ini.leTexto("[BASE]\n[INICIO]\n[ETC]\n" + extra, "vorsa.ini");
  return ini;
}

struct Resultado {
  int codigo = -1;  // -1: parsed
  Par par;
  std::string saida;
  std::string erro;
};

// Output goes to string streams, read after the try so that text written before a stop is kept.
// When Parada is thrown, par is not assigned and holds only its initial values, so codigo must be
// checked before trusting it.
Resultado analisa(const std::vector<std::string>& args, const Ini& ini = iniMinimo()) {
  std::ostringstream saida;
  std::ostringstream erro;
  Resultado r;
  try {
    r.par = vorsa_config::runParser(args, ini, "vorsa", {saida, erro, 78});
  } catch (const Parada& p) {
    r.codigo = p.codigo();
  }
  r.saida = saida.str();
  r.erro = erro.str();
  return r;
}

}  // namespace

TEST(LinhaDeComando, OptionsSetTheirFields) {
  struct Caso {
    std::vector<std::string> args;
    std::function<bool(const Par&)> confere;
    const char* descricao;
  };
  // A long name may be cut to a unique prefix: --po can only be --porta_servidor, since --pasta
  // differs from it after --p. A value starting with a dash is accepted if it reads as a negative
  // number, as -1, or if it holds a blank and does not begin with a known option, as "-z b".
  const Caso casos[] = {
      {{},
       [](const Par& p) {
         return p.porta_servidor == 5000 && p.pasta_arquivos == "arquivos" &&
                p.conf_file == "vorsa.ini" && p.encodingArquivo == "utf8" && p.separador == "\t" &&
                p.camadaInicial == 1 && p.btextoEmbaixoIcone && p.bExibeMensagemInicial &&
                p.bMenuInserirInicial && !p.bArquivosDownload && !p.excel_sheet_name;
       },
       "defaults"},
      {{"--po", "6001"}, [](const Par& p) { return p.porta_servidor == 6001; }, "prefix"},
      {{"--po=6001"}, [](const Par& p) { return p.porta_servidor == 6001; }, "prefix="},
      {{"-f5001"}, [](const Par& p) { return p.porta_servidor == 5001; }, "attached"},
      {{"-f", " 7 "}, [](const Par& p) { return p.porta_servidor == 7; }, "blanks"},
      {{"-f", "1_000"}, [](const Par& p) { return p.porta_servidor == 1000; }, "underscore"},
      {{"-f", "010"}, [](const Par& p) { return p.porta_servidor == 10; }, "decimal"},
      {{"-c", "-1"}, [](const Par& p) { return p.camadaInicial == -1; }, "negative value"},
      {{"-p=x"}, [](const Par& p) { return p.pasta_arquivos == "x"; }, "-p=x"},
      {{"-f", "1", "-f", "2"}, [](const Par& p) { return p.porta_servidor == 2; }, "last wins"},
      {{"-d", "-D"}, [](const Par& p) { return !p.bArquivosDownload; }, "-d -D"},
      {{"-D", "-d"}, [](const Par& p) { return p.bArquivosDownload; }, "-D -d"},
      {{"-tTd"},
       [](const Par& p) { return !p.btextoEmbaixoIcone && p.bArquivosDownload; },
       "grouped"},
      {{"-Tt"}, [](const Par& p) { return p.btextoEmbaixoIcone; }, "grouped, last wins"},
      {{"-dk", "outro.ini"},
       [](const Par& p) { return p.bArquivosDownload && p.conf_file == "outro.ini"; },
       "grouped with value"},
      {{"-m", "-y"},
       [](const Par& p) { return !p.bExibeMensagemInicial && !p.bMenuInserirInicial; },
       "-m -y"},
      {{"--n-d"}, [](const Par& p) { return !p.bArquivosDownload; }, "--n-d"},
      {{"-n", "2"}, [](const Par& p) { return p.excel_sheet_name == "2"; }, "sheet name"},
      {{"-i", "-z b"}, [](const Par& p) { return p.cpfcnpjInicial == "-z b"; }, "value with blank"},
      {{"--lista", "l.csv", "--json", "g.json", "--tipo_lista", "_>p", "--separador", ";"},
       [](const Par& p) {
         return p.arquivoEntrada == "l.csv" && p.idArquivoServidor == "g.json" &&
                p.tipo_lista == "_>p" && p.separador == ";";
       },
       "long options"},
  };
  for (const Caso& c : casos) {
    Resultado r = analisa(c.args);
    // Prints the parser's message on a stop, since the field check that follows would then be
    // looking at initial values.
    EXPECT_EQ(r.codigo, -1) << c.descricao << ": " << r.erro;
    EXPECT_TRUE(c.confere(r.par)) << c.descricao;
  }
}

TEST(LinhaDeComando, DefaultsComeFromTheConfiguration) {
  Ini ini = iniMinimo();
  // Merged over the minimal text, whose sections may appear again without error. The values all
  // differ from the built-in ones, port 5001 for 5000 and each boolean reversed, so a default
  // cannot pass for a setting that was read.
  ini.leTexto(
      "[BASE]\npasta_arquivos = meus\nporta_servidor = 5001\n[INICIO]\n"
      "exibe_mensagem_advertencia = no\nexibe_menu_inserir = off\n[ETC]\narquivos_download = "
      "yes\n",
      "outro.ini");
  Resultado r = analisa({}, ini);
  EXPECT_EQ(r.par.pasta_arquivos, "meus");
  EXPECT_EQ(r.par.porta_servidor, 5001);
  EXPECT_FALSE(r.par.bExibeMensagemInicial);
  EXPECT_FALSE(r.par.bMenuInserirInicial);
  EXPECT_TRUE(r.par.bArquivosDownload);
  // Options beat the configuration in both directions: 6000 replaces 5001, -M turns on what the
  // file turned off, and -D turns off what it turned on.
  EXPECT_EQ(analisa({"-f", "6000", "-M", "-D"}, ini).par.porta_servidor, 6000);
  EXPECT_TRUE(analisa({"-M"}, ini).par.bExibeMensagemInicial);
  EXPECT_FALSE(analisa({"-D"}, ini).par.bArquivosDownload);
}

TEST(LinhaDeComando, ErrorsPrintUsageAndExitTwo) {
  struct Caso {
    std::vector<std::string> args;
    const char* erro;
  };
  // As a value for -i, "-a b" is refused despite its blank because it begins with the known option
  // -a, and -zzz because it looks like an option and has no blank. After --, -d is a plain
  // argument, and as no positional arguments are taken, both are reported. In -tx, x is no option
  // letter and -t takes no value, so x is reported as an argument given to -t.
  const Caso casos[] = {
      {{"--p", "3"}, "ambiguous option: --p could match --pasta, --porta_servidor"},
      {{"--n"}, "ambiguous option: --n could match --n-mensagem, --n-menuinserir, --n-download"},
      {{"-f", "abc"}, "argument -f/--porta_servidor: invalid int value: 'abc'"},
      {{"-c", "2.5"}, "argument -c/--camada: invalid int value: '2.5'"},
      {{"-f"}, "argument -f/--porta_servidor: expected one argument"},
      {{"-i", "-zzz"}, "argument -i/--inicial: expected one argument"},
      {{"-i", "-f", "1"}, "argument -i/--inicial: expected one argument"},
      {{"-i", "-a b"}, "argument -i/--inicial: expected one argument"},
      {{"--xyz"}, "unrecognized arguments: --xyz"},
      {{"a", "-d", "b"}, "unrecognized arguments: a b"},
      {{"--", "-d"}, "unrecognized arguments: -- -d"},
      {{"--texto-embaixo=x"}, "argument -t/--texto-embaixo: ignored explicit argument 'x'"},
      {{"-tx"}, "argument -t/--texto-embaixo: ignored explicit argument 'x'"},
      {{"-hx"}, "argument -h/--help: ignored explicit argument 'x'"},
  };
  for (const Caso& c : casos) {
    Resultado r = analisa(c.args);
    EXPECT_EQ(r.codigo, 2) << c.erro;
    EXPECT_EQ(r.erro, std::string(kUso) + "vorsa: error: " + c.erro + "\n");
    EXPECT_EQ(r.saida, "");
  }
}

TEST(LinhaDeComando, HelpPrintsEveryOptionAndExitsZero) {
  // An option too long for the description column puts its text on the next line. -D has no
  // description, so its line stops at the name.
  const std::string esperado =
      std::string(kUso) +
      "\n"
      "options:\n"
      "  -h, --help            show this help message and exit\n"
      "  -i CPFCNPJINICIAL, --inicial CPFCNPJINICIAL\n"
      "                        1 ou mais cnpj separados por ponto e vírgula; Nome ou\n"
      "                        Razao Social Completa\n"
      "  -c CAMADAINICIAL, --camada CAMADAINICIAL\n"
      "                        camada\n"
      "  -k CONF_FILE, --conf_file CONF_FILE\n"
      "                        defina arquivo de configuração\n"
      "  -j IDARQUIVOSERVIDOR, --json IDARQUIVOSERVIDOR\n"
      "                        nome json no servidor\n"
      "  -a ARQUIVOENTRADA, --lista ARQUIVOENTRADA\n"
      "                        inserir itens de arquivo em gráfico\n"
      "  -e ENCODINGARQUIVO, --encoding ENCODINGARQUIVO\n"
      "                        codificação do arquivo\n"
      "  -p PASTA_ARQUIVOS, --pasta PASTA_ARQUIVOS\n"
      "                        pasta de arquivos do usuário do projeto\n"
      "  -f PORTA_SERVIDOR, --porta_servidor PORTA_SERVIDOR\n"
      "                        porta da aplicação\n"
      "  -t, --texto-embaixo   texto em baixo do ícone\n"
      "  -T, --texto-ao-lado   texto ao lado do ícone\n"
      "  -m, --n-mensagem      não exibe mensagem inicial\n"
      "  -M, --mensagem        exibe mensagem inicial\n"
      "  -y, --n-menuinserir   não exibe menu para inserir no inicio\n"
      "  -Y, --menuinserir     exibe menu para inserir no inicio\n"
      "  -d, --download        permitir download da pasta arquivos\n"
      "  -D, --n-download\n"
      "  -n EXCEL_SHEET_NAME, --sheet-name EXCEL_SHEET_NAME\n"
      "                        nome da aba do excel\n"
      "  -s SEPARADOR, --separador SEPARADOR\n"
      "                        separador arquivo csv\n"
      "  -l TIPO_LISTA, --tipo_lista TIPO_LISTA\n"
      "                        define tipo de entrada, _+ _* _>\n";
  // Help is found as the prefix --he, inside the group -th, and ahead of --xyz, which is then not
  // reported as unknown: the exit code is 0, not 2.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, {"--he"}, {"-d", "--help", "--xyz"}, {"-th"}}) {
    Resultado r = analisa(args);
    EXPECT_EQ(r.codigo, 0);
    EXPECT_EQ(r.saida, esperado);
    EXPECT_EQ(r.erro, "");
  }
}

TEST(LinhaDeComando, UsageWrapsToTheTerminalWidth) {
  // Options move whole to the next line: the first line has 37 characters, and a blank with [-c
  // CAMADAINICIAL] would make it 56, above 48. The indent of 13 is the length of "usage: vorsa "
  // with its last blank.
  EXPECT_EQ(vorsa_config::textoUso("vorsa", 48),
            "usage: vorsa [-h] [-i CPFCNPJINICIAL]\n"
            "             [-c CAMADAINICIAL] [-k CONF_FILE]\n"
            "             [-j IDARQUIVOSERVIDOR]\n"
            "             [-a ARQUIVOENTRADA]\n"
            "             [-e ENCODINGARQUIVO]\n"
            "             [-p PASTA_ARQUIVOS]\n"
            "             [-f PORTA_SERVIDOR] [-t] [-T] [-m]\n"
            "             [-M] [-y] [-Y] [-d] [-D]\n"
            "             [-n EXCEL_SHEET_NAME]\n"
            "             [-s SEPARADOR] [-l TIPO_LISTA]\n");
}

namespace {

struct Carga {
  int codigo = -1;  // -1: loaded
  std::string saida;
  vorsa_config::Configuracao lida;
};

// Bare file names in the arguments are looked up in the folder passed here. Both streams are
// joined, so a message matches whichever one it was written to, and lida is filled only when the
// load returns.
Carga carrega(const apoio::PastaTemporaria& pasta, const std::vector<std::string>& args) {
  std::ostringstream saida;
  std::ostringstream erro;
  Carga c;
  try {
    c.lida = vorsa_config::carrega(args, "vorsa", pasta.caminho().string(), {saida, erro, 78});
  } catch (const Parada& p) {
    c.codigo = p.codigo();
  }
  c.saida = saida.str() + erro.str();
  return c;
}

const char* kIniCompleto =
    "[LOGIN]\n[ETC]\n[INICIO]\n[API]\n[BASE]\nporta_servidor = 5000\nreferencia_bd = ref 1\n"
    "[RFB]\nanoMes = 2024-01\n";

}  // namespace

TEST(CargaDaConfiguracao, StopsWithTheStartMessages) {
  struct Caso {
    std::string ini;  // "" : no vorsa.ini
    std::vector<std::string> args;
    int codigo;
    std::string saida;
  };
  // A bad port in the file stops with 1, but the same x after -f is a usage error and stops with
  // 2. The row without [LOGIN] has the sections that the option parser needs, so it gets as far as
  // the later section check. An empty saida leaves the text unchecked.
  const Caso casos[] = {
      {"", {}, 1, "O arquivo de configuracao vorsa.ini não foi localizado. Parando...\n"},
      {kIniCompleto,
       {"-k", "falta.ini"},
       1,
       "O arquivo de configuracao falta.ini não existe. Parando...\n"},
      {kIniCompleto, {"-a", "falta.csv"}, 1, "O arquivo falta.csv não existe. Parando...\n"},
      {kIniCompleto,
       {"-a", "lista.doc"},
       1,
       "arquivo em extensão não reconhecida, deve ser csv, txt ou json:lista.doc\n"},
      // ETC only in the overlay: the first parse already stops
      {"[LOGIN]\n[INICIO]\n[API]\n[BASE]\n[RFB]\n",
       {"-k", "sobre.ini"},
       1,
       "vorsa.ini: falta a seção [ETC]\n"},
      {"[ETC]\n[INICIO]\n[BASE]\n", {}, 1, "configuração: falta a seção [LOGIN]\n"},
      {"[LOGIN]\n[ETC]\n[INICIO]\n[API]\n[BASE]\nporta_servidor = x\n[RFB]\n",
       {},
       1,
       "configuração: [BASE] porta_servidor: não é um número inteiro: 'x'\n"},
      {kIniCompleto, {"-f", "x"}, 2, ""},
      {kIniCompleto, {"-h"}, 0, ""},
  };
  for (const Caso& c : casos) {
    // A folder for each row keeps the files of one from reaching another, whatever the order of
    // the table.
    apoio::PastaTemporaria pasta;
    if (!c.ini.empty()) {
      pasta.escreve("vorsa.ini", c.ini);
    }
    pasta.escreve("sobre.ini", "[ETC]\n");
    // The file exists in each row, so lista.doc is refused for its extension and not as missing.
    pasta.escreve("lista.doc", "x");
    Carga r = carrega(pasta, c.args);
    EXPECT_EQ(r.codigo, c.codigo) << c.saida;
    if (!c.saida.empty()) {
      EXPECT_EQ(r.saida, c.saida);
    }
  }
}

TEST(CargaDaConfiguracao, OverlayReplacesKeysAndCommandLineStillWins) {
  apoio::PastaTemporaria pasta;
  pasta.escreve("vorsa.ini", kIniCompleto);
  pasta.escreve("sobre.ini", "[BASE]\nporta_servidor = 5001\n");
  // The extra blanks around 2025-03 are there for textoAparado below. The second key has no
  // counterpart in vorsa.ini, so the overlay must add keys as well as replace them.
  pasta.escreve("rfb.ini", "[RFB]\nanoMes =  2025-03 \nurlBaseArquivosDoMes = http://x/2025-03/\n");
  pasta.escreve("lista.CSV", "a;b\n");

  Carga sobre = carrega(pasta, {"-k", "sobre.ini"});
  ASSERT_EQ(sobre.codigo, -1);
  EXPECT_EQ(sobre.lida.par.porta_servidor, 5001);
  // Three layers set the port here, 5000 in vorsa.ini, 5001 in sobre.ini and 6000 after -f, and
  // the last one wins.
  Carga comF = carrega(pasta, {"-k", "sobre.ini", "-f", "6000"});
  ASSERT_EQ(comF.codigo, -1);
  EXPECT_EQ(comF.lida.par.porta_servidor, 6000);

  Carga rfb = carrega(pasta, {"--conf", "rfb.ini"});
  ASSERT_EQ(rfb.codigo, -1);
  EXPECT_EQ(rfb.lida.config.textoAparado("RFB", "anoMes", ""), "2025-03");
  EXPECT_EQ(rfb.lida.config.texto("RFB", "urlBaseArquivosDoMes", ""), "http://x/2025-03/");
  // The overlay rfb.ini has no [BASE], so the port and the reference still come from vorsa.ini.
  EXPECT_EQ(rfb.lida.par.porta_servidor, 5000);
  EXPECT_EQ(rfb.lida.referenciaBD, "ref 1");

  Carga semK = carrega(pasta, {"-a", "lista.CSV", "-j", "g.json", "-i", "123"});
  ASSERT_EQ(semK.codigo, -1);
  EXPECT_EQ(semK.saida, "");
  EXPECT_EQ(semK.lida.config.texto("RFB", "anoMes", ""), "2024-01");
  vorsa_config::EntradasIniciais iniciais;
  // The starting inputs are stored by define and handed out once by toma, so the second call below
  // finds all three empty.
  iniciais.define(semK.lida.par);
  auto entradas = iniciais.toma();
  EXPECT_EQ(entradas.arquivoEntrada, "lista.CSV");
  EXPECT_EQ(entradas.idArquivoServidor, "g.json");
  EXPECT_EQ(entradas.cpfcnpjInicial, "123");
  entradas = iniciais.toma();
  EXPECT_EQ(entradas.arquivoEntrada + entradas.idArquivoServidor + entradas.cpfcnpjInicial, "");
}
