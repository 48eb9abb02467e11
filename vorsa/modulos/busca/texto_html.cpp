/*
 * Turns an HTML page into its visible text, with line ends where blocks meet, and collects the
 * targets of its links. Both functions get their tree from the same helper, which estimates the
 * nesting from the raw tags and throws ErroHtml above the limit before the parser runs. They then
 * walk the tree with a stack of their own instead of recursion, pushing children last to first so
 * that nodes come out in document order. The tree is freed when the function ends, so results are
 * copied out of it.
 */
#include "texto_html.hpp"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace busca {

namespace {

// Elements that never hold others or whose end tag may be left out: an
// unclosed one does not deepen the tree.
constexpr std::array<std::string_view, 29> kSemProfundidade = {
    "area",  "base",   "br",    "col",   "embed", "hr",    "img", "input", "link",   "meta",
    "param", "source", "track", "wbr",   "p",     "li",    "dt",  "dd",    "option", "optgroup",
    "tr",    "td",     "th",    "thead", "tbody", "tfoot", "rb",  "rt",    "rp"};

bool letraAscii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An upper bound of how deep the parser's tree can grow, from the tags alone.
std::size_t profundidadeEstimada(std::string_view h) {
  // `nivel` rises at an opening tag and falls at a closing one, and the highest value is the
  // result: "<div><b>x</b></div>" gives 2.
  std::size_t nivel = 0;
  std::size_t maximo = 0;
  std::size_t i = 0;
  std::string nome;
  while ((i = h.find('<', i)) != std::string_view::npos) {
    ++i;
    if (h.compare(i, 3, "!--") == 0) {
      std::size_t fim = h.find("-->", i + 3);
      if (fim == std::string_view::npos) {
        // A comment that is never closed takes the rest of the page, so there are no more tags to
        // count.
        break;
      }
      i = fim + 3;
      continue;
    }
    bool fecha = i < h.size() && h[i] == '/';
    std::size_t j = fecha ? i + 1 : i;
    if (j >= h.size() || !letraAscii(h[j])) {
      // A "<" not followed by a letter, as in "a < 3", opens no element. `i` is already past it,
      // so the search moves on.
      continue;
    }
    nome.clear();
    while (j < h.size() && h[j] != '>' && h[j] != '/' && h[j] != ' ' && h[j] != '\t' &&
           h[j] != '\n' && h[j] != '\r' && h[j] != '\f') {
      char c = h[j];
      // Lower case by hand for ASCII, because the list above is in lower case and tag names may be
      // written either way.
      nome += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      ++j;
    }
    i = j;
    if (std::find(kSemProfundidade.begin(), kSemProfundidade.end(), nome) !=
        kSemProfundidade.end()) {
      continue;
    }
    if (fecha) {
      // Stray closing tags stop at 0; the unsigned count would otherwise wrap round to a huge
      // depth.
      nivel = nivel > 0 ? nivel - 1 : 0;
    } else {
      maximo = std::max(maximo, ++nivel);
    }
  }
  return maximo;
}

// Elements that a browser lays out as blocks, cells or lines of their own:
// their text never runs into the text around them.
bool bloco(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
      return true;
    // Inline elements such as "b", "span" or "a" end up here, so a word partly in bold is not
    // split.
    default:
      return false;
  }
}

using Arvore = std::unique_ptr<GumboOutput, void (*)(GumboOutput*)>;

// The parser's tree of a document not nested too deep for it.
Arvore arvore(std::string_view html) {
  if (profundidadeEstimada(html) > kProfundidadeHtml) {
    throw ErroHtml("HTML aninhado demais (mais de " + std::to_string(kProfundidadeHtml) +
                   " níveis)");
  }
  // The deleter passes the same options as the parse, since Gumbo frees the tree with the
  // allocator they name.
  return Arvore(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()),
                [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
}

}  // namespace

