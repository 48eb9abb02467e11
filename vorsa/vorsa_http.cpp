/*
 * Serves HTTP through libmicrohttpd: it matches addresses to routes, limits request rates, reads
 * forms, runs handlers and renders Mustache templates. The callbacks of Servidor gather one
 * request in a Contexto over several calls; Aplicacao::encontra picks a route or a ready answer
 * before the body is read, and Aplicacao::executa then runs the handler, under TravaBanco if the
 * route asks for it. Aplicacao::atende takes the same path in one call. Connections have their own
 * threads, so rate counts and cached templates are guarded by mutexes, while routes must be
 * registered before serving because they are read without a lock.
 */
#include "vorsa_http.hpp"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <kainjow/mustache.hpp>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace http {

namespace fs = std::filesystem;

namespace {

// Works byte by byte. The unsigned char parameter matters because tolower is undefined for
// negative values, which accented bytes would give where char is signed.
std::string minusculas(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

// A text of blanks only gives an empty string; without the npos test the arithmetic below would
// run on npos.
std::string apara(std::string_view s) {
  constexpr std::string_view kBrancos = " \t\r\n\v\f";
  auto a = s.find_first_not_of(kBrancos);
  if (a == std::string_view::npos) {
    return {};
  }
  auto b = s.find_last_not_of(kBrancos);
  return std::string(s.substr(a, b - a + 1));
}

// Keeps empty pieces and returns at least one: "a//b" gives "a", "", "b", "a/" gives "a", "", and
// an empty text gives one empty piece. The router relies on this to tell /vorsa from /vorsa/ and
// to call back() on the segments without a test.
std::vector<std::string> divide(std::string_view s, char sep) {
  std::vector<std::string> r;
  size_t inicio = 0;
  while (true) {
    auto p = s.find(sep, inicio);
    if (p == std::string_view::npos) {
      r.emplace_back(s.substr(inicio));
      return r;
    }
    r.emplace_back(s.substr(inicio, p - inicio));
    inicio = p + 1;
  }
}

// The title and text go into the HTML unescaped, so they must not come from the request; the
// callers pass fixed wording or the text of a configured limit.
std::string paginaErro(int status, const std::string& titulo, const std::string& texto) {
  return "<!doctype html>\n<html lang=en>\n<title>" + std::to_string(status) + " " + titulo +
         "</title>\n<h1>" + titulo + "</h1>\n<p>" + texto + "</p>\n";
}

Resposta naoEncontrado() {
  return Resposta::texto(paginaErro(404, "Not Found",
                                    "The requested URL was not found on the server. If you "
                                    "entered the URL manually please check your spelling and "
                                    "try again."),
                         404);
}

// HTTP requires a 405 to carry Allow. The methods are joined in the order given.
Resposta metodoNaoPermitido(const std::vector<std::string>& permitidos) {
  Resposta r = Resposta::texto(
      paginaErro(405, "Method Not Allowed", "The method is not allowed for the requested URL."),
      405);
  std::string lista;
  for (const std::string& m : permitidos) {
    lista += (lista.empty() ? "" : ", ") + m;
  }
  r.cabecalhos.emplace_back("Allow", lista);
  return r;
}

// The wording is fixed: what an exception says goes to the console, not to the client.
Resposta erroInterno() {
  return Resposta::texto(
      paginaErro(500, "Internal Server Error",
                 "The server encountered an internal error and was unable to complete your "
                 "request. Either the server is overloaded or there is an error in the "
                 "application."),
      500);
}

}  // namespace

// ---------------------------------------------------------------- limits

std::vector<Limite> leLimites(std::string_view texto) {
  // Seconds per period, with a month counted as 30 days and a year as 365. Names are singular, as
  // a plural is reduced before the lookup.
  static const std::map<std::string, int64_t> kPeriodos = {
      {"second", 1},  {"minute", 60},        {"hour", 3600},
      {"day", 86400}, {"month", 86400 * 30}, {"year", 86400 * 365}};
  std::vector<Limite> r;
  // "10/minute; 200 per 2 hours" gives two limits. The second piece has no slash, so " per "
  // splits it into 200 and "2 hours"; the multiple 2 and the name "hour" then give a window of
  // 7200 seconds. Blank pieces are skipped, so an empty text gives no limits.
  for (const std::string& bruto : divide(texto, ';')) {
    std::string peca = apara(bruto);
    if (peca.empty()) {
      continue;
    }
    auto erro = [&] { return ErroLimite("limite de taxa inválido: '" + peca + "'"); };
    std::string quantidade;
    std::string resto;
    auto barra = peca.find('/');
    if (barra != std::string::npos) {
      quantidade = apara(peca.substr(0, barra));
      resto = apara(peca.substr(barra + 1));
    } else {
      // Lowering the case keeps the length, so the position found in the lower-case copy also fits
      // `peca`.
      auto per = minusculas(peca).find(" per ");
      if (per == std::string::npos) {
        throw erro();
      }
      quantidade = apara(peca.substr(0, per));
      resto = apara(peca.substr(per + 5));
    }
    // The digit test and the cap of 12 digits keep stoll from throwing, so a bad quantity ends as
    // ErroLimite. Zero is accepted and refuses every request, as an empty count already reaches
    // it.
    if (quantidade.empty() ||
        !std::all_of(quantidade.begin(), quantidade.end(),
                     [](unsigned char c) { return std::isdigit(c); }) ||
        quantidade.size() > 12) {
      throw erro();
    }
    int64_t multiplo = 1;
    std::string nome = minusculas(resto);
    // A blank means that a multiple comes first, as in "2 hours"; without one the multiple stays
    // 1.
    auto espaco = nome.find(' ');
    if (espaco != std::string::npos) {
      std::string n = nome.substr(0, espaco);
      if (n.empty() || n.size() > 9 ||
          !std::all_of(n.begin(), n.end(), [](unsigned char c) { return std::isdigit(c); })) {
        throw erro();
      }
      multiplo = std::stoll(n);
      nome = apara(nome.substr(espaco + 1));
    }
    if (nome.size() > 1 && nome.back() == 's') {
      nome.pop_back();
    }
    // A multiple of 0 is refused with the unknown names, as a window of no length would forget
    // each request at once.
    auto it = kPeriodos.find(nome);
    if (it == kPeriodos.end() || multiplo <= 0) {
      throw erro();
    }
    Limite l;
    l.quantidade = std::stoll(quantidade);
    l.periodo = std::chrono::seconds(it->second * multiplo);
    l.texto = peca;
    r.push_back(l);
  }
  return r;
}

// Both maps use the same key. contagens holds the times of accepted requests; periodos remembers
// the window of each key, so that the clean-up can expire entries without having the limits at
// hand.
struct Limitador::Estado {
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> contagens;
  std::map<std::string, std::chrono::seconds> periodos;
};

Limitador::Limitador(Relogio relogio)
    : relogio_(std::move(relogio)), estado_(std::make_unique<Estado>()) {}

Limitador::~Limitador() = default;

// Sliding window: a request passes when, for each limit, fewer than `quantidade` accepted requests
// lie within the last `periodo`. With 2/minute and requests at 0, 10 and 50 seconds, the third is
// refused; at 60 the entry of 0 has expired and one passes. The first exceeded limit ends the
// check and gives its text to `excedido`, which may be null.
bool Limitador::permite(const std::string& grupo, const std::vector<Limite>& limites,
                        const std::string& endereco, std::string* excedido) {
  auto agora = relogio_();
  std::lock_guard<std::mutex> guarda(mutex_);
  // Now and then, forget counts that no window holds any more.
  if (agora - ultimaLimpeza_ > std::chrono::minutes(10)) {
    for (auto it = estado_->contagens.begin(); it != estado_->contagens.end();) {
      // A key left without entries goes from both maps, so addresses that stopped calling do not
      // pile up. periodos is erased first, because it->first is gone after the erase from
      // contagens.
      auto periodo = estado_->periodos[it->first];
      while (!it->second.empty() && it->second.front() <= agora - periodo) {
        it->second.pop_front();
      }
      if (it->second.empty()) {
        estado_->periodos.erase(it->first);
        it = estado_->contagens.erase(it);
      } else {
        ++it;
      }
    }
    ultimaLimpeza_ = agora;
  }
  // Times are added only after all limits have passed, so a refused request uses up none of them.
  // The pointers stay valid while the loop inserts keys, since a std::map does not move its
  // elements.
  std::vector<std::deque<std::chrono::steady_clock::time_point>*> filas;
  for (size_t i = 0; i < limites.size(); ++i) {
    const Limite& l = limites[i];
    // The index keeps two equal limits of one route apart; otherwise a request would be counted
    // twice in one queue. The NUL separators keep neighbouring parts from running together.
    std::string chave = grupo + '\0' + endereco + '\0' + std::to_string(i) + '\0' + l.texto;
    auto& fila = estado_->contagens[chave];
    estado_->periodos[chave] = l.periodo;
    while (!fila.empty() && fila.front() <= agora - l.periodo) {
      fila.pop_front();
    }
    if (static_cast<int64_t>(fila.size()) >= l.quantidade) {
      if (excedido) {
        *excedido = l.texto;
      }
      return false;
    }
    filas.push_back(&fila);
  }
  for (auto* f : filas) {
    f->push_back(agora);
  }
  return true;
}

// ---------------------------------------------------------------- lock

void TravaBanco::lock() {
  if (bAppServerLock_) {
    // The host's global lock would be taken here; this program has no such
    // host, and the in-process lock does nothing in that case.
    return;
  }
  mutex_.lock();
}

// Reads the flag again, so bAppServerLock_ must not change between lock() and unlock(): the mutex
// would stay held, or be released without being held.
void TravaBanco::unlock() {
  if (bAppServerLock_) {
    return;
  }
  mutex_.unlock();
}

// ---------------------------------------------------------------- decoding

std::string decodificaPercentual(std::string_view texto, bool maisEspaco) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
      return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
      return c - 'A' + 10;
    }
    return -1;
  };
  std::string r;
  r.reserve(texto.size());
  for (size_t i = 0; i < texto.size(); ++i) {
    char c = texto[i];
    // A "%" without two hex digits after it is kept as it stands, so "100%" and "%zz" come out
    // unchanged. The scan goes on after the three characters of an escape, so "%2541" gives "%41"
    // and is not decoded a second time.
    if (c == '%' && i + 2 < texto.size()) {
      int a = hex(texto[i + 1]);
      int b = hex(texto[i + 2]);
      if (a >= 0 && b >= 0) {
        r.push_back(static_cast<char>(a * 16 + b));
        i += 2;
        continue;
      }
    }
    // In queries and forms "+" stands for a space; in a path it is an ordinary character, so
    // encontra passes false.
    if (c == '+' && maisEspaco) {
      r.push_back(' ');
      continue;
    }
    r.push_back(c);
  }
  return r;
}

