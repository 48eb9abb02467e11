/*
 * Turns a stream of latin-1 bytes into blocks of UTF-8 rows with a state machine that runs over a
 * 1 MiB buffer. proximo drives it, asking recarrega for more bytes when the buffer is used up,
 * while fechaCampo and fechaRegistro note where fields end and check each record's field count.
 * Buffer position, state and counters live in the reader, so a field may straddle two buffers and
 * each call goes on where the last one stopped.
 */
#include "cnpj_db/leitor_csv.hpp"

#include <algorithm>
#include <cstring>

#include "cnpj_db/latin1.hpp"

namespace leitor_csv {

size_t FonteTexto::le(char* destino, size_t n) {
  size_t k = std::min(n, texto_.size() - pos_);
  std::memcpy(destino, texto_.data() + pos_, k);
  pos_ += k;
  return k;
}

namespace {

constexpr size_t kTamanhoBuffer = size_t{1} << 20;

using latin1::acrescentaLatin1;

}  // namespace

Leitor::Leitor(Fonte& fonte, std::string nome, size_t campos)
    : fonte_(fonte), nome_(std::move(nome)), campos_(campos), buf_(kTamanhoBuffer) {}

bool Leitor::recarrega() {
  if (fimFonte_) {
    return false;
  }
  tam_ = fonte_.le(buf_.data(), buf_.size());
  pos_ = 0;
  if (tam_ == 0) {
    fimFonte_ = true;
    return false;
  }
  return true;
}

void Leitor::fechaCampo(Bloco& b) {
  b.fins.push_back(static_cast<uint32_t>(b.dados.size()));
  ++camposNoRegistro_;
}

void Leitor::fechaRegistro(Bloco& b) {
  // Counted before the check, so the message numbers the faulty record from 1.
  ++registro_;
  if (camposNoRegistro_ != campos_) {
    throw ErroCsv(nome_ + ": registro " + std::to_string(registro_) + ": esperados " +
                  std::to_string(campos_) + " campos, lidos " + std::to_string(camposNoRegistro_));
  }
  ++b.linhas;
  camposNoRegistro_ = 0;
  estado_ = Estado::InicioRegistro;
}

bool Leitor::proximo(Bloco& b, size_t maxBytes) {
  b.dados.clear();
  b.fins.clear();
  b.campos = campos_;
  b.linhas = 0;
  b.primeiroRegistro = registro_ + 1;
  // The spare quarter leaves room for the last record to pass maxBytes without a reallocation: 4
  // MiB reserves 5 MiB.
  if (b.dados.capacity() < maxBytes + maxBytes / 4) {
    b.dados.reserve(maxBytes + maxBytes / 4);
  }

  while (true) {
    if (pos_ == tam_ && !recarrega()) {
      // End of the file: close the record in progress.
      if (estado_ == Estado::Aspas) {
        throw ErroCsv(nome_ + ": registro " + std::to_string(registro_ + 1) +
                      ": aspas não fechadas no fim do arquivo");
      }
      // Handles a last record without a line break. A file ending in "a;" still gets its second,
      // empty field here.
      if (estado_ != Estado::InicioRegistro) {
        fechaCampo(b);
        fechaRegistro(b);
      }
      return b.linhas > 0;
    }
    const char* p = buf_.data();
    while (pos_ < tam_) {
      char c = p[pos_];
      switch (estado_) {
        case Estado::InicioRegistro:
          if (c == '\n' || c == '\r') {
            // A blank line, or the LF of a CRLF.
            ++pos_;
            continue;
          }
          // Tested only between records, before any byte of the next one is consumed, so blocks
          // hold whole records. Requiring a row first lets a call progress even with maxBytes 0.
          if (b.linhas > 0 && b.dados.size() >= maxBytes) {
            return true;
          }
          estado_ = Estado::InicioCampo;
          [[fallthrough]];
        case Estado::InicioCampo:
          if (c == '"') {
            estado_ = Estado::Aspas;
            ++pos_;
          } else {
            // The character is not consumed: SemAspas looks at it again, so a ";" here closes an
            // empty field.
            estado_ = Estado::SemAspas;
          }
          continue;
        case Estado::SemAspas: {
          size_t j = pos_;
          while (j < tam_ && p[j] != ';' && p[j] != '\n' && p[j] != '\r') {
            ++j;
          }
          acrescentaLatin1(b.dados, p + pos_, j - pos_);
          pos_ = j;
          // The buffer ended inside the field; its text so far is already in dados and the state
          // stays for the next buffer.
          if (j == tam_) {
            continue;
          }
          ++pos_;
          fechaCampo(b);
          if (c = p[j]; c == ';') {
            estado_ = Estado::InicioCampo;
          } else {
            fechaRegistro(b);
          }
          continue;
        }
        case Estado::Aspas: {
          const void* q = std::memchr(p + pos_, '"', tam_ - pos_);
          // Inside quotes only another quote matters, so ";" and line breaks are copied as text.
          size_t j = q ? static_cast<size_t>(static_cast<const char*>(q) - p) : tam_;
          acrescentaLatin1(b.dados, p + pos_, j - pos_);
          pos_ = j;
          if (q) {
            ++pos_;
            estado_ = Estado::AspasFim;
          }
          continue;
        }
        case Estado::AspasFim:
          // A second quote means a literal one: "a""b" is read as a"b, even when the pair is split
          // between two buffers.
          if (c == '"') {
            b.dados.push_back('"');
            estado_ = Estado::Aspas;
            ++pos_;
          } else {
            // Text after the closing quote belongs to the field as it is.
            estado_ = Estado::SemAspas;
          }
          continue;
      }
    }
  }
}

}  // namespace leitor_csv
