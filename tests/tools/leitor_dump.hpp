#pragma once
// A strict reader of the registry dump's text form, for the tests: every
// field in double quotes ("" for a quote inside), ";" between fields, one
// record per LF-terminated line. Anything else is reported, not repaired.

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace leitor {

struct Membro {
  std::string nome;
  std::string bytes;
};

// Every member of a zip archive, read whole (the archives of the tests are
// small). Throws std::runtime_error when the archive cannot be read.
inline std::vector<Membro> leZip(const std::filesystem::path& caminho) {
  int erro = 0;
  zip_t* za = zip_open(caminho.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
  if (!za) {
    throw std::runtime_error(caminho.string() + ": não abre (erro " + std::to_string(erro) + ")");
  }
  std::vector<Membro> membros;
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    auto idx = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_file_t* f = zip_stat_index(za, idx, 0, &st) == 0 ? zip_fopen_index(za, idx, 0) : nullptr;
    if (!f) {
      zip_discard(za);
      throw std::runtime_error(caminho.string() + ": membro ilegível");
    }
    Membro m{st.name, std::string(st.size, '\0')};
    zip_int64_t lidos = zip_fread(f, m.bytes.data(), st.size);
    zip_fclose(f);
    if (lidos < 0 || static_cast<zip_uint64_t>(lidos) != st.size) {
      zip_discard(za);
      throw std::runtime_error(caminho.string() + ": leitura curta de " + m.nome);
    }
    membros.push_back(std::move(m));
  }
  zip_discard(za);
  return membros;
}

struct Leitura {
  std::vector<std::vector<std::string>> registros;
  size_t linhasVazias = 0;
  std::string erro;  // empty when the whole text follows the form
};

inline Leitura leRegistros(std::string_view t) {
  Leitura r;
  size_t i = 0;
  size_t linha = 1;
  auto falha = [&](const std::string& msg) {
    r.erro = "linha " + std::to_string(linha) + ": " + msg;
    return r;
  };
  while (i < t.size()) {
    if (t[i] == '\n') {
      ++r.linhasVazias;
      ++linha;
      ++i;
      continue;
    }
    std::vector<std::string> campos;
    while (true) {
      if (i >= t.size() || t[i] != '"') {
        return falha("campo sem aspas");
      }
      ++i;
      std::string campo;
      while (true) {
        if (i >= t.size()) {
          return falha("aspas sem fim");
        }
        if (t[i] == '"') {
          if (i + 1 < t.size() && t[i + 1] == '"') {
            campo.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (t[i] == '\n' || t[i] == '\r') {
          return falha("fim de linha dentro de um campo");
        }
        campo.push_back(t[i++]);
      }
      campos.push_back(std::move(campo));
      if (i < t.size() && t[i] == ';') {
        ++i;
        continue;
      }
      if (i < t.size() && t[i] == '\n') {
        ++i;
        break;
      }
      if (i < t.size() && t[i] == '\r') {
        return falha("CR no fim da linha");
      }
      return falha(i < t.size() ? "caractere depois das aspas de fecho" : "último registro sem LF");
    }
    r.registros.push_back(std::move(campos));
    ++linha;
  }
  return r;
}

// Latin-1 text of the registry: no control characters, no C1 codes, and no
// byte pairs that betray UTF-8 written as if it were latin-1. Returns the
// first offending offset, or npos.
inline size_t primeiroByteInvalido(std::string_view t) {
  for (size_t i = 0; i < t.size(); ++i) {
    auto c = static_cast<unsigned char>(t[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
      return i;
    }
    if ((c == 0xC2 || c == 0xC3) && i + 1 < t.size()) {
      auto d = static_cast<unsigned char>(t[i + 1]);
      if (d >= 0x80 && d <= 0xBF) {
        return i;
      }
    }
  }
  return std::string_view::npos;
}

}  // namespace leitor
