#pragma once
// What the two halves of the model share (modelo.cpp: companies, partners
// and Simples rows; estabelecimentos.cpp: establishments and addresses): the
// random streams, the row writer and the model's private records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modelo.hpp"

namespace gera_amostra {

// Domains of the per-entity random streams.
enum Dominio : uint64_t {
  kDomParametros = 1,
  kDomEmpresa,
  kDomEstabelecimento,
  kDomSocio,
  kDomPessoa,
  kDomEndereco,
  kDomTelefone,
  kDomEmail,
  kDomSimples,
  kDomGrupo,
};

inline uint64_t mistura(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A small counter-based stream: the same (seed, domain, id) always gives the
// same numbers, whichever thread or archive asks.
class Rng {
 public:
  Rng(uint64_t semente, uint64_t dominio, uint64_t id)
      : estado_(mistura(mistura(semente ^ (dominio << 56)) ^ id)) {}
  uint64_t proximo() {
    estado_ += 0x9E3779B97F4A7C15ull;
    return mistura(estado_);
  }
  // Uniform in [0, n); n > 0.
  uint64_t ate(uint64_t n) { return proximo() % n; }
  // True with probability num/den.
  bool chance(uint64_t num, uint64_t den) { return ate(den) < num; }
  template <typename T>
  const T& de(const std::vector<T>& v) {
    return v[ate(v.size())];
  }

 private:
  uint64_t estado_;
};

// Picks an index by integer weights.
template <size_t N>
size_t pesado(Rng& r, const std::array<unsigned, N>& pesos) {
  unsigned total = 0;
  for (unsigned p : pesos) {
    total += p;
  }
  auto x = static_cast<unsigned>(r.ate(total));
  for (size_t i = 0; i < N; ++i) {
    if (x < pesos[i]) {
      return i;
    }
    x -= pesos[i];
  }
  return N - 1;
}

// `valor` in `largura` decimal digits, zeros in front.
std::string digitos(uint64_t valor, int largura);

// Appends one row: the n fields quoted, ";" between them, LF at the end.
void linha(std::string& saida, const std::string* campos, size_t n);

struct Modelo::Empresa {
  std::string razao, natureza, qualificacao, capital, porte, ente;
  size_t atividade = 0;
  bool aspas = false;  // the company whose names carry a quote character
};

struct Modelo::Pessoa {
  std::string cpf;  // masked, "***NNNNNN**"
  std::string nome;
  int faixa = 0;
};

struct Modelo::Filial {
  uint64_t cid = 0;
  uint32_t ordem = 0;
};

}  // namespace gera_amostra
