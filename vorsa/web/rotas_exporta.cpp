/*
 * Turns a posted graph into a file to download, or hands it to a named action. An export reads the
 * graph from a form field, lets the engine for the chosen format build the whole file in memory
 * and answers it under a time-stamped name. Interrupted exports become 503 and other standard
 * exceptions 500, with the cause printed on the console only. An action takes the graph from the
 * JSON body instead, and its exceptions are not caught here.
 */
#include "web/rotas_exporta.hpp"

#include <ctime>

#include "config/console.hpp"
#include "http/corpo.hpp"
#include "modulos/i2/vorsa_i2.hpp"
#include "sqlite_cnpj/exporta.hpp"
#include "web/rota_grafo.hpp"

namespace vorsa {

namespace {

constexpr const char* kTipoXlsx =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

http::Resposta erro500() { return http::Resposta::texto("", 500); }

http::Resposta interrompida() {
  return http::Resposta::texto(kMensagemExportacaoInterrompida, 503, "text/plain; charset=utf-8");
}

http::Resposta exporta(const http::Requisicao& req, const vorsa_sqlite_cnpj::Motor& motor) {
  const std::string formato = req.parametro("formato");
  auto data = req.campo("data");
  // A missing field and unreadable JSON both leave lido empty; data still tells them apart for the
  // console line.
  std::optional<http::json> lido = data ? http::leJson(req, *data) : std::nullopt;
  if (!lido) {
    console::linha(std::string("erro em dadosemarquivo: ") +
                   (data ? "JSON inválido" : "campo data ausente"));
    return erro500();
  }
  // Taken before the export runs, so the file name carries the time at which the work began.
  const auto agora = std::chrono::system_clock::now();
  if (formato == "xlsx") {
    try {
      std::string bytes =
          vorsa_sqlite_cnpj::dadosParaExportar(motor, *lido, prazoDaRequisicao(req));
      return http::Resposta::anexo(std::move(bytes), nomeArquivoExportacao(agora, ".xlsx"),
                                   kTipoXlsx);
    } catch (const vorsa_sqlite_cnpj::ConsultaInterrompida& e) {
      // The interruption has its own handler ahead of the general one, so that it answers 503 and
      // not 500.
      console::linha(std::string("erro em dadosemarquivo: ") + e.what());
      return interrompida();
    } catch (const std::exception& e) {
      console::linha(std::string("erro em dadosemarquivo: ") + e.what());
      return erro500();
    }
  }
  if (formato == "anx") {
    try {
      // The document is moved into the converter, so lido must not be read after this call. The
      // deadline is built from the same request in the converter's own type.
      std::string texto = i2::jsonParai2(std::move(*lido), i2::Prazo{req.prazo, req.clienteSaiu});
      return http::Resposta::anexo(std::move(texto), nomeArquivoExportacao(agora, ".anx"),
                                   "application/octet-stream");
    } catch (const i2::ExportacaoInterrompida& e) {
      console::linha(std::string("erro na exportacao i2:  ") + e.what());
      return interrompida();
    } catch (const std::exception& e) {
      console::linha(std::string("erro na exportacao i2:  ") + e.what());
      return erro500();
    }
  }
  return erro500();
}

}  // namespace

std::string nomeArquivoExportacao(std::chrono::system_clock::time_point quando,
                                  const std::string& extensao) {
  std::time_t t = std::chrono::system_clock::to_time_t(quando);
  std::tm local{};
  // localtime_r fills the caller's struct, whereas localtime shares one buffer between threads.
  localtime_r(&t, &local);
  char buf[64];
  // The pattern gives 17 characters, as in "2024-03-05_14h07m", well within the buffer. Two
  // exports in the same minute get the same name.
  std::strftime(buf, sizeof buf, "%Y-%m-%d_%Hh%Mm", &local);
  return std::string("quelmor-") + buf + extensao;
}

http::Resposta serve_dadosEmArquivo(const http::Requisicao& req,
                                    const vorsa_sqlite_cnpj::Motor& motor) {
  return exporta(req, motor);
}

http::Resposta serve_envia_json_acao(const http::Requisicao& req, const Acao& acao) {
  const http::json* grafo = req.corpoJson();
  if (!grafo) {
    return http::Resposta::texto("", 400);
  }
  const std::string nome = req.parametro("acao");
  std::optional<http::json> valor = acao.chama(nome, *grafo);
  // An empty result means that no action answered to the name; it is reported as a message, not as
  // an error status.
  if (!valor) {
    return http::Resposta::comJson({{"mensagem", "Servidor não foi configurada para esta ação"}});
  }
  return http::Resposta::comJson({{"retorno", "ok"}, {"mensagem", *valor}});
}

}  // namespace vorsa
