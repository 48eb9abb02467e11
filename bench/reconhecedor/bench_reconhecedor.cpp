// The keyword module's named-entity recogniser measured two ways.
//
// Sentences: the hand-labelled sentences of tests/fixtures/entidades,
// precision and recall per label for each model ("avaliacao" tuned the
// model's lists; "reserva" never did).
//
// Pages: the annotated web pages (and PDF texts) of
// tests/fixtures/paginas_entidades, through the route's own steps (visible
// text, then the keyword module with its word lists): precision, recall and
// F1 of the keywords per kind of page and per set. The odd-numbered pages
// are the tuning set ("ajuste"), the even-numbered ones are held out
// ("reserva") and never tuned on.
//
// Then the speed: characters per second on a text of 1,000,000 characters
// (the largest the recogniser takes), the keywords of 10 pages of 60 KB as a
// search with keywords asks for them, and the time the keyword module takes
// to read its two word lists at server start.
//
//   build/bench/reconhecedor/bench_reconhecedor [--ajuste] [--erros] [--erros-reserva]
//   build/bench/reconhecedor/bench_reconhecedor --texto IDIOMA TEXTO
//
//   --ajuste         figures of the tuning set only
//   --erros          every miss of the tuning sets (sentences and pages)
//   --erros-reserva  the misses of the held-out sets too
//   --texto          the entities that the model of IDIOMA finds in TEXTO
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "modulos/busca/avaliacao_entidades.hpp"
#include "modulos/busca/reconhecedor.hpp"
#include "modulos/busca/texto_html.hpp"
#include "modulos/busca/vorsa_palavras.hpp"

