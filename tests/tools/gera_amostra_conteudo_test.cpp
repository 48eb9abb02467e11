/*
 * Checks the content of a generated dump: row counts, references between tables, the awkward cases
 * it has to contain, contacts shared between companies, and the date and check digit functions.
 * Tests read the dump that dump() hands out as tables of text rows, addressed by column number.
 * Where another size is needed, geraAmostra writes into a PastaTemporaria of the test's own and
 * leitor reads the archives back. Columns are compared as text, so codes keep their leading zeros.
 * No test changes what another one reads, so they can run in any order.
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

// ------------------------------------------------------------ content

TEST(ConteudoDoDump, SizesFollowTheNationalProportions) {
  const Dump& d = dump();
  const auto& est = d.de("Estabelecimentos");
  EXPECT_EQ(est.size(), 400u);
  // Column 3 tells head offices (1) from branches (2). Of 400 establishments 40 are branches, one
  // in ten; the counts below are 1.05 companies, 0.4 partners and 0.8 Simples rows per
  // establishment.
  size_t filiais = std::count_if(est.begin(), est.end(), [](const auto& r) { return r[3] == "2"; });
  EXPECT_EQ(filiais, 40u);
  EXPECT_EQ(d.de("Empresas").size(), 420u);
  EXPECT_EQ(d.de("Socios").size(), 160u);
  EXPECT_EQ(d.de("Simples").size(), 320u);

  // A size that is not a multiple of the group still gives exactly N.
  PastaTemporaria p;
  // 1234 is 30 groups of 40 and 34 more, so the last group is cut short. The rows must add up to
  // 1234 and not to the next full group, 1240.
  Totais t = geraAmostra(opcoes(p.caminho(), 1234, 5));
  EXPECT_EQ(t.estabelecimentos, 1234u);
  // Totais is only the generator's own count, so the rows are counted again from the ten numbered
  // archives.
  size_t lidos = 0;
  for (int k = 0; k < 10; ++k) {
    auto m = leitor::leZip(p.caminho() / ("Estabelecimentos" + std::to_string(k) + ".zip"));
    lidos += leitor::leRegistros(m[0].bytes).registros.size();
  }
  EXPECT_EQ(lidos, 1234u);
}

// Treats the dump as a small database: company roots and code tables are loaded as sets, then the
// references in the rows are looked up in them. Establishments must come before partners, because
// the partner loop needs the head offices collected on the way.
TEST(ConteudoDoDump, RowsAgreeWithEachOther) {
  const Dump& d = dump();
  std::set<std::string> raizes = d.codigos("Empresas");
  // The set drops repeats, so it is smaller than the table as soon as two companies have the same
  // root.
  EXPECT_EQ(raizes.size(), d.de("Empresas").size()) << "raízes repetidas";
  std::set<std::string> cnpjs, matrizes,
      municipios = d.codigos("Municipios"), cnaes = d.codigos("Cnaes"),
      naturezas = d.codigos("Naturezas"), paises = d.codigos("Paises"),
      quals = d.codigos("Qualificacoes"), motivos = d.codigos("Motivos");
  for (const auto& r : d.de("Estabelecimentos")) {
    // Root, order and check digits are 8 + 4 + 2 characters, for example 11222333, 0001 and 81.
    std::string cnpj = r[0] + r[1] + r[2];
    EXPECT_TRUE(cnpjValido(cnpj)) << cnpj;
    // insert gives false in second when the value is already there, so one call both records the
    // CNPJ and detects a repeat.
    EXPECT_TRUE(cnpjs.insert(cnpj).second) << "CNPJ repetido " << cnpj;
    EXPECT_TRUE(raizes.count(r[0])) << cnpj;
    if (r[3] == "1") {
      EXPECT_EQ(r[1], "0001");
      matrizes.insert(cnpj);
    }
    EXPECT_TRUE(cnaes.count(r[11])) << r[11];
    EXPECT_TRUE(motivos.count(r[7])) << r[7];
    // State EX marks an address abroad, which is not held to the municipality table or to the
    // eight-character postal code.
    if (r[19] != "EX") {
      EXPECT_TRUE(municipios.count(r[20])) << r[20];
      EXPECT_EQ(r[18].size(), 8u) << cnpj;
    }
    // Year, month and day in eight digits sort as text in the same order as the dates, so no
    // conversion is needed. An empty field also passes.
    EXPECT_LE(r[10], "20261010");
  }
  for (const auto& r : d.de("Empresas")) {
    EXPECT_TRUE(naturezas.count(r[2])) << r[2];
  }
  for (const auto& r : d.de("Socios")) {
    EXPECT_TRUE(raizes.count(r[0])) << r[0];
    // The length of the document tells the kind of partner: 14 for a company, 11 for a masked CPF,
    // empty for a foreign partner. Any other length lands in the CPF branch and fails there.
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
    // This holds for rows without a representative too, since their placeholder ***000000** has
    // the same masked form.
    EXPECT_TRUE(cpfMascarado(r[7])) << r[7];
    if (!r[6].empty()) {
      EXPECT_TRUE(paises.count(r[6])) << r[6];
    }
    // Code 27 is let through because it may be missing from the table; the edge case test requires
    // that some partner has such a code. All other codes must be in the table.
    if (r[4] != "27") {
      EXPECT_TRUE(quals.count(r[4])) << r[4];
    }
  }
}

namespace {

using Linha = std::vector<std::string>;
using Tabela = std::vector<Linha>;

// False for an empty table. The search stops at the first match, so a predicate that collects
// state sees only the rows up to that one.
bool algum(const Tabela& t, const std::function<bool(const Linha&)>& f) {
  return std::any_of(t.begin(), t.end(), f);
}

bool temCampo(const Tabela& t, const std::function<bool(const std::string&)>& f) {
  return algum(t, [&](const Linha& l) { return std::any_of(l.begin(), l.end(), f); });
}

// Persons (masked CPF and name) that are partners of at least n companies.
bool pessoaSociaDeVarias(const Dump& d, size_t n) {
  // The key joins masked CPF and name, because the mask leaves six digits that different persons
  // can share. The value is a set of company roots, so a person listed twice in one company counts
  // once for it.
  std::map<std::string, std::set<std::string>> empresas;
  for (const auto& r : d.de("Socios")) {
    if (r[3].size() == 11) {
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
      socioEmpresa[r[0]].insert(r[3].substr(0, 8));
    }
  }
  std::map<std::string, size_t> memo;
  // Counts the links below a company: if the first has the second as partner, the second the third
  // and the third the fourth, the first has depth 3 and the fourth 0. std::function gives the
  // lambda a name through which it can call itself.
  std::function<size_t(const std::string&, int)> profundidade = [&](const std::string& raiz,
                                                                    int limite) {
    auto it = socioEmpresa.find(raiz);
    // limite falls by one at each level, so the recursion ends even when companies are partners of
    // each other in a loop.
    if (it == socioEmpresa.end() || limite == 0) {
      // The returns of the lambda must deduce one type, so a plain 0, an int, would not compile
      // beside the size_t below.
      return size_t{0};
    }
    size_t m = 0;
    for (const auto& s : it->second) {
      m = std::max(m, 1 + profundidade(s, limite - 1));
    }
    return m;
  };
  size_t maior = 0;
  // Only companies that have a partner company are tried as starting points; for the others the
  // depth is 0 anyway.
  for (const auto& [raiz, _] : socioEmpresa) {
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
  // True both for a company that has only branches and for one that has no establishment at all.
  auto semMatriz = [&](const std::string& raiz) { return raizesComMatriz.count(raiz) == 0; };

  // A named question about the dump. The check is kept as a function and run in the loop at the
  // end, so a failure prints the name of the absent case and the remaining cases still run.
  struct Caso {
    const char* descricao;
    std::function<bool()> presente;
  };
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
         // Gathers the country codes seen with each city abroad; a second code for the same city
         // makes its set size 2 and fails the case.
         std::map<std::string, std::set<std::string>> paisDaCidade;
         for (const auto& r : est) {
           if (r[19] == "EX" && !r[8].empty()) {
             paisDaCidade[r[8]].insert(r[9]);
           }
         }
         // all_of is true for an empty map, so the first condition is what makes the case fail
         // when no row has a city abroad.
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
         // rfind with position 0 can match only at the start, which makes this a prefix test.
         return algum(est, [](const Linha& r) {
           return r[14].rfind("AV. ", 0) == 0 || r[14].rfind("R. ", 0) == 0;
         });
       }},
      {"area code with a leading zero",
       [&] {
         // Area codes are two digits, so three characters beginning with 0 mean the long form,
         // such as 011 for 11.
         return algum(est, [](const Linha& r) { return r[21].size() == 3 && r[21][0] == '0'; });
       }},
      {"e-mail in upper case",
       [&] {
         return algum(est, [](const Linha& r) {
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
         // 0xC3 is the capital A with tilde in latin-1. The search is on raw bytes, as the fields
         // are not converted.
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
         return algum(soc, [&](const Linha& r) {
           return r[3].size() == 14 && semMatriz(r[3].substr(0, 8));
         });
       }},
      {"same partner twice in a company, same qualification",
       [&] {
         // Whole rows go into the set, so only a row equal in every column counts as a repeat. The
         // set is captured by reference because any_of takes its predicate by value, and copies
         // must share it.
         std::set<Linha> vistas;
         return algum(soc, [&](const Linha& r) { return !vistas.insert(r).second; });
       }},
      {"same partner twice in a company, two qualifications",
       [&] {
         std::map<std::string, std::set<std::string>> porSocio;
         for (const auto& r : soc) {
           // The name belongs in the key because foreign partners have an empty document and would
           // otherwise be merged within a company.
           porSocio[r[0] + r[3] + r[2]].insert(r[4]);
         }
         return std::any_of(porSocio.begin(), porSocio.end(),
                            [](const auto& e) { return e.second.size() >= 2; });
       }},
      {"partner of a company without head office",
       [&] { return algum(soc, [&](const Linha& r) { return semMatriz(r[0]); }); }},
      {"qualification with empty description",
       [&] {
         // Both halves are needed: the table must list code 36 without a text, and some partner
         // must use it.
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
  // Roots with at least one letter. The loops below use this set to tell alphanumeric companies
  // from numeric ones.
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
    // This works in both directions: a letter in the root must show in the CNPJ, and a numeric
    // root must not have a branch with a letter in its order.
    EXPECT_EQ(alfa, temLetra(cnpj)) << cnpj;
    if (alfa) {
      EXPECT_TRUE(cnpjValido(cnpj)) << cnpj;
      filial = filial || (r[3] == "2" && temLetra(r[1]));
    }
    // Remembers the first CNPJ seen with each contact. When the contact comes again and either
    // side is alphanumeric, that side goes into partilhados; if both are, the later one does.
    // Empty contacts are skipped, or all rows without one would seem to share it.
    auto junta = [&](std::map<std::string, std::string>& vistos, const std::string& valor) {
      if (valor.empty()) {
        return;
      }
      auto [it, novo] = vistos.emplace(valor, cnpj);
      if (!novo && (alfa || temLetra(it->second))) {
        partilhados.insert(alfa ? cnpj : it->second);
      }
    };
    // The number is compared without spaces, and the e-mail below without quotes, spaces or case,
    // because the same contact is written in several ways.
    std::string telefone = r[22];
    telefone.erase(std::remove(telefone.begin(), telefone.end(), ' '), telefone.end());
    junta(telefones, telefone);
    std::string email = r[27];
    email.erase(
        std::remove_if(email.begin(), email.end(), [](char c) { return c == '\'' || c == ' '; }),
        email.end());
    std::transform(email.begin(), email.end(), email.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    junta(emails, email);
    junta(enderecos, r[20] + "/" + r[18]);
  }
  EXPECT_TRUE(filial) << "no branch with a letter in its order";
  // The three of group 0 share an address, a telephone and an e-mail.
  EXPECT_GE(partilhados.size(), 3u);
  size_t socios = 0, comoSocia = 0;
  for (const auto& r : d.de("Socios")) {
    // count gives 0 or 1 on a set, so this adds one for each partner row of an alphanumeric
    // company.
    socios += raizes.count(r[0]);
    if (r[3].size() == 14 && temLetra(r[3])) {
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
    formas[r[20] + "/" + r[18]].insert(r[14] + "|" + r[15] + "|" + r[16]);
    // Each k is an area code column with its number in the next one, so the pairs are 21/22, 23/24
    // and 25/26.
    for (int k : {21, 23, 25}) {
      std::string n = r[static_cast<size_t>(k) + 1];
      n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
      if (!n.empty()) {
        // Grouping by number lets the written area codes differ: 11 and 011 for one number give a
        // set of two.
        ddds[n].insert(r[static_cast<size_t>(k)]);
      }
    }
    std::string e = r[27];
    e.erase(std::remove_if(e.begin(), e.end(), [](char c) { return c == '\'' || c == ' '; }),
            e.end());
    std::transform(e.begin(), e.end(), e.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    if (e.find('@') != std::string::npos) {
      // The key is the normalized address and the value the text as it stands in the dump, so each
      // extra spelling enlarges the set.
      emails[e].insert(r[27]);
    }
  }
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
  // The word with \xF3 is split into two literals because a hex escape takes as many hex digits as
  // follow, and the next letter, c, is one.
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
    // Has to be ASSERT, since the next line dereferences the iterator.
    ASSERT_NE(it, t.end()) << c.tipo << " " << c.codigo;
    EXPECT_EQ((*it)[1], c.descricao) << c.tipo << " " << c.codigo;
  }
  EXPECT_EQ(d.de("Municipios").size(), 5571u);  // with the district of Fernando de Noronha
}

TEST(Datas, DayCountsRoundTrip) {
  struct Caso {
    int a, m, d;
    std::string texto;
  };
  const Caso casos[] = {{1970, 1, 1, "19700101"},
                        {2000, 2, 29, "20000229"},
                        {2026, 10, 10, "20261010"},
                        {1999, 12, 31, "19991231"}};
  for (const auto& c : casos) {
    EXPECT_EQ(dataTexto(diasDesde1970(c.a, c.m, c.d)), c.texto);
  }
  // The round trip alone would still pass if both functions were off by the same number of days;
  // this fixes day 0 at 1970-01-01.
  EXPECT_EQ(diasDesde1970(1970, 1, 2), 1);
}

TEST(DigitosCnpj, NumericAndAlphanumericCnpjs) {
  struct Caso {
    std::string doze, digitos;
  };
  // For 000000000001 the first sum is 1 x 2 = 2, and 11 - 2 gives 9. The second is 1 x 3 + 9 x 2 =
  // 21, with remainder 10 by 11, and 11 - 10 gives 1: hence 91. A letter counts as its ASCII code
  // minus 48, so A is 17.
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
      // The ten numbered archives of a kind are appended to one table, so the counts below are
      // totals over all of them.
      auto& v = linhas[tipoDoArquivo(a.nome)];
      v.insert(v.end(), l.registros.begin(), l.registros.end());
    }
    EXPECT_EQ(linhas["Estabelecimentos"].size(), n);
    EXPECT_EQ(linhas["Empresas"].size(), t.empresas) << n;
    EXPECT_EQ(linhas["Socios"].size(), t.socios) << n;
    EXPECT_EQ(linhas["Simples"].size(), t.simples) << n;
    std::set<std::string> raizes;
    for (const auto& r : linhas["Empresas"]) {
      raizes.insert(r[0]);
    }
    // However short the last group is cut, no row may refer to a company that was not written.
    for (const char* tipo : {"Estabelecimentos", "Socios", "Simples"}) {
      for (const auto& r : linhas[tipo]) {
        EXPECT_TRUE(raizes.count(r[0])) << n << " " << tipo << " " << r[0];
      }
    }
  }
}
