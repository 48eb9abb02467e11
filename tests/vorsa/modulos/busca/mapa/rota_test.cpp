// The map route over HTTP, through the server's route table: the posted
// graph drawn inline as "mapa.html" without the database lock, the mobile
// rule, the refusals of a bad form, the rate limit and the base path; and
// the settings of the map's outside services.
#include "modulos/busca/mapa/rota.hpp"

#include <gtest/gtest.h>

#include "apoio/servidor_falso.hpp"
#include "apoio/servidor_rotas.hpp"
#include "config/console.hpp"
#include "mapa_teste.hpp"

namespace {

using busca::json;
using mapa_teste::dadosDaPagina;
using mapa_teste::dicMun;
using mapa_teste::empresa;

// One hit in the shape of the geocoder's answer: a JSON list with a single object whose
// coordinates are strings. The tests expect numbers on the page, "-10.5" in and -10.5 out, so the
// route has to convert them.
RespostaFalsa achaEm(const std::string& lat, const std::string& lon) {
  return mapa_teste::responde(200, "application/json",
                              R"([{"lat":")" + lat + R"(","lon":")" + lon + R"("}])");
}

// The route table over `ini`, the test's centroid table and a geocoder at
// `urlGeocode`.
struct Servidor : apoio::ServidorRotas {
  // The lambda captures both arguments by reference, so it may run only while the caller's strings
  // still live. The centroids and the map services are assigned here and not read from `ini`: a
  // test's ini text steers limits and base path, but not the geocoder's address.
  Servidor(const std::string& ini, const std::string& urlGeocode)
      : apoio::ServidorRotas([&](vorsa::Contexto& c) {
          c.definicoes = apoio::definicoesDe(ini);
          c.dicMun = dicMun();
          c.configMapa = mapa_teste::config(urlGeocode);
        }) {}

