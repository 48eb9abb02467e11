/*
 * Starts the server and keeps it running until a stop signal. executa loads the configuration,
 * engine, map table, web search and action plug-in into one Contexto, reads the handlers'
 * settings, then builds the route table and registers it on the http::Aplicacao that serveAteSinal
 * serves. Each row of the table is a LinhaRota, which paraRota turns into an http::Rota with its
 * checks in order. The handlers hold references into the Contexto, so it has to be loaded before
 * tabelaRotas runs and must outlive the application.
 */
#include "vorsa.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "config/console.hpp"
#include "config/vorsa_config.hpp"
#include "http/estaticos.hpp"
#include "http/memoria.hpp"
#include "http/servidor.hpp"
#include "modulos/busca/busca_google.hpp"
#include "modulos/busca/mapa/rota.hpp"
#include "sqlite_cnpj/arquivo_trabalho.hpp"
#include "sqlite_cnpj/inicio.hpp"
#include "web/acao.hpp"
#include "web/dados_publicos.hpp"
#include "web/informacao.hpp"
#include "web/pagina_rotas.hpp"
#include "web/rota_grafo.hpp"
#include "web/rotas_dados.hpp"
#include "web/rotas_exporta.hpp"
#include "web/usuario_local.hpp"

namespace vorsa {

namespace fs = std::filesystem;

// An absent url_pagina_busca keeps the default that ConfigBusca itself carries, because the
// field's own value is passed as the fallback; url_metabusca falls back to an empty text. The
// choice of word-list folder moves pastaListas alone, and pastaModulo stays in the program folder.
busca::ConfigBusca configBusca(const vorsa_config::Ini& config, const fs::path& pastaPrograma,
                               const fs::path& pastaExecutavel) {
  busca::ConfigBusca c;
  c.url_metabusca = config.textoAparado("ETC", "url_metabusca", "");
  c.url_pagina_busca = config.textoAparado("ETC", "url_pagina_busca", c.url_pagina_busca);
  c.pastaModulo = pastaPrograma / "modulos" / "busca";
  c.pastaListas = c.pastaModulo;
  // With an error_code, exists reports a path that cannot be examined as absent instead of
  // throwing.
  std::error_code ec;
  const fs::path lado = pastaExecutavel / "modulos" / "busca";
  // palavras.txt stands for the whole set of lists: the executable's folder is taken only when it
  // has this file and the program folder does not. The empty test comes first because an empty
  // folder would make `lado` the relative path modulos/busca, which resolves against the working
  // folder.
  if (!pastaExecutavel.empty() && !fs::exists(c.pastaModulo / "palavras.txt", ec) &&
      fs::exists(lado / "palavras.txt", ec)) {
    c.pastaListas = lado;
  }
  return c;
}

// Follows the /proc/self/exe link that Linux provides. Where there is no /proc, as on macOS,
// read_symlink sets `ec` and the result is empty, so a caller has to test for that before joining
// a subfolder to it.
fs::path pastaDoExecutavel() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p.parent_path();
}

// Only the pair of macOS and 5000 is changed: 5001 stays 5001 there, and 5000 stays 5000
// elsewhere. The range is not checked here; executa does that on the result.
int64_t portaEfetiva(int64_t porta, bool bMacOS) {
  return (bMacOS && porta == 5000) ? 5100 : porta;
}

