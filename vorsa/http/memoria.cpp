#include "http/memoria.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace http {

namespace {

using Instante = std::chrono::steady_clock;

std::size_t tamanhoPagina() {
  static const std::size_t kPagina = [] {
    const long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
  }();
  return kPagina;
}

std::size_t faltasDaThread() {
  rusage uso{};
  if (::getrusage(RUSAGE_THREAD, &uso) != 0) {
    return 0;
  }
  return static_cast<std::size_t>(uso.ru_minflt) * tamanhoPagina();
}

// Resident pages less those of files and shared memory, from
// /proc/self/statm (0 when it cannot be read).
std::size_t anonimaDoProcesso() {
  char texto[128];
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return 0;
  }
  const ssize_t n = ::read(fd, texto, sizeof texto - 1);
  ::close(fd);
  if (n <= 0) {
    return 0;
  }
  texto[n] = '\0';
  unsigned long long total = 0;
  unsigned long long residente = 0;
  unsigned long long partilhada = 0;
  if (std::sscanf(texto, "%llu %llu %llu", &total, &residente, &partilhada) != 3 ||
      partilhada > residente) {
    return 0;
  }
  return static_cast<std::size_t>(residente - partilhada) * tamanhoPagina();
}

std::unique_ptr<Devolucao>& gDevolucao() {
  static std::unique_ptr<Devolucao> g;
  return g;
}

}  // namespace

SistemaMemoria SistemaMemoria::doProcesso() {
  return {.tocadaPelaThread = faltasDaThread, .residenteAnonima = anonimaDoProcesso, .devolve = [] {
            ::malloc_trim(0);
          }};
}

Devolucao::Devolucao(SistemaMemoria sistema, LimiaresDevolucao limiares, Ocio ocio)
    : sistema_(std::move(sistema)), limiares_(limiares), nivel_(sistema_.residenteAnonima()) {
  if (ocio == Ocio::vigiado) {
    vigia_ = std::thread([this] { vigia(); });
  }
}

Devolucao::~Devolucao() {
  {
    std::lock_guard<std::mutex> guarda(mutex_);
    parando_ = true;
  }
  mudou_.notify_all();
  if (vigia_.joinable()) {
    vigia_.join();
  }
}

Devolucao::Pedido::Pedido(Devolucao* devolucao) : devolucao_(devolucao) {
  if (devolucao_) {
    devolucao_->comeca();
    tocadaAntes_ = devolucao_->sistema_.tocadaPelaThread();
  }
}

Devolucao::Pedido::~Pedido() {
  if (devolucao_) {
    const std::size_t agora = devolucao_->sistema_.tocadaPelaThread();
    devolucao_->termina(agora > tocadaAntes_ ? agora - tocadaAntes_ : 0);
  }
}

void Devolucao::comeca() {
  std::lock_guard<std::mutex> guarda(mutex_);
  ++ativos_;
  ++inicios_;
}

void Devolucao::termina(std::size_t tocada) {
  const bool grande = tocada >= limiares_.porPedido;
  bool ocioso = false;
  {
    std::lock_guard<std::mutex> guarda(mutex_);
    --ativos_;
    ++fins_;
    // The memory that the request's connection frees after it (the body,
    // the answer once sent) goes at the next idle check.
    pendente_ = pendente_ || grande;
    // Only a watch that waits for requests to end needs waking: one that
    // waits out a quiet spell sees this end when the spell is over.
    ocioso = ativos_ == 0 && vigiaEspera_;
  }
  if (grande) {
    devolve(Motivo::pedido);
  }
  if (ocioso) {
    mudou_.notify_all();
  }
}

bool Devolucao::verificaOcio() {
  const std::size_t residente = sistema_.residenteAnonima();
  {
    std::lock_guard<std::mutex> guarda(mutex_);
    const bool cresceu = residente >= nivel_ + limiares_.aposOcio;
    if (!pendente_ && !cresceu) {
      nivel_ = std::min(nivel_, residente);
      return false;
    }
    pendente_ = false;
  }
  return devolve(Motivo::ocio);
}

bool Devolucao::devolve(Motivo motivo) {
  {
    std::lock_guard<std::mutex> guarda(mutex_);
    if (devolvendo_) {
      // The trim under way may have passed the memory freed since it
      // began: the next idle check takes it.
      pendente_ = true;
      return false;
    }
    devolvendo_ = true;
  }
  const auto inicio = Instante::now();
  sistema_.devolve();
  const auto duracao =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Instante::now() - inicio);
  const std::size_t residente = sistema_.residenteAnonima();
  std::lock_guard<std::mutex> guarda(mutex_);
  devolvendo_ = false;
  nivel_ = residente;
  ++(motivo == Motivo::pedido ? contagem_.aposPedido : contagem_.aposOcio);
  contagem_.ultima = duracao;
  contagem_.maisLonga = std::max(contagem_.maisLonga, duracao);
  return true;
}

Devolucao::Contagem Devolucao::contagem() const {
  std::lock_guard<std::mutex> guarda(mutex_);
  return contagem_;
}

// Waits for requests to end, then for a spell of `ocio` in which none starts
// or ends (as seen when the spell is over), and runs the idle check once per
// such quiet spell.
void Devolucao::vigia() {
  std::unique_lock<std::mutex> guarda(mutex_);
  std::size_t vistos = 0;  // fins_ when the policy was made
  while (true) {
    vigiaEspera_ = true;
    mudou_.wait(guarda, [&] { return parando_ || (fins_ != vistos && ativos_ == 0); });
    vigiaEspera_ = false;
    if (parando_) {
      return;
    }
    const std::size_t inicios = inicios_;
    const std::size_t fins = fins_;
    const bool mexeu = mudou_.wait_for(guarda, limiares_.ocio, [&] {
      return parando_ || inicios_ != inicios || fins_ != fins || ativos_ != 0;
    });
    if (parando_) {
      return;
    }
    if (mexeu) {
      continue;
    }
    vistos = fins_;
    guarda.unlock();
    verificaOcio();
    guarda.lock();
  }
}

void configuraMemoria() {
  std::unique_ptr<Devolucao>& g = gDevolucao();
  if (g) {
    return;
  }
  if (!std::getenv("MALLOC_ARENA_MAX")) {
    ::mallopt(M_ARENA_MAX, kArenasMaximas);
  }
  g = std::make_unique<Devolucao>(SistemaMemoria::doProcesso());
}

Devolucao* devolucaoDoProcesso() { return gDevolucao().get(); }

}  // namespace http
