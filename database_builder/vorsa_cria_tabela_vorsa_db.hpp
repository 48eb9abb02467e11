#pragma once
// One part of the build tool, run at most once per run by the runner. It
// shows and asks through saida::, stops the run with saida::para(status) and
// reports any other failure by throwing.
namespace vorsa_cria_tabela_vorsa_db {

void executa();

}  // namespace vorsa_cria_tabela_vorsa_db