std::multimap<std::string, std::string> leUrlencoded(std::string_view texto) {
  std::multimap<std::string, std::string> r;
  // Splits before decoding, so an escaped separator stays in its value: "a=1%262" gives "1&2" for
  // a. Only the first "=" separates, a name without one gets an empty value, and repeated names
  // are all kept.
  for (const std::string& peca : divide(texto, '&')) {
    if (peca.empty()) {
      continue;
    }
    auto igual = peca.find('=');
    if (igual == std::string::npos) {
      r.emplace(decodificaPercentual(peca, true), "");
    } else {
      r.emplace(decodificaPercentual(peca.substr(0, igual), true),
                decodificaPercentual(peca.substr(igual + 1), true));
    }
  }
  return r;
}

namespace {

// The value of parameter `nome` in a header such as
// `form-data; name="x"; filename="y"`; nullopt when absent.
std::optional<std::string> parametroCabecalho(const std::string& cabecalho,
                                              const std::string& nome) {
  size_t i = 0;
  const std::string alvo = minusculas(nome);
  while (i < cabecalho.size()) {
    // Parameters start after a ";", so the leading value, such as form-data, is passed over.
    auto pv = cabecalho.find(';', i);
    if (pv == std::string::npos) {
      return std::nullopt;
    }
    i = pv + 1;
    while (i < cabecalho.size() && cabecalho[i] == ' ') {
      ++i;
    }
    auto igual = cabecalho.find('=', i);
    if (igual == std::string::npos) {
      return std::nullopt;
    }
    std::string chave = minusculas(apara(cabecalho.substr(i, igual - i)));
    i = igual + 1;
    std::string valor;
    // Inside quotes a ";" belongs to the value, and a backslash makes the next character literal,
    // so a quote can be part of it. Without a closing quote the value takes the rest of the
    // header.
    if (i < cabecalho.size() && cabecalho[i] == '"') {
      ++i;
      while (i < cabecalho.size() && cabecalho[i] != '"') {
        if (cabecalho[i] == '\\' && i + 1 < cabecalho.size()) {
          ++i;
        }
        valor.push_back(cabecalho[i]);
        ++i;
      }
      ++i;
    } else {
      auto fim = cabecalho.find(';', i);
      valor = apara(cabecalho.substr(i, fim == std::string::npos ? std::string::npos : fim - i));
      i = fim == std::string::npos ? cabecalho.size() : fim;
    }
    if (chave == alvo) {
      return valor;
    }
  }
  return std::nullopt;
}

// Walks from delimiter to delimiter, with `pos` just after one at the top of each turn: "--" there
// ends the body, a line break starts a part. Text before the first delimiter is skipped. A break
// in the structure throws, which becomes a 400; parts read until then are already in `req`.
void leMultipart(Requisicao& req, const std::string& limite) {
  const std::string& c = req.corpo;
  const std::string delim = "--" + limite;
  size_t pos = c.find(delim);
  if (pos == std::string::npos) {
    throw std::runtime_error("corpo multipart sem o delimitador");
  }
  pos += delim.size();
  while (true) {
    if (c.compare(pos, 2, "--") == 0) {
      return;  // closing delimiter
    }
    if (c.compare(pos, 2, "\r\n") != 0) {
      throw std::runtime_error("corpo multipart mal formado");
    }
    pos += 2;
    auto fimCab = c.find("\r\n\r\n", pos);
    if (fimCab == std::string::npos) {
      throw std::runtime_error("corpo multipart: cabeçalhos sem fim");
    }
    std::map<std::string, std::string> cabs;
    for (const std::string& linha : divide(std::string_view(c).substr(pos, fimCab - pos), '\n')) {
      std::string l = linha;
      if (!l.empty() && l.back() == '\r') {
        l.pop_back();
      }
      // Lines without a colon are ignored. Names are stored in lower case for the lookups below.
      auto dp = l.find(':');
      if (dp == std::string::npos) {
        continue;
      }
      cabs[minusculas(apara(l.substr(0, dp)))] = apara(l.substr(dp + 1));
    }
    size_t inicio = fimCab + 4;
    // The line break before a delimiter belongs to the delimiter, so both are searched for
    // together and the break does not end up in the content.
    auto fim = c.find("\r\n" + delim, inicio);
    if (fim == std::string::npos) {
      throw std::runtime_error("corpo multipart: parte sem fim");
    }
    std::string conteudo = c.substr(inicio, fim - inicio);
    // A missing header gives an empty text here; the part then has no name and is dropped.
    std::string disp = cabs["content-disposition"];
    auto nome = parametroCabecalho(disp, "name");
    auto arquivo = parametroCabecalho(disp, "filename");
    if (nome) {
      // The presence of filename decides, even when it is empty, as browsers send it for a file
      // field left blank.
      if (arquivo) {
        req.arquivos.push_back({*nome, *arquivo, cabs["content-type"], std::move(conteudo)});
      } else {
        req.form.emplace(*nome, std::move(conteudo));
      }
    }
    pos = fim + 2 + delim.size();
  }
}

}  // namespace

