// Markers of the address map: when the geocoder is asked, what it is asked,
// how its failures fall back to the municipality's centre, and how equal
// positions are nudged apart.
#include "modulos/busca/mapa/mapa.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "apoio/espera.hpp"
#include "apoio/servidor_falso.hpp"
#include "config/console.hpp"
#include "mapa_teste.hpp"

namespace {

using busca::json;
using busca::Marcador;
using mapa_teste::config;
using mapa_teste::dadosDaPagina;
using mapa_teste::dicMun;
using mapa_teste::empresa;
using mapa_teste::nosComEndereco;
using mapa_teste::responde;

// A geocoder that finds every address at one point.
RespostaFalsa achaEm(const std::string& lat, const std::string& lon) {
  // The coordinates are spliced in as JSON strings, the form in which the map has to read them:
  // achaEm("-10.5", "-40.25") gives "lat":"-10.5", and the marker must stand at the number -10.5.
  return responde(
      200, "application/json",
      R"([{"place_id":1,"lat":")" + lat + R"(","lon":")" + lon + R"(","display_name":"X"}])");
}

// The limit counts nodes with an address, not all nodes. nosComEndereco(15) builds 30 nodes, 15
// companies and 15 persons, and with the limit 15 the companies are still looked up. One more
// company makes 16, and then not a single request goes out: the map does not look up the first 15
// and stop.
TEST(LimiteDoGeocoding, UpToTheLimitEveryAddressIsGeocodedAboveItNone) {
  struct Caso {
    size_t enderecos;
    size_t pedidos;
    std::string comentario;
  };
  for (const Caso& c : {Caso{15, 15, ""}, Caso{16, 0, "Coordenadas do Município"}}) {
    ServidorFalso geo([](const PedidoFalso&) { return achaEm("-10.5", "-40.25"); });
    auto m = busca::marcadoresMapa(nosComEndereco(c.enderecos), 15, dicMun(), config(geo.base()));
    SCOPED_TRACE(c.enderecos);
    EXPECT_EQ(geo.quantos(), c.pedidos);
    ASSERT_EQ(m.size(), c.enderecos);  // the persons between them have no address
    for (const Marcador& x : m) {
      EXPECT_EQ(x.comentario, c.comentario);
    }
    if (c.pedidos) {
      // Only the first marker is compared with the geocoder's point. All the answers fall on one
      // place, so the later markers have been nudged away from it.
      EXPECT_EQ(m[0].posicao, (busca::Coordenadas{-10.5, -40.25}));
    } else {
      // With the lookups skipped, the position comes from the table under the key "DF/BRASILIA",
      // built from the node's state and municipality. Again only the first marker holds the exact
      // centre.
      EXPECT_EQ(m[0].posicao, dicMun().at("DF/BRASILIA"));
      EXPECT_EQ(
          dadosDaPagina(busca::paginaMapa(m, true, config("")))["marcadores"][0]["comentario"],
          "Coordenadas do Município");
    }
  }
}

// Having the key is enough: a null country (PE_A) and an empty street (ID_B) count as addresses
// just as PJ_E's real one does. PF_C has no address key and "PJ_D" is a bare string instead of an
// object, so neither counts, and neither may break the map.
TEST(LimiteDoGeocoding, AnyAddressKeyMakesAnAddressNodeWhateverItsValue) {
  ServidorFalso geo([](const PedidoFalso&) { return responde(200, "application/json", "[]"); });
  json nos = json::array({json{{"id", "PE_A"}, {"pais", nullptr}},
                          json{{"id", "ID_B"}, {"logradouro", ""}},
                          json{{"id", "PF_C"}, {"descricao", "SEM ENDERECO"}}, json("PJ_D"),
                          json{{"id", "PJ_E"}, {"uf", "DF"}, {"municipio", "BRASILIA"}}});
  // Three address nodes: with the limit 2 none is looked up, with 3 all are.
  busca::marcadoresMapa(nos, 2, dicMun(), config(geo.base()));
  // Three address nodes against the limit 2: the whole map goes without lookups.
  EXPECT_EQ(geo.quantos(), 0u);
  auto m = busca::marcadoresMapa(nos, 3, dicMun(), config(geo.base()));
  // The server counts over both calls. The first left the count at 0, so these three requests all
  // belong to the second.
  EXPECT_EQ(geo.quantos(), 3u);
  ASSERT_EQ(m.size(), 1u);  // only PJ_E has a municipality of the table
  EXPECT_EQ(m[0].comentario, "Erro no geocoding. Coordenadas do Município");
}

// One node for each outcome: Brasília is missed but is in the table, São Paulo is found, and
// XX/NENHURES is both missed and absent from the table. The last gets no marker, and the two that
// remain keep the order of their nodes.
TEST(Centroide, ANodeTheGeocoderMissesStandsAtItsMunicipalityOrIsLeftOut) {
  ServidorFalso geo([](const PedidoFalso& p) {
    // The answer is chosen by the city asked for, so the test does not depend on the order of the
    // requests. at() needs "city" in the query, which holds for the Brazilian addresses used here.
    if (p.consulta.at("city") == "SAO PAULO") {
      return achaEm("-23.5", "-46.6");
    }
    return responde(200, "application/json", "[]");
  });
  std::vector<std::chrono::milliseconds> pausas;
  json nos = json::array({empresa("11111111000111"), empresa("22222222000122", "SAO PAULO", "SP"),
                          empresa("33333333000133", "NENHURES", "XX")});
  auto m = busca::marcadoresMapa(nos, 10, dicMun(), config(geo.base(), &pausas));
  // The town missing from the table is asked for as well: the table is only a fallback and does
  // not filter what is looked up.
  EXPECT_EQ(geo.quantos(), 3u);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].posicao, dicMun().at("DF/BRASILIA"));
  EXPECT_EQ(m[0].comentario, "Erro no geocoding. Coordenadas do Município");
  EXPECT_EQ(dadosDaPagina(busca::paginaMapa(m, true, config("")))["marcadores"][0]["comentario"],
            "Erro no geocoding. Coordenadas do Município");
  EXPECT_EQ(m[1].posicao, (busca::Coordenadas{-23.5, -46.6}));
  EXPECT_EQ(m[1].comentario, "");
  // One pause of one second, after the one place found.
  EXPECT_EQ(pausas, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000)});
}

