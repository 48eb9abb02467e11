/*
 * Generates company, partner and Simples rows from numeric ids, recomputing entities on demand
 * instead of storing them. Random values come from an Rng built from the seed, a domain constant
 * and an id, so a company looked up as a partner gets the same name and CNPJ as in its own row.
 * The constructor fixes the totals, pool sizes and CNPJ permutation, and the const methods then
 * just read them. The order of draws within one Rng shapes the output, so an added draw changes
 * the values drawn after it.
 */
#include "modelo.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "modelo_interno.hpp"
#include "tabelas.hpp"
#include "texto.hpp"

namespace gera_amostra {

namespace {

constexpr std::string_view kSemRepresentante = "***000000**";

// Capital: zero for many, one company at the registry's largest figure.
std::string capital(uint64_t cid, Rng& r) {
  if (cid == 0) {
    return "120000000000,00";
  }
  if (r.chance(3, 20)) {
    return "0,00";
  }
  static constexpr uint64_t kEscalas[] = {1000, 10000, 100000, 1000000, 10000000};
  // Picking the scale first spreads the amounts over orders of magnitude: scale 1000 gives 1 to
  // 9000 reais, scale 10000000 up to 90 million.
  uint64_t reais = 1 + r.ate(kEscalas[r.ate(5)] * 9);
  uint64_t centavos = r.chance(1, 5) ? r.ate(100) : 0;
  return std::to_string(reais) + "," + digitos(centavos, 2);
}

}  // namespace

// Fills from the right, so short values get leading zeros and digits beyond `largura` are dropped
// without an error: digitos(7, 2) is "07", digitos(1234, 3) is "234".
std::string digitos(uint64_t valor, int largura) {
  std::string s(static_cast<size_t>(largura), '0');
  for (int i = largura - 1; i >= 0; --i) {
    s[static_cast<size_t>(i)] = static_cast<char>('0' + valor % 10);
    valor /= 10;
  }
  return s;
}

void linha(std::string& saida, const std::string* campos, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      saida.push_back(';');
    }
    acrescentaCampo(saida, campos[i]);
  }
  saida.push_back('\n');
}

// ---------------------------------------------------------------- dates

int64_t diasDesde1970(int ano, int mes, int dia) {
  // Days from civil (proleptic Gregorian).
  int y = ano - (mes <= 2 ? 1 : 0);
  // Years start in March here, which puts the leap day last; January and February belong to the
  // year before. 1970-01-01 gives era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080
  // - 719468 = 0.
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (mes + (mes > 2 ? -3 : 9)) + 2) / 5 + dia - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(era) * 146097 + doe - 719468;
}

// Undoes diasDesde1970 through the same March-based year: day 0 gives doe 135080, yoe 369, doy 306
// and mp 10, hence day 1, month 1 and, after the January and February correction, "19700101".
std::string dataTexto(int64_t dias) {
  int64_t z = dias + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // The last term keeps day 146096, the leap day that closes an era, in year 399; without it the
  // division would give 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp + (mp < 10 ? 3 : -9);
  y += (m <= 2 ? 1 : 0);
  return digitos(static_cast<uint64_t>(y), 4) + digitos(static_cast<uint64_t>(m), 2) +
         digitos(static_cast<uint64_t>(d), 2);
}

std::string digitosCnpj(const std::string& doze) {
  static constexpr int kPesos[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  std::string s = doze;
  for (int rodada = 0; rodada < 2; ++rodada) {
    int soma = 0;
    size_t n = s.size();  // 12, then 13
    for (size_t i = 0; i < n; ++i) {
      // The offset 13 - n puts weight 2 on the last character in both rounds, so twelve characters
      // start at weight 5 and thirteen at 6. For "000000000001" the sums are 21 in the second
      // round and 2 in the first, the remainders 10 and 2, and the result "91".
      soma += (s[i] - '0') * kPesos[i + 13 - n];
    }
    int resto = soma % 11;
    s.push_back(static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto)));
  }
  return s.substr(12);
}

// ---------------------------------------------------------------- model

