#pragma once
// The text of the download's live progress display: one line per archive
// being fetched or checked, and a total line. Sizes in binary units with a
// decimal comma ("1,5 MB"), rates per second, time left from the rate.
#include <cstdint>
#include <string>
#include <vector>

namespace dados_cnpj_baixa {

struct SituacaoArquivo {
  enum class Fase { Espera, Baixando, Verificando, Pronto, Falhou };
  std::string nome;
  Fase fase = Fase::Espera;
  int64_t feito = 0;   // bytes on disk
  int64_t total = -1;  // bytes expected; -1 unknown
  double taxa = 0;     // bytes per second lately
};

// "999 B", "1,0 KB", "12,3 MB", "7,80 GB" (two decimals from GB on).
std::string formataBytes(int64_t bytes);
// "42s", "3min 05s", "2h 07min"; "" for a negative time.
std::string formataDuracao(double segundos);

// The display: a line for each archive in Baixando or Verificando, then
// "Total: <ready> de <n> arquivos, <done> de <expected> (<%>) a <rate>/s,
// faltam <time>". When some sizes are unknown the expected total reads
// "ao menos <known>"; without a rate the rate and the time are left out.
std::string textoProgresso(const std::vector<SituacaoArquivo>& arquivos, double taxaTotal);

}  // namespace dados_cnpj_baixa