TEST(Centroide, EmptyListsAndNodesWithoutAddressGiveNoMarkers) {
  ServidorFalso geo([](const PedidoFalso&) { return achaEm("1", "2"); });
  EXPECT_TRUE(busca::marcadoresMapa(json::array(), 10, dicMun(), config(geo.base())).empty());
  json semEndereco = json::array({json{{"id", "PF_X"}, {"descricao", "X"}}});
  EXPECT_TRUE(busca::marcadoresMapa(semEndereco, 10, dicMun(), config(geo.base())).empty());
  EXPECT_EQ(geo.quantos(), 0u);
  // An empty object is not taken for an empty list: anything but an array here is an error of the
  // caller and throws.
  EXPECT_THROW(busca::marcadoresMapa(json::object(), 10, dicMun(), config(geo.base())),
               busca::ErroMapa);
}

// Three nodes at one point: the second and third are scaled by 1 + d, d
// growing by the step (added in double precision, as the map adds it).
TEST(Afastamento, EqualPositionsAreScaledApartByTheirStep) {
  // With `limite` 0 the three address nodes exceed the limit, so those cases make no request and
  // can leave `geocoder` at its default.
  struct Caso {
    std::string nome;
    int limite;             // 10: geocoded, 0: centroids only
    std::string municipio;  // SP/CAMPINAS stands on (0, 0)
    RespostaFalsa geocoder;
    std::vector<busca::Coordenadas> esperadas;
  };
  const double lat = -15.7795, lon = -47.9297;
  // The step depends on how the point was obtained: 0.00001 for geocoded points and 0.00002 for
  // centroids. For the latitude -15.7795 the second geocoded marker stands at -15.7795 * 1.00001 =
  // -15.779657795, and the second centroid at -15.7795 * 1.00002 = -15.77981559.
  const double g1 = 0.00001, g2 = 0.00001 + 0.00001;
  const double c1 = 0.00002, c2 = 0.00002 + 0.00002;
  const std::vector<Caso> casos = {
      {"one centroid",
       0,
       "BRASILIA",
       {},
       {{lat, lon}, {lat * (1 + c1), lon * (1 + c1)}, {lat * (1 + c2), lon * (1 + c2)}}},
      {"one geocoded point",
       10,
       "BRASILIA",
       achaEm("-15.7795", "-47.9297"),
       {{lat, lon}, {lat * (1 + g1), lon * (1 + g1)}, {lat * (1 + g2), lon * (1 + g2)}}},
      // The product cannot move (0, 0): the nudge is added.
      {"geocoded (0, 0)", 10, "CAMPINAS", achaEm("0", "0"), {{0, 0}, {g1, g1}, {g2, g2}}},
      {"centroid (0, 0)", 0, "CAMPINAS", {}, {{0, 0}, {c1, c1}, {c2, c2}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // A fresh server for each case; its handler refers to `c`, which outlives it within this turn
    // of the loop.
    ServidorFalso geo([&](const PedidoFalso&) { return c.geocoder; });
    json nos = json::array();
    for (const char* cnpj : {"11111111000111", "22222222000122", "33333333000133"}) {
      // The state has to go with the town, because the table is keyed by both: "SP/CAMPINAS" or
      // "DF/BRASILIA". A wrong pair would find no centroid and the node would be dropped.
      nos.push_back(empresa(cnpj, c.municipio, c.municipio == "CAMPINAS" ? "SP" : "DF"));
    }
    auto m = busca::marcadoresMapa(nos, c.limite, dicMun(), config(geo.base()));
    ASSERT_EQ(m.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(m[i].posicao, c.esperadas[i]) << i;
    }
  }
}

// Centroids and geocoded points share one record of taken positions. The first node gets "[]" and
// stands on the centroid; the second is geocoded onto that same point and moves by one step; the
// third is geocoded there too, finds both places taken and moves by two.
TEST(Afastamento, APositionTakenByAnotherKindOfPointIsSkippedToo) {
  // Brasília's centroid, then a node geocoded onto that very point and one
  // geocoded onto its first nudge.
  const double lat = -15.7795, lon = -47.9297;
  // The steps are those of geocoded points, 0.00001, although the marker already on the spot is a
  // centroid: the step belongs to the marker being moved.
  const double d1 = 0.00001, d2 = 0.00001 + 0.00001;
  std::vector<std::string> respostas = {"[]", R"([{"lat":"-15.7795","lon":"-47.9297"}])",
                                        R"([{"lat":"-15.7795","lon":"-47.9297"}])"};
  // The answers are dealt out in order of arrival, so the expected positions rest on the nodes
  // being looked up in the order of the list. The mutex guards this counter, which the server's
  // handler advances, and at() would throw on a fourth request.
  size_t i = 0;
  std::mutex m_;
  ServidorFalso geo([&](const PedidoFalso&) {
    std::lock_guard<std::mutex> l(m_);
    return responde(200, "application/json", respostas.at(i++));
  });
  json nos = json::array(
      {empresa("11111111000111"), empresa("22222222000122"), empresa("33333333000133")});
  auto m = busca::marcadoresMapa(nos, 10, dicMun(), config(geo.base()));
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].posicao, (busca::Coordenadas{lat, lon}));
  EXPECT_EQ(m[1].posicao, (busca::Coordenadas{lat * (1 + d1), lon * (1 + d1)}));
  EXPECT_EQ(m[2].posicao, (busca::Coordenadas{lat * (1 + d2), lon * (1 + d2)}));
}

