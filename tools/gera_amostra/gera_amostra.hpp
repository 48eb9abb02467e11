#pragma once
// Writes one month of the registry dump: the 37 zip archives, each holding one
// member with the registry's long name, deterministic from a seed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modelo.hpp"

namespace gera_amostra {

struct Opcoes {
  std::filesystem::path saida;
  uint64_t estabelecimentos = 0;
  uint64_t semente = 1;
  DataReferencia data;
  unsigned tarefas = 0;  // 0: one per processor, at most 8
};

// Either options or the message that explains what is wrong with the line.
struct ResultadoArgumentos {
  std::optional<Opcoes> opcoes;
  std::string erro;
  bool ajuda = false;
};

// Parses "--saida DIR --estabelecimentos N [--semente S] [--data AAAA-MM-DD]
// [--tarefas T]" (arguments without the program name).
ResultadoArgumentos leArgumentos(const std::vector<std::string>& args);

// The usage text printed with --ajuda and after an error.
std::string textoUso();

enum class Tipo {
  Cnaes,
  Motivos,
  Municipios,
  Naturezas,
  Paises,
  Qualificacoes,
  Simples,
  Empresas,
  Estabelecimentos,
  Socios
};

struct Arquivo {
  std::string nome;    // "Estabelecimentos3.zip"
  std::string membro;  // "K3241.K03200Y3.D61010.ESTABELE"
  Tipo tipo;
  int parte;  // 0-9 for the numbered kinds, -1 otherwise
};

// The 37 archives of a dump of the given reference date, in the registry's
// download order.
std::vector<Arquivo> arquivosDoMes(const DataReferencia& data);

// Writes the member of one archive to `escreve` in blocks; returns the rows.
uint64_t produzMembro(const Modelo& modelo, const Arquivo& arquivo,
                      const std::function<void(std::string_view)>& escreve);

// Writes the 37 archives into opcoes.saida (created when missing), several
// at a time. `progresso` (may be empty) gets the rows written so far, from
// the calling thread, now and then. Throws std::runtime_error with the
// archive's name on any failure.
Totais geraAmostra(const Opcoes& opcoes, const std::function<void(uint64_t)>& progresso = {});

}  // namespace gera_amostra
