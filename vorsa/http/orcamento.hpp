#pragma once
// A budget of memory bytes shared by the requests of the process: a request
// reserves what it is about to hold (a body as it arrives, the decoding of a
// JSON body) and gives it back when it ends, so that what all requests hold
// at once stays under the budget however many clients send at the same time.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace http {

class Orcamento {
  struct Estado;

 public:
  explicit Orcamento(std::size_t bytes);
  ~Orcamento();
  Orcamento(const Orcamento&) = delete;
  Orcamento& operator=(const Orcamento&) = delete;

  // Bytes held from a budget; given back when it is destroyed or emptied,
  // also after the budget itself is gone. An empty reservation holds
  // nothing. Movable, not copyable.
  class Reserva {
   public:
    Reserva() = default;
    ~Reserva() { libera(); }
    Reserva(Reserva&& outra) noexcept;
    Reserva& operator=(Reserva&& outra) noexcept;
    Reserva(const Reserva&) = delete;
    Reserva& operator=(const Reserva&) = delete;
    // Holds `bytes` in all, reserving the difference at once; false (and
    // nothing changed) when the budget is short now. Never shrinks.
    bool cresce(std::size_t bytes);
    std::size_t bytes() const { return bytes_; }
    void libera();

   private:
    friend class Orcamento;
    Reserva(std::shared_ptr<Estado> estado, std::size_t bytes)
        : estado_(std::move(estado)), bytes_(bytes) {}
    std::shared_ptr<Estado> estado_;
    std::size_t bytes_ = 0;
  };

  // An empty reservation drawing on this budget (grown with Reserva::cresce).
  Reserva vazia();
  // Reserves `bytes`, waiting while the budget is short until `prazo` passes
  // or `desistiu` (when given) answers true; asked at least every 100 ms.
  // Answers an empty reservation when `bytes` exceeds the whole budget or
  // the wait ends without it. Zero bytes always succeed.
  Reserva espera(std::size_t bytes, std::chrono::steady_clock::time_point prazo,
                 const std::function<bool()>& desistiu = nullptr);

  std::size_t total() const;
  std::size_t emUso() const;

 private:
  std::shared_ptr<Estado> estado_;
};

}  // namespace http
