#pragma once
// Memory given back to the system after big work. The C library's allocator
// keeps what a thread frees in that thread's arena for later requests, so
// after a large export or path search the server would stay near its peak
// for good. Here the number of arenas is bounded when the server starts,
// and the allocator's free memory goes back to the system (malloc_trim):
// - after a request whose thread touched much new memory (its page faults,
//   counted when it starts and when it ends), on that thread once the
//   answer has been handed to the connection;
// - once the server has had no request for a moment (the idle wait), when
//   such a request came since the last time, or when the process's
//   anonymous resident memory has grown by a threshold since the last time
//   (memory that other threads touched: bodies, answers sent).
// A small request costs two reads of its thread's fault count and two
// uncontended locks; it never trims. Trims never run two at once.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace http {

// What the policy reads of the process and does to it (tests stand in).
struct SistemaMemoria {
  // Bytes of memory that the calling thread has touched for the first time
  // since it started (its minor page faults times the page size).
  std::function<std::size_t()> tocadaPelaThread;
  // The process's anonymous resident memory, in bytes.
  std::function<std::size_t()> residenteAnonima;
  // Gives the allocator's free memory back to the system.
  std::function<void()> devolve;

  // This process and glibc's allocator.
  static SistemaMemoria doProcesso();
};

struct LimiaresDevolucao {
  // A request whose thread touched this much new memory trims after it.
  std::size_t porPedido = std::size_t{64} << 20;
  // Growth of the anonymous resident memory since the last trim that an
  // idle check trims for.
  std::size_t aposOcio = std::size_t{32} << 20;
  // How long without a request running counts as idle.
  std::chrono::milliseconds ocio{1000};
};

class Devolucao {
 public:
  // Whether a thread of the policy's own waits for the server to be idle
  // and runs the idle check, or the caller runs it (tests).
  enum class Ocio { vigiado, manual };

  explicit Devolucao(SistemaMemoria sistema, LimiaresDevolucao limiares = {},
                     Ocio ocio = Ocio::vigiado);
  // Stops the idle watch (a trim under way ends first).
  ~Devolucao();
  Devolucao(const Devolucao&) = delete;
  Devolucao& operator=(const Devolucao&) = delete;

  // One request's work on the calling thread, from its construction to its
  // destruction, which may trim (see the header comment). With nullptr it
  // does nothing.
  class Pedido {
   public:
    explicit Pedido(Devolucao* devolucao);
    ~Pedido();
    Pedido(const Pedido&) = delete;
    Pedido& operator=(const Pedido&) = delete;

   private:
    Devolucao* devolucao_;
    std::size_t tocadaAntes_ = 0;
  };

  // The idle check: trims when a large request came since the last check or
  // trim, or when the anonymous resident memory has grown by
  // LimiaresDevolucao::aposOcio since the last trim. True when it trimmed.
  bool verificaOcio();

  struct Contagem {
    std::size_t aposPedido = 0;          // trims after a large request
    std::size_t aposOcio = 0;            // trims of the idle check
    std::chrono::nanoseconds ultima{0};  // how long the last trim took
    std::chrono::nanoseconds maisLonga{0};
  };
  Contagem contagem() const;

 private:
  enum class Motivo { pedido, ocio };
  void comeca();
  void termina(std::size_t tocada);
  bool devolve(Motivo motivo);
  void vigia();

  const SistemaMemoria sistema_;
  const LimiaresDevolucao limiares_;
  mutable std::mutex mutex_;
  std::condition_variable mudou_;
  std::size_t ativos_ = 0;   // requests running
  std::size_t inicios_ = 0;  // requests started, ever
  std::size_t fins_ = 0;     // requests ended, ever
  bool pendente_ = false;    // a large request came since the last idle check
  bool devolvendo_ = false;  // a trim is under way
  std::size_t nivel_ = 0;    // anonymous resident memory after the last trim
  Contagem contagem_;
  bool parando_ = false;
  bool vigiaEspera_ = false;  // the watch waits for requests to end
  std::thread vigia_;
};

// Most allocator arenas of the server process: each keeps what its threads
// freed, so their number bounds how many peaks the process holds.
inline constexpr int kArenasMaximas = 4;

// Sets up the server process: bounds the allocator's arenas to
// kArenasMaximas (unless MALLOC_ARENA_MAX in the environment chose a
// number) and starts the process's Devolucao. Call once at start, before
// any other thread; later calls do nothing.
void configuraMemoria();

// The process's Devolucao; nullptr until configuraMemoria.
Devolucao* devolucaoDoProcesso();

}  // namespace http
