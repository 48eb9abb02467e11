/*
 * Tests the dump generator from its functions up to the built program: text form, archive names
 * and headers, repeatability, content and command line. geraAmostra writes zip archives into a
 * temporary folder, leitor reads them back as rows of text fields, and Dump gathers the rows by
 * kind. One dump of 400 establishments is made at the first call of dump() and only read
 * afterwards; tests that need another size, seed or date make their own in a PastaTemporaria. The
 * last test runs the program as a child process and checks its exit status, messages and files.
 */
#include "gera_amostra.hpp"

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

#include "leitor_dump.hpp"
#include "modelo.hpp"

// POSIX leaves the declaration of environ to the program; posix_spawn gets it so that the child
// inherits the environment.
extern char** environ;

namespace fs = std::filesystem;
using namespace gera_amostra;

namespace {

// Owns a new, uniquely named folder and deletes it with its contents at the end of the scope, also
// when an ASSERT leaves the test early.
class PastaTemporaria {
 public:
  PastaTemporaria() {
    std::string modelo = (fs::temp_directory_path() / "gera_amostra_XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place with the name it chose, so it needs the writable
    // buffer of the string, and modelo holds the real path only after the call.
    if (!mkdtemp(modelo.data())) {
      throw std::runtime_error("mkdtemp");
    }
    caminho_ = modelo;
  }
  ~PastaTemporaria() {
    // The error_code overload keeps remove_all from throwing, since an exception that leaves a
    // destructor ends the process.
    std::error_code ec;
    fs::remove_all(caminho_, ec);
  }
  // A copy would be a second owner of the same folder, and the first one destroyed would delete it
  // under the other.
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const fs::path& caminho() const { return caminho_; }

 private:
  fs::path caminho_;
};

// Reads in binary mode so that the archives compare byte for byte. A file that cannot be opened
// gives an empty string, not an error.
std::string bytesDe(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The reference date keeps the default of Opcoes. The default of 0 for tarefas can be set only in
// code, as the command line accepts 1 to 64.
Opcoes opcoes(const fs::path& saida, uint64_t n, uint64_t semente, unsigned tarefas = 0) {
  Opcoes o;
  o.saida = saida;
  o.estabelecimentos = n;
  o.semente = semente;
  o.tarefas = tarefas;
  return o;
}

// Kind of an archive by its name without digits and ".zip".
std::string tipoDoArquivo(const std::string& nome) {
  std::string t;
  // Estabelecimentos3.zip becomes Estabelecimentos, which puts the ten numbered archives of a kind
  // under one key.
  for (char c : nome.substr(0, nome.find('.'))) {
    if (c < '0' || c > '9') {
      t.push_back(c);
    }
  }
  return t;
}

// Number of columns in each kind of table. at() throws for an unknown kind, so an archive with an
// unexpected name fails the test that reads it.
size_t camposDoTipo(const std::string& tipo) {
  static const std::map<std::string, size_t> kCampos = {
      {"Cnaes", 2},   {"Motivos", 2},       {"Municipios", 2}, {"Naturezas", 2},
      {"Paises", 2},  {"Qualificacoes", 2}, {"Empresas", 7},   {"Estabelecimentos", 30},
      {"Socios", 11}, {"Simples", 7}};
  return kCampos.at(tipo);
}

// One dump of 400 establishments (ten groups, one per numbered archive),
// generated once per test process and read back whole.
struct Dump {
  // Kept for as long as the rows, because some tests read the raw archives again from this folder.
  // As a finished member it is also cleaned up when the constructor throws.
  PastaTemporaria pasta;
  std::map<std::string, std::vector<std::vector<std::string>>> linhas;  // by kind

  // Reports problems by exception because the fatal assertions of GoogleTest return from the
  // function and cannot be used in a constructor.
  Dump() {
    geraAmostra(opcoes(pasta.caminho(), 400, 7));
    for (const Arquivo& a : arquivosDoMes(DataReferencia{})) {
      auto membros = leitor::leZip(pasta.caminho() / a.nome);
      if (membros.size() != 1) {
        throw std::runtime_error(a.nome + ": esperado um membro");
      }
      leitor::Leitura l = leitor::leRegistros(membros[0].bytes);
      if (!l.erro.empty()) {
        throw std::runtime_error(a.nome + ": " + l.erro);
      }
      // Rows are appended in the order of arquivosDoMes, so a kind with ten archives ends up as
      // one table, archive 0 first.
      auto& v = linhas[tipoDoArquivo(a.nome)];
      v.insert(v.end(), l.registros.begin(), l.registros.end());
    }
  }
  // Throws for a kind that was not read. The reference stays valid while the Dump lives, which for
  // the shared one is until the process ends.
  const std::vector<std::vector<std::string>>& de(const std::string& tipo) const {
    return linhas.at(tipo);
  }
  // Distinct values of the first column: the code in the code tables, the company root in the
  // others.
  std::set<std::string> codigos(const std::string& tipo) const {
    std::set<std::string> s;
    for (const auto& r : de(tipo)) {
      s.insert(r[0]);
    }
    return s;
  }
};

const Dump& dump() {
  // Built at the first call, so runs that select only tests without it don't pay for it. If the
  // constructor throws, the next call tries again. The folder is removed when the process exits
  // normally.
  static const Dump d;
  return d;
}

// Runs a program with an argument vector, its standard output and error
// into the file `saida`; gives its exit status and what it printed.
std::pair<int, std::string> roda(std::vector<std::string> args, const fs::path& saida) {
  // The pointers lead into the strings of args, which is the function's own copy and must not
  // change until the child has been started.
  std::vector<char*> argv;
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  // The argument vector has no length of its own; the null pointer marks its end.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  // The actions run in the child in this order: standard output goes to the file first, then
  // standard error becomes a copy of it. Swapped, errors would still go to the parent's output.
  // O_TRUNC lets several runs use the same file, with only the last output left in it.
  posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, saida.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&acoes, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  // posix_spawn returns the error number and does not search PATH, so args[0] has to be a path to
  // the program.
  int erro = posix_spawn(&pid, args[0].c_str(), &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (erro != 0) {
    return {-1, "posix_spawn: " + std::string(strerror(erro))};
  }
  int status = 0;
  // A signal can interrupt the wait without the child having ended, so EINTR means wait again; any
  // other error is given back.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return {-1, "waitpid: " + std::string(strerror(errno))};
    }
  }
  // A child killed by a signal has no exit status and gives -1, as does one that could not be
  // started.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, bytesDe(saida)};
}

std::pair<int, std::string> rodaUnzipTeste(const fs::path& arquivo, const fs::path& saida) {
  // -t checks the members against their stored checksums without extracting them, and -qq leaves
  // little but the problems in the output.
  return roda({"/usr/bin/unzip", "-tqq", arquivo.string()}, saida);
}

constexpr const char* kAlfanumericos = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Twelve digits or upper-case letters, then their two check digits.
bool cnpjValido(const std::string& c) {
  // The length is tested first because substr(12) throws on a shorter string. The last two
  // characters must be digits even if the root has letters: 12ABC34501DE35 passes.
  return c.size() == 14 && c.substr(0, 12).find_first_not_of(kAlfanumericos) == std::string::npos &&
         c.substr(12).find_first_not_of("0123456789") == std::string::npos &&
         digitosCnpj(c.substr(0, 12)) == c.substr(12);
}

// Only unaccented capitals count, the letters a CNPJ can have; an empty string gives false.
bool temLetra(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool cpfMascarado(const std::string& c) {
  // The form is three asterisks, six digits and two asterisks, as in ***123456**. Testing the
  // length first keeps substr(9) within the string.
  return c.size() == 11 && c.substr(0, 3) == "***" && c.substr(9) == "**" &&
         c.substr(3, 6).find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// ------------------------------------------------------------ text form

TEST(FormaDoDump, RealRowsFollowTheStrictForm) {
  // Applies the rules to real rows kept in the source tree, so the test below can hold the
  // generated rows to a form the registry's own data is known to meet.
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
    // Lines end in a bare \n; a carriage return anywhere in the member is an error.
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << nome;
    leitor::Leitura l = leitor::leRegistros(bytes);
    ASSERT_EQ(l.erro, "") << nome;
    // Without this an archive with no rows would pass, since the loop over its rows would do
    // nothing.
    ASSERT_FALSE(l.registros.empty()) << nome;
    for (const auto& r : l.registros) {
      EXPECT_EQ(r.size(), camposDoTipo(tipoDoArquivo(nome))) << nome;
    }
  }
  // The loop checks only what it finds, so the count is what notices archives that are absent from
  // the folder.
  EXPECT_EQ(arquivos, 10u) << "amostra real em " << pasta;
}

TEST(FormaDoDump, GeneratedRowsFollowTheSameForm) {
  const Dump& d = dump();
  for (const Arquivo& a : arquivosDoMes(DataReferencia{})) {
    // Reads the archives again because Dump keeps only the parsed rows, and the checks here need
    // the bytes as written.
    auto membros = leitor::leZip(d.pasta.caminho() / a.nome);
    ASSERT_EQ(membros.size(), 1u) << a.nome;
    const std::string& bytes = membros[0].bytes;
    EXPECT_EQ(leitor::primeiroByteInvalido(bytes), std::string::npos) << a.nome;
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << a.nome;
    leitor::Leitura l = leitor::leRegistros(bytes);
    ASSERT_EQ(l.erro, "") << a.nome;
    // Stricter than the test on real rows, which does not look at the number of blank lines.
    EXPECT_EQ(l.linhasVazias, 0u) << a.nome;
    // Each kind is spread over all of its archives.
    EXPECT_FALSE(l.registros.empty()) << a.nome;
    for (const auto& r : l.registros) {
      // ASSERT stops at the first bad row, as a wrong column count would probably repeat on every
      // row of the archive.
      ASSERT_EQ(r.size(), camposDoTipo(tipoDoArquivo(a.nome))) << a.nome;
    }
  }
}

TEST(FormaDoDump, FieldsAreQuotedAndQuotesDoubled) {
  // Raw bytes of the companies: the quoted company name of the dump, an
  // empty field written as "".
  const Dump& d = dump();
  std::string bytes = leitor::leZip(d.pasta.caminho() / "Empresas0.zip")[0].bytes;
  // After the separator comes the opening quote and then the doubled quote of the text, three in a
  // row. An empty field has only two.
  EXPECT_NE(bytes.find(";\"\"\""), std::string::npos);  // a name that begins with a quote
  EXPECT_NE(bytes.find(";\"\"\n"), std::string::npos);  // an empty last field
  std::string estab = leitor::leZip(d.pasta.caminho() / "Estabelecimentos0.zip")[0].bytes;
  // The field is BAR DO "ZÉ" with the É as one latin-1 byte. Its last quote is doubled and the
  // closing one follows, so the text ends in three.
  EXPECT_NE(estab.find("\"BAR DO \"\"Z\xC9\"\"\""), std::string::npos);
}

// ------------------------------------------------------------ archives

TEST(ArquivosDoDump, NamesAndMembersFollowTheRegistry) {
  std::vector<Arquivo> v = arquivosDoMes(DataReferencia{2026, 10, 10});
  // Seven single archives and three kinds of ten: 7 + 3 x 10 = 37.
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
  // Compares the order as well as the names; the next test relies on it when it picks archives by
  // index.
  EXPECT_EQ(nomes, esperados);

  struct Caso {
    std::string arquivo, membro;
  };
  // D61010 is the last digit of the year, then month and day: 2026-10-10. The digit after Y is the
  // number of the archive, 3 in Socios3.zip. Simples differs from the others by carrying the date
  // at the end.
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
  // The shared dump uses the default date, so its member names match these only while that default
  // is 2026-10-10.
  const Dump& d = dump();
  for (const auto& c : casos) {
    auto it =
        std::find_if(v.begin(), v.end(), [&](const Arquivo& a) { return a.nome == c.arquivo; });
    ASSERT_NE(it, v.end()) << c.arquivo;
    EXPECT_EQ(it->membro, c.membro);
    // The first check covers the list; this one covers the name really stored in the zip.
    auto membros = leitor::leZip(d.pasta.caminho() / c.arquivo);
    ASSERT_EQ(membros.size(), 1u);
    EXPECT_EQ(membros[0].nome, c.membro);
  }
}

TEST(ArquivosDoDump, ReferenceDateGoesIntoTheMemberNames) {
  std::vector<Arquivo> v = arquivosDoMes(DataReferencia{2023, 6, 10});
  // 2023-06-10 gives D30610. Index 7 is the first archive of the companies, 6 is Simples and 0 is
  // Cnaes. One digit for the year is unambiguous within 2020 to 2029, the years --data accepts.
  EXPECT_EQ(v[7].membro, "K3241.K03200Y0.D30610.EMPRECSV");
  EXPECT_EQ(v[6].membro, "F.K03200$W.SIMPLES.CSV.D30610");
  EXPECT_EQ(v[0].membro, "F.K03200$Z.D30610.CNAECSV");
}

// A second opinion from a separate program: the generator and leitor could share a mistake about
// the format and still agree with each other.
TEST(ArquivosDoDump, UnzipAcceptsEveryArchive) {
  const Dump& d = dump();
  // Holds the output of unzip, so that nothing is written into the folder of the shared dump.
  PastaTemporaria p;
  for (const Arquivo& a : arquivosDoMes(DataReferencia{})) {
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
    // 30 bytes is the fixed part of a zip local header, so the offsets read below are inside the
    // string.
    ASSERT_GT(b.size(), 30u);
    ASSERT_EQ(b.substr(0, 4), std::string("PK\x03\x04")) << a.nome;
    // Zip numbers are stored low byte first. The cast to unsigned char keeps bytes from 0x80 up
    // from turning negative and filling the high bits.
    auto u16 = [&](size_t i) {
      return static_cast<unsigned>(static_cast<unsigned char>(b[i])) |
             static_cast<unsigned>(static_cast<unsigned char>(b[i + 1])) << 8;
    };
    // DOS time keeps the hour from bit 11, the minutes from bit 5 and half the seconds below, so
    // 08:00:00 is 8 x 2048 = 16384.
    EXPECT_EQ(u16(10), 8u << 11) << a.nome;
    // DOS dates count years from 1980: 2023 is 43, shifted by 9 bits, with the month from bit 5
    // and the day below. That gives 22016 + 192 + 10 = 22218.
    EXPECT_EQ(u16(12), (43u << 9) | (6u << 5) | 10u) << a.nome;
  }
}

TEST(ArquivosDoDump, UnwritableFolderIsAnErrorNamingIt) {
  PastaTemporaria p;
  // A regular file stands where a folder is needed, so creating sub fails even for a user whom
  // permissions would not stop.
  fs::path arquivo = p.caminho() / "um_arquivo";
  // The temporary stream closes at the end of the statement, so the file exists with its content
  // before the generator runs.
  std::ofstream(arquivo) << "x";
  try {
    geraAmostra(opcoes(arquivo / "sub", 10, 1));
    // Reached only if nothing was thrown. An exception of another type is not caught here and
    // fails the test too.
    FAIL() << "sem erro";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(arquivo.string()), std::string::npos) << e.what();
  }
}

// ------------------------------------------------------------ determinism

TEST(Determinismo, SameSeedGivesTheSameBytesWhateverTheThreads) {
  PastaTemporaria a, b;
  // With groups of 40, 1000 establishments are 25 groups, enough to be shared out among five
  // threads. Only the number of threads differs between the two calls.
  geraAmostra(opcoes(a.caminho(), 1000, 42, 1));
  geraAmostra(opcoes(b.caminho(), 1000, 42, 5));
  for (const Arquivo& arq : arquivosDoMes(DataReferencia{})) {
    // Whole archives are compared, so compression and header times have to repeat as well, not
    // just the rows.
    EXPECT_EQ(bytesDe(a.caminho() / arq.nome), bytesDe(b.caminho() / arq.nome)) << arq.nome;
  }
}

TEST(Determinismo, OtherSeedGivesOtherRows) {
  PastaTemporaria a, b;
  geraAmostra(opcoes(a.caminho(), 400, 1));
  geraAmostra(opcoes(b.caminho(), 400, 2));
  // The kinds that depend on the seed, represented by their first archive where there are ten.
  for (const char* nome :
       {"Empresas0.zip", "Estabelecimentos0.zip", "Socios0.zip", "Simples.zip"}) {
    EXPECT_NE(bytesDe(a.caminho() / nome), bytesDe(b.caminho() / nome)) << nome;
  }
  // The code tables are the registry's and do not depend on the seed.
  EXPECT_EQ(bytesDe(a.caminho() / "Cnaes.zip"), bytesDe(b.caminho() / "Cnaes.zip"));
}

TEST(Determinismo, RegeneratingOverAnOldDumpReplacesIt) {
  PastaTemporaria a, b;
  // The larger dump comes first so that rows or bytes left over from it would show. The folder
  // must end up equal to one that never held an older dump.
  geraAmostra(opcoes(a.caminho(), 900, 3));
  geraAmostra(opcoes(a.caminho(), 400, 9));
  geraAmostra(opcoes(b.caminho(), 400, 9));
  for (const Arquivo& arq : arquivosDoMes(DataReferencia{})) {
    EXPECT_EQ(bytesDe(a.caminho() / arq.nome), bytesDe(b.caminho() / arq.nome)) << arq.nome;
  }
}

// ------------------------------------------------------------ content

TEST(ConteudoDoDump, SizesFollowTheNationalProportions) {
  const Dump& d = dump();
  const auto& est = d.de("Estabelecimentos");
  EXPECT_EQ(est.size(), 400u);
  // Branches have 2 in column 3. They are one tenth of the establishments; for the other kinds the
  // expected ratios are 1.05, 0.4 and 0.8 rows per establishment.
  size_t filiais = std::count_if(est.begin(), est.end(), [](const auto& r) { return r[3] == "2"; });
  EXPECT_EQ(filiais, 40u);
  EXPECT_EQ(d.de("Empresas").size(), 420u);
  EXPECT_EQ(d.de("Socios").size(), 160u);
  EXPECT_EQ(d.de("Simples").size(), 320u);

  // A size that is not a multiple of the group still gives exactly N.
  PastaTemporaria p;
  // 1234 leaves 34 establishments after 30 full groups of 40, so this goes through the shortened
  // last group.
  Totais t = geraAmostra(opcoes(p.caminho(), 1234, 5));
  EXPECT_EQ(t.estabelecimentos, 1234u);
  size_t lidos = 0;
  for (int k = 0; k < 10; ++k) {
    auto m = leitor::leZip(p.caminho() / ("Estabelecimentos" + std::to_string(k) + ".zip"));
    // Counted from the archives, because t only says what the generator reports.
    lidos += leitor::leRegistros(m[0].bytes).registros.size();
  }
  EXPECT_EQ(lidos, 1234u);
}

// Follows the references between tables. The sets of valid codes are built first, and the
// establishment loop fills matrizes, which the partner loop then uses, so the two must keep this
// order.
TEST(ConteudoDoDump, RowsAgreeWithEachOther) {
  const Dump& d = dump();
  std::set<std::string> raizes = d.codigos("Empresas");
  // A repeated root would disappear in the set and make it smaller than the table.
  EXPECT_EQ(raizes.size(), d.de("Empresas").size()) << "raízes repetidas";
  std::set<std::string> cnpjs, matrizes,
      municipios = d.codigos("Municipios"), cnaes = d.codigos("Cnaes"),
      naturezas = d.codigos("Naturezas"), paises = d.codigos("Paises"),
      quals = d.codigos("Qualificacoes"), motivos = d.codigos("Motivos");
  for (const auto& r : d.de("Estabelecimentos")) {
    std::string cnpj = r[0] + r[1] + r[2];
    EXPECT_TRUE(cnpjValido(cnpj)) << cnpj;
    // second is false for a CNPJ already seen, so the insertion is also the test for duplicates.
    EXPECT_TRUE(cnpjs.insert(cnpj).second) << "CNPJ repetido " << cnpj;
    EXPECT_TRUE(raizes.count(r[0])) << cnpj;
    if (r[3] == "1") {
      // A head office always has order 0001, which is why the check on partner companies can look
      // for 0001 in the CNPJ.
      EXPECT_EQ(r[1], "0001");
      matrizes.insert(cnpj);
    }
    EXPECT_TRUE(cnaes.count(r[11])) << r[11];
    EXPECT_TRUE(motivos.count(r[7])) << r[7];
    // Rows abroad, with state EX, are exempt: their municipality and postal code are not checked.
    if (r[19] != "EX") {
      EXPECT_TRUE(municipios.count(r[20])) << r[20];
      EXPECT_EQ(r[18].size(), 8u) << cnpj;
    }
    // Compares text, which works because the dates are written year first with a fixed width.
    EXPECT_LE(r[10], "20261010");
  }
  for (const auto& r : d.de("Empresas")) {
    EXPECT_TRUE(naturezas.count(r[2])) << r[2];
  }
  for (const auto& r : d.de("Socios")) {
    EXPECT_TRUE(raizes.count(r[0])) << r[0];
    // An empty document is a foreign partner and gets no check here; 14 characters are a CNPJ and
    // anything else must be a masked CPF.
    const std::string& doc = r[3];
    if (doc.size() == 14) {
      // A head office of the dump, or the would-be head office of a company
      // that has no establishment.
      EXPECT_TRUE(matrizes.count(doc) ||
                  (raizes.count(doc.substr(0, 8)) && doc.substr(8, 4) == "0001" && cnpjValido(doc)))
          << "sócio empresa fora do dump: " << doc;
    } else if (!doc.empty()) {
      EXPECT_TRUE(cpfMascarado(doc)) << doc;
    }
    EXPECT_TRUE(cpfMascarado(r[7])) << r[7];
    if (!r[6].empty()) {
      EXPECT_TRUE(paises.count(r[6])) << r[6];
    }
    // Only code 27 may be absent from the table. The edge case test demands a partner with an
    // absent code, so between them the two tests require 27 to occur.
    if (r[4] != "27") {
      EXPECT_TRUE(quals.count(r[4])) << r[4];
    }
  }
}

namespace {

using Linha = std::vector<std::string>;
using Tabela = std::vector<Linha>;

// Stops at the first row that satisfies f; on an empty table the answer is false.
bool algum(const Tabela& t, const std::function<bool(const Linha&)>& f) {
  return std::any_of(t.begin(), t.end(), f);
}

// Like algum, but asks f about single fields, whatever their column.
bool temCampo(const Tabela& t, const std::function<bool(const std::string&)>& f) {
  return algum(t, [&](const Linha& l) { return std::any_of(l.begin(), l.end(), f); });
}

// Persons (masked CPF and name) that are partners of at least n companies.
bool pessoaSociaDeVarias(const Dump& d, size_t n) {
  std::map<std::string, std::set<std::string>> empresas;
  for (const auto& r : d.de("Socios")) {
    if (r[3].size() == 11) {
      // Six visible digits do not identify a person, so the name is added to the key. Roots are
      // kept in a set, so two rows for the same company count as one.
      empresas[r[3] + r[2]].insert(r[0]);
    }
  }
  return std::any_of(empresas.begin(), empresas.end(),
                     [&](const auto& e) { return e.second.size() >= n; });
}

// Longest chain company -> partner company -> partner company ...
size_t cadeiaDeEmpresas(const Dump& d) {
  std::map<std::string, std::set<std::string>> socioEmpresa;  // root -> roots of partner companies
  for (const auto& r : d.de("Socios")) {
    if (r[3].size() == 14) {
      // The first 8 characters of a partner's CNPJ are its root, the same key the map uses for
      // companies, so the links can be followed from one to the next.
      socioEmpresa[r[0]].insert(r[3].substr(0, 8));
    }
  }
  std::map<std::string, size_t> memo;
  // Returns how many partner links can be followed from a company, taking the longest branch.
  // Three links in a row, over four companies, give 3; a company without partner companies gives
  // 0.
  std::function<size_t(const std::string&, int)> profundidade = [&](const std::string& raiz,
                                                                    int limite) {
    auto it = socioEmpresa.find(raiz);
    if (it == socioEmpresa.end() || limite == 0) {
      return size_t{0};
    }
    size_t m = 0;
    for (const auto& s : it->second) {
      m = std::max(m, 1 + profundidade(s, limite - 1));
    }
    return m;
  };
  size_t maior = 0;
  for (const auto& [raiz, _] : socioEmpresa) {
    // 50 is the most links followed from any start. It is far above the 3 the test asks for and
    // stops the recursion if partners form a loop.
    maior = std::max(maior, profundidade(raiz, 50));
  }
  return maior;
}

}  // namespace

TEST(ConteudoDoDump, EdgeCasesOfTheRegistryArePresent) {
  const Dump& d = dump();
  const Tabela& est = d.de("Estabelecimentos");
  const Tabela& soc = d.de("Socios");
  const Tabela& emp = d.de("Empresas");
  std::set<std::string> raizesComMatriz, quals;
  for (const auto& r : est) {
    if (r[3] == "1") {
      raizesComMatriz.insert(r[0]);
    }
  }
  for (const auto& r : d.de("Qualificacoes")) {
    quals.insert(r[0]);
  }
  std::set<std::string> paises = d.codigos("Paises");
  // Says only that no head office row exists, so it is true for a company with branches alone as
  // well as for one with no establishment.
  auto semMatriz = [&](const std::string& raiz) { return raizesComMatriz.count(raiz) == 0; };

  struct Caso {
    const char* descricao;
    std::function<bool()> presente;
  };
  // The functions refer to the tables and sets above by reference, so they must run before this
  // test returns; the loop at the end does that.
  const Caso casos[] = {
      {"head office", [&] { return algum(est, [](const Linha& r) { return r[3] == "1"; }); }},
      {"branch", [&] { return algum(est, [](const Linha& r) { return r[3] == "2"; }); }},
      {"branch with a high order number",
       [&] { return algum(est, [](const Linha& r) { return r[3] == "2" && r[1] >= "0005"; }); }},
      {"branch of a company without head office",
       [&] { return algum(est, [&](const Linha& r) { return r[3] == "2" && semMatriz(r[0]); }); }},
      {"status 01", [&] { return algum(est, [](const Linha& r) { return r[5] == "01"; }); }},
      {"status 02", [&] { return algum(est, [](const Linha& r) { return r[5] == "02"; }); }},
      {"status 03", [&] { return algum(est, [](const Linha& r) { return r[5] == "03"; }); }},
      {"status 04", [&] { return algum(est, [](const Linha& r) { return r[5] == "04"; }); }},
      {"status 08", [&] { return algum(est, [](const Linha& r) { return r[5] == "08"; }); }},
      {"date 00000000",
       [&] { return algum(est, [](const Linha& r) { return r[6] == "00000000"; }); }},
      {"abroad with city and country",
       [&] {
         return algum(est, [&](const Linha& r) {
           return r[19] == "EX" && !r[8].empty() && paises.count(r[9]);
         });
       }},
      {"each city abroad always in the same country",
       [&] {
         // Maps each city to the set of countries it appears with; the case holds when each set
         // has exactly one.
         std::map<std::string, std::set<std::string>> paisDaCidade;
         for (const auto& r : est) {
           if (r[19] == "EX" && !r[8].empty()) {
             paisDaCidade[r[8]].insert(r[9]);
           }
         }
         // Without the test for an empty map, a dump with no city abroad would satisfy all_of.
         return !paisDaCidade.empty() &&
                std::all_of(paisDaCidade.begin(), paisDaCidade.end(),
                            [](const auto& e) { return e.second.size() == 1; });
       }},
      {"abroad with a country missing from the table",
       [&] {
         return algum(est, [&](const Linha& r) { return r[19] == "EX" && !paises.count(r[9]); });
       }},
      {"number S/N", [&] { return algum(est, [](const Linha& r) { return r[15] == "S/N"; }); }},
      {"number with a dot",
       [&] {
         return algum(est, [](const Linha& r) { return r[15].find('.') != std::string::npos; });
       }},
      {"abbreviated street type",
       [&] {
         return algum(est, [](const Linha& r) {
           return r[14].rfind("AV. ", 0) == 0 || r[14].rfind("R. ", 0) == 0;
         });
       }},
      {"area code with a leading zero",
       [&] {
         // The length matters: a two-character code is the short form, and only 011 and the like
         // count.
         return algum(est, [](const Linha& r) { return r[21].size() == 3 && r[21][0] == '0'; });
       }},
      {"e-mail in upper case",
       [&] {
         return algum(est, [](const Linha& r) {
           // The search respects case, so COM is found only where the address is written in
           // capitals.
           return r[27].find("@") != std::string::npos && r[27].find("COM") != std::string::npos;
         });
       }},
      {"e-mail in single quotes",
       [&] {
         return algum(est, [](const Linha& r) { return !r[27].empty() && r[27][0] == '\''; });
       }},
      {"capital 0,00", [&] { return algum(emp, [](const Linha& r) { return r[4] == "0,00"; }); }},
      {"capital 120000000000,00",
       [&] { return algum(emp, [](const Linha& r) { return r[4] == "120000000000,00"; }); }},
      {"company without establishment",
       [&] { return algum(emp, [&](const Linha& r) { return semMatriz(r[0]); }); }},
      {"quote inside a field",
       [&] {
         return temCampo(emp,
                         [](const std::string& f) { return f.find('"') != std::string::npos; });
       }},
      {"apostrophe",
       [&] {
         return temCampo(soc,
                         [](const std::string& f) { return f.find('\'') != std::string::npos; });
       }},
      {"accented latin-1 letter",
       [&] {
         return temCampo(est,
                         [](const std::string& f) { return f.find('\xC3') != std::string::npos; });
       }},
      {"empty field",
       [&] { return temCampo(est, [](const std::string& f) { return f.empty(); }); }},
      {"person partner",
       [&] {
         return algum(soc, [](const Linha& r) { return cpfMascarado(r[3]) && r[1] == "2"; });
       }},
      {"company partner",
       [&] { return algum(soc, [](const Linha& r) { return r[3].size() == 14 && r[1] == "1"; }); }},
      {"foreign partner",
       [&] {
         return algum(
             soc, [](const Linha& r) { return r[3].empty() && !r[2].empty() && !r[6].empty(); });
       }},
      {"no representative",
       [&] {
         // A row always has something in column 7; this fixed text means there is nobody, and the
         // cases below take any other value as a real representative.
         return algum(soc, [](const Linha& r) { return r[7] == "***000000**" && r[9] == "00"; });
       }},
      {"representative of a person",
       [&] {
         return algum(soc,
                      [](const Linha& r) { return r[3].size() == 11 && r[7] != "***000000**"; });
       }},
      {"representative of a company",
       [&] {
         return algum(soc,
                      [](const Linha& r) { return r[3].size() == 14 && r[7] != "***000000**"; });
       }},
      {"representative of a foreign partner",
       [&] {
         return algum(soc, [](const Linha& r) { return r[3].empty() && r[7] != "***000000**"; });
       }},
      {"representative without name",
       [&] {
         return algum(soc, [](const Linha& r) { return r[7] != "***000000**" && r[8].empty(); });
       }},
      {"person partner without name",
       [&] {
         return algum(soc, [](const Linha& r) { return r[3].size() == 11 && r[2].empty(); });
       }},
      {"minor partner",
       [&] { return algum(soc, [](const Linha& r) { return r[4] == "30" && r[10] == "1"; }); }},
      {"partner company whose head office is missing",
       [&] {
         // The partner's root is cut from its CNPJ and looked up like any company's.
         return algum(soc, [&](const Linha& r) {
           return r[3].size() == 14 && semMatriz(r[3].substr(0, 8));
         });
       }},
      {"same partner twice in a company, same qualification",
       [&] {
         std::set<Linha> vistas;
         // insert fails only for a row already in the set, equal in all its columns. The search
         // ends at the first repeat.
         return algum(soc, [&](const Linha& r) { return !vistas.insert(r).second; });
       }},
      {"same partner twice in a company, two qualifications",
       [&] {
         std::map<std::string, std::set<std::string>> porSocio;
         for (const auto& r : soc) {
           // Company, document and name identify the partner. Since rows of one partner that
           // differ only in qualification share the key, a set of two codes proves the case.
           porSocio[r[0] + r[3] + r[2]].insert(r[4]);
         }
         return std::any_of(porSocio.begin(), porSocio.end(),
                            [](const auto& e) { return e.second.size() >= 2; });
       }},
      {"partner of a company without head office",
       [&] { return algum(soc, [&](const Linha& r) { return semMatriz(r[0]); }); }},
      {"qualification with empty description",
       [&] {
         bool vazia = algum(d.de("Qualificacoes"),
                            [](const Linha& r) { return r[0] == "36" && r[1].empty(); });
         return vazia && algum(soc, [](const Linha& r) { return r[4] == "36"; });
       }},
      {"qualification missing from the table",
       [&] { return algum(soc, [&](const Linha& r) { return !quals.count(r[4]); }); }},
      {"person partner of three companies", [&] { return pessoaSociaDeVarias(d, 3); }},
      {"chain of three partner companies", [&] { return cadeiaDeEmpresas(d) >= 3; }},
      {"Simples date 00000000",
       [&] { return algum(d.de("Simples"), [](const Linha& r) { return r[3] == "00000000"; }); }},
  };
  for (const auto& c : casos) {
    EXPECT_TRUE(c.presente()) << c.descricao;
  }
}

// A few companies have the alphanumeric CNPJ of new registrations: valid
// check digits, head offices, branches, partners, a place as partner
// company and contacts shared with others, like any company.
TEST(ConteudoDoDump, SomeCompaniesHaveAlphanumericCnpjs) {
  const Dump& d = dump();
  std::set<std::string> raizes;
  for (const auto& r : d.de("Empresas")) {
    if (temLetra(r[0])) {
      EXPECT_EQ(r[0].size(), 8u) << r[0];
      EXPECT_EQ(r[0].find_first_not_of(kAlfanumericos), std::string::npos) << r[0];
      raizes.insert(r[0]);
    }
  }
  // Slots 6, 9 and 12 of groups 0, 4 and 8, and two more of group 0.
  EXPECT_EQ(raizes.size(), 11u);
  std::map<std::string, std::string> telefones, emails, enderecos;  // contact -> a CNPJ
  std::set<std::string> partilhados;
  bool filial = false;
  for (const auto& r : d.de("Estabelecimentos")) {
    std::string cnpj = r[0] + r[1] + r[2];
    bool alfa = raizes.count(r[0]) > 0;
    // Compares two yes-or-no answers, so it fails both for a numeric company with a letter in a
    // branch order and for an alphanumeric root whose CNPJ shows no letter.
    EXPECT_EQ(alfa, temLetra(cnpj)) << cnpj;
    if (alfa) {
      EXPECT_TRUE(cnpjValido(cnpj)) << cnpj;
      filial = filial || (r[3] == "2" && temLetra(r[1]));
    }
    // The map keeps the first CNPJ for each contact, since emplace does not replace. On a later
    // match the alphanumeric side is recorded; a match between two numeric companies is ignored.
    auto junta = [&](std::map<std::string, std::string>& vistos, const std::string& valor) {
      if (valor.empty()) {
        return;
      }
      auto [it, novo] = vistos.emplace(valor, cnpj);
      if (!novo && (alfa || temLetra(it->second))) {
        partilhados.insert(alfa ? cnpj : it->second);
      }
    };
    std::string telefone = r[22];
    telefone.erase(std::remove(telefone.begin(), telefone.end(), ' '), telefone.end());
    junta(telefones, telefone);
    std::string email = r[27];
    // Quotes, spaces and case are removed before the comparison, because the dump spells one
    // mailbox in several ways.
    email.erase(
        std::remove_if(email.begin(), email.end(), [](char c) { return c == '\'' || c == ' '; }),
        email.end());
    std::transform(email.begin(), email.end(), email.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    junta(emails, email);
    // The street text is left out of the key, as it is the part that varies between rows of the
    // same place.
    junta(enderecos, r[20] + "/" + r[18]);
  }
  EXPECT_TRUE(filial) << "no branch with a letter in its order";
  // The three of group 0 share an address, a telephone and an e-mail.
  EXPECT_GE(partilhados.size(), 3u);
  size_t socios = 0, comoSocia = 0;
  for (const auto& r : d.de("Socios")) {
    socios += raizes.count(r[0]);
    if (r[3].size() == 14 && temLetra(r[3])) {
      // An alphanumeric partner company must be one of the dump's own, even if its head office row
      // is absent.
      EXPECT_TRUE(raizes.count(r[3].substr(0, 8))) << r[3];
      EXPECT_TRUE(cnpjValido(r[3])) << r[3];
      ++comoSocia;
    }
  }
  EXPECT_GT(socios, 0u);
  EXPECT_GT(comoSocia, 0u);
}

TEST(ConteudoDoDump, SharedContactsAreWrittenInSeveralWays) {
  const Dump& d = dump();
  // The same place (municipality and postal code) typed differently.
  std::map<std::string, std::set<std::string>> formas;
  // The same number with and without the area code's leading zero.
  std::map<std::string, std::set<std::string>> ddds;
  // The same mailbox in several cases or quoted.
  std::map<std::string, std::set<std::string>> emails;
  for (const auto& r : d.de("Estabelecimentos")) {
    // The key is what stays fixed for a place and the value is how the street, number and next
    // column are written, so a second spelling gives a set of two.
    formas[r[20] + "/" + r[18]].insert(r[14] + "|" + r[15] + "|" + r[16]);
    for (int k : {21, 23, 25}) {
      // The number stands in the column after its area code. Grouping by the number alone is what
      // lets 11 and 011 meet under one key.
      std::string n = r[static_cast<size_t>(k) + 1];
      n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
      if (!n.empty()) {
        ddds[n].insert(r[static_cast<size_t>(k)]);
      }
    }
    std::string e = r[27];
    e.erase(std::remove_if(e.begin(), e.end(), [](char c) { return c == '\'' || c == ' '; }),
            e.end());
    std::transform(e.begin(), e.end(), e.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    // Leaves out empty fields and anything else that is not an address.
    if (e.find('@') != std::string::npos) {
      emails[e].insert(r[27]);
    }
  }
  // Generic so that it takes each of the three maps: true when some key was written in at least
  // two ways.
  auto variado = [](const auto& m) {
    return std::any_of(m.begin(), m.end(), [](const auto& e) { return e.second.size() >= 2; });
  };
  EXPECT_TRUE(variado(formas));
  EXPECT_TRUE(variado(ddds));
  EXPECT_TRUE(variado(emails));
}

TEST(ConteudoDoDump, CodeTablesHoldRealValues) {
  const Dump& d = dump();
  struct Caso {
    std::string tipo, codigo, descricao;  // latin-1
  };
  // Texts are compared byte by byte: accents are single latin-1 bytes and SEM  MOTIVO keeps its
  // two spaces. The literal with \xF3 is cut in two because the c after it would be read as part
  // of the hex number.
  const Caso casos[] = {
      {"Municipios", "9701", "BRASILIA"},
      {"Municipios", "7107", "SAO PAULO"},
      {"Municipios", "0033", "ALTA FLORESTA D'OESTE"},
      {"Qualificacoes", "00", "N\xE3o informada"},
      {"Qualificacoes", "49",
       "S\xF3"
       "cio-Administrador"},
      {"Naturezas", "2062", "Sociedade Empres\xE1ria Limitada"},
      {"Paises", "105", "BRASIL"},
      {"Motivos", "00", "SEM  MOTIVO"},
      {"Cnaes", "6204000", "Consultoria em tecnologia da informa\xE7\xE3o"},
  };
  for (const auto& c : casos) {
    const auto& t = d.de(c.tipo);
    auto it = std::find_if(t.begin(), t.end(), [&](const Linha& r) { return r[0] == c.codigo; });
    // Ends the test for a code that is not found, as the iterator could not be dereferenced.
    ASSERT_NE(it, t.end()) << c.tipo << " " << c.codigo;
    EXPECT_EQ((*it)[1], c.descricao) << c.tipo << " " << c.codigo;
  }
  EXPECT_EQ(d.de("Municipios").size(), 5571u);  // with the district of Fernando de Noronha
}

// ------------------------------------------------------------ command line

TEST(Argumentos, ValidLinesGiveTheirOptions) {
  // The list holds the arguments without the program name. 2024-02-29 is there on purpose as a
  // leap day that must be accepted.
  ResultadoArgumentos r =
      leArgumentos({"--saida", "/tmp/x", "--estabelecimentos", "500", "--semente", "9", "--data",
                    "2024-02-29", "--tarefas", "3"});
  // opcoes is empty when the line is bad, so it is tested before the values are read, and the
  // error text is shown if it fails.
  ASSERT_TRUE(r.opcoes) << r.erro;
  EXPECT_EQ(r.opcoes->saida, fs::path("/tmp/x"));
  EXPECT_EQ(r.opcoes->estabelecimentos, 500u);
  EXPECT_EQ(r.opcoes->semente, 9u);
  EXPECT_EQ(r.opcoes->data.ano, 2024);
  EXPECT_EQ(r.opcoes->data.mes, 2);
  EXPECT_EQ(r.opcoes->data.dia, 29);
  EXPECT_EQ(r.opcoes->tarefas, 3u);

  // Only the two required options, in the other order, which shows the defaults and that order
  // does not matter.
  ResultadoArgumentos padrao = leArgumentos({"--estabelecimentos", "1", "--saida", "d"});
  ASSERT_TRUE(padrao.opcoes);
  EXPECT_EQ(padrao.opcoes->semente, 1u);
  EXPECT_EQ(padrao.opcoes->data.ano, 2026);
  // Asking for help is valid by itself, without the required options.
  EXPECT_TRUE(leArgumentos({"--ajuda"}).ajuda);
}

TEST(Argumentos, BadLinesGiveAClearError) {
  struct Caso {
    std::vector<std::string> args;
    std::string erro;
  };
  // Each line has one thing wrong, apart from the empty one, which shows that --saida is reported
  // first. 0 and 90000001 lie just outside the range. The long seed is above the 64-bit maximum of
  // 18446744073709551615 and must be refused, not wrapped around. 2023 has no February 29.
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
    // The complete message is compared, so a change of wording in the program has to be made here
    // as well.
    EXPECT_EQ(r.erro, c.erro);
  }
}

TEST(Datas, DayCountsRoundTrip) {
  struct Caso {
    int a, m, d;
    std::string texto;
  };
  // Covers the starting day, a leap day in a century year, the end of a year and the default
  // reference date.
  const Caso casos[] = {{1970, 1, 1, "19700101"},
                        {2000, 2, 29, "20000229"},
                        {2026, 10, 10, "20261010"},
                        {1999, 12, 31, "19991231"}};
  for (const auto& c : casos) {
    EXPECT_EQ(dataTexto(diasDesde1970(c.a, c.m, c.d)), c.texto);
  }
  // Pins the count itself: with an equal error in both functions the round trips above would still
  // succeed.
  EXPECT_EQ(diasDesde1970(1970, 1, 2), 1);
}

TEST(DigitosCnpj, NumericAndAlphanumericCnpjs) {
  struct Caso {
    std::string doze, digitos;
  };
  // A character counts as its ASCII code minus 48, so A is 17. In 00A000000001 the first sum is 17
  // x 3 + 1 x 2 = 53, remainder 9 by 11, digit 2. The second is 17 x 4 + 1 x 3 + 2 x 2 = 75,
  // remainder 9, digit 2 again.
  const Caso casos[] = {
      {"112223330001", "81"},                          // 11.222.333/0001-81
      {"114447770001", "61"},                          // 11.444.777/0001-61
      {"000000000001", "91"}, {"12ABC34501DE", "35"},  // the registry's example 12.ABC.345/01DE-35
      {"AB12CD340001", "84"}, {"00A000000001", "22"},
      {"ABCDEFGHIJKL", "80"}, {"ZZZZZZZZZZZZ", "62"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(digitosCnpj(c.doze), c.digitos) << c.doze;
  }
}

TEST(ConteudoDoDump, SmallSizesAndPartialGroupsStayConsistent) {
  // Sizes below one group, just around it and with a partial last group.
  for (uint64_t n : {1u, 9u, 39u, 41u, 121u}) {
    PastaTemporaria p;
    Totais t = geraAmostra(opcoes(p.caminho(), n, 11));
    std::map<std::string, Tabela> linhas;
    for (const Arquivo& a : arquivosDoMes(DataReferencia{})) {
      auto m = leitor::leZip(p.caminho() / a.nome);
      ASSERT_EQ(m.size(), 1u) << n << " " << a.nome;
      leitor::Leitura l = leitor::leRegistros(m[0].bytes);
      ASSERT_EQ(l.erro, "") << n << " " << a.nome;
      auto& v = linhas[tipoDoArquivo(a.nome)];
      v.insert(v.end(), l.registros.begin(), l.registros.end());
    }
    // The number of establishments is compared with the request; the other kinds follow from it,
    // so they are compared with the totals the generator returned.
    EXPECT_EQ(linhas["Estabelecimentos"].size(), n);
    EXPECT_EQ(linhas["Empresas"].size(), t.empresas) << n;
    EXPECT_EQ(linhas["Socios"].size(), t.socios) << n;
    EXPECT_EQ(linhas["Simples"].size(), t.simples) << n;
    std::set<std::string> raizes;
    for (const auto& r : linhas["Empresas"]) {
      raizes.insert(r[0]);
    }
    // Cutting a group short must not leave rows whose company is absent from Empresas.
    for (const char* tipo : {"Estabelecimentos", "Socios", "Simples"}) {
      for (const auto& r : linhas[tipo]) {
        EXPECT_TRUE(raizes.count(r[0])) << n << " " << tipo << " " << r[0];
      }
    }
  }
}

TEST(Programa, ExitStatusAndMessages) {
  // The program must have been built already; it is started from the build folder by its full
  // path.
  const std::string programa = std::string(VORSA_BINARY_DIR) + "/tools/gera_amostra/gera_amostra";
  PastaTemporaria p;
  fs::path log = p.caminho() / "saida.txt";

  auto [erro, textoErro] =
      roda({programa, "--saida", (p.caminho() / "d").string(), "--estabelecimentos", "x"}, log);
  EXPECT_EQ(erro, 2);
  // rfind at position 0 checks only the beginning, so the rest of the usage text can change
  // without touching this test.
  EXPECT_EQ(
      textoErro.rfind(
          "gera_amostra: valor inválido para --estabelecimentos: x (esperado um inteiro de 1 a "
          "90000000)\nuso: gera_amostra --saida PASTA",
          0),
      0u)
      << textoErro;
  // A bad command line must be refused before the output folder is created.
  EXPECT_FALSE(fs::exists(p.caminho() / "d"));

  auto [ajuda, textoAjuda] = roda({programa, "--ajuda"}, log);
  EXPECT_EQ(ajuda, 0);
  EXPECT_EQ(textoAjuda, textoUso());

  fs::path d = p.caminho() / "dump";
  // 80 establishments are two groups, with the ratios of the larger dump: 84 companies, 32
  // partners and 64 Simples rows.
  auto [ok, textoOk] =
      roda({programa, "--saida", d.string(), "--estabelecimentos", "80", "--semente", "4"}, log);
  EXPECT_EQ(ok, 0) << textoOk;
  // Standard output and error are captured together, so an unexpected warning on either would
  // break this comparison.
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

  fs::path arquivo = p.caminho() / "arquivo";
  std::ofstream(arquivo) << "x";
  auto [falha, textoFalha] =
      roda({programa, "--saida", arquivo.string(), "--estabelecimentos", "5"}, log);
  // Status 1 is a failure while generating and 2, above, a bad command line, so scripts can tell
  // them apart.
  EXPECT_EQ(falha, 1);
  EXPECT_NE(textoFalha.find("gera_amostra: erro: " + arquivo.string()), std::string::npos)
      << textoFalha;
}
