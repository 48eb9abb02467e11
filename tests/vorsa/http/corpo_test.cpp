// Reading JSON from requests: the nesting cap, one value and nothing after
// it, the memory budget that decoding draws on, and the texts that an id
// may hold; and reading forms.
#include "http/corpo.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/orcamento.hpp"

namespace {

using http::json;
using http::Requisicao;
using Relogio = std::chrono::steady_clock;
constexpr std::size_t kMiB = std::size_t{1} << 20;

std::string aninhado(std::size_t niveis, char abre = '[', char fecha = ']') {
  return std::string(niveis, abre) + std::string(niveis, fecha);
}

// The answer of a refused text, or 0 and the value read.
struct Lido {
  int status = 0;
  std::string texto;
  std::optional<json> valor;
};

Lido le(const Requisicao& req, const std::string& texto) {
  Lido r;
  try {
    r.valor = http::leJson(req, texto);
  } catch (const http::CorpoRecusado& e) {
    r.status = e.resposta().status;
    r.texto = e.resposta().corpo;
  }
  return r;
}

TEST(LeituraJson, NestingIsCappedBeforeAnythingIsDecoded) {
  const std::string recusa = "JSON com mais de 512 níveis de aninhamento";
  struct Caso {
    std::string texto;
    int status;
  };
  auto misto = [](int pares) {
    std::string t;
    for (int i = 0; i < pares; ++i) {
      t += "[{\"a\":";
    }
    t += "1";
    for (int i = 0; i < pares; ++i) {
      t += "}]";
    }
    return t;
  };
  const Caso casos[] = {
      {aninhado(512), 0},
      {aninhado(513), 400},
      {aninhado(200000), 400},
      {misto(256), 0},
      {misto(257), 400},
      // Brackets inside texts, escaped quotes included, are no nesting.
      {"[\"" + std::string(600, '[') + "\\\"" + std::string(600, '{') + "\"]", 0},
      // Unbalanced closings do not hide later openings.
      {"]]]]" + aninhado(513), 400},
  };
  Requisicao req;
  for (const Caso& c : casos) {
    Lido r = le(req, c.texto);
    EXPECT_EQ(r.status, c.status) << c.texto.substr(0, 40);
    if (c.status == 0) {
      EXPECT_TRUE(r.valor.has_value()) << c.texto.substr(0, 40);
    } else {
      EXPECT_EQ(r.texto, recusa);
    }
  }
}

TEST(LeituraJson, ExactlyOneValueAndNoNulByte) {
  struct Caso {
    std::string texto;
    bool aceito;
  };
  using namespace std::string_literals;
  const Caso casos[] = {
      {R"({"listaIds":["X"]})", true},
      {"{\"listaIds\":[\"X\"]}\0garbage"s, false},
      {"{\"listaIds\":[\"X\0\"]}"s, false},
      {"\0"s, false},
      {R"({"listaIds":["X"]} x)", false},
      {R"({"listaIds":["X"]}{})", false},
      {" [1] \n", true},
      {"", false},
      {R"(["\u0000"])", true},  // an escaped NUL is a text's own business
      {"[\"\xff\"]", false},
  };
  Requisicao req;
  for (const Caso& c : casos) {
    Lido r = le(req, c.texto);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.valor.has_value(), c.aceito) << c.texto;
  }
}

TEST(LeituraJson, TheBodyIsDecodedOnceAndKept) {
  Requisicao req;
  req.corpo = R"({"a":[1,2,3]})";
  Requisicao antes = req;
  const json* primeiro = req.corpoJson();
  ASSERT_NE(primeiro, nullptr);
  EXPECT_EQ((*primeiro)["a"].size(), 3u);
  EXPECT_EQ(req.corpoJson(), primeiro);
  Requisicao depois = req;
  EXPECT_EQ(depois.corpoJson(), primeiro);  // copies share the decoded body
  EXPECT_NE(antes.corpoJson(), primeiro);   // a copy made before decodes its own
  Requisicao ruim;
  ruim.corpo = "{";
  EXPECT_EQ(ruim.corpoJson(), nullptr);
  EXPECT_EQ(ruim.corpoJson(), nullptr);
}