// Takes the row by value and moves its parts out; the order in which the checks are pushed is
// their order in the route. For arquivo_upload/ in demonstration mode, verificacoes gets the
// demonstration refusal alone, while verificacoesDoFormulario gets recusaUpload and then the
// local-user test.
http::Rota paraRota(LinhaRota linha, bool bDemo) {
  http::Rota rota;
  rota.padroes = std::move(linha.padroes);
  rota.metodos = std::move(linha.metodos);
  rota.grupo = std::move(linha.grupo);
  rota.limite = std::move(linha.limite);
  // The refusal goes into verificacoes even for a form row, so it is answered without parsing the
  // body. The closure owns a copy of the response, because the row is gone by the time requests
  // arrive.
  if (bDemo && linha.recusaDemo) {
    rota.verificacoes.push_back([recusa = *linha.recusaDemo](const http::Requisicao&) {
      return std::optional<http::Resposta>(recusa);
    });
  }
  rota.formulario = linha.formulario;
  // The remaining checks of a form row may read its fields, so they go into the list that runs
  // after the parse.
  std::vector<http::Verificacao>& seguintes =
      linha.formulario == http::Formulario::sim ? rota.verificacoesDoFormulario : rota.verificacoes;
  if (linha.antesDaTrava) {
    seguintes.push_back(std::move(linha.antesDaTrava));
  }
  if (linha.recusaNaoLocal) {
    seguintes.push_back([recusa = std::move(linha.recusaNaoLocal)](
                            const http::Requisicao& req) -> std::optional<http::Resposta> {
      // nullopt lets the request go on to the next step; a response ends it here.
      if (pagina::usuarioLocal(req)) {
        return std::nullopt;
      }
      return recusa(req);
    });
  }
  rota.trava = linha.trava;
  rota.manipulador = std::move(linha.manipulador);
  return rota;
}