// Other content types leave `form` and `arquivos` as they are, and the body stays available raw in
// `corpo`. The type is compared in lower case without its parameters, but the boundary is read
// from the original header, as its case matters. Throws on a multipart body it cannot take apart.
void leFormulario(Requisicao& req) {
  std::string tipo = req.cabecalho("content-type");
  std::string base = minusculas(apara(tipo.substr(0, tipo.find(';'))));
  if (base == "application/x-www-form-urlencoded") {
    req.form = leUrlencoded(req.corpo);
  } else if (base == "multipart/form-data") {
    auto limite = parametroCabecalho(tipo, "boundary");
    if (!limite || limite->empty()) {
      throw std::runtime_error("corpo multipart sem boundary");
    }
    leMultipart(req, *limite);
  }
}

std::string tipoConteudo(const std::string& nomeArquivo) {
  static const std::map<std::string, std::string> kTipos = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".xml", "text/xml; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/vnd.microsoft.icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".pdf", "application/pdf"},
      {".zip", "application/zip"},
      {".xls", "application/vnd.ms-excel"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".doc", "application/msword"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".ppt", "application/vnd.ms-powerpoint"},
      {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {".map", "application/json"},
  };
  // Only the last extension counts, in either case: FOTO.PNG gives image/png, while a.tar.gz is
  // looked up as .gz and falls to application/octet-stream.
  auto ext = minusculas(fs::path(nomeArquivo).extension().string());
  auto it = kTipos.find(ext);
  return it == kTipos.end() ? "application/octet-stream" : it->second;
}

