// The export and action routes over HTTP.
#include "web/rotas_exporta.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "apoio/bases_teste_suite.hpp"
#include "apoio/cliente_http.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/servidor_rotas.hpp"
#include "config/console.hpp"
#include "http/aplicacao.hpp"
#include "http/servidor.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/exporta.hpp"
#include "sqlite_cnpj/leitor_xlsx.hpp"
#include "vorsa.hpp"
#include "web/acao.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The route table on a free port of 127.0.0.1, without rate limits.
struct Servidor : apoio::ServidorRotas {
  // Both lambdas capture by reference, so they serve only while the server is being built. An
  // empty `pastaAcao` skips `carrega`, which is how the export tests run without an action folder.
  // The action tests in turn keep the default `motor`, since they never export.
  explicit Servidor(bool bDemo = false, const vorsa_sqlite_cnpj::Motor& motor = {},
                    const fs::path& pastaAcao = {})
      : apoio::ServidorRotas([&](vorsa::Contexto& c) {
          c.definicoes.bDemo = bDemo;
          c.definicoes.limiter_padrao = "";
          c.definicoes.limiter_arquivos = "";
          c.motor = motor;
          if (!pastaAcao.empty()) {
            c.acao.carrega(pastaAcao);
          }
        }) {}
  RespostaHttp posta(const std::string& caminho, const std::string& corpo, const std::string& tipo,
                     const std::string& origem = "") const {
    return post(caminho, corpo, tipo, origem);
  }
};

const char* kUrlencoded = "application/x-www-form-urlencoded";

class RotaExporta : public bases_teste::TesteComBases<RotaExporta> {
 public:
  // The single CNPJ here is the one `grafo()` names after its "PJ_" prefix, so an exported
  // workbook finds exactly one company to fill in.
  static bases_teste::Bases bases() {
    bases_teste::Bases b;
    b.empresas = {bases_teste::empresa("11222333000181", "ALFA COMERCIO")};
    b.estabelecimentos = {bases_teste::estabelecimento("11222333000181")};
    return b;
  }

 protected:
  // A graph of a company and a person, the person's note of the given size.
  static json grafo(size_t tamanhoNota = 10) {
    // The link runs from person to company, and both its ends are listed in "no". The order of the
    // nodes matters: the person comes second, and the tests look for the note by that position.
    json g = json::parse(R"({"no": [
        {"id": "PJ_11222333000181", "descricao": "ALFA COMERCIO", "imagem": "icone-grafo-empresa.png", "posicao": {"x": 10, "y": 20}},
        {"id": "PF_***444777**-JOAO DA SILVA", "descricao": "JOAO DA SILVA", "imagem": "icone-grafo-masculino.png", "posicao": {"x": 30, "y": 40}}],
      "ligacao": [{"origem": "PF_***444777**-JOAO DA SILVA", "destino": "PJ_11222333000181",
                   "label": "Sócio", "tipoDescricao": "Sócio"}], "mensagem": ""})");
    g["no"][1]["nota"] = std::string(tamanhoNota, 'x');
    return g;
  }
};

// "attachment; filename=\"quelmor-YYYY-MM-DD_HHhMMm<ext>\"".
void confereAnexo(const RespostaHttp& r, const std::string& extensao) {
  // `at` throws when the header is missing, which fails the calling test. The ASSERTs below leave
  // only this function, so the caller still goes on to its own checks.
  const std::string& cd = r.cabecalhos.at("content-disposition");
  const std::string inicio = "attachment; filename=\"quelmor-";
  ASSERT_EQ(cd.rfind(inicio, 0), 0u) << cd;
  std::string data = cd.substr(inicio.size());
  // The date part has 17 characters, so for ".xlsx" the rest must be 17 + 5 + 1 = 23 long, the
  // last one being the closing quote. This has to hold before the fixed positions below are read.
  ASSERT_EQ(data.size(), std::string("2025-03-02_14h05m").size() + extensao.size() + 1) << cd;
  EXPECT_EQ(data.substr(data.size() - extensao.size() - 1), extensao + "\"");
  // The digits depend on the clock at the time of the request, so only separators are compared, at
  // their positions in "2025-03-02_14h05m".
  EXPECT_EQ(data[4], '-');
  EXPECT_EQ(data[10], '_');
  EXPECT_EQ(data[13], 'h');
  EXPECT_EQ(data[16], 'm');
}

