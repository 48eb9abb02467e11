/*
 * Runs batches of downloads against a local test server and checks what ends up on disk, what was
 * asked of the server and what the user was told. A test prepares the server or the folder, then
 * calls roda, which hands the items to transfere with observers that store their calls in the
 * fixture. Data arrives in a work file, the final name plus .part, which gets the final name once
 * it passes as a zip. The recorded Range headers show where a try resumed.
 */
#include "baixa/transferencias.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "apoio/apoio.hpp"
#include "apoio/servidor_arquivos.hpp"
#include "baixa/progresso.hpp"

namespace fs = std::filesystem;
using dados_cnpj_baixa::Desfecho;
using dados_cnpj_baixa::Item;
using Servidor = apoio::ServidorArquivos;

namespace {

const std::string kAgente = "User-Agent: teste-agente";

class Transferencias : public ::testing::Test {
 protected:
  // Both spellings of no_proxy are set so that a proxy configured in the environment does not
  // catch the requests to 127.0.0.1. The 1 ms wait keeps retries quick and is why the messages say
  // "em 0s".
  void SetUp() override {
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    opcoes.simultaneos = 3;
    opcoes.limiteSemProgresso = 10;
    opcoes.espera = std::chrono::milliseconds(1);
    opcoes.cabecalhos = {kAgente, "Accept: */*"};
    // The member is stored, not compressed, so its 5000 bytes stay readable in the archive. Cuts
    // at 1000 bytes or at half the size therefore fall inside the member's data, and a test can
    // alter a data byte by searching for it.
    arquivo = apoio::zipEmBytes({{"F.K03200$Z.D60110.CNAECSV", std::string(5000, 'c')}}, true);
  }

  // The last field is false for a file to be fetched; with true, the file already at the
  // destination is only checked.
  Item item(const std::string& nome) {
    return {servidor.base() + "/m/" + nome, pasta / nome, false};
  }
  // Messages and progress texts pile up over the calls made in one test, so a test that counts
  // them per call has to clear them first.
  std::vector<Desfecho> roda(const std::vector<Item>& itens) {
    dados_cnpj_baixa::Observador o;
    o.mensagem = [this](const std::string& m) { mensagens.push_back(m); };
    o.progresso = [this](const std::string& t, bool fim) {
      progressos.push_back(t);
      fins += fim;
    };
    return dados_cnpj_baixa::transfere(itens, opcoes, o);
  }
  // Gives the Range headers in the order the requests came, with an empty string for a request
  // that had none.
  std::vector<std::string> intervalos(const std::string& nome) {
    std::vector<std::string> r;
    for (const auto& p : servidor.pedidosDe("/m/" + nome)) {
      r.push_back(p.intervalo);
    }
    return r;
  }

