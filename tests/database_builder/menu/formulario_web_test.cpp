/*
 * Calls a Formulario directly through atende, as its web page would over HTTP, and checks its
 * questions, menu, token and progress display. Calls that block until the user answers, pergunta
 * and menu, run on a second thread through std::async. Meanwhile the test thread polls the events
 * until the question or menu is there, posts the answer, and only then gets the future. Ids tie an
 * answer to its question, and event numbers let a poll ask only for what is new.
 */
#include "menu/formulario_web.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "apoio/apoio.hpp"
#include "apoio/espera.hpp"

namespace {

using Campos = std::vector<std::pair<std::string, std::string>>;
using formulario_web::Formulario;

TEST(InputWeb, ChoosesTheControlsFromTheMessage) {
  using T = formulario_web::ModoPergunta::Tipo;
  struct Caso {
    std::string mensagem;
    bool sempreTexto;
    T tipo;
    std::string mostrada;
  };
  // The text (y/n) asks for yes/no buttons and is shown as (Sim/Não), even with no blank before
  // it; (s/n) gives the same buttons but stays as written. The url row passes sempreTexto and gets
  // a text field although it mentions pressing Enter.
  const Caso casos[] = {
      {"Deseja prosseguir assim mesmo? (y/n) ", false, T::SimNao,
       "Deseja prosseguir assim mesmo? (Sim/Não) "},
      {"Deseja APAGAR OS ARQUIVOS(y/n)??", false, T::SimNao,
       "Deseja APAGAR OS ARQUIVOS(Sim/Não)??"},
      {"Continuar (s/n)?", false, T::SimNao, "Continuar (s/n)?"},
      {"Apague-o primeiro. Pressione Enter ou OK.", false, T::Ok,
       "Apague-o primeiro. Pressione Enter ou OK."},
      {"PRESSIONE OK para seguir", false, T::Ok, "PRESSIONE OK para seguir"},
      {"Cole a url da página do mês com os dados desejados e pressione Enter: ", true, T::Texto,
       "Cole a url da página do mês com os dados desejados e pressione Enter: "},
      {"Qual o nome?", false, T::Texto, "Qual o nome?"},
  };
  for (const Caso& c : casos) {
    formulario_web::ModoPergunta m = formulario_web::modoPergunta(c.mensagem, c.sempreTexto);
    EXPECT_EQ(m.tipo, c.tipo) << c.mensagem;
    EXPECT_EQ(m.mensagem, c.mostrada) << c.mensagem;
  }
}

// The path of the form's address followed by `resto`.
std::string caminho(Formulario& f, const std::string& resto) {
  std::string e = f.endereco();
  return e.substr(e.find('/', 7)) + resto;
}

// The events of the form from number `desde` on.
nlohmann::json eventos(Formulario& f, size_t desde = 0) {
  return nlohmann::json::parse(
      f.atende("GET", caminho(f, "eventos"), {}, std::to_string(desde)).corpo)["eventos"];
}

// Waits until the form shows a question or menu, and gives its id.
int esperaPergunta(Formulario& f) {
  // visto counts the events already read, so each poll asks only for later ones. The loop has no
  // time limit: the question must already be starting on another thread.
  for (size_t visto = 0;;) {
    nlohmann::json evs = eventos(f, visto);
    for (const auto& e : evs) {
      if (e["tipo"] == "pergunta" || e["tipo"] == "menu") {
        return e["id"].get<int>();
      }
    }
    visto += evs.size();
  }
}

unsigned responde(Formulario& f, const Campos& campos) {
  return f.atende("POST", caminho(f, "resposta"), campos, "").status;
}

TEST(InputWeb, IgnoresStaleAndRepeatedAnswers) {
  Formulario f;
  // Nothing is asked yet: any answer is refused.
  EXPECT_EQ(responde(f, {{"id", "1"}, {"resposta", "y"}}), 409u);
  // launch::async is needed: a deferred call would run only at r.get(), and esperaPergunta would
  // wait for a question that nobody asks.
  auto r = std::async(std::launch::async, [&] { return f.pergunta("Seguir (y/n)?", false); });
  int id = esperaPergunta(f);
  EXPECT_EQ(responde(f, {{"id", std::to_string(id + 1)}, {"resposta", "y"}}), 409u);
  EXPECT_EQ(responde(f, {{"resposta", "y"}}), 409u);
  // The id is right but the value is not a yes or no, hence 400 and not 409. The question stays
  // open, so the next answer is still taken.
  EXPECT_EQ(responde(f, {{"id", std::to_string(id)}, {"resposta", "talvez"}}), 400u);
  EXPECT_EQ(responde(f, {{"id", std::to_string(id)}, {"resposta", "n"}}), 200u);
  EXPECT_EQ(responde(f, {{"id", std::to_string(id)}, {"resposta", "y"}}), 409u);
  EXPECT_EQ(r.get(), "n");

  // The next question has a new id; the old one cannot answer it.
  auto r2 = std::async(std::launch::async, [&] { return f.pergunta("Nome:", false); });
  // esperaPergunta cannot serve here: it reads from event 0 and would return the first question
  // again. This loop skips the old id.
  int id2 = 0;
  for (size_t visto = 0; id2 == 0 || id2 == id;) {
    nlohmann::json evs = eventos(f, visto);
    for (const auto& e : evs) {
      if (e["tipo"] == "pergunta" && e["id"] != id) {
        id2 = e["id"].get<int>();
        EXPECT_EQ(e["modo"], "texto");
      }
    }
    visto += evs.size();
  }
  EXPECT_EQ(responde(f, {{"id", std::to_string(id)}, {"resposta", "velha"}}), 409u);
  EXPECT_EQ(responde(f, {{"id", std::to_string(id2)}, {"resposta", "Maria"}}), 200u);
  EXPECT_EQ(r2.get(), "Maria");
}

TEST(InputWeb, OkButtonAnswersOk) {
  Formulario f;
  auto r =
      std::async(std::launch::async, [&] { return f.pergunta("Pressione Enter ou OK.", false); });
  int id = esperaPergunta(f);
  // The posted text does not matter for an OK question: "qualquer" is accepted and pergunta still
  // returns "ok".
  EXPECT_EQ(responde(f, {{"id", std::to_string(id)}, {"resposta", "qualquer"}}), 200u);
  EXPECT_EQ(r.get(), "ok");
}

TEST(Formulario, ServesThePageOfItsTemplateFile) {
  Formulario f;
  Formulario::Resposta r = f.atende("GET", caminho(f, ""), {}, "");
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.tipo, "text/html; charset=utf-8");
  EXPECT_EQ(r.corpo, apoio::le(VORSA_SOURCE_DIR "/database_builder/templates/formulario_web.html"));
}

