#pragma once
// Web search into graph nodes, and keyword graphs of web pages and of the
// user's documents. The server knows this module as `vorsa_google`; it
// keeps one VorsaBusca for its life, made at start:
//
//   busca::ConfigBusca cfg;
//   cfg.url_metabusca = "http://127.0.0.1:8888";   // [ETC] url_metabusca
//   cfg.pastaModulo = "modulos/busca";              // data beside the module
//   busca::VorsaBusca vorsa_google(cfg);            // tries to load the keywords
//
// A search asks the metasearch service once, keeps at most 10 results that
// are not on the skip list, pauses, and builds a root node for the search
// and one node per result. With keywords asked, every distinct result page
// is downloaded, all at once, and the persons and organisations named in
// its text become keyword nodes linked to the page.
//
// Graph documents: {"no": [...], "ligacao": [...], "mensagem": ""}.
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cliente_http.hpp"
#include "metabusca.hpp"
#include "vorsa_palavras.hpp"

namespace busca {

using json = nlohmann::ordered_json;

// Largest declared length of a page that is read (it also bounds the bytes
// read when no length is declared).
inline constexpr std::uint64_t ktamanhoMaximoArquivoDownload = 10'000'000;
// Largest page text, in characters, that is handed to the keywords.
inline constexpr std::size_t kTamanhoMaximoTextoPagina = 1'000'000;
// The User-Agent header of every page download.
inline constexpr std::string_view user_agent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:101.0) Gecko/20100101 Firefox/101.0";
// Results kept of one answer of the metasearch service.
inline constexpr std::size_t kResultadosPorPagina = 10;
// Region and engines asked of the metasearch service.
inline constexpr std::string_view kRegiaoBusca = "br-pt";
inline constexpr std::string_view kEnginesBusca = "yandex, bing, duckduckgo";
// The skip list, beside the module: one host name per line.
inline constexpr std::string_view kArquivoSitesAIgnorar = "vorsa_google_sites_a_ignorar.txt";
// Extensions of user files that are never read.
inline const std::vector<std::string> kExtensoesNaoLidas = {".exe", ".com", ".vbs", ".py", ".msi"};