Modelo::Modelo(uint64_t estabelecimentos, uint64_t semente, DataReferencia data)
    : n_(estabelecimentos), semente_(semente), data_(data) {
  // Zero would make grupos - 1 wrap around below. The upper limit gives 2250000 groups, so every
  // cid stays under 94500000 and fits the 10^8 possible roots.
  if (n_ == 0 || n_ > kMaxEstabelecimentos) {
    throw std::invalid_argument("número de estabelecimentos fora do intervalo");
  }
  totais_.grupos = (n_ + kEstabelecimentosPorGrupo - 1) / kEstabelecimentosPorGrupo;
  // Every group but the last is full, so two samples give exact totals. With 100 establishments
  // there are two groups of 40 and one of 20: 2 * 42 + 21 = 105 companies. With a single group, g1
  // is 0 and `cheio` adds nothing.
  Grupo cheio = grupo(0);
  Grupo ultimo = grupo(totais_.grupos - 1);
  uint64_t g1 = totais_.grupos - 1;
  totais_.estabelecimentos = n_;
  totais_.empresas = g1 * cheio.empresas + ultimo.empresas;
  totais_.socios = g1 * cheio.socios + ultimo.socios;
  totais_.simples = g1 * cheio.simples + ultimo.simples;

  // CNPJ roots: an affine permutation of 0..10^8-1, so roots are unique and
  // look scattered.
  Rng r(semente_, kDomParametros, 0);
  // The map is a permutation only if the multiplier shares no factor with 10^8, whose prime
  // factors are 2 and 5; otherwise two companies could get the same root.
  do {
    multiplicador_ = 10'000'001 + r.ate(80'000'000);
  } while (multiplicador_ % 2 == 0 || multiplicador_ % 5 == 0);
  deslocamento_ = r.ate(100'000'000);

  // The minimums keep these pools usable in tiny samples, where the divisions would give 0.
  hubs_ = std::max<uint64_t>(4, totais_.socios / 300);
  pessoas_ = std::max<uint64_t>(20, totais_.socios * 3 / 4);
  enderecosComuns_ = std::max<uint64_t>(5, n_ / 40);
  telefonesComuns_ = std::max<uint64_t>(5, n_ / 40);
  emailsComuns_ = std::max<uint64_t>(5, n_ / 40);
  estrangeiras_ = std::max<uint64_t>(4, n_ / 2000);
  diaReferencia_ = diasDesde1970(data_.ano, data_.mes, data_.dia);

  // Runs last because it fills in what alfanumerica() compares against; until then a CNPJ of these
  // two companies could come out all digits. In samples too small for either case the field stays
  // at UINT64_MAX, which matches no company.
  Grupo primeiro = grupo(0);
  if (primeiro.filiais > 1) {
    Filial f[4];
    filiais(primeiro, f);
    alfaFilial_ = f[1].cid;
  }
  if (primeiro.matrizes >= 2) {
    alfaCadeia_ = slotCadeia(0);
  }
}

// Needs g below the number of groups, or n_ - antes would wrap around. Depends on n_ alone, so the
// constructor can call it early. A last group of 20 gets 2 branches, 18 head offices, 21
// companies, 8 partner rows and 16 Simples rows.
Grupo Modelo::grupo(uint64_t g) const {
  Grupo gr;
  gr.indice = g;
  uint64_t antes = g * kEstabelecimentosPorGrupo;
  uint32_t s = kEstabelecimentosPorGrupo;
  if (antes + s > n_) {
    s = static_cast<uint32_t>(n_ - antes);
  }
  gr.estabelecimentos = s;
  gr.filiais = s / 10;
  gr.matrizes = s - gr.filiais;
  gr.empresas = gr.matrizes + (s * 15 + 50) / 100;
  gr.socios = (s * 4 + 5) / 10;
  gr.simples = std::min<uint32_t>(gr.empresas, (s * 8 + 5) / 10);
  return gr;
}

bool Modelo::alfanumerica(uint64_t cid) const {
  uint64_t slot = cid % kEmpresasPorGrupo;
  return ((cid / kEmpresasPorGrupo) % 4 == 0 && (slot == 6 || slot == 9 || slot == 12)) ||
         cid == alfaFilial_ || cid == alfaCadeia_;
}

std::string Modelo::cnpjBasico(uint64_t cid) const {
  std::string raiz = digitos((cid * multiplicador_ + deslocamento_) % 100'000'000, 8);
  if (alfanumerica(cid)) {
    // Three digits become the letters A-J: still unique, never all digits.
    for (size_t i = 2; i < 5; ++i) {
      // Each digit maps to its own letter, so root "12345678" becomes "12DEF678".
      raiz[i] = static_cast<char>('A' + (raiz[i] - '0'));
    }
  }
  return raiz;
}

