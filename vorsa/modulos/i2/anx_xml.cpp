// The XML text helpers of the chart binding and its parsed XML document.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "comum/texto.hpp"
#include "modulos/i2/anx_base.hpp"

namespace i2 {

namespace {

// Decodes one UTF-8 sequence at i (a stray byte counts as one character).
unsigned decodificaUtf8(std::string_view s, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte tells how many continuation bytes follow, and the mask keeps its payload bits.
  // For C3 A9, n is 1, the lead gives 3, and (3 << 6) | 0x29 makes 0xE9.
  int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  unsigned cp = n == 0 ? c : (c & (0x3F >> n));
  ++i;
  for (int k = 0; k < n && i < s.size(); ++k) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // A sequence cut short ends here without swallowing the next character. The index has already
    // passed the lead byte, so a caller's loop moves on.
    if ((b & 0xC0) != 0x80) {
      break;
    }
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text helpers.

void showIndent(std::string& outfile, int level, bool pretty_print) {
  if (pretty_print) {
    // Four blanks for each level. A negative level counts as zero, since the cast would otherwise
    // turn it into a huge count.
    outfile.append(static_cast<std::size_t>(std::max(level, 0)) * 4, ' ');
  }
}

// Picks the delimiter by the quotes left after escaping: a"b goes between single quotes, and a
// value with both kinds goes between double quotes with its own double ones written as an entity.
std::string quote_attrib(std::string_view valor) {
  const std::string s = texto::escapaMarcacao(valor, texto::Marcacao::atributoXml);
  bool aspas = s.find('"') != std::string::npos;
  bool apostrofo = s.find('\'') != std::string::npos;
  if (aspas && apostrofo) {
    std::string r = "\"";
    for (char c : s) {
      if (c == '"') {
        r += "&quot;";
      } else {
        r += c;
      }
    }
    return r + "\"";
  }
  if (aspas) {
    return "'" + s + "'";
  }
  return "\"" + s + "\"";
}

// An absent text and an empty one both give the empty text, so the caller cannot tell them apart
// from the result.
std::string quote_xml(const std::optional<std::string>& valor) {
  if (!valor || valor->empty()) {
    return {};
  }
  return texto::escapaMarcacao(*valor, texto::Marcacao::textoXml);
}

// Writes the text as a script literal. Without a single quote inside, single quotes delimit it and
// double ones need no escape; otherwise double quotes delimit it and inner ones are escaped. A
// line break in the text triples the delimiter.
std::string quote_literal(std::string_view texto) {
  bool linhas = texto.find('\n') != std::string_view::npos;
  std::string corpo;
  if (texto.find('\'') == std::string_view::npos) {
    for (char c : texto) {
      if (c == '\\') {
        corpo += "\\\\";
      } else {
        corpo += c;
      }
    }
    return linhas ? "'''" + corpo + "'''" : "'" + corpo + "'";
  }
  for (char c : texto) {
    if (c == '\\') {
      corpo += "\\\\";
    } else if (c == '"') {
      corpo += "\\\"";
    } else {
      corpo += c;
    }
  }
  return linhas ? "\"\"\"" + corpo + "\"\"\"" : "\"" + corpo + "\"";
}

std::string get_all_text_(const No& node) { return node.todoTexto(); }

// A name with a prefix is matched by namespace address, not by the prefix itself: "a:x" also finds
// an attribute written "b:x" when both prefixes are bound to the same address at this node. A name
// without a colon is compared as written.
std::optional<std::string> find_attr_value_(std::string_view nome, const No& node) {
  auto dois = nome.find(':');
  if (dois == std::string_view::npos) {
    return node.atributo(nome);
  }
  std::string_view prefixo = nome.substr(0, dois);
  std::string_view local = nome.substr(dois + 1);
  if (prefixo.empty() || local.empty() || local.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  auto uri = node.uriDoPrefixo(prefixo);
  if (!uri) {
    return std::nullopt;
  }
  for (auto a : node.pugi().attributes()) {
    std::string_view n = a.name();
    auto p = n.find(':');
    // An attribute without a prefix belongs to no namespace, so it cannot match a prefixed name.
    if (p == std::string_view::npos || n.substr(p + 1) != local) {
      continue;
    }
    std::string_view pa = n.substr(0, p);
    // These are namespace declarations, not data, even when the local part is the one sought.
    if (pa == "xmlns") {
      continue;
    }
    auto u = node.uriDoPrefixo(pa);
    if (u && *u == *uri) {
      return std::string(a.value());
    }
  }
  return std::nullopt;
}

void raise_parse_error(const No& node, std::string_view mensagem) {
  std::string m(mensagem);
  m += " (element " + node.tag();
  if (auto l = node.linha()) {
    m += "/line " + std::to_string(*l);
  }
  m += ")";
  throw AnxParseError(m);
}

std::string Tag_pattern_(std::string_view tag) {
  if (!tag.empty() && tag.front() == '{') {
    // The last brace is sought, so a brace inside the namespace part does not cut the name short;
    // without a closing one the tag comes back whole.
    auto fim = tag.rfind('}');
    if (fim != std::string_view::npos) {
      return std::string(tag.substr(fim + 1));
    }
  }
  return std::string(tag);
}

// Throws at the first byte from 0x80 up. What precedes it is ASCII, so the position is the same in
// bytes and characters: for "aé" it is 1, and the character is shown as \xe9.
void checaAscii(std::string_view texto) {
  std::size_t i = 0;
  std::size_t posicao = 0;
  while (i < texto.size()) {
    if (static_cast<unsigned char>(texto[i]) < 0x80) {
      ++i;
      ++posicao;
      continue;
    }
    unsigned cp = decodificaUtf8(texto, i);
    char b[16];
    std::snprintf(b, sizeof b, cp <= 0xFF ? "\\x%02x" : cp <= 0xFFFF ? "\\u%04x" : "\\U%08x", cp);
    throw EncodingError("'ascii' codec can't encode character '" + std::string(b) +
                        "' in position " + std::to_string(posicao) + ": ordinal not in range(128)");
  }
}

const std::string& lcxNamespaceUri() {
  static const std::string uri = "http://www.i2group.com/Schemas/2001-12-07/LCXSchema";
  return uri;
}

std::string lcxNamespaceDef() { return " xmlns:lcx=\"" + lcxNamespaceUri() + "\" "; }

// ---------------------------------------------------------------------------
// Parsed XML.

std::unique_ptr<DocumentoXml> DocumentoXml::deTexto(std::string texto) {
  auto d = std::make_unique<DocumentoXml>();
  d->texto_ = std::move(texto);
  // Line starts are gathered before the parse, because a parse failure already needs them to turn
  // its offset into a line.
  d->inicioDasLinhas_.push_back(0);
  for (std::size_t i = 0; i < d->texto_.size(); ++i) {
    if (d->texto_[i] == '\n') {
      d->inicioDasLinhas_.push_back(i + 1);
    }
  }
  auto r = d->doc_.load_buffer(d->texto_.data(), d->texto_.size(),
                               pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  if (!r) {
    auto linha = d->linhaDoOffset(r.offset);
    throw ValueError(std::string("XML mal formado: ") + r.description() + ": line " +
                     std::to_string(linha.value_or(0)));
  }
  if (!d->doc_.document_element()) {
    throw ValueError("XML mal formado: no root element");
  }
  return d;
}

std::unique_ptr<DocumentoXml> DocumentoXml::deArquivo(const std::string& caminho) {
  // Binary mode keeps the bytes as they are, so that offsets and line starts are not shifted by
  // line-end translation.
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    throw std::runtime_error(caminho + ": No such file or directory");
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  return deTexto(ss.str());
}

// The node points back at this document, which must outlive it and the nodes taken from it.
No DocumentoXml::raiz() const { return No(doc_.document_element(), this); }

std::optional<int> DocumentoXml::linhaDoOffset(std::ptrdiff_t offset) const {
  if (offset < 0) {
    return std::nullopt;
  }
  // The number of line starts at or before the offset is the line, counted from 1. With starts 0,
  // 10 and 25, offsets 10 and 12 both give 2.
  auto it = std::upper_bound(inicioDasLinhas_.begin(), inicioDasLinhas_.end(),
                             static_cast<std::size_t>(offset));
  return static_cast<int>(it - inicioDasLinhas_.begin());
}

std::optional<std::string> No::uriDoPrefixo(std::string_view prefixo) const {
  std::string nome = prefixo.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefixo);
  // This prefix is bound by the XML standard and needs no declaration in the document.
  if (prefixo == "xml") {
    return std::string("http://www.w3.org/XML/1998/namespace");
  }
  // The walk goes from the node outwards, so the nearest declaration wins; it ends at the document
  // node, which is no element.
  for (pugi::xml_node n = no_; n && n.type() == pugi::node_element; n = n.parent()) {
    if (auto a = n.attribute(nome.c_str())) {
      return std::string(a.value());
    }
  }
  return std::nullopt;
}

std::string No::localTag() const {
  std::string_view n = no_.name();
  auto p = n.find(':');
  return std::string(p == std::string_view::npos ? n : n.substr(p + 1));
}

// Gives "{address}name" when the prefix, or the default namespace, is declared with a non-empty
// address; otherwise the name as written, with any prefix it has.
std::string No::tag() const {
  std::string_view n = no_.name();
  auto p = n.find(':');
  std::string_view prefixo = p == std::string_view::npos ? std::string_view() : n.substr(0, p);
  auto uri = uriDoPrefixo(prefixo);
  if (uri && !uri->empty()) {
    return "{" + *uri + "}" + localTag();
  }
  return std::string(n);
}

std::optional<std::string> No::atributo(std::string_view nome) const {
  for (auto a : no_.attributes()) {
    if (nome == a.name()) {
      return std::string(a.value());
    }
  }
  return std::nullopt;
}

std::vector<No> No::filhos() const {
  std::vector<No> r;
  for (auto c : no_.children()) {
    if (c.type() == pugi::node_element) {
      r.emplace_back(c, doc_);
    }
  }
  return r;
}

std::string No::texto() const {
  std::string r;
  for (auto c : no_.children()) {
    if (c.type() == pugi::node_element) {
      break;
    }
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      r += c.value();
    }
  }
  return r;
}

std::string No::todoTexto() const {
  std::string r;
  for (auto c : no_.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      r += c.value();
    }
  }
  return r;
}

std::optional<int> No::linha() const {
  if (!doc_) {
    return std::nullopt;
  }
  // A negative offset, with which the parser says it has none for the node, becomes an empty
  // result in linhaDoOffset.
  return doc_->linhaDoOffset(no_.offset_debug());
}

}  // namespace i2
