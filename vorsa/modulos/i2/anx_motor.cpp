// The one generic engine of the chart binding: writes, prints and reads every
// element class from its member table.
#include <algorithm>

#include "comum/texto.hpp"
#include "modulos/i2/anx_base.hpp"
#include "modulos/i2/anx_interno.hpp"

namespace i2 {

// ---------------------------------------------------------------------------
// The engine.

namespace {

// Text between double quotes in a literal line, with \ and " escaped.
std::string literalAspas(std::string_view v) {
  std::string r = "\"";
  for (char c : v) {
    switch (c) {
      case '\\':
        r += "\\\\";
        break;
      case '"':
        r += "\\\"";
        break;
      case '\n':
        r += "\\n";
        break;
      case '\r':
        r += "\\r";
        break;
      case '\t':
        r += "\\t";
        break;
      default:
        r += c;
    }
  }
  r += '"';
  return r;
}

// Decides whether an open-typed value may stand unquoted in a literal line. Empty text is refused,
// since a bare empty value would leave nothing after the "=". For example, "a.b-1" stays bare,
// while "a b" is quoted.
bool tokenSimples(std::string_view v) {
  return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
    return texto::ehAlfanumericoAscii(c) || c == '_' || c == '.' || c == '-' || c == '+';
  });
}

// The cast from void* is unchecked, so T must be the field type that campoEsperado gives for the
// member's kind. Child and List members have a null campo and must not come here. The const_cast
// is needed because campo takes a mutable element; this overload hands the value back as const.
template <class T>
const T& valorDe(const Membro& m, const AnxElementBase& e) {
  return *static_cast<const T*>(m.campo(const_cast<AnxElementBase&>(e)));
}
template <class T>
T& valorDe(const Membro& m, AnxElementBase& e) {
  return *static_cast<T*>(m.campo(e));
}

// The attribute text after "=", or nullopt when the member is unset.
std::optional<std::string> textoXml(const Membro& m, const AnxElementBase& e) {
  switch (m.tipo) {
    case Tipo::String: {
      const auto& v = valorDe<Texto>(m, e);
      if (!v) {
        return std::nullopt;
      }
      // quote_attrib supplies the surrounding quotes here and for enumerations, while the numeric,
      // boolean and date cases below add their own.
      std::string q = quote_attrib(*v);
      checaAscii(q);
      return AnxElementBase::anx_format_string(q, m.nome);
    }
    case Tipo::Enumeration:
    case Tipo::EnumerationBare: {
      const auto& v = valorDe<Texto>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return quote_attrib(*v);
    }
    case Tipo::Integer:
    case Tipo::NonNegativeInteger: {
      const auto& v = valorDe<Inteiro>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return "\"" + AnxElementBase::anx_format_integer(*v, m.nome) + "\"";
    }
    case Tipo::Boolean: {
      const auto& v = valorDe<Booleano>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return "\"" + AnxElementBase::anx_format_boolean(*v, m.nome) + "\"";
    }
    case Tipo::Double: {
      const auto& v = valorDe<Duplo>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return "\"" + AnxElementBase::anx_format_double(*v, m.nome) + "\"";
    }
    case Tipo::DateTime: {
      const auto& v = valorDe<DataHoraOpt>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return "\"" + AnxElementBase::anx_format_datetime(*v, m.nome) + "\"";
    }
    default:
      return std::nullopt;
  }
}

// The literal text after "=", or nullopt when the member is unset.
std::optional<std::string> textoLiteral(const Membro& m, const AnxElementBase& e) {
  switch (m.tipo) {
    case Tipo::String:
    case Tipo::Enumeration: {
      const auto& v = valorDe<Texto>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return literalAspas(*v);
    }
    case Tipo::EnumerationBare: {
      const auto& v = valorDe<Texto>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return tokenSimples(*v) ? *v : literalAspas(*v);
    }
    case Tipo::Integer:
    case Tipo::NonNegativeInteger: {
      const auto& v = valorDe<Inteiro>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return AnxElementBase::anx_format_integer(*v);
    }
    case Tipo::Boolean: {
      const auto& v = valorDe<Booleano>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return std::string(*v ? "True" : "False");
    }
    case Tipo::Double: {
      const auto& v = valorDe<Duplo>(m, e);
      if (!v) {
        return std::nullopt;
      }
      return AnxElementBase::anx_format_double(*v);
    }
    case Tipo::DateTime: {
      const auto& v = valorDe<DataHoraOpt>(m, e);
      if (!v) {
        return std::nullopt;
      }
      // A date is written as a call that parses its formatted text, so evaluating the literal
      // rebuilds the value instead of leaving a string.
      return "model_.AnxElementBase.anx_parse_datetime(\"" +
             AnxElementBase::anx_format_datetime(*v) + "\")";
    }
    default:
      return std::nullopt;
  }
}

