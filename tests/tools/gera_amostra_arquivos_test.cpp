/*
 * Tests the sample generator from its archives up to its command line. Tests that only read share
 * the dump that `dump()` builds once with 400 establishments and seed 7, so they must leave its
 * folder untouched; those needing another date, size or seed generate into their own
 * `PastaTemporaria`. Archives are opened with `leitor::leZip` and their rows parsed with
 * `leitor::leRegistros`, while the tests on timestamps and determinism compare raw file bytes. The
 * last tests call `leArgumentos` directly and then run the built program, checking exit status,
 * output text and the files it leaves.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "apoio_gera_amostra.hpp"
#include "gera_amostra.hpp"
#include "leitor_dump.hpp"
#include "modelo.hpp"

namespace fs = std::filesystem;
using namespace gera_amostra;
using namespace apoio_amostra;

// ------------------------------------------------------------ text form

TEST(FormaDoDump, RealRowsFollowTheStrictForm) {
  // These checks set the baseline: the same form is asked of real rows here and of generated rows
  // in the next test, so a rule that real data breaks fails here first.
  fs::path pasta = fs::path(VORSA_FIXTURES_DIR) / "amostra_real";
  size_t arquivos = 0;
  for (const auto& e : fs::directory_iterator(pasta)) {
    if (e.path().extension() != ".zip") {
      continue;
    }
    ++arquivos;
    std::string nome = e.path().filename().string();
    auto membros = leitor::leZip(e.path());
    ASSERT_EQ(membros.size(), 1u) << nome;
    const std::string& bytes = membros[0].bytes;
    EXPECT_EQ(leitor::primeiroByteInvalido(bytes), std::string::npos) << nome;
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << nome;
    leitor::Leitura l = leitor::leRegistros(bytes);
    ASSERT_EQ(l.erro, "") << nome;
    ASSERT_FALSE(l.registros.empty()) << nome;
    for (const auto& r : l.registros) {
      // The kind comes from the file name, so "Socios3.zip" becomes "Socios" and expects 11
      // fields. A name outside the table makes `camposDoTipo` throw, which also fails the test.
      EXPECT_EQ(r.size(), camposDoTipo(tipoDoArquivo(nome))) << nome;
    }
  }
  // One archive for each of the ten kinds. Without this count an empty folder would pass, because
  // the loop would check nothing.
  EXPECT_EQ(arquivos, 10u) << "amostra real em " << pasta;
}

TEST(FormaDoDump, GeneratedRowsFollowTheSameForm) {
  const Dump& d = dump();
  for (const Arquivo& a : arquivosDoMes(DataReferencia{})) {
    auto membros = leitor::leZip(d.pasta.caminho() / a.nome);
    ASSERT_EQ(membros.size(), 1u) << a.nome;
    const std::string& bytes = membros[0].bytes;
    EXPECT_EQ(leitor::primeiroByteInvalido(bytes), std::string::npos) << a.nome;
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << a.nome;
    leitor::Leitura l = leitor::leRegistros(bytes);
    ASSERT_EQ(l.erro, "") << a.nome;
    // Stricter than the test on real rows, which does not look at blank lines.
    EXPECT_EQ(l.linhasVazias, 0u) << a.nome;
    // Each kind is spread over all of its archives.
    EXPECT_FALSE(l.registros.empty()) << a.nome;
    for (const auto& r : l.registros) {
      ASSERT_EQ(r.size(), camposDoTipo(tipoDoArquivo(a.nome))) << a.nome;
    }
  }
}

TEST(FormaDoDump, FieldsAreQuotedAndQuotesDoubled) {
  // Raw bytes of the companies: the quoted company name of the dump, an
  // empty field written as "".
  const Dump& d = dump();
  // The bytes are read before parsing because quoting is what is under test, and parsed fields
  // would no longer show it.
  std::string bytes = leitor::leZip(d.pasta.caminho() / "Empresas0.zip")[0].bytes;
  // After the separator comes the opening quote and then a doubled quote. An empty field cannot
  // match, since its two quotes are followed by a separator or a line end.
  EXPECT_NE(bytes.find(";\"\"\""), std::string::npos);  // a name that begins with a quote
  EXPECT_NE(bytes.find(";\"\"\n"), std::string::npos);  // an empty last field
  std::string estab = leitor::leZip(d.pasta.caminho() / "Estabelecimentos0.zip")[0].bytes;
  // The value is BAR DO "ZÉ", with É as the single Latin-1 byte C9. Of the three final quotes, two
  // are the doubled inner quote and the last closes the field.
  EXPECT_NE(estab.find("\"BAR DO \"\"Z\xC9\"\"\""), std::string::npos);
}

// ------------------------------------------------------------ archives

TEST(ArquivosDoDump, NamesAndMembersFollowTheRegistry) {
  std::vector<Arquivo> v = arquivosDoMes(DataReferencia{2026, 10, 10});
  // Seven single archives plus three kinds split in ten: 7 + 3 * 10 = 37.
  ASSERT_EQ(v.size(), 37u);
  std::vector<std::string> nomes;
  for (const auto& a : v) {
    nomes.push_back(a.nome);
  }
  std::vector<std::string> esperados = {"Cnaes.zip",     "Motivos.zip", "Municipios.zip",
                                        "Naturezas.zip", "Paises.zip",  "Qualificacoes.zip",
                                        "Simples.zip"};
  for (const char* k : {"Empresas", "Estabelecimentos", "Socios"}) {
    for (int i = 0; i < 10; ++i) {
      esperados.push_back(std::string(k) + std::to_string(i) + ".zip");
    }
  }
  // Compares order as well as names; the next test picks entries by position and relies on it.
  EXPECT_EQ(nomes, esperados);

  struct Caso {
    std::string arquivo, membro;
  };
  const Caso casos[] = {
      {"Cnaes.zip", "F.K03200$Z.D61010.CNAECSV"},
      {"Motivos.zip", "F.K03200$Z.D61010.MOTICSV"},
      {"Municipios.zip", "F.K03200$Z.D61010.MUNICCSV"},
      {"Naturezas.zip", "F.K03200$Z.D61010.NATJUCSV"},
      {"Paises.zip", "F.K03200$Z.D61010.PAISCSV"},
      {"Qualificacoes.zip", "F.K03200$Z.D61010.QUALSCSV"},
      {"Simples.zip", "F.K03200$W.SIMPLES.CSV.D61010"},
      {"Empresas0.zip", "K3241.K03200Y0.D61010.EMPRECSV"},
      {"Estabelecimentos3.zip", "K3241.K03200Y3.D61010.ESTABELE"},
      {"Socios3.zip", "K3241.K03200Y3.D61010.SOCIOCSV"},
      {"Socios9.zip", "K3241.K03200Y9.D61010.SOCIOCSV"},
  };
  // The shared dump was generated with the default date, yet its members are compared with names
  // for 2026-10-10. The default `DataReferencia` must therefore also give D61010.
  const Dump& d = dump();
  for (const auto& c : casos) {
    auto it =
        std::find_if(v.begin(), v.end(), [&](const Arquivo& a) { return a.nome == c.arquivo; });
    ASSERT_NE(it, v.end()) << c.arquivo;
    EXPECT_EQ(it->membro, c.membro);
    auto membros = leitor::leZip(d.pasta.caminho() / c.arquivo);
    ASSERT_EQ(membros.size(), 1u);
    EXPECT_EQ(membros[0].nome, c.membro);
  }
}

TEST(ArquivosDoDump, ReferenceDateGoesIntoTheMemberNames) {
  // Only the last digit of the year enters the name: 2023-06-10 gives 3, 06 and 10, hence D30610.
  // Positions 0 and 6 are the first and last single archives, and 7 is the first numbered one.
  std::vector<Arquivo> v = arquivosDoMes(DataReferencia{2023, 6, 10});
  EXPECT_EQ(v[7].membro, "K3241.K03200Y0.D30610.EMPRECSV");
  EXPECT_EQ(v[6].membro, "F.K03200$W.SIMPLES.CSV.D30610");
  EXPECT_EQ(v[0].membro, "F.K03200$Z.D30610.CNAECSV");
}

TEST(ArquivosDoDump, UnzipAcceptsEveryArchive) {
  const Dump& d = dump();
  PastaTemporaria p;
  for (const Arquivo& a : arquivosDoMes(DataReferencia{})) {
    // An independent reader checks the archives, so an error shared by the generator and `leZip`
    // would still show. The output goes to a separate folder to keep the shared dump unchanged.
    auto [status, texto] = rodaUnzipTeste(d.pasta.caminho() / a.nome, p.caminho() / "unzip.txt");
    EXPECT_EQ(status, 0) << a.nome << ": " << texto;
  }
}

TEST(ArquivosDoDump, MembersCarryTheFixedTimeOfTheReferenceDate) {
  // DOS time and date of the local header: 08:00:00 of the reference date,
  // whatever the clock or the time zone of the machine.
  PastaTemporaria p;
  Opcoes o = opcoes(p.caminho(), 50, 1);
  o.data = DataReferencia{2023, 6, 10};
  geraAmostra(o);
  for (const Arquivo& a : arquivosDoMes(o.data)) {
    std::string b = bytesDe(p.caminho() / a.nome);
    // The fixed part of a ZIP local header takes 30 bytes, so the offsets read below, up to 13,
    // are within the string.
    ASSERT_GT(b.size(), 30u);
    ASSERT_EQ(b.substr(0, 4), std::string("PK\x03\x04")) << a.nome;
    // ZIP stores numbers low byte first. The cast to unsigned char keeps bytes from 0x80 up from
    // being sign-extended into the high bits.
    auto u16 = [&](size_t i) {
      return static_cast<unsigned>(static_cast<unsigned char>(b[i])) |
             static_cast<unsigned>(static_cast<unsigned char>(b[i + 1])) << 8;
    };
    // DOS time keeps the hour from bit 11 up, with minutes and seconds below it, both zero here: 8
    // << 11 = 0x4000.
    EXPECT_EQ(u16(10), 8u << 11) << a.nome;
    // DOS dates count years from 1980, so 2023 is 43; the month starts at bit 5 and the day fills
    // the low bits, giving 0x56CA.
    EXPECT_EQ(u16(12), (43u << 9) | (6u << 5) | 10u) << a.nome;
  }
}

TEST(ArquivosDoDump, UnwritableFolderIsAnErrorNamingIt) {
  PastaTemporaria p;
  // A regular file used as a parent folder makes creation fail even for root, which a folder
  // without write permission would not.
  fs::path arquivo = p.caminho() / "um_arquivo";
  // The unnamed stream is closed at the end of this statement, so the file exists before the
  // generator runs.
  std::ofstream(arquivo) << "x";
  try {
    geraAmostra(opcoes(arquivo / "sub", 10, 1));
    FAIL() << "sem erro";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(arquivo.string()), std::string::npos) << e.what();
  }
}

// ------------------------------------------------------------ determinism

TEST(Determinismo, SameSeedGivesTheSameBytesWhateverTheThreads) {
  PastaTemporaria a, b;
  // One thread against five, with all else equal. Whole archives are compared, so compression and
  // ZIP headers must not depend on scheduling either.
  geraAmostra(opcoes(a.caminho(), 1000, 42, 1));
  geraAmostra(opcoes(b.caminho(), 1000, 42, 5));
  for (const Arquivo& arq : arquivosDoMes(DataReferencia{})) {
    EXPECT_EQ(bytesDe(a.caminho() / arq.nome), bytesDe(b.caminho() / arq.nome)) << arq.nome;
  }
}

TEST(Determinismo, OtherSeedGivesOtherRows) {
  PastaTemporaria a, b;
  geraAmostra(opcoes(a.caminho(), 400, 1));
  geraAmostra(opcoes(b.caminho(), 400, 2));
  for (const char* nome :
       {"Empresas0.zip", "Estabelecimentos0.zip", "Socios0.zip", "Simples.zip"}) {
    EXPECT_NE(bytesDe(a.caminho() / nome), bytesDe(b.caminho() / nome)) << nome;
  }
  // The code tables are the registry's and do not depend on the seed.
  EXPECT_EQ(bytesDe(a.caminho() / "Cnaes.zip"), bytesDe(b.caminho() / "Cnaes.zip"));
}

TEST(Determinismo, RegeneratingOverAnOldDumpReplacesIt) {
  PastaTemporaria a, b;
  // The larger dump comes first, so rows or trailing bytes surviving from it would make the
  // archives differ from the fresh ones in `b`.
  geraAmostra(opcoes(a.caminho(), 900, 3));
  geraAmostra(opcoes(a.caminho(), 400, 9));
  geraAmostra(opcoes(b.caminho(), 400, 9));
  for (const Arquivo& arq : arquivosDoMes(DataReferencia{})) {
    EXPECT_EQ(bytesDe(a.caminho() / arq.nome), bytesDe(b.caminho() / arq.nome)) << arq.nome;
  }
}

// ------------------------------------------------------------ command line

TEST(Argumentos, ValidLinesGiveTheirOptions) {
  // 29 February 2024 is a real leap day; the error table below refuses the same day in 2023.
  ResultadoArgumentos r =
      leArgumentos({"--saida", "/tmp/x", "--estabelecimentos", "500", "--semente", "9", "--data",
                    "2024-02-29", "--tarefas", "3"});
  ASSERT_TRUE(r.opcoes) << r.erro;
  EXPECT_EQ(r.opcoes->saida, fs::path("/tmp/x"));
  EXPECT_EQ(r.opcoes->estabelecimentos, 500u);
  EXPECT_EQ(r.opcoes->semente, 9u);
  EXPECT_EQ(r.opcoes->data.ano, 2024);
  EXPECT_EQ(r.opcoes->data.mes, 2);
  EXPECT_EQ(r.opcoes->data.dia, 29);
  EXPECT_EQ(r.opcoes->tarefas, 3u);

  // The two required options alone, in the other order, show the defaults and that order does not
  // matter.
  ResultadoArgumentos padrao = leArgumentos({"--estabelecimentos", "1", "--saida", "d"});
  ASSERT_TRUE(padrao.opcoes);
  EXPECT_EQ(padrao.opcoes->semente, 1u);
  EXPECT_EQ(padrao.opcoes->data.ano, 2026);
  EXPECT_TRUE(leArgumentos({"--ajuda"}).ajuda);
}

TEST(Argumentos, BadLinesGiveAClearError) {
  struct Caso {
    std::vector<std::string> args;
    std::string erro;
  };
  // Messages are compared whole. The empty line lacks both required options and reports `--saida`,
  // which fixes the order of those checks. 90000001 is one past the limit, and the twenty nines
  // exceed the largest 64-bit value, 18446744073709551615.
  const Caso casos[] = {
      {{}, "falta --saida"},
      {{"--saida", "d"}, "falta --estabelecimentos"},
      {{"--saida"}, "falta o valor de --saida"},
      {{"--saida", "d", "--estabelecimentos", "10", "--cor", "azul"}, "opção desconhecida: --cor"},
      {{"--saida", "d", "--saida", "e"}, "opção repetida: --saida"},
      {{"--saida", "d", "--estabelecimentos", "0"},
       "valor inválido para --estabelecimentos: 0 (esperado um inteiro de 1 a 90000000)"},
      {{"--saida", "d", "--estabelecimentos", "-5"},
       "valor inválido para --estabelecimentos: -5 (esperado um inteiro de 1 a 90000000)"},
      {{"--saida", "d", "--estabelecimentos", "1e6"},
       "valor inválido para --estabelecimentos: 1e6 (esperado um inteiro de 1 a 90000000)"},
      {{"--saida", "d", "--estabelecimentos", "90000001"},
       "valor inválido para --estabelecimentos: 90000001 (esperado um inteiro de 1 a 90000000)"},
      {{"--saida", "d", "--estabelecimentos", "5", "--semente", "x"},
       "valor inválido para --semente: x (esperado um inteiro não negativo)"},
      {{"--saida", "d", "--estabelecimentos", "5", "--semente", "99999999999999999999"},
       "valor inválido para --semente: 99999999999999999999 (esperado um inteiro não negativo)"},
      {{"--saida", "d", "--estabelecimentos", "5", "--data", "2019-01-01"},
       "valor inválido para --data: 2019-01-01 (esperado AAAA-MM-DD, ano de 2020 a 2029)"},
      {{"--saida", "d", "--estabelecimentos", "5", "--data", "2023-02-29"},
       "valor inválido para --data: 2023-02-29 (esperado AAAA-MM-DD, ano de 2020 a 2029)"},
      {{"--saida", "d", "--estabelecimentos", "5", "--data", "20230610"},
       "valor inválido para --data: 20230610 (esperado AAAA-MM-DD, ano de 2020 a 2029)"},
      {{"--saida", "d", "--estabelecimentos", "5", "--tarefas", "0"},
       "valor inválido para --tarefas: 0 (esperado um inteiro de 1 a 64)"},
  };
  for (const auto& c : casos) {
    ResultadoArgumentos r = leArgumentos(c.args);
    EXPECT_FALSE(r.opcoes);
    EXPECT_EQ(r.erro, c.erro);
  }
}

TEST(Programa, ExitStatusAndMessages) {
  const std::string programa = std::string(VORSA_BINARY_DIR) + "/tools/gera_amostra/gera_amostra";
  PastaTemporaria p;
  // Every run below uses this log, and the exact comparisons need each run's text without that of
  // the run before. It lies outside the dump folder, whose entries are counted later.
  fs::path log = p.caminho() / "saida.txt";

  auto [erro, textoErro] =
      roda({programa, "--saida", (p.caminho() / "d").string(), "--estabelecimentos", "x"}, log);
  EXPECT_EQ(erro, 2);
  // `rfind` with position 0 matches only at the start, so this asks for the error and the
  // beginning of the usage text, leaving the rest of the usage free.
  EXPECT_EQ(
      textoErro.rfind(
          "gera_amostra: valor inválido para --estabelecimentos: x (esperado um inteiro de 1 a "
          "90000000)\nuso: gera_amostra --saida PASTA",
          0),
      0u)
      << textoErro;
  // Bad arguments must be refused before the output folder is created.
  EXPECT_FALSE(fs::exists(p.caminho() / "d"));

  auto [ajuda, textoAjuda] = roda({programa, "--ajuda"}, log);
  EXPECT_EQ(ajuda, 0);
  EXPECT_EQ(textoAjuda, textoUso());

  fs::path d = p.caminho() / "dump";
  auto [ok, textoOk] =
      roda({programa, "--saida", d.string(), "--estabelecimentos", "80", "--semente", "4"}, log);
  EXPECT_EQ(ok, 0) << textoOk;
  // The counts of companies, partners and Simples rows follow from 80 establishments and seed 4,
  // so a change in how the generator draws its data can alter them.
  EXPECT_EQ(textoOk, "gera_amostra: 80 estabelecimentos em " + d.string() + " (semente 4)\n" +
                         "gera_amostra: 37 arquivos em " + d.string() +
                         ": 80 estabelecimentos, 84 empresas, 32 sócios, 64 linhas do Simples\n");
  size_t zips = 0;
  for (const auto& e : fs::directory_iterator(d)) {
    zips += e.path().extension() == ".zip" ? 1 : 0;
  }
  EXPECT_EQ(zips, 37u);
  // Nothing but the archives is left in the folder.
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator())),
            37u);

  // The output path is itself a regular file: the arguments are valid but generation fails, which
  // gives status 1 instead of the 2 used for a bad command line.
  fs::path arquivo = p.caminho() / "arquivo";
  std::ofstream(arquivo) << "x";
  auto [falha, textoFalha] =
      roda({programa, "--saida", arquivo.string(), "--estabelecimentos", "5"}, log);
  EXPECT_EQ(falha, 1);
  EXPECT_NE(textoFalha.find("gera_amostra: erro: " + arquivo.string()), std::string::npos)
      << textoFalha;
}
