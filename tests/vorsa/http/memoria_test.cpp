// Giving memory back: when a request's work was large enough to trim after
// it, when the idle check trims, that trims never run two at once, and the
// process's own measures.
#include "http/memoria.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using http::Devolucao;
using http::LimiaresDevolucao;
using http::SistemaMemoria;
constexpr std::size_t kMiB = std::size_t{1} << 20;

// A stand-in process: the memory each thread touched and the resident
// memory are numbers the test sets; a trim sets the resident memory to
// `depoisDaDevolucao` and is counted.
struct Processo {
  static thread_local std::size_t tocada;
  std::atomic<std::size_t> residente{100 * kMiB};
  std::atomic<std::size_t> depoisDaDevolucao{80 * kMiB};
  std::atomic<int> devolucoes{0};
  std::function<void()> aoDevolver = [] {};

  SistemaMemoria sistema() {
    return {.tocadaPelaThread = [] { return tocada; },
            .residenteAnonima = [this] { return residente.load(); },
            .devolve =
                [this] {
                  aoDevolver();
                  ++devolucoes;
                  residente = depoisDaDevolucao.load();
                }};
  }
};
thread_local std::size_t Processo::tocada = 0;

// One request whose thread touches `bytes` of new memory.
void pedido(Devolucao& d, std::size_t bytes) {
  Devolucao::Pedido p(&d);
  Processo::tocada += bytes;
}

TEST(Devolucao, TrimsAfterARequestThatTouchedMuchNewMemoryOnly) {
  struct Caso {
    std::size_t tocada;
    bool devolve;
  };
  const Caso casos[] = {
      {0, false}, {1 * kMiB, false}, {64 * kMiB - 1, false}, {64 * kMiB, true}, {900 * kMiB, true}};
  Processo processo;
  Devolucao d(processo.sistema(), {}, Devolucao::Ocio::manual);
  std::size_t antes = 0;
  for (const Caso& c : casos) {
    pedido(d, c.tocada);
    const std::size_t agora = d.contagem().aposPedido;
    EXPECT_EQ(agora - antes, c.devolve ? 1u : 0u) << c.tocada;
    antes = agora;
  }
  EXPECT_EQ(processo.devolucoes, 2);
  // Many small requests do not add up on their thread: each is measured
  // from its own start.
  for (int i = 0; i < 200; ++i) {
    pedido(d, 1 * kMiB);
  }
  EXPECT_EQ(d.contagem().aposPedido, 2u);
  // Without a policy the request is not measured.
  { Devolucao::Pedido nenhum(nullptr); }
  EXPECT_EQ(processo.devolucoes, 2);
}

TEST(Devolucao, TheIdleCheckTrimsAfterLargeWorkOrWhenTheResidentMemoryGrew) {
  Processo processo;
  processo.residente = 100 * kMiB;
  Devolucao d(processo.sistema(), {.aposOcio = 32 * kMiB}, Devolucao::Ocio::manual);
  struct Passo {
    std::size_t residente;
    bool devolve;
  };
  // From the level at the start (100 MiB); a trim leaves 80 MiB; a level
  // that falls by itself is the new level.
  const Passo passos[] = {{100 * kMiB, false}, {131 * kMiB, false}, {132 * kMiB, true},
                          {80 * kMiB, false},  {111 * kMiB, false}, {60 * kMiB, false},
                          {91 * kMiB, false},  {92 * kMiB, true}};
  for (const Passo& p : passos) {
    processo.residente = p.residente;
    EXPECT_EQ(d.verificaOcio(), p.devolve) << p.residente / kMiB;
  }
  EXPECT_EQ(d.contagem().aposOcio, 2u);
  // After a large request, the memory that its connection frees once the
  // answer is sent goes at the next idle check, whatever the level says;
  // once.
  pedido(d, 100 * kMiB);
  EXPECT_EQ(d.contagem().aposPedido, 1u);
  EXPECT_TRUE(d.verificaOcio());
  EXPECT_FALSE(d.verificaOcio());
  pedido(d, 1 * kMiB);
  EXPECT_FALSE(d.verificaOcio());
  EXPECT_EQ(d.contagem().aposOcio, 3u);
}

TEST(Devolucao, TrimsNeverRunTwoAtOnce) {
  Processo processo;
  std::mutex m;
  std::condition_variable cv;
  bool dentro = false;
  bool solta = false;
  processo.aoDevolver = [&] {
    std::unique_lock<std::mutex> l(m);
    dentro = true;
    cv.notify_all();
    cv.wait_for(l, std::chrono::minutes(1), [&] { return solta; });
  };
  Devolucao d(processo.sistema(), {}, Devolucao::Ocio::manual);
  std::thread primeiro([&] { pedido(d, 100 * kMiB); });
  {
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::minutes(1), [&] { return dentro; }));
  }
  // While the first trim is held, a second large request ends without
  // waiting for it and without a trim of its own, and so does the idle
  // check.
  std::thread segundo([&] { pedido(d, 100 * kMiB); });
  segundo.join();
  EXPECT_FALSE(d.verificaOcio());
  {
    std::lock_guard<std::mutex> l(m);
    solta = true;
  }
  cv.notify_all();
  primeiro.join();
  EXPECT_EQ(processo.devolucoes, 1);
  EXPECT_EQ(d.contagem().aposPedido, 1u);
  // What the second request left goes at the next idle check.
  processo.aoDevolver = [] {};
  EXPECT_TRUE(d.verificaOcio());
  EXPECT_EQ(processo.devolucoes, 2);
}

TEST(Devolucao, TheWatchRunsTheIdleCheckOnceRequestsStop) {
  Processo processo;
  Devolucao d(processo.sistema(), {.ocio = std::chrono::milliseconds(1)});
  pedido(d, 100 * kMiB);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (d.contagem().aposOcio == 0 && std::chrono::steady_clock::now() < limite) {
    std::this_thread::yield();
  }
  EXPECT_EQ(d.contagem().aposPedido, 1u);
  EXPECT_EQ(d.contagem().aposOcio, 1u);
  EXPECT_EQ(processo.devolucoes, 2);
}

// The process's measures: the pages a thread touches for the first time,
// and the anonymous resident memory they add (a mapping of small pages, so
// that each page is one fault).
TEST(Devolucao, TheProcessMeasuresSeeTouchedMemory) {
  const SistemaMemoria sistema = SistemaMemoria::doProcesso();
  constexpr std::size_t kBytes = 32 * kMiB;
  void* mapa = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapa, MAP_FAILED);
  ASSERT_EQ(::madvise(mapa, kBytes, MADV_NOHUGEPAGE), 0);
  const std::size_t tocadaAntes = sistema.tocadaPelaThread();
  const std::size_t residenteAntes = sistema.residenteAnonima();
  ASSERT_GT(residenteAntes, 0u);
  std::memset(mapa, 1, kBytes);
  const std::size_t tocada = sistema.tocadaPelaThread() - tocadaAntes;
  const std::size_t residente = sistema.residenteAnonima();
  EXPECT_GE(tocada, kBytes);
  EXPECT_LT(tocada, 2 * kBytes);
  EXPECT_GE(residente, residenteAntes + kBytes / 2);
  // Another thread's pages are not this thread's.
  std::size_t daOutra = 0;
  std::thread outra([&] {
    const std::size_t antes = sistema.tocadaPelaThread();
    std::memset(mapa, 2, kBytes);  // already touched: no new page
    daOutra = sistema.tocadaPelaThread() - antes;
  });
  outra.join();
  EXPECT_LT(daOutra, kBytes / 4);
  ::munmap(mapa, kBytes);
  sistema.devolve();
}

}  // namespace
