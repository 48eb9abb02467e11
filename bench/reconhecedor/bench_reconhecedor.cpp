// The keyword module's named-entity recogniser on the hand-labelled
// sentences of tests/fixtures/entidades: precision and recall per label for
// each model, and its speed in characters per second on a text of 1,000,000
// characters (the largest it takes). `--erros` lists every miss. The sets
// "avaliacao" tuned the model's lists; "reserva" never did. Last, the time
// the keyword module takes to read its two word lists at server start.
//   build/bench/reconhecedor/bench_reconhecedor [--erros]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "modulos/busca/avaliacao_entidades.hpp"
#include "modulos/busca/reconhecedor.hpp"
#include "modulos/busca/vorsa_palavras.hpp"

int main(int argc, char** argv) {
  const bool mostraErros = argc > 1 && std::strcmp(argv[1], "--erros") == 0;
  const std::string raiz = VORSA_SOURCE_DIR;
  const std::string pasta = raiz + "/vorsa/modulos/busca";
  for (const char* idioma : {"pt", "en"}) {
    auto t0 = std::chrono::steady_clock::now();
    auto modelo = busca::carregaReconhecedor(pasta, idioma);
    double carga = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (const char* conjunto : {"avaliacao", "reserva"}) {
      auto frases = avaliacao::leFrases(raiz + "/tests/fixtures/entidades/" + conjunto + "_" +
                                        idioma + ".txt");
      std::vector<avaliacao::Erro> erros;
      auto medidas = avaliacao::mede(*modelo, frases, &erros);
      std::printf("modelo %s, %s: %zu frases, carga %.3f s\n", idioma, conjunto, frases.size(),
                  carga);
      std::printf("  %-5s %9s %9s %6s %6s %6s\n", "rotulo", "precisao", "revocacao", "certas",
                  "achadas", "ouro");
      for (const std::string& r : avaliacao::kRotulos) {
        const avaliacao::Medida& m = medidas[r];
        std::printf("  %-5s %9.3f %9.3f %6zu %6zu %6zu\n", r.c_str(), m.precisao(), m.revocacao(),
                    m.acertos, m.previstas, m.ouro);
      }
      if (mostraErros) {
        for (const avaliacao::Erro& e : erros) {
          std::printf("  %-7s %-4s %-45s | %s\n", e.tipo.c_str(), e.entidade.rotulo.c_str(),
                      e.entidade.texto.c_str(), e.frase.c_str());
        }
      }
    }
    auto frases =
        avaliacao::leFrases(raiz + "/tests/fixtures/entidades/avaliacao_" + idioma + ".txt");
    std::string grande;
    while (grande.size() < 900000) {
      for (const avaliacao::Frase& f : frases) {
        grande += f.texto;
        grande += '\n';
      }
    }
    auto t1 = std::chrono::steady_clock::now();
    std::size_t n = modelo->entidades(grande).size();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    std::printf("  texto de %zu bytes: %zu entidades em %.3f s, %.0f bytes/s\n", grande.size(), n,
                s, double(grande.size()) / s);
  }
  auto t0 = std::chrono::steady_clock::now();
  try {
    auto palavras = busca::VorsaPalavras::carrega(pasta, busca::plataformaPadrao(pasta));
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("listas de palavras: carga %.3f s\n", s);
  } catch (const std::exception& e) {
    std::printf("listas de palavras: %s\n", e.what());
  }
  return 0;
}
