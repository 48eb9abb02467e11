#include "http/corpo.hpp"

#include <map>
#include <stdexcept>

#include "comum/texto.hpp"

namespace http {

using texto::aparaBrancos;
using texto::decodificaPercentual;
using texto::divide;
using texto::minusculasAscii;

std::multimap<std::string, std::string> leUrlencoded(std::string_view texto) {
  std::multimap<std::string, std::string> r;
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
      auto dp = l.find(':');
      if (dp == std::string::npos) {
        continue;
      }
      cabs[minusculasAscii(aparaBrancos(l.substr(0, dp)))] = aparaBrancos(l.substr(dp + 1));
    }
    size_t inicio = fimCab + 4;
    auto fim = c.find("\r\n" + delim, inicio);
    if (fim == std::string::npos) {
      throw std::runtime_error("corpo multipart: parte sem fim");
    }
    std::string conteudo = c.substr(inicio, fim - inicio);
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
    pos = fim + 2 + delim.size();
  }
}

}  // namespace

void leFormulario(Requisicao& req) {
  std::string tipo = req.cabecalho("content-type");
  std::string base = minusculasAscii(aparaBrancos(tipo.substr(0, tipo.find(';'))));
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

}  // namespace http
