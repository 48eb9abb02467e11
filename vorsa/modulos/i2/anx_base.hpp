#pragma once
// Chart binding `anx`: the element base type, the value formatters and parsers
// (anx_valores.cpp), the XML text helpers and parsed XML (anx_xml.cpp) and the
// one generic engine that writes, prints and reads every chart element class
// from its member table (anx_motor.cpp).
//
// How a class is written (every element class follows this pattern):
//
//   // anx.hpp
//   struct Strength : AnxElementBase {
//     ANX_CLASSE(Strength);             // classe_(), classe(), clone-free
//     Texto DotStyle;                   // attributes first, with their defaults
//     Texto Id;
//     Texto Name;
//   };
//   struct StrengthCollection : AnxElementBase {
//     ANX_CLASSE(StrengthCollection);
//     Lista<i2::Strength> Strength;     // a member named like a class needs i2::
//   };
//
//   // anx_tabelas.cpp or anx_tabelas_lcx.cpp: one row per member, in member order
//   ANX_TABELA(Strength, {ANX_ENUM(DotStyle, DotStyleEnum), ANX_STRING(Id), ANX_STRING(Name)})
//   ANX_TABELA(StrengthCollection, {ANX_LISTA(Strength)})
//
// and the class is listed in `todasAsClasses()` (anx_tabelas.cpp). The row
// kinds say how a value is written as an XML attribute, written as a literal
// line and read back; the engine does the rest. Defaults live in the struct.
#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace i2 {

// Errors of the binding. Reading raises AnxParseError for integer, boolean and
// non-negative attributes, ValueError for double and date-time ones; writing a
// non-ASCII text raises EncodingError. Nothing in the binding catches them.
struct AnxParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct ValueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct EncodingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A date and time of day with microseconds and an optional fixed UTC offset.
struct DataHora {
  int ano = 1, mes = 1, dia = 1, hora = 0, minuto = 0, segundo = 0, microssegundo = 0;
  std::optional<int> offsetMinutos;  // unset: no zone
  std::string nomeZona;              // "UTC" for "Z", else the offset text
  bool operator==(const DataHora&) const = default;
};

// Member value types. Unset (nullopt / null / empty list) is never written.
using Texto = std::optional<std::string>;
using Inteiro = std::optional<long long>;
using Booleano = std::optional<bool>;
using Duplo = std::optional<double>;
using DataHoraOpt = std::optional<DataHora>;
using ListaTexto = std::vector<std::string>;
template <class T>
using Filho = std::unique_ptr<T>;
template <class T>
using Lista = std::vector<std::unique_ptr<T>>;

// ---------------------------------------------------------------------------
// Parsed XML: a pugixml document with namespaces resolved on demand, text and
// tails, and source lines. No DTD and no external entity is ever loaded.
class DocumentoXml;

class No {
 public:
  No() = default;
  No(pugi::xml_node n, const DocumentoXml* doc) : no_(n), doc_(doc) {}
  explicit operator bool() const { return static_cast<bool>(no_); }
  // Full tag: "{uri}local" when the element is in a namespace, else the local name.
  std::string tag() const;
  // Tag without prefix or namespace part.
  std::string localTag() const;
  // Attribute of exactly this plain name (no prefix); nullopt when absent.
  std::optional<std::string> atributo(std::string_view nome) const;
  // Namespace URI bound to a prefix ("" = default namespace) at this element.
  std::optional<std::string> uriDoPrefixo(std::string_view prefixo) const;
  std::vector<No> filhos() const;  // child elements in document order
  std::string texto() const;       // own text before the first child element
  std::string todoTexto() const;   // own text and the tails of all children
  std::optional<int> linha() const;
  pugi::xml_node pugi() const { return no_; }

 private:
  pugi::xml_node no_;
  const DocumentoXml* doc_ = nullptr;
};

class DocumentoXml {
 public:
  // Parses the text; throws ValueError "XML mal formado: ..." when not well-formed.
  static std::unique_ptr<DocumentoXml> deTexto(std::string texto);
  static std::unique_ptr<DocumentoXml> deArquivo(const std::string& caminho);
  No raiz() const;
  std::optional<int> linhaDoOffset(std::ptrdiff_t offset) const;

