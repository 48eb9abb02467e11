#pragma once
// The visible text of an HTML document, as a page shows it to a reader: the
// text outside the tags, in document order, character references resolved,
// without comments and without what script, style and template elements
// hold. Blocks, table cells, list items and line breaks ("<p>", "<td>",
// "<li>", "<br>"), and each item of a "<nav>", stand on lines of their own:
// a line end comes between their text and the text around them (none at the
// start or the end). Inline text nodes are joined as they stand.
// Also the targets of the document's links.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace busca {

struct ErroHtml : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Most levels of elements left open (end tags not counted, void elements and
// those whose end tag may be left out not counted either) that a document
// may reach; deeper documents are refused before they are parsed.
inline constexpr std::size_t kProfundidadeHtml = 5000;

// Throws ErroHtml for a document nested deeper than kProfundidadeHtml.
std::string textoVisivel(std::string_view html);

// The href values of the document's "a" elements that have one, in document
// order, character references resolved, as written otherwise (relative
// targets stay relative). Throws ErroHtml as textoVisivel does.
std::vector<std::string> alvosDosLinks(std::string_view html);

}  // namespace busca