// ---------------------------------------------------------------- router

namespace {

enum class TipoSegmento { literal, texto, inteiro };

struct Segmento {
  TipoSegmento tipo;
  std::string valor;  // literal text or parameter name
};

// "/vorsa/pag/<nome_pagina>" gives "", "vorsa", "pag" and a text parameter; the empty first piece
// comes from the leading slash and matches the one in the request. A parameter has to fill a whole
// segment and int is the only converter, so "a<x>" and "<path:x>" throw.
std::vector<Segmento> compilaPadrao(const std::string& padrao) {
  std::vector<Segmento> r;
  for (const std::string& s : divide(padrao, '/')) {
    if (s.size() >= 2 && s.front() == '<' && s.back() == '>') {
      std::string dentro = s.substr(1, s.size() - 2);
      if (dentro.rfind("int:", 0) == 0) {
        std::string nome = dentro.substr(4);
        if (nome.empty()) {
          throw std::invalid_argument("padrão de rota inválido: " + padrao);
        }
        r.push_back({TipoSegmento::inteiro, nome});
      } else {
        if (dentro.empty() || dentro.find(':') != std::string::npos) {
          throw std::invalid_argument("padrão de rota inválido: " + padrao);
        }
        r.push_back({TipoSegmento::texto, dentro});
      }
    } else {
      if (s.find('<') != std::string::npos || s.find('>') != std::string::npos) {
        throw std::invalid_argument("padrão de rota inválido: " + padrao);
      }
      r.push_back({TipoSegmento::literal, s});
    }
  }
  return r;
}

// Decimal digits to the value's text, saturated at INT64_MAX.
std::string inteiroSaturado(const std::string& digitos) {
  int64_t v = 0;
  for (char c : digitos) {
    // Tested before multiplying, so `v` cannot overflow. With v at 922337203685477580, a digit 7
    // gives exactly INT64_MAX, while for 8 the bound drops to 922337203685477579 and the result is
    // capped.
    if (v > (INT64_MAX - (c - '0')) / 10) {
      return std::to_string(INT64_MAX);
    }
    v = v * 10 + (c - '0');
  }
  return std::to_string(v);
}

}  // namespace

// Patterns and limits are kept parsed, so matching a request parses neither again.
struct Aplicacao::RotaInterna {
  Rota rota;
  std::vector<std::vector<Segmento>> padroes;
  std::vector<Limite> limites;
};

// The lock is held by reference and must outlive the application.
Aplicacao::Aplicacao(std::string base, TravaBanco& trava, Relogio relogio)
    : base_(std::move(base)), trava_(trava), limitador_(std::move(relogio)) {}

Aplicacao::~Aplicacao() = default;

