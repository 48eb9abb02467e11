/*
 * Fills a new SQLite file with made-up companies, branches, partners and contacts, drawn from one
 * random generator seeded by the caller. The tables come first, then the lookup rows, then one
 * loop that writes an establishment per turn and, for a head office, its company and partners too.
 * Pools of earlier addresses, phones, e-mails and people are drawn on again at set rates, which
 * gives unrelated companies contacts in common. Since everything takes from the same generator,
 * one draw more or less changes all the data that follows it.
 */
#include "base_sintetica.hpp"

#include <array>
#include <random>
#include <vector>

#include "bases/esquema.hpp"
#include "comum/sqlite_db.hpp"

namespace base_sintetica {

namespace {

// The benchmark's searches look for words of this list, such as SILVA, PADARIA and LIMA; without
// them those searches would find little or nothing in a synthetic base. The accented words bring
// non-ASCII text into names and addresses.
const std::vector<std::string> kPalavras = {
    "SAO",           "JOSE",     "MARIA",     "JOAO",      "SANTA",       "BRASIL",
    "COMERCIO",      "SERVICOS", "PAULO",     "FLORES",    "CENTRAL",     "NOVA",
    "BOA",           "VISTA",    "ESPERANÇA", "AÇAÍ",      "CONSTRUÇÕES", "ANTÔNIO",
    "PEREIRA",       "SILVA",    "SOUZA",     "OLIVEIRA",  "LIMA",        "COSTA",
    "RIBEIRO",       "ALMEIDA",  "CARVALHO",  "INDÚSTRIA", "TRANSPORTES", "ALIMENTOS",
    "DISTRIBUIDORA", "MERCADO",  "PADARIA",   "FARMÁCIA",  "AUTO",        "PEÇAS"};
// Short and long forms of one street type stand side by side (R and RUA, AV and AVENIDA).
const std::vector<std::string> kTipos = {"R",   "RUA",     "AV", "AVENIDA", "TV",
                                         "ROD", "ESTRADA", "PC", "AL",      "Q"};
// Three of the twelve are empty, so about a quarter of the new addresses have no complement.
const std::vector<std::string> kComplementos = {"",        "",       "",        "APTO 12",
                                                "SALA 3",  "LOJA 2", "BLOCO A", "QD 5 LT 7",
                                                "ANDAR 2", "CASA 1", "KM 12,5", "FUNDOS"};
const std::vector<std::string> kUfs = {"SP", "RJ", "MG", "RS", "PR", "BA",
                                       "SC", "GO", "PE", "CE", "PA", "DF"};
// The same six codes that gera inserts into qualificacao_socio; a code added here needs its row
// there.
const std::array<const char*, 6> kQualificacoes = {"05", "10", "16", "22", "49", "65"};

std::string digitos(std::mt19937_64& r, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s.push_back(static_cast<char>('0' + r() % 10));
  }
  return s;
}

std::string palavras(std::mt19937_64& r, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += (i ? " " : "") + kPalavras[r() % kPalavras.size()];
  }
  return s;
}

struct Endereco {
  std::string logradouro, numero, complemento, uf, municipio;
};

}  // namespace

