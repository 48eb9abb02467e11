#include "web/pagina_rotas.hpp"

#include <mutex>

#include "config/vorsa_config.hpp"
#include "http/modelos.hpp"
#include "sqlite_cnpj/referencia.hpp"
#include "vorsa.hpp"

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

ConfigPagina configPaginaDoServidor(const vorsa::Definicoes& d) {
  const vorsa_config::Ini& config = vorsa_config::config();
  const vorsa_config::Par& par = vorsa_config::par();
  ConfigPagina c;
  c.base = d.base;
  c.email = d.email;
  c.bBaseReceita = !textoDaConfig(config, "BASE", "base_receita", true).empty();
  c.bBaseFullTextSearch = !textoDaConfig(config, "BASE", "base_receita_fulltext", false).empty();
  c.bBaseLocal = !textoDaConfig(config, "BASE", "base_local", true).empty();
  c.btextoEmbaixoIcone = par.btextoEmbaixoIcone;
  c.bMenuInserirInicial = par.bMenuInserirInicial;
  c.mensagem_advertencia = textoDaConfig(config, "INICIO", "mensagem_advertencia", false);
  c.referenciaBD = vorsa_config::referenciaBD();
  // Both read the registry reference data, computed at the first page.
  c.referencia_bd = [] { return vorsa_sqlite_cnpj::referenciaF().referencia_bd; };
  c.mensagemInicial = [] {
    return vorsa_sqlite_cnpj::mensagemInicial(vorsa_config::referenciaBD());
  };
  c.geocode_max = static_cast<int>(d.ggeocode_max);
  c.bbusca_chaves = d.bConsultaChaves;
  c.bDemo = d.bDemo;
  c.itensFlag = vorsa::itensFlag();
  c.tipo_lista = par.tipo_lista;
  c.opcoesLista.encodingArquivo = par.encodingArquivo;
  c.opcoesLista.separador = par.separador;
  c.opcoesLista.excel_sheet_name = par.excel_sheet_name;
  c.pastaTemplates = http::pastaModelos();
  c.pastaImagens = "static/imagem";
  c.tomaEntradasUnicas = [] {
    static std::mutex m;
    std::lock_guard<std::mutex> guarda(m);
    vorsa_config::EntradasIniciais e = vorsa_config::entradasIniciais();
    vorsa_config::limpaEntradasIniciais();
    return EntradasUnicas{e.idArquivoServidor, e.arquivoEntrada, e.cpfcnpjInicial};
  };
  return c;
}

}  // namespace pagina

namespace arquivos {

ConfigArquivos configArquivosDoServidor(const vorsa::Definicoes& d) {
  ConfigArquivos c;
  c.local_file_dir = d.local_file_dir;
  c.local_file_dir_baixar = d.local_file_dir_baixar;
  c.bDemo = d.bDemo;
  c.bArquivosDownload = vorsa_config::par().bArquivosDownload;
  return c;
}

}  // namespace arquivos