// Of the 3000 nodes, 1000 stand at Campinas and 2000 at Brasília, so the last Brasília marker has
// a nudge of about 1999 * 0.00002 = 0.03998. The size matters: any shortcut that remembers the
// last nudge of a point must give the same positions as trying every step from zero.
TEST(Afastamento, ManyMarkersAtOnePointTakeTheNudgesInTurn) {
  // Centroids of one town, with a second town's between them: each marker of
  // a point takes the next nudge of that point, as stepping from zero would.
  const double lat = -15.7795, lon = -47.9297;
  json nos = json::array();
  for (int i = 0; i < 3000; ++i) {
    // The base number makes each CNPJ 14 digits long and different from the others, so every node
    // has its own id.
    nos.push_back(empresa(std::to_string(10000000000000 + i), i % 3 ? "BRASILIA" : "CAMPINAS",
                          i % 3 ? "DF" : "SP"));
  }
  // The limit 0 rules out lookups for these nodes, so the geocoder address given here is never
  // contacted.
  auto m = busca::marcadoresMapa(nos, 0, dicMun(), config("http://127.0.0.1:9"));
  ASSERT_EQ(m.size(), 3000u);
  // The nudge is built up by repeated addition, as in the map. Computing k * 0.00002 instead can
  // round differently in the last bits, and the comparison below could then fail.
  double d = 0;
  for (size_t i = 0; i < m.size(); ++i) {
    // Campinas markers do not advance Brasília's nudge. Node 1 gets d = 0, node 2 gets 0.00002,
    // node 3 is skipped here, and node 4 gets 0.00004.
    if (i % 3 == 0) {
      continue;
    }
    EXPECT_EQ(m[i].posicao, (busca::Coordenadas{lat * (1 + d), lon * (1 + d)})) << i;
    d += 0.00002;
  }
}

