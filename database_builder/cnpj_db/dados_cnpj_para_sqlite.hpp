#pragma once
// Part 02 of the build tool: the registry database cnpj.db in the data
// folder, built from the zip files of the monthly dump in the zip folder.
// Members are read straight out of the archives (nothing is extracted to
// disk) by parsing threads shared by the four large kinds; each kind is
// written, in file order, by a thread of its own into a work database of its
// own ("cnpj.db.<table>.parcial"), indexed there at the same time as the
// others, and copied whole into cnpj.db, after which its work database goes.
// Every archive must hold exactly one member with at least one record. The
// database is built as "cnpj.db.parcial" and renamed to cnpj.db after its
// last step; a failure removes it and the work databases. It shows and asks
// through saida::, stops the run with saida::para(status) and reports any other
// failure by throwing (erro.hpp). Its steps are the files of
// dados_cnpj_para_sqlite/; parts 03 and 04 check the result with
// bases/base_cnpj.hpp.
#include <string>
#include <string_view>

namespace dados_cnpj_para_sqlite {

void executa();

// The reference date (DD/MM/YYYY) carried by the name of a companies file
// such as "K3241.K03200Y0.D30610.EMPRECSV": third dot-separated piece "D",
// last digit of the year, month, day. The year is the latest one ending in
// that digit that is not after `anoAtual`. Any other piece: "xx/xx/2024".
std::string dataReferencia(std::string_view nomeArquivo, int anoAtual);

}  // namespace dados_cnpj_para_sqlite
