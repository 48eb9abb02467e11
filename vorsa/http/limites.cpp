#include "http/limites.hpp"

#include <algorithm>
#include <deque>
#include <map>

#include "comum/texto.hpp"

namespace http {

using texto::aparaBrancos;
using texto::divide;
using texto::minusculasAscii;

std::vector<Limite> leLimites(std::string_view texto) {
  static const std::map<std::string, int64_t> kPeriodos = {
      {"second", 1},  {"minute", 60},        {"hour", 3600},
      {"day", 86400}, {"month", 86400 * 30}, {"year", 86400 * 365}};
  std::vector<Limite> r;
  for (const std::string& bruto : divide(texto, ';')) {
    std::string peca = aparaBrancos(bruto);
    if (peca.empty()) {
      continue;
    }
    auto erro = [&] { return ErroLimite("limite de taxa inválido: '" + peca + "'"); };
    std::string quantidade;
    std::string resto;
    auto barra = peca.find('/');
    if (barra != std::string::npos) {
      quantidade = aparaBrancos(peca.substr(0, barra));
      resto = aparaBrancos(peca.substr(barra + 1));
    } else {
      auto per = minusculasAscii(peca).find(" per ");
      if (per == std::string::npos) {
        throw erro();
      }
      quantidade = aparaBrancos(peca.substr(0, per));
      resto = aparaBrancos(peca.substr(per + 5));
    }
    const std::optional<int64_t> vezes =
        texto::inteiro(quantidade, texto::Escrita::digitos, texto::Excesso::recusa);
    if (!vezes || quantidade.size() > 12) {
      throw erro();
    }
    int64_t multiplo = 1;
    std::string nome = minusculasAscii(resto);
    auto espaco = nome.find(' ');
    if (espaco != std::string::npos) {
      std::string n = nome.substr(0, espaco);
      const std::optional<int64_t> lido =
          texto::inteiro(n, texto::Escrita::digitos, texto::Excesso::recusa);
      if (!lido || n.size() > 9) {
        throw erro();
      }
      multiplo = *lido;
      nome = aparaBrancos(nome.substr(espaco + 1));
    }
    if (nome.size() > 1 && nome.back() == 's') {
      nome.pop_back();
    }
    auto it = kPeriodos.find(nome);
    if (it == kPeriodos.end() || multiplo <= 0) {
      throw erro();
    }
    Limite l;
    l.quantidade = *vezes;
    l.periodo = std::chrono::seconds(it->second * multiplo);
    l.texto = peca;
    r.push_back(l);
  }
  return r;
}

struct Limitador::Estado {
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> contagens;
  std::map<std::string, std::chrono::seconds> periodos;
};

Limitador::Limitador(Relogio relogio)
    : relogio_(std::move(relogio)), estado_(std::make_unique<Estado>()) {}

Limitador::~Limitador() = default;

bool Limitador::permite(const std::string& grupo, const std::vector<Limite>& limites,
                        const std::string& endereco, std::string* excedido) {
  auto agora = relogio_();
  std::lock_guard<std::mutex> guarda(mutex_);
  // Now and then, forget counts that no window holds any more.
  if (agora - ultimaLimpeza_ > std::chrono::minutes(10)) {
    for (auto it = estado_->contagens.begin(); it != estado_->contagens.end();) {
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
  std::vector<std::deque<std::chrono::steady_clock::time_point>*> filas;
  for (size_t i = 0; i < limites.size(); ++i) {
    const Limite& l = limites[i];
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

}  // namespace http