TEST(PrazoDoMapa, APassedDeadlineOrAClientGoneStopsTheMap) {
  // Empty objects have no address, so they lead to no lookup and no marker. What must notice the
  // deadline is therefore the walk over the nodes itself.
  json muitos = json::array();
  for (int i = 0; i < 5000; ++i) {
    muitos.push_back(json::object());
  }
  const json poucos = json::array({empresa("11111111000111")});
  const auto passou = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  // The cases hold pointers, which spares copying 5000 nodes into each; both lists must therefore
  // outlive `casos`. A PrazoMapa pairs the moment to stop with a question that returns true once
  // the client has gone, and nullptr means that nobody asks.
  struct Caso {
    std::string nome;
    const json* nos;
    busca::PrazoMapa prazo;
  };
  const Caso casos[] = {
      {"many nodes, deadline passed", &muitos, {passou, nullptr}},
      {"many nodes, client gone",
       &muitos,
       {std::chrono::steady_clock::time_point::max(), [] { return true; }}},
      {"one node, deadline passed", &poucos, {passou, nullptr}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_THROW(busca::geraMapa(*c.nos, 0, true, dicMun(), config("http://127.0.0.1:9"), c.prazo),
                 busca::MapaInterrompido);
  }
  // The control: the same 5000 nodes pass when no deadline is given, so the exceptions above come
  // from the deadline and not from the nodes.
  EXPECT_NO_THROW(busca::geraMapa(muitos, 0, true, dicMun(), config("http://127.0.0.1:9")));
}

// The pause after a place found holds a handler thread: it ends at the
// request's deadline and as soon as the client leaves, however long it is.
TEST(PrazoDoMapa, ThePauseAfterAPlaceEndsAtTheDeadlineOrWhenTheClientLeaves) {
  ServidorFalso geo([](const PedidoFalso&) { return achaEm("-15.79", "-47.88"); });
  busca::ConfigMapa cfg = config(geo.base());
  // config() installs a function that records the pause and returns at once; clearing it makes
  // geocode really wait.
  cfg.dorme = nullptr;  // the real pause
  // An hour is far beyond the one minute the test allows below, so a pause that ignored the
  // deadline or the client could not pass by luck.
  cfg.pausaGeocode = std::chrono::hours(1);
  // Atomic because the test thread sets it while the thread running geocode reads it.
  std::atomic<bool> saiu{false};
  struct Caso {
    std::string nome;
    busca::PrazoMapa prazo;
  };
  const Caso casos[] = {
      {"deadline", {std::chrono::steady_clock::now() + std::chrono::milliseconds(200), nullptr}},
      // The client leaves once the geocoder has answered, so during the pause.
      {"client gone", {std::chrono::steady_clock::time_point::max(), [&] { return saiu.load(); }}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // One server serves both cases and its list of requests keeps growing, so the arrival of this
    // case's request is seen as growth over the earlier count.
    const std::size_t antes = geo.pedidos().size();
    // geocode blocks during its pause, so it runs on a thread of its own while this one watches
    // the server and times the result.
    std::future<std::optional<json>> lugar = std::async(std::launch::async, [&] {
      return busca::geocode(empresa("11111111000111"), cfg, std::nullopt, c.prazo);
    });
    ASSERT_TRUE(apoio::esperaQue([&] { return geo.pedidos().size() > antes; }));
    saiu = true;
    ASSERT_EQ(lugar.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    // Cutting the pause short does not discard the answer: the place had already been found and is
    // still returned.
    EXPECT_TRUE(lugar.get());
  }
}

// What the geocoder is asked, as the request address.
TEST(ConsultaGeocode, TheQueryFollowsTheNodesAddress) {
  struct Caso {
    std::string nome;
    json no;
    std::string consulta;  // between "/search?" and "&format=json"
    bool impressa;         // the request address printed on the console
  };
  const std::vector<Caso> casos = {
      {"Brazilian",
       {{"logradouro", "RUA A 10"}, {"municipio", "SAO PAULO"}, {"uf", "SP"}},
       "country=Brasil&state=SP&city=SAO%20PAULO&street=RUA%20A%2010",
       false},
      {"S/N becomes a blank",
       {{"logradouro", "RUA B S/N QD 3/4"}, {"municipio", "BRASILIA"}, {"uf", "DF"}},
       "country=Brasil&state=DF&city=BRASILIA&street=RUA%20B%20%20%20QD%203/4",
       false},
      {"UTF-8 bytes encoded",
       {{"logradouro", "PRAÇA SÉ & CIA #1"}, {"municipio", "SÃO JOSÉ"}, {"uf", "SC"}},
       "country=Brasil&state=SC&city=S%C3%83O%20JOS%C3%89&street=PRA%C3%87A%20S%C3%89%20%26%20CIA%"
       "20%231",
       false},
      {"absent fields are empty",
       {{"pais", "Brasil"}},
       "country=Brasil&state=&city=&street=",
       false},
      {"foreign country cut at the parenthesis",
       {{"logradouro", "GANGNAM 1"},
        {"municipio", "SEUL"},
        {"uf", "EX"},
        {"pais", "COREIA DO SUL (REPUBLICA DA)"}},
       "country=COREIA%20DO%20SUL%20&city=SEUL",
       true},
      {"foreign country cut at the comma",
       {{"municipio", "NASSAU"}, {"uf", "EX"}, {"pais", "BAHAMAS, ILHAS"}},
       "country=BAHAMAS&city=NASSAU",
       true},
      {"city inside the country's name",
       {{"municipio", "MONACO"}, {"uf", "EX"}, {"pais", "MONACO"}},
       "country=MONACO",
       true},
      {"foreign without city",
       {{"municipio", ""}, {"uf", "EX"}, {"pais", "ANGOLA"}},
       "country=ANGOLA",
       true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::vector<std::string> urls;
    // The base ends in a slash here, and the addresses expected below still hold a single one
    // before "search".
    busca::ConfigMapa cfg = config("https://geo.exemplo/");
    // Replacing the transport keeps the test off the network and shows the exact address before
    // any server decodes it. It also shows that each request carries the time limit set in
    // config().
    cfg.buscaHttp = [&](const busca::PedidoWeb& p) {
      urls.push_back(p.url);
      EXPECT_EQ(p.limite, std::chrono::milliseconds(2000));
      busca::RespostaWeb r;
      r.ok = true;
      r.status = 200;
      // An empty list means that nothing was found, which prints nothing. Whatever the console
      // holds afterwards is therefore the request address printed for foreign nodes.
      r.corpo = "[]";
      return r;
    };
    console::Captura captura;
    EXPECT_FALSE(busca::geocode(c.no, cfg));
    std::string console = captura.saida();
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], "https://geo.exemplo/search?" + c.consulta + "&format=json");
    // The printed address stops before "&format=json", unlike the one that is requested.
    EXPECT_EQ(console, c.impressa ? "https://geo.exemplo/search?" + c.consulta + "\n" : "");
  }
}

// Of several places the first is taken, with all its fields, "display_name" included. The charset
// after the content type must not keep the answer from being read as JSON.
TEST(ConsultaGeocode, AFoundPlaceIsReturnedWholeAfterThePause) {
  ServidorFalso geo([](const PedidoFalso&) {
    return responde(200, "application/json; charset=utf-8",
                    R"([{"lat":"-15.79","lon":"-47.88","display_name":"Esplanada"},)"
                    R"({"lat":"1","lon":"2"}])");
  });
  std::vector<std::chrono::milliseconds> pausas;
  auto lugar = busca::geocode(empresa("11111111000111"), config(geo.base(), &pausas));
  ASSERT_TRUE(lugar);
  EXPECT_EQ(*lugar, json::parse(R"({"lat":"-15.79","lon":"-47.88","display_name":"Esplanada"})"));
  // The pause is counted once for the lookup, not once for each place in the answer.
  EXPECT_EQ(pausas, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000)});
  auto pedidos = geo.pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].caminho, "/search");
  EXPECT_EQ(pedidos[0].consulta.at("format"), "json");
  // The server hands over the decoded query: the blanks travelled as %20 and are blanks again
  // here.
  EXPECT_EQ(pedidos[0].consulta.at("street"), "AVENIDA L2 601");
  EXPECT_EQ(pedidos[0].cabecalhos.at("User-Agent"), "quelmor-vorsa");
}

