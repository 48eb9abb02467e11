#include "http/corpo.hpp"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

#include "comum/texto.hpp"
#include "http/erros.hpp"
#include "http/orcamento.hpp"

namespace http {

using texto::aparaBrancos;
using texto::decodificaPercentual;
using texto::divide;
using texto::minusculasAscii;

std::multimap<std::string, std::string> leUrlencoded(std::string_view texto) {
  std::multimap<std::string, std::string> r;
  // Each piece is decoded from the text itself: a large field is held once,
  // decoded, and never as a copy of its encoded form.
  while (!texto.empty()) {
    const std::size_t e = texto.find('&');
    const std::string_view peca = texto.substr(0, e);
    texto = e == std::string_view::npos ? std::string_view() : texto.substr(e + 1);
    if (peca.empty()) {
      continue;
    }
    const std::size_t igual = peca.find('=');
    if (igual == std::string_view::npos) {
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
  const std::string alvo = minusculasAscii(nome);
  while (i < cabecalho.size()) {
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
    std::string chave = minusculasAscii(aparaBrancos(cabecalho.substr(i, igual - i)));
    i = igual + 1;
    std::string valor;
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
      valor =
          aparaBrancos(cabecalho.substr(i, fim == std::string::npos ? std::string::npos : fim - i));
      i = fim == std::string::npos ? cabecalho.size() : fim;
    }
    if (chave == alvo) {
      return valor;
    }
  }
  return std::nullopt;
}

// The bytes of a form searched between two looks at the request's deadline.
constexpr std::size_t kJanelaBusca = std::size_t{8} << 20;

void confereTempo(const Requisicao& req) {
  if (std::chrono::steady_clock::now() > req.prazo || req.desistiu()) {
    throw CorpoRecusado(servidorOcupado());
  }
}

// The first `agulha` in `texto` from `desde` (npos when none): one linear
// scan (glibc's memmem is linear in the bytes searched), in windows between
// which the request's deadline is looked at.
std::size_t procura(const Requisicao& req, std::string_view texto, std::string_view agulha,
                    std::size_t desde) {
  while (desde < texto.size() && texto.size() - desde >= agulha.size()) {
    confereTempo(req);
    const std::size_t fim = std::min(texto.size(), desde + kJanelaBusca + agulha.size() - 1);
    const void* achado = ::memmem(texto.data() + desde, fim - desde, agulha.data(), agulha.size());
    if (achado) {
      return static_cast<std::size_t>(static_cast<const char*>(achado) - texto.data());
    }
    if (fim == texto.size()) {
      break;
    }
    desde = fim - (agulha.size() - 1);
  }
  return std::string_view::npos;
}

[[noreturn]] void malFormado() { throw CorpoRecusado(corpoMalFormado()); }

void contaCampo(std::size_t& campos) {
  if (++campos > kMaximoCamposFormulario) {
    throw CorpoRecusado(muitoGrande());
  }
}

void leMultipart(Requisicao& req, const std::string& limite) {
  const std::string_view c = req.corpo;
  const std::string delim = "--" + limite;
  const std::string proximo = "\r\n" + delim;
  std::size_t pos = procura(req, c, delim, 0);
  if (pos == std::string_view::npos) {
    malFormado();
  }
  pos += delim.size();
  std::size_t campos = 0;
  while (true) {
    if (c.substr(pos, 2) == "--") {
      return;  // closing delimiter
    }
    if (c.substr(pos, 2) != "\r\n") {
      malFormado();
    }
    pos += 2;
    contaCampo(campos);
    const std::size_t fimCab = procura(req, c, "\r\n\r\n", pos);
    if (fimCab == std::string_view::npos) {
      malFormado();
    }
    std::map<std::string, std::string> cabs;
    for (const std::string& linha : divide(c.substr(pos, fimCab - pos), '\n')) {
      std::string l = linha;
      if (!l.empty() && l.back() == '\r') {
        l.pop_back();
      }
      auto dp = l.find(':');
      if (dp == std::string::npos) {
        continue;
      }
      cabs[minusculasAscii(aparaBrancos(l.substr(0, dp)))] = aparaBrancos(l.substr(dp + 1));
    }
    const std::size_t inicio = fimCab + 4;
    const std::size_t fim = procura(req, c, proximo, inicio);
    if (fim == std::string_view::npos) {
      malFormado();
    }
    std::string conteudo(c.substr(inicio, fim - inicio));
    std::string disp = cabs["content-disposition"];
    auto nome = parametroCabecalho(disp, "name");
    auto arquivo = parametroCabecalho(disp, "filename");
    if (nome) {
      if (arquivo) {
        req.arquivos.push_back({*nome, *arquivo, cabs["content-type"], std::move(conteudo)});
      } else {
        req.form.emplace(*nome, std::move(conteudo));
      }
    }
    pos = fim + proximo.size();
  }
}

}  // namespace

void leFormulario(Requisicao& req) {
  std::string tipo = req.cabecalho("content-type");
  std::string base = minusculasAscii(aparaBrancos(tipo.substr(0, tipo.find(';'))));
  if (base == "application/x-www-form-urlencoded") {
    confereTempo(req);
    std::size_t campos = 1;
    for (std::size_t i = 0; (i = req.corpo.find('&', i)) != std::string::npos; ++i) {
      contaCampo(campos);
    }
    req.form = leUrlencoded(req.corpo);
  } else if (base == "multipart/form-data") {
    auto limite = parametroCabecalho(tipo, "boundary");
    if (!limite || limite->empty() || limite->size() > kTamanhoMaximoBoundary) {
      malFormado();
    }
    leMultipart(req, *limite);
  } else {
    return;
  }
  // The fields and files hold all that the form's handlers read: the raw
  // body goes, so that a large field is not held twice while it is handled.
  std::string().swap(req.corpo);
}

}  // namespace http

