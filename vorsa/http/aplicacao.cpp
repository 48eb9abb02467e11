#include "http/aplicacao.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "http/corpo.hpp"
#include "http/erros.hpp"
#include "http/estaticos.hpp"

namespace http {

namespace fs = std::filesystem;
using texto::decodificaPercentual;
using texto::divide;

namespace {

enum class TipoSegmento { literal, texto, inteiro };

struct Segmento {
  TipoSegmento tipo;
  std::string valor;  // literal text or parameter name
};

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

}  // namespace

struct RotaInterna {
  Rota rota;
  std::vector<std::vector<Segmento>> padroes;
  std::vector<Limite> limites;
};

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// One address other than the local user's holds at most half of a budget,
// and a quarter is kept for the local user.
Partilha partilhaDe(size_t bytes) { return {bytes / 2, bytes / 4}; }

// The path's segments, each percent-decoded once.
std::vector<std::string> segmentosDe(std::string_view caminhoBruto) {
  std::vector<std::string> segmentos;
  for (const std::string& b : divide(caminhoBruto, '/')) {
    segmentos.push_back(decodificaPercentual(b, false));
  }
  return segmentos;
}

std::string juntaSegmentos(const std::vector<std::string>& segmentos) {
  std::string caminho;
  for (size_t i = 0; i < segmentos.size(); ++i) {
    caminho += (i ? "/" : "") + segmentos[i];
  }
  return caminho;
}

Resposta opcoes(const std::string& permitidos) {
  Resposta o = Resposta::texto("", 200);
  o.cabecalhos.emplace_back("Allow", permitidos);
  return o;
}

// The answer to a path under "/static/" of `pasta` (outside the base path,
// without a limit); nullopt for any other path.
std::optional<Resposta> arquivoEstatico(const std::string& pasta,
                                        const std::vector<std::string>& segmentos,
                                        const Requisicao& req) {
  if (pasta.empty() || segmentos.size() < 3 || !segmentos[0].empty() || segmentos[1] != "static") {
    return std::nullopt;
  }
  const std::string& metodo = req.metodo;
  if (metodo != "GET" && metodo != "HEAD" && metodo != "OPTIONS") {
    return metodoNaoPermitido({"GET", "HEAD", "OPTIONS"});
  }
  std::vector<std::string> resto(segmentos.begin() + 2, segmentos.end());
  auto r = respostaEstatica(pasta, std::move(resto), req);
  if (!r) {
    return naoEncontrado();
  }
  if (metodo == "OPTIONS") {
    return opcoes("GET, HEAD, OPTIONS");
  }
  return r;
}

// A route whose pattern matches the path, with the rank of the match and
// the path's parameters.
struct Candidato {
  RotaInterna* rota;
  std::vector<int> nota;
  std::map<std::string, std::string> parametros;
};

// Matches the path against one pattern: at each segment a literal scores 3,
// an integer 2 and a text segment 1.
bool casa(const std::vector<Segmento>& padrao, const std::vector<std::string>& segs, Candidato& c) {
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
      case TipoSegmento::inteiro: {
        // Decimal digits only; the value's text, saturated at INT64_MAX.
        const std::optional<int64_t> v =
            texto::inteiro(s, texto::Escrita::digitos, texto::Excesso::satura);
        if (!v) {
          return false;
        }
        c.parametros[p.valor] = std::to_string(*v);
        c.nota.push_back(2);
        break;
      }
      case TipoSegmento::texto:
        if (s.empty()) {
          return false;
        }
        c.parametros[p.valor] = s;
        c.nota.push_back(1);
        break;
    }
  }
  return true;
}

// Every route whose pattern matches, best first: at each segment a literal
// beats an integer, which beats a text segment.
std::vector<Candidato> procura(const std::vector<std::unique_ptr<RotaInterna>>& rotas,
                               const std::vector<std::string>& segs) {
  std::vector<Candidato> r;
  for (const auto& rota : rotas) {
    for (const auto& padrao : rota->padroes) {
      Candidato c{rota.get(), {}, {}};
      if (casa(padrao, segs, c)) {
        r.push_back(std::move(c));
        break;
      }
    }
  }
  std::stable_sort(r.begin(), r.end(),
                   [](const Candidato& a, const Candidato& b) { return a.nota > b.nota; });
  return r;
}

