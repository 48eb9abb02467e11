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
  std::size_t nivel = 0;
  std::size_t maximo = 0;
  std::size_t i = 0;
  std::string nome;
  while ((i = h.find('<', i)) != std::string_view::npos) {
    ++i;
    if (h.compare(i, 3, "!--") == 0) {
      std::size_t fim = h.find("-->", i + 3);
      if (fim == std::string_view::npos) {
        break;
      }
      i = fim + 3;
      continue;
    }
    bool fecha = i < h.size() && h[i] == '/';
    std::size_t j = fecha ? i + 1 : i;
    if (j >= h.size() || !letraAscii(h[j])) {
      continue;
    }
    nome.clear();
    while (j < h.size() && h[j] != '>' && h[j] != '/' && h[j] != ' ' && h[j] != '\t' &&
           h[j] != '\n' && h[j] != '\r' && h[j] != '\f') {
      char c = h[j];
      nome += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      ++j;
    }
    i = j;
    if (std::find(kSemProfundidade.begin(), kSemProfundidade.end(), nome) !=
        kSemProfundidade.end()) {
      continue;
    }
    if (fecha) {
      nivel = nivel > 0 ? nivel - 1 : 0;
    } else {
      maximo = std::max(maximo, ++nivel);
    }
  }
  return maximo;
}

using Arvore = std::unique_ptr<GumboOutput, void (*)(GumboOutput*)>;

// The parser's tree of a document not nested too deep for it.
Arvore arvore(std::string_view html) {
  if (profundidadeEstimada(html) > kProfundidadeHtml) {
    throw ErroHtml("HTML aninhado demais (mais de " + std::to_string(kProfundidadeHtml) +
                   " níveis)");
  }
  return Arvore(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()),
                [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
}

}  // namespace

std::string textoVisivel(std::string_view html) {
  Arvore saida = arvore(html);
  std::string texto;
  std::vector<const GumboNode*> pilha = {saida->document};
  while (!pilha.empty()) {
    const GumboNode* no = pilha.back();
    pilha.pop_back();
    switch (no->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        texto += no->v.text.text;
        break;
      case GUMBO_NODE_DOCUMENT:
      case GUMBO_NODE_ELEMENT: {
        if (no->type == GUMBO_NODE_ELEMENT &&
            (no->v.element.tag == GUMBO_TAG_SCRIPT || no->v.element.tag == GUMBO_TAG_STYLE)) {
          break;
        }
        const GumboVector& filhos =
            no->type == GUMBO_NODE_DOCUMENT ? no->v.document.children : no->v.element.children;
        for (unsigned k = filhos.length; k > 0; --k) {
          pilha.push_back(static_cast<const GumboNode*>(filhos.data[k - 1]));
        }
        break;
      }
      case GUMBO_NODE_TEMPLATE:
      case GUMBO_NODE_COMMENT:
        break;
    }
  }
  return texto;
}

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
      filhos = &no->v.element.children;
      if (no->v.element.tag == GUMBO_TAG_A) {
        if (const GumboAttribute* a = gumbo_get_attribute(&no->v.element.attributes, "href")) {
          alvos.emplace_back(a->value);
        }
      }
    }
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
