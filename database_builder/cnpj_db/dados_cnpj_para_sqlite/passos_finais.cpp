// The statements that follow the loading, shown one by one, each
// when the build has done what it says. The build does their work in its
// own way: the capital and the 14-digit CNPJ are computed by the INSERT of
// the loading, every table is created in its final layout (empresas never
// has capital_social_str), and the indexes and the partners' join run in
// the kinds' work databases while the kinds load and index at the same
// time. So a line either waits for the step of the build that does its
// work, or has nothing left to wait for.
#include "cnpj_db/dados_cnpj_para_sqlite/interno.hpp"
#include "comum/texto.hpp"
#include "saida/saida.hpp"

namespace dados_cnpj_para_sqlite {

namespace {

// The work of the line was done while loading.
const std::string kNaCarga;

// The partners' join as it is shown. The join that runs (juncaoSocios)
// names every column.
std::string juncaoMostrada() {
  return texto::concatena("INSERT INTO socios\nSELECT te.cnpj, t.*\n", kOrigemJuncaoSocios);
}

}  // namespace

std::vector<PassoFinal> passosFinais() {
  const esquema::Esquema& e = esquema::cnpj();
  std::vector<PassoFinal> p = {
      {"ALTER TABLE empresas ADD COLUMN capital_social REAL", kNaCarga},
      {"UPDATE empresas SET capital_social = CAST(replace(capital_social_str, ',', '.') AS REAL)",
       kNaCarga},
      // Shown only: the column is never made, so there is none to drop.
      {"ALTER TABLE empresas DROP COLUMN capital_social_str", kNaCarga},
      {"ALTER TABLE estabelecimento ADD COLUMN cnpj TEXT", kNaCarga},
      {"UPDATE estabelecimento SET cnpj = cnpj_basico || cnpj_ordem || cnpj_dv", kNaCarga},
  };
  auto indices = [&](const char* tabela) {
    for (std::string& sql : e.indices(tabela)) {
      std::string sinal = sinalIndice(nomeDoIndice(sql));
      p.push_back({std::move(sql), std::move(sinal)});
    }
  };
  indices("empresas");
  indices("estabelecimento");
  // Shown only: the join goes through the establishments' index instead.
  p.push_back(
      {"CREATE INDEX idx_socios_original_cnpj_basico ON socios_original(cnpj_basico)", kNaCarga});
  p.push_back({juncaoMostrada(), "socios"});
  // The work database of socios_original is removed after the join.
  p.push_back({"DROP TABLE IF EXISTS socios_original", "socios_original"});
  indices("socios");
  indices("simples");
  // cnpj.db holds every table, with its indexes and _referencia as in
  // cnpj.sql.
  p.push_back({e.tabela("_referencia"), "transferidas"});
  // The lines are shown as the pieces of one script of these statements,
  // split at each ";": its last piece, after the final ";", is empty.
  p.push_back({"", kNaCarga});
  return p;
}

void mostraPassosFinais(Sinais& sinais) {
  const std::vector<PassoFinal> passos = passosFinais();
  const std::string total = std::to_string(passos.size());
  saida::mostra("Inicio sqls:", saida::agora());
  for (std::size_t i = 0; i < passos.size(); ++i) {
    const PassoFinal& p = passos[i];
    saida::mostra("--------------------");
    saida::mostra(texto::concatena("executando parte ", std::to_string(i + 1), "/", total, ":"));
    // Each piece of the script after the first begins with the line break
    // that followed the ";" before it.
    saida::mostra(i == 0 || p.linha.empty() ? p.linha : "\n" + p.linha);
    if (!p.espera.empty()) {
      sinais.espera(p.espera);
    }
    saida::mostra("fim parcial...", saida::agora());
  }
}

}  // namespace dados_cnpj_para_sqlite
