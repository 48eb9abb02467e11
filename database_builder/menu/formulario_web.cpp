#include "menu/formulario_web.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "comum/texto.hpp"

namespace formulario_web {

using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------- Markdown

std::string escapaHtml(std::string_view texto) {
  std::string s;
  s.reserve(texto.size());
  for (char c : texto) {
    switch (c) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      case '"':
        s += "&quot;";
        break;
      case '\'':
        s += "&#39;";
        break;
      default:
        s += c;
    }
  }
  return s;
}

std::string escapaMarkdown(std::string_view texto) {
  std::string s;
  for (char c : texto) {
    if (c == '\\' || c == '`' || c == '*') {
      s += '\\';
    }
    s += c;
  }
  return s;
}

namespace {

bool pontuacao(char c) {
  return c != '\0' && std::strchr("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", c) != nullptr;
}

std::string inline_(std::string_view t) {
  std::string s;
  size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    if (c == '\\' && i + 1 < t.size() && pontuacao(t[i + 1])) {
      s += escapaHtml(t.substr(i + 1, 1));
      i += 2;
      continue;
    }
    if (c == '`') {
      size_t f = t.find('`', i + 1);
      if (f != std::string_view::npos) {
        s += "<code>" + escapaHtml(t.substr(i + 1, f - i - 1)) + "</code>";
        i = f + 1;
        continue;
      }
    }
    if (c == '*' && t.substr(i, 2) == "**") {
      size_t f = t.find("**", i + 2);
      if (f != std::string_view::npos && f > i + 2) {
        s += "<strong>" + inline_(t.substr(i + 2, f - i - 2)) + "</strong>";
        i = f + 2;
        continue;
      }
    }
    if (c == '*' && i + 1 < t.size() && t[i + 1] != ' ' && t[i + 1] != '*') {
      size_t f = t.find('*', i + 1);
      if (f != std::string_view::npos && t[f - 1] != ' ') {
        s += "<em>" + inline_(t.substr(i + 1, f - i - 1)) + "</em>";
        i = f + 1;
        continue;
      }
    }
    s += escapaHtml(t.substr(i, 1));
    ++i;
  }
  return s;
}

std::string_view semEspacos(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The character of a rule line ("---", "* * *"), or 0.
char regra(std::string_view linha) {
  std::string_view t = semEspacos(linha);
  if (t.empty() || (t[0] != '-' && t[0] != '*' && t[0] != '_' && t[0] != '=')) {
    return 0;
  }
  int n = 0;
  for (char c : t) {
    if (c == t[0]) {
      ++n;
    } else if (c != ' ' && c != '\t') {
      return 0;
    }
  }
  return (n >= 3 || (t[0] == '=' && n >= 1)) ? t[0] : 0;
}

}  // namespace

