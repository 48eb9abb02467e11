#pragma once
// Part 02 of the build tool: the registry database cnpj.db in the data
// folder, built from the zip files of the monthly dump in the zip folder.
// Members are read straight out of the archives (nothing is extracted to
// disk); several threads decompress and parse, one writes, in file order.
// It shows and asks through saida::, stops the run with saida::para(status)
// and reports any other failure by throwing.
#include <string>
#include <string_view>

namespace dados_cnpj_para_sqlite {

void executa();

// The reference date (DD/MM/YYYY) carried by the name of a companies file
// such as "K3241.K03200Y0.D30610.EMPRECSV": third dot-separated piece "D",
// last digit of the year, month, day. The year is the latest one ending in
// that digit that is not after `anoAtual`. Any other piece: "xx/xx/2024".
std::string dataReferencia(std::string_view nomeArquivo, int anoAtual);

// True when a zip member name may be used: no folder part, no "..", no
// absolute path, no drive letter.
bool nomeSeguro(std::string_view nome);

}  // namespace dados_cnpj_para_sqlite
