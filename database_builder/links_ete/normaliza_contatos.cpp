/*
 * Reduces free-form address, telephone and e-mail text to canonical strings, the empty string
 * standing for nothing usable. Addresses take the longest path: dots inside numbers go, letters
 * are upper-cased and split from digits, the text is filtered to ASCII, and its words are expanded
 * through the abbreviation table, sorted and followed by the numbers. That order matters, because
 * the filter would turn the dots into blanks and the split recognises capitals alone. Telephone
 * and e-mail handling are independent of this path. Two function-local statics, the ICU normaliser
 * and the table, are set once and then only read.
 */
#include "links_ete/normaliza_contatos.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>
#include <vector>

#include "comum/texto.hpp"
#include "saida/erro.hpp"

namespace normaliza_contatos {

namespace {

using texto::ehEspaco;
using texto::paraU32;
using texto::paraUtf8;
using texto::soAscii;

bool digitoAscii(char32_t c) { return c >= '0' && c <= '9'; }
bool maiusculaAscii(char32_t c) { return c >= 'A' && c <= 'Z'; }
bool letraAscii(char32_t c) { return maiusculaAscii(c) || (c >= 'a' && c <= 'z'); }

// ICU owns the instance, so it must not be deleted. The static runs the lambda once even when
// several threads arrive together; if it throws, the static stays unset and the next call tries
// again.
const icu::Normalizer2& nfkd() {
  static const icu::Normalizer2* instancia = [] {
    UErrorCode erro = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKDInstance(erro);
    if (U_FAILURE(erro) || n == nullptr) {
      // The local variable erro does not hide the namespace here, since a name before :: is looked
      // up among namespaces and types, not variables.
      throw erro::Erro(std::string("normaliza_contatos: NFKD indisponível: ") + u_errorName(erro));
    }
    return n;
  }();
  return *instancia;
}

// The filter of soCaracteres over code points that are already decomposed.
void filtraAscii(char32_t c, std::string& saida) {
  // Anything outside these two ranges yields no output at all, not a blank. So "É", decomposed
  // into E and the combining accent U+0301, leaves "E" and the word stays in one piece.
  bool imprimivel = (c >= 0x20 && c <= 0x7E) || (c >= 0x09 && c <= 0x0D);
  if (!imprimivel) {
    return;
  }
  // The conditional operator binds more loosely than ||, so the whole chain is its condition.
  // Punctuation becomes a blank instead of vanishing, which keeps words apart: "A/B" gives "A B".
  saida.push_back(letraAscii(c) || digitoAscii(c) || c == '_' ? static_cast<char>(c) : ' ');
}

std::string filtraDecomposto(const icu::UnicodeString& decomposto) {
  std::string saida;
  saida.reserve(static_cast<size_t>(decomposto.length()));
  // Steps by whole code points; going one UTF-16 unit at a time would visit the second half of a
  // surrogate pair again.
  for (int32_t i = 0; i < decomposto.length(); i = decomposto.moveIndex32(i, 1)) {
    filtraAscii(static_cast<char32_t>(decomposto.char32At(i)), saida);
  }
  return saida;
}

icu::UnicodeString decompoe(const icu::UnicodeString& texto) {
  UErrorCode erro = U_ZERO_ERROR;
  icu::UnicodeString decomposto = nfkd().normalize(texto, erro);
  if (U_FAILURE(erro)) {
    throw erro::Erro(std::string("normaliza_contatos: NFKD falhou: ") + u_errorName(erro));
  }
  return decomposto;
}

// Step 1: a dot between two runs of the digits 0-9 goes, in one pass over
// non-overlapping matches ("1.234.567" gives "1234.567").
std::string tiraPontoEntreDigitos(std::string_view texto) {
  std::string saida;
  saida.reserve(texto.size());
  size_t i = 0;
  while (i < texto.size()) {
    // Working byte by byte is enough for UTF-8, because the bytes of a multi-byte character are
    // all 0x80 or above and cannot match a digit or a dot.
    if (!digitoAscii(static_cast<unsigned char>(texto[i]))) {
      saida.push_back(texto[i++]);
      continue;
    }
    size_t j = i;
    while (j < texto.size() && digitoAscii(static_cast<unsigned char>(texto[j]))) {
      ++j;
    }
    saida.append(texto.substr(i, j - i));
    if (j + 1 < texto.size() && texto[j] == '.' &&
        digitoAscii(static_cast<unsigned char>(texto[j + 1]))) {
      size_t k = j + 1;
      while (k < texto.size() && digitoAscii(static_cast<unsigned char>(texto[k]))) {
        ++k;
      }
      // The digits after the dot belong to this match, so the scan resumes behind them and a
      // following dot is copied as plain text. The dot left in "1234.567" later becomes a blank,
      // giving the address two numbers, 1234 and 567.
      saida.append(texto.substr(j + 1, k - j - 1));
      j = k;
    }
    i = j;
  }
  return saida;
}

// Step 3: blanks between an ASCII capital and a following decimal digit, and
// between a decimal digit and a following ASCII capital. `digito` tells which
// code points are decimal digits.
template <class Texto, class Digito>
Texto separaLetrasDigitos(const Texto& texto, Digito digito) {
  Texto saida;
  saida.reserve(texto.size() + 8);
  for (size_t i = 0; i < texto.size(); ++i) {
    saida.push_back(texto[i]);
    if (i + 1 < texto.size()) {
      auto a = static_cast<char32_t>(texto[i]);
      auto b = static_cast<char32_t>(texto[i + 1]);
      // Both neighbours come from the input, not from the output, so an inserted blank does not
      // affect the next pair: "QD10B" gives "QD 10 B".
      if ((maiusculaAscii(a) && digito(b)) || (digito(a) && maiusculaAscii(b))) {
        saida.push_back(' ');
      }
    }
  }
  return saida;
}

// Steps 2 to 4 of normalizaEndereco: upper case, letter/digit blanks and
// soCaracteres, giving ASCII.
std::string maiusculasSoCaracteres(const std::string& texto) {
  // NFKD leaves ASCII unchanged, so this branch can skip the conversions and the ICU call.
  if (soAscii(texto)) {
    std::string separado = separaLetrasDigitos(texto::maiusculasAscii(texto),
                                               [](char32_t c) { return digitoAscii(c); });
    std::string saida;
    saida.reserve(separado.size());
    for (char c : separado) {
      filtraAscii(static_cast<unsigned char>(c), saida);
    }
    return saida;
  }
  // u_isdigit also accepts decimal digits outside ASCII, such as full-width ones, which the
  // decomposition below turns into 0-9.
  std::u32string separado = separaLetrasDigitos(paraU32(texto::maiusculas(texto)), [](char32_t c) {
    return u_isdigit(static_cast<UChar32>(c)) != 0;
  });
  return filtraDecomposto(decompoe(icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(separado.data()), static_cast<int32_t>(separado.size()))));
}

}  // namespace

