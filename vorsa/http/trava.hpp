#pragma once
// The database lock: the application server's global lock (none exists for
// this program, so gAppServerLock is false) and then the in-process lock;
// released in the reverse order. One request holds it at a time.
//
// Whoever waits for it waits in line: the local user's requests (127.0.0.1)
// first, in the order they came; then the others by turns of client
// address (FilaPorEndereco), so that one address's many requests never pass
// another's one. When the lock is given back it goes straight to the next
// in line (nobody who comes later takes it first). While a request of
// another address holds it and the local user waits, deveCeder() is true:
// the holder is to stop at its next check and give way (Aplicacao::executa
// does that for the routes under the lock).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>

#include "http/fila_por_endereco.hpp"
#include "http/orcamento.hpp"

namespace http {

class TravaBanco {
 public:
  explicit TravaBanco(bool bAppServerLock = false) : bAppServerLock_(bAppServerLock) {}
  TravaBanco(const TravaBanco&) = delete;
  TravaBanco& operator=(const TravaBanco&) = delete;

  // Takes the lock as the local user, waiting in line as long as it takes.
  void lock();
  // Gives the lock back: the next in line has it at once.
  void unlock();
  // Takes the lock for a request of client address `endereco`, waiting in
  // line unless `prazo` passes or `desistiu` (when given, asked every 50 ms
  // of waiting) answers true first; false when it was not taken (the
  // request has then left the line). With `prazo` already past it only
  // takes a free lock, without joining the line.
  bool tentaAte(std::chrono::steady_clock::time_point prazo,
                const std::function<bool()>& desistiu = nullptr,
                std::string_view endereco = kEnderecoLocal);
  // True while a request of another address than the local user's holds
  // the lock and a request of the local user waits for it.
  bool deveCeder() const { return bCeder_.load(); }
  // Requests waiting in line now.
  std::size_t emEspera() const;

 private:
  struct Espera;
  void entrega();
  void atualizaCeder();

  bool bAppServerLock_;
  mutable std::mutex mutex_;  // not used when bAppServerLock_ (the host's lock serialises)
  bool bOcupada_ = false;
  bool bDonoLocal_ = false;
  std::atomic<bool> bCeder_{false};
  std::deque<Espera*> locais_;
  FilaPorEndereco<Espera*> outros_;
};

}  // namespace http
