#include "saida/saida.hpp"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <iostream>

namespace saida {

namespace {

class Console : public Destino {
 public:
  void mostra(const std::string& texto) override {
    apagaProgresso();
    std::cout << texto << std::endl;
  }
  std::string pergunta(const std::string& mensagem, bool) override {
    apagaProgresso();
    std::cout << mensagem << std::flush;
    std::string linha;
    if (!std::getline(std::cin, linha)) {
      return {};
    }
    if (!linha.empty() && linha.back() == '\r') {
      linha.pop_back();
    }
    return linha;
  }
  // On a terminal the display is redrawn in place; otherwise (a log file) it
  // is written out at most every 10 seconds, and at its end.
  void progresso(const std::string& texto, bool fim) override {
    if (!terminal_) {
      auto agora = std::chrono::steady_clock::now();
      if (fim || agora - ultimo_ >= std::chrono::seconds(10)) {
        ultimo_ = agora;
        std::cout << texto << std::endl;
      }
      return;
    }
    apagaProgresso();
    std::cout << texto << std::endl;
    linhas_ = 1;
    for (char c : texto) {
      linhas_ += c == '\n';
    }
    if (fim) {
      linhas_ = 0;
    }
  }

 private:
  // Erases the live display of a terminal (cursor up, clear to the end).
  void apagaProgresso() {
    if (linhas_ > 0) {
      std::cout << "\x1b[" << linhas_ << "F\x1b[J";
      linhas_ = 0;
    }
  }

  bool terminal_ = isatty(STDOUT_FILENO) == 1;
  int linhas_ = 0;
  std::chrono::steady_clock::time_point ultimo_{};
};

Console gConsole;
Destino* gDestino = &gConsole;
thread_local Destino* tDestino = nullptr;

}  // namespace

void defineDestino(Destino* novo) { gDestino = novo ? novo : &gConsole; }

void defineDestinoDaThread(Destino* novo) { tDestino = novo; }

Destino& destino() { return tDestino ? *tDestino : *gDestino; }

std::string pergunta(std::string_view mensagem) {
  return destino().pergunta(std::string(mensagem), false);
}

std::string perguntaTexto(std::string_view mensagem) {
  return destino().pergunta(std::string(mensagem), true);
}

void progresso(const std::string& texto, bool fim) { destino().progresso(texto, fim); }

void para(int status) { throw Parada{status}; }

std::string agora() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  // asctime's form, without its line end.
  std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &local);
  return buf;
}

}  // namespace saida