namespace {

using http::Resposta;
using http::Trava;
using R = const http::Requisicao&;

// What the rows of the route table draw on.
struct BaseRotas {
  // The context outlives the table, so handlers may capture references to it. The two settings
  // below belong to this struct, which ends when tabelaRotas returns, so handlers must capture
  // copies of them.
  Contexto& ctx;
  const pagina::ConfigPagina cp;
  const arquivos::ConfigArquivos ca;
};

// Shared by envia_json and json_para_base. The request is not looked at; the parameter is there to
// fit the signature of recusaNaoLocal.
Resposta soLocal(R) {
  return Resposta::comJson({{"mensagem", "Opção apenas disponível para usuário local"}});
}

// The main page, its graph addresses and the local opening of a user file.
void rotasDaPagina(std::vector<LinhaRota>& t, const BaseRotas& b) {
  const Definicoes& d = b.ctx.definicoes;
  const pagina::ConfigPagina& cp = b.cp;
  const arquivos::ConfigArquivos& ca = b.ca;
  // The empty pattern is the base path itself: with base /vorsa/ it answers /vorsa/.
  t.push_back({.padroes = {""},
               .metodos = {"GET", "POST"},
               .grupo = "serve_html_pagina",
               .limite = d.limiter_padrao,
               .formulario = http::Formulario::sim,
               .manipulador = [cp](R r) { return pagina::serve_html_pagina(r, cp); }});
  // These addresses carry the same group and limit as the main page, so opening a graph and
  // opening the page draw on one rate-limit count.
  t.push_back(
      {.padroes = {"grafico/<int:camada>/<cpfcnpj>", "grafico_no_servidor/<idArquivoServidor>"},
       .metodos = {"GET"},
       .grupo = "serve_html_pagina",
       .limite = d.limiter_padrao,
       .formulario = http::Formulario::sim,
       .manipulador = [cp](R r) { return pagina::serve_html_pagina(r, cp); }});
  // When both checks would refuse, the caller gets the answer of recusaAbrirArquivo, since it runs
  // before the local-user test.
  t.push_back({.padroes = {"abrir_arquivo"},
               .metodos = {"POST"},
               .grupo = "serve_abrirArquivoLocal",
               .limite = d.limiter_padrao,
               .antesDaTrava = [ca](R r) { return arquivos::recusaAbrirArquivo(r, ca); },
               .recusaNaoLocal = arquivos::recusaAbrirNaoLocal,
               .manipulador = [ca](R r) { return arquivos::serve_abrirArquivoLocal(r, ca); }});
}

void rotasDeBusca(std::vector<LinhaRota>& t, const BaseRotas& b) {
  Contexto& ctx = b.ctx;
  const Definicoes& d = b.ctx.definicoes;
  const arquivos::ConfigArquivos& ca = b.ca;
  // Web search: the keyword variant when [ETC] busca_chaves is on, else the
  // plain one when busca_google is; with both off, 404. No lock: the search
  // and the downloads run on the request's own thread while it waits.
  if (d.bConsultaChaves) {
    t.push_back({.padroes = {"busca_google"},
                 .metodos = {"GET", "POST"},
                 .grupo = "serve_busca_google_chave",
                 .limite = d.limiter_google,
                 .manipulador = [&ctx, ca](R r) {
                   // Worked out once and used twice: for the kind of client passed to the search
                   // and for resolving a file name in caminhoArquivoLocal.
                   const bool local = pagina::usuarioLocal(r);
                   // The pointer is read through the context at each request, and a null one is
                   // answered with an error document instead of being dereferenced.
                   if (!ctx.vorsa_google) {
                     return Resposta::comJsonAplicacao(
                         busca::documentoVazio(busca::kMensagemErroChaves));
                   }
                   return Resposta::comJsonAplicacao(busca::serve_busca_google_chave(
                       *ctx.vorsa_google, busca::parametrosBuscaGoogle(r),
                       local ? busca::Cliente::usuarioLocal : busca::Cliente::remoto,
                       [&ca, local](std::string_view nome) {
                         return arquivos::caminhoArquivoLocal(nome, local, ca.local_file_dir);
                       }));
                 }});
  } else if (d.bConsultaGoogle) {
    t.push_back(
        {.padroes = {"busca_google"},
         .metodos = {"GET", "POST"},
         .grupo = "serve_busca_google",
         .limite = d.limiter_google,
         .manipulador = [&ctx](R r) {
           if (!ctx.vorsa_google) {
             return Resposta::comJsonAplicacao(busca::documentoVazio(busca::kMensagemErroBusca));
           }
           return Resposta::comJsonAplicacao(
               busca::serve_busca_google(*ctx.vorsa_google, busca::parametrosBuscaGoogle(r)));
         }});
  }
}

// The user files: saves, uploads, reading, deleting and downloads.
void rotasDeArquivos(std::vector<LinhaRota>& t, const BaseRotas& b) {
  const Definicoes& d = b.ctx.definicoes;
  const arquivos::ConfigArquivos& ca = b.ca;
  // The demonstration refusal is built together with the table; paraRota leaves it out unless
  // bDemo is set.
  t.push_back({.padroes = {"arquivos_json_upload/<nomeArquivo>"},
               .metodos = {"POST"},
               .grupo = "serve_arquivos_json_upload",
               .limite = d.limiter_padrao,
               .recusaDemo = arquivos::recusaDemo(),
               .manipulador = [ca](R r) { return arquivos::serve_arquivos_json_upload(r, ca); }});
  // This row uses all three refusals. The lambda around recusaUploadNaoAutorizado only adapts it,
  // as that function takes no request.
  t.push_back({.padroes = {"arquivo_upload/"},
               .metodos = {"POST"},
               .grupo = "serve_arquivos_upload",
               .limite = d.limiter_padrao,
               .recusaDemo = arquivos::recusaDemo(),
               .antesDaTrava = [ca](R r) { return arquivos::recusaUpload(r, ca); },
               .recusaNaoLocal = [](R) { return arquivos::recusaUploadNaoAutorizado(); },
               .formulario = http::Formulario::sim,
               .manipulador = [ca](R r) { return arquivos::serve_arquivos_upload(r, ca); }});
  // In demonstration mode the route offers no DELETE (405 from the router).
  t.push_back({.padroes = {"arquivos_json/<arquivopath>"},
               .metodos = d.bDemo ? std::vector<std::string>{"GET", "POST"}
                                  : std::vector<std::string>{"GET", "POST", "DELETE"},
               .grupo = "serve_arquivos_json",
               .limite = d.limiter_padrao,
               .manipulador = [ca](R r) { return arquivos::serve_arquivos_json(r, ca); }});
  // The second pattern is where a relative link baixar_arquivo/x leads when it stands on a page
  // under pag/.
  t.push_back({.padroes = {"baixar_arquivo/<arquivopath>", "pag/baixar_arquivo/<arquivopath>"},
               .metodos = {"GET"},
               .grupo = "baixar_arquivo_r",
               .limite = d.limiter_download,
               .manipulador = [ca](R r) { return arquivos::baixar_arquivo_r(r, ca); }});
}

// The root, the action plug-in, the export, the map and the public-data check.
void rotasDeSaida(std::vector<LinhaRota>& t, const BaseRotas& b) {
  Contexto& ctx = b.ctx;
  const Definicoes& d = b.ctx.definicoes;
  const vorsa_sqlite_cnpj::Motor& motor = b.ctx.motor;
  // The leading slash puts this address outside the base path, and the empty limit text leaves it
  // without a rate limit.
  t.push_back({.padroes = {"/"},
               .metodos = {"GET"},
               .grupo = "serve_vorsa1",
               .limite = "",
               .manipulador = [&d](R r) { return serve_vorsa1(r, d); }});
  t.push_back({.padroes = {"envia_json/<acao>"},
               .metodos = {"POST"},
               .grupo = "serve_envia_json_acao",
               .limite = d.limiter_padrao,
               .recusaNaoLocal = soLocal,
               .manipulador = [&ctx](R r) { return serve_envia_json_acao(r, ctx.acao); }});
  // The lock is held while the handler works on the engine. A demonstration server answers 401
  // before the form is parsed and the lock is taken.
  t.push_back(
      {.padroes = {"dadosemarquivo/<formato>"},
       .metodos = {"POST"},
       .grupo = "serve_dadosEmArquivo",
       .limite = d.limiter_arquivos,
       .recusaDemo = Resposta::comJson({{"mensagem", "Opção não disponível na versão DEMO."}}, 401),
       .formulario = http::Formulario::sim,
       .trava = Trava::sim,
       .manipulador = [&motor](R r) { return serve_dadosEmArquivo(r, motor); }});
  // The popups link to the graph route under this server's base path.
  busca::ConfigMapa configMapa = ctx.configMapa;
  // Only this copy gets the base path. The handler captures it by value, because the local goes
  // away when this function returns; dicMun stays in the context and is captured by reference,
  // which avoids copying the table.
  configMapa.caminhoBase = d.base;
  t.push_back({.padroes = {"mapa"},
               .metodos = {"POST"},
               .grupo = "serve_mapa",
               .limite = d.limiter_padrao,
               .formulario = http::Formulario::sim,
               .manipulador = [&dicMun = ctx.dicMun, configMapa, max = d.ggeocode_max](R r) {
                 return busca::serve_mapa(r, max, dicMun, configMapa);
               }});
  // The settings are worked out once, when the table is built, and kept inside the closure.
  t.push_back({.padroes = {"informacao/dados_publicos_cnpj_disponivel"},
               .metodos = {"GET"},
               .grupo = "serve_dados_publicos_disponivel",
               .limite = d.limiter_padrao,
               .manipulador = [dp = configDadosPublicosDoServidor(ctx)](R r) {
                 return serve_dados_publicos_disponivel(r, dp);
               }});
}

// The information pages, and the pages of the demonstration at /vorsa/.
void rotasInformativas(std::vector<LinhaRota>& t, const BaseRotas& b) {
  Contexto& ctx = b.ctx;
  const Definicoes& d = b.ctx.definicoes;
  t.push_back({.padroes = {"pag/<nome_pagina>"},
               .metodos = {"GET"},
               .grupo = "serve_pagina_r",
               .limite = d.limiter_login,
               .manipulador = [&ctx](R r) { return serve_pagina_r(r, ctx); }});
  // With base /vorsa/ the ordinary rows already cover these addresses: the base plus
  // pag/<nome_pagina> is /vorsa/pag/<nome_pagina>. Adding the rows then would give two routes for
  // one address.
  if (d.bDemo && d.base != "/vorsa/") {
    t.push_back({.padroes = {"/vorsa/"},
                 .metodos = {"GET"},
                 .grupo = "serve_vorsa2",
                 .limite = d.limiter_login,
                 .manipulador = [&d](R r) { return serve_vorsa2(r, d); }});
    t.push_back({.padroes = {"/vorsa/aviso"},
                 .metodos = {"GET"},
                 .grupo = "serve_vorsa3",
                 .limite = d.limiter_login,
                 .manipulador = [&d](R r) { return serve_vorsa3(r, d); }});
    t.push_back({.padroes = {"/vorsa/pag/<nome_pagina>"},
                 .metodos = {"GET"},
                 .grupo = "serve_pagina_r1",
                 .limite = d.limiter_login,
                 .manipulador = [&d](R r) { return serve_pagina_r1(r, d); }});
    t.push_back({.padroes = {"/vorsa/baixar_arquivo/<arquivopath>",
                             "/vorsa/pag/baixar_arquivo/<arquivopath>"},
                 .metodos = {"GET"},
                 .grupo = "baixar_arquivo_r1",
                 .limite = d.limiter_download,
                 .manipulador = [&d](R r) { return baixar_arquivo_r1(r, d); }});
  }
}

// The graph engine: layers, value links, company data, the APIs, the local
// database and the path of the registry database.
void rotasDoMotor(std::vector<LinhaRota>& t, const BaseRotas& b) {
  Contexto& ctx = b.ctx;
  const Definicoes& d = b.ctx.definicoes;
  const vorsa_sqlite_cnpj::Motor& motor = b.ctx.motor;
  // Turns the context's template renderer into a plain callable for serve_dados_html. The handler
  // below copies this closure, which holds nothing but the reference to ctx.
  auto renderiza = [&ctx](const std::string& nome, const http::json& dados) {
    return ctx.modelos.renderiza(nome, dados);
  };
  // recusaGrafo runs before the lock, so a request it refuses does not wait for the database.
  t.push_back({.padroes = {"grafojson/<tipo>/<int:camada>/<cpfcnpj>"},
               .metodos = {"POST"},
               .grupo = "serve_vorsa_json_cnpj",
               .limite = d.limiter_padrao,
               .antesDaTrava = recusaGrafo,
               .trava = Trava::sim,
               .manipulador = [&motor](R r) { return serve_vorsa_json_cnpj(r, motor); }});
  // Both graph rows start with grafojson but cannot match the same address: this pattern has seven
  // segments, the one above has four.
  t.push_back({.padroes = {"grafojson/links/<int:camada>/<int:numeroItens>/<int:valorMinimo>/"
                           "<int:valorMaximo>/<cpfcnpj>"},
               .metodos = {"GET", "POST"},
               .grupo = "serve_vorsa_json_links",
               .limite = d.limiter_padrao,
               .antesDaTrava = recusaLinks,
               .trava = Trava::sim,
               .manipulador = [&motor](R r) { return serve_vorsa_json_links(r, motor); }});
  t.push_back({.padroes = {"dadosjson/<cpfcnpj>"},
               .metodos = {"GET", "POST"},
               .grupo = "serve_dados_detalhes",
               .limite = d.limiter_dados,
               .trava = Trava::sim,
               .manipulador = [&motor](R r) { return serve_dados_detalhes(r, motor); }});
  // Both spellings are listed, so the address works with and without the final slash. itensFlag()
  // is called at each request, not when the table is built.
  t.push_back({.padroes = {"consulta_cnpj", "consulta_cnpj/"},
               .metodos = {"GET", "POST"},
               .grupo = "serve_dados_html",
               .limite = d.limiter_dados,
               .trava = Trava::sim,
               .manipulador = [&motor, renderiza](R r) {
                 return serve_dados_html(r, motor, renderiza, itensFlag());
               }});
  if (d.bApiCnpj) {
    t.push_back({.padroes = {"api/<tipo>/<cnpj>"},
                 .metodos = {"GET", "POST"},
                 .grupo = "serve_dados_api",
                 .limite = d.limiter_dados,
                 .trava = Trava::sim,
                 .manipulador = [&motor](R r) { return serve_dados_api(r, motor, itensFlag()); }});
  }
  if (d.bApiCaminhos) {
    // The key is checked before the lock, so a refused caller never queues
    // behind the database work.
    t.push_back(
        {.padroes = {"api/caminhos"},
         .metodos = {"GET", "POST"},
         .grupo = "serve_api_caminhos",
         .limite = d.limiter_dados,
         .antesDaTrava = [chaves = d.api_key_validas](R r) { return recusaApiCaminhos(r, chaves); },
         .trava = Trava::sim,
         .manipulador = [&motor](R r) { return serve_api_caminhos(r, motor); }});
  }
  t.push_back(
      {.padroes = {"json_para_base/<comentario>"},
       .metodos = {"POST"},
       .grupo = "serve_arquivos_json_upload_para_base",
       .limite = d.limiter_padrao,
       .recusaNaoLocal = soLocal,
       .manipulador = [&motor](R r) { return serve_arquivos_json_upload_para_base(r, motor); }});
  t.push_back({.padroes = {"caminho_base_cnpj"},
               .metodos = {"GET"},
               .grupo = "serve_caminho_atualizar_base",
               .limite = d.limiter_download,
               .manipulador = [&d](R r) { return serve_caminho_atualizar_base(r, d); }});
}

}  // namespace

