#include "http/modelos.hpp"

#include <filesystem>
#include <kainjow/mustache.hpp>
#include <map>
#include <mutex>
#include <stdexcept>

#include "comum/texto.hpp"
#include "http/estaticos.hpp"

namespace http {

namespace fs = std::filesystem;

namespace {

kainjow::mustache::data paraDados(const json& j) {
  using kainjow::mustache::data;
  if (j.is_object()) {
    data d{data::type::object};
    for (auto it = j.begin(); it != j.end(); ++it) {
      d.set(it.key(), paraDados(it.value()));
    }
    return d;
  }
  if (j.is_array()) {
    data d{data::type::list};
    for (const json& v : j) {
      d.push_back(paraDados(v));
    }
    return d;
  }
  if (j.is_string()) {
    // An empty text is false, as in every mustache: {{#x}} skips it and
    // {{^x}} shows; {{x}} writes nothing either way.
    const std::string& s = j.get_ref<const std::string&>();
    return s.empty() ? data(false) : data(s);
  }
  if (j.is_boolean()) {
    return data(j.get<bool>());
  }
  if (j.is_null()) {
    return data(false);
  }
  return data(j.dump());
}

}  // namespace

Modelos::Modelos(std::string pasta) : pasta_(std::move(pasta)) {}

std::string Modelos::leModelo(const std::string& nome) const {
  std::lock_guard<std::mutex> g(mutex_);
  if (nome.empty() || nome.find("..") != std::string::npos || nome[0] == '/') {
    throw std::runtime_error("modelo inválido: " + nome);
  }
  fs::path caminho = fs::path(pasta_) / nome;
  std::error_code ec;
  auto quando = fs::last_write_time(caminho, ec);
  if (ec) {
    throw std::runtime_error("modelo não encontrado: " + nome);
  }
  auto it = cache_.find(nome);
  if (it == cache_.end() || it->second.quando != quando) {
    std::optional<std::string> conteudo = texto::leArquivo(caminho);
    if (!conteudo) {
      throw std::runtime_error("modelo não encontrado: " + nome);
    }
    cache_[nome] = {quando, std::move(*conteudo)};
  }
  return cache_[nome].texto;
}

namespace {
const std::string kCabecalho = "cabecalho";
const std::string kRaizEstatica = "raizEstatica";
}  // namespace

std::string Modelos::renderiza(const std::string& nome, const std::string& texto, const json& dados,
                               bool comCabecalho) const {
  kainjow::mustache::mustache tmpl(texto);
  if (!tmpl.is_valid()) {
    throw std::runtime_error("modelo " + nome + ": " + tmpl.error_message());
  }
  kainjow::mustache::data d = paraDados(dados);
  if (dados.is_object() && !dados.contains(kRaizEstatica)) {
    d.set(kRaizEstatica, raizEstatica((fs::path(pasta_).parent_path() / "static").string()));
  }
  if (comCabecalho && dados.is_object() && !dados.contains(kCabecalho)) {
    // {{#cabecalho}}Title{{/cabecalho}}: the shared head of the pages,
    // cabecalho.html, rendered with the page's values and `titulo`, the
    // section's text without surrounding blanks. The head file's final line
    // break gives way to the one after the section.
    d.set(kCabecalho,
          kainjow::mustache::lambda2{
              [this, &dados](const std::string& secao, const kainjow::mustache::renderer&) {
                json comTitulo = dados;
                comTitulo["titulo"] = texto::aparaBrancos(secao, " \t\r\n");
                const std::string arquivo = kCabecalho + ".html";
                std::string r = renderiza(arquivo, leModelo(arquivo), comTitulo, false);
                if (!r.empty() && r.back() == '\n') {
                  r.pop_back();
                }
                return r;
              }});
  }
  std::string r = tmpl.render(d);
  if (!tmpl.is_valid()) {
    throw std::runtime_error("modelo " + nome + ": " + tmpl.error_message());
  }
  return r;
}

std::string Modelos::renderiza(const std::string& nome, const json& dados) const {
  return renderiza(nome, leModelo(nome), dados, true);
}

std::string jsonSeguroEmScript(const json& valor, Ascii ascii) {
  std::string texto = valor.dump(-1, ' ', ascii == Ascii::sim, json::error_handler_t::replace);
  std::string r;
  r.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    char c = texto[i];
    if (c == '<') {
      r += "\\u003c";
    } else if (c == '>') {
      r += "\\u003e";
    } else if (c == '&') {
      r += "\\u0026";
    } else if (c == '\'') {
      r += "\\u0027";
    } else if (c == '\xE2' && i + 2 < texto.size() && texto[i + 1] == '\x80' &&
               (texto[i + 2] == '\xA8' || texto[i + 2] == '\xA9')) {
      r += texto[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      r += c;
    }
  }
  return r;
}

}  // namespace http
