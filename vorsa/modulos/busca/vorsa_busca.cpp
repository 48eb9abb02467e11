/*
 * Runs a web search through the metasearch service and turns the answer into a graph document.
 * Each public search call makes its own googleSearch, whose search fills the address, links and
 * results that json_google then reads, so search has to come first. When keywords are wanted, the
 * distinct links go on to json_busca_palavras_urls and the graph that comes back is appended. The
 * VorsaBusca object is shared by the calls and supplies the settings, the pause, the console line
 * and the skip list.
 */
#include "vorsa_busca.hpp"

#include <fstream>
#include <sstream>
#include <thread>

#include "config/console.hpp"

namespace busca {

namespace fs = std::filesystem;

namespace {

// Lines split at LF, CR LF or CR, each taken whole; a final line end gives
// a last empty line.
std::vector<std::string> linhas(const std::string& texto) {
  std::vector<std::string> r;
  std::string atual;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    char c = texto[i];
    if (c == '\r' || c == '\n') {
      // A moved-from string has unspecified contents, hence the clear before the next line is
      // gathered.
      r.push_back(std::move(atual));
      atual.clear();
      // Skips the LF of a CR LF pair, which would otherwise add an empty line between "a" and "b"
      // in "a\r\nb".
      if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') {
        ++i;
      }
      continue;
    }
    atual += c;
  }
  r.push_back(std::move(atual));
  return r;
}

// The part between "//" and the next "/", "?" or "#", as written.
std::string_view localDeRede(std::string_view url) {
  auto i = url.find("//");
  if (i == std::string_view::npos) {
    return {};
  }
  std::string_view resto = url.substr(i + 2);
  return resto.substr(0, resto.find_first_of("/?#"));
}

}  // namespace

// Works from cfg_, as the parameter has already been moved from. Any standard exception while
// loading leaves palavras_ null, which is what bpalavras reports.
VorsaBusca::VorsaBusca(ConfigBusca cfg) : cfg_(std::move(cfg)) {
  try {
    palavras_ =
        VorsaPalavras::carrega(cfg_.pastaListas.empty() ? cfg_.pastaModulo : cfg_.pastaListas,
                               plataformaPadrao(cfg_.pastaModulo));
  } catch (const std::exception& e) {
    registra({"módulo vorsa_palavras não foi carregado; busca sem palavras-chave:", e.what()});
  }
}

VorsaBusca::VorsaBusca(ConfigBusca cfg, std::unique_ptr<VorsaPalavras> palavras)
    : cfg_(std::move(cfg)), palavras_(std::move(palavras)) {}

void VorsaBusca::registra(std::initializer_list<std::string_view> partes) const {
  std::string linha;
  // A flag, and not a test for an empty line, so that an empty first part is still followed by its
  // blank.
  bool primeira = true;
  for (std::string_view p : partes) {
    if (!primeira) {
      linha += ' ';
    }
    linha += p;
    primeira = false;
  }
  if (cfg_.diario) {
    cfg_.diario(linha);
    return;
  }
  console::linha(linha);
}

void VorsaBusca::pausa(double segundos) const {
  // The caller's function receives every value, zero and negative ones included; only the sleep
  // below is limited to positive ones.
  if (cfg_.pausa) {
    cfg_.pausa(segundos);
    return;
  }
  if (segundos > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(segundos));
  }
}

bool VorsaBusca::pularSite(std::string_view url) const {
  // Concurrent first calls wait here until one of them has filled the set, after which it is only
  // read and needs no lock. A file that cannot be opened counts as loaded: the set stays empty, no
  // site is skipped and it is not tried again.
  std::call_once(sitesCarregados_, [this] {
    std::ifstream f(cfg_.pastaModulo / kArquivoSitesAIgnorar, std::ios::binary);
    if (!f) {
      return;
    }
    std::stringstream s;
    s << f.rdbuf();
    for (std::string& l : linhas(s.str())) {
      gsitesAIgnorar_.insert(std::move(l));
    }
  });
  std::string_view local = localDeRede(url);
  if (local.starts_with("www.")) {
    local.remove_prefix(4);
  }
  return gsitesAIgnorar_.count(std::string(local)) > 0;
}