// Built on the first call; the reference stays valid afterwards. normalizaEndereco looks a word up
// once and does not look up its expansion, and it sorts a two-word expansion such as "AREA
// ESPECIAL" as a single entry.
const std::unordered_map<std::string, std::string>& dicAbreviaturas() {
  static const std::unordered_map<std::string, std::string> tabela = {
      {"CASA", ""},
      {"CS", ""},
      {"DA", ""},
      {"DAS", ""},
      {"DE", ""},
      {"DO", ""},
      {"DOS", ""},
      {"OTRS", ""},
      {"OUTROS", ""},
      {"SN", ""},
      {"A", "AREA"},
      {"AC", "ACESSO"},
      {"ACA", "ACAMPAMENTO"},
      {"AD", "ADRO"},
      {"AE", "AREA ESPECIAL"},
      {"AER", "AEROPORTO"},
      {"AL", "ALAMEDA"},
      {"ALM", "ALMIRANTE"},
      {"AND", "ANDAR"},
      {"AP", "APARTAMENTO"},
      {"APART", "APARTAMENTO"},
      {"APT", "APARTAMENTO"},
      {"APTO", "APARTAMENTO"},
      {"AR", "AREA"},
      {"ART", "ARTERIA"},
      {"AT", "ALTO"},
      {"ATL", "ATALHO"},
      {"AV", "AVENIDA"},
      {"AVC", "AVENIDA CONTORNO"},
      {"AVEN", "AVENIDA"},
      {"BAL", "BALNEARIO"},
      {"BC", "BECO"},
      {"BEL", "BELVEDERE"},
      {"BL", "BLOCO"},
      {"BRIG", "BRIGADEIRO"},
      {"BSQ", "BOSQUE"},
      {"BVD", "BOULEVARD"},
      {"BX", "BAIXA"},
      {"CAL", "CALCADA"},
      {"CAM", "CAMINHO"},
      {"CAN", "CANAL"},
      {"CAP", "CAPITAO"},
      {"CEL", "CORONEL"},
      {"CH", "CHACARA"},
      {"CHA", "CHAPADAO"},
      {"CIR", "CIRCULAR"},
      {"CJ", "CONJUNTO"},
      {"CMP", "COMPLEXO VIARIO"},
      {"CMTE", "COMANDANTE"},
      {"CND", "CONDOMINIO"},
      {"COL", "COLONIA"},
      {"CON", "CONDOMINIO"},
      {"CONJ", "CONJUNTO"},
      {"COR", "CORREDOR"},
      {"CPO", "CAMPO"},
      {"CRG", "CORREGO"},
      {"DEP", "DEPUTADO"},
      {"DR", "DOUTOR"},
      {"DSC", "DESCIDA"},
      {"DSV", "DESVIO"},
      {"DT", "DISTRITO"},
      {"ED", "EDIFICIO"},
      {"EDF", "EDIFICIO"},
      {"ENG", "ENGENHEIRO"},
      {"ENT", "ENTRADA PARTICULAR"},
      {"EQ", "ENTREQUADRA"},
      {"ESC", "ESCADA"},
      {"ESP", "ESPLANADA"},
      {"EST", "ESTRADA"},
      {"ETC", "ESTACAO"},
      {"ETD", "ESTADIO"},
      {"ETN", "ESTANCIA"},
      {"ETR", "ESTRADA"},
      {"EVD", "ELEVADA"},
      {"FAV", "FAVELA"},
      {"FAZ", "FAZENDA"},
      {"FDS", "FUNDOS"},
      {"FER", "FERROVIA"},
      {"FNT", "FONTE"},
      {"FR", "FREI"},
      {"FRA", "FEIRA"},
      {"FTE", "FORTE"},
      {"GAL", "GENERAL"},
      {"GEN", "GENERAL"},
      {"GJA", "GRANJA"},
      {"GLEB", "GLEBA"},
      {"HAB", "HABITACIONAL"},
      {"IA", "ILHA"},
      {"JD", "JARDIM"},
      {"LAD", "LADEIRA"},
      {"LD", "LADEIRA"},
      {"LG", "LAGO"},
      {"LGA", "LAGO"},
      {"LGO", "LARGO"},
      {"LIN", "LINHA"},
      {"LINH", "LINHA"},
      {"LJ", "LOJA"},
      {"LOT", "LOTEAMENTO"},
      {"LRG", "LARGO"},
      {"LT", "LOTE"},
      {"MAL", "MARECHAL"},
      {"MIN", "MINISTRO"},
      {"MJ", "MAJOR"},
      {"MNA", "MARINA"},
      {"MOD", "MODULO"},
      {"MONS", "MONSENHOR"},
      {"MRO", "MORRO"},
      {"MTE", "MONTE"},
      {"NUC", "NUCLEO"},
      {"OTR", "OUTROS"},
      {"PAR", "PARALELA"},
      {"PAS", "PASSARELA"},
      {"PAT", "PATIO"},
      {"PC", "PRACA"},
      {"PCA", "PRACA"},
      {"PDA", "PARADA"},
      {"PDO", "PARADOURO"},
      {"PE", "PADRE"},
      {"PNT", "PONTA"},
      {"POV", "POVOADO"},
      {"PQ", "PARQUE"},
      {"PR", "PRAIA"},
      {"PRAC", "PRACA"},
      {"PRC", "PRACA"},
      {"PRES", "PRESIDENTE"},
      {"PRL", "PROLONGAMENTO"},
      {"PROF", "PROFESSOR"},
      {"PROFA", "PROFESSORA"},
      {"PRQ", "PARQUE"},
      {"PSA", "PASSARELA"},
      {"PSG", "PASSAGEM"},
      {"PTE", "PONTE"},
      {"PTO", "PATIO"},
      {"Q", "QUADRA"},
      {"QD", "QUADRA"},
      {"QDA", "QUADRA"},
      {"QDRA", "QUADRA"},
      {"QTA", "QUINTAS"},
      {"R", "RUA"},
      {"RAM", "RAMAL"},
      {"RDV", "RODOVIA"},
      {"REC", "RECANTO"},
      {"RER", "RETIRO"},
      {"RES", "RESIDENCIAL"},
      {"RET", "RETA"},
      {"RMP", "RAMPA"},
      {"ROD", "RODOVIA"},
      {"ROT", "ROTULA"},
      {"RTN", "RETORNO"},
      {"RTT", "ROTATORIA"},
      {"SARG", "SARGENTO"},
      {"SEN", "SENADOR"},
      {"SIT", "SITIO"},
      {"SL", "SALA"},
      {"SRV", "SERVIDAO"},
      {"ST", "SETOR"},
      {"STA", "SANTA"},
      {"STO", "SANTO"},
      {"SUB", "SUBIDA"},
      {"TCH", "TRINCHEIRA"},
      {"TEN", "TENENTE"},
      {"TER", "TERMINAL"},
      {"TR", "TRAVESSA"},
      {"TRV", "TREVO"},
      {"TV", "TRAVESSA"},
      {"UNI", "UNIDADE"},
      {"V", "VIA"},
      {"VAL", "VALE"},
      {"VD", "VIADUTO"},
      {"VER", "VEREDA"},
      {"VEV", "VIELA"},
      {"VEX", "VIAEXPRESSA"},
      {"VIA", "VIA"},
      {"VL", "VILA"},
      {"VLA", "VIELA"},
      {"VLE", "VALE"},
      {"VRT", "VARIANTE"},
  };
  return tabela;
}

