#include "http/modelos.hpp"

#include <filesystem>
#include <kainjow/mustache.hpp>
#include <map>
#include <mutex>
#include <stdexcept>

#include "comum/texto.hpp"

namespace http {

namespace fs = std::filesystem;

namespace {

struct Modelos {
  std::mutex mutex;
  std::string pasta = "templates";
  struct Item {
    fs::file_time_type quando;
    std::string texto;
  };
  std::map<std::string, Item> cache;
};

Modelos& modelos() {
  static Modelos m;
  return m;
}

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
    return data(j.get<std::string>());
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

void definePastaModelos(std::string pasta) {
  Modelos& m = modelos();
  std::lock_guard<std::mutex> g(m.mutex);
  m.pasta = std::move(pasta);
  m.cache.clear();
}

const std::string& pastaModelos() { return modelos().pasta; }

namespace {

// The text of templates/<nome>, from the cache while the file is unchanged.
std::string leModelo(const std::string& nome) {
  Modelos& m = modelos();
  std::lock_guard<std::mutex> g(m.mutex);
  if (nome.empty() || nome.find("..") != std::string::npos || nome[0] == '/') {
    throw std::runtime_error("modelo inválido: " + nome);
  }
  fs::path caminho = fs::path(m.pasta) / nome;
  std::error_code ec;
  auto quando = fs::last_write_time(caminho, ec);
  if (ec) {
    throw std::runtime_error("modelo não encontrado: " + nome);
  }
  auto it = m.cache.find(nome);
  if (it == m.cache.end() || it->second.quando != quando) {
    std::optional<std::string> conteudo = texto::leArquivo(caminho);
    if (!conteudo) {
      throw std::runtime_error("modelo não encontrado: " + nome);
    }
    m.cache[nome] = {quando, std::move(*conteudo)};
  }
  return m.cache[nome].texto;
}

const std::string kCabecalho = "cabecalho";

std::string renderiza(const std::string& nome, const std::string& texto, const json& dados,
                      bool comCabecalho) {
  kainjow::mustache::mustache tmpl(texto);
  if (!tmpl.is_valid()) {
    throw std::runtime_error("modelo " + nome + ": " + tmpl.error_message());
  }
  kainjow::mustache::data d = paraDados(dados);
  if (comCabecalho && dados.is_object() && !dados.contains(kCabecalho)) {
    // {{#cabecalho}}Title{{/cabecalho}}: the shared head of the pages,
    // cabecalho.html, rendered with the page's values and `titulo`, the
    // section's text without surrounding blanks. The head file's final line
    // break gives way to the one after the section.
    d.set(kCabecalho, kainjow::mustache::lambda2{[&dados](const std::string& secao,
                                                          const kainjow::mustache::renderer&) {
            auto ini = secao.find_first_not_of(" \t\r\n");
            auto fim = secao.find_last_not_of(" \t\r\n");
            json comTitulo = dados;
            comTitulo["titulo"] = ini == std::string::npos ? "" : secao.substr(ini, fim - ini + 1);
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

}  // namespace

std::string renderizaModelo(const std::string& nome, const json& dados) {
  return renderiza(nome, leModelo(nome), dados, true);
}

}  // namespace http
