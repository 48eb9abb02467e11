/*
 * Turns the configuration into one Definicoes value that the handlers read, checking settings as
 * it goes so that a bad one stops the reading with ErroIni. Helpers check rate-limit texts and
 * integer ranges, and the message names the key at fault. Some defaults derive from values read
 * earlier, so the order of reading matters. The connection limits are later converted from the
 * finished value, relying on the ranges checked here.
 */
#include "web/definicoes.hpp"

#include <cmath>

#include "comum/texto.hpp"
#include "http/limites.hpp"

namespace vorsa {

namespace fs = std::filesystem;

const std::vector<std::string>& itensFlag() {
  static const std::vector<std::string> kItens = {
      "situacao_fiscal",  "pep",  "ceis",      "cepim",     "cnep",
      "acordo_leniência", "ceaf", "pgfn-fgts", "pgfn-sida", "pgfn-prev",
      "servidor_siape"};
  return kItens;
}

// Built at the first call and shared from then on; callers get a reference to the same constant
// object, as with itensFlag.
const http::json& gp() {
  static const http::json kGp = {{"camadaMaxima", kCamadaMaxima}, {"itensFlag", itensFlag()}};
  return kGp;
}

namespace {

// The parse serves as a check and its result is dropped: the text itself is kept, and a malformed
// one is reported with its key.
std::string confereLimite(const std::string& chave, const std::string& texto) {
  try {
    http::leLimites(texto);
  } catch (const http::ErroLimite& e) {
    throw vorsa_config::ErroIni("vorsa.ini: [ETC] " + chave + ": " + e.what());
  }
  return texto;
}

// A whole number of [ETC] between `minimo` and `maximo`.
int64_t inteiroEntre(const vorsa_config::Ini& config, const std::string& chave, int64_t padrao,
                     int64_t minimo, int64_t maximo) {
  int64_t v = config.inteiro("ETC", chave, padrao);
  // Both ends are accepted. The message quotes the text as configured, not the parsed number.
  if (v < minimo || v > maximo) {
    throw vorsa_config::ErroIni("vorsa.ini: [ETC] " + chave + " deve estar entre " +
                                std::to_string(minimo) + " e " + std::to_string(maximo) + ": '" +
                                config.texto("ETC", chave, "") + "'");
  }
  return v;
}

}  // namespace

http::LimitesConexao limitesConexao(const Definicoes& d) {
  http::LimitesConexao l;
  // The narrowing loses nothing for values from leDefinicoes, which keeps them between 0 and
  // 100000.
  l.tempoLimite = static_cast<unsigned>(d.tempo_limite_conexao);
  l.maximo = static_cast<unsigned>(d.maximo_conexoes);
  l.porEndereco = static_cast<unsigned>(d.maximo_conexoes_por_endereco);
  return l;
}

http::json documentoRFB(const vorsa_config::Ini& config) {
  http::json j = http::json::object();
  // The three keys are present in every document, as empty texts when the section or the key is
  // missing, so a reader need not test for them.
  for (const char* chave : {"anoMes", "urlBaseArquivosDoMes", "urlPaginaDownloadMeses"}) {
    j[chave] = config.temSecao("RFB") ? config.textoAparado("RFB", chave, "") : std::string();
  }
  return j;
}

Definicoes leDefinicoes(const vorsa_config::Ini& config, const std::string& pasta_arquivos,
                        const fs::path& pastaPrograma) {
  Definicoes d;
  d.base = config.textoAparado("LOGIN", "subdomain", "/vorsa/");
  // The empty test must come first, as front() and back() are undefined on an empty string. A lone
  // "/" passes, being both first and last. Both slashes matter because redirects append "pag/..."
  // directly to the base.
  if (d.base.empty() || d.base.front() != '/' || d.base.back() != '/') {
    throw vorsa_config::ErroIni(
        "vorsa.ini: [LOGIN] subdomain deve começar e terminar com \"/\": '" + d.base + "'");
  }
  d.limiter_padrao =
      confereLimite("limiter_padrao", config.textoAparado("ETC", "limiter_padrao", "20/minute"));
  // Falls back to limiter_padrao as just read, so that one must be read first: setting it to
  // "50/minute" alone changes both.
  d.limiter_dados =
      confereLimite("limiter_dados", config.textoAparado("ETC", "limiter_dados", d.limiter_padrao));
  d.limiter_google =
      confereLimite("limiter_google", config.textoAparado("ETC", "limiter_google", "4/minute"));
  d.limiter_arquivos =
      confereLimite("limiter_arquivos", config.textoAparado("ETC", "limiter_arquivos", "2/minute"));
  d.bConsultaGoogle = config.booleano("ETC", "busca_google", false);
  d.bConsultaChaves = config.booleano("ETC", "busca_chaves", false);
  d.bDemo = config.booleano("INICIO", "demo", false);
  d.ggeocode_max = config.inteiro("ETC", "geocode_max", 15);
  // The member starts with one empty entry, which must go before the configured keys are added.
  d.api_key_validas.clear();
  for (const std::string& chave : texto::divide(config.texto("API", "api_keys", ""), ',')) {
    // Trimmed after the split, so "k1, k2" gives "k1" and "k2" without the blank.
    d.api_key_validas.push_back(texto::aparaBrancos(chave));
  }
  d.email = config.textoOpcional("LOGIN", "email");
  d.bApiCnpj = config.booleano("API", "api_cnpj", false);
  d.bApiCaminhos = config.booleano("API", "api_caminhos", false);
  fs::path pasta(pasta_arquivos);
  d.local_file_dir = pasta.is_absolute() ? pasta : pastaPrograma / pasta;
  d.local_file_dir_baixar = d.local_file_dir / "arquivos_baixar";
  d.baseRFB = documentoRFB(config);
  d.tempo_limite_conexao = inteiroEntre(config, "tempo_limite_conexao", 30, 1, 86400);
  d.maximo_conexoes = inteiroEntre(config, "maximo_conexoes", 10000, 1, 100000);
  // Unlike the other two limits, this one admits 0, which means no limit per address.
  d.maximo_conexoes_por_endereco =
      inteiroEntre(config, "maximo_conexoes_por_endereco", 50, 0, 100000);
  const double consulta = config.numero("ETC", "tempo_maximo_consulta", 10.0);
  // With neither key set the deadline is 3 * 10 = 30 seconds; an explicit value replaces the
  // product altogether.
  d.tempo_limite_requisicao = config.numero("ETC", "tempo_limite_requisicao", 3 * consulta);
  // NaN would slip through both comparisons, so finiteness is tested on its own.
  if (!std::isfinite(d.tempo_limite_requisicao) || d.tempo_limite_requisicao <= 0 ||
      d.tempo_limite_requisicao > 86400) {
    throw vorsa_config::ErroIni(
        "vorsa.ini: [ETC] tempo_limite_requisicao deve ser um número entre 0 e 86400: '" +
        config.texto("ETC", "tempo_limite_requisicao", "") + "'");
  }
  return d;
}

}  // namespace vorsa
