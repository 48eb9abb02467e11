#pragma once
// A small libcurl client for the tests of the HTTP layer: one request, the
// whole answer (status, headers with lower-case names, body). Requests go to
// 127.0.0.1 only; `origem` picks the local address the client binds to
// ("127.0.0.2" to be another client).
#include <curl/curl.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "comum/texto.hpp"

struct RespostaHttp {
  long status = 0;
  std::map<std::string, std::string> cabecalhos;
  std::string corpo;
  std::string erro;               // curl's error text when the request failed
  curl_off_t bytesRecebidos = 0;  // body bytes on the wire (before decoding)
};

struct PedidoHttp {
  std::string metodo = "GET";
  std::string caminho = "/";
  std::string corpo;
  std::vector<std::string> cabecalhos;  // "Nome: valor"
  std::string origem;                   // local address to bind, "" default
  bool chunked = false;                 // send the body without Content-Length
  // Waits for the server's "100 Continue" (or its final answer) before
  // sending the body, as clients do for large bodies: a body the server
  // refuses from its declared length is then never sent, and the refusal
  // cannot be lost to a connection reset while the body is still on its way.
  bool esperaContinuar = false;
  // Codings offered in Accept-Encoding ("gzip"); curl then decodes the body.
  std::string aceitaCodificacao;
};

inline RespostaHttp pede(unsigned porta, const PedidoHttp& p) {
  RespostaHttp r;
  CURL* c = curl_easy_init();
  std::string url = "http://127.0.0.1:" + std::to_string(porta) + p.caminho;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (!p.origem.empty()) {
    curl_easy_setopt(c, CURLOPT_INTERFACE, ("host!" + p.origem).c_str());
  }
  if (!p.aceitaCodificacao.empty()) {
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, p.aceitaCodificacao.c_str());
  }
  if (p.metodo == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (p.metodo != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, p.metodo.c_str());
  }
  struct curl_slist* lista = nullptr;
  for (const std::string& h : p.cabecalhos) {
    lista = curl_slist_append(lista, h.c_str());
  }
  if (p.chunked) {
    lista = curl_slist_append(lista, "Transfer-Encoding: chunked");
  }
  if (p.esperaContinuar) {
    lista = curl_slist_append(lista, "Expect: 100-continue");
    curl_easy_setopt(c, CURLOPT_EXPECT_100_TIMEOUT_MS, 60000L);
  } else {
    lista = curl_slist_append(lista, "Expect:");
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, lista);
  if (!p.corpo.empty() || p.metodo == "POST") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, p.corpo.data());
    if (!p.chunked) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.corpo.size()));
    }
  }
  auto escreve = +[](char* dados, size_t n, size_t m, void* ud) -> size_t {
    static_cast<std::string*>(ud)->append(dados, n * m);
    return n * m;
  };
  auto cabecalho = +[](char* dados, size_t n, size_t m, void* ud) -> size_t {
    std::string linha(dados, n * m);
    auto dp = linha.find(':');
    if (dp != std::string::npos) {
      std::string nome = linha.substr(0, dp);
      for (char& ch : nome) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      std::string valor = linha.substr(dp + 1);
      while (!valor.empty() && (valor.front() == ' ')) {
        valor.erase(0, 1);
      }
      while (!valor.empty() && (valor.back() == '\r' || valor.back() == '\n')) {
        valor.pop_back();
      }
      (*static_cast<std::map<std::string, std::string>*>(ud))[nome] = valor;
    }
    return n * m;
  };
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, escreve);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.corpo);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, cabecalho);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.cabecalhos);
  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    r.erro = curl_easy_strerror(rc);
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &r.bytesRecebidos);
  curl_slist_free_all(lista);
  curl_easy_cleanup(c);
  return r;
}

inline RespostaHttp pede(unsigned porta, const std::string& caminho) {
  PedidoHttp p;
  p.caminho = caminho;
  return pede(porta, p);
}

// Percent-encodes every byte except the unreserved characters of a URL
// (letters, digits, "-", "_", ".", "~").
inline std::string codificaUrl(const std::string& s) {
  return texto::codificaPercentual(s, texto::kLivresUrl);
}
