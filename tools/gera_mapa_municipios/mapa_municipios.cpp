/*
 * Joins municipality coordinates to names on a shared code and writes them as a JSON object keyed
 * by state and name. geraTabela goes through the CSV twice, once here for the coordinates and once
 * through gera_amostra::leMunicipios for states and names, then lets a registry name replace the
 * CSV one where the code matches. The registry side has two steps: leArquivoRegistro gives raw
 * bytes from a plain file or a zip, and leTabelaRegistro turns such Latin-1 text into a map of
 * UTF-8 names. Malformed rows and repeated keys throw, while a registry code without coordinates
 * only adds a warning.
 */
#include "mapa_municipios.hpp"

#include <zip.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "tabelas.hpp"

namespace gera_mapa_municipios {

namespace {

// A municipality table is a few hundred kilobytes.
constexpr zip_uint64_t kTamanhoMaximo = 64 << 20;

// Kept as text so that geraTabela can copy both values into the JSON without a second conversion.
struct Coordenadas {
  std::string latitude, longitude;  // shortest form that reads back the same
};

// Splits without any notion of quoting, so a separator inside a name would add a field. Empty
// fields are kept, and the views point into the text of `linha`, which must outlive them.
std::vector<std::string_view> campos(std::string_view linha, char separador) {
  std::vector<std::string_view> v;
  size_t ini = 0;
  while (true) {
    size_t fim = linha.find(separador, ini);
    if (fim == std::string_view::npos) {
      v.push_back(linha.substr(ini));
      return v;
    }
    v.push_back(linha.substr(ini, fim - ini));
    ini = fim + 1;
  }
}

// Calls `f(numero, linha)` for each line (CR LF or LF), the last one even
// without a line end.
template <typename F>
void porLinha(std::string_view texto, F f) {
  size_t numero = 0;
  size_t ini = 0;
  // Text that ends in a line end gives no extra empty line, because the loop stops once `ini`
  // reaches the size.
  while (ini < texto.size()) {
    size_t fim = texto.find('\n', ini);
    std::string_view linha =
        texto.substr(ini, fim == std::string_view::npos ? std::string_view::npos : fim - ini);
    ini = fim == std::string_view::npos ? texto.size() : fim + 1;
    if (!linha.empty() && linha.back() == '\r') {
      linha.remove_suffix(1);
    }
    // Numbers start at 1 and count blank lines too, so the numbers in error messages match the
    // file.
    f(++numero, linha);
  }
}

std::string coordenada(std::string_view texto, double limite, size_t numero) {
  double v = 0;
  auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
  // from_chars must consume the whole text, so "12.5x" and " 12" are refused. It also accepts
  // "nan", which no comparison with the limit would catch, hence the isfinite test. The limit
  // itself is allowed.
  if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size() ||
      !std::isfinite(v) || std::fabs(v) > limite) {
    throw std::runtime_error("municipios.csv: linha " + std::to_string(numero) +
                             ": coordenada inválida \"" + std::string(texto) + "\"");
  }
  char buf[32];
  // Without a precision argument, to_chars writes the shortest text that reads back as the same
  // double: "-23.5500" becomes "-23.55". The longest such text for a double has 24 characters, so
  // the buffer is large enough.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// SIAFI code -> coordinates, from the columns
// codigo_ibge,nome,latitude,longitude,capital,codigo_uf,siafi_id,ddd,fuso_horario
std::map<std::string, Coordenadas> coordenadasPorCodigo(std::string_view csv) {
  std::map<std::string, Coordenadas> m;
  porLinha(csv, [&](size_t numero, std::string_view linha) {
    if (numero == 1 || linha.empty()) {
      return;
    }
    auto c = campos(linha, ',');
    if (c.size() != 9) {
      throw std::runtime_error("municipios.csv: linha " + std::to_string(numero) +
                               ": esperados 9 campos, lidos " + std::to_string(c.size()));
    }
    // Both coordinates are checked before the insertion, even for a repeated code. Codes are
    // compared as text, so "01" and "1" would be two different keys.
    auto [it, novo] = m.try_emplace(std::string(c[6]), coordenada(c[2], 90, numero),
                                    coordenada(c[3], 180, numero));
    if (!novo) {
      throw std::runtime_error("municipios.csv: linha " + std::to_string(numero) +
                               ": código SIAFI " + it->first + " repetido");
    }
  });
  return m;
}

// Each Latin-1 byte is the code point of the same number, so two UTF-8 bytes are enough: 0xE9
// becomes 0xC3 0xA9.
std::string latin1ParaUtf8(std::string_view s) {
  std::string r;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      r.push_back(ch);
    } else {
      r.push_back(static_cast<char>(0xC0 | (c >> 6)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return r;
}

// The fields of one line of the dump's text form, or nothing when the line
// does not follow it.
std::optional<std::vector<std::string>> camposDoDump(std::string_view linha) {
  std::vector<std::string> v;
  size_t i = 0;
  while (true) {
    if (i >= linha.size() || linha[i] != '"') {
      return std::nullopt;
    }
    std::string campo;
    for (++i;; ++i) {
      if (i >= linha.size()) {
        return std::nullopt;
      }
      // A doubled quote stands for one quote and a single one closes the field, so "a""b" between
      // its outer quotes reads as a"b.
      if (linha[i] == '"') {
        if (i + 1 < linha.size() && linha[i + 1] == '"') {
          campo.push_back('"');
          ++i;
          continue;
        }
        break;
      }
      campo.push_back(linha[i]);
    }
    v.push_back(std::move(campo));
    ++i;
    if (i == linha.size()) {
      return v;
    }
    if (linha[i] != ';') {
      return std::nullopt;
    }
    // After a separator the loop demands another quoted field, so a line that ends in ";" is
    // refused.
    ++i;
  }
}

}  // namespace

Tabela geraTabela(std::string_view csv,
                  const std::optional<std::map<std::string, std::string>>& registro) {
  const auto coordenadas = coordenadasPorCodigo(csv);
  // Names and states as the sample generator writes its dump's table.
  std::map<std::string, std::pair<std::string, std::string>> ufNome;  // code -> (uf, name)
  for (const auto& m : gera_amostra::leMunicipios(csv)) {
    ufNome[m.codigo] = {m.uf, m.nome};
  }

  Tabela t;
  // The pointers refer to entries of `coordenadas`, which is not changed and outlives this map.
  std::map<std::string, std::pair<std::string, const Coordenadas*>> porChave;  // -> (code, ...)
  auto acrescenta = [&](const std::string& codigo, const std::string& nome) {
    const auto& [uf, nomeCsv] = ufNome.at(codigo);
    std::string chave = uf + "/" + nome;
    // try_emplace leaves an existing entry alone, so on a clash `it` still holds the earlier code
    // for the message.
    auto [it, nova] = porChave.try_emplace(chave, codigo, &coordenadas.at(codigo));
    if (!nova) {
      throw std::runtime_error("chave \"" + chave + "\" repetida: códigos " + it->second.first +
                               " e " + codigo);
    }
  };
  // The CSV decides which municipalities are written; the registry only changes their names, and a
  // code it lacks keeps the CSV name.
  for (const auto& [codigo, un] : ufNome) {
    const std::string* nome = &un.second;
    if (registro) {
      if (auto r = registro->find(codigo); r != registro->end()) {
        nome = &r->second;
      }
    }
    acrescenta(codigo, *nome);
  }
  if (registro) {
    for (const auto& [codigo, nome] : *registro) {
      if (!ufNome.count(codigo)) {
        t.avisos.push_back("código " + codigo + " (" + nome + ") sem coordenadas");
      }
    }
  }

  std::ostringstream s;
  s << "{";
  bool primeira = true;
  for (const auto& [chave, cc] : porChave) {
    s << (primeira ? "\n" : ",\n") << nlohmann::json(chave).dump(-1, ' ', true) << ": ["
      << cc.second->latitude << ", " << cc.second->longitude << "]";
    primeira = false;
  }
  s << "\n}\n";
  t.json = s.str();
  t.entradas = porChave.size();
  return t;
}

std::map<std::string, std::string> leTabelaRegistro(std::string_view latin1) {
  std::map<std::string, std::string> m;
  porLinha(latin1, [&](size_t numero, std::string_view linha) {
    if (linha.empty()) {
      return;
    }
    auto c = camposDoDump(linha);
    if (!c || c->size() != 2 || (*c)[0].empty()) {
      throw std::runtime_error("tabela de municípios do registro: linha " + std::to_string(numero) +
                               ": esperados dois campos entre aspas separados por \";\"");
    }
    // A code that appears again replaces the earlier name without an error.
    m[(*c)[0]] = latin1ParaUtf8((*c)[1]);
  });
  return m;
}

std::string leArquivoRegistro(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    throw std::runtime_error(caminho + ": não abre");
  }
  std::ostringstream s;
  s << f.rdbuf();
  std::string bytes = s.str();
  // These four bytes open a zip that has at least one member. With position 0, rfind tests only
  // the start of the text.
  if (bytes.rfind("PK\x03\x04", 0) != 0) {
    return bytes;
  }
  int erro = 0;
  zip_t* za = zip_open(caminho.c_str(), ZIP_RDONLY, &erro);
  if (!za) {
    throw std::runtime_error(caminho + ": zip ilegível (erro " + std::to_string(erro) + ")");
  }
  zip_stat_t st;
  zip_file_t* membro = nullptr;
  // `st` is read only after zip_stat_index has filled it, and the size is checked before memory is
  // taken for it. A failure at any of these steps leaves `membro` null and shares one error path.
  if (zip_get_num_entries(za, 0) == 1 && zip_stat_index(za, 0, 0, &st) == 0 &&
      st.size <= kTamanhoMaximo) {
    membro = zip_fopen_index(za, 0, 0);
  }
  if (!membro) {
    zip_discard(za);
    throw std::runtime_error(caminho + ": esperado um zip com um só membro de até 64 MiB");
  }
  std::string conteudo(st.size, '\0');
  zip_int64_t lidos = zip_fread(membro, conteudo.data(), st.size);
  zip_fclose(membro);
  zip_discard(za);
  // The sign is tested first, because a failed read gives -1, which has no meaning as an unsigned
  // size.
  if (lidos < 0 || static_cast<zip_uint64_t>(lidos) != st.size) {
    throw std::runtime_error(caminho + ": leitura curta do membro");
  }
  return conteudo;
}

}  // namespace gera_mapa_municipios
