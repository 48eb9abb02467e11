#pragma once
// A line of waiting items that goes round by client address: each address
// has a line of its own, in the order its items came, and the addresses
// take turns in the order they came, so that one address's many items never
// pass another's one. An address whose item is taken goes to the end of the
// turn (and leaves it once its line is empty). The handler pools and the
// database lock keep their waiting requests in one.
#include <cstddef>
#include <deque>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

template <class T>
class FilaPorEndereco {
 public:
  FilaPorEndereco() = default;
  FilaPorEndereco(const FilaPorEndereco&) = delete;
  FilaPorEndereco& operator=(const FilaPorEndereco&) = delete;

  // Puts `item` at the end of its address's line; an address not in line
  // takes the last turn.
  void poe(std::string_view endereco, T item) {
    auto it = indice_.find(endereco);
    if (it == indice_.end()) {
      vez_.push_back(Linha{std::string(endereco), {}});
      it = indice_.emplace(vez_.back().endereco, std::prev(vez_.end())).first;
    }
    it->second->itens.push_back(std::move(item));
    ++tamanho_;
  }

  // Takes the first item of the first address in turn for which
  // `pode(endereco)` holds; that address then goes to the end of the turn.
  // nullopt when no address in line may go.
  template <class Pode>
  std::optional<T> tira(Pode&& pode) {
    for (auto linha = vez_.begin(); linha != vez_.end(); ++linha) {
      if (!pode(std::string_view(linha->endereco))) {
        continue;
      }
      T item = std::move(linha->itens.front());
      linha->itens.pop_front();
      --tamanho_;
      if (linha->itens.empty()) {
        indice_.erase(linha->endereco);
        vez_.erase(linha);
      } else {
        vez_.splice(vez_.end(), vez_, linha);
      }
      return item;
    }
    return std::nullopt;
  }
  std::optional<T> tira() {
    return tira([](std::string_view) { return true; });
  }

  // Takes out every item for which `sai(item)` holds (each address keeps
  // its turn while it has items left); answers them in turn order.
  template <class Sai>
  std::vector<T> retira(Sai&& sai) {
    std::vector<T> fora;
    for (auto linha = vez_.begin(); linha != vez_.end();) {
      std::deque<T>& itens = linha->itens;
      for (auto it = itens.begin(); it != itens.end();) {
        if (sai(std::as_const(*it))) {
          fora.push_back(std::move(*it));
          it = itens.erase(it);
          --tamanho_;
        } else {
          ++it;
        }
      }
      if (itens.empty()) {
        indice_.erase(linha->endereco);
        linha = vez_.erase(linha);
      } else {
        ++linha;
      }
    }
    return fora;
  }

  // Calls `f(endereco, itens)` for each address in turn order, `itens`
  // being its line (const).
  template <class F>
  void porEndereco(F&& f) const {
    for (const Linha& linha : vez_) {
      f(std::string_view(linha.endereco), linha.itens);
    }
  }

  bool vazia() const { return tamanho_ == 0; }
  std::size_t tamanho() const { return tamanho_; }

 private:
  struct Linha {
    std::string endereco;
    std::deque<T> itens;  // never empty while in the turn
  };
  std::list<Linha> vez_;  // the addresses with items, in their turn
  std::map<std::string_view, typename std::list<Linha>::iterator, std::less<>> indice_;
  std::size_t tamanho_ = 0;
};

}  // namespace http
