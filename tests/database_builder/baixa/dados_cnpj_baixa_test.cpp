#include "dados_cnpj_baixa.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstring>
#include <mutex>
#include <set>

#include "apoio.hpp"
#include "configura.hpp"

namespace fs = std::filesystem;

namespace {

// A stand-in for the public server deployment and the file server, on
// 127.0.0.1: the update-path document and the files of the month folder.
class Servidor {
 public:
  unsigned statusDocumento = 200;
  std::string documento;           // "{anoMes}" and "{base}" are replaced
  std::set<std::string> ausentes;  // file names answered with 404

  Servidor() {
    sockaddr_in e{};
    e.sin_family = AF_INET;
    e.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    d_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION, 0,
                          nullptr, nullptr, &Servidor::atende, this, MHD_OPTION_SOCK_ADDR, &e,
                          MHD_OPTION_END);
    porta_ = MHD_get_daemon_info(d_, MHD_DAEMON_INFO_BIND_PORT)->port;
  }
  ~Servidor() { MHD_stop_daemon(d_); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(porta_); }

  std::vector<std::string> pedidos() {
    std::lock_guard<std::mutex> l(m_);
    return pedidos_;
  }
  std::set<std::string> agentes() {
    std::lock_guard<std::mutex> l(m_);
    return agentes_;
  }

 private:
  static MHD_Result atende(void* cls, MHD_Connection* c, const char* url, const char*, const char*,
                           const char*, size_t*, void**) {
    auto* s = static_cast<Servidor*>(cls);
    std::string u = url;
    unsigned status = 200;
    std::string corpo;
    {
      std::lock_guard<std::mutex> l(s->m_);
      s->pedidos_.push_back(u);
      const char* ua = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "User-Agent");
      const char* ac = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Accept");
      if (u != "/demo/caminho_base_cnpj") {
        s->agentes_.insert(std::string(ua ? ua : "") + "|" + (ac ? ac : ""));
      }
    }
    if (u == "/demo/caminho_base_cnpj") {
      status = s->statusDocumento;
      corpo = s->documento;
      for (const char* k : {"{base}"}) {
        for (size_t p = corpo.find(k); p != std::string::npos; p = corpo.find(k)) {
          corpo.replace(p, std::strlen(k), s->base());
        }
      }
    } else {
      std::string nome = u.substr(u.rfind('/') + 1);
      if (s->ausentes.count(nome)) {
        status = 404;
        corpo = "não há";
      } else {
        corpo = "conteúdo de " + nome;
      }
    }
    MHD_Response* r =
        MHD_create_response_from_buffer(corpo.size(), corpo.data(), MHD_RESPMEM_MUST_COPY);
    MHD_Result ok = MHD_queue_response(c, status, r);
    MHD_destroy_response(r);
    return ok;
  }

  MHD_Daemon* d_ = nullptr;
  unsigned porta_ = 0;
  std::mutex m_;
  std::vector<std::string> pedidos_;
  std::set<std::string> agentes_;
};

class Parte01 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stand-in server is local: no proxy of the environment in between.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    define(false);
  }
  void TearDown() override { configura::define({}); }
  void define(bool teste) {
    configura::Configuracao c;
    c.pasta_cnpj = (pasta / "dados").string();
    c.pasta_zip = (pasta / "zip").string();
    c.btesteDownload = teste;
    configura::define(c);
  }
  dados_cnpj_baixa::Ambiente ambiente() {
    dados_cnpj_baixa::Ambiente a;
    a.siteVorsa = servidor.base();
    a.servidorArquivos = servidor.base();
    a.paginaDadosAbertos = "http://127.0.0.1:1/portal";
    a.abreNavegador = [this](const std::string& u) { abertos.push_back(u); };
    a.limiteSegundos = 20;
    return a;
  }
  int roda() {
    try {
      dados_cnpj_baixa::executa(ambiente());
    } catch (const saida::Parada& p) {
      return p.status;
    }
    return -1;
  }
  std::vector<std::string> zips() {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(pasta / "zip")) {
      r.push_back(e.path().filename().string());
    }
    std::sort(r.begin(), r.end());
    return r;
  }

  apoio::PastaTemporaria pasta;
  Servidor servidor;
  std::vector<std::string> abertos;
};

TEST_F(Parte01, DownloadsTheMonthFromTheDocumentSkippingFilesAlreadyThere) {
  servidor.documento =
      R"({"anoMes":"2026-05","urlBaseArquivosDoMes":"{base}/public.php/dav/files/ABC/2026-05/","urlPaginaDownloadMeses":"x"})";
  servidor.ausentes = {"Socios5.zip"};
  fs::create_directories(pasta / "zip");
  apoio::escreve(pasta / "zip" / "Empresas3.zip", "antigo");
  apoio::Gravador g({"n", "y"});
  ASSERT_EQ(roda(), -1);
  EXPECT_TRUE(g.mostrou("Não irá baixar Empresas3.zip"));
  EXPECT_TRUE(g.mostrou("anoMes mais recente: 2026-05"));
  EXPECT_TRUE(g.mostrou("A pasta " + (pasta / "zip").string() + " tem 36 arquivos."));
  std::vector<std::string> esperado = dados_cnpj_baixa::nomesArquivos(false);
  esperado.erase(std::find(esperado.begin(), esperado.end(), "Socios5.zip"));
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(zips(), esperado);
  EXPECT_EQ(apoio::le(pasta / "zip" / "Empresas3.zip"), "antigo");
  EXPECT_EQ(apoio::le(pasta / "zip" / "Cnaes.zip"), "conteúdo de Cnaes.zip");
  EXPECT_EQ(servidor.agentes(),
            (std::set<std::string>{"Mozilla/5.0 (Windows NT 10.0; Windows; x64) AppleWebKit/537.36 "
                                   "(KHTML, like Gecko) Chrome/103.0.5060.114 Safari/537.36|*/*"}));
  int pedidosDeArquivo = 0;
  for (const std::string& p : servidor.pedidos()) {
    pedidosDeArquivo += p.rfind("/public.php/dav/files/ABC/2026-05/", 0) == 0;
    EXPECT_NE(p, "/public.php/dav/files/ABC/2026-05/Empresas3.zip");
  }
  EXPECT_EQ(pedidosDeArquivo, 36);
  EXPECT_TRUE(abertos.empty());
}

