/*
 * Sends console output to the process's standard streams or, while a Captura is alive, into that
 * object's strings. linha and erro write whole lines, while fluxoSaida and fluxoErro offer
 * ordinary streams whose BufferConsole holds back unfinished lines. All of them end in
 * Destino::escreve under gTrava, so pieces from different threads do not mix. BufferConsole locks
 * its own trava_ first and gTrava second, an order that new code must keep to avoid a deadlock.
 */
#include "config/console.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <streambuf>

#include "config/ini.hpp"

namespace console {

namespace {

enum class Fluxo { saida, erro };

std::mutex gTrava;
// Null when nothing is being captured; otherwise the innermost capture.
Captura* gCaptura = nullptr;

}  // namespace

// Where a write goes: the live capture, or the stream. Called under gTrava.
struct Destino {
  static void escreve(Fluxo fluxo, std::string_view texto) {
    if (gCaptura != nullptr) {
      (fluxo == Fluxo::saida ? gCaptura->saida_ : gCaptura->erros_).append(texto);
      return;
    }
    std::ostream& o = fluxo == Fluxo::saida ? std::cout : std::cerr;
    o.write(texto.data(), static_cast<std::streamsize>(texto.size()));
    o.flush();
  }
};

namespace {

void escreve(Fluxo fluxo, std::string_view texto) {
  std::lock_guard<std::mutex> l(gTrava);
  Destino::escreve(fluxo, texto);
}

void escreveLinha(Fluxo fluxo, std::string_view texto) {
  // Text and line end are joined first so that they go out under one lock, and no other thread can
  // write between them.
  std::string s;
  s.reserve(texto.size() + 1);
  s.append(texto);
  s += '\n';
  escreve(fluxo, s);
}

// Collects what an std::ostream writes and hands it on line by line, and the
// rest of a line when the stream is flushed.
class BufferConsole : public std::streambuf {
 public:
  explicit BufferConsole(Fluxo fluxo) : fluxo_(fluxo) {}

 protected:
  // The buffer has no put area, so single characters written to the stream arrive here one at a
  // time.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    const char ch = traits_type::to_char_type(c);
    std::lock_guard<std::mutex> l(trava_);
    pendente_ += ch;
    if (ch == '\n') {
      entrega();
    }
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> l(trava_);
    pendente_.append(s, static_cast<size_t>(n));
    // Everything up to the last line end goes out in one piece: "ab\ncd" passes on "ab\n" and
    // keeps "cd".
    const size_t ultima = pendente_.rfind('\n');
    if (ultima != std::string::npos) {
      escreve(fluxo_, std::string_view(pendente_).substr(0, ultima + 1));
      pendente_.erase(0, ultima + 1);
    }
    return n;
  }

  int sync() override {
    std::lock_guard<std::mutex> l(trava_);
    entrega();
    return 0;
  }

 private:
  // The caller must hold trava_, as this does not lock it.
  void entrega() {
    if (!pendente_.empty()) {
      escreve(fluxo_, pendente_);
      pendente_.clear();
    }
  }

  Fluxo fluxo_;
  std::mutex trava_;
  std::string pendente_;
};

}  // namespace

void linha(std::string_view texto) { escreveLinha(Fluxo::saida, texto); }

void erro(std::string_view texto) { escreveLinha(Fluxo::erro, texto); }

std::ostream& fluxoSaida() {
  static BufferConsole buffer(Fluxo::saida);
  // Declared after the buffer it uses, so it is destroyed first at exit.
  static std::ostream fluxo(&buffer);
  return fluxo;
}

std::ostream& fluxoErro() {
  static BufferConsole buffer(Fluxo::erro);
  static std::ostream fluxo(&buffer);
  return fluxo;
}

std::istream& entrada() { return std::cin; }

int larguraTerminal() {
  if (const char* c = std::getenv("COLUMNS")) {
    auto n = vorsa_config::leInteiro(c);
    // A COLUMNS value of "80" gives 78; 0, 10000 or unreadable text falls through to the
    // terminal's own size.
    if (n && *n > 0 && *n < 10000) {
      return static_cast<int>(*n) - 2;
    }
  }
  winsize w{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) {
    return w.ws_col - 2;
  }
  return 78;
}

Captura::Captura() {
  std::lock_guard<std::mutex> l(gTrava);
  // Remembering the previous capture lets captures nest. They must end in the reverse order of
  // their creation, because the destructor puts this pointer back.
  anterior_ = gCaptura;
  gCaptura = this;
}

Captura::~Captura() {
  std::lock_guard<std::mutex> l(gTrava);
  gCaptura = anterior_;
}

std::string Captura::saida() const {
  // The copy is made under the lock because other threads may be appending to the string.
  std::lock_guard<std::mutex> l(gTrava);
  return saida_;
}

std::string Captura::erros() const {
  std::lock_guard<std::mutex> l(gTrava);
  return erros_;
}

}  // namespace console