TEST(Formulario, EveryRequestMustCarryTheToken) {
  Formulario f;
  // rfind with position 0 is a prefix test: the form's address is on the loopback interface.
  EXPECT_EQ(f.endereco().rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(f.atende("GET", caminho(f, ""), {}, "").status, 200u);
  EXPECT_EQ(f.atende("GET", "/", {}, "").status, 404u);
  EXPECT_EQ(f.atende("GET", "/eventos", {}, "").status, 404u);
  std::string outro = caminho(f, "");
  // outro[0] is the slash, so this changes the first character of the token and keeps its length.
  // The check after it cuts the token short instead.
  outro[1] = outro[1] == '0' ? '1' : '0';
  EXPECT_EQ(f.atende("GET", outro, {}, "").status, 404u);
  EXPECT_EQ(f.atende("GET", caminho(f, "").substr(0, 10) + "/", {}, "").status, 404u);
}

TEST(Formulario, MenuGivesTheTickedKeysInMenuOrder) {
  Formulario f;
  std::vector<formulario_web::OpcaoMenu> opcoes = {{"A", "a"}, {"B", "b"}, {"C", "c"}};
  auto r = std::async(std::launch::async, [&] { return f.menu("T", "Selecione:", opcoes); });
  // This returns for a menu as well. The id is dropped because the menu's answer goes to the
  // form's base path without one.
  esperaPergunta(f);
  // Answers of questions do not reach the menu.
  EXPECT_EQ(responde(f, {{"id", "1"}, {"resposta", "y"}}), 409u);
  // The keys are posted as c, x, a. The unknown x is dropped and the rest follow the order of
  // opcoes, giving a, c.
  EXPECT_EQ(f.atende("POST", caminho(f, ""),
                     {{"action", "executar"},
                      {"itens_selecionados", "c"},
                      {"itens_selecionados", "x"},
                      {"itens_selecionados", "a"}},
                     "")
                .status,
            200u);
  // The menu takes one answer; a later one is refused even when it asks to leave.
  EXPECT_EQ(f.atende("POST", caminho(f, ""), {{"action", "sair"}}, "").status, 409u);
  formulario_web::Escolha e = r.get();
  EXPECT_TRUE(e.executar);
  EXPECT_EQ(e.chaves, (std::vector<std::string>{"a", "c"}));
}

// The live progress display: one block where it begins, its text through
// the poll's "progresso" member (a poll that knows the current version waits
// for the next one), its last text kept as a block.
TEST(Formulario, ProgressIsOneDisplayUpdatedInPlace) {
  Formulario f;
  auto poll = [&](size_t desde, const std::string& versao) {
    return nlohmann::json::parse(
        f.atende("GET", caminho(f, "eventos"), {}, std::to_string(desde), versao).corpo);
  };
  f.mostra("antes");
  f.progresso("1 de 3", false);
  f.progresso("2 de 3", false);
  // Two progress calls add one block, so with "antes" there are two events. The version counts the
  // updates and is now 2, and the block itself carries no text while the display is live.
  nlohmann::json r = poll(0, "0");
  ASSERT_EQ(r["eventos"].size(), 2u);
  EXPECT_EQ(r["eventos"][1]["tipo"], "progresso");
  const int id = r["eventos"][1]["id"].get<int>();
  EXPECT_FALSE(r["eventos"][1].contains("andamento"));
  EXPECT_EQ(r["progresso"], (nlohmann::json{{"versao", 2}, {"id", id}, {"andamento", "2 de 3"}}));
  // Polls without the version see the blocks only.
  EXPECT_FALSE(poll(0, "").contains("progresso"));

  // A poll that waits is woken by the new text, long before its own wait of
  // 20 seconds would end.
  auto espera = std::async(std::launch::async, [&] { return poll(2, "2"); });
  // The update must come only once the poll is really waiting; otherwise the poll could find the
  // new text at once and the wake-up would go untested.
  ASSERT_TRUE(apoio::esperaQue([&] { return f.pollsEmEspera() == 1; }));
  f.progresso("3 de 3", false);
  // Ten seconds is below the poll's own wait, so a poll that merely ran out of time fails here.
  ASSERT_EQ(espera.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  r = espera.get();
  EXPECT_TRUE(r["eventos"].empty());
  EXPECT_EQ(r["progresso"]["andamento"], "3 de 3");

  // true closes the display: its last text becomes an event with the same id as the live block,
  // and the progress id falls to 0, meaning none is live.
  f.progresso("pronto", true);
  r = poll(2, "3");
  ASSERT_EQ(r["eventos"].size(), 1u);
  EXPECT_EQ(r["eventos"][0],
            (nlohmann::json{{"tipo", "progresso"}, {"id", id}, {"andamento", "pronto"}}));
  EXPECT_EQ(r["progresso"]["id"], 0);
  // The next display is a new block.
  f.progresso("outro", false);
  // Three events exist by now ("antes", the live block, its final text) and four versions, so this
  // poll sees only the new display.
  r = poll(3, "4");
  ASSERT_EQ(r["eventos"].size(), 1u);
  EXPECT_NE(r["eventos"][0]["id"], id);
  EXPECT_EQ(r["progresso"]["id"], r["eventos"][0]["id"]);
  EXPECT_EQ(f.atende("GET", caminho(f, "eventos"), {}, "0", "x").status, 400u);
}

}  // namespace
