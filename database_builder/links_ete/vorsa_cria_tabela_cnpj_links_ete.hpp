#pragma once
// Part 04 of the build tool: reads every establishment of cnpj.db in the
// data folder, normalises its address, telephones and e-mail address, and
// writes cnpj_links_ete.db, whose table link_ete links each establishment
// ("PJ_") to every address ("EN_"), telephone ("TE_") and e-mail ("EM_")
// that two or more establishments share. It stops the run with
// saida::para(0) when cnpj.db is missing or the output exists, with
// saida::para(1) when cnpj.db is incomplete, and reports any other failure
// by throwing. The output is written as "<output>.parcial" and renamed when
// complete; the work database "<output>.tmp.db" lives only while the part
// runs. A failure removes both; what a killed run left, the next one does.
#include <cstdint>
#include <string>
#include <string_view>

#include "comum/sqlite_db.hpp"

namespace vorsa_cria_tabela_cnpj_links_ete {

void executa();

struct Parametros {
  int64_t gstep = 2000000;  // rows of estabelecimento per batch
  int threads = 0;          // normalising threads; 0: one per core but two
};
void executa(const Parametros& parametros);

// Deletes what a run of the part wrote into the data folder (the output and
// the work database), for a run whose work is thrown away; failures are
// ignored.
void descarta();

// Fill the value tables endereco, telefone and email of the work database
// from every establishment of the registry, in row-id batches.
void baixa_enderecos_cnpj(sqlite::Db& base, sqlite::Db& trabalho, const Parametros& parametros);
void baixa_telefone_cnpj(sqlite::Db& base, sqlite::Db& trabalho, const Parametros& parametros);
void baixa_email_cnpj(sqlite::Db& base, sqlite::Db& trabalho, const Parametros& parametros);

// Count table and link table of one kind ("endereco", "telefone", "email").
void agrupa_cnpj_por_tipo(std::string_view tipo, sqlite::Db& trabalho);

// Writes link_ete into `caminhoSaida` from the three link tables and indexes
// it, sorting on the threads of `parametros`.
void juntaTabelasETE(sqlite::Db& trabalho, const std::string& caminhoSaida,
                     const Parametros& parametros = {});

// Runs the script piece by piece (split at ";"), blank pieces included,
// showing each with its number.
void executaSql(sqlite::Db& db, std::string_view script);

}  // namespace vorsa_cria_tabela_cnpj_links_ete