TEST_F(Parte01, TestModeFetchesTheTenArchives) {
  define(true);
  servidor.documento = R"({"anoMes":"2026-05","urlBaseArquivosDoMes":"{base}/m/"})";
  apoio::Gravador g;
  ASSERT_EQ(roda(), -1);
  std::vector<std::string> esperado = {
      "Cnaes.zip",     "Empresas9.zip", "Estabelecimentos9.zip", "Motivos.zip", "Municipios.zip",
      "Naturezas.zip", "Paises.zip",    "Qualificacoes.zip",     "Simples.zip", "Socios9.zip"};
  EXPECT_EQ(zips(), esperado);
  EXPECT_TRUE(
      g.mostrou("MODO DE TESTE. Apenas alguns arquivos serão baixados para testar a rotina."));
}

TEST_F(Parte01, AFailedDiscoveryAsksForTheMonthPage) {
  struct Caso {
    unsigned status;
    std::string documento;
  };
  const Caso casos[] = {
      {200, R"({"anoMes":"","urlBaseArquivosDoMes":"{base}/m/"})"},
      {200, R"({"anoMes":"2026-05"})"},
      {200, "não é json"},
      {500, "falhou"},
  };
  for (const Caso& c : casos) {
    servidor.statusDocumento = c.status;
    servidor.documento = c.documento;
    abertos.clear();
    apoio::Gravador g({""});
    EXPECT_EQ(roda(), 0) << c.documento;
    EXPECT_EQ(g.perguntas,
              std::vector<std::string>{
                  "Cole a url da página do mês com os dados desejados e pressione Enter: "});
    EXPECT_EQ(abertos, std::vector<std::string>{"http://127.0.0.1:1/portal"});
    EXPECT_EQ(g.mostrou("Request failed with status code: 500"), c.status == 500);
  }
}

TEST_F(Parte01, TheMonthPageGivesTheFolder) {
  servidor.documento = "{}";
  apoio::Gravador g({servidor.base() + "/index.php/s/Xy12?dir=/2026-01"});
  define(true);
  ASSERT_EQ(roda(), -1);
  EXPECT_TRUE(
      g.mostrou("url para baixar: " + servidor.base() + "/public.php/dav/files/Xy12/2026-01/"));
  EXPECT_EQ(zips().size(), 10u);

  std::string mes;
  EXPECT_THROW(
      {
        try {
          dados_cnpj_baixa::pastaDoMes("http://s", "http://s/index.php/s/Xy12?dir=/2026-1", mes);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Não encontrou pasta de ano-mês");
          throw;
        }
      },
      std::runtime_error);
}

TEST_F(Parte01, ExistingFilesAreDeletedOnlyOnYes) {
  servidor.documento = R"({"anoMes":"2026-05","urlBaseArquivosDoMes":"{base}/m/"})";
  fs::create_directories(pasta / "dados");
  fs::create_directories(pasta / "zip");
  apoio::escreve(pasta / "dados" / "cnpj.db", "x");
  apoio::escreve(pasta / "dados" / "LEIAME", "sem ponto");
  apoio::escreve(pasta / "zip" / "Cnaes.zip", "x");
  {
    apoio::Gravador g({"n", "n"});
    EXPECT_EQ(roda(), 1);
    ASSERT_EQ(g.perguntas.size(), 2u);
    EXPECT_EQ(g.perguntas[0].rfind("Há arquivos nas pastas " + (pasta / "dados").string() + " e " +
                                       (pasta / "zip").string() + "?\n\nATENÇÃO: ",
                                   0),
              0u);
    EXPECT_TRUE(g.mostrou((pasta / "dados" / "cnpj.db").string()));
    EXPECT_FALSE(g.mostrou((pasta / "dados" / "LEIAME").string()));
    EXPECT_TRUE(fs::exists(pasta / "dados" / "cnpj.db"));
  }
  define(true);
  apoio::Gravador g({"Y"});
  ASSERT_EQ(roda(), -1);
  EXPECT_TRUE(g.mostrou("Apagando arquivo " + (pasta / "dados" / "cnpj.db").string()));
  EXPECT_FALSE(fs::exists(pasta / "dados" / "cnpj.db"));
  EXPECT_TRUE(fs::exists(pasta / "dados" / "LEIAME"));
  EXPECT_EQ(apoio::le(pasta / "zip" / "Cnaes.zip"), "conteúdo de Cnaes.zip");
}

}  // namespace