// State of one export, shared by the whole recursion. lcxDeclarado is true while the writer is
// inside an element that has declared the lcx prefix.
struct Escrita {
  std::string& out;
  bool pretty;
  bool lcxDeclarado = false;
};

// A class with such a member is written as text alone: exportaElemento then skips exportaFilhos,
// so other child members in the same table would not reach the XML.
const Membro* membroConteudo(const Classe& c) {
  for (const auto& m : c.membros) {
    if (m.tipo == Tipo::Content) {
      return &m;
    }
  }
  return nullptr;
}

void exportaElemento(const AnxElementBase& e, Escrita& w, int level, std::string_view ns,
                     std::string_view name, std::optional<std::string_view> nsdef);

// Children come out in member-table order, whatever their order was in the document read.
// Attribute and Content members fall to the default branch because exportaElemento writes them
// itself.
void exportaFilhos(const AnxElementBase& e, Escrita& w, int level) {
  const char* eol = w.pretty ? "\n" : "";
  for (const auto& m : e.classe_().membros) {
    switch (m.tipo) {
      case Tipo::Child:
      case Tipo::List:
        for (const AnxElementBase* f : m.filhos(e)) {
          exportaElemento(*f, w, level, m.prefixo, m.nome, std::nullopt);
        }
        break;
      case Tipo::TextChild: {
        const auto& v = valorDe<Texto>(m, e);
        // A text that is set but empty still gets its pair of tags; only an unset one is left out.
        // hasContent_ follows the same rule.
        if (v) {
          std::string t = quote_xml(*v);
          checaAscii(t);
          showIndent(w.out, level, w.pretty);
          w.out += "<" + std::string(m.nome) + ">" + t + "</" + std::string(m.nome) + ">" + eol;
        }
        break;
      }
      case Tipo::TextList:
        for (const auto& v : valorDe<ListaTexto>(m, e)) {
          std::string t = quote_xml(v);
          checaAscii(t);
          showIndent(w.out, level, w.pretty);
          w.out += "<" + std::string(m.nome) + ">" + t + "</" + std::string(m.nome) + ">" + eol;
        }
        break;
      default:
        break;
    }
  }
}

void exportaElemento(const AnxElementBase& e, Escrita& w, int level, std::string_view ns,
                     std::string_view name, std::optional<std::string_view> nsdef) {
  const Classe& c = e.classe_();
  const char* eol = w.pretty ? "\n" : "";
  // The tag the element was read under wins over the name passed in, and the class name is the
  // last resort. The prefix is kept apart in ns, so the tag must not contain one.
  std::string tag =
      e.original_tagname_ ? *e.original_tagname_ : std::string(name.empty() ? c.nome : name);
  // An empty nsdef means no declaration, while nullopt asks for the class default.
  std::string decl = nsdef ? std::string(*nsdef) : (c.declaraLcx ? lcxNamespaceDef() : "");
  // An element written with the catalogue prefix declares it unless an
  // ancestor already did, so that the text can always be read back.
  if (ns == "lcx:" && decl.find("xmlns:lcx=") == std::string::npos && !w.lcxDeclarado) {
    decl = lcxNamespaceDef() + decl;
  }
  showIndent(w.out, level, w.pretty);
  w.out += "<";
  w.out += ns;
  w.out += tag;
  if (!decl.empty()) {
    w.out += " " + decl;
  }
  for (const auto& m : c.membros) {
    if (!m.eAtributo()) {
      continue;
    }
    if (auto t = textoXml(m, e)) {
      w.out += " " + std::string(m.nome) + "=" + *t;
    }
  }
  // The flag holds only for this element's subtree and is put back at the end. Two lcx: siblings
  // under a parent without the declaration therefore each declare the prefix, while lcx: elements
  // nested inside them do not repeat it.
  bool antes = w.lcxDeclarado;
  if (decl.find("xmlns:lcx=") != std::string::npos) {
    w.lcxDeclarado = true;
  }
  if (const Membro* conteudo = membroConteudo(c)) {
    const auto& v = valorDe<Texto>(*conteudo, e);
    if (v && !v->empty()) {
      std::string t = quote_xml(*v);
      checaAscii(t);
      // No line break or indent goes between the tags and the text, even when pretty printing,
      // because it would become part of the element's text when read back.
      w.out += ">" + t + "</" + std::string(ns) + tag + ">" + eol;
    } else {
      w.out += std::string("/>") + eol;
    }
  } else if (e.hasContent_()) {
    w.out += std::string(">") + eol;
    exportaFilhos(e, w, level + 1);
    showIndent(w.out, level, w.pretty);
    w.out += "</" + std::string(ns) + tag + ">" + eol;
  } else {
    w.out += std::string("/>") + eol;
  }
  w.lcxDeclarado = antes;
}

