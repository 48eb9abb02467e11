#pragma once
// Chart builder: collects the entities and links of one chart and writes them
// as one ANX chart document (XML text, no declaration, ASCII). One builder
// serves one export.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace i2 {

class Movane {
 public:
  // Draws a whole number from lo to hi, both included.
  using Sorteio = std::function<long long(long long lo, long long hi)>;

  // sorteio: the random source for missing positions (default: the process's
  // shared random source).
  explicit Movane(Sorteio sorteio = {});

  // Registers the entity type when new and stores the node under its label
  // (a label registered again replaces the record, keeping its place). A
  // position is a JSON number or a text of a whole number; null, 0 or an
  // empty text means "draw one". Returns the label.
  std::string add_node(std::string_view entity_type, std::string_view label,
                       std::string_view description = "",
                       const nlohmann::ordered_json& posx = nullptr,
                       const nlohmann::ordered_json& posy = nullptr);

  // Appends a link between two entity labels; ends are not checked.
  void add_edge(std::string_view source, std::string_view sink, std::string_view label = "",
                long long color = 0, std::string_view style = "Solid",
                std::string_view description = "");

  // The chart document. Throws i2::EncodingError for a text outside ASCII and
  // i2::ValueError for a position that is not a whole number. `confere`, when
  // given, is called when the writing starts and before each chart item is
  // made (the items are made and written one at a time), and may throw to
  // stop the work.
  std::string createStream(bool pretty = true, const std::function<void()>& confere = {}) &;
  // The same text from a builder used up by it: each entity and link leaves
  // the builder as it goes into the chart, so that a large chart's texts are
  // not held twice.
  std::string createStream(bool pretty = true, const std::function<void()>& confere = {}) &&;

 private:
  struct Node {
    std::string entityType, label, description;
    nlohmann::ordered_json posx, posy;
  };
  struct Edge {
    std::string source, sink, label;
    long long color;
    std::string style, description;
  };
  std::string escreve(bool pretty, const std::function<void()>& confere, bool consome);

  Sorteio sorteio_;
  std::vector<std::string> entityTypes_;
  std::vector<std::string> ordem_;
  std::map<std::string, Node> nodes_;
  std::vector<Edge> edges_;
};

// Removes every `LineColour="0"` attribute of the LinkStyle start tags of a
// written chart, leaving one blank in its place; other text is untouched.
// The text is changed in place and handed back.
std::string removeCorZeroDasLinhas(std::string texto);

}  // namespace i2
