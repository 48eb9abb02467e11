#pragma once
// A budget of memory bytes shared by the requests of the process: a request
// reserves what it is about to hold (a body as it arrives, the decoding of a
// JSON body) and gives it back when it ends, so that what all requests hold
// at once stays under the budget however many clients send at the same time.
// A budget may also be shared out by client address: one address other than
// the local user's (127.0.0.1) holds at most a part of it, and a part is kept
// that only the local user may take, so that no client, nor all of them
// together, can leave the local user without room.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace http {

// The client address of the local user, who is never starved by others.
inline constexpr std::string_view kEnderecoLocal = "127.0.0.1";

// How a budget is shared out: the most that one address other than the
// local user's may hold at once (0: no cap of its own, only that of all of
// them), and the bytes that only the local user may take (the other
// addresses together hold at most the rest), kept whatever `porEndereco`
// is. Values beyond the budget count as the whole budget; {0, 0} is the
// whole budget to any address.
struct Partilha {
  std::size_t porEndereco = 0;
  std::size_t reservaLocal = 0;
};

class Orcamento {
  struct Estado;

 public:
  // The whole budget to any address.
  explicit Orcamento(std::size_t bytes);
  // Shared out as `partilha` says.
  Orcamento(std::size_t bytes, Partilha partilha);
  ~Orcamento();
  Orcamento(const Orcamento&) = delete;
  Orcamento& operator=(const Orcamento&) = delete;

  // Bytes held from a budget by one address; given back when it is
  // destroyed or emptied, also after the budget itself is gone. An empty
  // reservation holds nothing. Movable, not copyable.
  class Reserva {
   public:
    Reserva() = default;
    ~Reserva() { libera(); }
    Reserva(Reserva&& outra) noexcept;
    Reserva& operator=(Reserva&& outra) noexcept;
    Reserva(const Reserva&) = delete;
    Reserva& operator=(const Reserva&) = delete;
    // Holds `bytes` in all, reserving the difference at once; false (and
    // nothing changed) when the budget, or its address's part, is short
    // now. Never shrinks.
    bool cresce(std::size_t bytes);
    std::size_t bytes() const { return bytes_; }
    void libera();

   private:
    friend class Orcamento;
    Reserva(std::shared_ptr<Estado> estado, std::string endereco, std::size_t bytes)
        : estado_(std::move(estado)), endereco_(std::move(endereco)), bytes_(bytes) {}
    std::shared_ptr<Estado> estado_;
    std::string endereco_;
    std::size_t bytes_ = 0;
  };

  // An empty reservation of `endereco` drawing on this budget (grown with
  // Reserva::cresce).
  Reserva vazia(std::string_view endereco = {});
  // Reserves `bytes` for `endereco`, waiting while the budget is short until
  // `prazo` passes or `desistiu` (when given) answers true; asked at least
  // every 100 ms. Answers an empty reservation when `bytes` exceeds what the
  // address may ever hold (maximoDe) or the wait ends without it. Zero bytes
  // always succeed.
  Reserva espera(std::size_t bytes, std::chrono::steady_clock::time_point prazo,
                 const std::function<bool()>& desistiu = nullptr, std::string_view endereco = {});

  // The most that `endereco` may hold at once: the whole budget for the
  // local user or an unshared budget, its part for any other address.
  std::size_t maximoDe(std::string_view endereco) const;
  // Whether `bytes` more would fit for `endereco` now (nothing reserved).
  bool cabeAgora(std::size_t bytes, std::string_view endereco) const;
  std::size_t total() const;
  std::size_t emUso() const;

 private:
  std::shared_ptr<Estado> estado_;
};

}  // namespace http