  apoio::PastaTemporaria pasta;
  apoio::ServidorArquivos servidor;
  dados_cnpj_baixa::OpcoesTransferencias opcoes;
  std::string arquivo;  // a sound zip of a few KB
  std::vector<std::string> mensagens;
  std::vector<std::string> progressos;
  // Counts the progress calls flagged as the last one.
  int fins = 0;
};

// A transfer broken off mid-way goes on from the bytes already received, or
// starts over when the server ignores the range.
TEST_F(Transferencias, ABrokenOffTransferIsTriedAgainFromWhereItStopped) {
  struct Caso {
    std::string nome;
    bool aceitaIntervalo;
    int cortes;
    std::vector<std::string> intervalos;  // Range header of each GET
  };
  const std::string metade = std::to_string(arquivo.size() / 2);
  // The cut point counts from the start of the file. In the second case the resumed answer is
  // therefore cut again without adding a byte, and the third try repeats the same range. Without
  // range support the second answer is the whole file, so appending it to the first half would
  // spoil the result.
  const Caso casos[] = {
      {"server with ranges", true, 1, {"", "bytes=" + metade + "-"}},
      {"broken off twice", true, 2, {"", "bytes=" + metade + "-", "bytes=" + metade + "-"}},
      {"server without ranges", false, 1, {"", "bytes=" + metade + "-"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The case's index makes the name unique, since the server's record of requests covers the
    // whole test.
    std::string nome = "Cnaes" + std::to_string(&c - casos) + ".zip";
    Servidor::Arquivo a;
    a.corpo = arquivo;
    a.aceitaIntervalo = c.aceitaIntervalo;
    a.cortes = c.cortes;
    a.corteEm = arquivo.size() / 2;
    servidor.define("/m/" + nome, a);
    mensagens.clear();
    std::vector<Desfecho> d = roda({item(nome)});
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].ok) << d[0].erro;
    EXPECT_EQ(intervalos(nome), c.intervalos);
    EXPECT_EQ(apoio::le(pasta / nome), arquivo);
    EXPECT_FALSE(fs::exists(pasta / (nome + ".part")));
    ASSERT_EQ(mensagens.size(), static_cast<size_t>(c.cortes));
    // rfind with position 0 matches only at the start of the text. The reason given in parentheses
    // is left unchecked.
    EXPECT_EQ(mensagens[0].rfind(nome + ": a transferência foi interrompida (", 0), 0u)
        << mensagens[0];
    EXPECT_NE(mensagens[0].find(". Nova tentativa (2 de 3) em 0s."), std::string::npos)
        << mensagens[0];
  }
}

// The time limit is on silence, not on length: a transfer that goes quiet
// is broken off and resumed, a slow one that keeps coming runs to its end.
TEST_F(Transferencias, OnlyATransferWithoutProgressForTheLimitIsStalled) {
  opcoes.limiteSemProgresso = 1;
  Servidor::Arquivo quieto = Servidor::arquivo(arquivo);
  quieto.cortes = 1;
  quieto.corteEm = 1000;
  // A silence of 3 s exceeds the limit of 1 s, so the client gives up before the server moves
  // again.
  quieto.travaNoCorte = std::chrono::milliseconds(3000);
  servidor.define("/m/Naturezas.zip", quieto);
  Servidor::Arquivo lento = Servidor::arquivo(arquivo);
  // About eight pieces, 300 ms apart, take some 2 s altogether. That is longer than the limit, but
  // no single pause comes near it.
  lento.gota = arquivo.size() / 8 + 1;
  lento.intervalo = std::chrono::milliseconds(300);
  servidor.define("/m/Municipios.zip", lento);
  std::vector<Desfecho> d = roda({item("Naturezas.zip"), item("Municipios.zip")});
  EXPECT_TRUE(d[0].ok) << d[0].erro;
  EXPECT_TRUE(d[1].ok) << d[1].erro;
  EXPECT_EQ(intervalos("Naturezas.zip"), (std::vector<std::string>{"", "bytes=1000-"}));
  EXPECT_EQ(intervalos("Municipios.zip"), std::vector<std::string>{""});
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0],
            "Naturezas.zip: a transferência parou: nada recebido em 1s (tempo_limite_download). "
            "Nova tentativa (2 de 3) em 0s.");
  EXPECT_EQ(apoio::le(pasta / "Naturezas.zip"), arquivo);
  EXPECT_EQ(apoio::le(pasta / "Municipios.zip"), arquivo);
}

// Three tries are made in one run. Unlike a refused answer, a broken-off one keeps its work file,
// and the next run asks for the rest from byte 1000 instead of starting over.
TEST_F(Transferencias, AFileThatNeverCompletesFailsAfterTheLastTryAndIsResumedByTheNextRun) {
  Servidor::Arquivo a;
  a.corpo = arquivo;
  // Far more cuts than tries, so no try of the first run can finish.
  a.cortes = 1000;
  a.corteEm = 1000;
  servidor.define("/m/Socios0.zip", a);
  std::vector<Desfecho> d = roda({item("Socios0.zip")});
  EXPECT_FALSE(d[0].ok);
  EXPECT_FALSE(d[0].erro.empty());
  EXPECT_EQ(intervalos("Socios0.zip"),
            (std::vector<std::string>{"", "bytes=1000-", "bytes=1000-"}));
  EXPECT_FALSE(fs::exists(pasta / "Socios0.zip"));
  EXPECT_EQ(apoio::le(pasta / "Socios0.zip.part"), arquivo.substr(0, 1000));

  a.cortes = 0;
  servidor.define("/m/Socios0.zip", a);
  d = roda({item("Socios0.zip")});
  EXPECT_TRUE(d[0].ok) << d[0].erro;
  EXPECT_EQ(intervalos("Socios0.zip").back(), "bytes=1000-");
  EXPECT_EQ(apoio::le(pasta / "Socios0.zip"), arquivo);
}

