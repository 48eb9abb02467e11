#include "modelo.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "comum/texto.hpp"
#include "tabelas.hpp"
#include "texto.hpp"

namespace gera_amostra {

namespace {

// Domains of the per-entity random streams.
enum Dominio : uint64_t {
  kDomParametros = 1,
  kDomEmpresa,
  kDomEstabelecimento,
  kDomSocio,
  kDomPessoa,
  kDomEndereco,
  kDomTelefone,
  kDomEmail,
  kDomSimples,
  kDomGrupo,
};

uint64_t mistura(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A small counter-based stream: the same (seed, domain, id) always gives the
// same numbers, whichever thread or archive asks.
class Rng {
 public:
  Rng(uint64_t semente, uint64_t dominio, uint64_t id)
      : estado_(mistura(mistura(semente ^ (dominio << 56)) ^ id)) {}
  uint64_t proximo() {
    estado_ += 0x9E3779B97F4A7C15ull;
    return mistura(estado_);
  }
  // Uniform in [0, n); n > 0.
  uint64_t ate(uint64_t n) { return proximo() % n; }
  // True with probability num/den.
  bool chance(uint64_t num, uint64_t den) { return ate(den) < num; }
  template <typename T>
  const T& de(const std::vector<T>& v) {
    return v[ate(v.size())];
  }

 private:
  uint64_t estado_;
};

// Picks an index by integer weights.
template <size_t N>
size_t pesado(Rng& r, const std::array<unsigned, N>& pesos) {
  unsigned total = 0;
  for (unsigned p : pesos) {
    total += p;
  }
  auto x = static_cast<unsigned>(r.ate(total));
  for (size_t i = 0; i < N; ++i) {
    if (x < pesos[i]) {
      return i;
    }
    x -= pesos[i];
  }
  return N - 1;
}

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

// Latin-1 lower case (the registry has a few rows typed that way).
std::string minuscula(std::string s) {
  for (char& c : s) {
    auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) {
      c = static_cast<char>(u + 0x20);
    }
  }
  return s;
}

// "Rua das flores": first letter of each word upper, the rest lower.
std::string capitaliza(const std::string& s) {
  std::string m = minuscula(s);
  bool inicio = true;
  for (size_t i = 0; i < m.size(); ++i) {
    auto u = static_cast<unsigned char>(m[i]);
    if (inicio && ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))) {
      m[i] = static_cast<char>(u - 0x20);
    }
    inicio = (m[i] == ' ');
  }
  return m;
}

// Letters and digits of a latin-1 text, lower case, accents dropped: the
// user part of a made-up e-mail address.
std::string apelido(std::string_view s) {
  static constexpr std::string_view kBase =
      "aaaaaaaceeeeiiiidnooooo*ouuuuyts"   // 0xC0-0xDF
      "aaaaaaaceeeeiiiidnooooo/ouuuuyty";  // 0xE0-0xFF
  std::string r;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z')) {
      r.push_back(c);
    } else if (u >= 'A' && u <= 'Z') {
      r.push_back(static_cast<char>(u - 'A' + 'a'));
    } else if (u >= 0xC0) {
      char b = kBase[u - 0xC0];
      if (b >= 'a' && b <= 'z') {
        r.push_back(b);
      }
    }
  }
  return r;
}

std::string cep(Rng& r, const Municipio& m) {
  auto prefixo =
      static_cast<uint64_t>(m.cepMin) + r.ate(static_cast<uint64_t>(m.cepMax - m.cepMin + 1));
  return digitos(prefixo, 3) + digitos(r.ate(100'000), 5);
}

constexpr std::string_view kSemRepresentante = "***000000**";

}  // namespace

// ---------------------------------------------------------------- dates

int64_t diasDesde1970(int ano, int mes, int dia) {
  // Days from civil (proleptic Gregorian).
  int y = ano - (mes <= 2 ? 1 : 0);
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (mes + (mes > 2 ? -3 : 9)) + 2) / 5 + dia - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(era) * 146097 + doe - 719468;
}

std::string dataTexto(int64_t dias) {
  int64_t z = dias + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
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
      soma += (s[i] - '0') * kPesos[i + 13 - n];
    }
    int resto = soma % 11;
    s.push_back(static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto)));
  }
  return s.substr(12);
}

