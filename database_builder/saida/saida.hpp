#pragma once
// Output and prompt functions that every part of the build tool uses. By
// default they write to standard output and read standard input; the runner
// switches them to the web form in web mode, and tests install a stand-in.
// Besides main(), this is the only module of the build tool that touches
// the standard streams.
#include <sstream>
#include <string>
#include <string_view>

namespace saida {

// Where messages go and where answers come from.
class Destino {
 public:
  virtual ~Destino() = default;
  // Shows one message (a console line, or a text block of the web page).
  virtual void mostra(const std::string& texto) = 0;
  // Asks a question and gives the answer without its line end. With
  // `sempreTexto` the web form shows a text field whatever the message says.
  virtual std::string pergunta(const std::string& mensagem, bool sempreTexto) = 0;
  // Replaces the live progress display (several lines) with `texto`; with
  // `fim` the display keeps this last text and the next call starts a new
  // one. Callers limit the rate; by default nothing is shown.
  virtual void progresso(const std::string& texto, bool fim) {
    (void)texto;
    (void)fim;
  }
};

// Installs a destination; nullptr returns to the console. Not thread-safe:
// set before the parts run.
void defineDestino(Destino* destino);
// A destination for the calling thread alone, in place of the one above
// (nullptr: that one again); for a part that runs beside another.
void defineDestinoDaThread(Destino* destino);
// The calling thread's destination.
Destino& destino();

// Shows the values joined by a blank.
template <class... Partes>
void mostra(const Partes&... partes) {
  std::ostringstream texto;
  bool primeiro = true;
  ((texto << (primeiro ? "" : " ") << partes, primeiro = false), ...);
  destino().mostra(texto.str());
}

std::string pergunta(std::string_view mensagem);
// The live progress display of the destination (see Destino::progresso).
void progresso(const std::string& texto, bool fim);
// A question that is always answered in a text field (in web mode too).
std::string perguntaTexto(std::string_view mensagem);

// A part's stop: thrown by para() and caught only by the runner, which ends
// the program with `status`.
struct Parada {
  int status;
};
[[noreturn]] void para(int status);

// Local time in the 24-character form of asctime ("Wed Jun 30 21:49:08 1993").
std::string agora();

}  // namespace saida
