// The routes against hostile and heavy use, over HTTP through the server's
// route table: JSON nested to crash the process, client errors that must
// not be 500s, entry lists too long to take the lock for, demonstration
// mode without the shared contacts it masks, and a path search that must
// let go of the lock at its deadline, when its client leaves, or when the
// local user waits for it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "apoio/cliente_http.hpp"
#include "apoio/espera.hpp"
#include "apoio/mundo_motor.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/servidor_rotas.hpp"
#include "comum/sqlite_db.hpp"
#include "config/console.hpp"
#include "vorsa.hpp"
#include "web/rota_grafo.hpp"

namespace {

namespace fs = std::filesystem;
using namespace mundo;
using vorsa_sqlite_cnpj::json;
using Relogio = std::chrono::steady_clock;

// Builds valid JSON, so only its depth can be the reason for a refusal: `aninhado(3)` is "[[[]]]",
// and 200,000 levels take 400,000 bytes.
std::string aninhado(std::size_t niveis) {
  return std::string(niveis, '[') + std::string(niveis, ']');
}

vorsa::Definicoes semLimites(const fs::path& pastaArquivos, bool bDemo) {
  vorsa::Definicoes d;
  d.limiter_padrao = "";
  d.limiter_dados = "";
  d.limiter_arquivos = "";
  d.bDemo = bDemo;
  // The two API switches and the key "chave" let the `api/` cases get as far as the checks on
  // their bodies, instead of being turned away for access.
  d.bApiCnpj = true;
  d.bApiCaminhos = true;
  d.api_key_validas = {"chave"};
  d.local_file_dir = pastaArquivos;
  d.local_file_dir_baixar = pastaArquivos / "arquivos_baixar";
  return d;
}

// Takes the lock when it is free, and gives it back at once.
bool travaLivre(http::TravaBanco& trava) {
  // The deadline of "now" makes this a try without waiting. The answer describes only that moment,
  // so tests that expect a change call it repeatedly through `esperaQue`.
  if (!trava.tentaAte(Relogio::now())) {
    return false;
  }
  trava.unlock();
  return true;
}

using apoio::esperaQue;

// Each test calls `servidor`, which first configures the engine and then builds a route table
// around it. The local database and the file folder live in a temporary folder that belongs to the
// fixture.
class RotasHostis : public MotorTeste {
 protected:
  void SetUp() override {
    MotorTeste::SetUp();
    local_ = pasta_.arquivo("local.db");
    // SQLite opens an empty file as a database without tables, so creating the file is enough.
    std::ofstream(local_).close();
    // Only the path is set, the folder is not created. The check that nothing was stored therefore
    // accepts a missing folder as well as an empty one.
    arquivos_ = pasta_.caminho() / "arquivos";
  }
  std::unique_ptr<apoio::ServidorRotas> servidor(bool bDemo) {
    auto cfg = configuracao();
    cfg.caminhoDBBaseLocal = local_;
    // Demonstration mode is set twice, in the engine's configuration here and in the routes'
    // definitions below, and both must get the same value.
    cfg.bDemo = bDemo;
    // This has to come before the server is built, since the lambda hands over whatever `motor()`
    // gives at that point.
    usa(cfg);
    return std::make_unique<apoio::ServidorRotas>([&](vorsa::Contexto& c) {
      c.definicoes = semLimites(arquivos_, bDemo);
      c.motor = motor();
    });
  }
  static RespostaHttp pede(const apoio::ServidorRotas& s, const std::string& metodo,
                           const std::string& caminho, const std::string& corpo,
                           const std::string& tipo = "application/json") {
    PedidoHttp p;
    p.metodo = metodo;
    p.caminho = caminho;
    p.corpo = corpo;
    p.cabecalhos = {"Content-Type: " + tipo};
    // Holds the console output for the length of the request, so that expected error lines stay
    // out of the test's output.
    console::Captura captura;
    auto r = s.pede(p);
    return r;
  }
  apoio::PastaTemporaria pasta_;
  std::string local_;
  fs::path arquivos_;
};

TEST_F(RotasHostis, DeepJsonIsRefusedOnEveryRouteAndTheServerGoesOn) {
  const std::string recusa = "JSON com mais de 512 níveis de aninhamento";
  struct Caso {
    bool bDemo;
    std::string caminho;
    std::string tipo;
    std::string corpo;
  };
  const std::string formulario = "application/x-www-form-urlencoded";
  // Even the shallowest body, with 30,000 levels, is far beyond the 512 in the message. The form
  // cases carry the JSON inside a url-encoded `data` field, so the depth must be checked on the
  // decoded field as well as on plain JSON bodies.
  const Caso casos[] = {
      {false, "grafojson/cnpj/1/x", "application/json", "{\"listaIds\":" + aninhado(200000) + "}"},
      {true, "grafojson/cnpj/1/x", "application/json", "{\"listaIds\":" + aninhado(200000) + "}"},
      {false, "grafojson/caminhos/1/x", "application/json",
       "{\"listaIds\":" + aninhado(200000) + "}"},
      {false, "grafojson/links/1/15/0/0/x", "application/json", aninhado(100000)},
      {false, "arquivos_json_upload/grafo", "application/json", "{\"no\":" + aninhado(30000) + "}"},
      {false, "arquivos_json_upload/grafo?reescreve=S", "application/json",
       "{\"no\":" + aninhado(30000) + "}"},
      {false, "", formulario, "data=" + codificaUrl("{\"json\":" + aninhado(100000) + "}")},
      {true, "", formulario, "data=" + codificaUrl("{\"json\":" + aninhado(100000) + "}")},
      {false, "json_para_base/nota", "application/json", "{\"no\":" + aninhado(100000) + "}"},
      {false, "dadosjson/x", "application/json", "{\"idin\":" + aninhado(100000) + "}"},
      {false, "api/caminhos", "application/json",
       "{\"api_key\":\"chave\",\"grupo\":" + aninhado(100000) + "}"},
      {false, "envia_json/acao", "application/json", aninhado(100000)},
  };
  for (const Caso& c : casos) {
    // Each case has its own server, as the mode changes between cases.
    auto s = servidor(c.bDemo);
    auto r = pede(*s, "POST", c.caminho, c.corpo, c.tipo);
    EXPECT_EQ(r.status, 400) << c.caminho << " " << r.erro;
    EXPECT_EQ(r.corpo, recusa) << c.caminho;
    // Alive, and nothing stored.
    auto depois = pede(*s, "POST", "grafojson/cnpj/0/x", json{{"listaIds", {A}}}.dump());
    EXPECT_EQ(depois.status, 200) << c.caminho;
    EXPECT_TRUE(!fs::exists(arquivos_) || fs::is_empty(arquivos_)) << c.caminho;
  }
}

TEST_F(RotasHostis, ClientErrorsAnswer400WithAShortText) {
  auto s = servidor(false);
  using namespace std::string_literals;
  struct Caso {
    std::string metodo;
    std::string caminho;
    std::string corpo;
    std::string resposta;
  };
  const char* kComentarioInvalido =
      "Comentário inválido: o texto deve ser UTF-8, sem o caractere NUL";
  // Bodies with "\0" need the `s` suffix: a plain literal would end at the NUL and the bytes after
  // it would never be sent. The last two paths are encoded twice. "nota%2500" becomes "nota%00"
  // after one decoding, which is harmless text, so its refusal shows that the comment is decoded
  // again. Likewise "%25C3%25" becomes "%C3%" and then a lone C3 byte, which is not UTF-8.
  const Caso casos[] = {
      {"POST", "grafojson/cnpj/1/x", R"({"listaIds":"PJ_11222333000181"})",
       "listaIds deve ser uma lista de textos"},
      {"POST", "grafojson/cnpj/1/x", R"({"listaIds":[7]})",
       "listaIds deve ser uma lista de textos"},
      {"POST", "grafojson/cnpj/1/x", R"({"listaIds":[["PJ_11222333000181"]]})",
       "listaIds deve ser uma lista de textos"},
      {"POST", "grafojson/caminhos/1/x", R"({"listaIds":["PJ_11222333000181"]})",
       "listaIds deve ser uma lista de listas de textos"},
      {"POST", "grafojson/caminhos-intra/1/x", R"({"listaIds":{"a":"PJ_11222333000181"}})",
       "listaIds deve ser uma lista de listas de textos"},
      {"POST", "grafojson/caminhos/1/x", R"({"listaIds":[[1],[2]]})",
       "listaIds deve ser uma lista de listas de textos"},
      {"POST", "grafojson/cnpj/1/x", R"({"listaIds":["PJ_\u0000"]})",
       "listaIds tem um texto com o caractere NUL"},
      {"POST", "grafojson/caminhos/1/x", R"({"listaIds":[["PJ_\u0000"],["x"]]})",
       "listaIds tem um texto com o caractere NUL"},
      {"POST", "grafojson/cnpj/1/x", "{\"listaIds\":[\"X\"]}\0garbage"s, "Bad Request"},
      {"POST", "grafojson/cnpj/1/x", "[1]", "O corpo deve ser um objeto JSON com listaIds"},
      {"GET", "dadosjson/PJ_%ff", "", "Identificador inválido"},
      {"GET", "dadosjson/PJ_%00", "", "Identificador inválido"},
      {"POST", "dadosjson/x", R"({"idin":"PJ_\u0000"})", "Identificador inválido"},
      {"GET", "grafojson/links/1/15/0/0/PJ_%ff", "", "Identificador inválido"},
      {"POST", "grafojson/links/1/15/0/0/x", R"(["PJ_\u0000"])", "Identificador inválido"},
      {"POST", "grafojson/links/1/15/0/0/x", "[\"X\"]\0[1]"s, "JSON inválido na requisição"},
      {"GET", "api/cnpj/%ff", "", "Identificador inválido"},
      {"POST", "api/caminhos",
       R"({"api_key":"chave","camada":1,"criterioCaminhos":"caminhos","grupo":[["PJ_\u0000"]]})",
       "Identificador inválido"},
      {"POST", "json_para_base/nota", "{\"no\":[]}\0x"s, "JSON inválido na requisição"},
      {"POST", "json_para_base/%00", R"({"no":[]})", kComentarioInvalido},
      {"POST", "json_para_base/%ff", R"({"no":[]})", kComentarioInvalido},
      {"POST", "json_para_base/nota%2500", R"({"no":[]})", kComentarioInvalido},
      {"POST", "json_para_base/%25C3%25", R"({"no":[]})", kComentarioInvalido},
  };
  for (const Caso& c : casos) {
    auto r = pede(*s, c.metodo, c.caminho, c.corpo);
    EXPECT_EQ(r.status, 400) << c.metodo << " " << c.caminho << " " << c.corpo;
    EXPECT_EQ(r.corpo, c.resposta) << c.metodo << " " << c.caminho << " " << c.corpo;
  }
}

TEST_F(RotasHostis, LongEntryListsAreRefusedWithoutWaitingForTheLock) {
  auto s = servidor(false);
  json muitos = json::array();
  // The `<=` makes one entry more than the limit: 10,001, the number written out in `recusa`. That
  // text has to change if the constant does.
  for (std::size_t i = 0; i <= vorsa::kMaximoEntradas; ++i) {
    muitos.push_back("PJ_" + std::to_string(10000000000000 + i));
  }
  json metade1 = json::array();
  json metade2 = json::array();
  // Even positions go to the first half and odd ones to the second, giving 5,001 and 5,000
  // entries. Each half is within the limit by itself, so a refusal shows that the groups are added
  // together.
  for (std::size_t i = 0; i < muitos.size(); ++i) {
    (i % 2 ? metade2 : metade1).push_back(muitos[i]);
  }
  // The same entries as ";"-separated pieces of one text per group: each
  // piece may be a search of its own, so each counts.
  auto juntas = [](const json& lista) {
    // Every entry is followed by " ; ", the last one too, so the text ends in an empty piece.
    std::string texto;
    for (const auto& e : lista) {
      texto += e.get<std::string>() + " ; ";
    }
    return json::array({texto});
  };
  const std::string recusa = "A consulta tem 10001 entradas; o limite é 10000.";
  struct Caso {
    std::string caminho;
    json corpo;
  };
  // The JSON library reads a braced list of pairs that start with a text as an object, and other
  // lists as arrays. So `{"a", metade1}, {"b", metade2}` sends named groups, while `{metade1,
  // metade2}` sends a list of lists.
  const Caso casos[] = {
      {"grafojson/cnpj/1/x", {{"listaIds", muitos}}},
      {"grafojson/cnpj/1/x", {{"listaIds", juntas(muitos)}}},
      {"grafojson/cnpj/3/x", {{"listaIds", juntas(muitos)}}},
      {"grafojson/caminhos/1/x", {{"listaIds", {metade1, metade2}}}},
      {"grafojson/caminhos/1/x", {{"listaIds", {juntas(metade1), juntas(metade2)}}}},
      {"grafojson/caminhos-extra/1/x", {{"listaIds", {{"a", metade1}, {"b", metade2}}}}},
      {"grafojson/caminhos-extra/1/x",
       {{"listaIds", {{"a", juntas(metade1)}, {"b", juntas(metade2)}}}}},
      {"grafojson/links/1/15/0/0/x", muitos},
      {"api/caminhos",
       {{"api_key", "chave"},
        {"camada", 1},
        {"criterioCaminhos", "caminhos"},
        {"grupo", {metade1, metade2}}}},
      {"api/caminhos",
       {{"api_key", "chave"},
        {"camada", 1},
        {"criterioCaminhos", "caminhos"},
        {"grupo", {juntas(metade1), juntas(metade2)}}}},
  };
  // Another request holds the database: the refusals come all the same.
  std::unique_lock<http::TravaBanco> presa(s->ctx().gLock);
  // The lock stays held for the whole loop, so a route that needed it before counting the entries
  // could not give this answer.
  for (const Caso& c : casos) {
    auto r = pede(*s, "POST", c.caminho, c.corpo.dump());
    EXPECT_EQ(r.status, 400) << c.caminho;
    EXPECT_EQ(r.corpo, recusa) << c.caminho;
  }
  // The requests below are accepted and need the database, so the lock must be free by now.
  presa.unlock();
  // At the limit the list is taken, as items or as pieces.
  muitos.erase(muitos.end() - 1);
  // Dropping the last item leaves exactly 10,000 entries.
  auto r = pede(*s, "POST", "grafojson/cnpj/1/x", json{{"listaIds", muitos}}.dump());
  EXPECT_EQ(r.status, 200);
  // The joined text holds 10,000 entries and an empty end piece. Being accepted shows that the
  // empty piece is not counted.
  r = pede(*s, "POST", "grafojson/cnpj/1/x", json{{"listaIds", juntas(muitos)}}.dump());
  EXPECT_EQ(r.status, 200);
}

TEST_F(RotasHostis, DemoModeLeavesOutTheSharedContacts) {
  struct Caso {
    bool bDemo;
    std::set<std::string> contatos;
    std::size_t pares;  // of the path search between A and D
  };
  // Outside demonstration mode, company A shows its contacts EN and TE, and the search between A
  // and D gives two entries. In demonstration mode both results must be empty.
  const Caso casos[] = {{false, {EN, TE}, 2}, {true, {}, 0}};
  for (const Caso& c : casos) {
    auto s = servidor(c.bDemo);
    auto r = pede(*s, "POST", "grafojson/cnpj/1/x", json{{"listaIds", {A}}}.dump());
    ASSERT_EQ(r.status, 200);
    std::set<std::string> contatos;
    for (const auto& id : idsDosNos(json::parse(r.corpo))) {
      // All three contact prefixes are collected, so an unexpected "EM_" node would make the sets
      // differ.
      if (id.starts_with("EN_") || id.starts_with("TE_") || id.starts_with("EM_")) {
        contatos.insert(id);
      }
    }
    EXPECT_EQ(contatos, c.contatos) << c.bDemo;
    r = pede(*s, "POST", "grafojson/caminhos/1/x", json{{"listaIds", {{A}, {D}}}}.dump());
    EXPECT_EQ(json::parse(r.corpo)["origem_destino"].size(), c.pares) << c.bDemo;
    // Asked for the contact itself, the demonstration finds nothing.
    r = pede(*s, "POST", "grafojson/cnpj/1/x", json{{"listaIds", {EN}}}.dump());
    // One comparison covers both modes: the node list must be empty in demonstration mode and must
    // have something in it otherwise.
    EXPECT_EQ(json::parse(r.corpo)["no"].empty(), c.bDemo) << c.bDemo;
  }
}

// A link database where a path search between many ids takes hours: 20,000
// ids, each linked to three others spread over the whole set.
class BuscaPesada : public bases_teste::TesteComBases<BuscaPesada> {
 public:
  static constexpr int kIds = 20000;
  static std::string id(int i) { return "ID_" + std::to_string(i); }
  static bases_teste::Bases bases() {
    bases_teste::Bases b = bases_teste::comCodigos();
    for (int i = 0; i < kIds; ++i) {
      // The jumps grow with `i` and wrap around at 20,000. ID_3 jumps by 1, 22 and 44, so it is
      // linked to ID_4, ID_25 and ID_47. In all there are 60,000 links.
      for (int salto : {1, 7 * i + 1, 13 * i + 5}) {
        b.ligacoes.push_back({id(i), id((i + salto) % kIds), "liga", "teste"});
      }
    }
    return b;
  }

