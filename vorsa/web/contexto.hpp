#pragma once
// What start-up builds once and hands to every route: the configuration, the
// values read for the handlers, the engine's settings and code tables, the
// map's centroid table and services, the page templates, the action plug-in,
// the web search module and the database lock. All of it is fixed after
// start except the one-shot start inputs, which the first page takes.
#include <filesystem>
#include <functional>
#include <memory>

#include "config/vorsa_config.hpp"
#include "http/modelos.hpp"
#include "http/trava.hpp"
#include "modulos/busca/mapa/mapa.hpp"
#include "modulos/busca/vorsa_busca.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "web/acao.hpp"
#include "web/arquivos_usuario.hpp"
#include "web/definicoes.hpp"

namespace vorsa {

struct Contexto {
  // Templates from `pastaPrograma`/templates.
  explicit Contexto(const std::filesystem::path& pastaPrograma)
      : modelos((pastaPrograma / "templates").string()) {}
  Contexto(const Contexto&) = delete;
  Contexto& operator=(const Contexto&) = delete;

  vorsa_config::Configuracao configuracao;  // vorsa.ini (+ -k), options, referencia_bd
  Definicoes definicoes;
  vorsa_sqlite_cnpj::Motor motor;  // engine settings and code tables (gdic)
  busca::TabelaMunicipios dicMun;  // the map's centroid table
  busca::ConfigMapa configMapa;    // the map's outside services ([ETC] url_*)
  http::Modelos modelos;
  Acao acao;
  // The web search module, loaded at start (null: the search route answers
  // its failure message).
  std::unique_ptr<busca::VorsaBusca> vorsa_google;
  http::TravaBanco gLock{gAppServerLock};
  vorsa_config::EntradasIniciais entradasIniciais;
  std::filesystem::path pastaImagens = "static/imagem";  // the page's icons
  // Opens a user file with the desktop's application (tests put a stand-in).
  std::function<bool(const std::filesystem::path&)> abreArquivo = arquivos::abreComAplicativoPadrao;
};

}  // namespace vorsa
