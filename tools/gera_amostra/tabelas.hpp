#pragma once
// Fixed tables of the sample dump: the six code tables of the registry (real
// codes and descriptions) and the pools of names, streets and activities that
// the rows draw from. All texts are latin-1, ready to be written.

#include <string>
#include <vector>

namespace gera_amostra {

struct LinhaCodigo {
  std::string codigo;
  std::string descricao;  // may be empty: the registry leaves some blank
};

struct Municipio {
  std::string codigo;  // 4-digit code of the registry (SIAFI)
  std::string nome;    // upper case, without accents, as the registry writes it
  std::string uf;
  std::string ddd;
  bool capital = false;
  int cepMin = 0, cepMax = 0;  // range of the first three digits of the state's postal codes
};

struct Atividade {
  std::string frase;        // part of a company name ("COMERCIO DE ALIMENTOS")
  std::string cnae;         // main activity code
  std::string secundarias;  // comma-separated codes, possibly empty
};

struct TipoLogradouro {
  std::string nome;                    // as in tipo_logradouro ("AVENIDA")
  std::vector<std::string> variantes;  // the ways a street line begins ("AV", "AV.")
};

struct Tabelas {
  std::vector<LinhaCodigo> cnaes, motivos, municipiosCodigo, naturezas, paises, qualificacoes;
  std::vector<Municipio> municipios;
  std::vector<size_t> capitais;  // indexes into municipios
  std::vector<std::string> prenomes, sobrenomes, fantasias, ruas, bairros, estrangeiras, dominios,
      lixoEmail;
  std::vector<LinhaCodigo> cidadesExterior;  // country code and a city of it
  std::vector<Atividade> atividades;
  std::vector<TipoLogradouro> tiposLogradouro;
  std::vector<std::string> paisesExterior;  // country codes of establishments abroad
};

// The tables, built on first use (thread-safe). Throws std::runtime_error
// when the embedded municipality table cannot be read.
const Tabelas& tabelas();

// Municipality rows of the embedded table, "siafi_id" and upper-case name.
std::vector<Municipio> leMunicipios(std::string_view csv);

}  // namespace gera_amostra
