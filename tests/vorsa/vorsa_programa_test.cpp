// The program vorsa itself: start-up messages, exit statuses and serving.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "apoio/bases_teste.hpp"
#include "apoio/cliente_http.hpp"
#include "apoio/espera.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "comum/sqlite_db.hpp"

namespace {

const std::string kPrograma = std::string(VORSA_BINARY_DIR) + "/vorsa/vorsa";

std::string le(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Starts the program in `pasta` with stdin from /dev/null and stdout/stderr
// into files of the folder; returns its pid. With `pastaSumida`, it starts
// in that subfolder of `pasta`, removed once the program is in it.
pid_t inicia(const apoio::PastaTemporaria& pasta, const std::vector<std::string>& args,
             const std::string& pastaSumida = "") {
  std::vector<std::string> todos = {kPrograma};
  todos.insert(todos.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : todos) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  std::string saida = pasta / "saida.txt";
  std::string erro = pasta / "erro.txt";
  std::string dir = pasta.caminho().string();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) {
      _exit(120);
    }
    if (!pastaSumida.empty() &&
        (chdir(pastaSumida.c_str()) != 0 || rmdir((dir + "/" + pastaSumida).c_str()) != 0)) {
      _exit(120);
    }
    int nulo = open("/dev/null", O_RDONLY);
    int o = open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(erro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(nulo, 0);
    dup2(o, 1);
    dup2(e, 2);
    execv(kPrograma.c_str(), argv.data());
    _exit(121);
  }
  return pid;
}

int espera(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Execucao {
  int codigo;
  std::string saida;
  std::string erro;
};

Execucao roda(const apoio::PastaTemporaria& pasta, const std::vector<std::string>& args) {
  int codigo = espera(inicia(pasta, args));
  return {codigo, le(pasta / "saida.txt"), le(pasta / "erro.txt")};
}

unsigned portaLivre() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  unsigned p = ntohs(a.sin_port);
  close(s);
  return p;
}

// Waits (a minute at most) until the program has printed its address line
// and answers "/vorsa/caminho_base_cnpj" on the port, the answer in
// `resposta`; false when it stopped instead.
bool esperaAtender(const apoio::PastaTemporaria& pasta, pid_t pid, unsigned porta,
                   RespostaHttp& resposta) {
  const std::string endereco = "pelo endereço http://127.0.0.1:" + std::to_string(porta) + "/";
  bool parou = false;
  const bool chegou = apoio::esperaQue([&] {
    if (le(pasta / "saida.txt").find(endereco) != std::string::npos &&
        (resposta = pede(porta, "/vorsa/caminho_base_cnpj")).status != 0) {
      return true;
    }
    parou = waitpid(pid, nullptr, WNOHANG) == pid;
    return parou;
  });
  return chegou && !parou;
}

// Starts the program with `args` and "-f <port>" on a port that was free a
// moment before, and waits until it answers there (esperaAtender); returns
// its pid, or -1 when it stopped. Another process may take the port between
// the two: the program then stops, unable to serve there, and starts again
// on another.
pid_t iniciaAtendendo(const apoio::PastaTemporaria& pasta, const std::vector<std::string>& args,
                      unsigned& porta, RespostaHttp& resposta) {
  for (int tentativa = 0; tentativa < 20; ++tentativa) {
    porta = portaLivre();
    std::vector<std::string> todos = args;
    todos.insert(todos.end(), {"-f", std::to_string(porta)});
    pid_t pid = inicia(pasta, todos);
    if (esperaAtender(pasta, pid, porta, resposta)) {
      return pid;
    }
    if (waitpid(pid, nullptr, WNOHANG) == 0) {  // still running after the minute
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    if (le(pasta / "saida.txt").find("não foi possível servir HTTP em") == std::string::npos) {
      return -1;
    }
  }
  return -1;
}

// An empty link database that holds the search table too.
void criaVinculo(const std::string& caminho) {
  sqlite::Db db(caminho);
  db.exec(
      "CREATE TABLE ligacao(id1 TEXT, id2 TEXT, descricao TEXT, comentario TEXT);"
      "CREATE VIRTUAL TABLE id_search USING fts5(id, descricao);");
}

std::string iniCompleto(const apoio::PastaTemporaria& pasta, const std::string& extraBase = "") {
  return "[LOGIN]\n[ETC]\n[INICIO]\n[API]\n[RFB]\nanoMes = 2025-03\n[BASE]\nbase_receita =\n"
         "base_vorsa = " +
         pasta.arquivo("vorsa.db") + "\n" + extraBase;
}

// The map's centroid table, which the server needs beside it to start.
void copiaTabelaDoMapa(const apoio::PastaTemporaria& pasta) {
  const std::filesystem::path destino = pasta / "modulos/busca";
  std::filesystem::create_directories(destino);
  std::filesystem::copy_file(
      std::string(VORSA_SOURCE_DIR) + "/vorsa/modulos/busca/mapa_municipios_lat_long.json",
      destino / "mapa_municipios_lat_long.json");
}

}  // namespace

TEST(ProgramaVorsa, AWorkingFolderThatCannotBeReadStopsTheStart) {
  apoio::PastaTemporaria pasta;
  std::filesystem::create_directory(pasta / "sumida");
  const int codigo = espera(inicia(pasta, {}, "sumida"));
  EXPECT_EQ(codigo, 1);
  EXPECT_EQ(le(pasta / "saida.txt"),
            "não foi possível ler a pasta de trabalho: No such file or directory\n");
}

TEST(ProgramaVorsa, StopsWithTheStartMessagesInOrder) {
  {
    apoio::PastaTemporaria pasta;
    Execucao e = roda(pasta, {});
    EXPECT_EQ(e.codigo, 1);
    EXPECT_EQ(e.saida,
              "pasta de trabalho " + pasta.caminho().string() +
                  "\nO arquivo de configuracao vorsa.ini não foi localizado. Parando...\n");
  }
  {
    apoio::PastaTemporaria pasta;
    pasta.escreve("vorsa.ini", iniCompleto(pasta));
    pasta.escreve("vorsa.db", "");
    // base_receita is empty: the empty registry of the working folder is missing.
    Execucao e = roda(pasta, {});
    EXPECT_EQ(e.codigo, 1);
    EXPECT_NE(e.saida.find("O arquivo base_cnpj_vazia.db não foi localizado."), std::string::npos)
        << e.saida;
    EXPECT_EQ(e.saida.substr(e.saida.size() - 15), "Pressione Enter");
    EXPECT_EQ(e.erro, "Erro.\n");
  }
  {
    // A damaged link database stops the start, named.
    apoio::PastaTemporaria pasta;
    pasta.escreve("vorsa.ini", iniCompleto(pasta));
    pasta.escreve("vorsa.db", std::string(4096, 'x'));
    std::filesystem::copy_file(std::string(VORSA_SOURCE_DIR) + "/vorsa/base_cnpj_vazia.db",
                               pasta / "base_cnpj_vazia.db");
    Execucao e = roda(pasta, {});
    EXPECT_EQ(e.codigo, 1);
    EXPECT_NE(e.saida.find("O arquivo " + pasta.arquivo("vorsa.db") +
                           " não pôde ser lido como base de dados (file is not a database)."),
              std::string::npos)
        << e.saida;
    EXPECT_EQ(e.saida.substr(e.saida.size() - 15), "Pressione Enter");
    EXPECT_EQ(e.erro, "Erro.\n");
  }
  {
    apoio::PastaTemporaria pasta;
    pasta.escreve("vorsa.ini", iniCompleto(pasta));
    Execucao e = roda(pasta, {"--pa"});
    EXPECT_EQ(e.codigo, 2);
    EXPECT_NE(e.erro.find("vorsa: error: argument -p/--pasta: expected one argument"),
              std::string::npos);
    EXPECT_EQ(roda(pasta, {"-h"}).codigo, 0);
  }
  {
    // The databases are there, the map's centroid table is not.
    apoio::PastaTemporaria pasta;
    pasta.escreve("vorsa.ini", iniCompleto(pasta));
    criaVinculo(pasta / "vorsa.db");
    std::filesystem::copy_file(std::string(VORSA_SOURCE_DIR) + "/vorsa/base_cnpj_vazia.db",
                               pasta / "base_cnpj_vazia.db");
    Execucao e = roda(pasta, {});
    EXPECT_EQ(e.codigo, 1);
    EXPECT_EQ(e.saida, "pasta de trabalho " + pasta.caminho().string() + "\n" +
                           pasta.caminho().string() +
                           "/modulos/busca/mapa_municipios_lat_long.json: tabela de coordenadas "
                           "dos municípios não encontrada\n");
  }
}

TEST(ProgramaVorsa, ServesUntilStopped) {
  apoio::PastaTemporaria pasta;
  pasta.escreve("vorsa.ini", iniCompleto(pasta, "porta_servidor = 1\n"));
  criaVinculo(pasta / "vorsa.db");
  std::filesystem::copy_file(std::string(VORSA_SOURCE_DIR) + "/vorsa/base_cnpj_vazia.db",
                             pasta / "base_cnpj_vazia.db");
  copiaTabelaDoMapa(pasta);
  // The work file of a save that a previous run did not finish.
  auto resto = pasta.escreve("arquivos/.grafo.json.0123456789abcdef0123.tmp", "{\"no\": [");
  std::filesystem::last_write_time(
      resto, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // The work file of an export killed in a previous run, beside a file of
  // another name, in the server's folder of the temporary folder.
  pid_t encerrado = fork();
  if (encerrado == 0) {
    _exit(0);
  }
  waitpid(encerrado, nullptr, 0);
  const std::string trabalho = "tmp/vorsa_trabalho_" + std::to_string(geteuid());
  auto exportacao =
      pasta.escreve(trabalho + "/xlsx_" + std::to_string(encerrado) + "_a1B2c3", "PK");
  auto alheio = pasta.escreve(trabalho + "/notas.txt", "x");
  std::filesystem::permissions(pasta / trabalho, std::filesystem::perms::owner_all);
  const char* tmpdirAntes = getenv("TMPDIR");
  const std::string tmpdirAnterior = tmpdirAntes ? tmpdirAntes : "";
  setenv("TMPDIR", (pasta / "tmp").c_str(), 1);
  unsigned porta = 0;
  RespostaHttp r;
  pid_t pid = iniciaAtendendo(pasta, {}, porta, r);
  if (tmpdirAntes) {
    setenv("TMPDIR", tmpdirAnterior.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_GT(pid, 0) << "o programa parou: " << le(pasta / "saida.txt") << le(pasta / "erro.txt");
  const std::string endereco =
      "A quelmor deve ser acessada no navegador pelo endereço http://127.0.0.1:" +
      std::to_string(porta) + "/vorsa/\n";
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.corpo,
            R"({"anoMes":"2025-03","urlBaseArquivosDoMes":"","urlPaginaDownloadMeses":""})");
  EXPECT_EQ(pede(porta, "/").cabecalhos["location"], "/vorsa/");
  EXPECT_FALSE(std::filesystem::exists(resto));
  EXPECT_FALSE(std::filesystem::exists(exportacao));
  EXPECT_TRUE(std::filesystem::exists(alheio));
  kill(pid, SIGTERM);
  EXPECT_EQ(espera(pid), 0);
  // The folder has no word lists: the server reads those that the build made
  // beside it, and without them starts the web search without keywords.
  const bool bListasDoBuild =
      std::filesystem::exists(std::string(VORSA_BINARY_DIR) + "/vorsa/modulos/busca/palavras.txt");
  EXPECT_EQ(
      le(pasta / "saida.txt"),
      "pasta de trabalho " + pasta.caminho().string() + "\n" +
          (bListasDoBuild ? std::string()
                          : "módulo vorsa_palavras não foi carregado; busca sem palavras-chave: " +
                                pasta.arquivo("modulos/busca/palavras.txt") +
                                ": lista de palavras não encontrada\n") +
          "base /vorsa/\n" + endereco);
}

namespace {

// The `parametros` object that the main page hands its script.
nlohmann::ordered_json parametrosDaPagina(const std::string& html) {
  const std::string marca = "window.parametros = ";
  auto ini = html.find(marca);
  if (ini == std::string::npos) {
    return nullptr;
  }
  ini += marca.size();
  auto fim = html.find(";\n", ini);
  return nlohmann::ordered_json::parse(html.substr(ini, fim - ini), nullptr, false);
}

}  // namespace

TEST(ProgramaVorsa, MainPageCarriesTheRegistryReferenceAndStartMessage) {
  apoio::PastaTemporaria pasta;
  bases_teste::Bases b;
  b.referencia = "15/06/2024";
  std::filesystem::create_directories(pasta.caminho() / "bases");
  bases_teste::Caminhos c = bases_teste::escreve(b, pasta.caminho() / "bases");
  {
    // A registry as large as the real one, so that the start message shows.
    sqlite::Db db(c.cnpj);
    db.run("UPDATE _referencia SET valor = ? WHERE referencia = 'cnpj_qtde'",
           std::string("63512345"));
  }
  pasta.escreve("vorsa.ini",
                "[LOGIN]\n[ETC]\n[API]\n[RFB]\n"
                "[INICIO]\nmensagem_advertencia =  Dados de teste\\nuse com cuidado \n"
                "[BASE]\nbase_receita = " +
                    c.cnpj + "\nbase_vorsa = " + c.vorsa + "\nbase_vorsa_search = " + c.busca +
                    "\nreferencia_bd = dados abertos\n");
  std::filesystem::create_directories(pasta.caminho() / "templates");
  std::filesystem::copy_file(std::string(VORSA_SOURCE_DIR) + "/vorsa/templates/vorsa_template.html",
                             pasta / "templates/vorsa_template.html");
  copiaTabelaDoMapa(pasta);
  unsigned porta = 0;
  RespostaHttp pronta;
  pid_t pid = iniciaAtendendo(pasta, {}, porta, pronta);
  ASSERT_GT(pid, 0) << le(pasta / "saida.txt") << le(pasta / "erro.txt");

  auto r = pede(porta, "/vorsa/");
  EXPECT_EQ(r.status, 200) << r.corpo;
  auto p = parametrosDaPagina(r.corpo);
  ASSERT_TRUE(p.is_object()) << r.corpo;
  EXPECT_EQ(p["referenciaBD"], "CNPJ (15/06/2024); dados abertos");
  EXPECT_EQ(p["referenciaBDCurto"], "CNPJ (15/06/2024)");
  EXPECT_EQ(p["mensagem"],
            "Dados de teste\nuse com cuidado\n\nA base cnpj tem 63.512.345 empresas. CNPJ "
            "(15/06/2024), dados abertos");
  // A page that opens an item shows no start message, but the same reference.
  auto item = parametrosDaPagina(pede(porta, "/vorsa/grafico/1/PJ_11222333000181").corpo);
  EXPECT_EQ(item["mensagem"], "");
  EXPECT_EQ(item["referenciaBD"], "CNPJ (15/06/2024); dados abertos");
  kill(pid, SIGTERM);
  EXPECT_EQ(espera(pid), 0);
}