 private:
  std::string texto_;
  pugi::xml_document doc_;
  std::vector<std::size_t> inicioDasLinhas_;
};

// ---------------------------------------------------------------------------
// Member table.
enum class Tipo : std::uint8_t {
  String,           // free text, must be ASCII when written
  Enumeration,      // restricted text with a validator: quoted in literals
  EnumerationBare,  // open-typed restricted text: bare in literals when a plain token
  Integer,
  NonNegativeInteger,  // read as integer, refused when negative
  Boolean,
  Double,
  DateTime,
  Child,      // one element or unset
  List,       // list of elements
  TextChild,  // catalogue: <Name>text</Name>, one
  TextList,   // catalogue: <Name>text</Name>, many
  Content,    // catalogue: the element's own text (valueOf_)
};

struct AnxElementBase;
struct Classe;

struct Membro {
  std::string_view nome;  // member name = tag of a child
  Tipo tipo;
  std::string_view validador;    // "validate_<Type>" of a restricted member, else empty
  std::string_view prefixo;      // written before a child's tag ("lcx:")
  bool literalPeloNome = false;  // literal export opens items with the member name
  const Classe& (*classeFilho)() = nullptr;
  void* (*campo)(AnxElementBase&) = nullptr;  // attributes and text members
  std::vector<const AnxElementBase*> (*filhos)(const AnxElementBase&) = nullptr;
  void (*guarda)(AnxElementBase&, std::unique_ptr<AnxElementBase>) = nullptr;
  bool eAtributo() const { return tipo <= Tipo::DateTime; }
};

struct Classe {
  std::string_view nome;
  std::vector<Membro> membros;
  std::unique_ptr<AnxElementBase> (*fabrica)() = nullptr;
  bool declaraLcx = false;  // default namespacedef_ declares the catalogue namespace
};

// Every element class of the binding, and lookup by class name (nullptr when none).
const std::vector<const Classe*>& todasAsClasses();
const Classe* classePorNome(std::string_view nome);

// ---------------------------------------------------------------------------
struct AnxElementBase {
  AnxElementBase() = default;
  AnxElementBase(const AnxElementBase&) = delete;
  AnxElementBase& operator=(const AnxElementBase&) = delete;
  AnxElementBase(AnxElementBase&&) = default;
  AnxElementBase& operator=(AnxElementBase&&) = default;
  virtual ~AnxElementBase() = default;
  virtual const Classe& classe_() const = 0;

  Texto original_tagname_;  // tag the element was read under

  // Value formatters; the member name is not used.
  static std::string anx_format_string(std::string_view valor, std::string_view nome = {});
  static std::string anx_format_integer(long long valor, std::string_view nome = {});
  static std::string anx_format_boolean(bool valor, std::string_view nome = {});
  static std::string anx_format_double(double valor, std::string_view nome = {});
  static std::string anx_format_datetime(const DataHora& valor, std::string_view nome = {});
  // XML Schema date-time with optional fraction and "Z"/"+hh:mm" suffix; ValueError otherwise.
  static DataHora anx_parse_datetime(std::string_view texto);
  static std::string anx_validate_string(const std::optional<std::string>& texto,
                                         std::string_view nome = {});

  bool hasContent_() const;
  // XML text of the element and its tree, appended to outfile only when
  // complete. name_ empty: the class name; namespacedef_ nullopt: the class
  // default declaration, "" none.
  void export_(std::string& outfile, int level, std::string_view namespace_ = "",
               std::string_view name_ = {},
               std::optional<std::string_view> namespacedef_ = std::nullopt,
               bool pretty_print = true) const;
  // Source-literal lines of the members, one level deeper than level.
  void exportLiteral(std::string& outfile, int level) const;
  // Fills the element from a parsed node; throws the reading errors.
  AnxElementBase& build(const No& node);
};

// ---------------------------------------------------------------------------
// Free helpers.
void showIndent(std::string& outfile, int level, bool pretty_print = true);
std::string quote_attrib(std::string_view valor);
std::string quote_xml(const std::optional<std::string>& valor);
std::string quote_literal(std::string_view texto);
std::string get_all_text_(const No& node);
std::optional<std::string> find_attr_value_(std::string_view nome, const No& node);
[[noreturn]] void raise_parse_error(const No& node, std::string_view mensagem);
std::string Tag_pattern_(std::string_view tag);  // the local part of a parsed tag
// Throws EncodingError when text holds a character outside ASCII.
void checaAscii(std::string_view texto);
// A whole-number text as a scripting language's int() reads it (blanks around,
// sign, "_" between digits); ValueError with the conversion message otherwise.
long long inteiroDeTexto(std::string_view texto);
// Constructor conversion of a date-time text: "%Y-%m-%dT%H:%M:%S" only.
DataHora dataHora(std::string_view texto);

