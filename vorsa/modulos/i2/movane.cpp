#include "modulos/i2/movane.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

#include "modulos/i2/anx.hpp"

namespace i2 {

namespace {

long long sorteioDoProcesso(long long lo, long long hi) {
  static std::mutex trava;
  static std::mt19937_64 gerador{std::random_device{}()};
  std::lock_guard<std::mutex> l(trava);
  return std::uniform_int_distribution<long long>(lo, hi)(gerador);
}

// A position as a whole-number member takes it: numbers are truncated toward
// zero, texts must hold a whole number.
long long inteiroDaPosicao(const nlohmann::ordered_json& v) {
  if (v.is_number_integer() || v.is_boolean()) {
    return v.is_boolean() ? (v.get<bool>() ? 1 : 0) : v.get<long long>();
  }
  if (v.is_number()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) {
      throw ValueError("cannot convert float " + v.dump() + " to integer");
    }
    return static_cast<long long>(std::trunc(d));
  }
  if (v.is_string()) {
    return inteiroDeTexto(v.get_ref<const std::string&>());
  }
  throw ValueError("posicao invalida: " + v.dump());
}

// Python truthiness of a position: null, 0, 0.0 and "" are "not set".
bool posicaoDada(const nlohmann::ordered_json& v) {
  if (v.is_null()) {
    return false;
  }
  if (v.is_number()) {
    return v.get<double>() != 0;
  }
  if (v.is_string()) {
    return !v.get_ref<const std::string&>().empty();
  }
  if (v.is_boolean()) {
    return v.get<bool>();
  }
  return !v.empty();
}

}  // namespace

Movane::Movane(Sorteio sorteio)
    : sorteio_(sorteio ? std::move(sorteio) : Sorteio(sorteioDoProcesso)) {}

std::string Movane::add_node(std::string_view entity_type, std::string_view label,
                             std::string_view description, const nlohmann::ordered_json& posx,
                             const nlohmann::ordered_json& posy) {
  std::string tipo(entity_type);
  if (std::find(entityTypes_.begin(), entityTypes_.end(), tipo) == entityTypes_.end()) {
    entityTypes_.push_back(tipo);
  }
  std::string chave(label);
  if (nodes_.find(chave) == nodes_.end()) {
    ordem_.push_back(chave);
  }
  nodes_[chave] = Node{tipo, chave, std::string(description), posx, posy};
  return chave;
}

void Movane::add_edge(std::string_view source, std::string_view sink, std::string_view label,
                      long long color, std::string_view style, std::string_view description) {
  edges_.push_back(Edge{std::string(source), std::string(sink), std::string(label), color,
                        std::string(style), std::string(description)});
}

std::string Movane::createStream(bool pretty, const std::function<void()>& confere) {
  auto olha = [&confere] {
    if (confere) {
      confere();
    }
  };
  Chart chart;
  chart.IdReferenceLinking = false;

  auto forcas = std::make_unique<StrengthCollection>();
  for (const char* nome : {"Dashed", "Solid"}) {
    auto s = std::make_unique<Strength>();
    s->DotStyle = std::string("DotStyle") + nome;
    s->Name = nome;
    s->Id = nome;
    forcas->Strength.push_back(std::move(s));
  }
  chart.StrengthCollection.push_back(std::move(forcas));

  auto tipos = std::make_unique<EntityTypeCollection>();
  for (const auto& t : entityTypes_) {
    auto et = std::make_unique<EntityType>();
    et->Name = t;
    et->IconFile = t;
    tipos->EntityType.push_back(std::move(et));
  }
  chart.EntityTypeCollection.push_back(std::move(tipos));

  auto tiposLink = std::make_unique<LinkTypeCollection>();
  tiposLink->LinkType.push_back(std::make_unique<LinkType>());
  tiposLink->LinkType.back()->Name = "Link";
  chart.LinkTypeCollection.push_back(std::move(tiposLink));

  auto entidades = std::make_unique<ChartItemCollection>();
  for (const auto& chave : ordem_) {
    olha();
    const Node& n = nodes_.at(chave);
    long long x = posicaoDada(n.posx) ? inteiroDaPosicao(n.posx) : sorteio_(0, 1000);
    long long y = posicaoDada(n.posy) ? inteiroDaPosicao(n.posy) : sorteio_(0, 1000);
    auto estilo = std::make_unique<IconStyle>();
    estilo->Type = n.entityType;
    auto icone = std::make_unique<Icon>();
    icone->IconStyle = std::move(estilo);
    auto entidade = std::make_unique<Entity>();
    entidade->Icon = std::move(icone);
    entidade->EntityId = n.label;
    entidade->Identity = n.label;
    auto fim = std::make_unique<End>();
    fim->Entity = std::move(entidade);
    fim->X = x;
    fim->Y = y;
    auto item = std::make_unique<ChartItem>();
    item->End = std::move(fim);
    item->XPosition = x;
    item->Label = n.label;
    item->Description = n.description;
    entidades->ChartItem.push_back(std::move(item));
  }
  chart.ChartItemCollection.push_back(std::move(entidades));

  auto links = std::make_unique<ChartItemCollection>();
  for (const auto& e : edges_) {
    olha();
    auto estilo = std::make_unique<LinkStyle>();
    estilo->StrengthReference = e.style;
    estilo->Type = "Link";
    estilo->ArrowStyle = "ArrowOnHead";
    estilo->LineColour = e.color;
    estilo->MlStyle = "MultiplicityMultiple";
    auto link = std::make_unique<Link>();
    link->LinkStyle = std::move(estilo);
    link->End1Id = e.source;
    link->End2Id = e.sink;
    auto item = std::make_unique<ChartItem>();
    item->Link = std::move(link);
    item->Label = e.label;
    item->Description = e.description;
    links->ChartItem.push_back(std::move(item));
  }
  chart.ChartItemCollection.push_back(std::move(links));

  olha();
  std::string texto;
  chart.export_(texto, 0, "", {}, "", pretty);
  return removeCorZeroDasLinhas(texto);
}

std::string removeCorZeroDasLinhas(std::string_view texto) {
  static constexpr std::string_view kTag = "<LinkStyle";
  static constexpr std::string_view kCor = "LineColour=\"0\"";
  std::string r;
  r.reserve(texto.size());
  std::size_t i = 0;
  while (i < texto.size()) {
    std::size_t p = texto.find(kTag, i);
    if (p == std::string_view::npos || p + kTag.size() >= texto.size()) {
      r.append(texto.substr(i));
      break;
    }
    std::size_t q = p + kTag.size();
    r.append(texto.substr(i, q - i));
    i = q;
    char depois = texto[q];
    if (depois != ' ' && depois != '/' && depois != '>') {
      continue;  // another tag that begins like it
    }
    // Walk the attributes of the start tag: name="value" or name='value'.
    while (i < texto.size() && texto[i] != '>' && texto[i] != '/') {
      if (texto[i] == ' ') {
        r += ' ';
        ++i;
        continue;
      }
      std::size_t igual = texto.find('=', i);
      if (igual == std::string_view::npos || igual + 1 >= texto.size()) {
        break;
      }
      char aspa = texto[igual + 1];
      std::size_t fim = texto.find(aspa, igual + 2);
      if (fim == std::string_view::npos) {
        break;
      }
      std::string_view atributo = texto.substr(i, fim + 1 - i);
      r.append(atributo == kCor ? std::string_view(" ") : atributo);
      i = fim + 1;
    }
  }
  return r;
}

}  // namespace i2
