#pragma once
// Two parts of the build tool at once, seen as if they ran one after the
// other: the second runs on a thread of its own while the first runs on the
// calling thread; the second's messages are held until the first ends and
// then shown, and from then on as they come. When the first fails or stops,
// the second is told to give up (its thread's flag, cancelamento.hpp),
// waited for, and its work thrown away: none of its messages is shown and
// the first's failure or stop goes on. Otherwise, once both have ended, the second's failure or
// stop (if any) goes on, as if it had come after the first.
#include <functional>

namespace partes_juntas {

struct Parte {
  std::function<void()> executa;
  // Called on the calling thread just before the second's held messages are
  // shown (the second's heading); may be empty.
  std::function<void()> antesDeMostrar;
  // Throws away what the second wrote when it ran past its checks (it did
  // not stop); called after it has ended; must not throw. May be empty.
  std::function<void()> descarta;
};

void executa(const std::function<void()>& primeira, const Parte& segunda);

// Thrown by a second part that gave up when told to.
struct Cancelada {};

}  // namespace partes_juntas