// Whatever is not a sound archive under a 2xx answer never takes the
// file's name, and leaves no work file that a later run would resume.
TEST_F(Transferencias, AnswersThatAreNotASoundArchiveAreRefused) {
  std::string crcErrado = arquivo;
  // The first match lies in the stored data, as the member's name has no lower-case c. The CRC
  // recorded in the archive stays as it was and no longer fits.
  crcErrado[crcErrado.find("ccccc")] = 'X';
  struct Caso {
    std::string nome;
    Servidor::Arquivo arquivo;
    std::string erro;  // the start of the outcome's text
  };
  // Dropping the last 30 bytes removes the zip's closing record, which takes at least 22 bytes and
  // is needed to open the archive.
  const Caso casos[] = {
      {"not found", Servidor::arquivo("não há", 404), "status HTTP 404"},
      {"server error", Servidor::arquivo("erro", 500), "status HTTP 500"},
      {"not a zip", Servidor::arquivo("<html>página de login</html>"),
       "o arquivo recebido não é um zip válido"},
      {"bad CRC", Servidor::arquivo(crcErrado), "o arquivo recebido não é um zip válido"},
      {"truncated zip", Servidor::arquivo(arquivo.substr(0, arquivo.size() - 30)),
       "o arquivo recebido não é um zip válido"},
      {"redirect to a local file", Servidor::redirecao("file:///etc/hostname"),
       "endereço recusado: só http e https são aceitos"},
      {"redirect to ftp", Servidor::redirecao("ftp://127.0.0.1/x.zip"),
       "endereço recusado: só http e https são aceitos"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string nome = "Empresas" + std::to_string(&c - casos) + ".zip";
    servidor.define("/m/" + nome, c.arquivo);
    std::vector<Desfecho> d = roda({item(nome)});
    EXPECT_FALSE(d[0].ok);
    EXPECT_EQ(d[0].erro.rfind(c.erro, 0), 0u) << d[0].erro;
    // Even a 404 or a refused redirect uses up all three tries.
    EXPECT_EQ(servidor.pedidosDe("/m/" + nome).size(), 3u);
    EXPECT_FALSE(fs::exists(pasta / nome));
    EXPECT_FALSE(fs::exists(pasta / (nome + ".part")));
  }
  for (const auto& p : servidor.pedidos()) {
    EXPECT_EQ(p.caminho.rfind("/m/", 0), 0u) << p.caminho;
  }
}

TEST_F(Transferencias, ARedirectToAnotherHttpAddressIsFollowed) {
  servidor.define("/m/Paises.zip", Servidor::redirecao(servidor.base() + "/outro/Paises.zip"));
  servidor.define("/outro/Paises.zip", Servidor::arquivo(arquivo));
  std::vector<Desfecho> d = roda({item("Paises.zip")});
  EXPECT_TRUE(d[0].ok) << d[0].erro;
  EXPECT_EQ(apoio::le(pasta / "Paises.zip"), arquivo);
}

// A work file that already holds the whole file (a run stopped before the
// rename) is checked instead of fetched; when it is no sound zip it is
// fetched again from the start.
TEST_F(Transferencias, AWorkFileHoldingTheWholeFileIsCheckedNotFetchedAgain) {
  struct Caso {
    std::string parcial;
    std::vector<std::string> intervalos;
  };
  const std::string tamanho = std::to_string(arquivo.size());
  // A range that starts at the file's size leaves nothing to send. The sound work file is then
  // accepted after that one request, while the same length of x's fails the check and leads to a
  // second request without a range.
  const Caso casos[] = {
      {arquivo, {"bytes=" + tamanho + "-"}},
      {std::string(arquivo.size(), 'x'), {"bytes=" + tamanho + "-", ""}},
  };
  for (const Caso& c : casos) {
    std::string nome = "Motivos" + std::to_string(&c - casos) + ".zip";
    servidor.define("/m/" + nome, Servidor::arquivo(arquivo));
    apoio::escreve(pasta / (nome + ".part"), c.parcial);
    std::vector<Desfecho> d = roda({item(nome)});
    EXPECT_TRUE(d[0].ok) << d[0].erro;
    EXPECT_EQ(intervalos(nome), c.intervalos);
    EXPECT_EQ(apoio::le(pasta / nome), arquivo);
    // Fetching again after a bad work file is not announced as a retry.
    EXPECT_TRUE(mensagens.empty());
  }
}

TEST_F(Transferencias, AtMostTheConfiguredNumberAtATimeWithTheRequestHeaders) {
  servidor.atraso = std::chrono::milliseconds(100);
  servidor.juntos = 3;
  std::vector<Item> itens;
  for (int i = 0; i < 8; ++i) {
    std::string nome = "Estabelecimentos" + std::to_string(i) + ".zip";
    servidor.define("/m/" + nome, Servidor::arquivo(arquivo));
    itens.push_back(item(nome));
  }
  std::vector<Desfecho> d = roda(itens);
  for (const Desfecho& x : d) {
    EXPECT_TRUE(x.ok) << x.erro;
  }
  // Equality checks both sides: the limit of three is not exceeded, and it is actually reached
  // with eight files queued.
  EXPECT_EQ(servidor.maxSimultaneos(), 3);
  for (const auto& p : servidor.pedidos()) {
    EXPECT_EQ(p.agente, "teste-agente");
    EXPECT_EQ(p.aceita, "*/*");
  }
}

// A damaged archive is reported but left on disk unchanged, and no request is made to replace it.
TEST_F(Transferencias, ArchivesAlreadyThereAreCheckedAndNeverFetched) {
  apoio::escreve(pasta / "Cnaes.zip", arquivo);
  apoio::escreve(pasta / "Paises.zip", arquivo.substr(0, 100));
  std::vector<Desfecho> d = roda({{servidor.base() + "/m/Cnaes.zip", pasta / "Cnaes.zip", true},
                                  {servidor.base() + "/m/Paises.zip", pasta / "Paises.zip", true}});
  EXPECT_TRUE(d[0].ok) << d[0].erro;
  EXPECT_FALSE(d[1].ok);
  EXPECT_EQ(d[1].erro.rfind("não abre como zip: ", 0), 0u) << d[1].erro;
  EXPECT_TRUE(servidor.pedidos().empty());
  EXPECT_EQ(apoio::le(pasta / "Paises.zip"), arquivo.substr(0, 100));
}

// The display knows the sizes before the bodies come (HEAD), is redrawn at
// most every 250 ms however many blocks arrive, and ends with one last call.
TEST_F(Transferencias, ProgressKnowsTheTotalFromTheStartAndIsRateLimited) {
  servidor.atraso = std::chrono::milliseconds(400);
  // Three megabytes, stored uncompressed, arrive in many blocks, which gives the redraw limit
  // something to hold back.
  std::string grande = apoio::zipEmBytes({{"x.EMPRECSV", std::string(3 << 20, 'e')}}, true);
  servidor.define("/m/Empresas0.zip", Servidor::arquivo(grande));
  servidor.define("/m/Cnaes.zip", Servidor::arquivo(arquivo));
  auto inicio = std::chrono::steady_clock::now();
  std::vector<Desfecho> d = roda({item("Empresas0.zip"), item("Cnaes.zip")});
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
  ASSERT_TRUE(d[0].ok && d[1].ok);
  int heads = 0;
  for (const auto& p : servidor.pedidos()) {
    heads += p.metodo == "HEAD";
  }
  EXPECT_EQ(heads, 2);
  const int64_t total = static_cast<int64_t>(grande.size() + arquivo.size());
  ASSERT_FALSE(progressos.empty());
  // The full total beside 0 B received shows that both sizes were known before any body data was
  // counted.
  EXPECT_NE(progressos.front().find("Total: 0 de 2 arquivos, 0 B de " +
                                    dados_cnpj_baixa::formataBytes(total) + " (0%)"),
            std::string::npos)
      << progressos.front();
  EXPECT_EQ(
      progressos.back().rfind("Total: 2 de 2 arquivos, " + dados_cnpj_baixa::formataBytes(total) +
                                  " de " + dados_cnpj_baixa::formataBytes(total) + " (100%)",
                              0),
      0u)
      << progressos.back();
  EXPECT_EQ(fins, 1);
  // The two extra calls allow for the first and the last: a run of 1000 ms may give at most 1000 /
  // 250 + 2 = 6.
  EXPECT_LE(progressos.size(), static_cast<size_t>(ms / 250) + 2);
}

}  // namespace