void linhaLiteral(std::string& out, int level, std::string_view texto) {
  showIndent(out, level, true);
  out += texto;
  out += '\n';
}

// Writes only the members, one level deeper than level; the opening "model_.X(" and closing "),"
// lines belong to the caller. Attributes come first, then the element's own text, then children,
// each line ending in a comma.
void exportaLiteral(const AnxElementBase& e, std::string& out, int level) {
  const Classe& c = e.classe_();
  int L = level + 1;
  for (const auto& m : c.membros) {
    if (!m.eAtributo()) {
      continue;
    }
    if (auto t = textoLiteral(m, e)) {
      linhaLiteral(out, L, std::string(m.nome) + "=" + *t + ",");
    }
  }
  if (const Membro* conteudo = membroConteudo(c)) {
    const auto& v = valorDe<Texto>(*conteudo, e);
    std::string t;
    // Escaping each double quote keeps the text from closing the triple-quoted string early: a"b
    // becomes a\"b. Line breaks can stay as they are inside triple quotes. The line is written
    // even when the text is unset, as an empty string.
    for (char ch : v.value_or("")) {
      if (ch == '\\' || ch == '"') {
        t += '\\';
      }
      t += ch;
    }
    linhaLiteral(out, L, std::string(conteudo->nome) + " = \"\"\"" + t + "\"\"\",");
  }
  // Without this return, an element with no children would still print an empty "[" and "]," pair
  // for each list. Once one member has content, the empty lists beside it are printed that way.
  if (!e.hasContent_()) {
    return;
  }
  for (const auto& m : c.membros) {
    switch (m.tipo) {
      case Tipo::Child:
        for (const AnxElementBase* f : m.filhos(e)) {
          linhaLiteral(out, L,
                       std::string(m.nome) + "=model_." + std::string(f->classe_().nome) + "(");
          exportaLiteral(*f, out, L);
          linhaLiteral(out, L, "),");
        }
        break;
      case Tipo::List:
        linhaLiteral(out, L, std::string(m.nome) + "=[");
        for (const AnxElementBase* f : m.filhos(e)) {
          // Lists with a prefix set literalPeloNome and open each item with the member name; other
          // lists use the item's class name. A single child, above, uses its class name in either
          // case.
          std::string_view nome = m.literalPeloNome ? m.nome : f->classe_().nome;
          linhaLiteral(out, L + 1, "model_." + std::string(nome) + "(");
          exportaLiteral(*f, out, L + 1);
          linhaLiteral(out, L + 1, "),");
        }
        linhaLiteral(out, L, "],");
        break;
      case Tipo::TextChild: {
        const auto& v = valorDe<Texto>(m, e);
        if (v) {
          checaAscii(*v);
          linhaLiteral(out, L, std::string(m.nome) + "=" + quote_literal(*v) + ",");
        }
        break;
      }
      case Tipo::TextList:
        linhaLiteral(out, L, std::string(m.nome) + "=[");
        for (const auto& v : valorDe<ListaTexto>(m, e)) {
          checaAscii(v);
          linhaLiteral(out, L + 1, quote_literal(v) + ",");
        }
        linhaLiteral(out, L, "],");
        break;
      default:
        break;
    }
  }
}

