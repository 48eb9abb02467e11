#pragma once
// Measuring helpers of the build tool's benchmarks: CPU seconds of the
// process, its anonymous memory and a sampler of its peak, and a message
// destination that notes when every message of a part came.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "saida/saida.hpp"

namespace medicao {

using Relogio = std::chrono::steady_clock;

inline double segundosDesde(Relogio::time_point t) {
  return std::chrono::duration<double>(Relogio::now() - t).count();
}

// User plus system CPU seconds of the whole process, every thread included.
inline double segundosCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Anonymous memory of the process now (heap, page caches, sort buffers), in
// MiB: unlike the resident memory it leaves out the pages of memory-mapped
// files, which the system can drop at any time.
inline double memoriaAnonimaMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string l; std::getline(status, l);) {
    if (l.rfind("RssAnon:", 0) == 0) {
      return std::stod(l.substr(8)) / 1024.0;
    }
  }
  return 0;
}

// Samples memoriaAnonimaMiB every 50 ms and keeps the greatest value.
class PicoAnonimo {
 public:
  PicoAnonimo()
      : t_([this] {
          while (!fim_) {
            pico_ = std::max(pico_.load(), memoriaAnonimaMiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~PicoAnonimo() { para(); }
  PicoAnonimo(const PicoAnonimo&) = delete;
  PicoAnonimo& operator=(const PicoAnonimo&) = delete;
  double para() {
    if (t_.joinable()) {
      fim_ = true;
      t_.join();
    }
    return pico_;
  }

 private:
  std::atomic<bool> fim_{false};
  std::atomic<double> pico_{0};
  std::thread t_;
};

// Keeps every message with the wall and CPU seconds at which it came, the
// parts' time stamp left out. Messages may come from several threads; read
// `linhas` once they have ended.
class Cronometro : public saida::Destino {
 public:
  struct Linha {
    double t;
    double cpu;
    std::string texto;
  };
  void mostra(const std::string& texto) override {
    std::string s = texto;
    if (s.size() > 25 && s[3] == ' ' && s[7] == ' ' && s[24] == ' ') {
      s = s.substr(25);
    }
    std::lock_guard<std::mutex> trava(m_);
    linhas.push_back({segundosDesde(inicio), segundosCpu(), s});
  }
  std::string pergunta(const std::string& mensagem, bool) override {
    std::fprintf(stderr, "pergunta inesperada: %s\n", mensagem.c_str());
    return "y";
  }
  // The first line from `desde` on that begins with `prefixo`, or nullptr.
  const Linha* busca(const std::string& prefixo, size_t desde = 0,
                     size_t* posicao = nullptr) const {
    for (size_t i = desde; i < linhas.size(); ++i) {
      if (linhas[i].texto.rfind(prefixo, 0) == 0) {
        if (posicao) {
          *posicao = i;
        }
        return &linhas[i];
      }
    }
    return nullptr;
  }
  // As busca, ending the program when there is no such line.
  const Linha& linha(const std::string& prefixo, size_t* posicao = nullptr,
                     size_t desde = 0) const {
    if (const Linha* l = busca(prefixo, desde, posicao)) {
      return *l;
    }
    std::fprintf(stderr, "linha não encontrada: %s\n", prefixo.c_str());
    std::exit(2);
  }
  Relogio::time_point inicio = Relogio::now();
  std::vector<Linha> linhas;

 private:
  std::mutex m_;
};

}  // namespace medicao
