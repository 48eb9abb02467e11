#include "metabusca.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "cliente_http.hpp"
#include "comum/json_limitado.hpp"

namespace busca {

namespace {

// Deepest nesting of the service's answer that is read: its results sit at
// the third level, their fields at the fourth.
constexpr int kProfundidadeMaxima = 32;

std::string semBrancos(std::string_view s) {
  std::string r;
  for (char c : s) {
    if (c != ' ' && c != '\t') {
      r += c;
    }
  }
  return r;
}

// The engines of a list separated by "," (blanks already removed).
std::vector<std::string> listaEngines(const std::string& engines) {
  std::vector<std::string> r;
  std::size_t inicio = 0;
  while (inicio <= engines.size()) {
    std::size_t fim = engines.find(',', inicio);
    if (fim == std::string::npos) {
      fim = engines.size();
    }
    if (fim > inicio) {
      r.push_back(engines.substr(inicio, fim - inicio));
    }
    inicio = fim + 1;
  }
  return r;
}

// The service's "unresponsive_engines": pairs of an engine's name and why it
// did not answer. Empty text when some engine asked is not among them (or
// none was asked); otherwise the engines and their reasons, for the error.
std::string semResposta(const nlohmann::json& j, const std::vector<std::string>& pedidos) {
  auto it = j.find("unresponsive_engines");
  if (pedidos.empty() || it == j.end() || !it->is_array()) {
    return {};
  }
  std::vector<std::pair<std::string, std::string>> mudos;
  for (const nlohmann::json& e : *it) {
    if (e.is_array() && !e.empty() && e[0].is_string()) {
      mudos.emplace_back(e[0].get<std::string>(),
                         e.size() > 1 && e[1].is_string() ? e[1].get<std::string>() : "");
    } else if (e.is_string()) {
      mudos.emplace_back(e.get<std::string>(), "");
    }
  }
  std::string texto;
  for (const std::string& pedido : pedidos) {
    auto m = std::find_if(mudos.begin(), mudos.end(),
                          [&](const auto& par) { return par.first == pedido; });
    if (m == mudos.end()) {
      return {};
    }
    texto +=
        (texto.empty() ? "" : ", ") + m->first + (m->second.empty() ? "" : " (" + m->second + ")");
  }
  return texto;
}

std::string textoDe(const nlohmann::json& r, const char* chave) {
  auto it = r.find(chave);
  return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string idiomaDaRegiao(std::string_view regiao) {
  auto h = regiao.find('-');
  if (h == std::string_view::npos) {
    return std::string(regiao);
  }
  std::string pais(regiao.substr(0, h));
  for (char& c : pais) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    }
  }
  return std::string(regiao.substr(h + 1)) + "-" + pais;
}

std::vector<ResultadoBusca> pesquisaTexto(const ConfigMetabusca& cfg, std::string_view texto,
                                          int pagina, std::string_view regiao,
                                          std::string_view engines) {
  if (cfg.url.empty()) {
    throw ErroMetabusca("metabusca: endereço do serviço não configurado");
  }
  std::string base = cfg.url;
  while (!base.empty() && base.back() == '/') {
    base.pop_back();
  }
  PedidoWeb p;
  p.url = base + "/search?q=" + codificaUrl(texto) +
          "&format=json&pageno=" + std::to_string(pagina) +
          "&language=" + codificaUrl(idiomaDaRegiao(regiao)) +
          "&engines=" + codificaUrl(semBrancos(engines));
  p.cabecalhos = {{"Accept", "application/json"}};
  p.limite = cfg.limite;
  p.tamanhoMaximo = kTamanhoMaximoMetabusca;
  p.verifica = VerificaEndereco::nao;  // the service is the administrator's setting
  RespostaWeb r = obtem(p);
  if (!r.ok) {
    throw ErroMetabusca("metabusca: " + r.erro);
  }
  if (r.status != 200) {
    throw ErroMetabusca("metabusca: status " + std::to_string(r.status));
  }
  json_limitado::Leitura lida = json_limitado::le(r.corpo, kProfundidadeMaxima);
  if (lida.falha == json_limitado::Falha::aninhadoDemais) {
    throw ErroMetabusca("metabusca: resposta JSON aninhada além de " +
                        std::to_string(kProfundidadeMaxima) + " níveis");
  }
  nlohmann::json& j = lida.valor;
  if (lida.falha != json_limitado::Falha::nenhuma || !j.is_object() || !j.contains("results") ||
      !j["results"].is_array()) {
    throw ErroMetabusca("metabusca: a resposta não é o JSON do serviço");
  }
  // Every engine asked failed: an error of the search, not an empty answer.
  if (j["results"].empty()) {
    const std::string mudos = semResposta(j, listaEngines(semBrancos(engines)));
    if (!mudos.empty()) {
      throw ErroMetabusca("metabusca: nenhum mecanismo respondeu: " + mudos);
    }
  }
  std::vector<ResultadoBusca> resultados;
  for (const nlohmann::json& item : j["results"]) {
    if (!item.is_object()) {
      continue;
    }
    ResultadoBusca rb{textoDe(item, "url"), textoDe(item, "title"), textoDe(item, "content")};
    if (!rb.href.empty()) {
      resultados.push_back(std::move(rb));
    }
  }
  return resultados;
}

}  // namespace busca