// ---------------------------------------------------------------- model

struct Modelo::Empresa {
  std::string razao, natureza, qualificacao, capital, porte, ente;
  size_t atividade = 0;
  bool aspas = false;  // the company whose names carry a quote character
};

struct Modelo::Pessoa {
  std::string cpf;  // masked, "***NNNNNN**"
  std::string nome;
  int faixa = 0;
};

struct Modelo::Filial {
  uint64_t cid = 0;
  uint32_t ordem = 0;
};

Modelo::Modelo(uint64_t estabelecimentos, uint64_t semente, DataReferencia data)
    : n_(estabelecimentos), semente_(semente), data_(data) {
  if (n_ == 0 || n_ > kMaxEstabelecimentos) {
    throw std::invalid_argument("número de estabelecimentos fora do intervalo");
  }
  totais_.grupos = (n_ + kEstabelecimentosPorGrupo - 1) / kEstabelecimentosPorGrupo;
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
  do {
    multiplicador_ = 10'000'001 + r.ate(80'000'000);
  } while (multiplicador_ % 2 == 0 || multiplicador_ % 5 == 0);
  deslocamento_ = r.ate(100'000'000);

  hubs_ = std::max<uint64_t>(4, totais_.socios / 300);
  pessoas_ = std::max<uint64_t>(20, totais_.socios * 3 / 4);
  enderecosComuns_ = std::max<uint64_t>(5, n_ / 40);
  telefonesComuns_ = std::max<uint64_t>(5, n_ / 40);
  emailsComuns_ = std::max<uint64_t>(5, n_ / 40);
  estrangeiras_ = std::max<uint64_t>(4, n_ / 2000);
  diaReferencia_ = diasDesde1970(data_.ano, data_.mes, data_.dia);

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
  return hubs_ + r.ate(pessoas_);
}

Modelo::Perfil Modelo::perfil(uint64_t cid) const {
  const Tabelas& t = tabelas();
  Rng r(semente_, kDomEmpresa, cid);
  uint64_t g = cid / kEmpresasPorGrupo;
  uint64_t slot = cid % kEmpresasPorGrupo;
  static constexpr std::array<unsigned, 12> kPesos = {35, 38, 4, 3, 1, 3, 6, 3, 1, 1, 2, 1};
  Perfil p;
  p.atividade = r.ate(t.atividades.size());
  p.tipo = pesado(r, kPesos);
  p.aspas = (slot == 2 && g % 3 == 0);
  if (cid == 0) {
    p.tipo = 4;  // the largest company of the dump is an open corporation
  }
  if (p.aspas) {
    p.tipo = 1;
  }
  return p;
}

