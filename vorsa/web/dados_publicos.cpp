/*
 * Fetches a listing page, picks the newest month folder among its links and reports it beside the
 * month of the database in use. The settings are read and checked once from the configuration,
 * while the reference data is obtained through a callback at each request. Helpers signal trouble
 * by throwing: a bad setting surfaces as ErroIni to whoever builds the configuration, and a
 * failure while serving is caught in the handler and becomes a message.
 */
#include "web/dados_publicos.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "modulos/busca/cliente_http.hpp"
#include "modulos/busca/texto_html.hpp"

namespace vorsa {

namespace {

// The size of a full national dump: below it the database is a sample or a
// test, and its month is not compared.
constexpr int64_t kQtdeDumpCompleto = 60000000;
constexpr double kMaxLimiteSegundos = 600;

[[noreturn]] void invalido(const std::string& chave, const std::string& uso,
                           const std::string& valor) {
  throw vorsa_config::ErroIni("vorsa.ini: [ETC] " + chave + ": " + uso + ": '" + valor + "'");
}

// "http://" or "https://" (in any case) followed by a host.
bool enderecoWeb(std::string_view v) {
  std::string inicio = texto::minusculasAscii(v.substr(0, 8));
  size_t n = inicio.rfind("http://", 0) == 0 ? 7 : inicio.rfind("https://", 0) == 0 ? 8 : 0;
  return n > 0 && v.size() > n && v[n] != '/';
}

// Year "-" month of a DD/MM/YYYY date: its last "/"-part, "-" and the one
// before it.
std::string mesDaData(const std::string& data) {
  // "13/07/2024" becomes "2024-07", the form in which the result is set beside the folder name.
  std::vector<std::string> partes = texto::divide(data, '/');
  if (partes.size() < 3) {
    throw std::runtime_error("data de referência sem dia, mês e ano: '" + data + "'");
  }
  return partes[partes.size() - 1] + "-" + partes[partes.size() - 2];
}

// The greatest link target beginning with "20", compared as text.
std::string maiorPastaDeMes(const std::vector<std::string>& alvos) {
  std::string maior;
  bool achou = false;
  for (const std::string& a : alvos) {
    // Text order equals date order for names with the year first and a two-digit month: "2024-10/"
    // is greater than "2024-09/".
    if (a.rfind("20", 0) == 0 && (!achou || a > maior)) {
      maior = a;
      achou = true;
    }
  }
  if (!achou) {
    throw std::runtime_error("a página não tem link de pasta de mês (começando com \"20\")");
  }
  return maior;
}

http::json verifica(const ConfigDadosPublicos& cfg, const std::string& listagem) {
  busca::PedidoWeb pedido;
  pedido.url = listagem;
  pedido.limite = cfg.limite;
  pedido.tamanhoMaximo = kMaxListagem;
  // The address is the administrator's setting, not a visitor's.
  pedido.verifica = busca::VerificaEndereco::nao;
  busca::RespostaWeb r = busca::obtem(pedido);
  if (!r.ok) {
    throw std::runtime_error(r.erro);
  }
  if (r.status < 200 || r.status > 299) {
    throw std::runtime_error("status HTTP " + std::to_string(r.status));
  }
  std::vector<std::string> alvos = busca::alvosDosLinks(r.corpo);

  vorsa_sqlite_cnpj::ReferenciaBase ref =
      cfg.referencia ? cfg.referencia() : vorsa_sqlite_cnpj::ReferenciaBase{};
  // The date is parsed before the size is looked at, so a malformed date fails the check even for
  // a sample database, whose month is then blanked.
  std::string sendoUsado = mesDaData(ref.data_referencia);
  if (ref.cnpj_qtde < kQtdeDumpCompleto) {
    sendoUsado.clear();
  }

  std::string alvo = maiorPastaDeMes(alvos);
  std::string disponivel = alvo;
  // Just the displayed month loses the slash: for the target "2024-10/" the answer shows
  // "2024-10", while `url` keeps the target as the page wrote it.
  if (!disponivel.empty() && disponivel.back() == '/') {
    disponivel.pop_back();
  }
  http::json j = http::json::object();
  j["ano_mes_sendo_usado"] = sendoUsado;
  j["ano_mes_disponivel"] = disponivel;
  j["url"] = listagem + alvo;
  return j;
}

}  // namespace

ConfigDadosPublicos configDadosPublicosDoServidor(const Contexto& ctx) {
  const vorsa_config::Ini& config = ctx.configuracao.config;
  ConfigDadosPublicos c;
  const vorsa_sqlite_cnpj::Motor& motor = ctx.motor;
  // The engine is captured by reference, so `ctx` must outlive the returned configuration; the
  // data is read at each call, not here.
  c.referencia = [&motor] { return vorsa_sqlite_cnpj::referenciaF(motor); };
  // The route table is also built in tests without a configuration.
  if (!config.temSecao("ETC")) {
    return c;
  }
  const std::string chaveUrl = "url_servidor_arquivos";
  std::string url = config.textoAparado("ETC", chaveUrl, kServidorArquivosPadrao);
  if (!enderecoWeb(url)) {
    invalido(chaveUrl, "use um endereço que comece com http:// ou https://", url);
  }
  while (url.back() == '/') {
    url.pop_back();
  }
  c.url_servidor_arquivos = url;
  const std::string chaveLimite = "tempo_limite_servidor_arquivos";
  if (auto v = config.textoOpcional("ETC", chaveLimite)) {
    std::optional<double> s = vorsa_config::leNumero(*v);
    // Written as !(x > 0) so that NaN, for which every comparison is false, is refused too.
    if (!s || !(*s > 0) || *s > kMaxLimiteSegundos) {
      invalido(chaveLimite, "use um número de segundos maior que 0 e até 600", *v);
    }
    // Rounded to milliseconds but at least 1, since 0.0004 s would otherwise become a limit of 0.
    c.limite = std::chrono::milliseconds(std::max<long long>(1, std::llround(*s * 1000)));
  }
  return c;
}

std::string enderecoListagem(const ConfigDadosPublicos& cfg) {
  return cfg.url_servidor_arquivos + kCaminhoListagemCnpj;
}

http::Resposta serve_dados_publicos_disponivel(const http::Requisicao&,
                                               const ConfigDadosPublicos& cfg) {
  const std::string listagem = enderecoListagem(cfg);
  try {
    return http::Resposta::comJson(verifica(cfg, listagem));
  } catch (const std::exception& e) {
    // The reason goes to the console alone; the client gets a general message with the listing's
    // address, without a status that marks an error here.
    console::linha(std::string("exception:  ") + e.what());
    return http::Resposta::comJson(
        {{"mensagem", "Aconteceu algum erro. Não foi possível verificar a página " + listagem}});
  }
}

}  // namespace vorsa