// An answer that does not declare its length, so the size limit can only be applied while the body
// is being read.
RespostaFalsa semTamanho(std::string corpo) {
  RespostaFalsa r = responde(200, "application/json", std::move(corpo));
  r.semTamanho = true;
  return r;
}

// Every failure of the geocoder: a console line, no pause, and the node at
// its municipality's centre with the error comment.
TEST(FalhaDoGeocoder, AFailedOrForeignAnswerFallsBackToTheCentroid) {
  struct Caso {
    std::string nome;
    RespostaFalsa resposta;
    std::string linha;  // the console line, "" for none
  };
  // Valid JSON nested 100 levels deep: it has to be refused for its depth, above 32 levels, and
  // not as a syntax error.
  std::string profundo = std::string(100, '[') + std::string(100, ']');
  // The empty list and the empty object are the two quiet cases: they mean that no place was
  // found, so no console line is written. In the size cases 5 << 20 blanks and two brackets make
  // 5242882 bytes, above the limit of 4194304. That is refused by the declared length when there
  // is one, and otherwise by the bytes received.
  const std::vector<Caso> casos = {
      {"empty list", responde(200, "application/json", "[]"), ""},
      {"empty object", responde(200, "application/json", "{}"), ""},
      {"server error", responde(503, "text/html", "<html>ocupado</html>"), "status 503"},
      {"not JSON", responde(200, "text/html; charset=utf-8", "<html>oi</html>"),
       "resposta não é JSON (text/html; charset=utf-8)"},
      {"an error object", responde(200, "application/json", R"({"error":"Unable to geocode"})"),
       "resposta não é uma lista de lugares"},
      {"a list of numbers", responde(200, "application/json", "[1, 2]"),
       "resposta não é uma lista de lugares"},
      {"a place without numbers",
       responde(200, "application/json", R"([{"lat":"norte","lon":"1"}])"),
       "lugar sem lat e lon numéricos"},
      {"a place without lon", responde(200, "application/json", R"([{"lat":"1"}])"),
       "lugar sem lat e lon numéricos"},
      {"nested too deep", responde(200, "application/json", profundo),
       "resposta JSON aninhada além de 32 níveis"},
      {"too large", responde(200, "application/json", "[" + std::string(5 << 20, ' ') + "]"),
       "tamanho declarado 5242882 acima do limite de 4194304 bytes"},
      {"too large without a length", semTamanho("[" + std::string(5 << 20, ' ') + "]"),
       "resposta maior que 4194304 bytes"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ServidorFalso geo([&](const PedidoFalso&) { return c.resposta; });
    std::vector<std::chrono::milliseconds> pausas;
    console::Captura captura;
    auto m = busca::marcadoresMapa(json::array({empresa("11111111000111")}), 10, dicMun(),
                                   config(geo.base(), &pausas));
    std::string console = captura.saida();
    EXPECT_EQ(console, c.linha.empty() ? "" : "exception em geocode: " + c.linha + "\n");
    // The pause follows only a place that was found; a failed lookup goes on to the next node at
    // once.
    EXPECT_TRUE(pausas.empty());
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].posicao, dicMun().at("DF/BRASILIA"));
    EXPECT_EQ(m[0].comentario, "Erro no geocoding. Coordenadas do Município");
  }
}

