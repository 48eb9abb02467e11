#include "menu/formulario_web.hpp"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "comum/texto.hpp"
#include "formulario_html.hpp"
#include "menu/markdown.hpp"

namespace formulario_web {

using Json = nlohmann::ordered_json;

ModoPergunta modoPergunta(std::string_view mensagem, bool sempreTexto) {
  std::string m(mensagem);
  if (sempreTexto) {
    return {ModoPergunta::Tipo::Texto, m};
  }
  if (m.find("y/n") != std::string::npos || m.find("s/n") != std::string::npos) {
    for (size_t p = m.find("y/n"); p != std::string::npos; p = m.find("y/n", p + 8)) {
      m.replace(p, 3, "Sim/Não");
    }
    return {ModoPergunta::Tipo::SimNao, m};
  }
  std::string baixa = texto::minusculasAscii(m);
  if (baixa.find("pressione enter") != std::string::npos ||
      baixa.find("pressione ok") != std::string::npos) {
    return {ModoPergunta::Tipo::Ok, m};
  }
  return {ModoPergunta::Tipo::Texto, m};
}

namespace {

// One request: its form fields (a value may arrive in several pieces).
struct Conexao {
  MHD_PostProcessor* pp = nullptr;
  bool levaFim = false;
  Campos campos;
  ~Conexao() {
    if (pp) {
      MHD_destroy_post_processor(pp);
    }
  }
};

MHD_Result recebeCampo(void* cls, MHD_ValueKind, const char* chave, const char*, const char*,
                       const char*, const char* dados, uint64_t deslocamento, size_t tamanho) {
  auto* c = static_cast<Conexao*>(cls);
  if (deslocamento == 0 || c->campos.empty() || c->campos.back().first != chave) {
    c->campos.emplace_back(chave, std::string());
  }
  c->campos.back().second.append(dados ? dados : "", tamanho);
  return MHD_YES;
}

MHD_Result responde(MHD_Connection* conexao, const Formulario::Resposta& r) {
  MHD_Response* resposta = MHD_create_response_from_buffer(
      r.corpo.size(), const_cast<char*>(r.corpo.data()), MHD_RESPMEM_MUST_COPY);
  MHD_add_response_header(resposta, "Content-Type", r.tipo.c_str());
  MHD_add_response_header(resposta, "Cache-Control", "no-store");
  MHD_add_response_header(resposta, "X-Content-Type-Options", "nosniff");
  MHD_Result ok = MHD_queue_response(conexao, r.status, resposta);
  MHD_destroy_response(resposta);
  return ok;
}

MHD_Result atendeHttp(void* cls, MHD_Connection* conexao, const char* url, const char* metodo,
                      const char*, const char* dados, size_t* tamanho, void** contexto) {
  auto* f = static_cast<Formulario*>(cls);
  if (!*contexto) {
    auto c = std::make_unique<Conexao>();
    if (std::strcmp(metodo, "POST") == 0) {
      c->pp = MHD_create_post_processor(conexao, 16 * 1024, recebeCampo, c.get());
    }
    *contexto = c.release();
    return MHD_YES;
  }
  auto* c = static_cast<Conexao*>(*contexto);
  if (*tamanho) {
    if (c->pp) {
      MHD_post_process(c->pp, dados, *tamanho);
    }
    *tamanho = 0;
    return MHD_YES;
  }
  const char* desde = MHD_lookup_connection_value(conexao, MHD_GET_ARGUMENT_KIND, "desde");
  const char* progresso = MHD_lookup_connection_value(conexao, MHD_GET_ARGUMENT_KIND, "progresso");
  Formulario::Resposta r =
      f->atende(metodo, url, c->campos, desde ? desde : "", progresso ? progresso : "");
  c->levaFim = r.levaFim;
  return responde(conexao, r);
}

void terminaConexao(void* cls, MHD_Connection*, void** contexto,
                    MHD_RequestTerminationCode codigo) {
  std::unique_ptr<Conexao> c(static_cast<Conexao*>(*contexto));
  *contexto = nullptr;
  if (c && c->levaFim && codigo == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
    static_cast<Formulario*>(cls)->fimEnviado();
  }
}

Formulario::Resposta json(unsigned status, const Json& j) {
  return {status, "application/json; charset=utf-8", j.dump()};
}

}  // namespace

Formulario::Formulario() : token_(texto::tokenAleatorio(16)) {
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = 0;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  daemon_ = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG, 0,
      nullptr, nullptr, &atendeHttp, this, MHD_OPTION_SOCK_ADDR, &endereco,
      MHD_OPTION_NOTIFY_COMPLETED, &terminaConexao, this, MHD_OPTION_CONNECTION_LIMIT, 64u,
      MHD_OPTION_CONNECTION_TIMEOUT, 120u, MHD_OPTION_END);
  if (!daemon_) {
    throw std::runtime_error("não foi possível iniciar o formulário web em 127.0.0.1");
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  endereco_ = "http://127.0.0.1:" + std::to_string(info->port) + "/" + token_ + "/";
}

Formulario::~Formulario() {
  {
    std::lock_guard<std::mutex> l(m_);
    encerrando_ = true;
  }
  cv_.notify_all();
  MHD_stop_daemon(daemon_);
}

void Formulario::acrescenta(Json evento) {
  {
    std::lock_guard<std::mutex> l(m_);
    eventos_.push_back(std::move(evento));
  }
  cv_.notify_all();
}

void Formulario::limpa(const std::string& titulo) {
  acrescenta(Json{{"tipo", "limpa"}, {"titulo", titulo}});
}

void Formulario::markdown(const std::string& texto) {
  acrescenta(Json{{"tipo", "markdown"}, {"texto", texto}, {"html", markdown::paraHtml(texto)}});
}

void Formulario::mostra(const std::string& texto) {
  acrescenta(Json{{"tipo", "texto"}, {"texto", texto}});
}

std::string Formulario::espera(int id) {
  std::unique_lock<std::mutex> l(m_);
  cv_.wait(l, [&] { return resposta_.has_value() || encerrando_; });
  std::string r = resposta_.value_or("");
  resposta_.reset();
  espera_ = Espera::Nada;
  idPendente_ = 0;
  eventos_.push_back(Json{{"tipo", "respondida"}, {"id", id}, {"resposta", r}});
  l.unlock();
  cv_.notify_all();
  return r;
}

Escolha Formulario::menu(const std::string& titulo, const std::string& rotuloGrupo,
                         const std::vector<OpcaoMenu>& opcoes) {
  Json ev{{"tipo", "menu"}, {"titulo", titulo}, {"rotulo", rotuloGrupo}};
  ev["opcoes"] = Json::array();
  for (const OpcaoMenu& o : opcoes) {
    ev["opcoes"].push_back(Json{{"rotulo", o.rotulo}, {"chave", o.chave}});
  }
  int id = 0;
  {
    std::lock_guard<std::mutex> l(m_);
    id = proximoId_++;
    ev["id"] = id;
    idPendente_ = id;
    espera_ = Espera::Menu;
    opcoes_ = opcoes;
    escolha_ = {};
    eventos_.push_back(std::move(ev));
  }
  cv_.notify_all();
  std::string acao = espera(id);
  std::lock_guard<std::mutex> l(m_);
  return acao == "executar" ? escolha_ : Escolha{};
}

std::string Formulario::pergunta(const std::string& mensagem, bool sempreTexto) {
  ModoPergunta modo = modoPergunta(mensagem, sempreTexto);
  const char* nomes[] = {"simnao", "ok", "texto"};
  Json ev{{"tipo", "pergunta"},
          {"modo", nomes[static_cast<int>(modo.tipo)]},
          {"mensagem", modo.mensagem},
          {"html", "<p>" + texto::escapaMarcacao(modo.mensagem, texto::Marcacao::html) + "</p>"}};
  int id = 0;
  {
    std::lock_guard<std::mutex> l(m_);
    id = proximoId_++;
    ev["id"] = id;
    idPendente_ = id;
    espera_ = modo.tipo == ModoPergunta::Tipo::SimNao ? Espera::SimNao
              : modo.tipo == ModoPergunta::Tipo::Ok   ? Espera::Ok
                                                      : Espera::Texto;
    eventos_.push_back(std::move(ev));
  }
  cv_.notify_all();
  return espera(id);
}

void Formulario::progresso(const std::string& texto, bool fim) {
  {
    std::lock_guard<std::mutex> l(m_);
    if (idProgresso_ == 0) {
      idProgresso_ = proximoId_++;
      eventos_.push_back(Json{{"tipo", "progresso"}, {"id", idProgresso_}});
    }
    textoProgresso_ = texto;
    ++versaoProgresso_;
    if (fim) {
      eventos_.push_back(Json{{"tipo", "progresso"}, {"id", idProgresso_}, {"andamento", texto}});
      idProgresso_ = 0;
      textoProgresso_.clear();
    }
  }
  cv_.notify_all();
}

void Formulario::termina(int status) {
  std::unique_lock<std::mutex> l(m_);
  terminou_ = true;
  eventos_.push_back(Json{{"tipo", "fim"}, {"status", status}});
  cv_.notify_all();
  if (teveCliente_) {
    // A page follows the run: let it read the end before the server goes.
    cv_.wait_for(l, std::chrono::seconds(10), [&] { return fimEntregue_; });
  }
}

namespace {

const Formulario::Resposta kNaoEncontrado{404, "text/plain; charset=utf-8", "Não encontrado"};

// The value of the first field `nome`.
std::optional<std::string> campo(const Campos& campos, std::string_view nome) {
  for (const auto& [k, v] : campos) {
    if (k == nome) {
      return v;
    }
  }
  return std::nullopt;
}

}  // namespace

Formulario::Resposta Formulario::atende(const std::string& metodo, const std::string& url,
                                        const Campos& campos, const std::string& desde,
                                        const std::string& versaoProgresso) {
  std::string prefixo = "/" + token_ + "/";
  if (url.compare(0, prefixo.size(), prefixo) != 0) {
    return kNaoEncontrado;
  }
  std::string resto = url.substr(prefixo.size());
  if (metodo == "GET" && resto.empty()) {
    return {200, "text/html; charset=utf-8", std::string(formulario_html::kPagina)};
  }
  if (metodo == "GET" && resto == "eventos") {
    return eventos(desde, versaoProgresso);
  }
  if (metodo == "POST" && (resto.empty() || resto == "resposta")) {
    return recebe(resto.empty() ? Espera::Menu : Espera::Texto, campos);
  }
  return kNaoEncontrado;
}

Formulario::Resposta Formulario::eventos(const std::string& desde,
                                         const std::string& versaoProgresso) {
  std::optional<int64_t> n =
      desde.empty() ? 0 : texto::inteiro(desde, texto::Escrita::digitos, texto::Excesso::recusa);
  std::optional<int64_t> versao;
  if (!versaoProgresso.empty()) {
    versao = texto::inteiro(versaoProgresso, texto::Escrita::digitos, texto::Excesso::recusa);
  }
  if (!n || (!versaoProgresso.empty() && !versao)) {
    return {400, "text/plain; charset=utf-8", "desde ou progresso inválido"};
  }
  const size_t primeiro = static_cast<size_t>(*n);
  std::unique_lock<std::mutex> l(m_);
  teveCliente_ = true;
  auto progressoNovo = [&] { return versao && static_cast<uint64_t>(*versao) != versaoProgresso_; };
  ++pollsEmEspera_;
  cv_.wait_for(l, std::chrono::seconds(20),
               [&] { return eventos_.size() > primeiro || encerrando_ || progressoNovo(); });
  --pollsEmEspera_;
  Json r{{"eventos", Json::array()}, {"fim", terminou_}};
  for (size_t i = primeiro; i < eventos_.size(); ++i) {
    r["eventos"].push_back(eventos_[i]);
  }
  if (progressoNovo()) {
    r["progresso"] =
        Json{{"versao", versaoProgresso_}, {"id", idProgresso_}, {"andamento", textoProgresso_}};
  }
  Resposta resposta = json(200, r);
  resposta.levaFim = terminou_ && primeiro < eventos_.size();
  return resposta;
}

int Formulario::pollsEmEspera() {
  std::lock_guard<std::mutex> l(m_);
  return pollsEmEspera_;
}

Formulario::Resposta Formulario::recebe(Espera alvo, const Campos& campos) {
  std::unique_lock<std::mutex> l(m_);
  const bool menu = alvo == Espera::Menu;
  std::optional<std::string> id = campo(campos, "id");
  // The pending menu or question, when the answer names it (the menu may
  // come without its id) and it has no answer yet.
  bool aceita =
      idPendente_ != 0 && !resposta_ &&
      (menu ? espera_ == Espera::Menu : espera_ != Espera::Menu && espera_ != Espera::Nada && id) &&
      (!id || *id == std::to_string(idPendente_));
  if (!aceita) {
    return json(409,
                Json{{"aceito", false}, {"mensagem", "pergunta já respondida ou inexistente"}});
  }
  std::string valor;
  if (menu) {
    valor = campo(campos, "action").value_or("");
    escolha_ = escolhaDe(valor, campos);
  } else {
    valor = espera_ == Espera::Ok ? "ok" : campo(campos, "resposta").value_or("");
    if (espera_ == Espera::SimNao && valor != "y" && valor != "n") {
      return json(400, Json{{"aceito", false}, {"mensagem", "resposta deve ser y ou n"}});
    }
  }
  resposta_ = valor;
  l.unlock();
  cv_.notify_all();
  return json(200, Json{{"aceito", true}});
}

Escolha Formulario::escolhaDe(const std::string& acao, const Campos& campos) const {
  Escolha e;
  e.executar = acao == "executar";
  for (const OpcaoMenu& o : opcoes_) {
    for (const auto& [k, v] : campos) {
      if (k == "itens_selecionados" && v == o.chave) {
        e.chaves.push_back(o.chave);
        break;
      }
    }
  }
  return e;
}

void Formulario::fimEnviado() {
  {
    std::lock_guard<std::mutex> l(m_);
    fimEntregue_ = true;
  }
  cv_.notify_all();
}

}  // namespace formulario_web
