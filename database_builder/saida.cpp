/*
 * Hands each question to the destination in force and returns its answer. One set for the calling
 * thread goes before the shared one, which falls back to the console when set to null. Stopping is
 * a throw of Parada with the status.
 */
#include "saida.hpp"

#include <ctime>
#include <iostream>

namespace saida {

namespace {

class Console : public Destino {
 public:
  void mostra(const std::string& texto) override { std::cout << texto << std::endl; }
  std::string pergunta(const std::string& mensagem, bool) override {
    std::cout << mensagem << std::flush;
    std::string linha;
    // End of input gives an empty answer, the same as a bare Enter.
    if (!std::getline(std::cin, linha)) {
      return {};
    }
    // getline removes only the newline, so a CRLF line still ends in a carriage return.
    if (!linha.empty() && linha.back() == '\r') {
      linha.pop_back();
    }
    return linha;
  }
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
