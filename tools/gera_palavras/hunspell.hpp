#pragma once
// Expansion of a hunspell dictionary by its affix rules: every form that the
// prefix and suffix rules of each entry's flags make, the cross products of
// prefixes and suffixes included. Flags are single UTF-8 characters (the
// "FLAG UTF-8" form); continuation flags of affixes are not followed.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gera_palavras {

struct RegraAfixo {
  std::string remove;      // stripped from the stem ("" for "0")
  std::string acrescenta;  // added ("" for "0")
  // The condition, one element a character: the set of characters it
  // accepts (empty: any), `negado` for "[^...]".
  struct Elemento {
    std::u32string conjunto;
    bool negado = false;
  };
  std::vector<Elemento> condicao;
};

struct ClasseAfixo {
  bool prefixo = false;
  bool cruza = false;  // "Y": combines with affixes of the other kind
  std::vector<RegraAfixo> regras;
};

struct Afixos {
  std::map<char32_t, ClasseAfixo> classes;
  std::u32string proibidas;  // FORBIDDENWORD and NOSUGGEST flags
};

// Reads the PFX and SFX rules of an .aff text. Throws std::runtime_error on
// a malformed rule.
Afixos leAfixos(std::string_view aff);

// Every form of one dictionary entry ("palavra/FLAGS"), the entry itself
// first; `deFlag` receives each form with the flag of the suffix that made
// it (0 for the entry itself and forms made by prefixes alone).
void expande(const Afixos& a, std::string_view entrada,
             const std::function<void(const std::string& forma, char32_t flag)>& deFlag);

}  // namespace gera_palavras