void gera(const std::string& caminho, int64_t estabelecimentos, uint64_t semente) {
  std::mt19937_64 r(semente);
  sqlite::Db db(caminho);
  // Without a journal there is no rollback: a run that fails midway leaves a file to be thrown
  // away. The negative cache size is in KiB, here 256 MiB.
  db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144;");
  // The tables of cnpj.sql now, their indexes once the rows are in.
  const esquema::Esquema& registro = esquema::cnpj();
  for (const esquema::Objeto& o : registro.objetos()) {
    if (o.tipo == "table") {
      db.exec(o.sql);
    }
  }

  sqlite::Transacao transacao(db);
  // Codes are padded to four digits, 7 becoming "0007". The addresses below draw from the same 1
  // to 5570, so each one finds its row here.
  for (int m = 1; m <= 5570; ++m) {
    std::string cod = std::to_string(m);
    db.run("INSERT INTO municipio VALUES (?, ?)",
           std::string(4 - std::min<size_t>(4, cod.size()), '0') + cod, "MUNICÍPIO " + cod);
  }
  for (int p = 1; p <= 250; ++p) {
    db.run("INSERT INTO pais VALUES (?, ?)", std::to_string(p), "PAÍS " + std::to_string(p));
  }
  db.run(
      "INSERT INTO qualificacao_socio VALUES ('05', 'Administrador'), ('10', 'Diretor'), "
      "('16', 'Presidente'), ('22', 'Sócio'), ('49', 'Sócio-Administrador'), ('65', NULL)");

  sqlite::Stmt empresa =
      db.prepare("INSERT INTO empresas VALUES (?, ?, '2062', '49', '01', '', ?)");
  sqlite::Stmt estab = db.prepare(
      "INSERT INTO estabelecimento VALUES (?, ?, ?, ?, ?, ?, '20200101', '00', ?, ?, '20100101', "
      "'4711302', '', "
      "'RUA', ?, ?, ?, 'CENTRO', '01001000', ?, ?, ?, ?, ?, ?, ?, ?, ?, '', '', ?)");
  sqlite::Stmt socio =
      db.prepare("INSERT INTO socios VALUES (?, ?, '2', ?, ?, ?, '20150101', '', ?, ?, ?, '4')");

  // Values already used, kept for later rows to share. Each pool stops at 200000 entries, which
  // bounds the memory of a large run.
  std::vector<Endereco> enderecos;
  std::vector<std::string> telefones, emails, pessoas;
  std::vector<std::string> raizes;
  // Raised before use, so the first company is 10000001. Eight digits here, four of order and two
  // more make the 14 of a CNPJ.
  int64_t raiz = 10000000;
  int ordem = 1;
  std::string matriz;
  for (int64_t i = 0; i < estabelecimentos; ++i) {
    // The first row has no head office before it and must be one. Later, about 12% are branches of
    // the latest head office: they keep its raiz and take the next order, 0002 after 0001.
    bool filial = !matriz.empty() && r() % 100 < 12;
    if (!filial) {
      ++raiz;
      ordem = 1;
    } else {
      ++ordem;
    }
    std::string basico = std::to_string(raiz);
    std::string ord = std::to_string(ordem);
    ord = std::string(4 - ord.size(), '0') + ord;
    std::string dv = digitos(r, 2);
    std::string cnpj = basico + ord + dv;

    Endereco e;
    // Branches repeat a known address more often than head offices, 40% against 15%.
    if (!enderecos.empty() && r() % 100 < (filial ? 40 : 15)) {
      e = enderecos[r() % enderecos.size()];
    } else {
      e.logradouro = kTipos[r() % kTipos.size()] + " " + palavras(r, 1 + static_cast<int>(r() % 3));
      e.numero = r() % 100 < 6 ? "S/N" : std::to_string(1 + r() % 3000);
      e.complemento = kComplementos[r() % kComplementos.size()];
      e.uf = r() % 100 == 0 ? "EX" : kUfs[r() % kUfs.size()];
      std::string m = std::to_string(1 + r() % 5570);
      e.municipio = std::string(4 - m.size(), '0') + m;
      // Once full, this pool replaces a random entry, so recent addresses still get in; the phone
      // and e-mail pools just stop growing.
      if (enderecos.size() < 200000) {
        enderecos.push_back(e);
      } else {
        enderecos[r() % enderecos.size()] = e;
      }
    }
    // Area code and number are stored joined and split again after two characters, which holds
    // because the code is drawn from 11 to 99.
    auto telefone = [&]() -> std::array<std::string, 2> {
      if (!telefones.empty() && r() % 100 < 20) {
        const std::string& t = telefones[r() % telefones.size()];
        return {t.substr(0, 2), t.substr(2)};
      }
      std::string ddd = std::to_string(11 + r() % 89);
      std::string numero = digitos(r, 8);
      if (r() % 2) {
        numero.insert(numero.begin(), '9');
      }
      if (telefones.size() < 200000) {
        telefones.push_back(ddd + numero);
      }
      return {ddd, numero};
    };
    std::array<std::string, 2> t1 = telefone();
    std::array<std::string, 2> t2 =
        r() % 100 < 30 ? telefone() : std::array<std::string, 2>{"", ""};
    std::array<std::string, 2> fax =
        r() % 100 < 10 ? telefone() : std::array<std::string, 2>{"", ""};
    std::string email;
    if (r() % 100 < 45) {
      if (!emails.empty() && r() % 100 < 15) {
        email = emails[r() % emails.size()];
      } else {
        email = "Contato" + digitos(r, 6) + "@Empresa.com.br";
        // Stored before the quotes below are added, so a reused address gets its own chance of
        // being quoted.
        if (emails.size() < 200000) {
          emails.push_back(email);
        }
      }
      if (r() % 10 == 0) {
        email = "'" + email + "'";
      }
    }
    static const char* kSituacoes[] = {"02", "02", "02", "08", "08", "04"};
    estab.reset();
    // The values follow the order of the 21 placeholders in the INSERT. Country codes go up to 300
    // while pais stops at 250, so some foreign rows have no country name to join.
    estab.binds(basico, ord, dv, filial ? "2" : "1", r() % 2 ? palavras(r, 2) : std::string(),
                kSituacoes[r() % 6], e.uf == "EX" ? "MIAMI" : "",
                e.uf == "EX" ? std::to_string(1 + r() % 300) : "", e.logradouro, e.numero,
                e.complemento, e.uf, e.municipio, t1[0], t1[1], t2[0], t2[1], fax[0], fax[1], email,
                cnpj);
    estab.run();

    // Companies and partners are written once per raiz, with the head office.
    if (filial) {
      continue;
    }
    matriz = cnpj;
    raizes.push_back(cnpj);
    empresa.reset();
    empresa.binds(basico, palavras(r, 3) + " LTDA", static_cast<double>(r() % 1000000));
    empresa.run();
    int nSocios = static_cast<int>(r() % 3);
    for (int s = 0; s < nSocios; ++s) {
      int tipo = static_cast<int>(r() % 100);
      std::string nome, doc;
      if (tipo < 70) {
        // A person is stored as an 11-character masked document followed by the name, as in
        // "***123456**MARIA LIMA COSTA", hence the cut at 11.
        if (!pessoas.empty() && r() % 100 < 20) {
          std::string p = pessoas[r() % pessoas.size()];
          doc = p.substr(0, 11);
          nome = p.substr(11);
        } else {
          doc = "***" + digitos(r, 6) + "**";
          nome = palavras(r, 3);
          if (pessoas.size() < 200000) {
            pessoas.push_back(doc + nome);
          }
        }
      } else if (tipo < 95 && raizes.size() > 1) {
        doc = raizes[r() % raizes.size()];
        nome = palavras(r, 2) + " SA";
      } else {
        nome = palavras(r, 2) + " INC";
      }
      bool comRepresentante = r() % 100 < 10;
      socio.reset();
      socio.binds(cnpj, basico, nome, doc, kQualificacoes[r() % kQualificacoes.size()],
                  comRepresentante ? "***" + digitos(r, 6) + "**" : "***000000**",
                  comRepresentante ? palavras(r, 3) : "", comRepresentante ? "05" : "00");
      socio.run();
    }
  }
  // Counted inside the open transaction, which sees its own uncommitted rows.
  int64_t n = db.inteiroUnico("SELECT count(*) FROM estabelecimento");
  db.run("INSERT INTO _referencia VALUES ('CNPJ', '01/01/2026'), ('cnpj_qtde', ?)",
         std::to_string(n));
  transacao.commit();
  for (const esquema::Objeto& o : registro.objetos()) {
    if (o.tipo == "index") {
      db.exec(o.sql);
    }
  }
}

}  // namespace base_sintetica