  // The graph posted as the page posts it: form field `data`.
  RespostaHttp mapa(const std::string& corpoForm, const std::string& userAgent = "") const {
    PedidoHttp p;
    p.metodo = "POST";
    // A relative path, so the request lands under whatever base path the test's ini sets; the test
    // of the base path relies on this.
    p.caminho = "mapa";
    p.corpo = corpoForm;
    p.cabecalhos = {"Content-Type: application/x-www-form-urlencoded"};
    // Without an agent this helper adds no header, which the tests use as the case of a desktop
    // browser.
    if (!userAgent.empty()) {
      p.cabecalhos.push_back("User-Agent: " + userAgent);
    }
    return pede(p);
  }
};

// Percent-encoding keeps an `&` or `+` inside the JSON from being read as form syntax; unencoded,
// the field would end at the first `&`.
std::string formulario(const json& grafo) { return "data=" + busca::codificaUrl(grafo.dump()); }

// Three nodes of which two can become markers: the companies carry an address, the person has just
// an id and a name. The tests expect two markers, so the person must be skipped without failing
// the request.
json grafoDeDuas() {
  return json{{"no",
               {empresa("11111111000111"), empresa("22222222000122", "SAO PAULO", "SP"),
                json{{"id", "PF_***123456**-JOSE"}, {"descricao", "JOSE"}}}},
              {"ligacao", json::array()},
              {"mensagem", ""}};
}

TEST(RotaMapa, AnswersTheMapInlineWhileTheDatabaseLockIsHeld) {
  ServidorFalso geo([](const PedidoFalso&) { return achaEm("-10.5", "-40.25"); });
  // The maximum equals the number of address nodes, so this graph is still geocoded, with one
  // request for each of the two.
  Servidor s("[ETC]\ngeocode_max = 2\n", geo.base());
  // A graph query holding the lock does not hold up the map.
  std::lock_guard<http::TravaBanco> trava(s.ctx().gLock);
  console::Captura captura;
  // The answer must come while this thread holds the lock; a route that took it would wait until
  // the end of the test.
  RespostaHttp r = s.mapa(formulario(grafoDeDuas()));
  ASSERT_EQ(r.status, 200) << r.corpo;
  EXPECT_EQ(r.cabecalhos["content-type"], "text/html");
  EXPECT_EQ(r.cabecalhos["content-disposition"], "inline; filename=\"mapa.html\"");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(r.corpo.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(geo.quantos(), 2u);  // two address nodes, geocode_max 2
  json d = dadosDaPagina(r.corpo);
  ASSERT_EQ(d["marcadores"].size(), 2u);
  // Markers keep the order of the posted nodes, so index 0 is the first company.
  const json& m = d["marcadores"][0];
  EXPECT_EQ(m["lat"], -10.5);
  EXPECT_EQ(m["lon"], -40.25);
  EXPECT_EQ(d["tooltips"], true);
  EXPECT_EQ(m["cnpj"], true);
  EXPECT_EQ(m["idMostrado"], "11111111000111");
  EXPECT_EQ(m["descricao"], "EMPRESA 11111111000111");
  EXPECT_EQ(m["logradouro"], "AVENIDA L2 601");
  EXPECT_EQ(m["complemento"], "");
  EXPECT_EQ(m["municipio"], "BRASILIA");
  EXPECT_EQ(m["uf"], "DF");
  EXPECT_EQ(m["comentario"], "");
  // The link is the base path, "grafico/1/" and the node's id with its "PJ_" prefix, which
  // `idMostrado` leaves out.
  EXPECT_EQ(m["grafo"], "/vorsa/grafico/1/PJ_11111111000111");
}

TEST(RotaMapa, AboveGeocodeMaxAndOnMobileBrowsers) {
  ServidorFalso geo([](const PedidoFalso&) { return achaEm("-10.5", "-40.25"); });
  Servidor s("[ETC]\ngeocode_max = 1\n", geo.base());
  // The agent says "Android" but not "Mobile", so the platform's name alone has to turn the
  // tooltips off.
  const std::string android =
      "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Safari/537.36";
  RespostaHttp r = s.mapa(formulario(grafoDeDuas()), android);
  ASSERT_EQ(r.status, 200) << r.corpo;
  // The maximum is not a quota: two address nodes against a limit of 1 give no request at all,
  // rather than one geocoded marker and one fallback. Both markers then stand at the centre of
  // their municipality and say so in `comentario`.
  EXPECT_EQ(geo.quantos(), 0u);
  json d = dadosDaPagina(r.corpo);
  ASSERT_EQ(d["marcadores"].size(), 2u);
  EXPECT_EQ(d["tooltips"], false);
  for (const json& m : d["marcadores"]) {
    EXPECT_EQ(m["comentario"], "Coordenadas do Município");
  }
  // The centroid table is keyed by state, slash and municipality, here for the second company.
  EXPECT_EQ(d["marcadores"][1]["lat"], dicMun().at("SP/SAO PAULO").latitude);
}

TEST(RotaMapa, ABadFormAnswers500WithAConsoleLine) {
  ServidorFalso geo([](const PedidoFalso&) { return achaEm("1", "2"); });
  Servidor s("", geo.base());
  struct Caso {
    std::string nome;
    std::string corpo;
    std::string linha;  // the console line, up to its end or a library's text
  };
  // The cases go from the form inwards: field missing, field not JSON, valid JSON followed by more
  // text, then JSON of the wrong shape. A list posted in place of the object gets the same message
  // as an object without `no`. The last case opens 600 lists inside the object and its list, 602
  // levels against the limit of 512.
  const std::vector<Caso> casos = {
      {"no field", "outro=1", "erro em mapa: campo data ausente\n"},
      {"not JSON", "data=nada", "erro em mapa: o campo data não é JSON\n"},
      {"not JSON after a value", "data=" + busca::codificaUrl(R"({"no":[]} x)"),
       "erro em mapa: o campo data não é JSON\n"},
      {"no list no", formulario({{"ligacao", json::array()}}),
       "erro em mapa: o gráfico não tem a lista no\n"},
      {"not an object", formulario(json::array({1})),
       "erro em mapa: o gráfico não tem a lista no\n"},
      {"no not a list", formulario({{"no", json::object()}}),
       "erro em mapa: a lista de nós não é uma lista\n"},
      {"nested too deep",
       "data=" +
           busca::codificaUrl(R"({"no":[)" + std::string(600, '[') + std::string(600, ']') + "]}"),
       "erro em mapa: JSON com mais de 512 níveis de aninhamento\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    console::Captura captura;
    RespostaHttp r = s.mapa(c.corpo);
    const std::string console = captura.saida();
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(console.substr(0, c.linha.size()), c.linha);
  }
  // The fake geocoder would have answered with usable coordinates, so a count of 0 after the loop
  // shows that each form was refused before any lookup.
  EXPECT_EQ(geo.quantos(), 0u);
}

// The handler is called directly, with no server between, because the deadline and the check for a
// departed client have to be set by hand on the request.
TEST(RotaMapa, AMapPastItsDeadlineOrWhoseClientLeftAnswers503) {
  http::Requisicao r;
  r.metodo = "POST";
  r.form.emplace("data", grafoDeDuas().dump());
  r.prazo = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  console::Captura captura;
  http::Resposta atrasada =
      busca::serve_mapa(r, 0, dicMun(), mapa_teste::config("http://127.0.0.1:9"));
  // The deadline is moved out of reach so that only the departed client can stop the second call;
  // left in the past, it could stop that call as well and hide the other cause.
  r.prazo = std::chrono::steady_clock::time_point::max();
  r.clienteSaiu = [] { return true; };
  http::Resposta semCliente =
      busca::serve_mapa(r, 0, dicMun(), mapa_teste::config("http://127.0.0.1:9"));
  const std::string console = captura.saida();
  // Both causes give the client the same answer; only the console lines, in the order of the two
  // calls, tell them apart.
  for (const http::Resposta* resposta : {&atrasada, &semCliente}) {
    EXPECT_EQ(resposta->status, 503);
    EXPECT_EQ(resposta->corpo, "O mapa não ficou pronto no tempo limite da requisição.");
  }
  EXPECT_EQ(console,
            "erro em mapa: mapa interrompido no tempo limite da requisição\n"
            "erro em mapa: mapa interrompido: o cliente saiu\n");
}

TEST(RotaMapa, AMillionEmptyNodesAreAnswered) {
  ServidorFalso geo([](const PedidoFalso&) { return achaEm("1", "2"); });
  Servidor s("", geo.base());
  // The first empty node is written here and the loop starts at 1, so it adds 999,999 more. The
  // JSON comes to about 3 MB before encoding, and none of its nodes has an address to show.
  std::string grafo = R"({"no":[{})";
  for (int i = 1; i < 1000000; ++i) {
    grafo += ",{}";
  }
  grafo += "]}";
  RespostaHttp r = s.mapa(formulario(json::parse(grafo)));
  EXPECT_EQ(r.status, 200) << r.erro;
  EXPECT_TRUE(dadosDaPagina(r.corpo)["marcadores"].empty());
  EXPECT_EQ(geo.quantos(), 0u);
}

TEST(RotaMapa, PostOnlyWithTheDefaultRateLimit) {
  ServidorFalso geo([](const PedidoFalso&) { return achaEm("1", "2"); });
  Servidor s("[ETC]\nlimiter_padrao = 2/minute\ngeocode_max = 0\n", geo.base());
  // The refused GET does not use up the limit: at 2 per minute both POSTs below still pass and the
  // third gets 429. Were the GET counted, the second POST would already fail.
  EXPECT_EQ(s.get("mapa").status, 405);
  // An empty list is a valid graph, unlike a missing one, and gives a page without markers.
  const std::string vazio = formulario({{"no", json::array()}});
  EXPECT_EQ(s.mapa(vazio).status, 200);
  EXPECT_EQ(s.mapa(vazio).status, 200);
  EXPECT_EQ(s.mapa(vazio).status, 429);
}

TEST(RotaMapa, UnderAnotherBasePathTheGraphLinksFollowIt) {
  ServidorFalso geo([](const PedidoFalso&) { return achaEm("1", "2"); });
  Servidor s("[LOGIN]\nsubdomain = /consulta/\n", geo.base());
  RespostaHttp r = s.mapa(formulario(grafoDeDuas()));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(dadosDaPagina(r.corpo)["marcadores"][0]["grafo"],
            "/consulta/grafico/1/PJ_11111111000111");
  // Sent with the free function and a full path, since the fixture's own helper would follow the
  // new base path. The 404 shows that the default path is not kept beside the configured one.
  PedidoHttp legado;
  legado.metodo = "POST";
  legado.caminho = "/vorsa/mapa";
  legado.corpo = formulario(grafoDeDuas());
  EXPECT_EQ(::pede(s.porta(), legado).status, 404);
}

TEST(RotaMapa, MobileBrowsersAreToldByTheirUserAgent) {
  struct Caso {
    std::optional<std::string> userAgent;  // nothing: no header
    bool movel;
  };
  // Android counts with or without the word "Mobile", as the second case shows. The lower-case
  // "mobile android" does not count, and neither does an empty or absent header.
  const std::vector<Caso> casos = {
      {"Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/120.0 Mobile Safari/537.36",
       true},
      {"Mozilla/5.0 (Linux; Android 13; SM-X200) AppleWebKit/537.36 Safari/537.36", true},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148",
       true},
      {"Opera/9.80 (J2ME/MIDP; Opera Mini/9.80 (S60; SymbOS; U; en) Presto/2.5.25", true},
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36", false},
      {"mobile android", false},
      {"", false},
      {std::nullopt, false},
  };
  for (const Caso& c : casos) {
    http::Requisicao req;
    if (c.userAgent) {
      req.cabecalhos["user-agent"] = *c.userAgent;
    }
    EXPECT_EQ(http::clienteMovel(req), c.movel) << c.userAgent.value_or("(none)");
  }
}

TEST(ConfigMapa, TheOutsideServicesComeFromEtcWithDefaults) {
  struct Caso {
    std::string etc;
    std::string tiles, mapaWeb, geocode;
  };
  const std::string osm(busca::kUrlTilesPadrao), google(busca::kUrlMapaWebPadrao),
      nominatim(busca::kUrlGeocodePadrao);
  // A key with an empty value, even one holding just a space, means the default, like a missing
  // key. Configured values come back unchanged, capitals and final slash included, while the key
  // itself is found in upper case too.
  const std::vector<Caso> casos = {
      {"", osm, google, nominatim},
      {"url_tiles =\nurl_mapa_web = \nurl_geocode =\n", osm, google, nominatim},
      {"url_tiles = http://127.0.0.1:8080/t/{z}/{x}/{y}.png\n"
       "url_mapa_web = https://mapa.exemplo\nURL_GEOCODE = HTTP://127.0.0.1:7070/\n",
       "http://127.0.0.1:8080/t/{z}/{x}/{y}.png", "https://mapa.exemplo", "HTTP://127.0.0.1:7070/"},
  };
  for (const Caso& c : casos) {
    vorsa_config::Ini ini;
    ini.leTexto("[ETC]\n" + c.etc, "vorsa.ini");
    busca::ConfigMapa m = busca::configMapaDoIni(ini);
    EXPECT_EQ(m.urlTiles, c.tiles) << c.etc;
    EXPECT_EQ(m.urlMapaWeb, c.mapaWeb) << c.etc;
    EXPECT_EQ(m.urlGeocode, c.geocode) << c.etc;
  }
}

TEST(ConfigMapa, AnAddressOfAnotherSchemeOrTilesWithoutPlaceholdersStopTheStart) {
  struct Caso {
    std::string etc;
    std::string erro;
  };
  // Each address breaks one rule: the file address has the three placeholders and fails on its
  // scheme, the last has a good scheme and lacks only {y}. The message names file, section, key
  // and the refused value, which leads whoever starts the server to the line to mend.
  const std::vector<Caso> casos = {
      {"url_mapa_web = javascript:alert(1)//\n",
       "vorsa.ini: [ETC] url_mapa_web: esperado um endereço http:// ou https://: "
       "'javascript:alert(1)//'"},
      {"url_geocode = 127.0.0.1:7070\n",
       "vorsa.ini: [ETC] url_geocode: esperado um endereço http:// ou https://: '127.0.0.1:7070'"},
      {"url_tiles = file:///tmp/{z}/{x}/{y}.png\n",
       "vorsa.ini: [ETC] url_tiles: esperado um endereço http:// ou https://: "
       "'file:///tmp/{z}/{x}/{y}.png'"},
      {"url_tiles = https://t.exemplo/{z}/{x}.png\n",
       "vorsa.ini: [ETC] url_tiles: falta {y} no endereço: 'https://t.exemplo/{z}/{x}.png'"},
  };
  for (const Caso& c : casos) {
    vorsa_config::Ini ini;
    ini.leTexto("[ETC]\n" + c.etc, "vorsa.ini");
    try {
      busca::configMapaDoIni(ini);
      // Reached only when nothing was thrown; without it an accepted bad address would pass the
      // test in silence.
      ADD_FAILURE() << "no error: " << c.etc;
    } catch (const vorsa_config::ErroIni& e) {
      EXPECT_EQ(e.what(), c.erro);
    }
  }
}

}  // namespace