 protected:
  void SetUp() override {
    TesteComBases::SetUp();
    auto cfg = configuracao();
    cfg.caminhoDBEnderecoNormalizado = "";
    // The layer limit and the engine's own query time are set so high that they cannot end the
    // search first. What stops it is then the event each test is about: the deadline, the client
    // leaving or the local user.
    cfg.kLimiteCamada = 1000000000;
    cfg.kTempoMaxConsulta = 100000;
    usa(cfg);
  }
  // The route table with every request's deadline at `segundos`.
  std::unique_ptr<apoio::ServidorRotas> servidor(double segundos) {
    return std::make_unique<apoio::ServidorRotas>(
        [&](vorsa::Contexto& c) {
          c.definicoes = semLimites(pasta_->caminho() / "arquivos", false);
          c.motor = motor();
        },
        [segundos](http::Aplicacao& app) {
          // A duration in `double` keeps fractions, so 0.5 really means half a second.
          app.defineTempoLimite(std::chrono::duration<double>(segundos));
        });
  }
  static std::string pedidoDeCaminhos() {
    json grupo = json::array();
    // Picks every fiftieth id, from ID_0 to ID_19950. The 400 ids form one group, and can be
    // paired in 400 × 399 / 2 = 79,800 ways.
    for (int i = 0; i < 400; ++i) {
      grupo.push_back(id(i * 50));
    }
    return json{{"listaIds", {grupo}}}.dump();
  }
};

TEST_F(BuscaPesada, APathSearchStopsAtTheDeadlineAndFreesTheLock) {
  auto s = servidor(0.5);
  PedidoHttp p;
  p.metodo = "POST";
  p.caminho = "grafojson/caminhos/10/_";
  p.corpo = pedidoDeCaminhos();
  p.cabecalhos = {"Content-Type: application/json"};
  console::Captura captura;
  auto r = s->pede(p);
  // Unlike an interrupted export, which answers 503, a path search that runs out of time answers
  // 200 and explains itself in `mensagem`. The lists are empty: nothing found up to then is sent.
  ASSERT_EQ(r.status, 200) << r.erro << r.corpo;
  EXPECT_EQ(r.corpo,
            R"({"no":[],"ligacao":[],"mensagem":"A consulta foi interrompida, pois excedeu o )"
            R"(tempo limite da requisição.","origem_destino":[]})");
  // Checked once, without waiting: the lock must already be free when the answer arrives.
  EXPECT_TRUE(travaLivre(s->ctx().gLock));
}