std::string markdownParaHtml(std::string_view md) {
  std::string html;
  std::vector<std::string_view> paragrafo;
  bool emLista = false;
  auto fechaParagrafo = [&] {
    if (paragrafo.empty()) {
      return;
    }
    html += "<p>";
    for (size_t i = 0; i < paragrafo.size(); ++i) {
      html += (i ? "<br>" : "") + inline_(paragrafo[i]);
    }
    html += "</p>\n";
    paragrafo.clear();
  };
  auto fechaLista = [&] {
    if (emLista) {
      html += "</ul>\n";
      emLista = false;
    }
  };
  while (!md.empty()) {
    size_t fim = md.find('\n');
    std::string_view linha = md.substr(0, fim);
    md.remove_prefix(fim == std::string_view::npos ? md.size() : fim + 1);
    std::string_view t = semEspacos(linha);
    if (t.empty()) {
      fechaParagrafo();
      fechaLista();
      continue;
    }
    if (char r = regra(linha)) {
      if (!paragrafo.empty() && (r == '-' || r == '=')) {
        std::string nivel = r == '=' ? "1" : "2";
        html += "<h" + nivel + ">";
        for (size_t i = 0; i < paragrafo.size(); ++i) {
          html += (i ? "<br>" : "") + inline_(semEspacos(paragrafo[i]));
        }
        html += "</h" + nivel + ">\n";
        paragrafo.clear();
        continue;
      }
      if (r != '=') {
        fechaParagrafo();
        fechaLista();
        html += "<hr>\n";
        continue;
      }
    }
    if (t[0] == '#') {
      size_t n = t.find_first_not_of('#');
      if (n != std::string_view::npos && n <= 6 && t[n] == ' ') {
        fechaParagrafo();
        fechaLista();
        std::string nivel = std::to_string(n);
        html += "<h" + nivel + ">" + inline_(semEspacos(t.substr(n))) + "</h" + nivel + ">\n";
        continue;
      }
    }
    if (t.size() >= 2 && (t[0] == '-' || t[0] == '*') && t[1] == ' ') {
      fechaParagrafo();
      if (!emLista) {
        html += "<ul>\n";
        emLista = true;
      }
      html += "<li>" + inline_(semEspacos(t.substr(2))) + "</li>\n";
      continue;
    }
    fechaLista();
    paragrafo.push_back(t);
  }
  fechaParagrafo();
  fechaLista();
  return html;
}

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
  std::string baixa = m;
  for (char& c : baixa) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  if (baixa.find("pressione enter") != std::string::npos ||
      baixa.find("pressione ok") != std::string::npos) {
    return {ModoPergunta::Tipo::Ok, m};
  }
  return {ModoPergunta::Tipo::Texto, m};
}

// ---------------------------------------------------------------- HTTP