// A bad pattern or limit throws invalid_argument here, at registration, instead of failing a
// request later.
void Aplicacao::registra(Rota rota) {
  auto r = std::make_unique<RotaInterna>();
  for (const std::string& p : rota.padroes) {
    // With base /vorsa/, "mapa" becomes /vorsa/mapa and "" becomes /vorsa/, while "/" stays as it
    // is. The parts are simply joined, so the base needs its final slash.
    std::string completo = (!p.empty() && p[0] == '/') ? p : base_ + p;
    r->padroes.push_back(compilaPadrao(completo));
  }
  try {
    r->limites = leLimites(rota.limite);
  } catch (const ErroLimite& e) {
    throw std::invalid_argument(rota.grupo + ": " + e.what());
  }
  // encontra compares methods exactly as they arrive, so the route's own are brought to upper case
  // once.
  for (std::string& m : rota.metodos) {
    std::transform(m.begin(), m.end(), m.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  }
  // The move comes last, as the lines above still read from `rota`. The object is on the heap, so
  // the pointer an Encontro keeps stays valid when rotas_ grows.
  r->rota = std::move(rota);
  rotas_.push_back(std::move(r));
}

void Aplicacao::defineEstaticos(std::string pasta) { pastaEstaticos_ = std::move(pasta); }

namespace {

// Serves /static/<caminho>, refusing any path that leaves the folder.
std::optional<Resposta> arquivoEstatico(const std::string& pasta,
                                        const std::vector<std::string>& segmentos) {
  if (segmentos.empty()) {
    return std::nullopt;
  }
  fs::path caminho = fs::path(pasta);
  for (const std::string& s : segmentos) {
    // The segments are already decoded, so "%2e%2e" arrives as ".." and an escaped slash as "/",
    // and both are refused before they reach the path.
    if (s.empty() || s == "." || s == ".." || s.find('/') != std::string::npos ||
        s.find('\\') != std::string::npos || s.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    caminho /= s;
  }
  std::error_code ec;
  // A folder and a missing file both give nullopt, which the caller turns into a 404.
  if (!fs::is_regular_file(caminho, ec)) {
    return std::nullopt;
  }
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    return std::nullopt;
  }
  std::ostringstream conteudo;
  conteudo << f.rdbuf();
  return Resposta::texto(conteudo.str(), 200, tipoConteudo(caminho.filename().string()));
}

}  // namespace

// Needs only the method, path and client address, and sets either a ready answer (static file,
// redirect, 404, 405, OPTIONS or 429) or a route. It also fills req.caminho and, for a route,
// req.parametros. A call counts against the route's limits, so it must run once per request.
Aplicacao::Encontro Aplicacao::encontra(Requisicao& req, std::string_view caminhoBruto) {
  Encontro e;
  // The raw path is split first and decoded afterwards, so an escaped slash stays inside its
  // segment: "a%2Fb" is one segment holding "a/b".
  std::vector<std::string> brutos = divide(caminhoBruto, '/');
  std::vector<std::string> segmentos;
  for (const std::string& b : brutos) {
    segmentos.push_back(decodificaPercentual(b, false));
  }
  req.caminho.clear();
  for (size_t i = 0; i < segmentos.size(); ++i) {
    req.caminho += (i ? "/" : "") + segmentos[i];
  }
  std::string metodo = req.metodo;

  // Static files, outside the base path and without a limit.
  if (!pastaEstaticos_.empty() && segmentos.size() >= 3 && segmentos[0].empty() &&
      segmentos[1] == "static") {
    if (metodo != "GET" && metodo != "HEAD" && metodo != "OPTIONS") {
      e.resposta = metodoNaoPermitido({"GET", "HEAD", "OPTIONS"});
      return e;
    }
    std::vector<std::string> resto(segmentos.begin() + 2, segmentos.end());
    auto r = arquivoEstatico(pastaEstaticos_, resto);
    if (!r) {
      e.resposta = naoEncontrado();
    } else if (metodo == "OPTIONS") {
      Resposta o = Resposta::texto("", 200);
      o.cabecalhos.emplace_back("Allow", "GET, HEAD, OPTIONS");
      e.resposta = o;
    } else {
      // HEAD gets the same response as GET; the library leaves the body out when it sends.
      e.resposta = std::move(r);
    }
    return e;
  }

  // Every route whose pattern matches, best first: at each segment a literal
  // beats an integer, which beats a text segment.
  struct Candidato {
    RotaInterna* rota;
    std::vector<int> nota;
    std::map<std::string, std::string> parametros;
  };
  // Fills in scores and parameters as it goes and may leave them half done when a later segment
  // fails, so each pattern is tried with a fresh Candidato.
  auto casa = [](const std::vector<Segmento>& padrao, const std::vector<std::string>& segs,
                 Candidato& c) {
    if (padrao.size() != segs.size()) {
      return false;
    }
    for (size_t i = 0; i < padrao.size(); ++i) {
      const Segmento& p = padrao[i];
      const std::string& s = segs[i];
      switch (p.tipo) {
        case TipoSegmento::literal:
          if (p.valor != s) {
            return false;
          }
          c.nota.push_back(3);
          break;
        case TipoSegmento::inteiro:
          if (s.empty() || !std::all_of(s.begin(), s.end(),
                                        [](unsigned char ch) { return ch >= '0' && ch <= '9'; })) {
            return false;
          }
          c.parametros[p.valor] = inteiroSaturado(s);
          c.nota.push_back(2);
          break;
        case TipoSegmento::texto:
          // An empty segment is not a value, so the address pag/ does not match pag/<nome_pagina>.
          if (s.empty()) {
            return false;
          }
          c.parametros[p.valor] = s;
          c.nota.push_back(1);
          break;
      }
    }
    return true;
  };
  auto procura = [&](const std::vector<std::string>& segs) {
    std::vector<Candidato> r;
    for (auto& rota : rotas_) {
      for (const auto& padrao : rota->padroes) {
        Candidato c{rota.get(), {}, {}};
        if (casa(padrao, segs, c)) {
          r.push_back(std::move(c));
          // A route enters the list once, with the first of its patterns that matches.
          break;
        }
      }
    }
    // Score vectors compare from the left, so earlier segments weigh more: for a/1, the pattern
    // a/<int:n> scores {3, 2} and a/<x> scores {3, 1}. The sort is stable, so equal scores keep
    // the order of registration.
    std::stable_sort(r.begin(), r.end(),
                     [](const Candidato& a, const Candidato& b) { return a.nota > b.nota; });
    return r;
  };
  std::vector<Candidato> candidatos = procura(segmentos);
  if (candidatos.empty()) {
    // "/vorsa" for a route "/vorsa/": redirect to the form with the slash.
    std::vector<std::string> comBarra = segmentos;
    comBarra.emplace_back();
    if (!segmentos.back().empty() && !procura(comBarra).empty()) {
      // The raw path keeps its escapes in the redirect. 308 has the client repeat the request with
      // the same method and body.
      std::string destino = std::string(caminhoBruto) + "/";
      e.resposta = Resposta::redireciona(destino, 308);
      return e;
    }
    e.resposta = naoEncontrado();
    return e;
  }
  // HEAD is accepted wherever GET is.
  auto aceita = [&](const RotaInterna& r, const std::string& m) {
    for (const std::string& x : r.rota.metodos) {
      if (x == m || (m == "HEAD" && x == "GET")) {
        return true;
      }
    }
    return false;
  };
  Candidato* escolhido = nullptr;
  // The best match that also takes the method wins, so a less specific route can serve a POST when
  // the most specific one has only GET.
  for (Candidato& c : candidatos) {
    if (aceita(*c.rota, metodo)) {
      escolhido = &c;
      break;
    }
  }
  // The methods of all matching routes are listed, sorted first because unique removes only
  // neighbouring repeats. OPTIONS is answered here unless a matching route lists it itself.
  if (!escolhido) {
    std::vector<std::string> permitidos;
    for (const Candidato& c : candidatos) {
      for (const std::string& m : c.rota->rota.metodos) {
        permitidos.push_back(m);
        if (m == "GET") {
          permitidos.emplace_back("HEAD");
        }
      }
    }
    permitidos.emplace_back("OPTIONS");
    std::sort(permitidos.begin(), permitidos.end());
    permitidos.erase(std::unique(permitidos.begin(), permitidos.end()), permitidos.end());
    if (metodo == "OPTIONS") {
      Resposta o = Resposta::texto("", 200);
      std::string lista;
      for (const std::string& m : permitidos) {
        lista += (lista.empty() ? "" : ", ") + m;
      }
      o.cabecalhos.emplace_back("Allow", lista);
      e.resposta = o;
      return e;
    }
    e.resposta = metodoNaoPermitido(permitidos);
    return e;
  }
  RotaInterna& rota = *escolhido->rota;
  // The limit comes last, so requests that end in a 404, a 405 or a redirect do not use up the
  // allowance.
  std::string excedido;
  if (!rota.limites.empty() &&
      !limitador_.permite(rota.rota.grupo, rota.limites, req.enderecoRemoto, &excedido)) {
    e.resposta = Resposta::texto(paginaErro(429, "Too Many Requests", excedido), 429);
    return e;
  }
  req.parametros = std::move(escolhido->parametros);
  e.rota = &rota;
  return e;
}

// Expects an Encontro from this application's own encontra, as the pointer is cast back without a
// check, and a request whose form has already been read. What a handler throws becomes a console
// line and a 500.
Resposta Aplicacao::executa(const Encontro& encontro, Requisicao& req) {
  if (encontro.resposta) {
    return *encontro.resposta;
  }
  const auto* rota = static_cast<const RotaInterna*>(encontro.rota);
  if (!rota) {
    return naoEncontrado();
  }
  try {
    if (rota->rota.trava == Trava::sim) {
      // The guard also frees the lock when the handler throws, before the message is printed.
      std::lock_guard<TravaBanco> guarda(trava_);
      return rota->rota.manipulador(req);
    }
    return rota->rota.manipulador(req);
  } catch (const std::exception& ex) {
    std::cout << "erro em " << rota->rota.grupo << " " << ex.what() << std::endl;
  } catch (...) {
    std::cout << "erro em " << rota->rota.grupo << " (erro desconhecido)" << std::endl;
  }
  return erroInterno();
}

// Takes a request whose method, headers, address and body are already filled in, and `alvo` as
// path and query together. The size is checked before the form is read, so an oversized body is
// not parsed.
Resposta Aplicacao::atende(Requisicao req, std::string_view alvo) {
  auto interrogacao = alvo.find('?');
  std::string_view caminho = alvo.substr(0, interrogacao);
  if (interrogacao != std::string_view::npos) {
    req.query = leUrlencoded(alvo.substr(interrogacao + 1));
  }
  Encontro e = encontra(req, caminho);
  if (e.resposta) {
    return *e.resposta;
  }
  if (req.corpo.size() > limiteCorpo_) {
    return Resposta::texto(paginaErro(413, "Request Entity Too Large",
                                      "The data value transmitted exceeds the capacity limit."),
                           413);
  }
  try {
    leFormulario(req);
  } catch (const std::exception&) {
    return Resposta::texto(paginaErro(400, "Bad Request", "Malformed form body."), 400);
  }
  return executa(e, req);
}

// ---------------------------------------------------------------- server

namespace {

// State of one request between the library's calls: `iniciado` once the headers are handled,
// `excedeu` once the body has passed the limit and been dropped, `respondido` once a response is
// chosen. `uri` is the address before decoding.
struct Contexto {
  std::string uri;
  bool iniciado = false;
  bool excedeu = false;
  bool respondido = false;
  Requisicao req;
  Aplicacao::Encontro encontro;
};

MHD_Result enviaResposta(MHD_Connection* con, const Resposta& r) {
  // The body is copied because `r` may be gone before the library has sent it.
  MHD_Response* m = MHD_create_response_from_buffer(
      r.corpo.size(), const_cast<char*>(r.corpo.data()), MHD_RESPMEM_MUST_COPY);
  if (!m) {
    return MHD_NO;
  }
  MHD_add_response_header(m, "Content-Type", r.tipo.c_str());
  for (const auto& [nome, valor] : r.cabecalhos) {
    MHD_add_response_header(m, nome.c_str(), valor.c_str());
  }
  MHD_Result ok = MHD_queue_response(con, static_cast<unsigned int>(r.status), m);
  // Gives up this function's own reference; the queued response keeps another until it is sent.
  MHD_destroy_response(m);
  return ok;
}

// Called once for each header. Names are stored in lower case, as the lookups here ask for them,
// and a repeated header keeps its last value.
MHD_Result coletaCabecalho(void* cls, MHD_ValueKind, const char* chave, const char* valor) {
  auto* mapa = static_cast<std::map<std::string, std::string>*>(cls);
  (*mapa)[minusculas(chave ? chave : "")] = valor ? valor : "";
  return MHD_YES;
}

// The text leaves out the port, so all connections of one client share a rate count. An address
// that cannot be told gives an empty string, and such clients share one count.
std::string enderecoCliente(MHD_Connection* con) {
  const MHD_ConnectionInfo* ci = MHD_get_connection_info(con, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!ci || !ci->client_addr) {
    return {};
  }
  char buf[INET6_ADDRSTRLEN] = {0};
  const sockaddr* sa = ci->client_addr;
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

Resposta muitoGrande() {
  return Resposta::texto(paginaErro(413, "Request Entity Too Large",
                                    "The data value transmitted exceeds the capacity limit."),
                         413);
}

}  // namespace

// The library gets this object's address as callback argument, so it must not move while the
// daemon runs. `app` is a reference and must outlive it.
struct Servidor::Daemon {
  Aplicacao& app;
  MHD_Daemon* d = nullptr;
  explicit Daemon(Aplicacao& a) : app(a) {}
  ~Daemon() {
    if (d) {
      // Waits for the library's threads to end, so no callback uses `app` afterwards.
      MHD_stop_daemon(d);
    }
  }

  // The library calls this with the address as it came, before decoding it, and hands the returned
  // pointer to `atende` as *conCls. Keeping this text is what lets encontra see escaped slashes.
  static void* registraUri(void*, const char* uri, MHD_Connection*) {
    auto* c = new Contexto;  // owned by MHD until terminado
    c->uri = uri ? uri : "";
    return c;
  }

  // Runs when a request ends, also when it was cut off, so the state is freed in either case.
  static void terminado(void*, MHD_Connection*, void** cls, MHD_RequestTerminationCode) {
    delete static_cast<Contexto*>(*cls);
    *cls = nullptr;
  }

  // Called several times for one request: first with the headers alone, then with each piece of
  // the body, at last with *tamanho at 0. The first call picks the route, the middle ones collect
  // the body, and the last reads the form and runs the handler.
  static MHD_Result atende(void* cls, MHD_Connection* con, const char*, const char* metodo,
                           const char*, const char* dados, size_t* tamanho, void** conCls) {
    auto* self = static_cast<Daemon*>(cls);
    auto* c = static_cast<Contexto*>(*conCls);
    if (!c) {
      return MHD_NO;
    }
    try {
      if (!c->iniciado) {
        c->iniciado = true;
        c->req.metodo = metodo ? metodo : "";
        c->req.enderecoRemoto = enderecoCliente(con);
        MHD_get_connection_values(con, MHD_HEADER_KIND, coletaCabecalho, &c->req.cabecalhos);
        auto interrogacao = c->uri.find('?');
        std::string caminho = c->uri.substr(0, interrogacao);
        if (interrogacao != std::string::npos) {
          c->req.query = leUrlencoded(std::string_view(c->uri).substr(interrogacao + 1));
        }
        // Matching before the body arrives lets an unknown address or an exceeded rate be answered
        // without taking in the upload. `iniciado` keeps this to one call per request, which the
        // rate count needs.
        c->encontro = self->app.encontra(c->req, caminho);
        if (c->encontro.resposta) {
          c->respondido = true;
          return enviaResposta(con, *c->encontro.resposta);
        }
        // A declared length over the limit is refused at once. One that is not a plain number is
        // passed over, since the bytes received are counted anyway.
        std::string tamanhoDeclarado = c->req.cabecalho("content-length");
        if (!tamanhoDeclarado.empty()) {
          uint64_t n = 0;
          bool valido = true;
          for (char ch : tamanhoDeclarado) {
            if (ch < '0' || ch > '9' || n > UINT64_MAX / 10) {
              valido = false;
              break;
            }
            n = n * 10 + static_cast<uint64_t>(ch - '0');
          }
          if (valido && n > self->app.limiteCorpo()) {
            c->respondido = true;
            return enviaResposta(con, muitoGrande());
          }
        }
        // No response is queued yet, so MHD_YES asks the library to go on with the body.
        return MHD_YES;
      }
      if (*tamanho > 0) {
        if (!c->excedeu) {
          // A body of exactly the limit is accepted. Beyond it the memory is given back, and the
          // rest of the upload is read and thrown away until the last call answers 413. Setting
          // *tamanho to 0 tells the library that the piece was consumed.
          if (c->req.corpo.size() + *tamanho > self->app.limiteCorpo()) {
            c->excedeu = true;
            c->req.corpo.clear();
            c->req.corpo.shrink_to_fit();
          } else {
            c->req.corpo.append(dados, *tamanho);
          }
        }
        *tamanho = 0;
        return MHD_YES;
      }
      if (c->respondido) {
        return MHD_YES;
      }
      c->respondido = true;
      if (c->excedeu) {
        return enviaResposta(con, muitoGrande());
      }
      try {
        leFormulario(c->req);
      } catch (const std::exception&) {
        return enviaResposta(
            con, Resposta::texto(paginaErro(400, "Bad Request", "Malformed form body."), 400));
      }
      return enviaResposta(con, self->app.executa(c->encontro, c->req));
    } catch (const std::exception& e) {
      // An exception must not pass through the C library, so it ends here as a 500.
      std::cout << "erro no servidor HTTP " << e.what() << std::endl;
      c->respondido = true;
      return enviaResposta(con, erroInterno());
    }
  }
};

// Serves from the moment it is built, so the routes have to be registered already. Throws when the
// address is not dotted IPv4 or the daemon cannot start, for instance because the port is taken.
Servidor::Servidor(Aplicacao& app, const std::string& endereco, uint16_t porta)
    : daemon_(std::make_unique<Daemon>(app)) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(porta);
  if (inet_pton(AF_INET, endereco.c_str(), &sa.sin_addr) != 1) {
    throw std::runtime_error("endereço inválido: " + endereco);
  }
  // With a thread per connection, handlers run side by side unless their routes ask for the lock,
  // so what they share needs its own protection.
  unsigned int flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD |
                       MHD_USE_POLL | MHD_USE_ERROR_LOG;
  daemon_->d = MHD_start_daemon(
      flags, porta, nullptr, nullptr, &Daemon::atende, daemon_.get(), MHD_OPTION_SOCK_ADDR,
      reinterpret_cast<sockaddr*>(&sa), MHD_OPTION_URI_LOG_CALLBACK, &Daemon::registraUri, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, &Daemon::terminado, nullptr, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      static_cast<size_t>(256 * 1024), MHD_OPTION_END);
  if (!daemon_->d) {
    throw std::runtime_error("não foi possível servir HTTP em " + endereco + ":" +
                             std::to_string(porta));
  }
  // With port 0 the system picks a free one; this asks for the port really in use.
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_->d, MHD_DAEMON_INFO_BIND_PORT);
  porta_ = info ? info->port : porta;
}