TEST(LeituraJson, DecodingDrawsOnTheMemoryBudgetOfTheRequest) {
  http::Orcamento orcamento(4 * kMiB);
  {
    Requisicao req;
    req.orcamentoJson = &orcamento;
    req.corpo = R"({"listaIds":["PJ_11222333000181"]})";
    ASSERT_NE(req.corpoJson(), nullptr);
    const std::size_t custo =
        http::custoDecodificacao(req.corpo.size(), json_limitado::mede(req.corpo));
    EXPECT_EQ(orcamento.emUso(), custo);
    Requisicao copia = req;  // copies share what was reserved
    EXPECT_EQ(copia.corpoJson(), req.corpoJson());
    EXPECT_EQ(orcamento.emUso(), custo);
  }
  EXPECT_EQ(orcamento.emUso(), 0u);

  // Many small values cost far more than their bytes: more than the whole
  // budget is refused at once.
  Requisicao req;
  req.orcamentoJson = &orcamento;
  std::string muitos = "[";
  for (int i = 0; i < 30000; ++i) {
    muitos += "[],";
  }
  muitos += "0]";
  Lido r = le(req, muitos);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.texto, "O conteúdo enviado é grande demais para este servidor.");
  EXPECT_EQ(orcamento.emUso(), 0u);

  // While other requests hold the budget, a request waits until its
  // deadline, then is refused with 503; or at once when its client left.
  http::Orcamento::Reserva outro = orcamento.espera(orcamento.total(), Relogio::time_point::max());
  req.prazo = Relogio::now() + std::chrono::milliseconds(200);
  r = le(req, "[1]");
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.texto, "Servidor ocupado: tente de novo em instantes.");
  req.prazo = Relogio::time_point::max();
  req.clienteSaiu = [] { return true; };
  EXPECT_EQ(le(req, "[1]").status, 503);

  // It gets its share as soon as the others give theirs back. The budget is
  // given back only once the reader waits for it: it asks whether its client
  // left after a wait that found no room. A minute bounds its wait.
  std::mutex m;
  std::condition_variable cv;
  bool esperando = false;
  req.clienteSaiu = [&] {
    {
      std::lock_guard<std::mutex> l(m);
      esperando = true;
    }
    cv.notify_all();
    return false;
  };
  req.prazo = Relogio::now() + std::chrono::minutes(1);
  auto leitor = std::async(std::launch::async, [&] { return le(req, "[1]"); });
  {
    std::unique_lock<std::mutex> l(m);
    EXPECT_TRUE(cv.wait_for(l, std::chrono::minutes(1), [&] { return esperando; }));
  }
  outro.libera();
  r = leitor.get();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.valor, json::array({1}));
}

TEST(Formulario, StopsAtTheDeadlineOrWhenTheClientLeaves) {
  Requisicao modelo;
  modelo.cabecalhos["content-type"] = "multipart/form-data; boundary=b";
  modelo.corpo = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--b--";
  Requisicao req = modelo;
  http::leFormulario(req);
  EXPECT_EQ(req.campo("a"), "1");
  struct Caso {
    Relogio::time_point prazo;
    std::function<bool()> saiu;
  };
  const Caso casos[] = {{Relogio::now() - std::chrono::seconds(1), nullptr},
                        {Relogio::time_point::max(), [] { return true; }}};
  for (const Caso& c : casos) {
    Requisicao r = modelo;
    r.prazo = c.prazo;
    r.clienteSaiu = c.saiu;
    try {
      http::leFormulario(r);
      ADD_FAILURE() << "lido";
    } catch (const http::CorpoRecusado& e) {
      EXPECT_EQ(e.resposta().status, 503);
    }
    EXPECT_TRUE(r.form.empty());
    EXPECT_EQ(r.corpo, modelo.corpo);
  }
}

// A form's fields are decoded from the body, which then goes: a large field
// is held once while its route runs. A body of another kind stays.
TEST(Formulario, FieldsAreDecodedAndTheRawBodyGoes) {
  struct Caso {
    std::string tipo;
    std::string corpo;
    std::multimap<std::string, std::string> form;
    std::size_t arquivos;
    bool corpoFica;
  };
  const std::string grande(3 * kMiB, 'x');
  const Caso casos[] = {
      {"application/x-www-form-urlencoded",
       "a=1&&b=%C3%A9+x&c&d=%zz&=v&data=" + grande + "&",
       {{"a", "1"}, {"b", "é x"}, {"c", ""}, {"d", "%zz"}, {"", "v"}, {"data", grande}},
       0,
       false},
      {"Application/X-WWW-Form-Urlencoded; charset=utf-8", "a=%41", {{"a", "A"}}, 0, false},
      {"multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
       "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.txt\"\r\n\r\nconteudo"
       "\r\n--b--",
       {{"a", "1"}},
       1,
       false},
      {"application/json", "{\"a\":1}", {}, 0, true},
      {"", "a=1", {}, 0, true},
  };
  for (const Caso& c : casos) {
    Requisicao req;
    req.cabecalhos["content-type"] = c.tipo;
    req.corpo = c.corpo;
    http::leFormulario(req);
    EXPECT_EQ(req.form, c.form) << c.tipo;
    EXPECT_EQ(req.arquivos.size(), c.arquivos) << c.tipo;
    EXPECT_EQ(req.corpo, c.corpoFica ? c.corpo : std::string()) << c.tipo;
    if (!c.corpoFica) {
      EXPECT_EQ(req.corpo.capacity(), std::string().capacity()) << c.tipo;
    }
  }
}