TEST_F(BuscaPesada, APathSearchStopsWhenItsClientLeaves) {
  // With an hour's deadline, only the client's leaving can end the search within the test.
  auto s = servidor(3600);
  const std::string corpo = pedidoDeCaminhos();
  // A raw socket is used because the HTTP helper waits for its answer, and this client has to
  // leave while the search is still running.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  destino.sin_port = htons(static_cast<uint16_t>(s->porta()));
  inet_pton(AF_INET, "127.0.0.1", &destino.sin_addr);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&destino), sizeof destino), 0);
  // Content-Length must match the body exactly, or the server would not have the complete request
  // it needs to start the search. The path is written in full here, "/vorsa/" included.
  const std::string pedido =
      "POST /vorsa/grafojson/caminhos/10/_ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/json\r\nContent-Length: " +
      std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
  // MSG_NOSIGNAL turns a closed connection into an error result instead of a signal that would end
  // the test process. The comparison also requires the whole request to go out in one call.
  ASSERT_EQ(::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(pedido.size()));
  console::Captura captura;
  // The search takes the lock, the client goes away, the lock comes free.
  ASSERT_TRUE(esperaQue([&] { return !travaLivre(s->ctx().gLock); }));
  ::close(fd);
  // Polled rather than checked once, because the server notices the closed connection some time
  // after `close` returns.
  EXPECT_TRUE(esperaQue([&] { return travaLivre(s->ctx().gLock); }));
}

