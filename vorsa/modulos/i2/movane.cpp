/*
 * Gathers the entities and links of a chart and turns them into one XML text. Nodes are stored by
 * label and links name their ends by those labels, so both must be added before the chart is
 * written. Both forms of createStream run escreve, which exports a chart without items and then
 * fills its two empty collections item by item from the stored records. A last pass over the
 * finished text removes the line colours that are zero. The form for a builder being given up
 * empties those records as it goes.
 */
#include "modulos/i2/movane.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>

#include "modulos/i2/anx.hpp"

namespace i2 {

namespace {

// The generator is one for the whole process and each draw changes its state, so the lock is
// needed when builders on several threads draw at once.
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
    // -3.7 gives -3. NaN and infinity have no whole part, so they are refused before the
    // conversion.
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
    // Only the empty text counts as not set: the text "0" places the item at 0, while the number 0
    // asks for a random position.
    return !v.get_ref<const std::string&>().empty();
  }
  if (v.is_boolean()) {
    return v.get<bool>();
  }
  // A list or object with content counts as given, so that inteiroDaPosicao refuses it instead of
  // a random position hiding it; an empty one is treated as not set.
  return !v.empty();
}

}  // namespace

Movane::Movane(Sorteio sorteio)
    : sorteio_(sorteio ? std::move(sorteio) : Sorteio(sorteioDoProcesso)) {}

std::string Movane::add_node(std::string_view entity_type, std::string_view label,
                             std::string_view description, const nlohmann::ordered_json& posx,
                             const nlohmann::ordered_json& posy) {
  std::string tipo(entity_type);
  // The search keeps the types in the order they were first seen, which is the order they are
  // written in.
  if (std::find(entityTypes_.begin(), entityTypes_.end(), tipo) == entityTypes_.end()) {
    entityTypes_.push_back(tipo);
  }
  std::string chave(label);
  // The map sorts by label, so ordem_ keeps the order of first registration. A label must enter it
  // just once: a second entry would write the entity twice, and when the builder is being used up
  // the second lookup would find its record gone.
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

// Leaves the records as they are, so it can be called again; positions that are not set are drawn
// anew on each call, so two texts may differ.
std::string Movane::createStream(bool pretty, const std::function<void()>& confere) & {
  return escreve(pretty, confere, false);
}

// Uses up the nodes and links. If confere or a bad position throws midway, the items already
// written are gone from the builder, so the call cannot be repeated for the full chart.
std::string Movane::createStream(bool pretty, const std::function<void()>& confere) && {
  return escreve(pretty, confere, true);
}

std::string Movane::escreve(bool pretty, const std::function<void()>& confere, bool consome) {
  // With `consome`, every text is moved out of the builder as its item is
  // made, and the builder's records go once the items are made.
  auto leva = [consome](std::string& texto) -> std::string {
    if (consome) {
      return std::move(texto);
    }
    return texto;
  };
  auto olha = [&confere] {
    if (confere) {
      confere();
    }
  };
  Chart chart;
  chart.IdReferenceLinking = false;

  auto forcas = std::make_unique<StrengthCollection>();
  // A link's StrengthReference holds one of these Ids, so the style given to add_edge has to be
  // one of the two names for the reference to resolve.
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
    // The same text goes into the Type of each icon's style below; that is how an icon names its
    // entity type.
    et->Name = t;
    et->IconFile = t;
    tipos->EntityType.push_back(std::move(et));
  }
  chart.EntityTypeCollection.push_back(std::move(tipos));

  auto tiposLink = std::make_unique<LinkTypeCollection>();
  tiposLink->LinkType.push_back(std::make_unique<LinkType>());
  // Each link style names this single type, so the two texts must stay equal.
  tiposLink->LinkType.back()->Name = "Link";
  chart.LinkTypeCollection.push_back(std::move(tiposLink));

  // The chart is written with its two item collections (entities, then
  // links) empty, where each stands as one empty tag; the items are made
  // and written one at a time in their place, as the engine writes the
  // children of a collection (one level deeper, between its start and end
  // tags), each gone once written: a large chart is never held whole beside
  // its text.
  chart.ChartItemCollection.push_back(std::make_unique<ChartItemCollection>());
  chart.ChartItemCollection.push_back(std::make_unique<ChartItemCollection>());
  olha();
  std::string esqueleto;
  chart.export_(esqueleto, 0, "", {}, "", pretty);
  static constexpr std::string_view kVazia = "<ChartItemCollection/>";
  // The first empty tag is the place of the entities and the second that of the links. If the
  // engine wrote an empty collection in another form, the search would fail, and the exception
  // stops a chart that would lack its items.
  const std::size_t lugarEntidades = esqueleto.find(kVazia);
  const std::size_t lugarLinks = lugarEntidades == std::string::npos
                                     ? std::string::npos
                                     : esqueleto.find(kVazia, lugarEntidades + kVazia.size());
  if (lugarLinks == std::string::npos) {
    throw std::logic_error("Movane: o gráfico sem itens não tem as duas coleções vazias");
  }
  std::string texto;
  std::size_t copiado = 0;
  // copiado marks how much of the skeleton is already in the text. Each call copies up to its
  // place, skips the empty tag there and writes the collection instead, so the calls must follow
  // the order of the places.
  auto colecao = [&](std::size_t lugar, std::size_t itens, const auto& fazItem) {
    texto.append(esqueleto, copiado, lugar - copiado);
    copiado = lugar + kVazia.size();
    if (itens == 0) {
      texto += kVazia;
      return;
    }
    texto += "<ChartItemCollection>";
    texto += pretty ? "\n" : "";
    for (std::size_t i = 0; i < itens; ++i) {
      olha();
      // The item belongs to a temporary that ends with this statement, so one item at a time is
      // held. Level 2 is right because the chart stands at 0 and the collection at 1.
      fazItem(i)->export_(texto, 2, "", "ChartItem", std::nullopt, pretty);
    }
    showIndent(texto, 1, pretty);
    texto += "</ChartItemCollection>";
  };

  colecao(lugarEntidades, ordem_.size(), [&](std::size_t i) {
    auto no = nodes_.find(ordem_[i]);
    Node& n = no->second;
    // The position is settled once and kept, because x goes both into the end and into the item;
    // drawing twice would give them different values.
    long long x = posicaoDada(n.posx) ? inteiroDaPosicao(n.posx) : sorteio_(0, 1000);
    long long y = posicaoDada(n.posy) ? inteiroDaPosicao(n.posy) : sorteio_(0, 1000);
    auto estilo = std::make_unique<IconStyle>();
    estilo->Type = n.entityType;
    auto icone = std::make_unique<Icon>();
    icone->IconStyle = std::move(estilo);
    auto entidade = std::make_unique<Entity>();
    entidade->Icon = std::move(icone);
    // These two are copies, made before leva may move the label out for the item; in the other
    // order they could be left empty.
    entidade->EntityId = n.label;
    entidade->Identity = n.label;
    auto fim = std::make_unique<End>();
    fim->Entity = std::move(entidade);
    fim->X = x;
    fim->Y = y;
    auto item = std::make_unique<ChartItem>();
    item->End = std::move(fim);
    item->XPosition = x;
    item->Label = leva(n.label);
    item->Description = leva(n.description);
    // n refers into the erased record, so nothing may read it after this. The swap frees the
    // text's buffer, which clearing it need not do.
    if (consome) {
      nodes_.erase(no);
      std::string().swap(ordem_[i]);
    }
    return item;
  });
  if (consome) {
    std::vector<std::string>().swap(ordem_);
  }

  colecao(lugarLinks, edges_.size(), [&](std::size_t i) {
    Edge& e = edges_[i];
    auto estilo = std::make_unique<LinkStyle>();
    estilo->StrengthReference = leva(e.style);
    estilo->Type = "Link";
    estilo->ArrowStyle = "ArrowOnHead";
    estilo->LineColour = e.color;
    estilo->MlStyle = "MultiplicityMultiple";
    auto link = std::make_unique<Link>();
    link->LinkStyle = std::move(estilo);
    // The ends are entity labels, the same texts that the entities carry as EntityId.
    link->End1Id = leva(e.source);
    link->End2Id = leva(e.sink);
    auto item = std::make_unique<ChartItem>();
    item->Link = std::move(link);
    item->Label = leva(e.label);
    item->Description = leva(e.description);
    return item;
  });
  if (consome) {
    std::vector<Edge>().swap(edges_);
  }
  texto.append(esqueleto, copiado);
  // A link added with the default colour 0 has been written with that attribute, which is taken
  // out here; other colours stay.
  return removeCorZeroDasLinhas(std::move(texto));
}