TEST(NomeArquivoExportacao, DataEHoraLocais) {
  std::tm t{};
  // `tm` counts years from 1900 and months from zero, so month 2 is March and appears as "03" in
  // the name.
  t.tm_year = 2025 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 2;
  t.tm_hour = 14;
  t.tm_min = 5;
  // With 59 seconds the name must still say 14h05m: seconds are dropped, not rounded up to the
  // next minute.
  t.tm_sec = 59;
  // A negative value lets `mktime` work out daylight saving itself. As it also reads the fields as
  // local time, the expected name is the same in whatever time zone the test runs.
  t.tm_isdst = -1;
  auto quando = std::chrono::system_clock::from_time_t(std::mktime(&t));
  EXPECT_EQ(vorsa::nomeArquivoExportacao(quando, ".xlsx"), "quelmor-2025-03-02_14h05m.xlsx");
  EXPECT_EQ(vorsa::nomeArquivoExportacao(quando, ".anx"), "quelmor-2025-03-02_14h05m.anx");
}

TEST_F(RotaExporta, XlsxDeUmCampoUrlencodedGrande) {
  Servidor s(false, motor());
  // The note has 51,200 characters, more than a cell takes, so the check at the end sees the cut.
  json g = grafo(50 * 1024);
  auto r = s.posta("dadosemarquivo/xlsx", "data=" + codificaUrl(g.dump()), kUrlencoded);
  ASSERT_EQ(r.status, 200) << r.erro << r.corpo;
  EXPECT_EQ(r.cabecalhos.at("content-type"),
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  confereAnexo(r, ".xlsx");
  auto pasta = leitor_xlsx::le(r.corpo);
  // One header row plus the one company. In "identificadores" the same counting puts the person,
  // the second node, at row 2.
  EXPECT_EQ(pasta["Empresas"].linhas.size(), 2u);
  // The note arrives whole and is cut to what a cell holds.
  EXPECT_EQ(pasta["identificadores"].linhas.at(2).at(4),
            std::string(vorsa_sqlite_cnpj::kMaximoCaracteresCelula, 'x'));
}

TEST_F(RotaExporta, XlsxDeUmCampoMultipart) {
  Servidor s(false, motor());
  const std::string limite = "----limiteDoTeste";
  // The blank line ends the part's headers. The line break before the closing delimiter belongs to
  // the delimiter, so the field's value ends with the JSON's last brace. Each delimiter is "--"
  // plus the boundary, and the last one has "--" after it too.
  std::string corpo = "--" + limite + "\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\n" +
                      grafo().dump() + "\r\n--" + limite + "--\r\n";
  auto r = s.posta("dadosemarquivo/xlsx", corpo, "multipart/form-data; boundary=" + limite);
  ASSERT_EQ(r.status, 200) << r.erro << r.corpo;
  confereAnexo(r, ".xlsx");
  EXPECT_EQ(leitor_xlsx::le(r.corpo)["ligacoes"].linhas.size(), 2u);
}

TEST_F(RotaExporta, AnxComoAnexoBinario) {
  Servidor s(false, motor());
  auto r = s.posta("dadosemarquivo/anx", "data=" + codificaUrl(grafo().dump()), kUrlencoded);
  ASSERT_EQ(r.status, 200) << r.erro << r.corpo;
  EXPECT_EQ(r.cabecalhos.at("content-type"), "application/octet-stream");
  confereAnexo(r, ".anx");
  // `rfind` with position 0 can match only at the start, so this is a prefix test: nothing may
  // come before "<Chart".
  EXPECT_EQ(r.corpo.rfind("<Chart", 0), 0u) << r.corpo.substr(0, 80);
}

TEST_F(RotaExporta, ModoDemonstracaoRecusaAntesDeTudo) {
  Servidor s(true, motor());
  // "pdf" is not an export format and the body has no `data` field. Outside demonstration mode
  // either would give a 500, so the 401 shows that the mode is checked before both.
  for (const char* formato : {"xlsx", "anx", "pdf"}) {
    auto r = s.posta(std::string("dadosemarquivo/") + formato, "sem campo", kUrlencoded);
    EXPECT_EQ(r.status, 401) << formato;
    EXPECT_EQ(r.corpo, R"({"mensagem":"Opção não disponível na versão DEMO."})") << formato;
  }
}

TEST_F(RotaExporta, FalhasRespondem500ComLinhaNoConsole) {
  struct Caso {
    std::string caminho;
    std::string corpo;
    std::string linha;  // console line, "" for none
  };
  const std::string dados = "data=" + codificaUrl(grafo().dump());
  // An unknown format fails silently, the others print a line. "%7Bsem" decodes to "{sem", which
  // is broken JSON. Its expected line stops after the prefix because the rest is the parser's own
  // text.
  const std::vector<Caso> casos = {
      {"dadosemarquivo/pdf", dados, ""},
      {"dadosemarquivo/xlsx", "outro=1", "erro em dadosemarquivo: campo data ausente\n"},
      {"dadosemarquivo/xlsx", "data=%7Bsem", "erro em dadosemarquivo: "},
      {"dadosemarquivo/xlsx", "data=" + codificaUrl(R"({"no":[],"ligacao":[]})"),
       "erro em dadosemarquivo: situação não prevista, grupo e listaIds vazios na função "
       "criaTabelasTmpParaCamadas\n"},
  };
  Servidor s(false, motor());
  for (const auto& c : casos) {
    // A new capture per case keeps one case's console output from being compared with the next
    // one's line.
    console::Captura captura;
    auto r = s.posta(c.caminho, c.corpo, kUrlencoded);
    std::string saida = captura.saida();
    EXPECT_EQ(r.status, 500) << c.caminho << " " << c.corpo;
    if (c.linha.empty()) {
      EXPECT_EQ(saida, "") << c.caminho;
    } else {
      EXPECT_EQ(saida.rfind(c.linha, 0), 0u) << saida;
    }
  }
}

// An export stopped by the request's deadline or by its client leaving
// answers 503 with its message and one console line, for either format.
TEST_F(RotaExporta, PrazoVencidoOuClienteAusenteResponde503) {
  struct Caso {
    std::string formato;
    bool clienteSaiu;
    std::string linha;
  };
  // The workbook export reports one message for both causes, while the "anx" export has a
  // different line for each.
  const std::string xlsx =
      std::string("erro em dadosemarquivo: ") + vorsa_sqlite_cnpj::kMensagemInterrompida + "\n";
  const Caso casos[] = {
      {"xlsx", false, xlsx},
      {"xlsx", true, xlsx},
      {"anx", false,
       "erro na exportacao i2:  exportação interrompida no tempo limite da requisição\n"},
      {"anx", true, "erro na exportacao i2:  exportação interrompida: o cliente saiu\n"},
  };
  for (const Caso& c : casos) {
    // The handler is called directly, without a server, so that each case can set exactly one
    // reason to stop.
    http::Requisicao req;
    req.metodo = "POST";
    req.parametros["formato"] = c.formato;
    req.form.emplace("data", grafo().dump());
    if (c.clienteSaiu) {
      req.clienteSaiu = [] { return true; };
    } else {
      // A deadline of "now" has already passed by the time the export first looks at it.
      req.prazo = std::chrono::steady_clock::now();
    }
    console::Captura captura;
    http::Resposta r = vorsa::serve_dadosEmArquivo(req, motor());
    EXPECT_EQ(r.status, 503) << c.formato << c.clienteSaiu;
    EXPECT_EQ(r.corpo, vorsa::kMensagemExportacaoInterrompida) << c.formato << c.clienteSaiu;
    // The whole output is compared, so a second console line would fail the case.
    EXPECT_EQ(captura.saida(), c.linha) << c.formato << c.clienteSaiu;
  }
}

// A workbook that needs far longer than the request's deadline (twenty
// thousand companies, 38 rows each on one sheet) ends at the deadline with
// the 503 and lets go of the lock.
TEST_F(RotaExporta, ExportacaoAlemDoPrazoResponde503ELiberaATrava) {
  // The base class is used directly because the time limit is set on the `Aplicacao`, through a
  // second callback that `Servidor` does not offer.
  apoio::ServidorRotas s(
      [&](vorsa::Contexto& c) {
        c.definicoes.limiter_padrao = "";
        c.definicoes.limiter_arquivos = "";
        c.motor = motor();
      },
      [](http::Aplicacao& app) { app.defineTempoLimite(std::chrono::milliseconds(250)); });
  json g = {{"no", json::array()}, {"ligacao", json::array()}};
  // The ids run from PJ_10000000000000 to PJ_10000000019999, each with the 14 digits of a CNPJ. At
  // 38 rows each that makes 760,000 rows.
  for (int i = 0; i < 20000; ++i) {
    g["no"].push_back({{"id", "PJ_" + std::to_string(10000000000000 + i)}});
  }
  console::Captura captura;
  auto r = s.post("dadosemarquivo/xlsx", "data=" + codificaUrl(g.dump()), kUrlencoded);
  EXPECT_EQ(r.status, 503) << r.erro;
  EXPECT_EQ(r.corpo, vorsa::kMensagemExportacaoInterrompida);
  // A deadline of "now" means no waiting, so a lock still held fails here. A successful try takes
  // the lock, hence the `unlock` that follows.
  ASSERT_TRUE(s.ctx().gLock.tentaAte(std::chrono::steady_clock::now()));
  s.ctx().gLock.unlock();
}

// ------------------------------------------------------------ the action

RespostaHttp acao(const Servidor& s, const std::string& nome, const std::string& origem = "",
                  const std::string& cabecalhoOrigem = "") {
  PedidoHttp p;
  p.metodo = "POST";
  p.caminho = "/vorsa/envia_json/" + nome;
  // The two nodes are what the test plugin counts in its answer, "qualquer: 2 nós".
  p.corpo = R"({"no":[{"id":"PJ_1"},{"id":"PJ_2"}],"ligacao":[]})";
  p.cabecalhos = {"Content-Type: application/json"};
  if (!cabecalhoOrigem.empty()) {
    p.cabecalhos.push_back("Origin: " + cabecalhoOrigem);
  }
  p.origem = origem;
  // This free function takes a port and the full path with "/vorsa/", whereas `posta` is given
  // paths without that prefix.
  return ::pede(s.porta(), p);
}

const std::string kSemAcao = R"({"mensagem":"Servidor não foi configurada para esta ação"})";
const std::string kSoLocal = R"({"mensagem":"Opção apenas disponível para usuário local"})";

TEST(RotaAcao, SemPluginRecusaAAcao) {
  apoio::PastaTemporaria vazia;
  // The folder exists but is empty, so `carrega` does run and finds nothing to load.
  Servidor s(false, {}, vazia.caminho());
  EXPECT_FALSE(s.ctx().acao.carregada());
  EXPECT_EQ(acao(s, "qualquer").corpo, kSemAcao);
  // With no plugin either, the remote caller still gets the local-only text: where the caller is
  // comes before whether an action exists.
  EXPECT_EQ(acao(s, "qualquer", "127.0.0.2").corpo, kSoLocal);
}

TEST(RotaAcao, PluginRespondeEmMensagem) {
  apoio::PastaTemporaria pasta;
  // The copy must be made before the server is built, because the constructor is what loads the
  // folder, and it must have this file name.
  fs::copy_file(VORSA_ACAO_TESTE, pasta.caminho() / "vorsa_acao.so");
  Servidor s(false, {}, pasta.caminho());
  ASSERT_TRUE(s.ctx().acao.carregada());
  struct Caso {
    std::string nome;
    std::string origem;
    std::string cabecalhoOrigem;
    std::string esperado;
  };
  // A plugin that fails or returns something invalid gets the same text as having no plugin. The
  // last case connects from the local machine but names another site in its Origin header, and is
  // refused as not local. All of these answers have status 200.
  const std::vector<Caso> casos = {
      {"qualquer", "", "", R"({"retorno":"ok","mensagem":"qualquer: 2 nós"})"},
      {"falha", "", "", kSemAcao},
      {"invalido", "", "", kSemAcao},
      {"qualquer", "127.0.0.2", "", kSoLocal},
      {"qualquer", "", "http://exemplo.com", kSoLocal},
  };
  for (const auto& c : casos) {
    auto r = acao(s, c.nome, c.origem, c.cabecalhoOrigem);
    EXPECT_EQ(r.status, 200) << c.nome;
    EXPECT_EQ(r.corpo, c.esperado) << c.nome << " " << c.origem << " " << c.cabecalhoOrigem;
  }
}

}  // namespace