// A path no route matches: "/vorsa" for a route "/vorsa/" redirects to the
// form with the slash; anything else is 404.
Resposta semRota(const std::vector<std::unique_ptr<RotaInterna>>& rotas,
                 const std::vector<std::string>& segmentos, std::string_view caminhoBruto) {
  std::vector<std::string> comBarra = segmentos;
  comBarra.emplace_back();
  if (!segmentos.back().empty() && !procura(rotas, comBarra).empty()) {
    return Resposta::redireciona(std::string(caminhoBruto) + "/", 308);
  }
  return naoEncontrado();
}

bool aceita(const RotaInterna& r, const std::string& metodo) {
  for (const std::string& x : r.rota.metodos) {
    if (x == metodo || (metodo == "HEAD" && x == "GET")) {
      return true;
    }
  }
  return false;
}

// The path matches routes that do not take the method: OPTIONS lists the
// methods they take, any other method gets 405.
Resposta metodoRecusado(const std::vector<Candidato>& candidatos, const std::string& metodo) {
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
    std::string lista;
    for (const std::string& m : permitidos) {
      lista += (lista.empty() ? "" : ", ") + m;
    }
    return opcoes(lista);
  }
  return metodoNaoPermitido(permitidos);
}

// Runs the handler of a request of another address than the local user's,
// which holds the lock: its stop test (clienteSaiu, which the engine's
// progress handler and the export loops ask) also answers true once the
// local user waits for the lock. A handler stopped so (it asked and was
// told to stop) answers servidorOcupadoComLocal, whatever it made or threw;
// one that finished without being stopped keeps its answer.
Resposta executaCedendo(const Manipulador& manipulador, const TravaBanco& trava, Requisicao& req) {
  auto bCedeu = std::make_shared<std::atomic<bool>>(false);
  struct Restaura {
    Requisicao& req;
    std::function<bool()> saiu;
    ~Restaura() { req.clienteSaiu = std::move(saiu); }
  } restaura{req, req.clienteSaiu};
  req.clienteSaiu = [&trava, bCedeu, saiu = restaura.saiu] {
    if (trava.deveCeder()) {
      *bCedeu = true;
      return true;
    }
    return saiu && saiu();
  };
  try {
    Resposta r = manipulador(req);
    if (*bCedeu) {
      return servidorOcupadoComLocal();
    }
    return r;
  } catch (...) {
    if (*bCedeu) {
      return servidorOcupadoComLocal();
    }
    throw;
  }
}

}  // namespace

Aplicacao::Aplicacao(std::string base, TravaBanco& trava, Relogio relogio)
    : base_(std::move(base)),
      trava_(trava),
      limitador_(std::move(relogio)),
      orcamentoCorpos_(std::make_unique<Orcamento>(256 * kMiB, partilhaDe(256 * kMiB))),
      orcamentoJson_(std::make_unique<Orcamento>(512 * kMiB, partilhaDe(512 * kMiB))) {}

void Aplicacao::defineMemoria(size_t corpos, size_t decodificacao) {
  orcamentoCorpos_ = std::make_unique<Orcamento>(corpos, partilhaDe(corpos));
  orcamentoJson_ = std::make_unique<Orcamento>(decodificacao, partilhaDe(decodificacao));
}

Aplicacao::~Aplicacao() = default;

void Aplicacao::registra(Rota rota) {
  auto r = std::make_unique<RotaInterna>();
  for (const std::string& p : rota.padroes) {
    std::string completo = (!p.empty() && p[0] == '/') ? p : base_ + p;
    r->padroes.push_back(compilaPadrao(completo));
  }
  try {
    r->limites = leLimites(rota.limite);
  } catch (const ErroLimite& e) {
    throw std::invalid_argument(rota.grupo + ": " + e.what());
  }
  for (std::string& m : rota.metodos) {
    m = texto::maiusculasAscii(m);
  }
  r->rota = std::move(rota);
  rotas_.push_back(std::move(r));
}