namespace {

struct Opcoes {
  bool soAjuste = false;
  bool erros = false;
  bool errosReserva = false;
};

double segundosDesde(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool mostraConjunto(const Opcoes& o, const std::string& conjunto) {
  return !o.soAjuste || conjunto == "avaliacao" || conjunto == "ajuste";
}

bool errosDoConjunto(const Opcoes& o, const std::string& conjunto) {
  return (o.erros && (conjunto == "avaliacao" || conjunto == "ajuste")) || o.errosReserva;
}

void frases(const Opcoes& o, const std::string& raiz, const std::string& pasta) {
  for (const char* idioma : {"pt", "en"}) {
    auto t0 = std::chrono::steady_clock::now();
    auto modelo = busca::carregaReconhecedor(pasta, idioma);
    double carga = segundosDesde(t0);
    for (const std::string conjunto : {"avaliacao", "reserva"}) {
      if (!mostraConjunto(o, conjunto)) {
        continue;
      }
      auto fs = avaliacao::leFrases(raiz + "/tests/fixtures/entidades/" + conjunto + "_" + idioma +
                                    ".txt");
      std::vector<avaliacao::Erro> erros;
      auto medidas = avaliacao::mede(*modelo, fs, &erros);
      std::printf("frases, modelo %s, %s: %zu frases, carga %.3f s\n", idioma, conjunto.c_str(),
                  fs.size(), carga);
      std::printf("  %-6s %9s %9s %6s %7s %6s\n", "rotulo", "precisao", "revocacao", "certas",
                  "achadas", "ouro");
      for (const std::string& r : avaliacao::kRotulos) {
        const avaliacao::Medida& m = medidas[r];
        std::printf("  %-6s %9.3f %9.3f %6zu %7zu %6zu\n", r.c_str(), m.precisao(), m.revocacao(),
                    m.acertos, m.previstas, m.ouro);
      }
      if (errosDoConjunto(o, conjunto)) {
        for (const avaliacao::Erro& e : erros) {
          std::printf("  %-7s %-4s %-45s | %s\n", e.tipo.c_str(), e.entidade.rotulo.c_str(),
                      e.entidade.texto.c_str(), e.frase.c_str());
        }
      }
    }
  }
}

// The keywords of a page as the search route takes them: the page's text is
// its visible text (the fetch), whose visible text again goes to the keyword
// module (the keyword step).
std::vector<std::string> palavrasDaPagina(const busca::VorsaPalavras& m, const std::string& pagina,
                                          int n) {
  return m.palavrasChave(busca::textoVisivel(busca::textoVisivel(pagina)), n);
}

void paginas(const Opcoes& o, const std::string& raiz, const busca::VorsaPalavras& m) {
  auto ps = avaliacao::lePaginas(raiz + "/tests/fixtures/paginas_entidades");
  // Every keyword of a page: no page has 20 gold names, but the count should
  // not hide false ones.
  constexpr int kTodas = 1000;
  std::map<std::string, std::map<std::string, avaliacao::MedidaPalavras>> porTipo;
  std::map<std::string, avaliacao::MedidaPalavras> porConjunto;
  std::map<std::string, std::size_t> paginasPorConjunto;
  std::vector<std::string> tipos;
  for (const avaliacao::Pagina& p : ps) {
    avaliacao::MedidaPalavras md =
        avaliacao::medePalavras(palavrasDaPagina(m, p.conteudo, kTodas), p,
                                [&m](const busca::Entidade& e) { return m.aceita(e); });
    if (porTipo.find(p.tipo) == porTipo.end()) {
      tipos.push_back(p.tipo);
    }
    porTipo[p.tipo][p.conjunto].soma(md);
    porConjunto[p.conjunto].soma(md);
    ++paginasPorConjunto[p.conjunto];
    if (errosDoConjunto(o, p.conjunto)) {
      for (const std::string& t : md.falsas) {
        std::printf("  falsa    %-8s %-24s %s\n", p.conjunto.c_str(), p.arquivo.c_str(), t.c_str());
      }
      for (const std::string& t : md.perdidas) {
        std::printf("  perdida  %-8s %-24s %s\n", p.conjunto.c_str(), p.arquivo.c_str(), t.c_str());
      }
    }
  }
  std::printf(
      "paginas: %zu de ajuste, %zu de reserva (palavras-chave, todas; nomes do ouro que os "
      "filtros recusam: %zu de ajuste, %zu de reserva)\n",
      paginasPorConjunto["ajuste"], paginasPorConjunto["reserva"], porConjunto["ajuste"].recusadas,
      porConjunto["reserva"].recusadas);
  std::printf("  %-18s %-8s %9s %9s %6s %6s %7s %6s\n", "tipo", "conjunto", "precisao", "revocacao",
              "f1", "certas", "achadas", "ouro");
  auto linha = [](const std::string& tipo, const std::string& conjunto,
                  const avaliacao::MedidaPalavras& md) {
    std::printf("  %-18s %-8s %9.3f %9.3f %6.3f %6zu %7zu %6zu\n", tipo.c_str(), conjunto.c_str(),
                md.precisao(), md.revocacao(), md.f1(), md.acertos, md.previstas, md.ouro);
  };
  for (const std::string& tipo : tipos) {
    for (const std::string conjunto : {"ajuste", "reserva"}) {
      if (mostraConjunto(o, conjunto) && porTipo[tipo].count(conjunto)) {
        linha(tipo, conjunto, porTipo[tipo][conjunto]);
      }
    }
  }
  for (const std::string conjunto : {"ajuste", "reserva"}) {
    if (mostraConjunto(o, conjunto)) {
      linha("total", conjunto, porConjunto[conjunto]);
    }
  }
}

void velocidade(const std::string& raiz, const std::string& pasta, const busca::VorsaPalavras& m) {
  auto fs = avaliacao::leFrases(raiz + "/tests/fixtures/entidades/avaliacao_pt.txt");
  std::string grande;
  while (grande.size() < 900000) {
    for (const avaliacao::Frase& f : fs) {
      grande += f.texto;
      grande += '\n';
    }
  }
  auto modelo = busca::carregaReconhecedor(pasta, "pt");
  auto t1 = std::chrono::steady_clock::now();
  std::size_t n = modelo->entidades(grande).size();
  double s = segundosDesde(t1);
  std::printf("texto de %zu bytes: %zu entidades em %.3f s, %.0f bytes/s\n", grande.size(), n, s,
              double(grande.size()) / s);

  // Ten pages of 60 KB, each the annotated pages one after the other from
  // its own starting page, as one search's results.
  auto ps = avaliacao::lePaginas(raiz + "/tests/fixtures/paginas_entidades");
  std::vector<std::string> dez;
  for (std::size_t i = 0; i < 10; ++i) {
    std::string pg;
    for (std::size_t k = i; pg.size() < 60 * 1024; ++k) {
      pg += ps[k % ps.size()].conteudo;
    }
    pg.resize(60 * 1024);
    dez.push_back(std::move(pg));
  }
  auto t2 = std::chrono::steady_clock::now();
  std::size_t chaves = 0;
  for (const std::string& pg : dez) {
    chaves += palavrasDaPagina(m, pg, 20).size();
  }
  std::printf("10 paginas de 60 KB: %zu palavras-chave em %.3f s\n", chaves, segundosDesde(t2));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string raiz = VORSA_SOURCE_DIR;
  const std::string pasta = raiz + "/vorsa/modulos/busca";
  if (argc == 4 && std::strcmp(argv[1], "--texto") == 0) {
    auto modelo = busca::carregaReconhecedor(pasta, argv[2]);
    for (const busca::Entidade& e : modelo->entidades(argv[3])) {
      std::printf("%-4s %s\n", e.rotulo.c_str(), e.texto.c_str());
    }
    return 0;
  }
  Opcoes o;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ajuste") == 0) {
      o.soAjuste = true;
    } else if (std::strcmp(argv[i], "--erros") == 0) {
      o.erros = true;
    } else if (std::strcmp(argv[i], "--erros-reserva") == 0) {
      o.erros = true;
      o.errosReserva = true;
    } else {
      std::fprintf(stderr,
                   "uso: %s [--ajuste] [--erros] [--erros-reserva] | --texto IDIOMA TEXTO\n",
                   argv[0]);
      return 2;
    }
  }
  frases(o, raiz, pasta);
  auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<busca::VorsaPalavras> palavras;
  try {
    // The word lists are made at build time into the build folder; the
    // recogniser's own lists stay in the source tree.
    palavras = busca::VorsaPalavras::carrega(VORSA_LISTAS_DIR, busca::plataformaPadrao(pasta));
  } catch (const std::exception& e) {
    std::printf("listas de palavras: %s (sem elas, sem paginas)\n", e.what());
    return 1;
  }
  std::printf("listas de palavras: carga %.3f s\n", segundosDesde(t0));
  auto t1 = std::chrono::steady_clock::now();
  palavras->palavrasChave("Primeira chamada", 1);
  std::printf("modelos no primeiro uso: carga %.3f s\n", segundosDesde(t1));
  paginas(o, raiz, *palavras);
  velocidade(raiz, pasta, *palavras);
  return 0;
}