std::string soCaracteres(std::string_view texto) {
  std::string saida;
  if (soAscii(texto)) {
    saida.reserve(texto.size());
    for (char c : texto) {
      filtraAscii(static_cast<unsigned char>(c), saida);
    }
    return saida;
  }
  return filtraDecomposto(decompoe(icu::UnicodeString::fromUTF8(
      icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())))));
}

// Example: "R. das Flores, 0123 ap 4B" gives the tokens R, DAS, FLORES, 0123, AP, 4 and B. R and
// AP are expanded, DAS is dropped and 0123 loses its zero, so the result is "APARTAMENTO B FLORES
// RUA 123 4".
std::string normalizaEndereco(std::string_view endereco) {
  std::string texto(1, ' ');
  // The added outer blanks let " S N " match at the very start or end of the address too.
  texto.append(maiusculasSoCaracteres(tiraPontoEntreDigitos(endereco))).push_back(' ');

  // Remains of "S/N" (no number): " S N " becomes one blank, left to right
  // without overlap.
  std::string semSN;
  semSN.reserve(texto.size());
  static constexpr std::string_view kSN = " S N ";
  for (size_t i = 0; i < texto.size();) {
    // Near the end compare sees fewer characters than kSN has and reports a difference, so no
    // bounds check is needed.
    if (texto.compare(i, kSN.size(), kSN) == 0) {
      semSN.push_back(' ');
      i += kSN.size();
    } else {
      semSN.push_back(texto[i++]);
    }
  }

  std::vector<std::string> tokens;
  for (size_t i = 0; i < semSN.size();) {
    if (semSN[i] == ' ') {
      ++i;
      continue;
    }
    size_t j = semSN.find(' ', i);
    if (j == std::string::npos) {
      j = semSN.size();
    }
    tokens.push_back(semSN.substr(i, j - i));
    i = j;
  }
  if (tokens.empty()) {
    return {};
  }
  if (tokens.front() == "LOC") {
    // Cleared, not erased, so that the later tokens keep the positions tested below.
    tokens.front().clear();
  }

  const auto& abreviaturas = dicAbreviaturas();
  // The set sorts the words and removes repeats, so their order in the address does not matter.
  // Numbers keep order and repeats: "12 4" and "4 12" give different keys.
  std::set<std::string> palavras;
  std::vector<std::string> numeros;
  for (size_t p = 0; p < tokens.size(); ++p) {
    std::string token = std::move(tokens[p]);
    if (token.empty()) {
      continue;
    }
    // A single letter is expanded only as one of the first two tokens: R at the start becomes RUA,
    // while a later R stays a plain word.
    if (token.size() > 1 || p <= 1) {
      auto it = abreviaturas.find(token);
      if (it != abreviaturas.end()) {
        if (it->second.empty()) {
          continue;
        }
        palavras.insert(it->second);
        continue;
      }
    }
    if (std::all_of(token.begin(), token.end(),
                    [](char c) { return digitoAscii(static_cast<unsigned char>(c)); })) {
      // Leading zeros go, so "0123" equals "123". A token made up of zeros alone adds no number,
      // and an address with no other number gives the empty text.
      size_t inicio = token.find_first_not_of('0');
      if (inicio != std::string::npos) {
        numeros.push_back(token.substr(inicio));
      }
      continue;
    }
    palavras.insert(std::move(token));
  }
  if (numeros.empty() || palavras.empty()) {
    return {};
  }
  std::string resultado;
  for (const auto& palavra : palavras) {
    resultado += palavra;
    resultado += ' ';
  }
  for (const auto& numero : numeros) {
    resultado += numero;
    resultado += ' ';
  }
  resultado.pop_back();
  return resultado;
}

