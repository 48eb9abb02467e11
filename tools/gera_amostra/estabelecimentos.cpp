// The establishments file of the model, and the addresses in it.
#include <array>
#include <string_view>
#include <vector>

#include "comum/texto.hpp"
#include "modelo.hpp"
#include "modelo_interno.hpp"
#include "tabelas.hpp"
#include "texto.hpp"

namespace gera_amostra {

namespace {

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

// The address fields of a row: tipo_logradouro 13, logradouro 14, numero 15,
// complemento 16, bairro 17, cep 18, uf 19, municipio 20 (0-based).

// An address abroad: street, number and suite; the state is "EX".
void enderecoExterior(Rng& r, std::string (&c)[30]) {
  const Tabelas& t = tabelas();
  c[13] = "";
  c[14] = r.de(t.ruas);
  c[15] = std::to_string(1 + r.ate(9000));
  c[16] = r.chance(1, 2) ? "SUITE " + std::to_string(100 + r.ate(900)) : "";
  c[17] = "";
  c[18] = "";
  c[19] = "EX";
  c[20] = "9707";
}

// An address of the establishment's own.
const Municipio* enderecoProprio(Rng& r, std::string (&c)[30]) {
  const Tabelas& t = tabelas();
  const TipoLogradouro& tipo = r.de(t.tiposLogradouro);
  const Municipio& m =
      r.chance(3, 10) ? t.municipios[r.de(t.capitais)] : t.municipios[r.ate(t.municipios.size())];
  c[13] = tipo.nome;
  c[14] = r.de(t.ruas);
  c[15] = r.chance(1, 15) ? "S/N" : std::to_string(1 + r.ate(r.chance(1, 5) ? 20000 : 999));
  static constexpr std::array<std::string_view, 6> kComp = {"SALA ", "APTO ",         "LOJA ",
                                                            "CASA ", "BLOCO B APTO ", "CONJ "};
  c[16] = r.chance(1, 2) ? ""
                         : std::string(kComp[r.ate(kComp.size())]) + std::to_string(1 + r.ate(300));
  c[17] = r.de(t.bairros);
  c[18] = cep(r, m);
  c[19] = m.uf;
  c[20] = m.codigo;
  return &m;
}

// The number of a common address as one of the ways the registry writes it;
// 0 is an address without number.
std::string numeroEscrito(Rng& r, uint64_t numero) {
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
  return numeroTexto;
}

// The ways of writing complement `tipoComp` of a common address.
std::vector<std::string> formasDoComplemento(uint64_t tipoComp, uint64_t n1, uint64_t n2) {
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
  return formas;
}

}  // namespace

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
  Rng r(semente_, kDomEstabelecimento, eid ^ 0xE0E0E0ull);
  uint64_t g = eid / kEstabelecimentosPorGrupo;
  uint32_t i = static_cast<uint32_t>(eid % kEstabelecimentosPorGrupo);
  if (exterior) {
    enderecoExterior(r, c);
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
    return enderecoProprio(r, c);
  }
  return enderecoComum(a, r, c);
}

// Common address `a`: its parts come from its own stream, the way they are
// written from the establishment's.
const Municipio* Modelo::enderecoComum(uint64_t a, Rng& r, std::string (&c)[30]) const {
  const Tabelas& t = tabelas();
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
  std::string numeroTexto = numeroEscrito(r, numero);
  std::vector<std::string> formas = formasDoComplemento(tipoComp, n1, n2);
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

// Registration status (every code of the registry; group 0 shows each), its
// date and its motive; `inicio` is the day the establishment opened.
void Modelo::situacaoCadastral(uint64_t g, uint32_t i, uint64_t cid, Rng& r, std::string (&c)[30],
                               int64_t& inicio, int64_t& situacao) const {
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
  inicio = diasDesde1970(1970, 1, 1) +
           static_cast<int64_t>(r.ate(static_cast<uint64_t>(diaReferencia_)));
  situacao =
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
}

void Modelo::telefones(uint64_t g, uint32_t i, const std::string& ddd, Rng& r,
                       std::string (&c)[30]) const {
  const Tabelas& t = tabelas();
  // Telephones: own numbers, or one of the common ones with or without the
  // leading zero of the area code.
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
}

void Modelo::email(uint64_t g, uint32_t i, Rng& r, std::string (&c)[30]) const {
  const Tabelas& t = tabelas();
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
}

void Modelo::estabelecimento(const Grupo& gr, const Filial* fil, uint32_t i,
                             std::string& saida) const {
  const Tabelas& t = tabelas();
  uint64_t g = gr.indice;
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

  int64_t inicio = 0;
  int64_t situacao = 0;
  situacaoCadastral(g, i, cid, r, c, inicio, situacao);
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
  std::string ddd = m ? m->ddd : "";
  telefones(g, i, ddd, r, c);
  email(g, i, r, c);
  if (r.chance(1, 200)) {
    static const std::vector<std::string> kEspeciais = {"RECUPERACAO JUDICIAL", "FALIDO", "ESPOLIO",
                                                        "LIQUIDACAO EXTRAJUDICIAL", "INTERVENCAO"};
    c[28] = r.de(kEspeciais);
    c[29] = dataTexto(situacao);
  }
  linha(saida, c, 30);
}

uint64_t Modelo::estabelecimentos(uint64_t g, std::string& saida) const {
  Grupo gr = grupo(g);
  Filial fil[4];
  filiais(gr, fil);
  for (uint32_t i = 0; i < gr.estabelecimentos; ++i) {
    estabelecimento(gr, fil, i, saida);
  }
  return gr.estabelecimentos;
}

}  // namespace gera_amostra