// A server that holds its answer back and a port where no server is expected must both end in an
// empty result and a console line, not in an exception to the caller.
TEST(FalhaDoGeocoder, NoAnswerInTimeOrNoServerIsAFailureToo) {
  ServidorFalso lento([](const PedidoFalso&) {
    RespostaFalsa r = achaEm("1", "2");
    r.retida = true;
    return r;
  });
  busca::ConfigMapa cfg = config(lento.base());
  cfg.tempoLimiteGeocode = std::chrono::milliseconds(200);
  for (const std::string& url : {lento.base(), std::string("http://127.0.0.1:1")}) {
    SCOPED_TRACE(url);
    cfg.urlGeocode = url;
    console::Captura captura;
    EXPECT_FALSE(busca::geocode(empresa("11111111000111"), cfg));
    std::string console = captura.saida();
    // rfind from position 0 tests for a prefix. Only that is compared, because the rest of the
    // text differs between the two failures; the exact text for the timeout is checked below.
    EXPECT_EQ(console.rfind("exception em geocode: ", 0), 0u) << console;
  }
  console::Captura captura;
  cfg.urlGeocode = lento.base();
  EXPECT_FALSE(busca::geocode(empresa("11111111000111"), cfg));
  EXPECT_EQ(captura.saida(), "exception em geocode: tempo esgotado após 200 ms\n");
}

