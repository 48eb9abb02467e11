/*
 * Parses hunspell affix rules and applies them to dictionary entries. leAfixos comes first and
 * groups the rules by flag; expande then reads that result without changing it. Words and
 * conditions are handled as UTF-32, so that one condition element stands for one character and
 * stripped lengths count characters, not bytes. Forms go straight to the callback as UTF-8 with no
 * removal of duplicates, so a caller that wants each form once must see to it.
 */
#include "hunspell.hpp"

#include <sstream>
#include <stdexcept>

namespace gera_palavras {

namespace {

// Expects well-formed UTF-8, since the lead byte alone decides the length. For 0xC3 0xA7 it takes
// 3 from the first byte, shifts it by 6 and adds 0x27, which gives U+00E7 (ç).
std::u32string deUtf8(std::string_view s) {
  std::u32string r;
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    int n = 0;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else {
      cp = c & 0x07;
      n = 4;
    }
    for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    r += cp;
    i += static_cast<std::size_t>(n);
  }
  return r;
}

std::string paraUtf8(std::u32string_view s) {
  std::string r;
  for (char32_t c : s) {
    if (c < 0x80) {
      r += static_cast<char>(c);
    } else if (c < 0x800) {
      r += static_cast<char>(0xC0 | (c >> 6));
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      r += static_cast<char>(0xE0 | (c >> 12));
      r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      r += static_cast<char>(0xF0 | (c >> 18));
      r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

// Turns a condition into one element per character position: "[^ao]r" gives a negated set "ao"
// followed by the set "r".
std::vector<RegraAfixo::Elemento> leCondicao(const std::u32string& c) {
  std::vector<RegraAfixo::Elemento> r;
  std::size_t i = 0;
  while (i < c.size()) {
    RegraAfixo::Elemento e;
    if (c[i] == U'[') {
      std::size_t fim = c.find(U']', i);
      if (fim == std::u32string::npos) {
        throw std::runtime_error("condição sem ]");
      }
      std::size_t ini = i + 1;
      if (ini < fim && c[ini] == U'^') {
        e.negado = true;
        ++ini;
      }
      e.conjunto = c.substr(ini, fim - ini);
      i = fim + 1;
    } else if (c[i] == U'.') {
      e.negado = true;  // "[^]": any character
      ++i;
    } else {
      e.conjunto = c.substr(i, 1);
      ++i;
    }
    r.push_back(std::move(e));
  }
  return r;
}

bool aceita(const RegraAfixo::Elemento& e, char32_t c) {
  // Nothing is found in an empty set, so an empty negated set accepts every character.
  bool dentro = e.conjunto.find(c) != std::u32string::npos;
  return e.negado ? !dentro : dentro;
}

bool condicaoVale(const RegraAfixo& r, const std::u32string& palavra, bool prefixo) {
  const std::size_t n = r.condicao.size();
  if (palavra.size() < n) {
    return false;
  }
  for (std::size_t k = 0; k < n; ++k) {
    // A prefix condition is matched from the start of the word, a suffix condition against its
    // end. For "falar" with two elements, n is 2 and the indexes tested are 3 and 4, the letters
    // "ar".
    char32_t c = prefixo ? palavra[k] : palavra[palavra.size() - n + k];
    if (!aceita(r.condicao[k], c)) {
      return false;
    }
  }
  return true;
}

// The form that rule `r` makes of `palavra`, or "" when it does not apply.
std::u32string aplica(const RegraAfixo& r, const std::u32string& palavra, bool prefixo) {
  if (!condicaoVale(r, palavra, prefixo)) {
    return {};
  }
  std::u32string remove = deUtf8(r.remove);
  std::u32string acrescenta = deUtf8(r.acrescenta);
  // A rule may not strip the whole word. This also keeps the size subtraction below from going
  // under zero.
  if (remove.size() >= palavra.size()) {
    return {};
  }
  if (prefixo) {
    if (palavra.compare(0, remove.size(), remove) != 0) {
      return {};
    }
    return acrescenta + palavra.substr(remove.size());
  }
  if (palavra.compare(palavra.size() - remove.size(), remove.size(), remove) != 0) {
    return {};
  }
  // With `remove` "ar" and `acrescenta` "o", "falar" becomes "falo".
  return palavra.substr(0, palavra.size() - remove.size()) + acrescenta;
}

}  // namespace

Afixos leAfixos(std::string_view aff) {
  Afixos a;
  std::istringstream in{std::string(aff)};
  std::string linha;
  // How many rule lines each flag still expects. Absent or zero means that the next line with that
  // flag is a header: "SFX A Y 2" sets 2, and the two lines after it bring the count back to 0.
  std::map<char32_t, std::size_t> faltam;
  while (std::getline(in, linha)) {
    if (linha.starts_with("\xEF\xBB\xBF")) {
      linha.erase(0, 3);
    }
    std::istringstream ls(linha);
    std::string tipo, flag;
    ls >> tipo >> flag;
    if (tipo == "FORBIDDENWORD" || tipo == "NOSUGGEST") {
      // Both kinds of flag are gathered in one string, since expande treats them alike.
      a.proibidas += deUtf8(flag);
      continue;
    }
    if (tipo != "PFX" && tipo != "SFX") {
      continue;
    }
    std::u32string f = deUtf8(flag);
    if (f.size() != 1) {
      throw std::runtime_error("flag de afixo inválida: " + linha);
    }
    char32_t fl = f[0];
    auto it = faltam.find(fl);
    if (it == faltam.end() || it->second == 0) {
      std::string cruza, quantas;
      ls >> cruza >> quantas;
      ClasseAfixo& c = a.classes[fl];
      c.prefixo = tipo == "PFX";
      c.cruza = cruza == "Y";
      faltam[fl] = static_cast<std::size_t>(std::stoul(quantas));
      continue;
    }
    std::string remove, acrescenta, condicao;
    ls >> remove >> acrescenta >> condicao;
    if (acrescenta.empty()) {
      throw std::runtime_error("regra de afixo incompleta: " + linha);
    }
    RegraAfixo r;
    r.remove = remove == "0" ? "" : remove;
    // Continuation flags are cut off before the comparison with "0", so "0/X" also counts as
    // adding nothing.
    acrescenta = acrescenta.substr(0, acrescenta.find('/'));
    r.acrescenta = acrescenta == "0" ? "" : acrescenta;
    // A missing condition is read as ".", which accepts any word of at least one character.
    r.condicao = leCondicao(deUtf8(condicao.empty() ? "." : condicao));
    a.classes[fl].regras.push_back(std::move(r));
    --it->second;
  }
  return a;
}

void expande(const Afixos& a, std::string_view entrada,
             const std::function<void(const std::string&, char32_t)>& deFlag) {
  std::string_view palavraTxt = entrada;
  std::u32string flags;
  auto barra = entrada.find('/');
  if (barra != std::string_view::npos) {
    palavraTxt = entrada.substr(0, barra);
    std::string_view resto = entrada.substr(barra + 1);
    // Whatever follows the first blank or tab after the flags is not part of them.
    resto = resto.substr(0, resto.find_first_of(" \t"));
    flags = deUtf8(resto);
  }
  // One such flag drops the whole entry, so this check has to come before the first callback.
  for (char32_t f : flags) {
    if (a.proibidas.find(f) != std::u32string::npos) {
      return;
    }
  }
  const std::u32string palavra = deUtf8(palavraTxt);
  deFlag(std::string(palavraTxt), 0);
  // Filled completely before the suffix loop starts, so that the order of the flags in the entry
  // does not affect which cross products are made.
  std::vector<const ClasseAfixo*> prefixos;
  for (char32_t f : flags) {
    auto it = a.classes.find(f);
    if (it != a.classes.end() && it->second.prefixo) {
      prefixos.push_back(&it->second);
      for (const RegraAfixo& r : it->second.regras) {
        std::u32string forma = aplica(r, palavra, true);
        if (!forma.empty()) {
          deFlag(paraUtf8(forma), 0);
        }
      }
    }
  }
  for (char32_t f : flags) {
    auto it = a.classes.find(f);
    if (it == a.classes.end() || it->second.prefixo) {
      continue;
    }
    for (const RegraAfixo& r : it->second.regras) {
      std::u32string forma = aplica(r, palavra, false);
      if (forma.empty()) {
        continue;
      }
      deFlag(paraUtf8(forma), f);
      if (!it->second.cruza) {
        continue;
      }
      for (const ClasseAfixo* p : prefixos) {
        if (!p->cruza) {
          continue;
        }
        // The prefix rule is tested against the suffixed form, not the stem. Both classes must
        // allow crossing, and the result carries the suffix's flag, so a caller that sorts by flag
        // puts it with the plain suffixed form.
        for (const RegraAfixo& rp : p->regras) {
          std::u32string cruzada = aplica(rp, forma, true);
          if (!cruzada.empty()) {
            deFlag(paraUtf8(cruzada), f);
          }
        }
      }
    }
  }
}

}  // namespace gera_palavras