inline constexpr std::string_view ExternalEncoding = "ascii";
// Catalogue namespace URI (its path is fixed) and the declaration text.
const std::string& lcxNamespaceUri();
std::string lcxNamespaceDef();  // " xmlns:lcx=\"<uri>\" "

// Replaces the item at index (negative counts from the end); std::out_of_range
// outside the list, which is then left unchanged.
template <class L, class V>
void insert_(L& lista, long long indice, V valor) {
  long long n = static_cast<long long>(lista.size());
  long long i = indice < 0 ? indice + n : indice;
  if (i < 0 || i >= n) {
    throw std::out_of_range("list assignment index out of range");
  }
  lista[static_cast<std::size_t>(i)] = std::move(valor);
}

// Builds a new element of class T from a node (factory + build).
template <class T>
std::unique_ptr<T> constroi(const No& node) {
  auto e = std::make_unique<T>();
  e->build(node);
  return e;
}

// ---------------------------------------------------------------------------
// Table helpers.
namespace detalhe {
template <class P>
struct MembroDe;
template <class C, class T>
struct MembroDe<T C::*> {
  using Dono = C;
  using Campo = T;
};
template <class T>
struct ElementoDe;
template <class T>
struct ElementoDe<std::unique_ptr<T>> {
  using Tipo = T;
};
template <class T>
struct ElementoDe<std::vector<std::unique_ptr<T>>> {
  using Tipo = T;
};

template <Tipo K>
constexpr auto campoEsperado() {
  if constexpr (K == Tipo::String || K == Tipo::Enumeration || K == Tipo::EnumerationBare ||
                K == Tipo::TextChild || K == Tipo::Content) {
    return Texto{};
  } else if constexpr (K == Tipo::Integer || K == Tipo::NonNegativeInteger) {
    return Inteiro{};
  } else if constexpr (K == Tipo::Boolean) {
    return Booleano{};
  } else if constexpr (K == Tipo::Double) {
    return Duplo{};
  } else if constexpr (K == Tipo::DateTime) {
    return DataHoraOpt{};
  } else {
    return ListaTexto{};
  }
}

template <auto P>
void* campo(AnxElementBase& e) {
  using M = MembroDe<decltype(P)>;
  return &(static_cast<typename M::Dono&>(e).*P);
}
template <auto P>
std::vector<const AnxElementBase*> filhosUm(const AnxElementBase& e) {
  using M = MembroDe<decltype(P)>;
  const auto& f = static_cast<const typename M::Dono&>(e).*P;
  if (!f) {
    return {};
  }
  return {f.get()};
}
template <auto P>
std::vector<const AnxElementBase*> filhosLista(const AnxElementBase& e) {
  using M = MembroDe<decltype(P)>;
  const auto& l = static_cast<const typename M::Dono&>(e).*P;
  std::vector<const AnxElementBase*> r;
  r.reserve(l.size());
  for (const auto& f : l) {
    r.push_back(f.get());
  }
  return r;
}
template <auto P>
void guardaUm(AnxElementBase& e, std::unique_ptr<AnxElementBase> f) {
  using M = MembroDe<decltype(P)>;
  using T = typename ElementoDe<typename M::Campo>::Tipo;
  (static_cast<typename M::Dono&>(e).*P).reset(static_cast<T*>(f.release()));
}
template <auto P>
void guardaLista(AnxElementBase& e, std::unique_ptr<AnxElementBase> f) {
  using M = MembroDe<decltype(P)>;
  using T = typename ElementoDe<typename M::Campo>::Tipo;
  (static_cast<typename M::Dono&>(e).*P).emplace_back(static_cast<T*>(f.release()));
}
template <class T>
const Classe& classeDe() {
  return T::classe();
}
}  // namespace detalhe