std::string Modelo::cnpjMatriz(uint64_t cid) const {
  std::string doze = cnpjBasico(cid) + "0001";
  return doze + digitosCnpj(doze);
}

Modelo::Pessoa Modelo::pessoa(uint64_t pid) const {
  const Tabelas& t = tabelas();
  Rng r(semente_, kDomPessoa, pid);
  Pessoa p;
  // The six digits run from 1 to 999998, so a person's CPF never equals kSemRepresentante, which
  // pessoaSocia compares against to see whether a representative is set.
  p.cpf = "***" + digitos(1 + r.ate(999'998), 6) + "**";
  p.nome = r.de(t.prenomes);
  if (r.chance(1, 4)) {
    p.nome += " " + r.de(t.prenomes);
  }
  p.nome += " " + r.de(t.sobrenomes);
  p.nome += " " + r.de(t.sobrenomes);
  static constexpr std::array<unsigned, 9> kFaixas = {3, 4, 12, 20, 20, 16, 12, 8, 5};
  p.faixa = 1 + static_cast<int>(pesado(r, kFaixas));
  return p;
}

// Partner rows draw persons from a small pool of "hubs" (partners of many
// companies) and a large pool of everybody else.
uint64_t Modelo::escolhePessoa(uint64_t chave) const {
  Rng r(semente_, kDomSocio, chave ^ 0x5A5A5A5Aull);
  if (r.chance(1, 6)) {
    return r.ate(hubs_);
  }
  // Ids start after the hubs, so the pools don't overlap: with 40 partner rows, hubs are 0 to 3
  // and the others 4 to 33.
  return hubs_ + r.ate(pessoas_);
}

Modelo::Perfil Modelo::perfil(uint64_t cid) const {
  const Tabelas& t = tabelas();
  Rng r(semente_, kDomEmpresa, cid);
  uint64_t g = cid / kEmpresasPorGrupo;
  uint64_t slot = cid % kEmpresasPorGrupo;
  // The position drawn from these weights also indexes kNaturezas and kQualificacao in empresa()
  // and selects the case in razao(), so all four must keep the same order.
  static constexpr std::array<unsigned, 12> kPesos = {35, 38, 4, 3, 1, 3, 6, 3, 1, 1, 2, 1};
  Perfil p;
  p.atividade = r.ate(t.atividades.size());
  p.tipo = pesado(r, kPesos);
  p.aspas = (slot == 2 && g % 3 == 0);
  if (cid == 0) {
    p.tipo = 4;  // the largest company of the dump is an open corporation
  }
  // Forced after the draws, so the type matches the "LTDA" name that empresa() builds for these
  // companies.
  if (p.aspas) {
    p.tipo = 1;
  }
  return p;
}

Modelo::Empresa Modelo::empresa(uint64_t cid) const {
  const Tabelas& t = tabelas();
  Perfil p = perfil(cid);
  // Bit 62 is never set in a cid, so this stream is separate from the one in perfil(), which
  // simples() can call alone and still get the same type.
  Rng r(semente_, kDomEmpresa, cid ^ (1ull << 62));
  Empresa e;
  e.atividade = p.atividade;
  e.aspas = p.aspas;
  size_t tipo = p.tipo;
  const std::string& frase = t.atividades[e.atividade].frase;
  const std::string& fantasia = r.de(t.fantasias);

  static constexpr std::array<std::string_view, 12> kNaturezas = {"2135", "2062", "2305", "2054",
                                                                  "2046", "2240", "3999", "3085",
                                                                  "2143", "1031", "3220", "2011"};
  static constexpr std::array<std::string_view, 12> kQualificacao = {
      "50", "49", "65", "10", "16", "49", "16", "19", "16", "05", "16", "05"};
  e.natureza = std::string(kNaturezas[tipo]);
  e.qualificacao = std::string(kQualificacao[tipo]);
  razao(cid, tipo, frase, fantasia, r, e);
  // Replaces the name only after razao() has made its draws, so capital and size don't depend on
  // this case.
  if (e.aspas) {
    e.razao = "\"" + fantasia + "\" BAR E " + frase + " LTDA";
  }

  e.capital = capital(cid, r);
  static constexpr std::array<unsigned, 4> kPortes = {5, 60, 15, 20};
  static constexpr std::array<std::string_view, 4> kPorteCodigo = {"00", "01", "03", "05"};
  e.porte = tipo == 0 ? "01" : std::string(kPorteCodigo[pesado(r, kPortes)]);
  return e;
}

// The name of a company of legal nature `tipo`; a municipality's and the
// Union's companies also get their federative entity.
void Modelo::razao(uint64_t cid, size_t tipo, const std::string& frase, const std::string& fantasia,
                   Rng& r, Empresa& e) const {
  const Tabelas& t = tabelas();
  // Drawn for every type, even those that don't use it, so changing which cases use it leaves the
  // later draws in place.
  std::string sobrenome = r.de(t.sobrenomes);
  switch (tipo) {
    case 0: {
      Pessoa titular = pessoa(r.proximo());
      if (r.chance(7, 10)) {
        std::string b = cnpjBasico(cid);
        // Formats the root as in "12.345.678 NAME"; it has to be the same root that the company's
        // own row carries.
        e.razao = b.substr(0, 2) + "." + b.substr(2, 3) + "." + b.substr(5, 3) + " " + titular.nome;
      } else {
        e.razao = titular.nome;
      }
      break;
    }
    case 1:
      e.razao = r.chance(1, 3) ? sobrenome + " & " + r.de(t.sobrenomes) + " " + frase + " LTDA"
                               : fantasia + " " + frase + " LTDA";
      break;
    case 2:
      e.razao = fantasia + " " + frase + " EIRELI";
      break;
    case 3:
      e.razao = fantasia + " " + frase + (r.chance(1, 2) ? " S.A." : " S/A");
      break;
    case 4:
      e.razao = fantasia + " " + frase + " S.A.";
      break;
    case 5:
      e.razao = frase + " " + sobrenome + " SOCIEDADE SIMPLES LTDA";
      break;
    case 6:
      // Accented literals need the conversion because the output is latin-1; plain ASCII ones have
      // the same bytes in both encodings.
      e.razao = r.chance(1, 2) ? paraLatin1("ASSOCIAÇÃO DOS MORADORES DO BAIRRO ") + r.de(t.bairros)
                               : "ASSOCIACAO DE PAIS E AMIGOS " + fantasia;
      break;
    case 7:
      e.razao = paraLatin1("CONDOMÍNIO EDIFÍCIO ") + fantasia;
      break;
    case 8:
      e.razao = "COOPERATIVA " + frase + " " + fantasia;
      break;
    case 9: {
      const Municipio& m = t.municipios[r.ate(t.municipios.size())];
      e.razao = "MUNICIPIO DE " + m.nome;
      e.ente = m.nome + " - " + m.uf;
      break;
    }
    case 10:
      e.razao = paraLatin1("IGREJA EVANGÉLICA ") + fantasia;
      break;
    default:
      e.razao = "EMPRESA MUNICIPAL DE " + frase + " " + fantasia;
      e.ente = paraLatin1("UNIÃO");
      break;
  }
}

uint64_t Modelo::empresas(uint64_t g, std::string& saida) const {
  Grupo gr = grupo(g);
  for (uint32_t s = 0; s < gr.empresas; ++s) {
    // The stride is 42 even when the last group is smaller, so cids of different groups never
    // meet.
    uint64_t cid = g * kEmpresasPorGrupo + s;
    Empresa e = empresa(cid);
    std::string c[7] = {cnpjBasico(cid), e.razao, e.natureza, e.qualificacao,
                        e.capital,       e.porte, e.ente};
    linha(saida, c, 7);
  }
  return gr.empresas;
}

// The representative of partner row `sid` and its qualification.
void Modelo::representante(uint64_t sid, std::string_view qual, std::string (&c)[11]) const {
  // Odd keys pick representatives and the even key sid * 2 picks the partner, which gives the two
  // persons of a row separate draws.
  Pessoa rep = pessoa(escolhePessoa(sid * 2 + 1));
  c[7] = rep.cpf;
  c[8] = rep.nome;
  c[9] = std::string(qual);
}

// A foreign company: no CNPJ, a country, and a local attorney.
void Modelo::socioEstrangeiro(uint64_t g, uint64_t sid, std::string (&c)[11]) const {
  const Tabelas& t = tabelas();
  uint64_t fid = Rng(semente_, kDomSocio, sid ^ 0xF0F0ull).ate(estrangeiras_);
  // Keyed by the foreign company rather than the row, so its name and country repeat wherever it
  // is a partner. The high bits keep the key clear of the sids used in this domain.
  Rng rf(semente_, kDomSocio, 0xFEull << 48 | fid);
  c[1] = "3";
  c[2] = rf.de(t.estrangeiras);
  c[3] = "";
  c[4] = "37";
  c[6] = rf.de(t.paisesExterior);
  representante(sid, "17", c);
  if (g % 8 == 6) {
    c[8] = "";  // a representative without a name
  }
}

// A person as partner, with the registry's odd cases: minors and their
// representatives, codes without a description or a row, a company without
// a head office (`slot`), a person without a name.
void Modelo::pessoaSocia(const Grupo& gr, uint32_t k, uint64_t sid, Rng& r, uint32_t& slot,
                         std::string (&c)[11]) const {
  uint64_t g = gr.indice;
  Pessoa p = pessoa(escolhePessoa(sid * 2));
  c[1] = "2";
  c[2] = p.nome;
  c[3] = p.cpf;
  // Repeated codes act as weights: "49" has 4 chances in 13 and "22" has 3.
  static const std::vector<std::string> kQuals = {"49", "49", "49", "49", "22", "22", "22",
                                                  "05", "28", "10", "16", "54", "65"};
  c[4] = r.de(kQuals);
  c[10] = std::to_string(p.faixa);
  if (p.faixa == 1) {
    c[4] = "30";
    static const std::vector<std::string> kQualsRep = {"14", "15", "09", "35"};
    representante(sid, r.de(kQualsRep), c);
  }
  // Ensures a minor with a representative in every third group that has at least four partner
  // rows, and skips rows where the age band already produced one.
  if (k == 3 && g % 3 == 0 && c[7] == kSemRepresentante) {
    c[4] = "30";
    c[10] = "1";
    representante(sid, "14", c);
  }
  if (k == 14 && g % 4 == 1) {
    c[4] = "36";  // code whose description is empty
  }
  if (k == 14 && g % 4 == 3) {
    c[4] = "27";  // code missing from the table
  }
  // Row 15 exists only in groups of 39 or more establishments. Slots from gr.matrizes upward are
  // the companies without a head office, and the last condition checks that there is one.
  if (k == 15 && g % 8 == 0 && gr.empresas > gr.matrizes) {
    slot = gr.matrizes;  // a company without a head office
  }
  if (k == 15 && g % 8 == 4) {
    c[2] = "";  // a person without a name, with a representative
    if (c[7] == kSemRepresentante) {
      representante(sid, "09", c);
    }
  }
}

// The company `alvo` as partner.
void Modelo::empresaSocia(uint64_t sid, uint64_t alvo, Rng& r, std::string (&c)[11]) const {
  // Recomputed from the cid, so the name and CNPJ written here agree with the partner company's
  // own row.
  Empresa e = empresa(alvo);
  c[1] = "1";
  c[2] = e.razao;
  c[3] = cnpjMatriz(alvo);
  c[4] = r.chance(7, 10) ? "22" : "48";
  if (r.chance(7, 10)) {
    representante(sid, "05", c);
  }
}

uint64_t Modelo::socios(uint64_t g, std::string& saida) const {
  Grupo gr = grupo(g);
  Rng rg(semente_, kDomGrupo, g * 4 + 3);
  uint32_t cadeia = slotCadeia(g);
  uint32_t anterior = 0;
  std::string previa[11];
  for (uint32_t k = 0; k < gr.socios; ++k) {
    // A group has at most 16 partner rows, so sids are unique across groups.
    uint64_t sid = g * 16 + k;
    Rng r(semente_, kDomSocio, sid);
    // From the fifth row on, about half the rows stay with the previous row's company, which gives
    // some companies several partners. The branches below may still replace the slot.
    uint32_t slot = k > 3 && r.chance(1, 2) ? anterior : static_cast<uint32_t>(r.ate(gr.matrizes));
    std::string c[11] = {{}, {},
                         {}, {},
                         {}, dataTexto(diaReferencia_ - static_cast<int64_t>(r.ate(12000))),
                         {}, std::string(kSemRepresentante),
                         {}, "00",
                         "0"};

    if (k == 0 && g % 2 == 0) {
      socioEstrangeiro(g, sid, c);
    } else if (k == 1 && g % 6 != 0 && g > 0) {
      slot = cadeia;
      // Links the chain company of this group to that of the group before. Multiples of 6 get no
      // link, so groups 0 to 5 form one chain and group 6 starts the next.
      empresaSocia(sid, (g - 1) * kEmpresasPorGrupo + slotCadeia(g - 1), r, c);
    } else if (k == 2 && g % 8 == 2) {
      // A partner company that is in the companies file but has no
      // establishment at all: its CNPJ is the head office it would have.
      Grupo alvo = grupo(g - 1);
      // Group g - 1 is always full here, so the slot is min(37, 41) = 37, past the 36 head
      // offices.
      empresaSocia(
          sid, (g - 1) * kEmpresasPorGrupo + std::min(alvo.matrizes + 1, alvo.empresas - 1), r, c);
    } else if (k == 5 && (g % 5 == 1 || g % 5 == 2)) {
      // The same person twice in one company: with the same qualification,
      // or with another one.
      std::copy(std::begin(previa), std::end(previa), std::begin(c));
      slot = anterior;
      if (g % 5 == 2) {
        c[4] = c[4] == "49" ? "05" : "49";
      }
    } else if (k == 2 && g % 2 == 1) {
      // Picks one of up to 50 earlier groups: g = 7 gives 0 to 6, g = 101 gives 51 to 100. Company
      // partners always come from a lower group, so ownership can't form a cycle.
      uint64_t alvoG = g - 1 - rg.ate(std::min<uint64_t>(g, 50));
      uint32_t alvoSlot = static_cast<uint32_t>(rg.ate(grupo(alvoG).matrizes));
      empresaSocia(sid, alvoG * kEmpresasPorGrupo + alvoSlot, r, c);
    } else {
      pessoaSocia(gr, k, sid, r, slot, c);
    }
    anterior = slot;
    // Set after the branches because they may change `slot`; `anterior` and `previa` then carry
    // the final row to the next one.
    c[0] = cnpjBasico(g * kEmpresasPorGrupo + slot);
    linha(saida, c, 11);
    std::copy(std::begin(c), std::end(c), std::begin(previa));
  }
  return gr.socios;
}

uint64_t Modelo::simples(uint64_t g, std::string& saida) const {
  Grupo gr = grupo(g);
  for (uint32_t s = 0; s < gr.simples; ++s) {
    uint64_t cid = g * kEmpresasPorGrupo + s;
    Rng r(semente_, kDomSimples, cid);
    // Taken from the same perfil() that empresa() uses, so only companies whose row has nature
    // "2135" can be marked 'S' in c[4].
    bool individual = perfil(cid).tipo == 0;  // "2135", Empresário (Individual)
    std::string c[7];
    c[0] = cnpjBasico(cid);
    // Draws one period: an active option has a start and a zero end date, while an inactive one
    // has either two zero dates or a period that has ended. The reference date must be later than
    // 2007-07-01, since the difference is cast to unsigned.
    auto periodo = [&](bool opcao, std::string& ini, std::string& fim) {
      int64_t d0 = diasDesde1970(2007, 7, 1) + static_cast<int64_t>(r.ate(static_cast<uint64_t>(
                                                   diaReferencia_ - diasDesde1970(2007, 7, 1))));
      if (opcao) {
        ini = dataTexto(d0);
        fim = "00000000";
      } else if (r.chance(1, 2)) {
        ini = "00000000";
        fim = "00000000";
      } else {
        ini = dataTexto(d0);
        // The + 1 lets the period end on the reference date itself but never after it.
        fim = dataTexto(
            d0 + static_cast<int64_t>(r.ate(static_cast<uint64_t>(diaReferencia_ - d0 + 1))));
      }
    };
    bool opcao = r.chance(11, 20);
    c[1].assign(1, opcao ? 'S' : 'N');
    periodo(opcao, c[2], c[3]);
    bool mei = individual && r.chance(3, 5);
    c[4].assign(1, mei ? 'S' : 'N');
    periodo(mei, c[5], c[6]);
    linha(saida, c, 7);
  }
  return gr.simples;
}

}  // namespace gera_amostra