namespace http {

// What the JSON readers keep for one request: the decoded body and the
// memory reserved for every text decoded.
struct LeituraJson {
  bool lido = false;
  std::optional<json> corpo;
  std::vector<Orcamento::Reserva> reservas;
};

namespace {

// Bytes that one value may take once decoded (the value, its place in its
// container, a short text or key of its own), counted with room for the
// growth of the containers.
constexpr std::size_t kBytesPorValor = 200;

Resposta recusa(int status, std::string texto) { return Resposta::texto(std::move(texto), status); }

}  // namespace

std::size_t custoDecodificacao(std::size_t bytes, const json_limitado::Medida& medida) {
  constexpr std::size_t kMaximo = std::numeric_limits<std::size_t>::max();
  if (bytes > kMaximo / 8 || medida.valores > kMaximo / (2 * kBytesPorValor)) {
    return kMaximo;
  }
  // The texts once decoded and once written back (escaped: at most three
  // times their bytes), and the values.
  return 4 * bytes + kBytesPorValor * medida.valores;
}

std::optional<json> leJson(const Requisicao& req, std::string_view texto) {
  // The measure first: deep text is refused, and text with a NUL byte
  // taken for no JSON, before any memory is reserved or anything decoded.
  const json_limitado::Medida medida = json_limitado::mede(texto);
  if (medida.profundidade > kProfundidadeMaximaJson) {
    throw CorpoRecusado(recusa(400, "JSON com mais de " + std::to_string(kProfundidadeMaximaJson) +
                                        " níveis de aninhamento"));
  }
  if (medida.nul) {
    return std::nullopt;
  }
  if (!req.leituraJson_) {
    req.leituraJson_ = std::make_shared<LeituraJson>();
  }
  if (req.orcamentoJson) {
    Orcamento& orcamento = *req.orcamentoJson;
    const std::size_t custo = custoDecodificacao(texto.size(), medida);
    if (custo > orcamento.maximoDe(req.enderecoRemoto)) {
      throw CorpoRecusado(recusa(413, "O conteúdo enviado é grande demais para este servidor."));
    }
    Orcamento::Reserva reserva =
        orcamento.espera(custo, req.prazo, req.clienteSaiu, req.enderecoRemoto);
    if (reserva.bytes() < custo) {
      throw CorpoRecusado(servidorOcupado());
    }
    req.leituraJson_->reservas.push_back(std::move(reserva));
  }
  json_limitado::LeituraDe<json> lida =
      json_limitado::leOrdenado(texto, static_cast<int>(kProfundidadeMaximaJson), medida);
  if (lida.falha != json_limitado::Falha::nenhuma) {
    return std::nullopt;
  }
  return std::move(lida.valor);
}

const json* Requisicao::corpoJson() const {
  if (!leituraJson_) {
    leituraJson_ = std::make_shared<LeituraJson>();
  }
  LeituraJson& l = *leituraJson_;
  if (!l.lido) {
    l.corpo = leJson(*this, corpo);
    l.lido = true;
  }
  return l.corpo ? &*l.corpo : nullptr;
}

bool textoAceito(std::string_view texto) {
  return texto.find('\0') == std::string_view::npos && texto::utf8Valido(texto);
}

}  // namespace http