TEST(TextoAceito, Utf8WithoutNul) {
  using namespace std::string_literals;
  struct Caso {
    std::string texto;
    bool aceito;
  };
  const Caso casos[] = {
      {"PJ_11222333000181", true},
      {"PF_***444777**-JOÃO DA SILVA", true},
      {"EM_ação@exemplo.com.br 😀", true},
      {"", true},
      {"PJ_\xff", false},
      {"PJ_\0x"s, false},
      {"\xc3", false},              // cut short
      {"\xc0\xaf", false},          // overlong "/"
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xe2\x82", false},          // cut short
      {"a\x80"
       "b",
       false},  // a lone continuation byte
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(http::textoAceito(c.texto), c.aceito) << c.texto;
  }
}

TEST(Orcamento, ReservesGrowsAndGivesBack) {
  http::Orcamento o(100);
  http::Orcamento::Reserva a = o.vazia();
  EXPECT_TRUE(a.cresce(60));
  EXPECT_TRUE(a.cresce(40));  // never shrinks
  EXPECT_EQ(a.bytes(), 60u);
  http::Orcamento::Reserva b = o.vazia();
  EXPECT_FALSE(b.cresce(41));
  EXPECT_TRUE(b.cresce(40));
  EXPECT_EQ(o.emUso(), 100u);
  EXPECT_EQ(o.espera(101, Relogio::time_point::max()).bytes(), 0u);  // beyond the whole budget
  a.libera();
  EXPECT_EQ(o.emUso(), 40u);
  http::Orcamento::Reserva c = std::move(b);
  EXPECT_EQ(o.emUso(), 40u);
  {
    http::Orcamento::Reserva d = o.espera(60, Relogio::time_point::max());
    EXPECT_EQ(d.bytes(), 60u);
  }
  EXPECT_EQ(o.emUso(), 40u);
}

// The most that `endereco` can reserve of `o` now, taken and kept in
// `reservas`.
std::size_t tomaOQueCabe(http::Orcamento& o, const std::string& endereco,
                         std::vector<http::Orcamento::Reserva>& reservas) {
  for (std::size_t n = o.total(); n > 0; --n) {
    if (o.cabeAgora(n, endereco)) {
      reservas.push_back(o.espera(n, Relogio::time_point::max(), nullptr, endereco));
      return reservas.back().bytes();
    }
  }
  return 0;
}

// Two other addresses take all they can, one after the other, and the
// local user then what is left: the local reserve is there for every
// setting, a per-address part of 0 (no cap of its own) included.
TEST(Orcamento, TheLocalReserveHoldsForEverySharing) {
  struct Caso {
    http::Partilha partilha;
    std::size_t maximoOutro;  // maximoDe of an address other than the local user's
    std::size_t primeiro;     // what the first other address takes
    std::size_t segundo;      // what the second then takes
    std::size_t local;        // what the local user then takes
  };
  const Caso casos[] = {
      {{0, 0}, 100, 100, 0, 0},  // unshared
      {{50, 25}, 50, 50, 25, 25}, {{0, 25}, 75, 75, 0, 25},   {{0, 1}, 99, 99, 0, 1},
      {{50, 0}, 50, 50, 50, 0},   {{200, 0}, 100, 100, 0, 0}, {{1000, 10}, 90, 90, 0, 10},
      {{30, 100}, 0, 0, 0, 100},  {{0, 150}, 0, 0, 0, 100},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.partilha.porEndereco) + "/" +
                 std::to_string(c.partilha.reservaLocal));
    http::Orcamento o(100, c.partilha);
    EXPECT_EQ(o.maximoDe("10.0.0.1"), c.maximoOutro);
    EXPECT_EQ(o.maximoDe(std::string(http::kEnderecoLocal)), 100u);
    std::vector<http::Orcamento::Reserva> reservas;
    EXPECT_EQ(tomaOQueCabe(o, "10.0.0.1", reservas), c.primeiro);
    EXPECT_EQ(tomaOQueCabe(o, "10.0.0.2", reservas), c.segundo);
    EXPECT_EQ(tomaOQueCabe(o, std::string(http::kEnderecoLocal), reservas), c.local);
    reservas.clear();
    EXPECT_EQ(o.emUso(), 0u);
  }
}

TEST(Orcamento, AReservationOutlivesItsBudget) {
  http::Orcamento::Reserva r;
  {
    http::Orcamento o(10);
    r = o.espera(5, Relogio::time_point::max());
  }
  EXPECT_EQ(r.bytes(), 5u);
  r.libera();
  EXPECT_EQ(r.bytes(), 0u);
}

}  // namespace
