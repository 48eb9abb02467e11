/*
 * Fills the settings of the main page and of the user files routes from the server's
 * vorsa::Contexto. Plain values are copied when the function runs, so later changes to the context
 * do not reach them. The database reference, start message and one-shot inputs are lambdas
 * evaluated at each call. These lambdas and the template pointer refer to the context without
 * owning it, so it must outlive the returned ConfigPagina.
 */
#include "web/pagina_rotas.hpp"

#include "sqlite_cnpj/referencia.hpp"

namespace pagina {

namespace {

// A text of the configuration; "" when its section is absent (the route
// table is also built in tests without a configuration).
std::string textoDaConfig(const vorsa_config::Ini& config, const std::string& secao,
                          const std::string& chave, bool aparado) {
  if (!config.temSecao(secao)) {
    return "";
  }
  return aparado ? config.textoAparado(secao, chave, "") : config.texto(secao, chave, "");
}

}  // namespace

ConfigPagina configPaginaDoServidor(vorsa::Contexto& ctx) {
  const vorsa_config::Ini& config = ctx.configuracao.config;
  const vorsa_config::Par& par = ctx.configuracao.par;
  const vorsa::Definicoes& d = ctx.definicoes;
  ConfigPagina c;
  c.base = d.base;
  c.email = d.email;
  // A database counts as present when its entry has text; reading it trimmed makes an entry of
  // blanks count as absent.
  c.bBaseReceita = !textoDaConfig(config, "BASE", "base_receita", true).empty();
  c.bBaseFullTextSearch = !textoDaConfig(config, "BASE", "base_receita_fulltext", false).empty();
  c.bBaseLocal = !textoDaConfig(config, "BASE", "base_local", true).empty();
  c.btextoEmbaixoIcone = par.btextoEmbaixoIcone;
  c.bMenuInserirInicial = par.bMenuInserirInicial;
  c.mensagem_advertencia = textoDaConfig(config, "INICIO", "mensagem_advertencia", false);
  c.referenciaBD = ctx.configuracao.referenciaBD;
  // Both read the registry reference data, computed at the first page.
  const vorsa_sqlite_cnpj::Motor& motor = ctx.motor;
  c.referencia_bd = [&motor] { return vorsa_sqlite_cnpj::referenciaF(motor).referencia_bd; };
  // Reads referenciaBD through ctx when called, unlike the copy stored in c.referenciaBD above.
  c.mensagemInicial = [&motor, &ctx] {
    return vorsa_sqlite_cnpj::mensagemInicial(motor, ctx.configuracao.referenciaBD);
  };
  c.geocode_max = static_cast<int>(d.ggeocode_max);
  c.bbusca_chaves = d.bConsultaChaves;
  c.bBuscaWeb = d.bConsultaGoogle || d.bConsultaChaves;
  c.bDemo = d.bDemo;
  c.itensFlag = vorsa::itensFlag();
  c.tipo_lista = par.tipo_lista;
  c.opcoesLista.encodingArquivo = par.encodingArquivo;
  c.opcoesLista.separador = par.separador;
  c.opcoesLista.excel_sheet_name = par.excel_sheet_name;
  c.modelos = &ctx.modelos;
  c.pastaImagens = ctx.pastaImagens;
  // Taken when a page asks, not here, so registering the routes does not use the inputs up.
  c.tomaEntradasUnicas = [&ctx] { return ctx.entradasIniciais.toma(); };
  return c;
}

}  // namespace pagina

namespace arquivos {

// Only reads the context, from three places: the definitions, the parsed options and the context's
// own abreArquivo.
ConfigArquivos configArquivosDoServidor(const vorsa::Contexto& ctx) {
  ConfigArquivos c;
  c.local_file_dir = ctx.definicoes.local_file_dir;
  c.local_file_dir_baixar = ctx.definicoes.local_file_dir_baixar;
  c.bDemo = ctx.definicoes.bDemo;
  c.bArquivosDownload = ctx.configuracao.par.bArquivosDownload;
  c.abreArquivo = ctx.abreArquivo;
  return c;
}

}  // namespace arquivos