Servidor::~Servidor() = default;

// ---------------------------------------------------------------- templates

namespace {

// Template texts by name, each with the file time it was read at. Request threads share it, so the
// cache is used under `mutex`.
struct Modelos {
  std::mutex mutex;
  std::string pasta = "templates";
  struct Item {
    fs::file_time_type quando;
    std::string texto;
  };
  std::map<std::string, Item> cache;
};

// Created at first use; C++ makes the creation of a local static thread-safe.
Modelos& modelos() {
  static Modelos m;
  return m;
}

// Converts nested values by recursion. null becomes false, so its section is left out; numbers
// become their JSON text, so 0 is shown as "0" and is not false.
kainjow::mustache::data paraDados(const json& j) {
  using kainjow::mustache::data;
  if (j.is_object()) {
    data d{data::type::object};
    for (auto it = j.begin(); it != j.end(); ++it) {
      d.set(it.key(), paraDados(it.value()));
    }
    return d;
  }
  if (j.is_array()) {
    data d{data::type::list};
    for (const json& v : j) {
      d.push_back(paraDados(v));
    }
    return d;
  }
  if (j.is_string()) {
    return data(j.get<std::string>());
  }
  if (j.is_boolean()) {
    return data(j.get<bool>());
  }
  if (j.is_null()) {
    return data(false);
  }
  return data(j.dump());
}

}  // namespace

