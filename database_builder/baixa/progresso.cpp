/*
 * Turns a snapshot of the archives' states into the text of the progress display. textoProgresso
 * writes the lines and adds up the totals, andamento joins the known parts of a line, and the two
 * format functions shape its figures. Nothing is kept between calls: the text depends on the
 * arguments alone.
 */
#include "baixa/progresso.hpp"

#include <cmath>
#include <cstdio>

namespace dados_cnpj_baixa {

namespace {

std::string comVirgula(double valor, int casas) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", casas, valor);
  std::string s = buf;
  for (char& c : s) {
    if (c == '.') {
      c = ',';
    }
  }
  return s;
}

std::string doisDigitos(long n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// "<done> de <total> (<%>) a <rate>/s, faltam <time>", the parts that are known.
std::string andamento(int64_t feito, int64_t total, bool totalParcial, double taxa) {
  // For 512 of 2048 bytes at 512 per second: "512 B de 2,0 KB (25%) a 512 B/s, faltam 3s".
  std::string s = formataBytes(feito);
  if (total > 0) {
    s += " de " + std::string(totalParcial ? "ao menos " : "") + formataBytes(total);
    if (!totalParcial) {
      // Rounded down, so 999 of 1000 shows 99% and 100% waits for the last byte.
      long pct = static_cast<long>(
          std::floor(100.0 * static_cast<double>(feito) / static_cast<double>(total)));
      s += " (" + std::to_string(pct < 0 ? 0 : pct > 100 ? 100 : pct) + "%)";
    }
  }
  if (taxa > 0) {
    s += " a " + formataBytes(static_cast<int64_t>(taxa)) + "/s";
    if (total > 0 && !totalParcial && feito < total) {
      s += ", faltam " + formataDuracao(static_cast<double>(total - feito) / taxa);
    }
  }
  return s;
}

}  // namespace

std::string formataBytes(int64_t bytes) {
  if (bytes < 1024) {
    return std::to_string(bytes < 0 ? 0 : bytes) + " B";
  }
  const char* unidades[] = {"KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes) / 1024;
  int u = 0;
  // Stops at TB, the last unit. 1536 bytes enter as 1.5 and leave as "1,5 KB".
  while (v >= 1024 && u < 3) {
    v /= 1024;
    ++u;
  }
  return comVirgula(v, u >= 2 ? 2 : 1) + " " + unidades[u];
}

std::string formataDuracao(double segundos) {
  if (segundos < 0 || !std::isfinite(segundos)) {
    return "";
  }
  long s = std::lround(segundos);
  if (s < 60) {
    return std::to_string(s) + "s";
  }
  if (s < 3600) {
    return std::to_string(s / 60) + "min " + doisDigitos(s % 60) + "s";
  }
  // Rounds to whole minutes before splitting, so the carry reaches the hours: 7199 s becomes 120
  // minutes, "2h 00min".
  long min = (s + 30) / 60;
  return std::to_string(min / 60) + "h " + doisDigitos(min % 60) + "min";
}

std::string textoProgresso(const std::vector<SituacaoArquivo>& arquivos, double taxaTotal) {
  using Fase = SituacaoArquivo::Fase;
  std::string s;
  int64_t feito = 0;
  int64_t total = 0;
  bool parcial = false;
  int prontos = 0;
  for (const SituacaoArquivo& a : arquivos) {
    if (a.fase == Fase::Baixando) {
      s += a.nome + ": " + andamento(a.feito, a.total, false, a.taxa) + "\n";
    } else if (a.fase == Fase::Verificando) {
      s += a.nome + ": verificando o zip\n";
    }
    prontos += a.fase == Fase::Pronto;
    // Bytes count in every phase, so waiting and failed archives stay in the total.
    feito += a.feito;
    if (a.total >= 0) {
      total += a.total;
    } else {
      // One unknown size is enough to drop the percentage and the time left from the total line.
      parcial = true;
    }
  }
  s += "Total: " + std::to_string(prontos) + " de " + std::to_string(arquivos.size()) +
       " arquivos, " + andamento(feito, total, parcial, taxaTotal);
  return s;
}

}  // namespace dados_cnpj_baixa