// A search or a document call that cannot go on (the metasearch service
// failed, a document path is missing): the route answers its message.
struct ErroBusca : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whether the client of a request is the local user (the server's local-user
// test decides): a remote client's downloads never reach internal addresses.
enum class Cliente { usuarioLocal, remoto };

struct ConfigBusca {
  std::string url_metabusca;  // base address of the metasearch service
  // The search engine's results page whose address, with "/?q=" and the
  // search text, is the id of a search's root node.
  std::string url_pagina_busca = "https://html.duckduckgo.com/html";
  std::chrono::milliseconds limiteMetabusca{20000};
  std::chrono::milliseconds limitePagina{15000};  // one page, request to end of body
  double segundos_delay = 2.0;                    // the pause after every answered search
  std::filesystem::path pastaModulo = "modulos/busca";
  // The folder of the word lists `palavras.txt` and `palavras_conjugacoes.txt`
  // (empty: pastaModulo).
  std::filesystem::path pastaListas;
  // Waits `segundos`; empty: sleeps.
  std::function<void(double segundos)> pausa;
  // Receives each console line; empty: standard output.
  std::function<void(const std::string& linha)> diario;
};

// One address and the text fetched from it ("" when nothing usable came).
struct TextoPagina {
  std::string url;
  std::string texto;
};

class VorsaBusca {
 public:
  // Tries to load the keyword module (the recogniser's models from
  // cfg.pastaModulo, the word lists from cfg.pastaListas); on failure prints
  // one line and runs without keywords.
  explicit VorsaBusca(ConfigBusca cfg);
  // With a keyword module of the caller's (null: none).
  VorsaBusca(ConfigBusca cfg, std::unique_ptr<VorsaPalavras> palavras);

  // The keyword module loaded.
  bool bpalavras() const { return palavras_ != nullptr; }
  const ConfigBusca& config() const { return cfg_; }

  // The graph of a search and, when `n_palavras_chave` is not 0, the keyword
  // graph of its result pages merged into it. `segundos_delay` defaults to
  // the setting. Throws ErroBusca when the metasearch service fails.
  json json_google_chaves(std::string_view termos, int pagina = 1, int n_palavras_chave = 20,
                          std::optional<double> segundos_delay = std::nullopt,
                          Cliente cliente = Cliente::remoto) const;
  // The graph of a search alone. Throws ErroBusca.
  json json_google_chaves_sincrono(std::string_view termos, int pagina = 1,
                                   int n_palavras_chave = 20) const;

  // True when the address's host (as written, port included), without one
  // leading "www.", is a line of the skip list. The list is read on the
  // first call and kept.
  bool pularSite(std::string_view url) const;

  // The keyword graph of web pages: every address fetched at once, each
  // text's keywords linked from "LI_" and the address.
  json json_busca_palavras_urls(const std::vector<std::string>& listaUrl, int n_palavras_chave = 20,
                                Cliente cliente = Cliente::remoto) const;
  // The keyword graph of a user file, its keywords linked from `arqId` (the
  // file's "AR_" node id). `caminho` is what the user files store resolved:
  // null or empty (a file that is missing or not allowed) throws ErroBusca;
  // errors of the extraction reach the caller.
  json json_busca_palavras_doc(std::string_view arqId, const std::optional<std::string>& caminho,
                               int n_palavras_chave = 20) const;

  // Every address at once; the pairs in the order asked.
  std::vector<TextoPagina> downloadLista(const std::vector<std::string>& lista,
                                         Cliente cliente = Cliente::remoto) const;
  // The text of one fetched page (see paginas.cpp for the rules by type).
  TextoPagina textoURL(const std::string& url, const RespostaWeb& resposta) const;
  // The text of a user file: "" for a refused extension; ".pdf" and ".docx"
  // read as UTF-8, any other kind as ISO-8859-1. Errors of the extractor
  // reach the caller.
  std::string textoDocumentoLocal(const std::filesystem::path& caminho) const;

  // One console line: the parts joined by one blank.
  void registra(std::initializer_list<std::string_view> partes) const;

 private:
  friend class googleSearch;
  json grafoDeChaves(const std::vector<TextoPagina>& textos,
                     const std::function<std::string(const TextoPagina&)>& origem,
                     int n_palavras_chave) const;
  void pausa(double segundos) const;

  ConfigBusca cfg_;
  std::unique_ptr<VorsaPalavras> palavras_;
  mutable std::once_flag sitesCarregados_;
  mutable std::unordered_set<std::string> gsitesAIgnorar_;
};

// One result of a search.
struct ResultadoGoogle {
  std::string link;    // its address
  std::string tlink;   // its title
  std::string texto;   // its snippet
  std::string imagem;  // icon file name, always ""
};

// One search and its results; a fresh object serves each call.
class googleSearch {
 public:
  explicit googleSearch(const VorsaBusca& modulo) : modulo_(modulo) {}

  // Stores the search and, when `key` is not empty, runs it.
  void search(std::string_view key, int page = 1, int n_palavras_chave = 20,
              std::optional<double> segundos_delay = std::nullopt);
  // Asks the metasearch service and fills `url`, `links` and `dados`, then
  // pauses. Throws ErroBusca (before the pause) when the service fails.
  void getPageGoogle(int page = 1, std::optional<double> segundos_delay = std::nullopt);
  // The graph document: the root, then one node and one link per result.
  json json_google() const;
  json json_google_chaves_sincrono() const { return json_google(); }

  std::vector<ResultadoGoogle> dados;
  std::vector<std::string> links;  // the distinct addresses of `dados`, first seen first
  std::string key;
  int n_palavras_chave = 20;
  std::string url;
  std::string page;

 private:
  const VorsaBusca& modulo_;
};

// Appends copies of the nodes and links of the second document to the first;
// nothing is de-duplicated, `mensagem` and the other keys stay.
void juntaJson(json& tjson, const json& tjsonAJuntar);

// An empty graph document with `mensagem`.
json documentoVazio(std::string_view mensagem = "");

}  // namespace busca