namespace {

const char* const kPagina = R"HTML(<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Bases quelmor</title>
<style>
body { font-family: sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em; color: #222; }
pre.texto { white-space: pre-wrap; margin: 0.2em 0; font-size: 0.9em; }
form.menu, div.pergunta { border: 1px solid #bbb; border-radius: 6px; padding: 0.8em; margin: 0.8em 0; }
button { margin: 0.3em 0.3em 0 0; padding: 0.3em 1em; }
div.fim { margin: 1em 0; padding: 0.6em; background: #eee; font-weight: bold; }
pre.progresso { white-space: pre-wrap; margin: 0.4em 0; padding: 0.5em; font-size: 0.9em; background: #f2f6fa; border-left: 4px solid #5b8fc7; }
</style>
</head>
<body>
<h1 id="titulo"></h1>
<div id="conteudo"></div>
<script>
"use strict";
const base = location.pathname.endsWith("/") ? location.pathname : location.pathname + "/";
const conteudo = document.getElementById("conteudo");
let desde = 0;
let versaoProgresso = 0;
let terminou = false;

function el(tag, attrs, texto) {
  const e = document.createElement(tag);
  for (const k in (attrs || {})) e.setAttribute(k, attrs[k]);
  if (texto !== undefined) e.textContent = texto;
  return e;
}
function envia(caminho, campos) {
  const corpo = new URLSearchParams();
  for (const [k, v] of campos) corpo.append(k, v);
  return fetch(base + caminho, {method: "POST", body: corpo});
}
function html(h) { const d = el("div"); d.innerHTML = h; return d; }

function menu(ev) {
  const f = el("form", {class: "menu", id: "q" + ev.id});
  f.appendChild(el("h3", {}, ev.titulo));
  f.appendChild(el("div", {}, ev.rotulo));
  for (const o of ev.opcoes) {
    const l = el("label");
    const c = el("input", {type: "checkbox", name: "itens_selecionados", value: o.chave});
    l.appendChild(c);
    l.appendChild(document.createTextNode(" " + o.rotulo));
    f.appendChild(l);
    f.appendChild(el("br"));
  }
  const botao = (texto, acao) => {
    const b = el("button", {type: "button"}, texto);
    b.onclick = acao;
    f.appendChild(b);
  };
  const marcados = () => [...f.querySelectorAll("input:checked")].map(c => ["itens_selecionados", c.value]);
  botao("Selecionar", () => envia("", [["id", ev.id], ["action", "executar"], ...marcados()]));
  botao("Limpar", () => f.querySelectorAll("input").forEach(c => { c.checked = false; }));
  botao("Sair", () => envia("", [["id", ev.id], ["action", "sair"]]));
  conteudo.appendChild(f);
}

function pergunta(ev) {
  const d = el("div", {class: "pergunta", id: "q" + ev.id});
  d.appendChild(html(ev.html));
  const responde = r => envia("resposta", [["id", ev.id], ["resposta", r]]);
  const botao = (texto, r) => {
    const b = el("button", {type: "button"}, texto);
    b.onclick = () => responde(typeof r === "function" ? r() : r);
    d.appendChild(b);
  };
  if (ev.modo === "simnao") {
    botao("Sim", "y");
    botao("Não", "n");
  } else if (ev.modo === "ok") {
    botao("OK", "ok");
  } else {
    const t = el("input", {type: "text", size: "80"});
    t.onkeydown = e => { if (e.key === "Enter") responde(t.value); };
    d.appendChild(t);
    botao("Enviar", () => t.value);
  }
  conteudo.appendChild(d);
}

function respondida(ev) {
  const d = document.getElementById("q" + ev.id);
  if (!d) return;
  d.querySelectorAll("input, button").forEach(c => { c.disabled = true; });
  if (ev.resposta !== undefined) d.appendChild(el("div", {}, "Resposta: " + ev.resposta));
}

function andamento(id, texto) {
  let p = document.getElementById("p" + id);
  if (!p) {
    p = el("pre", {class: "progresso", id: "p" + id});
    conteudo.appendChild(p);
  }
  if (texto !== undefined) p.textContent = texto;
}

function fim(texto) {
  if (terminou) return;
  terminou = true;
  conteudo.appendChild(el("div", {class: "fim"}, texto));
}

function mostra(ev) {
  switch (ev.tipo) {
    case "limpa":
      conteudo.textContent = "";
      document.getElementById("titulo").textContent = ev.titulo;
      document.title = ev.titulo;
      break;
    case "markdown": conteudo.appendChild(html(ev.html)); break;
    case "texto": conteudo.appendChild(el("pre", {class: "texto"}, ev.texto)); break;
    case "menu": menu(ev); break;
    case "pergunta": pergunta(ev); break;
    case "respondida": respondida(ev); break;
    case "progresso": andamento(ev.id, ev.andamento); break;
    case "fim": fim("O programa terminou (status " + ev.status + ")."); break;
  }
}

async function acompanha() {
  while (!terminou) {
    try {
      const r = await fetch(base + "eventos?desde=" + desde + "&progresso=" + versaoProgresso,
                            {cache: "no-store"});
      if (!r.ok) throw new Error(r.status);
      const dados = await r.json();
      for (const ev of dados.eventos) mostra(ev);
      desde += dados.eventos.length;
      if (dados.progresso) {
        versaoProgresso = dados.progresso.versao;
        if (dados.progresso.id) andamento(dados.progresso.id, dados.progresso.andamento);
      }
      window.scrollTo(0, document.body.scrollHeight);
    } catch (e) {
      fim("O programa terminou.");
    }
  }
}
acompanha();
</script>
</body>
</html>
)HTML";

// One request: its form fields (a value may arrive in several pieces).
struct Conexao {
  MHD_PostProcessor* pp = nullptr;
  bool levaFim = false;
  std::vector<std::pair<std::string, std::string>> campos;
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
  auto* c = static_cast<Conexao*>(*contexto);
  if (c && c->levaFim && codigo == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
    static_cast<Formulario*>(cls)->fimEnviado();
  }
  delete c;
  *contexto = nullptr;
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
  acrescenta(Json{{"tipo", "markdown"}, {"texto", texto}, {"html", markdownParaHtml(texto)}});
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
          {"html", "<p>" + escapaHtml(modo.mensagem) + "</p>"}};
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

Formulario::Resposta Formulario::atende(
    const std::string& metodo, const std::string& url,
    const std::vector<std::pair<std::string, std::string>>& campos, const std::string& desde,
    const std::string& versaoProgresso) {
  std::string prefixo = "/" + token_ + "/";
  if (url.compare(0, prefixo.size(), prefixo) != 0) {
    return {404, "text/plain; charset=utf-8", "Não encontrado"};
  }
  std::string resto = url.substr(prefixo.size());
  auto campo = [&](const std::string& nome) -> std::optional<std::string> {
    for (const auto& [k, v] : campos) {
      if (k == nome) {
        return v;
      }
    }
    return std::nullopt;
  };

  if (metodo == "GET" && resto.empty()) {
    return {200, "text/html; charset=utf-8", kPagina};
  }
  if (metodo == "GET" && resto == "eventos") {
    size_t n = 0;
    std::optional<unsigned long> versao;
    try {
      n = desde.empty() ? 0 : static_cast<size_t>(std::stoul(desde));
      if (!versaoProgresso.empty()) {
        versao = std::stoul(versaoProgresso);
      }
    } catch (const std::exception&) {
      return {400, "text/plain; charset=utf-8", "desde ou progresso inválido"};
    }
    std::unique_lock<std::mutex> l(m_);
    teveCliente_ = true;
    cv_.wait_for(l, std::chrono::seconds(20), [&] {
      return eventos_.size() > n || encerrando_ || (versao && *versao != versaoProgresso_);
    });
    Json r{{"eventos", Json::array()}, {"fim", terminou_}};
    for (size_t i = n; i < eventos_.size(); ++i) {
      r["eventos"].push_back(eventos_[i]);
    }
    if (versao && *versao != versaoProgresso_) {
      r["progresso"] =
          Json{{"versao", versaoProgresso_}, {"id", idProgresso_}, {"andamento", textoProgresso_}};
    }
    Resposta resposta = json(200, r);
    resposta.levaFim = terminou_ && n < eventos_.size();
    return resposta;
  }
  if (metodo == "POST" && (resto.empty() || resto == "resposta")) {
    std::unique_lock<std::mutex> l(m_);
    std::optional<std::string> id = campo("id");
    bool menu = resto.empty();
    bool aceita = idPendente_ != 0 && (menu ? espera_ == Espera::Menu
                                            : espera_ != Espera::Menu && espera_ != Espera::Nada);
    if (aceita && id && *id != std::to_string(idPendente_)) {
      aceita = false;
    }
    if (aceita && !menu && !id) {
      aceita = false;
    }
    if (aceita && resposta_) {
      aceita = false;
    }
    std::string valor;
    if (aceita && menu) {
      std::string acao = campo("action").value_or("");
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
      escolha_ = e;
      valor = acao;
    } else if (aceita) {
      valor = campo("resposta").value_or("");
      if (espera_ == Espera::Ok) {
        valor = "ok";
      } else if (espera_ == Espera::SimNao && valor != "y" && valor != "n") {
        return json(400, Json{{"aceito", false}, {"mensagem", "resposta deve ser y ou n"}});
      }
    }
    if (!aceita) {
      return json(409,
                  Json{{"aceito", false}, {"mensagem", "pergunta já respondida ou inexistente"}});
    }
    resposta_ = valor;
    l.unlock();
    cv_.notify_all();
    return json(200, Json{{"aceito", true}});
  }
  return {404, "text/plain; charset=utf-8", "Não encontrado"};
}

void Formulario::fimEnviado() {
  {
    std::lock_guard<std::mutex> l(m_);
    fimEntregue_ = true;
  }
  cv_.notify_all();
}

}  // namespace formulario_web
