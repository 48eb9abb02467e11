#pragma once
// The dump's text files are latin-1; the databases hold UTF-8.
#include <cstddef>
#include <string>

namespace latin1 {

// Appends latin-1 bytes as UTF-8.
inline void acrescentaLatin1(std::string& saida, const char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && static_cast<unsigned char>(p[j]) < 0x80) {
      ++j;
    }
    saida.append(p + i, j - i);
    i = j;
    while (i < n && static_cast<unsigned char>(p[i]) >= 0x80) {
      auto c = static_cast<unsigned char>(p[i]);
      saida.push_back(static_cast<char>(0xc0 | (c >> 6)));
      saida.push_back(static_cast<char>(0x80 | (c & 0x3f)));
      ++i;
    }
  }
}

}  // namespace latin1
