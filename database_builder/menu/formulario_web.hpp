#pragma once
// The build tool's web form: a page served on 127.0.0.1 only, on a free
// port, under a path with a random token that every request must carry. The
// page shows, live, the blocks and questions that the program adds; a
// question has an id, so a stale or repeated answer is ignored.
//
// Requests under http://127.0.0.1:<port>/<token>/:
//   GET  ""                  the page
//   GET  "eventos?desde=N"   the blocks from number N on, as JSON; waits a while for new ones
//        "&progresso=V"      also the live progress display when its version is not V
//                            (answered at once when it differs)
//   POST ""                  the menu: action=executar|sair, one itens_selecionados per ticked key
//   POST "resposta"          an answer: id=<question id>, resposta=<text>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "saida/saida.hpp"

struct MHD_Daemon;

namespace formulario_web {

// The fields of a form, in the order they came (a name may repeat).
using Campos = std::vector<std::pair<std::string, std::string>>;

// How input_web shows a question.
struct ModoPergunta {
  enum class Tipo { SimNao, Ok, Texto };
  Tipo tipo;
  std::string mensagem;  // the text shown ("y/n" as "Sim/Não")
};
ModoPergunta modoPergunta(std::string_view mensagem, bool sempreTexto);

struct OpcaoMenu {
  std::string rotulo;
  std::string chave;
};

// What the menu form was submitted with.
struct Escolha {
  bool executar = false;            // action "executar"; false for "sair"
  std::vector<std::string> chaves;  // ticked keys, in menu order
};

class Formulario : public saida::Destino {
 public:
  // Starts serving; throws std::runtime_error when the server cannot start.
  Formulario();
  ~Formulario() override;
  Formulario(const Formulario&) = delete;
  Formulario& operator=(const Formulario&) = delete;

  // "http://127.0.0.1:<port>/<token>/"
  const std::string& endereco() const { return endereco_; }

  void limpa(const std::string& titulo);
  void markdown(const std::string& texto);
  // Shows the menu and waits until it is submitted.
  Escolha menu(const std::string& titulo, const std::string& rotuloGrupo,
               const std::vector<OpcaoMenu>& opcoes);

  // Output of the parts in web mode: a text block.
  void mostra(const std::string& texto) override;
  // input_web: Sim/Não buttons, an OK button or a text field; waits for the answer.
  std::string pergunta(const std::string& mensagem, bool sempreTexto) override;
  // The live progress display: a block {"tipo":"progresso","id":n} placed
  // where the display begins, its text in the answer's "progresso" member
  // ({"versao","id","andamento"}); with `fim` the last text also becomes a
  // block {"tipo":"progresso","id":n,"andamento":text}, so that a page read
  // later shows it.
  void progresso(const std::string& texto, bool fim) override;

  // Tells the page that the program has ended with `status`, and gives a page
  // that is following the run a moment to read it.
  void termina(int status);

  // Request handling (called by the HTTP server).
  struct Resposta {
    unsigned status;
    std::string tipo;
    std::string corpo;
    bool levaFim = false;  // the answer carries the end of the program
  };
  Resposta atende(const std::string& metodo, const std::string& url, const Campos& campos,
                  const std::string& desde, const std::string& versaoProgresso = "");
  // The server has sent a whole answer that carried the end.
  void fimEnviado();
  // The polls of "eventos" that wait now for a new block or progress text,
  // so that a test wakes one only once it waits.
  int pollsEmEspera();

 private:
  // What the program waits for.
  enum class Espera { Nada, Menu, SimNao, Ok, Texto };

  void acrescenta(nlohmann::ordered_json evento);
  // Waits until the pending question `id` is answered.
  std::string espera(int id);
  // GET "eventos": the blocks from `desde` on, after waiting a while for one.
  Resposta eventos(const std::string& desde, const std::string& versaoProgresso);
  // POST of the menu (`alvo` Menu) or of an answer (any other).
  Resposta recebe(Espera alvo, const Campos& campos);
  // The menu's choice: the ticked keys that are options, in menu order.
  Escolha escolhaDe(const std::string& acao, const Campos& campos) const;

  MHD_Daemon* daemon_ = nullptr;
  std::string token_;
  std::string endereco_;

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<nlohmann::ordered_json> eventos_;
  bool terminou_ = false;
  bool encerrando_ = false;
  bool fimEntregue_ = false;
  bool teveCliente_ = false;
  int pollsEmEspera_ = 0;
  int proximoId_ = 1;
  // The question or menu waiting for an answer.
  int idPendente_ = 0;
  Espera espera_ = Espera::Nada;
  std::optional<std::string> resposta_;
  // The live progress display: its id (0: none), text and version.
  int idProgresso_ = 0;
  std::string textoProgresso_;
  unsigned long versaoProgresso_ = 0;
  Escolha escolha_;
  std::vector<OpcaoMenu> opcoes_;
};

}  // namespace formulario_web