Modelo::Empresa Modelo::empresa(uint64_t cid) const {
  const Tabelas& t = tabelas();
  Perfil p = perfil(cid);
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
  std::string sobrenome = r.de(t.sobrenomes);
  switch (tipo) {
    case 0: {
      Pessoa titular = pessoa(r.proximo());
      if (r.chance(7, 10)) {
        std::string b = cnpjBasico(cid);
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
  if (e.aspas) {
    e.razao = "\"" + fantasia + "\" BAR E " + frase + " LTDA";
  }

  // Capital: zero for many, one company at the registry's largest figure.
  if (cid == 0) {
    e.capital = "120000000000,00";
  } else if (r.chance(3, 20)) {
    e.capital = "0,00";
  } else {
    static constexpr uint64_t kEscalas[] = {1000, 10000, 100000, 1000000, 10000000};
    uint64_t reais = 1 + r.ate(kEscalas[r.ate(5)] * 9);
    uint64_t centavos = r.chance(1, 5) ? r.ate(100) : 0;
    e.capital = std::to_string(reais) + "," + digitos(centavos, 2);
  }
  static constexpr std::array<unsigned, 4> kPortes = {5, 60, 15, 20};
  static constexpr std::array<std::string_view, 4> kPorteCodigo = {"00", "01", "03", "05"};
  e.porte = tipo == 0 ? "01" : std::string(kPorteCodigo[pesado(r, kPortes)]);
  return e;
}

uint64_t Modelo::empresas(uint64_t g, std::string& saida) const {
  Grupo gr = grupo(g);
  for (uint32_t s = 0; s < gr.empresas; ++s) {
    uint64_t cid = g * kEmpresasPorGrupo + s;
    Empresa e = empresa(cid);
    std::string c[7] = {cnpjBasico(cid), e.razao, e.natureza, e.qualificacao,
                        e.capital,       e.porte, e.ente};
    linha(saida, c, 7);
  }
  return gr.empresas;
}

// The company of group g whose partner is the company of the same slot in
// group g-1: chains of holdings six companies long.
uint32_t Modelo::slotCadeia(uint64_t g) const {
  Grupo gr = grupo(g);
  if (gr.matrizes < 2) {
    return 0;
  }
  Rng r(semente_, kDomGrupo, g * 4 + 1);
  return 1 + static_cast<uint32_t>(r.ate(gr.matrizes - 1));
}

// Owner and order number of each branch of a group. Branch 0 belongs to the
// chain-store company of its block of 25 groups (slot 0 of the block's first
// group); the others to companies of the group, one of them, every 8th group,
// to a company that has no head office.
void Modelo::filiais(const Grupo& gr, Filial* saida) const {
  uint64_t g = gr.indice;
  Rng r(semente_, kDomGrupo, g * 4 + 2);
  std::vector<uint32_t> donos;
  for (uint32_t b = 0; b < gr.filiais; ++b) {
    if (b == 0) {
      uint64_t g0 = g - g % 25;
      saida[b] = {g0 * kEmpresasPorGrupo, static_cast<uint32_t>(2 + (g - g0))};
      continue;
    }
    uint32_t slot;
    if (b == 3 && g % 8 == 0 && gr.empresas > gr.matrizes) {
      slot = gr.matrizes;
    } else if (b == 2 && r.chance(1, 2)) {
      slot = donos.back();
    } else {
      slot = 1 + static_cast<uint32_t>(r.ate(gr.matrizes - 1));
    }
    uint32_t ordem = 2;
    for (uint32_t d : donos) {
      if (d == slot) {
        ++ordem;
      }
    }
    donos.push_back(slot);
    saida[b] = {g * kEmpresasPorGrupo + slot, ordem};
  }
}

const Municipio* Modelo::escreveEndereco(uint64_t eid, bool exterior, std::string (&c)[30]) const {
  const Tabelas& t = tabelas();
  Rng r(semente_, kDomEstabelecimento, eid ^ 0xE0E0E0ull);
  uint64_t g = eid / kEstabelecimentosPorGrupo;
  uint32_t i = static_cast<uint32_t>(eid % kEstabelecimentosPorGrupo);

  // tipo_logradouro 13, logradouro 14, numero 15, complemento 16, bairro 17,
  // cep 18, uf 19, municipio 20 (0-based).
  if (exterior) {
    c[13] = "";
    c[14] = r.de(t.ruas);
    c[15] = std::to_string(1 + r.ate(9000));
    c[16] = r.chance(1, 2) ? "SUITE " + std::to_string(100 + r.ate(900)) : "";
    c[17] = "";
    c[18] = "";
    c[19] = "EX";
    c[20] = "9707";
    return nullptr;
  }

  // A share of the establishments sits at one of the common addresses,
  // written in one of the several ways the registry has them.
  bool comum = r.chance(1, 12);
  uint64_t a = r.ate(enderecosComuns_);
  if (g == 0 && i >= 5 && i <= 7) {
    comum = true;
    a = 0;
  }
  if (!comum) {
    const TipoLogradouro& tipo = r.de(t.tiposLogradouro);
    const Municipio& m =
        r.chance(3, 10) ? t.municipios[r.de(t.capitais)] : t.municipios[r.ate(t.municipios.size())];
    c[13] = tipo.nome;
    c[14] = r.de(t.ruas);
    c[15] = r.chance(1, 15) ? "S/N" : std::to_string(1 + r.ate(r.chance(1, 5) ? 20000 : 999));
    static constexpr std::array<std::string_view, 6> kComp = {"SALA ", "APTO ",         "LOJA ",
                                                              "CASA ", "BLOCO B APTO ", "CONJ "};
    c[16] = r.chance(1, 2)
                ? ""
                : std::string(kComp[r.ate(kComp.size())]) + std::to_string(1 + r.ate(300));
    c[17] = r.de(t.bairros);
    c[18] = cep(r, m);
    c[19] = m.uf;
    c[20] = m.codigo;
    return &m;
  }

  Rng ra(semente_, kDomEndereco, a);
  const TipoLogradouro& tipo = ra.de(t.tiposLogradouro);
  const std::string& rua = ra.de(t.ruas);
  const Municipio& m =
      ra.chance(1, 2) ? t.municipios[ra.de(t.capitais)] : t.municipios[ra.ate(t.municipios.size())];
  uint64_t numero = 0;  // 0: without number ("S/N")
  if (a % 4 == 0) {
    numero = 1000 + ra.ate(9000);
  } else if (a % 4 != 3) {
    numero = 1 + ra.ate(999);
  }
  uint64_t tipoComp = (a % 4 == 3) ? 8 : ra.ate(8);
  uint64_t n1 = 1 + ra.ate(120), n2 = 1 + ra.ate(40);
  std::string bairro = ra.de(t.bairros);
  std::string codigoPostal = cep(ra, m);

  // The variants of one address all give the same normalised text.
  std::string logradouro = r.de(tipo.variantes) + " " + rua;
  if (r.chance(1, 10)) {
    logradouro = capitaliza(logradouro);
  }
  std::string numeroTexto;
  if (numero == 0) {
    static const std::vector<std::string> kSemNumero = {"S/N", "SN", "S/N", "S/N."};
    numeroTexto = r.de(kSemNumero);
  } else if (numero >= 1000) {
    std::string d = std::to_string(numero);
    static constexpr int kForma[] = {0, 1, 1, 2};
    switch (kForma[r.ate(4)]) {
      case 0:
        numeroTexto = d;
        break;
      case 1:
        numeroTexto = d.substr(0, d.size() - 3) + "." + d.substr(d.size() - 3);
        break;
      default:
        numeroTexto = "0" + d;
        break;
    }
  } else {
    numeroTexto = r.chance(1, 3) ? "0" + std::to_string(numero) : std::to_string(numero);
  }
  std::string s1 = std::to_string(n1), s2 = std::to_string(n2);
  std::vector<std::string> formas;
  switch (tipoComp) {
    case 0:
      formas = {""};
      break;
    case 1:
      formas = {"SALA " + s1, "SL " + s1, "SALA 0" + s1};
      break;
    case 2:
      formas = {"APTO " + s1, "AP " + s1, "APT " + s1, "APARTAMENTO " + s1};
      break;
    case 3:
      formas = {"LOJA " + s1, "LJ " + s1};
      break;
    case 4:
      formas = {"BLOCO B APTO " + s1, "BL B AP " + s1, "BL. B APTO. " + s1};
      break;
    case 5:
      formas = {"CONJ " + s1, "CJ " + s1, "CONJUNTO " + s1};
      break;
    case 6:
      formas = {s2 + " ANDAR", s2 + " AND", s2 + " AND."};
      break;
    case 7:
      formas = {"FUNDOS", "FDS", "CASA FUNDOS", "CS FUNDOS"};
      break;
    default:
      formas = {"QD " + s2 + " LT " + s1, "QUADRA " + s2 + " LOTE 0" + s1,
                "QDA " + s2 + " LT " + s1};
      break;
  }
  c[13] = tipo.nome;
  c[14] = logradouro;
  c[15] = numeroTexto;
  c[16] = r.de(formas);
  c[17] = bairro;
  c[18] = codigoPostal;
  c[19] = m.uf;
  c[20] = m.codigo;
  return &m;
}

uint64_t Modelo::estabelecimentos(uint64_t g, std::string& saida) const {
  const Tabelas& t = tabelas();
  Grupo gr = grupo(g);
  Filial fil[4];
  filiais(gr, fil);
  for (uint32_t i = 0; i < gr.estabelecimentos; ++i) {
    uint64_t eid = g * kEstabelecimentosPorGrupo + i;
    Rng r(semente_, kDomEstabelecimento, eid);
    bool matriz = i < gr.matrizes;
    uint64_t cid = matriz ? g * kEmpresasPorGrupo + i : fil[i - gr.matrizes].cid;
    uint32_t ordem = matriz ? 1 : fil[i - gr.matrizes].ordem;
    Perfil e = perfil(cid);
    const Atividade& at = t.atividades[e.atividade];
    bool exterior = matriz && i + 1 == gr.matrizes && g % 5 == 0;

    std::string c[30];
    std::string doze = cnpjBasico(cid);
    if (ordem > 1 && alfanumerica(cid)) {
      doze += "00";
      doze.push_back(static_cast<char>('A' + ordem / 10));
      doze.push_back(static_cast<char>('0' + ordem % 10));
    } else {
      doze += digitos(ordem, 4);
    }
    c[0] = doze.substr(0, 8);
    c[1] = doze.substr(8);
    c[2] = digitosCnpj(doze);
    c[3] = matriz ? "1" : "2";
    if (e.aspas) {
      c[4] = paraLatin1("BAR DO \"ZÉ\"");
    } else if (r.chance(11, 20)) {
      c[4] = r.de(t.fantasias) + (r.chance(1, 2) ? " " + at.frase : "");
    }

    // Registration status, every code of the registry; group 0 shows each.
    static constexpr std::array<unsigned, 5> kPesosSituacao = {3, 55, 2, 10, 30};
    static constexpr std::array<std::string_view, 5> kSituacoes = {"01", "02", "03", "04", "08"};
    size_t sit = pesado(r, kPesosSituacao);
    if (g == 0 && i >= 1 && i <= 5) {
      sit = i - 1;
    }
    if (cid % kEmpresasPorGrupo == 0) {
      sit = 1;  // chain stores and the largest company stay active
    }
    c[5] = std::string(kSituacoes[sit]);
    int64_t inicio = diasDesde1970(1970, 1, 1) +
                     static_cast<int64_t>(r.ate(static_cast<uint64_t>(diaReferencia_)));
    int64_t situacao =
        inicio + static_cast<int64_t>(r.ate(static_cast<uint64_t>(diaReferencia_ - inicio + 1)));
    c[6] = (sit == 0 && r.chance(1, 2)) || r.chance(1, 60) || (g == 0 && i == 1)
               ? "00000000"
               : dataTexto(situacao);
    static const std::vector<std::string> kMotivosBaixa = {"01", "01", "01", "02", "03",
                                                           "21", "54", "80", "31"};
    static const std::vector<std::string> kMotivosInapta = {"63", "71", "66", "15", "74"};
    static const std::vector<std::string> kMotivosSuspensa = {"14", "18", "72"};
    static const std::vector<std::string> kMotivosNula = {"11", "12", "00"};
    switch (sit) {
      case 0:
        c[7] = r.de(kMotivosNula);
        break;
      case 1:
        c[7] = "00";
        break;
      case 2:
        c[7] = r.de(kMotivosSuspensa);
        break;
      case 3:
        c[7] = r.de(kMotivosInapta);
        break;
      default:
        c[7] = r.de(kMotivosBaixa);
        break;
    }
    if (exterior) {
      if (g % 45 == 0) {
        c[8] = "";
        c[9] = "994";  // a country code without a row in the countries table
      } else {
        const LinhaCodigo& cidade = r.de(t.cidadesExterior);
        c[8] = cidade.descricao;
        c[9] = cidade.codigo;
      }
    }
    c[10] = dataTexto(inicio);
    c[11] = at.cnae;
    c[12] = r.chance(1, 2) ? at.secundarias : "";
    const Municipio* m = escreveEndereco(eid, exterior, c);

    // Telephones: own numbers, or one of the common ones with or without the
    // leading zero of the area code.
    std::string ddd = m ? m->ddd : "";
    auto numeroProprio = [&]() {
      return r.chance(2, 5) ? "9" + digitos(r.ate(100'000'000), 8)
                            : std::to_string(2 + r.ate(4)) + digitos(r.ate(10'000'000), 7);
    };
    bool telComum = r.chance(1, 12) || (g == 0 && i >= 8 && i <= 10);
    if (telComum) {
      uint64_t tid = (g == 0 && i >= 8 && i <= 10) ? 0 : r.ate(telefonesComuns_);
      Rng rt(semente_, kDomTelefone, tid);
      const Municipio& mt = t.municipios[rt.ate(t.municipios.size())];
      std::string numero = std::to_string(2 + rt.ate(4)) + digitos(rt.ate(10'000'000), 7);
      std::string d = (r.chance(1, 3) || (g == 0 && i == 9)) ? "0" + mt.ddd : mt.ddd;
      std::string n = r.chance(1, 5) ? numero.substr(0, 4) + " " + numero.substr(4) : numero;
      if (r.chance(1, 4)) {
        c[21] = ddd;
        c[22] = numeroProprio();
        c[23] = d;
        c[24] = n;
      } else {
        c[21] = d;
        c[22] = n;
        if (r.chance(1, 10)) {
          c[23] = d;
          c[24] = n;  // the same number twice
        }
      }
    } else if (r.chance(13, 20)) {
      c[21] = ddd;
      c[22] = r.chance(1, 100) ? "00000000" : numeroProprio();
      if (r.chance(1, 5)) {
        c[23] = ddd;
        c[24] = numeroProprio();
      }
    }
    if (r.chance(1, 20)) {
      c[25] = ddd;
      c[26] = numeroProprio();
    }

    // E-mail: own address, a common one in another case or quoted, or junk.
    bool emailComum = r.chance(1, 12) || (g == 0 && i >= 11 && i <= 13);
    if (emailComum) {
      uint64_t mid = (g == 0 && i >= 11 && i <= 13) ? 0 : r.ate(emailsComuns_);
      Rng rm(semente_, kDomEmail, mid);
      std::string base = (rm.chance(1, 2) ? "contato@" : "financeiro@") +
                         apelido(rm.de(t.fantasias)) + apelido(rm.de(t.sobrenomes)) + ".com.br";
      int forma = static_cast<int>(r.ate(5));
      if (g == 0 && i >= 11) {
        forma = static_cast<int>(i - 11);
      }
      switch (forma) {
        case 0:
          c[27] = base;
          break;
        case 1:
          c[27] = texto::maiusculasAscii(base);
          break;
        case 2:
          c[27] = "'" + base + "'";
          break;
        case 3:
          c[27] = static_cast<char>(base[0] - 'a' + 'A') + base.substr(1);
          break;
        default:
          c[27] = " " + base;
          break;
      }
    } else if (r.chance(7, 20)) {
      Pessoa p = pessoa(r.proximo());
      c[27] = apelido(p.nome.substr(0, p.nome.find(' '))) + std::to_string(r.ate(1000)) + "@" +
              r.de(t.dominios);
    } else if (r.chance(1, 30)) {
      c[27] = r.de(t.lixoEmail);
    }
    if (r.chance(1, 200)) {
      static const std::vector<std::string> kEspeciais = {
          "RECUPERACAO JUDICIAL", "FALIDO", "ESPOLIO", "LIQUIDACAO EXTRAJUDICIAL", "INTERVENCAO"};
      c[28] = r.de(kEspeciais);
      c[29] = dataTexto(situacao);
    }
    linha(saida, c, 30);
  }
  return gr.estabelecimentos;
}

uint64_t Modelo::socios(uint64_t g, std::string& saida) const {
  const Tabelas& t = tabelas();
  Grupo gr = grupo(g);
  Rng rg(semente_, kDomGrupo, g * 4 + 3);
  uint32_t cadeia = slotCadeia(g);
  uint32_t anterior = 0;
  std::string previa[11];
  for (uint32_t k = 0; k < gr.socios; ++k) {
    uint64_t sid = g * 16 + k;
    Rng r(semente_, kDomSocio, sid);
    uint32_t slot = k > 3 && r.chance(1, 2) ? anterior : static_cast<uint32_t>(r.ate(gr.matrizes));
    std::string c[11] = {{}, {},
                         {}, {},
                         {}, dataTexto(diaReferencia_ - static_cast<int64_t>(r.ate(12000))),
                         {}, std::string(kSemRepresentante),
                         {}, "00",
                         "0"};

    auto representante = [&](std::string_view qual) {
      Pessoa rep = pessoa(escolhePessoa(sid * 2 + 1));
      c[7] = rep.cpf;
      c[8] = rep.nome;
      c[9] = std::string(qual);
    };
    auto pessoaSocia = [&]() {
      Pessoa p = pessoa(escolhePessoa(sid * 2));
      c[1] = "2";
      c[2] = p.nome;
      c[3] = p.cpf;
      static const std::vector<std::string> kQuals = {"49", "49", "49", "49", "22", "22", "22",
                                                      "05", "28", "10", "16", "54", "65"};
      c[4] = r.de(kQuals);
      c[10] = std::to_string(p.faixa);
      if (p.faixa == 1) {
        c[4] = "30";
        static const std::vector<std::string> kQualsRep = {"14", "15", "09", "35"};
        representante(r.de(kQualsRep));
      }
    };
    auto empresaSocia = [&](uint64_t alvo) {
      Empresa e = empresa(alvo);
      c[1] = "1";
      c[2] = e.razao;
      c[3] = cnpjMatriz(alvo);
      c[4] = r.chance(7, 10) ? "22" : "48";
      if (r.chance(7, 10)) {
        representante("05");
      }
    };

    if (k == 0 && g % 2 == 0) {
      // A foreign company: no CNPJ, a country, and a local attorney.
      uint64_t fid = Rng(semente_, kDomSocio, sid ^ 0xF0F0ull).ate(estrangeiras_);
      Rng rf(semente_, kDomSocio, 0xFEull << 48 | fid);
      c[1] = "3";
      c[2] = rf.de(t.estrangeiras);
      c[3] = "";
      c[4] = "37";
      c[6] = rf.de(t.paisesExterior);
      representante("17");
      if (g % 8 == 6) {
        c[8] = "";  // a representative without a name
      }
    } else if (k == 1 && g % 6 != 0 && g > 0) {
      slot = cadeia;
      empresaSocia((g - 1) * kEmpresasPorGrupo + slotCadeia(g - 1));
    } else if (k == 2 && g % 8 == 2) {
      // A partner company that is in the companies file but has no
      // establishment at all: its CNPJ is the head office it would have.
      Grupo alvo = grupo(g - 1);
      empresaSocia((g - 1) * kEmpresasPorGrupo + std::min(alvo.matrizes + 1, alvo.empresas - 1));
    } else if (k == 5 && (g % 5 == 1 || g % 5 == 2)) {
      // The same person twice in one company: with the same qualification,
      // or with another one.
      std::copy(std::begin(previa), std::end(previa), std::begin(c));
      slot = anterior;
      if (g % 5 == 2) {
        c[4] = c[4] == "49" ? "05" : "49";
      }
    } else if (k == 2 && g % 2 == 1) {
      uint64_t alvoG = g - 1 - rg.ate(std::min<uint64_t>(g, 50));
      uint32_t alvoSlot = static_cast<uint32_t>(rg.ate(grupo(alvoG).matrizes));
      empresaSocia(alvoG * kEmpresasPorGrupo + alvoSlot);
    } else {
      pessoaSocia();
      if (k == 3 && g % 3 == 0 && c[7] == kSemRepresentante) {
        c[4] = "30";
        c[10] = "1";
        representante("14");
      }
      if (k == 14 && g % 4 == 1) {
        c[4] = "36";  // code whose description is empty
      }
      if (k == 14 && g % 4 == 3) {
        c[4] = "27";  // code missing from the table
      }
      if (k == 15 && g % 8 == 0 && gr.empresas > gr.matrizes) {
        slot = gr.matrizes;  // a company without a head office
      }
      if (k == 15 && g % 8 == 4) {
        c[2] = "";  // a person without a name, with a representative
        if (c[7] == kSemRepresentante) {
          representante("09");
        }
      }
    }
    anterior = slot;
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
    bool individual = perfil(cid).tipo == 0;  // "2135", Empresário (Individual)
    std::string c[7];
    c[0] = cnpjBasico(cid);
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
