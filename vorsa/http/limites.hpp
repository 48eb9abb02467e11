#pragma once
// Per-route rate limits keyed by the client address: the limit texts of the
// configuration and the counter that applies them in the memory of the
// process.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace http {

// One limit of a rate-limit text: at most `quantidade` requests per `periodo`.
struct Limite {
  int64_t quantidade = 0;
  std::chrono::seconds periodo{0};
  std::string texto;  // as written, for the 429 answer
};

class ErroLimite : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses "1/second;5/minute;10/hour;20/day" (also "N per minute", plural
// period names and "N/2 minutes"). Blank text gives no limit. Throws
// ErroLimite naming the bad piece.
std::vector<Limite> leLimites(std::string_view texto);

using Relogio = std::function<std::chrono::steady_clock::time_point()>;

// Counts requests per (group, client address) over moving windows, in the
// memory of the process. Safe to call from any thread.
class Limitador {
 public:
  explicit Limitador(Relogio relogio = [] { return std::chrono::steady_clock::now(); });
  ~Limitador();
  // Counts the request and returns true when it is allowed by every limit;
  // a refused request is not counted. On refusal `excedido` names the limit.
  bool permite(const std::string& grupo, const std::vector<Limite>& limites,
               const std::string& endereco, std::string* excedido = nullptr);

 private:
  struct Estado;
  Relogio relogio_;
  std::mutex mutex_;
  std::unique_ptr<Estado> estado_;
  std::chrono::steady_clock::time_point ultimaLimpeza_{};
};

}  // namespace http