template <Tipo K, auto P>
Membro atributo(std::string_view nome, std::string_view validador = {}) {
  using M = detalhe::MembroDe<decltype(P)>;
  static_assert(std::is_same_v<typename M::Campo, decltype(detalhe::campoEsperado<K>())>,
                "member type does not match its kind");
  Membro m{};
  m.nome = nome;
  m.tipo = K;
  m.validador = validador;
  m.campo = &detalhe::campo<P>;
  return m;
}

template <auto P>
Membro filho(std::string_view nome, std::string_view prefixo = {}) {
  using M = detalhe::MembroDe<decltype(P)>;
  using T = typename detalhe::ElementoDe<typename M::Campo>::Tipo;
  Membro m{};
  m.nome = nome;
  m.prefixo = prefixo;
  m.literalPeloNome = !prefixo.empty();
  m.classeFilho = &detalhe::classeDe<T>;
  if constexpr (std::is_same_v<typename M::Campo, std::unique_ptr<T>>) {
    m.tipo = Tipo::Child;
    m.filhos = &detalhe::filhosUm<P>;
    m.guarda = &detalhe::guardaUm<P>;
  } else {
    m.tipo = Tipo::List;
    m.filhos = &detalhe::filhosLista<P>;
    m.guarda = &detalhe::guardaLista<P>;
  }
  return m;
}

template <class T>
std::unique_ptr<AnxElementBase> fabricaDe() {
  return std::make_unique<T>();
}

}  // namespace i2

// Inside a struct: the class descriptor hooks.
#define ANX_CLASSE(Nome)               \
  static const ::i2::Classe& classe(); \
  const ::i2::Classe& classe_() const override { return classe(); }

// In a table file: defines Nome::classe() from its rows (C names the class).
#define ANX_TABELA_OPC(Nome, lcx, ...)                                        \
  const ::i2::Classe& Nome::classe() {                                        \
    using C = Nome;                                                           \
    static const ::i2::Classe c{#Nome, std::vector<::i2::Membro> __VA_ARGS__, \
                                &::i2::fabricaDe<Nome>, lcx};                 \
    return c;                                                                 \
  }
#define ANX_TABELA(Nome, ...) ANX_TABELA_OPC(Nome, false, __VA_ARGS__)
#define ANX_TABELA_LCX(Nome, ...) ANX_TABELA_OPC(Nome, true, __VA_ARGS__)

#define ANX_STRING(N) ::i2::atributo<::i2::Tipo::String, &C::N>(#N)
// A member named like its own class is held in a field with a trailing "_".
#define ANX_STRING_N(Campo, N) ::i2::atributo<::i2::Tipo::String, &C::Campo>(#N)
#define ANX_ENUM(N, T) ::i2::atributo<::i2::Tipo::Enumeration, &C::N>(#N, "validate_" #T)
#define ANX_BARE(N) ::i2::atributo<::i2::Tipo::EnumerationBare, &C::N>(#N)
#define ANX_ENUM_BARE(N, T) ::i2::atributo<::i2::Tipo::EnumerationBare, &C::N>(#N, "validate_" #T)
#define ANX_INT(N) ::i2::atributo<::i2::Tipo::Integer, &C::N>(#N)
#define ANX_NONNEG(N) ::i2::atributo<::i2::Tipo::NonNegativeInteger, &C::N>(#N)
#define ANX_BOOL(N) ::i2::atributo<::i2::Tipo::Boolean, &C::N>(#N)
#define ANX_DOUBLE(N) ::i2::atributo<::i2::Tipo::Double, &C::N>(#N)
#define ANX_DATETIME(N) ::i2::atributo<::i2::Tipo::DateTime, &C::N>(#N)
#define ANX_TEXTO(N) ::i2::atributo<::i2::Tipo::TextChild, &C::N>(#N)
#define ANX_TEXTOS(N) ::i2::atributo<::i2::Tipo::TextList, &C::N>(#N)
#define ANX_CONTEUDO(N) ::i2::atributo<::i2::Tipo::Content, &C::N>(#N)
#define ANX_FILHO(N) ::i2::filho<&C::N>(#N)
#define ANX_LISTA(N) ::i2::filho<&C::N>(#N)
#define ANX_LISTA_LCX(N) ::i2::filho<&C::N>(#N, "lcx:")