void Aplicacao::defineEstaticos(std::string pasta) { pastaEstaticos_ = std::move(pasta); }

Aplicacao::Encontro Aplicacao::encontra(Requisicao& req, std::string_view caminhoBruto) {
  Encontro e;
  const std::vector<std::string> segmentos = segmentosDe(caminhoBruto);
  req.caminho = juntaSegmentos(segmentos);
  if (std::optional<Resposta> estatico = arquivoEstatico(pastaEstaticos_, segmentos, req)) {
    e.resposta = std::move(estatico);
    return e;
  }
  std::vector<Candidato> candidatos = procura(rotas_, segmentos);
  if (candidatos.empty()) {
    e.resposta = semRota(rotas_, segmentos, caminhoBruto);
    return e;
  }
  auto escolhido = std::find_if(candidatos.begin(), candidatos.end(),
                                [&req](const Candidato& c) { return aceita(*c.rota, req.metodo); });
  if (escolhido == candidatos.end()) {
    e.resposta = metodoRecusado(candidatos, req.metodo);
    return e;
  }
  RotaInterna& rota = *escolhido->rota;
  std::string excedido;
  if (!rota.limites.empty() &&
      !limitador_.permite(rota.rota.grupo, rota.limites, req.enderecoRemoto, &excedido)) {
    e.resposta = muitasRequisicoes(excedido);
    return e;
  }
  req.parametros = std::move(escolhido->parametros);
  e.rota = &rota;
  return e;
}

bool Aplicacao::comTrava(const Encontro& encontro) const {
  const auto* rota = static_cast<const RotaInterna*>(encontro.rota);
  return rota && rota->rota.trava == Trava::sim;
}

void Aplicacao::iniciaPrazo(Requisicao& req) const {
  if (tempoLimite_.count() > 0 && req.prazo == std::chrono::steady_clock::time_point::max()) {
    req.prazo = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(tempoLimite_);
  }
}

Resposta Aplicacao::executa(const Encontro& encontro, Requisicao& req) {
  if (encontro.resposta) {
    return *encontro.resposta;
  }
  const auto* rota = static_cast<const RotaInterna*>(encontro.rota);
  if (!rota) {
    return naoEncontrado();
  }
  iniciaPrazo(req);
  if (!req.orcamentoJson) {
    req.orcamentoJson = orcamentoJson_.get();
  }
  try {
    for (const Verificacao& verifica : rota->rota.verificacoes) {
      if (std::optional<Resposta> recusa = verifica(req)) {
        return std::move(*recusa);
      }
    }
    if (rota->rota.formulario == Formulario::sim) {
      leFormulario(req);
      for (const Verificacao& verifica : rota->rota.verificacoesDoFormulario) {
        if (std::optional<Resposta> recusa = verifica(req)) {
          return std::move(*recusa);
        }
      }
    }
    if (rota->rota.trava == Trava::sim) {
      if (!trava_.tentaAte(req.prazo, req.clienteSaiu, req.enderecoRemoto)) {
        return servidorOcupado();
      }
      std::lock_guard<TravaBanco> guarda(trava_, std::adopt_lock);
      if (req.enderecoRemoto == kEnderecoLocal) {
        return rota->rota.manipulador(req);
      }
      return executaCedendo(rota->rota.manipulador, trava_, req);
    }
    return rota->rota.manipulador(req);
  } catch (const CorpoRecusado& recusa) {
    return recusa.resposta();
  } catch (const std::exception& ex) {
    console::linha("erro em " + rota->rota.grupo + " " + ex.what());
  } catch (...) {
    console::linha("erro em " + rota->rota.grupo + " (erro desconhecido)");
  }
  return erroInterno();
}

}  // namespace http
