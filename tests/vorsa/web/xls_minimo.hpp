/*
 * Builds the workbook stream and its container as byte strings in memory, then writes both to disk
 * in one go. The helpers append little-endian integers and length-prefixed records to a string,
 * and escreveXls joins those records into a globals part followed by one part per sheet. Sheet
 * positions are unknown while the globals are built, so they are patched in later. The container
 * is laid out by hand: header, one FAT sector, one directory sector, then the stream.
 */
#pragma once
// Writes a small legacy Excel (.xls, BIFF8 in a compound file) workbook, so
// that the .xls reader is tested on a real file without a binary fixture.
// Cells are shared strings or numbers; every sheet gets its dimensions.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

namespace teste {

struct CelulaXls {
  int linha;
  int coluna;
  std::variant<std::string, double> valor;
};

struct AbaXls {
  std::string nome;  // ASCII
  std::vector<CelulaXls> celulas;
};

namespace detalhe {

inline void u16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
inline void u32(std::string& s, uint32_t v) {
  u16(s, static_cast<uint16_t>(v & 0xFFFF));
  u16(s, static_cast<uint16_t>(v >> 16));
}
// Type and length take four bytes ahead of the payload; the offset patching in escreveXls counts
// on that. The length field is 16 bits wide, so a payload must stay below 65,536 bytes.
inline void registro(std::string& s, uint16_t tipo, const std::string& dados) {
  u16(s, tipo);
  u16(s, static_cast<uint16_t>(dados.size()));
  s += dados;
}
inline std::string bof(uint16_t dt) {
  std::string d;
  u16(d, 0x0600);
  u16(d, dt);
  u16(d, 0x0DBB);
  u16(d, 0x07CC);
  u32(d, 0);
  u32(d, 0x06);
  return d;
}
// UTF-8 text to UTF-16LE code units (BMP only, enough for tests).
inline std::vector<uint16_t> utf16(const std::string& t) {
  std::vector<uint16_t> r;
  // Expects complete UTF-8 sequences, since the lead byte alone decides how many bytes are read.
  // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0x00E9.
  for (std::size_t i = 0; i < t.size();) {
    auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x80) {
      r.push_back(c);
      i += 1;
    } else if ((c & 0xE0) == 0xC0) {
      r.push_back(static_cast<uint16_t>(((c & 0x1F) << 6) | (t[i + 1] & 0x3F)));
      i += 2;
    } else {
      r.push_back(
          static_cast<uint16_t>(((c & 0x0F) << 12) | ((t[i + 1] & 0x3F) << 6) | (t[i + 2] & 0x3F)));
      i += 3;
    }
  }
  return r;
}

}  // namespace detalhe