std::string removeCorZeroDasLinhas(std::string texto) {
  static constexpr std::string_view kTag = "<LinkStyle";
  static constexpr std::string_view kCor = "LineColour=\"0\"";
  // What is kept is written over the text itself at `w`, which never passes
  // the reading at `i`: the text from `i` on is still the one written.
  const std::string_view t = texto;
  std::size_t w = 0;
  // Source and target can overlap, hence memmove. Until something has been removed both positions
  // are equal and nothing needs to move.
  auto guarda = [&texto, &w](std::size_t de, std::size_t n) {
    if (w != de) {
      std::memmove(texto.data() + w, texto.data() + de, n);
    }
    w += n;
  };
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t p = t.find(kTag, i);
    if (p == std::string_view::npos || p + kTag.size() >= t.size()) {
      guarda(i, t.size() - i);
      break;
    }
    std::size_t q = p + kTag.size();
    guarda(i, q - i);
    i = q;
    char depois = t[q];
    // <LinkStyleCollection, for one, is no match: its beginning is already kept and the search
    // goes on behind it.
    if (depois != ' ' && depois != '/' && depois != '>') {
      continue;  // another tag that begins like it
    }
    // Walk the attributes of the start tag: name="value" or name='value'.
    while (i < t.size() && t[i] != '>' && t[i] != '/') {
      if (t[i] == ' ') {
        guarda(i, 1);
        ++i;
        continue;
      }
      std::size_t igual = t.find('=', i);
      // A tag that does not parse as attributes ends the walk; the outer loop goes on from the
      // same place, so its text is still copied.
      if (igual == std::string_view::npos || igual + 1 >= t.size()) {
        break;
      }
      // Jumping to the closing quote keeps a slash or an angle bracket inside a value from being
      // taken for the end of the tag.
      char aspa = t[igual + 1];
      std::size_t fim = t.find(aspa, igual + 2);
      if (fim == std::string_view::npos) {
        break;
      }
      // The whole attribute is compared, so a colour such as "05" stays. A match moves the reading
      // on by 14 characters and the writing by one; with the blanks on both sides, three blanks
      // remain between its neighbours.
      if (t.substr(i, fim + 1 - i) == kCor) {
        texto[w++] = ' ';
      } else {
        guarda(i, fim + 1 - i);
      }
      i = fim + 1;
    }
  }
  // Cuts off the tail left over from the longer text.
  texto.resize(w);
  return texto;
}

}  // namespace i2