// Example: "011 3333 4444" gives "11 33334444". Lengths are counted in code points, and characters
// other than white space, such as a hyphen, are kept.
std::string ajustaTelefone(std::string_view texto) {
  if (texto.empty() || texto == "0 0") {
    return {};
  }
  std::u32string u = paraU32(texto);
  if (u.size() >= 7) {
    char32_t ultimo = u.back();
    // Seven equal digits at the end mark a filler number: "11 99999999" is rejected, and so is "11
    // 30000000".
    if (digitoAscii(ultimo) &&
        std::all_of(u.end() - 7, u.end(), [ultimo](char32_t c) { return c == ultimo; })) {
      return {};
    }
  }
  // Runs of white space become one blank; none at the ends.
  std::u32string limpo;
  for (char32_t c : texto::aparaVista(u)) {
    if (ehEspaco(static_cast<int32_t>(c))) {
      // A blank is added only after some other character, so the text up to the first blank cannot
      // be empty.
      if (!limpo.empty() && limpo.back() != U' ') {
        limpo.push_back(U' ');
      }
    } else {
      limpo.push_back(c);
    }
  }
  size_t branco = limpo.find(U' ');
  if (branco == std::u32string::npos) {
    // Without an area code the number must be long enough to stand alone: eight digits are
    // rejected, while "11987654321" is returned as it is.
    return limpo.size() < 9 ? std::string() : paraUtf8(limpo);
  }
  std::u32string ddd = limpo.substr(0, branco);
  if (ddd.size() > 2) {
    // Keeps the last two characters, which drops a leading zero: "011" becomes "11".
    ddd = ddd.substr(ddd.size() - 2);
  }
  std::u32string numero;
  // Later blanks belong to the number and are removed, so "11 9 8765 4321" and "11 987654321" give
  // the same key.
  for (char32_t c : std::u32string_view(limpo).substr(branco + 1)) {
    if (c != U' ') {
      numero.push_back(c);
    }
  }
  if (numero.size() < 4) {
    return {};
  }
  return paraUtf8(ddd) + " " + paraUtf8(numero);
}

std::string ajusta_email(std::string_view email) {
  // At most one apostrophe goes from each end, each end being tested on its own. This narrows the
  // view without copying the text.
  if (!email.empty() && email.front() == '\'') {
    email.remove_prefix(1);
  }
  if (!email.empty() && email.back() == '\'') {
    email.remove_suffix(1);
  }
  if (email.find('@') == std::string_view::npos) {
    return {};
  }
  std::string_view aparado = texto::aparaVista(email);
  return soAscii(aparado) ? texto::minusculasAscii(aparado) : texto::minusculas(aparado);
}

}  // namespace normaliza_contatos