inline void escreveXls(const std::filesystem::path& caminho, const std::vector<AbaXls>& abas) {
  using namespace detalhe;
  // Texts are collected in sheet and cell order, without merging duplicates; the isst counter
  // below relies on exactly this order.
  std::vector<std::string> textos;
  for (const AbaXls& a : abas) {
    for (const CelulaXls& c : a.celulas) {
      if (const auto* s = std::get_if<std::string>(&c.valor)) {
        textos.push_back(*s);
      }
    }
  }
  // Globals: BOF, one BOUNDSHEET per sheet (offsets patched below), SST, EOF.
  std::string globais;
  registro(globais, 0x0809, bof(0x0005));
  std::vector<std::size_t> posicoesOffset;
  for (const AbaXls& a : abas) {
    std::string d;
    // Placeholder for the sheet's stream position, overwritten once the sheet is appended.
    u32(d, 0);
    d += '\0';
    d += '\0';
    // The length is one byte and counts characters, which equals bytes only because the name is
    // ASCII.
    d += static_cast<char>(a.nome.size());
    d += '\0';
    d += a.nome;
    // The placeholder is the first field of the payload, so it sits just past the four-byte record
    // header.
    posicoesOffset.push_back(globais.size() + 4);
    registro(globais, 0x0085, d);
  }
  std::string sst;
  u32(sst, static_cast<uint32_t>(textos.size()));
  u32(sst, static_cast<uint32_t>(textos.size()));
  for (const std::string& t : textos) {
    std::vector<uint16_t> u = utf16(t);
    // The length counts UTF-16 units, not bytes; the flag after it marks two-byte characters.
    u16(sst, static_cast<uint16_t>(u.size()));
    sst += '\x01';
    for (uint16_t c : u) {
      u16(sst, c);
    }
  }
  registro(globais, 0x00FC, sst);
  registro(globais, 0x000A, "");

  std::string fluxo = globais;
  uint32_t isst = 0;
  for (std::size_t i = 0; i < abas.size(); ++i) {
    auto inicio = static_cast<uint32_t>(fluxo.size());
    // Copies the host's byte order, which matches u32 on a little-endian machine.
    std::memcpy(&fluxo[posicoesOffset[i]], &inicio, 4);
    std::string aba;
    registro(aba, 0x0809, bof(0x0010));
    int linhas = 0;
    int colunas = 0;
    for (const CelulaXls& c : abas[i].celulas) {
      // The bounds are one past the last used index: cells (0,0) and (4,2) give 5 rows and 3
      // columns, and an empty sheet gives 0 and 0.
      linhas = std::max(linhas, c.linha + 1);
      colunas = std::max(colunas, c.coluna + 1);
    }
    std::string dim;
    u32(dim, 0);
    u32(dim, static_cast<uint32_t>(linhas));
    u16(dim, 0);
    u16(dim, static_cast<uint16_t>(colunas));
    u16(dim, 0);
    registro(aba, 0x0200, dim);
    for (const CelulaXls& c : abas[i].celulas) {
      std::string d;
      u16(d, static_cast<uint16_t>(c.linha));
      u16(d, static_cast<uint16_t>(c.coluna));
      u16(d, 0);
      if (std::holds_alternative<std::string>(c.valor)) {
        u32(d, isst++);
        registro(aba, 0x00FD, d);
      } else {
        double v = std::get<double>(c.valor);
        char bytes[8];
        std::memcpy(bytes, &v, 8);
        d.append(bytes, 8);
        registro(aba, 0x0203, d);
      }
    }
    registro(aba, 0x000A, "");
    fluxo += aba;
  }
  // A stream below 4096 bytes would belong in the mini stream; padding keeps
  // it in ordinary sectors.
  if (fluxo.size() < 4096) {
    fluxo.resize(4096, '\0');
  }
  // Rounds up to whole sectors: 5000 bytes take 10 sectors, 5120 bytes.
  std::size_t setoresFluxo = (fluxo.size() + 511) / 512;
  fluxo.resize(setoresFluxo * 512, '\0');

  const uint32_t kFim = 0xFFFFFFFE;
  const uint32_t kLivre = 0xFFFFFFFF;
  std::string cabecalho("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  cabecalho.append(16, '\0');
  u16(cabecalho, 0x003E);
  u16(cabecalho, 0x0003);
  u16(cabecalho, 0xFFFE);
  u16(cabecalho, 9);
  u16(cabecalho, 6);
  cabecalho.append(6, '\0');
  u32(cabecalho, 0);
  u32(cabecalho, 1);  // FAT sectors
  u32(cabecalho, 1);  // first directory sector
  u32(cabecalho, 0);
  u32(cabecalho, 4096);
  u32(cabecalho, kFim);
  u32(cabecalho, 0);
  u32(cabecalho, kFim);
  u32(cabecalho, 0);
  u32(cabecalho, 0);  // DIFAT[0]: the FAT is sector 0
  // The remaining 108 slots bring the header to exactly 512 bytes, so sector n starts at (n + 1) *
  // 512.
  for (int i = 1; i < 109; ++i) {
    u32(cabecalho, kLivre);
  }

  std::string fat;
  u32(fat, 0xFFFFFFFD);
  u32(fat, kFim);
  // The stream starts at sector 2, so the entry for sector 2 + s points to 3 + s. With 8 sectors
  // the chain runs from 2 to 9. The single FAT sector has 128 entries, which leaves room for 126
  // stream sectors.
  for (std::size_t s = 0; s < setoresFluxo; ++s) {
    u32(fat, s + 1 == setoresFluxo ? kFim : static_cast<uint32_t>(3 + s));
  }
  while (fat.size() < 512) {
    u32(fat, kLivre);
  }

  // Makes one 128-byte directory entry; four of them fill the directory sector. The name length is
  // in bytes and includes the terminator: "Workbook" gives 18.
  auto entrada = [&](const std::string& nome, uint8_t tipo, uint32_t filho, uint32_t inicio,
                     uint32_t tamanho) {
    std::string e;
    for (char c : nome) {
      u16(e, static_cast<uint16_t>(c));
    }
    e.resize(64, '\0');
    u16(e, nome.empty() ? 0 : static_cast<uint16_t>((nome.size() + 1) * 2));
    e += static_cast<char>(tipo);
    e += static_cast<char>(1);
    u32(e, kLivre);
    u32(e, kLivre);
    u32(e, filho);
    e.append(16 + 4 + 16, '\0');
    u32(e, inicio);
    u32(e, tamanho);
    u32(e, 0);
    return e;
  };
  std::string dir = entrada("Root Entry", 5, 1, kFim, 0) +
                    entrada("Workbook", 2, kLivre, 2, static_cast<uint32_t>(fluxo.size())) +
                    entrada("", 0, kLivre, 0, 0) + entrada("", 0, kLivre, 0, 0);

  std::ofstream f(caminho, std::ios::binary);
  f << cabecalho << fat << dir << fluxo;
}

}  // namespace teste
