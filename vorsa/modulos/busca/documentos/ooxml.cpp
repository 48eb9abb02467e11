// Office Open XML (DOCX, PPTX, XLSX): the text runs of the XML parts inside
// the zip package, paragraphs and rows on lines of their own.
#include <zip.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

#include "comum/texto.hpp"
#include "leitores.hpp"

namespace busca::documentos {

namespace {

using Zip = std::unique_ptr<zip_t, void (*)(zip_t*)>;

Zip abre(const std::filesystem::path& caminho) {
  verificaArquivo(caminho);
  int erro = 0;
  zip_t* z = zip_open(caminho.c_str(), ZIP_RDONLY, &erro);
  if (!z) {
    throw ErroExtrator(caminho.string() + ": não é um arquivo do Office (zip ilegível)");
  }
  return Zip(z, zip_discard);
}

// The entry's bytes; nullopt when the package has no such entry.
std::optional<std::string> entrada(zip_t* z, const std::string& nome,
                                   const std::filesystem::path& caminho) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, nome.c_str(), 0, &st) != 0) {
    return std::nullopt;
  }
  if ((st.valid & ZIP_STAT_SIZE) == 0 || st.size > kTamanhoMaximoDocumento) {
    throw ErroExtrator(caminho.string() + ": parte " + nome + " grande demais");
  }
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen(z, nome.c_str(), 0), zip_fclose);
  if (!f) {
    throw ErroExtrator(caminho.string() + ": parte " + nome + " ilegível");
  }
  std::string r(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t lidos = zip_fread(f.get(), r.data(), r.size());
  if (lidos < 0 || static_cast<zip_uint64_t>(lidos) != st.size) {
    throw ErroExtrator(caminho.string() + ": parte " + nome + " danificada");
  }
  return r;
}

pugi::xml_document xml(const std::string& bytes, const std::string& nome,
                       const std::filesystem::path& caminho) {
  pugi::xml_document d;
  if (!d.load_buffer(bytes.data(), bytes.size())) {
    throw ErroExtrator(caminho.string() + ": XML danificado em " + nome);
  }
  return d;
}

std::string_view local(const pugi::xml_node& n) {
  std::string_view nome = n.name();
  auto dp = nome.find(':');
  return dp == std::string_view::npos ? nome : nome.substr(dp + 1);
}

// Walks the tree in document order without recursion: the text of the
// elements named `t`, a line end after each `p` (paragraph), a tab for `tab`
// and a line end for `br`.
std::string textoDosRuns(const pugi::xml_node& raiz) {
  std::string r;
  struct Item {
    pugi::xml_node no;
    bool saida;
  };
  std::vector<Item> pilha = {{raiz, false}};
  while (!pilha.empty()) {
    Item it = pilha.back();
    pilha.pop_back();
    std::string_view nome = local(it.no);
    if (it.saida) {
      if (nome == "p") {
        r += '\n';
      }
      continue;
    }
    if (nome == "t") {
      r += it.no.text().get();
      continue;
    }
    if (nome == "tab") {
      r += '\t';
    } else if (nome == "br") {
      r += '\n';
    }
    pilha.push_back({it.no, true});
    std::vector<pugi::xml_node> filhos;
    for (pugi::xml_node f = it.no.first_child(); f; f = f.next_sibling()) {
      if (f.type() == pugi::node_element) {
        filhos.push_back(f);
      }
    }
    for (auto f = filhos.rbegin(); f != filhos.rend(); ++f) {
      pilha.push_back({*f, false});
    }
  }
  return r;
}

// Entries named prefix + number + ".xml", in the order of their numbers.
std::vector<std::string> numeradas(zip_t* z, std::string_view prefixo) {
  std::map<long, std::string> porNumero;
  zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* nome = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    if (!nome) {
      continue;
    }
    std::string_view s = nome;
    if (!s.starts_with(prefixo) || !s.ends_with(".xml")) {
      continue;
    }
    std::string_view meio = s.substr(prefixo.size(), s.size() - prefixo.size() - 4);
    const std::optional<int64_t> numero =
        texto::inteiro(meio, texto::Escrita::digitos, texto::Excesso::recusa);
    if (!numero || meio.size() > 9) {
      continue;
    }
    porNumero[*numero] = std::string(s);
  }
  std::vector<std::string> r;
  for (auto& [k, v] : porNumero) {
    r.push_back(v);
  }
  return r;
}

}  // namespace

std::string leDocx(const std::filesystem::path& caminho) {
  Zip z = abre(caminho);
  auto doc = entrada(z.get(), "word/document.xml", caminho);
  if (!doc) {
    throw ErroExtrator(caminho.string() + ": DOCX sem word/document.xml");
  }
  return textoDosRuns(xml(*doc, "word/document.xml", caminho).document_element());
}

std::string lePptx(const std::filesystem::path& caminho) {
  Zip z = abre(caminho);
  std::string r;
  for (const std::string& nome : numeradas(z.get(), "ppt/slides/slide")) {
    if (auto s = entrada(z.get(), nome, caminho)) {
      r += textoDosRuns(xml(*s, nome, caminho).document_element());
    }
  }
  return r;
}

std::string leXlsx(const std::filesystem::path& caminho) {
  Zip z = abre(caminho);
  std::vector<std::string> compartilhados;
  if (auto s = entrada(z.get(), "xl/sharedStrings.xml", caminho)) {
    pugi::xml_document d = xml(*s, "xl/sharedStrings.xml", caminho);
    for (pugi::xml_node si = d.document_element().first_child(); si; si = si.next_sibling()) {
      if (local(si) == "si") {
        std::string t = textoDosRuns(si);
        compartilhados.push_back(t);
      }
    }
  }
  std::string r;
  for (const std::string& nome : numeradas(z.get(), "xl/worksheets/sheet")) {
    auto s = entrada(z.get(), nome, caminho);
    if (!s) {
      continue;
    }
    pugi::xml_document d = xml(*s, nome, caminho);
    for (pugi::xpath_node linha : d.select_nodes("//*[local-name()='row']")) {
      bool primeira = true;
      for (pugi::xml_node c = linha.node().first_child(); c; c = c.next_sibling()) {
        if (local(c) != "c") {
          continue;
        }
        std::string tipo = c.attribute("t").value();
        std::string valor;
        if (tipo == "inlineStr") {
          valor = textoDosRuns(c);
        } else {
          pugi::xml_node v = c.find_child([](pugi::xml_node n) { return local(n) == "v"; });
          valor = v.text().get();
          if (tipo == "s") {
            std::size_t i = static_cast<std::size_t>(v.text().as_ullong(~0ull));
            valor = i < compartilhados.size() ? compartilhados[i] : std::string();
          }
        }
        if (!primeira) {
          r += '\t';
        }
        r += valor;
        primeira = false;
      }
      r += '\n';
    }
  }
  return r;
}

}  // namespace busca::documentos