json VorsaBusca::json_google_chaves(std::string_view termos, int pagina, int n_palavras_chave,
                                    std::optional<double> segundos_delay, Cliente cliente) const {
  googleSearch g(*this);
  g.search(termos, pagina, n_palavras_chave, segundos_delay);
  json doc = g.json_google();
  // Zero keywords means no page is downloaded.
  if (n_palavras_chave != 0) {
    juntaJson(doc, json_busca_palavras_urls(g.links, n_palavras_chave, cliente));
  }
  return doc;
}

json VorsaBusca::json_google_chaves_sincrono(std::string_view termos, int pagina,
                                             int n_palavras_chave) const {
  googleSearch g(*this);
  g.search(termos, pagina, n_palavras_chave);
  return g.json_google_chaves_sincrono();
}

void googleSearch::search(std::string_view k, int pg, int n, std::optional<double> segundos) {
  key = std::string(k);
  n_palavras_chave = n;
  // An empty search makes no request and no pause; on a fresh object json_google then gives the
  // root node alone.
  if (key.empty()) {
    page.clear();
    return;
  }
  getPageGoogle(pg, segundos);
}

void googleSearch::getPageGoogle(int pg, std::optional<double> segundos) {
  const ConfigBusca& cfg = modulo_.config();
  url = cfg.url_pagina_busca + "/?q=" + codificaUrl(key, Barra::mantem);
  // Only links is emptied. The results in dados are kept and count towards the limit below, so one
  // object is meant for one search.
  links.clear();
  std::vector<ResultadoBusca> resultados;
  try {
    resultados = pesquisaTexto({cfg.url_metabusca, cfg.limiteMetabusca}, key, pg, kRegiaoBusca,
                               kEnginesBusca);
  } catch (const ErroMetabusca& e) {
    throw ErroBusca(e.what());
  }
  std::unordered_set<std::string> vistos;
  for (ResultadoBusca& r : resultados) {
    if (dados.size() >= kResultadosPorPagina) {
      break;
    }
    // Tested before anything is stored, so a skipped site does not use up one of the 10 places.
    if (modulo_.pularSite(r.href)) {
      continue;
    }
    // A repeated address gets a second entry in dados but only one in links, so its page is
    // fetched once. The href is copied here and moved only afterwards, in that order because the
    // move empties it.
    if (vistos.insert(r.href).second) {
      links.push_back(r.href);
    }
    dados.push_back({std::move(r.href), std::move(r.title), std::move(r.body), ""});
  }
  // An explicit 0 replaces the configured delay; only an absent value falls back to it.
  modulo_.pausa(segundos.value_or(cfg.segundos_delay));
}

json googleSearch::json_google() const {
  json doc = documentoVazio();
  // Results use the same "LI_" prefix plus address that the keyword graph links from, which is how
  // its links meet these nodes after the merge.
  const std::string raiz = "LI_" + url;
  doc["no"].push_back(json{{"id", raiz},
                           {"descricao", key},
                           {"imagem", "search.png"},
                           {"cor", "dodgerblue"},
                           {"camada", 0}});
  for (const ResultadoGoogle& d : dados) {
    const std::string id = "LI_" + d.link;
    doc["no"].push_back(json{{"id", id},
                             {"descricao", d.tlink},
                             {"nota", d.texto},
                             {"imagem", d.imagem},
                             {"cor", "yellow"},
                             {"camada", 1}});
    doc["ligacao"].push_back(json{{"origem", raiz},
                                  {"destino", id},
                                  {"cor", "silver"},
                                  {"camada", 0},
                                  {"tipoDescricao", "link"},
                                  {"label", "busca"}});
  }
  return doc;
}

void juntaJson(json& tjson, const json& tjsonAJuntar) {
  for (const char* chave : {"no", "ligacao"}) {
    auto it = tjsonAJuntar.find(chave);
    if (it == tjsonAJuntar.end()) {
      continue;
    }
    for (const json& item : *it) {
      // When the first document lacks the key, indexing creates it as null and push_back makes it
      // an array.
      tjson[chave].push_back(item);
    }
  }
}

json documentoVazio(std::string_view mensagem) {
  return json{{"no", json::array()}, {"ligacao", json::array()}, {"mensagem", mensagem}};
}

}  // namespace busca
