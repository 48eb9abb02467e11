/*
 * Builds sorted lists of words and place names without repeats, and writes lists to disk.
 * geraListas reads the affix rules, expands each accepted dictionary entry with them and sends
 * every form that passes the filter to one of two sets, chosen by its suffix flag. geraLugares
 * merges the names in a CSV with a built-in table of states. Both gather into hash sets and sort
 * only at the end, so the order of the input does not affect the result.
 */
#include "listas.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <unordered_set>

#include "hunspell.hpp"

namespace gera_palavras {

namespace {

// "Is this an ordinary word": begins with a lower-case letter, no hyphen,
// no dot, no digit.
bool comum(std::string_view w) {
  if (w.empty() || w.find_first_of("-.0123456789 ") != std::string_view::npos) {
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(w.data());
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(p, i, static_cast<int32_t>(w.size()), c);
  // U8_NEXT gives a negative value for malformed UTF-8, which is refused here. Only the first
  // character is tested for case, so "pH" passes and still needs minusculas.
  return c >= 0 && u_isalpha(c) && !u_isupper(c) && !u_istitle(c);
}

std::string minusculas(std::string_view s) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // The root locale keeps the result independent of the machine's language settings; Turkish
  // rules, for example, lower "I" differently.
  u.toLower(icu::Locale::getRoot());
  std::string r;
  u.toUTF8String(r);
  return r;
}

template <typename F>
void cadaLinha(std::string_view texto, F f) {
  std::size_t ini = 0;
  while (ini < texto.size()) {
    std::size_t fim = texto.find('\n', ini);
    if (fim == std::string_view::npos) {
      fim = texto.size();
    }
    std::string_view l = texto.substr(ini, fim - ini);
    if (!l.empty() && l.back() == '\r') {
      l.remove_suffix(1);
    }
    // Removed at the start of any line, since a mark left in place would be taken for the word's
    // first character and make comum refuse it.
    if (l.starts_with("\xEF\xBB\xBF")) {
      l.remove_prefix(3);
    }
    f(l);
    ini = fim + 1;
  }
}

std::vector<std::string> ordena(std::unordered_set<std::string>& s) {
  std::vector<std::string> r(s.begin(), s.end());
  // Plain byte order, not dictionary order: "água" comes after "zebra".
  std::sort(r.begin(), r.end());
  return r;
}

struct Estado {
  std::string_view codigo;
  std::string_view nome;
  std::string_view sigla;
};

// The size is fixed at 27, the 26 states and the Federal District. A missing row would still
// compile and leave an empty entry, which geraLugares would add to its list.
constexpr std::array<Estado, 27> kEstados = {{
    {"11", "Rondônia", "RO"},
    {"12", "Acre", "AC"},
    {"13", "Amazonas", "AM"},
    {"14", "Roraima", "RR"},
    {"15", "Pará", "PA"},
    {"16", "Amapá", "AP"},
    {"17", "Tocantins", "TO"},
    {"21", "Maranhão", "MA"},
    {"22", "Piauí", "PI"},
    {"23", "Ceará", "CE"},
    {"24", "Rio Grande do Norte", "RN"},
    {"25", "Paraíba", "PB"},
    {"26", "Pernambuco", "PE"},
    {"27", "Alagoas", "AL"},
    {"28", "Sergipe", "SE"},
    {"29", "Bahia", "BA"},
    {"31", "Minas Gerais", "MG"},
    {"32", "Espírito Santo", "ES"},
    {"33", "Rio de Janeiro", "RJ"},
    {"35", "São Paulo", "SP"},
    {"41", "Paraná", "PR"},
    {"42", "Santa Catarina", "SC"},
    {"43", "Rio Grande do Sul", "RS"},
    {"50", "Mato Grosso do Sul", "MS"},
    {"51", "Mato Grosso", "MT"},
    {"52", "Goiás", "GO"},
    {"53", "Distrito Federal", "DF"},
}};

}  // namespace

Listas geraListas(std::string_view brasileiro, std::string_view aff, std::string_view dic) {
  std::unordered_set<std::string> palavras;
  std::unordered_set<std::string> conjugacoes;
  cadaLinha(brasileiro, [&](std::string_view l) {
    if (comum(l)) {
      palavras.insert(minusculas(l));
    }
  });
  Afixos a = leAfixos(aff);
  bool primeira = true;
  cadaLinha(dic, [&](std::string_view l) {
    if (primeira) {
      primeira = false;  // the entry count
      return;
    }
    // Only the part before the slash is tested, because flags may hold characters that comum
    // refuses.
    if (l.empty() || !comum(l.substr(0, l.find('/')))) {
      return;
    }
    expande(a, l, [&](const std::string& forma, char32_t flag) {
      // Tested again for each form, as an affix can bring in a hyphen or another refused
      // character.
      if (!comum(forma)) {
        return;
      }
      // The entry itself and forms made by prefixes alone come with flag 0, so they fall in
      // `palavras`. A suffix flag 'b' sends its form to `conjugacoes`, a 'B' to `palavras`.
      bool verbo = flag >= U'a' && flag <= U'z';
      (verbo ? conjugacoes : palavras).insert(minusculas(forma));
    });
  });
  // Has to wait until the whole dictionary is read, since a later entry can still add a word that
  // an earlier verb rule made.
  for (const std::string& p : palavras) {
    conjugacoes.erase(p);
  }
  return {ordena(palavras), ordena(conjugacoes)};
}

std::vector<std::string> geraLugares(std::string_view municipiosCsv) {
  std::unordered_set<std::string> s;
  bool cabecalho = true;
  cadaLinha(municipiosCsv, [&](std::string_view l) {
    if (cabecalho) {
      cabecalho = false;
      return;
    }
    auto a = l.find(',');
    if (a == std::string_view::npos) {
      return;
    }
    auto b = l.find(',', a + 1);
    // For "12,Acre,x" the commas are at 2 and 7, so the name has 7 - 2 - 1 = 4 bytes. Without a
    // second comma the rest of the line is the name.
    std::string_view nome = l.substr(a + 1, b == std::string_view::npos ? l.npos : b - a - 1);
    if (!nome.empty()) {
      s.insert(std::string(nome));
    }
  });
  for (const Estado& e : kEstados) {
    s.insert(std::string(e.nome));
    s.insert(std::string(e.sigla));
  }
  return ordena(s);
}

void gravaLinhas(const std::string& caminho, const std::vector<std::string>& linhas) {
  // The work file lies beside the target, so the rename stays within one file system and a reader
  // finds either the old file or the complete new one.
  const std::string trabalho = caminho + ".novo";
  {
    std::ofstream f(trabalho, std::ios::binary | std::ios::trunc);
    for (const std::string& l : linhas) {
      f << l << '\n';
    }
    // Closed before the test because buffered data may fail to reach the disk only at this point.
    f.close();
    if (!f) {
      std::remove(trabalho.c_str());
      throw std::runtime_error(trabalho + ": não foi possível gravar");
    }
  }
  if (std::rename(trabalho.c_str(), caminho.c_str()) != 0) {
    std::remove(trabalho.c_str());
    throw std::runtime_error(caminho + ": não foi possível renomear");
  }
}

}  // namespace gera_palavras
