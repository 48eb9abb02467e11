#pragma once
// Shared pieces of the web search tests: a stand-in recogniser that finds
// given texts, a keyword module over it with small word lists, and a search
// module whose pauses and console lines are recorded.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/servidor_falso.hpp"
#include "modulos/busca/vorsa_busca.hpp"
#include "modulos/busca/vorsa_palavras.hpp"

namespace apoio_busca {

// One answer of a stand-in server.
inline RespostaFalsa responde(unsigned status, std::string tipo, std::string corpo,
                              std::vector<std::pair<std::string, std::string>> cabecalhos = {}) {
  RespostaFalsa r;
  r.status = status;
  r.tipo = std::move(tipo);
  r.corpo = std::move(corpo);
  r.cabecalhos = std::move(cabecalhos);
  return r;
}

// Finds every occurrence of each (text, label) in the text, in text order.
class ModeloFalso : public busca::ModeloEntidades {
 public:
  explicit ModeloFalso(std::vector<std::pair<std::string, std::string>> achados)
      : achados_(std::move(achados)) {}
  std::vector<busca::Entidade> entidades(std::string_view texto) const override {
    std::vector<busca::Entidade> r;
    for (const auto& [t, rotulo] : achados_) {
      std::size_t i = 0;
      while ((i = texto.find(t, i)) != std::string_view::npos) {
        r.push_back({t, rotulo, i, i + t.size()});
        i += t.size();
      }
    }
    std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.inicio < b.inicio; });
    return r;
  }

 private:
  std::vector<std::pair<std::string, std::string>> achados_;
};

// A keyword module whose recogniser finds `achados` in any language, with
// word lists holding `palavras` (and `conjugacoes`).
struct PalavrasFalsas {
  apoio::PastaTemporaria pasta;
  std::atomic<int> carregamentos{0};
  std::vector<std::string> idiomasCarregados;
  std::mutex m;

  std::unique_ptr<busca::VorsaPalavras> cria(
      std::vector<std::pair<std::string, std::string>> achados,
      const std::string& palavras = "casa\nbanco\n", const std::string& conjugacoes = "fala\n",
      std::string idioma = "pt") {
    pasta.escreve("palavras.txt", palavras);
    pasta.escreve("palavras_conjugacoes.txt", conjugacoes);
    busca::PlataformaPalavras p;
    p.carregaModelo = [this,
                       achados](std::string_view id) -> std::unique_ptr<busca::ModeloEntidades> {
      ++carregamentos;
      std::lock_guard<std::mutex> l(m);
      idiomasCarregados.emplace_back(id);
      return std::make_unique<ModeloFalso>(achados);
    };
    p.detectaIdioma = [idioma](std::string_view) { return idioma; };
    return busca::VorsaPalavras::carrega(pasta.caminho(), std::move(p));
  }
};

// Settings for tests: no pause (recorded), console lines kept.
struct Registro {
  std::mutex m;
  std::vector<double> pausas;
  std::vector<std::string> linhas;

  busca::ConfigBusca config(const std::string& urlMetabusca, const std::filesystem::path& pasta) {
    busca::ConfigBusca c;
    c.url_metabusca = urlMetabusca;
    c.url_pagina_busca = "https://busca.exemplo";
    c.pastaModulo = pasta;
    c.limiteMetabusca = std::chrono::milliseconds(5000);
    c.limitePagina = std::chrono::milliseconds(5000);
    c.pausa = [this](double s) {
      std::lock_guard<std::mutex> l(m);
      pausas.push_back(s);
    };
    c.diario = [this](const std::string& linha) {
      std::lock_guard<std::mutex> l(m);
      linhas.push_back(linha);
    };
    return c;
  }
  bool temLinha(std::string_view inicio) {
    std::lock_guard<std::mutex> l(m);
    return std::any_of(linhas.begin(), linhas.end(),
                       [&](const std::string& x) { return x.starts_with(inicio); });
  }
};

}  // namespace apoio_busca