// Converts one attribute text and stores it in the member. A failed conversion throws before the
// assignment, so this member keeps its earlier value, but members that build has already filled
// stay changed.
void leAtributo(const Membro& m, AnxElementBase& e, const No& node, const std::string& texto) {
  std::string erro;
  switch (m.tipo) {
    case Tipo::String:
    case Tipo::Enumeration:
    case Tipo::EnumerationBare:
      valorDe<Texto>(m, e) = texto;  // validators accept every value
      break;
    case Tipo::Integer:
    case Tipo::NonNegativeInteger: {
      auto v = interno::leInteiro(texto, erro);
      if (!v) {
        raise_parse_error(node, "Bad integer attribute: " + erro);
      }
      // The sign is tested after the conversion, so "abc" reports a bad integer and "-1" an
      // invalid non-negative one.
      if (m.tipo == Tipo::NonNegativeInteger && *v < 0) {
        raise_parse_error(node, "Invalid NonNegativeInteger");
      }
      valorDe<Inteiro>(m, e) = *v;
      break;
    }
    case Tipo::Boolean:
      // Exactly these four spellings are accepted; "True" or a value with blanks around it raises
      // the error.
      if (texto == "true" || texto == "1") {
        valorDe<Booleano>(m, e) = true;
      } else if (texto == "false" || texto == "0") {
        valorDe<Booleano>(m, e) = false;
      } else {
        raise_parse_error(node, "Bad boolean attribute");
      }
      break;
    case Tipo::Double: {
      auto v = interno::leDuplo(texto, erro);
      if (!v) {
        throw ValueError("Bad float/double attribute (" + std::string(m.nome) + "): " + erro);
      }
      valorDe<Duplo>(m, e) = *v;
      break;
    }
    case Tipo::DateTime:
      try {
        valorDe<DataHoraOpt>(m, e) = AnxElementBase::anx_parse_datetime(texto);
      } catch (const ValueError& x) {
        // Rethrown as the same type with the attribute name added, so callers that catch
        // ValueError still see it.
        throw ValueError("Bad date-time attribute (" + std::string(m.nome) + "): " + x.what());
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Chooses between a self-closing tag and an open and close pair, so it must count each kind that
// exportaFilhos writes; a kind missed here would be dropped from the output. Attributes do not
// count: an element with only attributes is self-closed.
bool AnxElementBase::hasContent_() const {
  for (const auto& m : classe_().membros) {
    switch (m.tipo) {
      case Tipo::Child:
      case Tipo::List:
        if (!m.filhos(*this).empty()) {
          return true;
        }
        break;
      case Tipo::TextChild:
        if (valorDe<Texto>(m, *this)) {
          return true;
        }
        break;
      case Tipo::TextList:
        if (!valorDe<ListaTexto>(m, *this).empty()) {
          return true;
        }
        break;
      case Tipo::Content: {
        const auto& v = valorDe<Texto>(m, *this);
        if (v && !v->empty()) {
          return true;
        }
        break;
      }
      default:
        break;
    }
  }
  return false;
}

void AnxElementBase::export_(std::string& outfile, int level, std::string_view namespace_,
                             std::string_view name_, std::optional<std::string_view> namespacedef_,
                             bool pretty_print) const {
  // Written in place (a chart's text may be large); a failure takes back
  // what was written.
  const std::size_t antes = outfile.size();
  Escrita w{outfile, pretty_print};
  try {
    exportaElemento(*this, w, level, namespace_, name_, namespacedef_);
  } catch (...) {
    // If outfile held the 23 characters of the XML declaration line before the call, it holds just
    // those again after a failure, even if half the tree had been written.
    outfile.resize(antes);
    throw;
  }
}

void AnxElementBase::exportLiteral(std::string& outfile, int level) const {
  // The separate buffer means that a non-ASCII child text, which throws midway, leaves outfile
  // unchanged.
  std::string buffer;
  exportaLiteral(*this, buffer, level);
  outfile += buffer;
}

// Nothing is cleared first: an absent attribute keeps its default from the struct, and list
// members are appended to, so building twice on one element would double its lists. The order is
// attributes, own text, then children in document order; a child whose tag matches no member is
// ignored.
AnxElementBase& AnxElementBase::build(const No& node) {
  const Classe& c = classe_();
  for (const auto& m : c.membros) {
    if (!m.eAtributo()) {
      continue;
    }
    if (auto v = find_attr_value_(m.nome, node)) {
      leAtributo(m, *this, node, *v);
    }
  }
  if (const Membro* conteudo = membroConteudo(c)) {
    valorDe<Texto>(*conteudo, *this) = get_all_text_(node);
  }
  for (const No& filhoNo : node.filhos()) {
    std::string local = filhoNo.localTag();
    for (const auto& m : c.membros) {
      // Matching uses the local tag, so a child written lcx:Type fits a member named Type. The
      // break below stops at the first member that fits, so each child is stored once.
      if (m.eAtributo() || m.tipo == Tipo::Content || m.nome != local) {
        continue;
      }
      if (m.tipo == Tipo::TextChild) {
        // A repeated tag overwrites the earlier text here, and a repeated Child element likewise
        // replaces the one before it; the list kinds keep them all.
        valorDe<Texto>(m, *this) = anx_validate_string(filhoNo.texto(), m.nome);
      } else if (m.tipo == Tipo::TextList) {
        valorDe<ListaTexto>(m, *this).push_back(anx_validate_string(filhoNo.texto(), m.nome));
      } else {
        // The child is built completely before guarda hands it to the parent, so a reading error
        // inside it never leaves a half-filled child in the tree. guarda casts without a check and
        // relies on this factory making the class that the same table row names.
        auto novo = m.classeFilho().fabrica();
        novo->build(filhoNo);
        // Stored without its prefix, since exportaElemento puts the row's prefix in front of it
        // again.
        novo->original_tagname_ = local;
        m.guarda(*this, std::move(novo));
      }
      break;
    }
  }
  return *this;
}

// The name must match exactly, including case. The search is linear over all classes, which
// matters little because it runs once per document, for the root; children get their class from
// the table row.
const Classe* classePorNome(std::string_view nome) {
  for (const Classe* c : todasAsClasses()) {
    if (c->nome == nome) {
      return c;
    }
  }
  return nullptr;
}

}  // namespace i2