std::string textoVisivel(std::string_view html) {
  Arvore saida = arvore(html);
  std::string texto;
  // A line end is owed at a block boundary; it is written before the next
  // text, so the text neither starts nor ends with one of its own.
  bool quebraDevida = false;
  // Several boundaries in a row owe a single line end, and none is owed before the first text:
  // "<p>a</p><p>b</p>" gives "a", one line end and "b".
  auto quebra = [&texto, &quebraDevida] { quebraDevida = !texto.empty(); };
  // The nodes to visit; a null entry marks the end of a block element.
  std::vector<const GumboNode*> pilha = {saida->document};
  // How many "nav" elements are open around the current node.
  std::size_t dentroDeNav = 0;
  // One entry for each null in `pilha`, in the same order, telling whether the element that ends
  // there is a "nav". The two must be pushed and popped together.
  std::vector<bool> saiDeNav;
  while (!pilha.empty()) {
    const GumboNode* no = pilha.back();
    pilha.pop_back();
    if (!no) {
      quebra();
      if (saiDeNav.back()) {
        --dentroDeNav;
      }
      saiDeNav.pop_back();
      continue;
    }
    switch (no->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        std::string_view t = no->v.text.text;
        // Whitespace between blocks is copied but does not settle the debt, which waits for real
        // text. If that whitespace already ended in a line end, no second one is added.
        if (quebraDevida && !t.empty() && no->type != GUMBO_NODE_WHITESPACE) {
          if (!texto.ends_with('\n')) {
            texto += '\n';
          }
          quebraDevida = false;
        }
        texto += t;
        break;
      }
      case GUMBO_NODE_DOCUMENT:
      case GUMBO_NODE_ELEMENT: {
        if (no->type == GUMBO_NODE_ELEMENT &&
            (no->v.element.tag == GUMBO_TAG_SCRIPT || no->v.element.tag == GUMBO_TAG_STYLE)) {
          // Leaving here without pushing the children keeps code and style rules out of the text.
          break;
        }
        const GumboVector& filhos =
            no->type == GUMBO_NODE_DOCUMENT ? no->v.document.children : no->v.element.children;
        if (no->type == GUMBO_NODE_ELEMENT) {
          const GumboTag tag = no->v.element.tag;
          const bool nav = tag == GUMBO_TAG_NAV;
          // Inside a "nav" even inline elements are boundaries, so the links of a menu come out on
          // separate lines.
          if (nav || dentroDeNav > 0 || bloco(tag)) {
            quebra();
            // Pushed before the children, the null lies under them and is popped once the whole
            // element has been visited.
            pilha.push_back(nullptr);
            saiDeNav.push_back(nav);
            dentroDeNav += nav ? 1 : 0;
          }
        }
        for (unsigned k = filhos.length; k > 0; --k) {
          pilha.push_back(static_cast<const GumboNode*>(filhos.data[k - 1]));
        }
        break;
      }
      case GUMBO_NODE_TEMPLATE:
      // What a template holds is not displayed, so its children are not visited.
      case GUMBO_NODE_COMMENT:
        break;
    }
  }
  return texto;
}

// Targets come in document order and as the parser gives them: relative ones are not resolved and
// repeated ones are kept.
std::vector<std::string> alvosDosLinks(std::string_view html) {
  Arvore saida = arvore(html);
  std::vector<std::string> alvos;
  std::vector<const GumboNode*> pilha = {saida->document};
  while (!pilha.empty()) {
    const GumboNode* no = pilha.back();
    pilha.pop_back();
    const GumboVector* filhos = nullptr;
    if (no->type == GUMBO_NODE_DOCUMENT) {
      filhos = &no->v.document.children;
    } else if (no->type == GUMBO_NODE_ELEMENT || no->type == GUMBO_NODE_TEMPLATE) {
      // Templates are entered here, unlike in textoVisivel; Gumbo stores them in the same form as
      // elements.
      filhos = &no->v.element.children;
      if (no->v.element.tag == GUMBO_TAG_A) {
        // An "a" without "href" gives null and is skipped, while an empty "href" adds an empty
        // string.
        if (const GumboAttribute* a = gumbo_get_attribute(&no->v.element.attributes, "href")) {
          alvos.emplace_back(a->value);
        }
      }
    }
    // Text, comments and the like have no children to push.
    if (!filhos) {
      continue;
    }
    for (unsigned k = filhos->length; k > 0; --k) {
      pilha.push_back(static_cast<const GumboNode*>(filhos->data[k - 1]));
    }
  }
  return alvos;
}

}  // namespace busca
