#pragma once
// The small Markdown of the menu form's blocks, rendered to HTML on the
// program's side, so that no HTML passes from a message to the page.
#include <string>
#include <string_view>

namespace markdown {

// Backslashes before the characters that paraHtml reads as inline markup
// (\\, `, *), so that a text inside a Markdown block shows as it is.
std::string escapaMarkdown(std::string_view texto);

// Paragraphs (a line break kept as <br>), "#" headings, setext headings,
// rules of three or more "-", "*" or "_", "- " and "* " lists, **bold**,
// *italic*, `code` and backslash escapes; every other character is escaped
// as text.
std::string paraHtml(std::string_view markdown);

}  // namespace markdown