// Switches, limits and API keys are read from ctx.definicoes while the rows are built, so a later
// change to them does not reach the table. The handlers refer to ctx, its engine and its settings,
// so ctx must stay alive and in place as long as the routes are in use.
std::vector<LinhaRota> tabelaRotas(Contexto& ctx) {
  const BaseRotas b{ctx, pagina::configPaginaDoServidor(ctx),
                    arquivos::configArquivosDoServidor(ctx)};
  std::vector<LinhaRota> t;
  rotasDaPagina(t, b);
  rotasDeBusca(t, b);
  rotasDeArquivos(t, b);
  rotasDeSaida(t, b);
  rotasInformativas(t, b);
  rotasDoMotor(t, b);
  return t;
}

void registraRotas(http::Aplicacao& app, Contexto& ctx) {
  for (LinhaRota& linha : tabelaRotas(ctx)) {
    app.registra(paraRota(std::move(linha), ctx.definicoes.bDemo));
  }
}

// ---------------------------------------------------------------- start-up

namespace {

// The start before serving, in its order: the configuration, the engine, the
// map's centroid table (without which the server does not start), the web
// search and the action plug-in. What the build makes (the word lists, the
// npm front-end scripts) lies beside the program in `executavel`; the
// working folder's own copies come first.
void carregaContexto(Contexto& ctx, const std::vector<std::string>& args, const std::string& prog,
                     const fs::path& pasta, const fs::path& executavel) {
  vorsa_config::SaidaParser saidas{console::fluxoSaida(), console::fluxoErro(),
                                   console::larguraTerminal()};
  // The later steps read the configuration, so it is loaded first. Nothing is caught in this
  // function: what a step throws goes up to executa, which ends the start.
  ctx.configuracao = vorsa_config::carrega(args, prog, ".", saidas);
  const vorsa_config::Ini& config = ctx.configuracao.config;
  ctx.entradasIniciais.define(ctx.configuracao.par);
  ctx.motor = vorsa_sqlite_cnpj::inicia(config, console::fluxoSaida(), console::fluxoErro(),
                                        console::entrada());
  ctx.dicMun = busca::carregaDicMun(pasta / busca::kArquivoMunicipios);
  // `executavel` may be empty here; configBusca allows for that.
  ctx.vorsa_google = std::make_unique<busca::VorsaBusca>(configBusca(config, pasta, executavel));
  ctx.acao.carrega(pasta);
}

// The base path and the handlers' settings; false, after the setting's
// console line, when one is wrong.
bool leDefinicoesDoServidor(Contexto& ctx, const fs::path& pasta) {
  const vorsa_config::Ini& config = ctx.configuracao.config;
  try {
    // Read here only for the console line; the base path in use is definicoes.base, which comes
    // from leDefinicoes.
    std::string base = config.textoAparado("LOGIN", "subdomain", "/vorsa/");
    console::linha("base " + base);
    ctx.definicoes = leDefinicoes(config, ctx.configuracao.par.pasta_arquivos, pasta);
    // Inside the same try, so a wrong map setting is reported like a wrong server setting.
    // Exceptions other than ErroIni go on to executa.
    ctx.configMapa = busca::configMapaDoIni(config);
  } catch (const vorsa_config::ErroIni& e) {
    console::linha(e.what());
    return false;
  }
  return true;
}

// Serves `app` on `porta` until SIGINT or SIGTERM; returns the exit status.
int serveAteSinal(http::Aplicacao& app, int64_t porta, const Definicoes& d) {
  // The signals are blocked before the server starts, because a new thread inherits the mask of
  // its creator. Otherwise SIGINT could reach a serving thread and end the process by its default
  // action instead of waking the sigwait below.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  // Writing to a connection the client has closed would otherwise raise SIGPIPE and end the whole
  // process; when ignored, it is just an error of that write.
  std::signal(SIGPIPE, SIG_IGN);
  // Connections take a file each: the limit of open files goes as high as
  // the system lets this process raise it.
  http::elevaLimiteArquivos();
  // The cast relies on the range check in executa: 65536 would turn into port 0 here.
  http::Servidor servidor(app, "0.0.0.0", static_cast<uint16_t>(porta), limitesConexao(d));
  if (servidor.maximoConexoes() < d.maximo_conexoes) {
    console::linha("maximo_conexoes reduzido a " + std::to_string(servidor.maximoConexoes()) +
                   " pelo limite de arquivos abertos do processo");
  }
  int sinal = 0;
  // Holds this thread until one of the two signals arrives. Either gives status 0, and returning
  // destroys `servidor` before executa destroys the application and the context.
  sigwait(&sinais, &sinal);
  return 0;
}

// Removes the export work files of servers that no longer run; a work folder
// that cannot be used is said on the console (the exports then fail).
void limpaTrabalhosDeExportacao() {
  try {
    // Only ErroMotor is tolerated, so a bad work folder does not stop the server; another
    // exception would end the start in executa.
    vorsa_sqlite_cnpj::limpaArquivosDeTrabalho(vorsa_sqlite_cnpj::pastaDeTrabalho());
  } catch (const vorsa_sqlite_cnpj::ErroMotor& e) {
    console::linha(e.what());
  }
}

}  // namespace