// The cache is keyed by names relative to the folder, so texts of the former folder have to go.
void definePastaModelos(std::string pasta) {
  Modelos& m = modelos();
  std::lock_guard<std::mutex> g(m.mutex);
  m.pasta = std::move(pasta);
  m.cache.clear();
}

const std::string& pastaModelos() { return modelos().pasta; }

namespace {

// The text of templates/<nome>, from the cache while the file is unchanged.
std::string leModelo(const std::string& nome) {
  Modelos& m = modelos();
  std::lock_guard<std::mutex> g(m.mutex);
  if (nome.empty() || nome.find("..") != std::string::npos || nome[0] == '/') {
    throw std::runtime_error("modelo inválido: " + nome);
  }
  fs::path caminho = fs::path(m.pasta) / nome;
  std::error_code ec;
  // The time is taken before the text is read, so a change during the read shows as a different
  // time at the next call and the file is read again.
  auto quando = fs::last_write_time(caminho, ec);
  if (ec) {
    throw std::runtime_error("modelo não encontrado: " + nome);
  }
  auto it = m.cache.find(nome);
  if (it == m.cache.end() || it->second.quando != quando) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f) {
      throw std::runtime_error("modelo não encontrado: " + nome);
    }
    std::ostringstream conteudo;
    conteudo << f.rdbuf();
    m.cache[nome] = {quando, conteudo.str()};
  }
  // Returns a copy, so rendering happens after the lock is released. The head section calls
  // leModelo again while a page is rendered, which would block on this same mutex if it were still
  // held.
  return m.cache[nome].texto;
}

