/*
 * Checks two readers of HTML: one gives the text a person would see, the other the targets of the
 * links. Both work from a string alone, so each test is a table of markup and the exact result
 * expected. They share the nesting limit `kProfundidadeHtml` and throw `ErroHtml` beyond it.
 */
#include "modulos/busca/texto_html.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TextoVisivel, WhatAReaderSees) {
  struct Caso {
    std::string html;
    std::string texto;
  };
  // Markup inside a script is not shown, and a comment vanishes without leaving a space. Entities
  // are decoded into text, so "&lt;b&gt;" gives a literal "<b>", and a lone "<" stays as it is.
  const std::vector<Caso> casos = {
      {"<p>Olá <b>mundo</b></p>", "Olá mundo"},
      {"<p>a</p><p>b</p>", "a\nb"},
      {"texto <i>sem</i> marcação", "texto sem marcação"},
      {"<script>var a = '<p>x</p>';</script><style>p{}</style>fica", "fica"},
      {"<template><p>oculto</p></template>visível", "visível"},
      {"a<!-- comentário -->b", "ab"},
      {"&amp; &lt;b&gt; &eacute; &#233; &#xE9;", "& <b> é é é"},
      {"<title>Título</title><body>corpo</body>", "Título\ncorpo"},
      {"1 < 2 e 3 > 2", "1 < 2 e 3 > 2"},
      {"", ""},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(busca::textoVisivel(c.html), c.texto) << c.html;
  }
}

// Cells, list items, blocks and the items of a menu never run into each
// other: "Acme Ltda" in one cell and "Ana Lima" in the next are two names.
TEST(TextoVisivel, BlocksCellsAndMenuItemsStandOnLinesOfTheirOwn) {
  struct Caso {
    std::string html;
    std::string texto;
  };
  // Nested blocks, or a newline between two blocks, give one line break and no blank line. A link
  // starts a new line inside `<nav>` but not in a paragraph; the space between the menu links
  // stays at the end of "Home ".
  const std::vector<Caso> casos = {
      {"<table><tr><th>Empresa</th><th>Sócio</th></tr><tr><td>Acme Ltda</td><td>Ana "
       "Lima</td></tr></table>",
       "Empresa\nSócio\nAcme Ltda\nAna Lima"},
      {"<ul><li>Início</li><li>Contato</li></ul>fim", "Início\nContato\nfim"},
      {"<nav><a href=\"/\">Home</a> <a href=\"/e\">Economia</a></nav>texto",
       "Home \nEconomia\ntexto"},
      {"Olá<br>mundo", "Olá\nmundo"},
      {"<noscript>Ative o JavaScript</noscript><div>Banco Alfa</div>",
       "Ative o JavaScript\nBanco Alfa"},
      {"<h1>Título</h1>\n<p>Texto</p>", "Título\nTexto"},
      {"<p>A <a href=\"x\">Acme</a> e a <b>Beta</b> assinaram</p>", "A Acme e a Beta assinaram"},
      {"<div><div><p>só</p></div></div>", "só"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(busca::textoVisivel(c.html), c.texto) << c.html;
  }
}

TEST(TextoVisivel, DeepNestingIsRefusedBeforeParsing) {
  std::string fundo;
  // Exactly the limit is still accepted; the extra `<span>` is the one element that goes over it.
  for (std::size_t i = 0; i < busca::kProfundidadeHtml; ++i) {
    fundo += "<div>";
  }
  EXPECT_EQ(busca::textoVisivel(fundo + "x"), "x");
  EXPECT_THROW(busca::textoVisivel(fundo + "<span>x"), busca::ErroHtml);
  std::string largo;
  std::string esperado;
  // Length is not depth: each `<p>` is left unclosed, but in HTML the following `<li>` ends it, so
  // 20000 repeats do not nest.
  for (int i = 0; i < 20000; ++i) {
    largo += "<p>a<br><li>b</li><div>c</div>";
    esperado += i == 0 ? "a\nb\nc" : "\na\nb\nc";
  }
  EXPECT_EQ(busca::textoVisivel(largo), esperado);
}

TEST(AlvosDosLinks, TheHrefOfEveryLinkInDocumentOrder) {
  struct Caso {
    std::string html;
    std::vector<std::string> alvos;
  };
  // Targets are given as written, with entities decoded and relative addresses unresolved. An
  // `<a>` without `href` is left out, an empty `href` counts as "", and `<link>` and `<img>` are
  // ignored.
  const std::vector<Caso> casos = {
      {"<a href=\"../\">Parent</a><a href=\"2025-02/\">2025-02/</a>", {"../", "2025-02/"}},
      {"<table><tr><td><A HREF='2025-03/'>x</A></td></tr></table>", {"2025-03/"}},
      {"<a name=\"topo\">sem alvo</a><a href=\"\">vazio</a>", {""}},
      {"<a href=\"a&amp;b\">x</a><link href=\"estilo.css\"><img src=\"i.png\">", {"a&b"}},
      {"<div><p><a href=\"1\">1<a href=\"2\">2</a></p></div><a href=\"3\">", {"1", "2", "3"}},
      {"", {}},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(busca::alvosDosLinks(c.html), c.alvos) << c.html;
  }
  std::string fundo;
  // The "<=" opens one `<div>` more than the limit allows.
  for (std::size_t i = 0; i <= busca::kProfundidadeHtml; ++i) {
    fundo += "<div>";
  }
  EXPECT_THROW(busca::alvosDosLinks(fundo + "<a href=\"x\">"), busca::ErroHtml);
}

}  // namespace