// Returns 0 after a stop signal, 1 when the start fails, and the code of a Parada when one is
// thrown.
int executa(int argc, char** argv) {
  // First of all: the bound on the allocator's arenas holds for the arenas
  // that threads started after it make.
  http::configuraMemoria();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only the last part of the path is passed on as the program name, so ./bin/vorsa gives vorsa.
  std::string prog = argc > 0 ? fs::path(argv[0]).filename().string() : "vorsa";
  // The working folder. The program is never packaged with its data, so it
  // stays where it was started.
  std::error_code ec;
  fs::path pasta = fs::current_path(ec);
  if (ec) {
    console::linha("não foi possível ler a pasta de trabalho: " + ec.message());
    return 1;
  }
  console::linha("pasta de trabalho " + pasta.string());
  try {
    // Declared before `app` and so destroyed after it: the route handlers hold references into
    // ctx, and the application uses ctx.gLock.
    Contexto ctx(pasta);
    const fs::path executavel = pastaDoExecutavel();
    carregaContexto(ctx, args, prog, pasta, executavel);
    if (!leDefinicoesDoServidor(ctx, pasta)) {
      return 1;
    }
    const Definicoes& d = ctx.definicoes;
    // Saves and exports cut short by a previous run left their work files
    // behind.
    arquivos::limpaTemporarios(d.local_file_dir);
    limpaTrabalhosDeExportacao();
    http::Aplicacao app(d.base, ctx.gLock);
    // An unknown executable folder is skipped, as the empty path would give the relative path
    // static, which is the working folder's own copy again.
    if (!executavel.empty()) {
      http::defineReservaEstatica((pasta / "static").string(), (executavel / "static").string());
    }
    app.defineEstaticos((pasta / "static").string());
    app.defineTempoLimite(std::chrono::duration<double>(d.tempo_limite_requisicao));
    // The routes go in before serveAteSinal starts the server, so no request meets a partly filled
    // table.
    registraRotas(app, ctx);

#ifdef __APPLE__
    const bool bMacOS = true;
#else
    const bool bMacOS = false;
#endif
    int64_t porta = portaEfetiva(ctx.configuracao.par.porta_servidor, bMacOS);
    // Checked on the port after the macOS change and before serveAteSinal narrows it to 16 bits.
    if (porta < 1 || porta > 65535) {
      console::linha("porta_servidor inválida: " + std::to_string(porta));
      return 1;
    }
    console::linha("A quelmor deve ser acessada no navegador pelo endereço http://127.0.0.1:" +
                   std::to_string(porta) + d.base);
    return serveAteSinal(app, porta, d);
  } catch (const vorsa_config::Parada& p) {
    // No message is added for a Parada: what was already written is flushed, and its code becomes
    // the exit status.
    console::fluxoSaida().flush();
    return p.codigo();
  } catch (const std::exception& e) {
    // Also reached when the server cannot be started, since serveAteSinal runs inside this try.
    console::linha(e.what());
    return 1;
  }
}

}  // namespace vorsa
