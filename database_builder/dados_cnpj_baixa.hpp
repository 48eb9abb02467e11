#pragma once
// One part of the build tool, run at most once per run by the runner. It
// shows and asks through saida::, stops the run with saida::para(status) and
// reports any other failure by throwing.
namespace dados_cnpj_baixa {

void executa();

}  // namespace dados_cnpj_baixa
