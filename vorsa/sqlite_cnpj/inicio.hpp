#pragma once
// Start of the graph engine: its settings from the configuration, the check
// that every configured database file exists, the registry code tables
// (gdic), and the timing wrapper of the long operations.
#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>

#include "config/ini.hpp"
#include "sqlite_cnpj/configuracao.hpp"

namespace vorsa_sqlite_cnpj {

// The settings of the engine as the configuration gives them (paths trimmed,
// an empty base_receita becomes "base_cnpj_vazia.db"). Throws
// vorsa_config::ErroIni for a missing base_receita or base_vorsa, a value
// of the wrong kind, a tempo_maximo_consulta that is not a positive finite
// number or a limite_registros_camada below 1.
Configuracao leConfiguracao(const vorsa_config::Ini& config);

// The first configured path (registry, link, search, shared-contact,
// value-link, local) whose file does not exist; "" when all exist.
std::string primeiroArquivoAusente(const Configuracao& c);

// A configured database file that SQLite cannot read, or that lacks a table
// that the engine reads from it, and why.
struct ArquivoDanificado {
  std::string caminho;
  std::string motivo;
};
// The first such file in the order of primeiroArquivoAusente, each opened
// read-only and asked one cheap query per table (the first row), which
// finds a truncated or foreign file; nullopt when all are fit. The local
// database needs no table (its first save makes them).
std::optional<ArquivoDanificado> primeiroArquivoDanificado(const Configuracao& c);

// The code tables: the two fixed maps and the three tables of the registry
// database, opened read-only by URI. Throws sqlite::Erro when the file or a
// table is missing.
DicionariosCodigosCNPJ carregaDicionarios(const std::string& caminhoDBReceita);

// The whole start, in order: settings, file checks, code tables; returns
// them as the engine's state. For a missing file, and then for a damaged
// one, it prints a line naming it on `saida`, the prompt "Pressione Enter",
// waits for a line of `entrada`, writes "Erro." on `erro` and throws
// vorsa_config::Parada(1). A bad setting
// or an unreadable registry prints one line on `saida` and throws Parada(1).
Motor inicia(const vorsa_config::Ini& config, std::ostream& saida, std::ostream& erro,
             std::istream& entrada);

// The line the timing wrapper prints: asctime of now, the operation's name
// in single quotes, two blanks, the milliseconds with two decimals, " ms".
std::string linhaTempo(const std::string& nome, double milissegundos);
void imprimeTempo(const std::string& nome, double milissegundos);

// Wraps an operation: the result runs it and, when it returns normally,
// prints linhaTempo on standard output. A failure passes through silently.
template <class F>
auto timeit(std::string nome, F operacao) {
  return [nome = std::move(nome), operacao = std::move(operacao)](auto&&... args) {
    auto inicio = std::chrono::steady_clock::now();
    auto resultado = operacao(std::forward<decltype(args)>(args)...);
    std::chrono::duration<double, std::milli> passado = std::chrono::steady_clock::now() - inicio;
    imprimeTempo(nome, passado.count());
    return resultado;
  };
}

}  // namespace vorsa_sqlite_cnpj
