#include "vorsa.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "config/vorsa_config.hpp"
#include "http/modelos.hpp"
#include "http/servidor.hpp"
#include "sqlite_cnpj/inicio.hpp"
#include "web/acao.hpp"
#include "web/informacao.hpp"
#include "web/pagina_rotas.hpp"
#include "web/rota_grafo.hpp"
#include "web/rotas_dados.hpp"
#include "web/rotas_exporta.hpp"

namespace vorsa {

namespace fs = std::filesystem;

int64_t portaEfetiva(int64_t porta, bool bMacOS) {
  return (bMacOS && porta == 5000) ? 5100 : porta;
}

void registraRotas(http::Aplicacao& app, const Definicoes& d) {
  using http::Trava;
  using R = const http::Requisicao&;
  // The route table, in the order of registration. Routes whose handlers
  // are not built are not registered.
  const pagina::ConfigPagina cp = pagina::configPaginaDoServidor(d);
  const arquivos::ConfigArquivos ca = arquivos::configArquivosDoServidor(d);
  app.registra(
      {{""}, {"GET", "POST"}, "serve_html_pagina", d.limiter_padrao, Trava::nao, [cp](R r) {
         return pagina::serve_html_pagina(r, cp);
       }});
  app.registra({{"grafico/<int:camada>/<cpfcnpj>", "grafico_no_servidor/<idArquivoServidor>"},
                {"GET"},
                "serve_html_pagina",
                d.limiter_padrao,
                Trava::nao,
                [cp](R r) { return pagina::serve_html_pagina(r, cp); }});
  app.registra({{"abrir_arquivo"},
                {"POST"},
                "serve_abrirArquivoLocal",
                d.limiter_padrao,
                Trava::nao,
                [ca](R r) { return arquivos::serve_abrirArquivoLocal(r, ca); }});
  app.registra({{"arquivos_json_upload/<nomeArquivo>"},
                {"POST"},
                "serve_arquivos_json_upload",
                d.limiter_padrao,
                Trava::nao,
                [ca](R r) { return arquivos::serve_arquivos_json_upload(r, ca); }});
  app.registra({{"arquivo_upload/"},
                {"POST"},
                "serve_arquivos_upload",
                d.limiter_padrao,
                Trava::nao,
                [ca](R r) { return arquivos::serve_arquivos_upload(r, ca); }});
  app.registra({{"arquivos_json/<arquivopath>"},
                d.bDemo ? std::vector<std::string>{"GET", "POST"}
                        : std::vector<std::string>{"GET", "POST", "DELETE"},
                "serve_arquivos_json",
                d.limiter_padrao,
                Trava::nao,
                [ca](R r) { return arquivos::serve_arquivos_json(r, ca); }});
  app.registra({{"baixar_arquivo/<arquivopath>", "pag/baixar_arquivo/<arquivopath>"},
                {"GET"},
                "baixar_arquivo_r",
                d.limiter_download,
                Trava::nao,
                [ca](R r) { return arquivos::baixar_arquivo_r(r, ca); }});
  app.registra(
      {{"/"}, {"GET"}, "serve_vorsa1", "", Trava::nao, [d](R r) { return serve_vorsa1(r, d); }});
  app.registra({{"envia_json/<acao>"},
                {"POST"},
                "serve_envia_json_acao",
                d.limiter_padrao,
                Trava::nao,
                [](R r) { return serve_envia_json_acao(r); }});
  // The export takes gLock itself, after its demonstration-mode refusal.
  app.registra({{"dadosemarquivo/<formato>"},
                {"POST"},
                "serve_dadosEmArquivo",
                d.limiter_arquivos,
                Trava::nao,
                [d](R r) { return serve_dadosEmArquivo(r, d); }});
  app.registra(
      {{"pag/<nome_pagina>"}, {"GET"}, "serve_pagina_r", d.limiter_login, Trava::nao, [d](R r) {
         return serve_pagina_r(r, d);
       }});
  if (d.bDemo && d.base != "/vorsa/") {
    app.registra({{"/vorsa/"}, {"GET"}, "serve_vorsa2", d.limiter_login, Trava::nao, [d](R r) {
                    return serve_vorsa2(r, d);
                  }});
    app.registra({{"/vorsa/aviso"}, {"GET"}, "serve_vorsa3", d.limiter_login, Trava::nao, [d](R r) {
                    return serve_vorsa3(r, d);
                  }});
    app.registra({{"/vorsa/pag/<nome_pagina>"},
                  {"GET"},
                  "serve_pagina_r1",
                  d.limiter_login,
                  Trava::nao,
                  [d](R r) { return serve_pagina_r1(r, d); }});
    app.registra(
        {{"/vorsa/baixar_arquivo/<arquivopath>", "/vorsa/pag/baixar_arquivo/<arquivopath>"},
         {"GET"},
         "baixar_arquivo_r1",
         d.limiter_download,
         Trava::nao,
         [d](R r) { return baixar_arquivo_r1(r, d); }});
  }
  app.registra({{"grafojson/<tipo>/<int:camada>/<cpfcnpj>"},
                {"POST"},
                "serve_vorsa_json_cnpj",
                d.limiter_padrao,
                Trava::sim,
                vorsa_sqlite_cnpj::serve_vorsa_json_cnpj});
  app.registra({{"grafojson/links/<int:camada>/<int:numeroItens>/<int:valorMinimo>/"
                 "<int:valorMaximo>/<cpfcnpj>"},
                {"GET", "POST"},
                "serve_vorsa_json_links",
                d.limiter_padrao,
                Trava::sim,
                serve_vorsa_json_links});
  app.registra({{"dadosjson/<cpfcnpj>"},
                {"GET", "POST"},
                "serve_dados_detalhes",
                d.limiter_dados,
                Trava::sim,
                serve_dados_detalhes});
  app.registra({{"consulta_cnpj", "consulta_cnpj/"},
                {"GET", "POST"},
                "serve_dados_html",
                d.limiter_dados,
                Trava::sim,
                [](R r) { return serve_dados_html(r, http::renderizaModelo, itensFlag()); }});
  if (d.bApiCnpj) {
    app.registra({{"api/<tipo>/<cnpj>"},
                  {"GET", "POST"},
                  "serve_dados_api",
                  d.limiter_dados,
                  Trava::sim,
                  [](R r) { return serve_dados_api(r, itensFlag()); }});
  }
  if (d.bApiCaminhos) {
    // The key is checked before the lock, so a refused caller never queues
    // behind the database work; the handler takes the router's lock itself.
    http::TravaBanco& trava = app.trava();
    app.registra({{"api/caminhos"},
                  {"GET", "POST"},
                  "serve_api_caminhos",
                  d.limiter_dados,
                  Trava::nao,
                  [&trava, chaves = d.api_key_validas](R r) {
                    return serve_api_caminhos(r, chaves, trava);
                  }});
  }
  app.registra({{"json_para_base/<comentario>"},
                {"POST"},
                "serve_arquivos_json_upload_para_base",
                d.limiter_padrao,
                Trava::nao,
                serve_arquivos_json_upload_para_base});
  app.registra({{"caminho_base_cnpj"},
                {"GET"},
                "serve_caminho_atualizar_base",
                d.limiter_download,
                Trava::nao,
                [d](R r) { return serve_caminho_atualizar_base(r, d); }});
}

// ---------------------------------------------------------------- start-up

namespace {

int larguraTerminal() {
  if (const char* c = std::getenv("COLUMNS")) {
    auto n = vorsa_config::leInteiro(c);
    if (n && *n > 0 && *n < 10000) {
      return static_cast<int>(*n) - 2;
    }
  }
  winsize w{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) {
    return w.ws_col - 2;
  }
  return 78;
}

}  // namespace

int executa(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string prog = argc > 0 ? fs::path(argv[0]).filename().string() : "vorsa";
  // Step 1: the working folder. The program is never packaged with its data,
  // so it stays where it was started (step 2 does not apply).
  std::error_code ec;
  fs::path pasta = fs::current_path(ec);
  std::cout << "pasta de trabalho " << pasta.string() << std::endl;
  try {
    vorsa_config::SaidaParser saidas{std::cout, std::cerr, larguraTerminal()};
    vorsa_config::carrega(args, prog, ".", saidas);
    const vorsa_config::Ini& config = vorsa_config::config();
    vorsa_sqlite_cnpj::inicia(config, std::cout, std::cerr, std::cin);
    carregaAcao(pasta);

    Definicoes d;
    std::string base;
    try {
      base = config.textoAparado("LOGIN", "subdomain", "/vorsa/");
      std::cout << "base " << base << std::endl;
      d = leDefinicoes(config, vorsa_config::par().pasta_arquivos, pasta);
    } catch (const vorsa_config::ErroIni& e) {
      std::cout << e.what() << std::endl;
      return 1;
    }
    http::definePastaModelos((pasta / "templates").string());
    http::Aplicacao app(d.base, gLock());
    app.defineEstaticos((pasta / "static").string());
    registraRotas(app, d);

#ifdef __APPLE__
    const bool bMacOS = true;
#else
    const bool bMacOS = false;
#endif
    int64_t porta = portaEfetiva(vorsa_config::par().porta_servidor, bMacOS);
    if (porta < 1 || porta > 65535) {
      std::cout << "porta_servidor inválida: " << porta << std::endl;
      return 1;
    }
    std::cout << "A quelmor deve ser acessada no navegador pelo endereço "
              << "http://127.0.0.1:" << porta << d.base << std::endl;

    // Serve until SIGINT or SIGTERM.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    http::Servidor servidor(app, "0.0.0.0", static_cast<uint16_t>(porta));
    int sinal = 0;
    sigwait(&sinais, &sinal);
    return 0;
  } catch (const vorsa_config::Parada& p) {
    std::cout.flush();
    return p.codigo();
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
    return 1;
  }
}

}  // namespace vorsa
