/*
 * Builds the parameter object of the main page and renders the template with it. entradaDaPagina
 * gathers address, one-shot and configured values into an EntradaPagina, a POST then replaces part
 * of it through entradaPostada, and valoresDaPagina turns the result into JSON. parametrosPagina
 * runs these steps in that order; serve_html_pagina renders the outcome and turns exceptions into
 * responses. The icon name list is shared by all requests and filled once.
 */
#include "web/pagina.hpp"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "http/corpo.hpp"
#include "http/erros.hpp"
#include "web/arquivos_usuario.hpp"
#include "web/definicoes.hpp"
#include "web/usuario_local.hpp"

namespace pagina {

namespace fs = std::filesystem;
using http::json;
using http::Requisicao;
using http::Resposta;

namespace {

// The start message: the warning with "\n" as line breaks, then the engine's
// start message when the warning is not empty.
std::string mensagemDeInicio(const ConfigPagina& cfg) {
  std::string mensagem =
      texto::aparaBrancos(texto::substituiTodos(cfg.mensagem_advertencia, "\\n", "\n"));
  if (!mensagem.empty()) {
    // The function object may be empty, and calling an empty std::function throws, hence the test.
    mensagem += "\n" + (cfg.mensagemInicial ? cfg.mensagemInicial() : std::string());
  }
  return mensagem;
}

}  // namespace

std::vector<std::string> listaImagens(const fs::path& pasta) {
  std::set<std::string> nomes;
  std::error_code ec;
  // With an error code nothing is thrown here: a missing folder gives an empty list, and an error
  // while advancing ends the walk with the names found so far.
  fs::recursive_directory_iterator it(pasta, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    std::string nome = p.filename().string();
    // The length test comes first because size() - 4 would wrap around for a shorter name. The
    // comparison is case-sensitive, so "a.PNG" is left out.
    if (nome.size() < 4 || nome.compare(nome.size() - 4, 4, ".png") != 0) {
      continue;
    }
    // A separate error code keeps a failed query on one entry from ending the loop through ec;
    // that entry is just skipped.
    std::error_code ecArquivo;
    if (!it->is_regular_file(ecArquivo)) {
      continue;
    }
    // Backslashes become slashes so that the folder test also works on Windows paths. The slashes
    // on both sides match a whole folder name: "x/nao_usado/a.png" is dropped,
    // "x/nao_usado2/a.png" is kept.
    std::string caminho = texto::substituiTodos(p.string(), "\\", "/");
    if (texto::contem(caminho, "/nao_usado/")) {
      continue;
    }
    nomes.insert(nome);
  }
  return std::vector<std::string>(nomes.begin(), nomes.end());
}

const std::vector<std::string>& imagensNaPastaF(const fs::path& pasta) {
  static std::once_flag feito;
  static std::vector<std::string> lista;
  // Simultaneous first requests wait here until the list is complete. If the walk throws, the flag
  // stays unset and the next call tries again. Afterwards the list does not change, so the
  // returned reference can be read without a lock.
  std::call_once(feito, [&] { lista = listaImagens(pasta); });
  return lista;
}

namespace {

// What the page starts with, before the template's other values.
struct EntradaPagina {
  std::string mensagem;
  std::string lista;
  // A JSON empty string, not null, stands for "no graph document".
  json valorJson = "";
  std::string cpfcnpj;
  int camada = 0;
  bool bMenuInserirInicial = false;
  std::string idArquivoServidor;
  // Not owned: points at the static list of imagensNaPastaF. valoresDaPagina dereferences it
  // unchecked, so it must be set before.
  const std::vector<std::string>* imagens = nullptr;
};

// The entries of the address, of the one-shot start inputs (taken, and so
// cleared, first, so that no path, not even a failing -a file, leaves them
// for the next page) and of the -a list.
EntradaPagina entradaDaPagina(const Requisicao& req, const ConfigPagina& cfg) {
  EntradasUnicas entradas = cfg.tomaEntradasUnicas ? cfg.tomaEntradasUnicas() : EntradasUnicas{};
  EntradaPagina e;
  e.cpfcnpj = req.parametro("cpfcnpj");
  // The cap is applied before the cast, so a number too big for int is cut to kCamadaMaxima
  // instead of being narrowed.
  e.camada = static_cast<int>(std::min(req.inteiro("camada"), vorsa::kCamadaMaxima));
  e.bMenuInserirInicial = cfg.bMenuInserirInicial;
  // Presence in the address decides, not content: an id there wins over the one-shot id, which is
  // used up all the same.
  e.idArquivoServidor = req.parametros.count("idArquivoServidor")
                            ? req.parametro("idArquivoServidor")
                            : entradas.idArquivoServidor;
  // Decided before the name is cleaned, so an id that cleaning changes still counts as given and
  // holds back the start message.
  const bool idDado = !e.idArquivoServidor.empty();
  if (idDado) {
    e.idArquivoServidor = arquivos::nomeArquivoSeguro(e.idArquivoServidor);
  }
  e.imagens = &imagensNaPastaF(cfg.pastaImagens);
  if (!entradas.arquivoEntrada.empty()) {
    EntradaArquivo lido = leArquivoEntrada(entradas.arquivoEntrada, cfg.opcoesLista);
    e.lista = std::move(lido.lista);
    e.valorJson = std::move(lido.json);
  } else if (e.cpfcnpj.empty() && !idDado) {
    e.mensagem = mensagemDeInicio(cfg);
  }
  // A prefix starting with "_>" gets a line of its own, any other is glued on: with list "A",
  // "_>x" gives "_>x", a line break and "A", while "x" gives "xA".
  if (!cfg.tipo_lista.empty()) {
    e.lista = cfg.tipo_lista.starts_with("_>") ? cfg.tipo_lista + "\n" + e.lista
                                               : cfg.tipo_lista + e.lista;
  }
  return e;
}

// A POST's field `data` (a document with `json` and `entradas`, or a list
// as text) in place of the entries; the refusal when it is neither.
std::optional<Resposta> entradaPostada(const Requisicao& req, EntradaPagina& e) {
  // A missing field and unreadable JSON both end in the same refusal. No refusal returned means
  // `e` was updated; on refusal it is left as it was.
  std::optional<std::string_view> data = req.campo("data");
  std::optional<json> lido = data ? http::leJson(req, *data) : std::nullopt;
  if (!lido) {
    return Resposta::texto("Erro no processamente do POST", 404);
  }
  const json& posto = *lido;
  if (posto.is_object()) {
    e.valorJson = posto.contains("json") ? posto["json"] : json("");
    e.lista = posto.contains("entradas") && posto["entradas"].is_string()
                  ? posto["entradas"].get<std::string>()
                  : std::string();
  } else if (posto.is_string()) {
    e.lista = posto.get<std::string>();
  } else {
    return Resposta::texto("Situação não prevista, request POST diferente de dict ou de texto.",
                           404);
  }
  // The posted items replace the start message and the insert menu; cpfcnpj, camada and
  // idArquivoServidor keep their values from the address.
  e.mensagem.clear();
  e.bMenuInserirInicial = false;
  return std::nullopt;
}

// The template's values.
json valoresDaPagina(const Requisicao& req, const ConfigPagina& cfg, const EntradaPagina& e) {
  std::string host = req.cabecalho("host");
  std::string url_base = "http://" + (host.empty() ? std::string("127.0.0.1") : host) + cfg.base;
  std::string referenciaBD =
      (cfg.referencia_bd ? cfg.referencia_bd() : std::string()) + "; " + cfg.referenciaBD;
  std::string agente = req.cabecalho("user-agent");

  json p = json::object();
  p["base"] = cfg.base;
  p["url_base"] = url_base;
  p["email"] = cfg.email ? json(*cfg.email) : json(nullptr);
  p["cpfcnpj"] = e.cpfcnpj;
  p["camada"] = e.camada;
  p["mensagem"] = e.mensagem;
  p["bMenuInserirInicial"] = e.bMenuInserirInicial;
  p["inserirDefault"] = "";
  p["idArquivoServidor"] = e.idArquivoServidor;
  p["lista"] = e.lista;
  p["json"] = e.valorJson;
  p["listaImagens"] = *e.imagens;
  p["bBaseReceita"] = cfg.bBaseReceita ? 1 : 0;
  p["bBaseFullTextSearch"] = cfg.bBaseFullTextSearch ? 1 : 0;
  p["bBaseLocal"] = cfg.bBaseLocal ? 1 : 0;
  p["btextoEmbaixoIcone"] = cfg.btextoEmbaixoIcone;
  p["referenciaBD"] = referenciaBD;
  // The "; " joined in above guarantees a semicolon to cut at: "CNPJ (x); y" gives "CNPJ (x)".
  p["referenciaBDCurto"] = referenciaBD.substr(0, referenciaBD.find(';'));
  p["geocode_max"] = cfg.geocode_max;
  p["bbusca_chaves"] = cfg.bbusca_chaves;
  p["mobile"] = http::clienteMovel(req);
  p["chrome"] = texto::contem(agente, "Chrome");
  p["firefox"] = texto::contem(agente, "Firefox");
  p["usuarioLocal"] = usuarioLocal(req);
  p["itensFlag"] = cfg.itensFlag;
  // Compares with the cleaned id, and is false when the id came from the one-shot inputs on the
  // plain page address.
  p["bgrafico_no_servidor"] =
      req.caminho == cfg.base + "grafico_no_servidor/" + e.idArquivoServidor;
  p["demo"] = cfg.bDemo;
  return p;
}

}  // namespace

std::variant<json, Resposta> parametrosPagina(const Requisicao& req, const ConfigPagina& cfg) {
  // Runs before the method is looked at, so a POST that is refused also uses up the one-shot
  // inputs.
  EntradaPagina e = entradaDaPagina(req, cfg);
  if (req.metodo == "POST") {
    if (std::optional<Resposta> recusa = entradaPostada(req, e)) {
      return std::move(*recusa);
    }
  }
  return valoresDaPagina(req, cfg, e);
}

Resposta serve_html_pagina(const Requisicao& req, const ConfigPagina& cfg) {
  try {
    auto resultado = parametrosPagina(req, cfg);
    if (auto* recusa = std::get_if<Resposta>(&resultado)) {
      return *recusa;
    }
    const json& parametros = std::get<json>(resultado);
    if (!cfg.modelos) {
      throw std::runtime_error("serve_html_pagina sem modelos");
    }
    // The upload chooser offers the kinds the server takes, from their one list.
    static const std::string aceitas = [] {
      std::string r;
      for (const auto& e : arquivos::kExtensaoDeArquivosPermitidos) {
        r += (r.empty() ? "" : ",") + e;
      }
      return r;
    }();
    return Resposta::texto(cfg.modelos->renderiza(
        "vorsa_template.html", json{{"parametros", http::jsonSeguroEmScript(parametros)},
                                    {"extensoesAceitas", aceitas},
                                    {"busca", cfg.bBuscaWeb ? "sim" : "nao"}}));
  } catch (const http::CorpoRecusado& recusa) {
    return recusa.resposta();
  } catch (const std::exception& e) {
    // The cause goes to the console only; the client gets the general error response.
    console::linha(std::string("serve_html_pagina: ") + e.what());
    return http::erroInterno();
  }
}

}  // namespace pagina