const std::string kCabecalho = "cabecalho";

// `comCabecalho` is false for the head file itself, so cabecalho.html cannot pull itself in
// without end. Throws when the template cannot be parsed or rendered.
std::string renderiza(const std::string& nome, const std::string& texto, const json& dados,
                      bool comCabecalho) {
  kainjow::mustache::mustache tmpl(texto);
  if (!tmpl.is_valid()) {
    throw std::runtime_error("modelo " + nome + ": " + tmpl.error_message());
  }
  kainjow::mustache::data d = paraDados(dados);
  // A value named cabecalho in the page's data takes the place of the shared head. The lambda
  // refers to `dados`, which is still alive because the rendering happens within this call.
  if (comCabecalho && dados.is_object() && !dados.contains(kCabecalho)) {
    // {{#cabecalho}}Title{{/cabecalho}}: the shared head of the pages,
    // cabecalho.html, rendered with the page's values and `titulo`, the
    // section's text without surrounding blanks. The head file's final line
    // break gives way to the one after the section.
    d.set(kCabecalho, kainjow::mustache::lambda2{[&dados](const std::string& secao,
                                                          const kainjow::mustache::renderer&) {
            // A section holding " Mapa \n" gives the title "Mapa"; one of blanks only gives an
            // empty title, and `fim` is then not used.
            auto ini = secao.find_first_not_of(" \t\r\n");
            auto fim = secao.find_last_not_of(" \t\r\n");
            json comTitulo = dados;
            comTitulo["titulo"] = ini == std::string::npos ? "" : secao.substr(ini, fim - ini + 1);
            const std::string arquivo = kCabecalho + ".html";
            std::string r = renderiza(arquivo, leModelo(arquivo), comTitulo, false);
            if (!r.empty() && r.back() == '\n') {
              r.pop_back();
            }
            return r;
          }});
  }
  std::string r = tmpl.render(d);
  // Checked again because rendering can fail as well, and the library reports that in the
  // template's state instead of throwing.
  if (!tmpl.is_valid()) {
    throw std::runtime_error("modelo " + nome + ": " + tmpl.error_message());
  }
  return r;
}

}  // namespace

std::string renderizaModelo(const std::string& nome, const json& dados) {
  return renderiza(nome, leModelo(nome), dados, true);
}

// One of the three marks is enough, so an Android tablet without "Mobile" in its header counts as
// mobile too. The search is case-sensitive.
bool clienteMovel(const Requisicao& req) {
  std::string ua = req.cabecalho("user-agent");
  return ua.find("Mobile") != std::string::npos || ua.find("Opera Mini") != std::string::npos ||
         ua.find("Android") != std::string::npos;
}

}  // namespace http