// A slow geocoder cannot hold a map for long: once the map's time for
// lookups has passed, the nodes left stand at their municipality's centre,
// and every lookup is bounded by the time that remains.
TEST(FalhaDoGeocoder, TheMapsTimeForLookupsBoundsThemAll) {
  ServidorFalso geo([](const PedidoFalso&) { return achaEm("-10", "-40"); });
  auto relogio = std::chrono::steady_clock::time_point{};
  busca::ConfigMapa cfg = config(geo.base());
  cfg.prazoGeocoding = std::chrono::seconds(50);
  // The map reads its time from this hand-driven clock, so 50 seconds of lookups pass without any
  // waiting.
  cfg.agora = [&] { return relogio; };
  std::vector<std::chrono::milliseconds> limites;
  cfg.buscaHttp = [&](const busca::PedidoWeb& p) {
    limites.push_back(p.limite);
    relogio += std::chrono::seconds(20);  // each lookup takes 20 s
    return busca::obtem(p);
  };
  console::Captura captura;
  auto m = busca::marcadoresMapa(nosComEndereco(4), 15, dicMun(), cfg);
  // Taken before the second run below, so that the text compared at the end holds the message of
  // the first run alone.
  const std::string console = captura.saida();
  // 50 s: two lookups of 20 s, a third within the 10 s left, none after.
  EXPECT_EQ(limites, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000),
                                                             std::chrono::milliseconds(2000),
                                                             std::chrono::milliseconds(2000)}));
  // With a limit of 30 s for each lookup the time left begins to count: lookups start at 0, 20 and
  // 40 s with 50, 30 and 10 s left, and each gets the smaller of the two values, so 30, 30 and 10.
  // At 60 s the fourth is not tried. In the first run 2 s was the smaller value every time.
  cfg.tempoLimiteGeocode = std::chrono::seconds(30);
  relogio = {};
  limites.clear();
  busca::marcadoresMapa(nosComEndereco(4), 15, dicMun(), cfg);
  EXPECT_EQ(limites,
            (std::vector<std::chrono::milliseconds>{
                std::chrono::seconds(30), std::chrono::seconds(30), std::chrono::seconds(10)}));
  ASSERT_EQ(m.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // These are the markers of the first run: three found by the geocoder, and the fourth, whose
    // turn came after the deadline, at its municipality's centre.
    EXPECT_EQ(m[i].comentario, i < 3 ? "" : "Erro no geocoding. Coordenadas do Município") << i;
  }
  EXPECT_EQ(m[3].posicao, dicMun().at("DF/BRASILIA"));
  EXPECT_EQ(console,
            "mapa: prazo do geocoding esgotado; os demais endereços ficam no centro do "
            "município\n");
}

}  // namespace
