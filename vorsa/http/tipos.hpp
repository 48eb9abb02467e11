#pragma once
// The request and answer values that every route handler of the server takes
// and gives. The HTTP server (http/servidor) fills a Requisicao from the
// connection and writes the Resposta back; handlers never see the socket.
#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

using json = nlohmann::ordered_json;

class Orcamento;
struct LeituraJson;

struct ArquivoEnviado {
  std::string campo;        // form field name
  std::string nomeArquivo;  // file name as the client sent it (unsafe until filtered)
  std::string tipo;         // content type as sent
  std::string conteudo;     // bytes
};

struct Requisicao {
  std::string metodo;   // "GET", "POST", "DELETE", ...
  std::string caminho;  // path, percent-decoded, without the query
  // Named path segments of the matched route ("cpfcnpj", "camada", ...).
  std::map<std::string, std::string> parametros;
  std::multimap<std::string, std::string> query;  // query-string arguments
  std::multimap<std::string, std::string>
      form;                              // urlencoded or multipart fields (routes that take a form)
  std::vector<ArquivoEnviado> arquivos;  // multipart file fields
  std::map<std::string, std::string> cabecalhos;  // header names lower-cased
  std::string corpo;           // raw body; emptied once read as a form (leFormulario)
  std::string enderecoRemoto;  // peer address of the socket
  // The request's hard deadline: the lock is not waited for past it and
  // the engine's queries stop at it. Set by the router when the request
  // starts; no deadline for requests made by hand.
  std::chrono::steady_clock::time_point prazo = std::chrono::steady_clock::time_point::max();
  // True once the client has closed its connection (set by the server;
  // absent for requests made by hand).
  std::function<bool()> clienteSaiu;
  // The memory budget that decoding JSON from the request draws on (set by
  // the server; none for requests made by hand).
  Orcamento* orcamentoJson = nullptr;
  // What a check of the route (aplicacao.hpp) read from the request for its
  // handler, which takes it from here as read, without reading the request
  // again; empty until a check leaves something.
  std::any verificado;

  // First value of a query argument or form field, nullopt when absent.
  std::optional<std::string> arg(const std::string& nome) const {
    auto it = query.find(nome);
    if (it == query.end()) {
      return std::nullopt;
    }
    return it->second;
  }
  // The same for a form field, seen in place (it may be large): valid while
  // the request's form is.
  std::optional<std::string_view> campo(const std::string& nome) const {
    auto it = form.find(nome);
    if (it == form.end()) {
      return std::nullopt;
    }
    return std::string_view(it->second);
  }
  std::string cabecalho(const std::string& nomeMinusculo) const {
    auto it = cabecalhos.find(nomeMinusculo);
    return it == cabecalhos.end() ? std::string() : it->second;
  }
  // A named path segment of the matched route as text; "" when absent.
  std::string parametro(const std::string& nome) const {
    auto it = parametros.find(nome);
    return it == parametros.end() ? std::string() : it->second;
  }
  // A named "<int:...>" path segment as a number (saturated at INT64_MAX by
  // the router); 0 when absent.
  int64_t inteiro(const std::string& nome) const;
  // True once the client has gone (false when the server does not say).
  bool desistiu() const { return clienteSaiu && clienteSaiu(); }
  // The body read as JSON by leJson (http/corpo.hpp), decoded on its first
  // use and kept for the request and its copies (a body changed afterwards
  // is not read again); nullptr when the body is not JSON. Throws
  // CorpoRecusado as leJson does.
  const json* corpoJson() const;

 private:
  friend std::optional<json> leJson(const Requisicao& req, std::string_view texto);
  // The decoded body and the memory reserved for the request's JSON; shared
  // by copies of the request.
  mutable std::shared_ptr<LeituraJson> leituraJson_;
};

struct Resposta {
  int status = 200;
  std::string tipo = "text/html; charset=utf-8";
  std::string corpo;
  std::vector<std::pair<std::string, std::string>> cabecalhos;

  static Resposta texto(std::string corpo, int status = 200,
                        std::string tipo = "text/html; charset=utf-8") {
    Resposta r;
    r.status = status;
    r.tipo = std::move(tipo);
    r.corpo = std::move(corpo);
    return r;
  }
  // The compact JSON answer: no blanks, keys in insertion order, UTF-8,
  // non-ASCII not escaped. Sent as JSON, never as a page: a text of the
  // answer that came from outside (a name, a file's words) must not be read
  // by the browser as HTML.
  static Resposta comJson(const json& valor, int status = 200) {
    return texto(valor.dump(-1, ' ', false, json::error_handler_t::replace), status,
                 "application/json; charset=utf-8");
  }
  // The same text answered as "application/json" (the web-search routes).
  static Resposta comJsonAplicacao(const json& valor, int status = 200) {
    return texto(valor.dump(-1, ' ', false, json::error_handler_t::replace), status,
                 "application/json");
  }
  static Resposta redireciona(const std::string& destino, int status = 302) {
    Resposta r = texto("", status);
    r.cabecalhos.emplace_back("Location", destino);
    return r;
  }
  // A file answer under a download name: to save (attachment) or to show
  // (inline). The Content-Disposition header is disposicaoConteudo's.
  static Resposta anexo(std::string bytes, std::string_view nomeArquivo, std::string tipo);
  static Resposta emLinha(std::string bytes, std::string_view nomeArquivo, std::string tipo);
};

// The one Content-Disposition value of the server: `tipo` ("inline" or
// "attachment") and a download name of any text. A plain printable ASCII
// name goes quoted as it is; any other gets a quoted ASCII fallback, in
// which every character that could end the quotes, the header or the
// parameter (control characters such as CR and LF, '"', '\\', ';', '%' and
// non-ASCII) becomes "_", and the RFC 5987 form of the whole UTF-8 name.
std::string disposicaoConteudo(std::string_view tipo, std::string_view nome);

using Manipulador = std::function<Resposta(const Requisicao&)>;

// The client is mobile: its User-Agent holds "Mobile", "Opera Mini" or
// "Android" (an absent header counts as empty).
inline bool clienteMovel(const Requisicao& req) {
  const std::string agente = req.cabecalho("user-agent");
  for (const char* marca : {"Mobile", "Opera Mini", "Android"}) {
    if (agente.find(marca) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace http
