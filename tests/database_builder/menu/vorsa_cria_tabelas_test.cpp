#include "menu/vorsa_cria_tabelas.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "configura/configura.hpp"
#include "saida/saida.hpp"

namespace {

using formulario_web::Formulario;
using Campos = std::vector<std::pair<std::string, std::string>>;

std::string caminho(Formulario& f, const std::string& resto) {
  std::string e = f.endereco();
  return e.substr(e.find('/', 7)) + resto;
}

// Runs the menu and the parts of `partes` on a form, submits the menu with
// `campos` and gives the exit status; `textos` gets the text of every block.
struct Execucao {
  int status = -1;
  std::vector<std::string> textos;
  // Compares whole blocks: a text that is only part of a longer block does not count.
  bool mostrou(const std::string& t) const {
    return std::find(textos.begin(), textos.end(), t) != textos.end();
  }
};

// With `mensagensNaPagina` the parts' messages go to the page too, as in web mode.
Execucao executa(const std::vector<vorsa_cria_tabelas::Parte>& partes, const Campos& campos,
                 bool mensagensNaPagina = false) {
  Formulario f;
  if (mensagensNaPagina) {
    // Set before roda starts, so that the first message of a part already reaches the page.
    saida::defineDestino(&f);
  }
  auto r = std::async(std::launch::async, [&] { return vorsa_cria_tabelas::roda(f, partes); });
  // Wait for the menu.
  for (bool menu = false; !menu;) {
    // The answer may be posted only once the menu is shown, since a form with nothing open refuses
    // it. Reading from event 0 each time is enough, as only the menu's presence matters.
    auto evs = nlohmann::json::parse(f.atende("GET", caminho(f, "eventos"), {}, "0").corpo);
    for (const auto& e : evs["eventos"]) {
      menu = menu || e["tipo"] == "menu";
    }
  }
  EXPECT_EQ(f.atende("POST", caminho(f, ""), campos, "").status, 200u);
  Execucao x;
  // get waits until roda has ended. Only then may the destination be cleared and the events read:
  // earlier, a part could still be writing to the form, which lives in this function, and textos
  // would be incomplete.
  x.status = r.get();
  saida::defineDestino(nullptr);
  auto evs = nlohmann::json::parse(f.atende("GET", caminho(f, "eventos"), {}, "0").corpo);
  for (const auto& e : evs["eventos"]) {
    if (e.contains("texto")) {
      x.textos.push_back(e["texto"]);
    }
  }
  return x;
}

class Runner : public ::testing::Test {
 protected:
  // pasta_cnpj appears in the final message, so the tests need a known folder. TearDown puts the
  // default configuration back because it is shared by the whole process.
  void SetUp() override {
    configura::Configuracao c;
    c.pasta_cnpj = "/dados/pub";
    configura::define(c);
  }
  void TearDown() override { configura::define({}); }

