#pragma once
// The server's route table over a context of the test's making, served on a
// free port of 127.0.0.1, and the request helpers that its tests share. The
// context's templates are those of vorsa/templates; the rate-limit clock
// stands still, so a window never passes within a test.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "apoio/cliente_http.hpp"
#include "config/ini.hpp"
#include "http/servidor.hpp"
#include "vorsa.hpp"

namespace apoio {

// The definitions read from `ini` over the six sections, empty.
inline vorsa::Definicoes definicoesDe(const std::string& ini,
                                      const std::string& pastaArquivos = "arquivos") {
  vorsa_config::Ini config;
  config.leTexto("[LOGIN]\n[ETC]\n[INICIO]\n[API]\n[BASE]\n[RFB]\n", "vorsa.ini");
  config.leTexto(ini, "sobre.ini");
  return vorsa::leDefinicoes(config, pastaArquivos, "/programa");
}

class ServidorRotas {
 public:
  // `prepara` fills the context (definitions, engine state, plug-in) before
  // the routes are registered; `configura`, when given, sets the application
  // (deadline, memory) before the server starts.
  explicit ServidorRotas(const std::function<void(vorsa::Contexto&)>& prepara,
                         const std::function<void(http::Aplicacao&)>& configura = nullptr)
      : ctx_(std::make_unique<vorsa::Contexto>(std::string(VORSA_SOURCE_DIR) + "/vorsa")) {
    prepara(*ctx_);
    auto parado = std::chrono::steady_clock::now();
    app_ = std::make_unique<http::Aplicacao>(ctx_->definicoes.base, ctx_->gLock,
                                             [parado] { return parado; });
    if (configura) {
      configura(*app_);
    }
    vorsa::registraRotas(*app_, *ctx_);
    servidor_ = std::make_unique<http::Servidor>(*app_, "127.0.0.1", 0);
  }
  ~ServidorRotas() {
    servidor_.reset();
    app_.reset();
  }

  vorsa::Contexto& ctx() const { return *ctx_; }
  unsigned porta() const { return servidor_->porta(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(porta()); }
  // A request to `p.caminho` under the base path.
  RespostaHttp pede(PedidoHttp p) const {
    p.caminho = ctx_->definicoes.base + p.caminho;
    return ::pede(porta(), p);
  }
  RespostaHttp get(const std::string& caminho) const {
    PedidoHttp p;
    p.caminho = caminho;
    return pede(p);
  }
  // A POST of `corpo` as `tipo` from the local address `origem` ("" default).
  RespostaHttp post(const std::string& caminho, const std::string& corpo,
                    const std::string& tipo = "application/json",
                    const std::string& origem = "") const {
    PedidoHttp p;
    p.metodo = "POST";
    p.caminho = caminho;
    p.corpo = corpo;
    p.cabecalhos = {"Content-Type: " + tipo};
    p.origem = origem;
    return pede(p);
  }

 private:
  std::unique_ptr<vorsa::Contexto> ctx_;
  std::unique_ptr<http::Aplicacao> app_;
  std::unique_ptr<http::Servidor> servidor_;
};

}  // namespace apoio

namespace apoio {

// Answers `req` for `caminho` (the path as sent) through the route table of
// `ctx`, as the server does once the body is read: route, method and rate
// limit, then the checks, the lock and the handler.
inline http::Resposta atendeNaTabela(vorsa::Contexto& ctx, http::Requisicao req,
                                     const std::string& caminho) {
  http::Aplicacao app(ctx.definicoes.base, ctx.gLock);
  vorsa::registraRotas(app, ctx);
  http::Aplicacao::Encontro e = app.encontra(req, caminho);
  return app.executa(e, req);
}

}  // namespace apoio
