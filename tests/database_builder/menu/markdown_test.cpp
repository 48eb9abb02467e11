/*
 * Compares the exact HTML that markdown::paraHtml gives, line ends included, and checks that
 * escapaMarkdown makes special characters come out literally.
 */
#include "menu/markdown.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Markdown, RendersTheSmallSubsetAndEscapesEverythingElse) {
  struct Caso {
    std::string md;
    std::string html;
  };
  // Dashes right under a text line make it a second-level heading; elsewhere they are a rule. So
  // the five-line banner gives rule, rule, heading, rule. A single line end breaks the line, an
  // empty line starts a new paragraph.
  const Caso casos[] = {
      {"texto simples", "<p>texto simples</p>\n"},
      {"linha 1\nlinha 2\n\noutro", "<p>linha 1<br>linha 2</p>\n<p>outro</p>\n"},
      {"<script>alert('x')</script> & \"y\"",
       "<p>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;y&quot;</p>\n"},
      {"---\n---\n Título\n---\n---", "<hr>\n<hr>\n<h2>Título</h2>\n<hr>\n"},
      {"# Um\n## Dois <b>", "<h1>Um</h1>\n<h2>Dois &lt;b&gt;</h2>\n"},
      {"Opções:\n- a\n- b <i>", "<p>Opções:</p>\n<ul>\n<li>a</li>\n<li>b &lt;i&gt;</li>\n</ul>\n"},
      {"**forte** e *fraco* e `x<y`",
       "<p><strong>forte</strong> e <em>fraco</em> e <code>x&lt;y</code></p>\n"},
      {"a \\*b\\* c_d_e 2 * 3", "<p>a *b* c_d_e 2 * 3</p>\n"},
      {"[link](javascript:alert(1))", "<p>[link](javascript:alert(1))</p>\n"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(markdown::paraHtml(c.md), c.html) << c.md;
  }
  EXPECT_EQ(markdown::paraHtml(markdown::escapaMarkdown("C:\\a*b*`c`")), "<p>C:\\a*b*`c`</p>\n");
}

}  // namespace