  // Stand-ins that note their key when they run (two may run at once) and
  // show one line; `falha` throws, `para` stops. A part that the runner may
  // run beside the one before notes when its work is thrown away.
  std::vector<vorsa_cria_tabelas::Parte> partes(const std::string& falha = "",
                                                const std::string& para = "") {
    std::vector<vorsa_cria_tabelas::Parte> p = vorsa_cria_tabelas::partesPadrao();
    for (auto& parte : p) {
      std::string chave = parte.chave;
      parte.executa = [this, chave, falha, para] {
        {
          // Parts 03 and 04 can run on two threads, and both append to rodadas.
          std::lock_guard<std::mutex> trava(m);
          rodadas.push_back(chave);
        }
        saida::mostra("rodou " + chave);
        if (chave == falha) {
          throw std::runtime_error("falhou a parte " + chave);
        }
        if (chave == para) {
          saida::para(0);
        }
      };
      // Only a part that already has a descarta gets a recording one; the others stay without.
      if (parte.descarta) {
        parte.descarta = [this, chave] { descartadas.push_back(chave); };
      }
    }
    return p;
  }
  std::mutex m;
  std::vector<std::string> rodadas;
  std::vector<std::string> descartadas;
};

const std::string kTracos(30, '-');
// The texts are compared exactly, so linha must bring its own leading blank and the banner has no
// line end after the last dashes.
std::string faixa(const std::string& linha) {
  return kTracos + "\n" + kTracos + "\n" + linha + "\n" + kTracos + "\n" + kTracos;
}

TEST_F(Runner, RunsTheTickedPartsInMenuOrderAndEndsWithTheFinalMessages) {
  // The ticks are posted as links, cnpj, yet cnpj must run first: the menu's order decides.
  Execucao x = executa(
      partes(),
      {{"action", "executar"}, {"itens_selecionados", "links"}, {"itens_selecionados", "cnpj"}});
  EXPECT_EQ(x.status, 0);
  EXPECT_EQ(rodadas, (std::vector<std::string>{"cnpj", "links"}));
  EXPECT_TRUE(
      x.mostrou("Opções escolhidas:\n- 02-Criar Base cnpj.db\n- 04-Criar Base cnpj_links_ete.db"));
  EXPECT_TRUE(x.mostrou(faixa(" Executando parte 02-Criar Base cnpj.db")));
  EXPECT_TRUE(x.mostrou(faixa(" Executando parte 04-Criar Base cnpj_links_ete.db")));
  EXPECT_FALSE(x.mostrou(faixa(" Executando parte 03-Criar Base vorsa.db e vorsa_search.db")));
  // The first sentence names only the parts that ran, while the list of files to copy is the full
  // one, here including vorsa.db although part 03 was not ticked.
  EXPECT_TRUE(x.mostrou(
      "Fim. Criou as bases cnpj, links.\nPara utilizar na quelmor, copie os arquivos cnpj.db, "
      "vorsa.db, vorsa_search.db, cnpj_links_ete.db da pasta /dados/pub para a pasta vorsa/bases "
      "do Aplicativo quelmor."));
  EXPECT_EQ(x.textos.back(), faixa(" Fim!!!!!!"));
}

TEST_F(Runner, ShowsTheMenuTexts) {
  Execucao x = executa(partes(), {{"action", "sair"}});
  // Asserted first so that the fixed indexes below exist.
  ASSERT_GE(x.textos.size(), 7u);
  EXPECT_EQ(x.textos[0],
            faixa(" Programa para criar as bases para uso na quelmor (v26.6 - Jun/2026)"));
  EXPECT_EQ(x.textos[3], "Tenha ao menos 100GB de espaço no disco rígido.");
  EXPECT_EQ(x.textos[5],
            "Selecione as partes a executar. Cada parte leva 1 a 3 horas. Selecione todas se for o "
            "caso. Ao final aparecerá mensagem 'Fim. Criou as bases...'. Se essa mensagem não "
            "aparecer, sinal que a execução deu erro.");
}

TEST_F(Runner, TheMenuNamesTheAddressesThatPart01Uses) {
  struct Caso {
    std::string site;
    std::string nota;
  };
  // With an empty url_site_vorsa the note leaves out the site and names only the file server.
  const Caso casos[] = {
      {"http://site.exemplo",
       "O script irá fazer consulta ao site http://site.exemplo e baixar arquivos de "
       "https://arquivos.exemplo"},
      {"", "O script irá baixar arquivos de https://arquivos.exemplo"},
  };
  for (const Caso& c : casos) {
    configura::Configuracao cfg;
    cfg.url_site_vorsa = c.site;
    cfg.url_servidor_arquivos = "https://arquivos.exemplo";
    // Replaces the configuration of SetUp as a whole, and must come before executa because the
    // menu's note is built from it.
    configura::define(cfg);
    Execucao x = executa(partes(), {{"action", "sair"}});
    ASSERT_GE(x.textos.size(), 5u);
    EXPECT_EQ(x.textos[4], c.nota);
  }
}

TEST_F(Runner, LeavesWithoutRunningWhenCancelledOrNothingTicked) {
  struct Caso {
    Campos campos;
    std::string mensagem;
  };
  // Leaving wins over a ticked part, and a post without an action counts as leaving. A key that no
  // part has counts as nothing ticked. All four end with status 0.
  const Caso casos[] = {
      {{{"action", "sair"}, {"itens_selecionados", "cnpj"}}, "Saindo do programa..."},
      {{}, "Saindo do programa..."},
      {{{"action", "executar"}}, "Não foi selecionado nenhuma parte. Saindo do programa..."},
      {{{"action", "executar"}, {"itens_selecionados", "outra"}},
       "Não foi selecionado nenhuma parte. Saindo do programa..."},
  };
  for (const Caso& c : casos) {
    Execucao x = executa(partes(), c.campos);
    EXPECT_EQ(x.status, 0);
    EXPECT_EQ(x.textos.back(), c.mensagem);
    EXPECT_TRUE(rodadas.empty());
  }
}

TEST_F(Runner, AStopEndsTheRunWithItsStatusAndNoFinalMessage) {
  Execucao x = executa(partes("", "cnpj"), {{"action", "executar"},
                                            {"itens_selecionados", "cnpj"},
                                            {"itens_selecionados", "vorsa"},
                                            {"itens_selecionados", "links"}});
  EXPECT_EQ(x.status, 0);
  EXPECT_EQ(rodadas, std::vector<std::string>{"cnpj"});
  // The part's own line is not on the page because this run does not send messages there; the
  // banner is therefore the last block.
  EXPECT_EQ(x.textos.back(), faixa(" Executando parte 02-Criar Base cnpj.db"));
}

// Part 04 runs beside part 03; the page shows everything in the parts' order.
TEST_F(Runner, ShowsParts03And04InTheirOrderAlthoughTheyRunAtOnce) {
  Execucao x = executa(
      partes(),
      {{"action", "executar"}, {"itens_selecionados", "vorsa"}, {"itens_selecionados", "links"}},
      true);
  EXPECT_EQ(x.status, 0);
  // The two threads may note themselves in either order, so only the set of keys can be compared.
  std::sort(rodadas.begin(), rodadas.end());
  EXPECT_EQ(rodadas, (std::vector<std::string>{"links", "vorsa"}));
  EXPECT_TRUE(descartadas.empty());
  // Gives the place of the first block equal to t, or the number of blocks when there is none.
  auto posicao = [&x](const std::string& t) {
    return std::find(x.textos.begin(), x.textos.end(), t) - x.textos.begin();
  };
  const std::vector<std::string> ordem = {
      faixa(" Executando parte 03-Criar Base vorsa.db e vorsa_search.db"), "rodou vorsa",
      faixa(" Executando parte 04-Criar Base cnpj_links_ete.db"), "rodou links",
      "Fim. Criou as bases vorsa, links.\nPara utilizar na quelmor, copie os arquivos cnpj.db, "
      "vorsa.db, vorsa_search.db, cnpj_links_ete.db da pasta /dados/pub para a pasta vorsa/bases "
      "do Aplicativo quelmor."};
  for (size_t i = 0; i < ordem.size(); ++i) {
    SCOPED_TRACE(ordem[i]);
    // A missing text would get the position after the last block and could pass the order check
    // below, so its presence is asserted first.
    ASSERT_LT(posicao(ordem[i]), static_cast<long>(x.textos.size()));
    if (i > 0) {
      EXPECT_LT(posicao(ordem[i - 1]), posicao(ordem[i]));
    }
  }
}

// A failure or a stop of part 04 counts only once part 03 has ended well.
TEST_F(Runner, AFailureOrStopOfPart04ComesAfterPart03) {
  struct Caso {
    std::string falha, para;
    int status;
    std::string ultimo;
  };
  // A failure gives status 1 and ends with the advice to look at the console; a stop with 0 gives
  // status 0 and leaves the part's own line as the last text.
  const std::vector<Caso> casos = {
      {"links", "", 1, "Verifique o console para obter mais detalhes da execução."},
      {"", "links", 0, "rodou links"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.falha + c.para);
    // The fixture is shared by the cases of this loop, so the keys of the previous run must go.
    rodadas.clear();
    Execucao x = executa(
        partes(c.falha, c.para),
        {{"action", "executar"}, {"itens_selecionados", "vorsa"}, {"itens_selecionados", "links"}},
        true);
    EXPECT_EQ(x.status, c.status);
    EXPECT_EQ(x.textos.back(), c.ultimo);
    EXPECT_TRUE(x.mostrou("rodou vorsa"));
    EXPECT_TRUE(x.mostrou("rodou links"));
    EXPECT_FALSE(x.mostrou(faixa(" Fim!!!!!!")));
    // Part 03 ended well, so the output of part 04 is kept and shown even though that part failed
    // or stopped.
    EXPECT_TRUE(descartadas.empty());
  }
}

TEST_F(Runner, AnErrorIsShownAndEndsTheRunWithStatusOne) {
  Execucao x = executa(
      partes("vorsa"),
      {{"action", "executar"}, {"itens_selecionados", "vorsa"}, {"itens_selecionados", "links"}},
      true);
  EXPECT_EQ(x.status, 1);
  // Part 04 starts beside part 03 (either may note itself first): its work
  // is thrown away and nothing of it is shown.
  std::sort(rodadas.begin(), rodadas.end());
  EXPECT_EQ(rodadas, (std::vector<std::string>{"links", "vorsa"}));
  // Here part 03 is the one that fails, so descarta is called for links, the part that ran beside
  // it.
  EXPECT_EQ(descartadas, std::vector<std::string>{"links"});
  EXPECT_FALSE(x.mostrou("rodou links"));
  EXPECT_FALSE(x.mostrou(faixa(" Executando parte 04-Criar Base cnpj_links_ete.db")));
  ASSERT_GE(x.textos.size(), 2u);
  // The error takes two blocks: the exception's text behind a fixed prefix, then the advice, which
  // closes the run without the final banner.
  EXPECT_EQ(x.textos[x.textos.size() - 2], "Aconteceu um ERRO: falhou a parte vorsa");
  EXPECT_EQ(x.textos.back(), "Verifique o console para obter mais detalhes da execução.");
}

}  // namespace