TEST_F(BuscaPesada, ARemotePathSearchGivesWayToTheLocalUser) {
  auto s = servidor(3600);
  console::Captura captura;
  // Written by the thread and read only after `join`, so the two never touch it at the same time.
  RespostaHttp remota;
  std::thread remoto([&] {
    remota =
        s->post("grafojson/caminhos/10/_", pedidoDeCaminhos(), "application/json", "127.0.0.2");
  });
  // The search holds the lock; the local user's one-item request gets it
  // from the search, which stops at its next check.
  ASSERT_TRUE(esperaQue([&] { return !travaLivre(s->ctx().gLock); }));
  auto local = s->post("grafojson/cnpj/1/_", json{{"listaIds", {id(0)}}}.dump());
  EXPECT_EQ(local.status, 200) << local.erro;
  // An empty message means the local query ran to its end and was not itself interrupted.
  EXPECT_EQ(json::parse(local.corpo)["mensagem"], "");
  remoto.join();
  // The status tells this stop from the deadline's: giving way answers 503 and asks the client to
  // try again, where a passed deadline answers 200.
  EXPECT_EQ(remota.status, 503);
  EXPECT_EQ(remota.corpo, "Servidor ocupado com o usuário local: tente de novo em instantes.");
  EXPECT_TRUE(travaLivre(s->ctx().gLock));
}

}  // namespace
