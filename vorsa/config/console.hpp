#pragma once
// The server's console: every line the server prints goes through here, the
// only module besides main() that touches the standard streams. Each write is
// whole and flushed at once (programs that start the server wait for its
// start line), under one lock, so the lines of different threads never mix.
// While a Captura lives, the text goes to it instead of the streams.
#include <iosfwd>
#include <string>
#include <string_view>

namespace console {

// `texto` and a line break on standard output.
void linha(std::string_view texto);

// `texto` and a line break on standard error.
void erro(std::string_view texto);

// Streams for code that writes to an std::ostream (the option parser, the
// engine's start-up checks): what is written reaches linha/erro's
// destination, each line as it ends and the rest of a line on flush. Meant
// for start-up, in one thread at a time.
std::ostream& fluxoSaida();
std::ostream& fluxoErro();

// Standard input, for the start-up prompt that waits for Enter.
std::istream& entrada();

// The width of the terminal on standard output less two, or 78 when it is no
// terminal; COLUMNS (1 to 9999) wins when set.
int larguraTerminal();

// For tests: from construction to destruction, everything written to the
// console is collected here instead of reaching the streams. Captures nest:
// the newest collects, and the one before resumes when it ends.
class Captura {
 public:
  Captura();
  ~Captura();
  Captura(const Captura&) = delete;
  Captura& operator=(const Captura&) = delete;

  // What went to standard output, and to standard error, so far.
  std::string saida() const;
  std::string erros() const;

 private:
  friend struct Destino;
  Captura* anterior_ = nullptr;
  std::string saida_;
  std::string erros_;
};

}  // namespace console
