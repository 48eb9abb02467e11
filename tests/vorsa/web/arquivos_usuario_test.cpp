/*
 * Drives the store of user files in two ways: helpers that clean, number, shorten and recognise
 * names are called directly, while saving, uploading, serving, deleting and opening go mostly
 * through a server's route table. The fixture gives a route test its own temporary folder and a
 * cfg, which is copied into a new Contexto at each request, so a test changes the server's
 * behaviour by editing cfg between requests. The remote address, Host and Origin of a request
 * decide whether it counts as the local user, who gets plain numbered names, or as a remote one,
 * whose saved names carry a random token. Checks usually look at both the answer and the files
 * left in the folder.
 */
#include "web/arquivos_usuario.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <thread>

#include "apoio/cliente_http.hpp"
#include "apoio/espera.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/servidor_rotas.hpp"
#include "comum/texto.hpp"
#include "config/console.hpp"
#include "web/usuario_local.hpp"

namespace {

namespace fs = std::filesystem;
using arquivos::ConfigArquivos;
using http::json;
using http::Requisicao;
using http::Resposta;

// The Host is a local one because usuarioLocal looks at it too. With it in place the address alone
// decides between local and remote, until a test adds an Origin.
Requisicao requisicao(std::string metodo, std::string endereco = "127.0.0.1") {
  Requisicao r;
  r.metodo = std::move(metodo);
  r.enderecoRemoto = std::move(endereco);
  r.cabecalhos["host"] = "127.0.0.1:5000";
  return r;
}

json corpoJson(const Resposta& r) { return json::parse(r.corpo); }

// While it lives, files of this process cannot grow past a few bytes, as
// on a full disk: a write beyond them fails (EFBIG, the signal ignored).
class DiscoCheio {
 public:
  // The signal is ignored before the limit drops: the default action of SIGXFSZ ends the process,
  // so the first long write would kill the test run instead of returning an error.
  DiscoCheio() {
    getrlimit(RLIMIT_FSIZE, &antes_);
    sinalAntes_ = std::signal(SIGXFSZ, SIG_IGN);
    // Starting from the old values leaves the hard limit untouched. Only the soft limit is
    // lowered, which an ordinary process may raise again in the destructor.
    rlimit cheio = antes_;
    // Four bytes is less than what the tests write under it. For the 8 bytes of {"v": 2}, a write
    // can store 4 and report a short count, and the next one fails, so both partial and failed
    // writes are met.
    cheio.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &cheio);
  }
  ~DiscoCheio() {
    // Undone in reverse order, so the signal is still ignored for as long as the low limit holds.
    // The limit covers the whole process, so keep the scope of this object small.
    setrlimit(RLIMIT_FSIZE, &antes_);
    std::signal(SIGXFSZ, sinalAntes_);
  }
  // A copy would restore the limit when it died, while the first object was still meant to hold it
  // down.
  DiscoCheio(const DiscoCheio&) = delete;
  DiscoCheio& operator=(const DiscoCheio&) = delete;

 private:
  rlimit antes_{};
  void (*sinalAntes_)(int) = nullptr;
};

struct LojaTeste : ::testing::Test {
  apoio::PastaTemporaria pasta;
  ConfigArquivos cfg;
  std::vector<fs::path> abertos;

  void SetUp() override {
    // The temporary folder is an absolute path, so the program folder given second plays no part.
    // The two flags start with demo mode off and file transfers on; tests flip them in cfg later.
    cfg = arquivos::configArquivos(pasta.caminho().string(), "/nao/usado", false, true);
    // Records the path instead of starting a desktop program, and reports success, so a test can
    // tell from abertos exactly which requests got as far as opening a file.
    cfg.abreArquivo = [this](const fs::path& p) {
      abertos.push_back(p);
      return true;
    };
  }

  // The request through the route table of a server over `cfg`, as the
  // server answers it once the body is read.
  Resposta naTabela(const Requisicao& r, const std::string& caminho) {
    // Built anew for each request, so a change a test makes to cfg takes effect at the next call.
    // The fields below are copied one by one: a new setting in ConfigArquivos has no effect on
    // these tests until it is copied here too.
    vorsa::Contexto ctx(std::string(VORSA_SOURCE_DIR) + "/vorsa");
    ctx.definicoes.limiter_padrao = "";
    ctx.definicoes.bDemo = cfg.bDemo;
    ctx.definicoes.local_file_dir = cfg.local_file_dir;
    ctx.definicoes.local_file_dir_baixar = cfg.local_file_dir_baixar;
    ctx.configuracao.par.bArquivosDownload = cfg.bArquivosDownload;
    ctx.abreArquivo = cfg.abreArquivo;
    return apoio::atendeNaTabela(ctx, r, ctx.definicoes.base + caminho);
  }

  // Posts corpo as the JSON to save under nome. The name is given both as the route parameter and,
  // encoded, in the path, so a percent sign already in nome stays part of the name.
  Resposta salva(const std::string& nome, const std::string& corpo,
                 const std::string& endereco = "127.0.0.1", bool reescreve = false) {
    Requisicao r = requisicao("POST", endereco);
    r.parametros["nomeArquivo"] = nome;
    r.corpo = corpo;
    if (reescreve) {
      r.query.emplace("reescreve", "S");
    }
    return naTabela(r, "arquivos_json_upload/" + codificaUrl(nome));
  }

  // Uploads one file as a form part. The declared type is the same generic one whatever the name,
  // so the accepted and refused cases differ by name and not by type.
  Resposta envia(const std::string& nomeCliente, const std::string& conteudo,
                 const std::string& endereco = "127.0.0.1") {
    Requisicao r = requisicao("POST", endereco);
    r.arquivos.push_back({"arquivo", nomeCliente, "application/octet-stream", conteudo});
    return naTabela(r, "arquivo_upload/");
  }

  // The method selects the action on the same path: GET and POST return the file, DELETE returns
  // it and may also remove it.
  Resposta serve(const std::string& metodo, const std::string& segmento,
                 const std::string& endereco = "127.0.0.1") {
    Requisicao r = requisicao(metodo, endereco);
    r.parametros["arquivopath"] = segmento;
    return naTabela(r, "arquivos_json/" + codificaUrl(segmento));
  }

  Resposta abre(const json& corpo, const std::string& endereco = "127.0.0.1") {
    Requisicao r = requisicao("POST", endereco);
    r.corpo = corpo.dump();
    return naTabela(r, "abrir_arquivo");
  }
};

// Accents and compatibility forms are reduced to ASCII, separators and runs of blanks become "_",
// other characters are dropped, and dots and underscores are stripped from the ends. So "../../x"
// becomes ".._.._x" and then "x". A name with nothing left comes out empty, and callers must
// handle that.
TEST(NomeArquivoSeguro, FiltraPassoAPasso) {
  struct Caso {
    const char* entrada;
    arquivos::Sistema sistema;
    const char* esperado;
  };
  using S = arquivos::Sistema;
  // On Windows the backslash also separates, and a device name gets a leading "_" whatever
  // extension follows it; "console" passes because the part before the first dot must match whole.
  // The literal with \x1c is split in two because a hex escape takes as many digits as it can and
  // would swallow the "b".
  const Caso casos[] = {
      {"grafo.json", S::Posix, "grafo.json"},
      {"../../x", S::Posix, "x"},
      {"ação final", S::Posix, "acao_final"},
      {"  muitos \t espaços\n aqui ", S::Posix, "muitos_espacos_aqui"},
      {"a/b/c.csv", S::Posix, "a_b_c.csv"},
      {"a\\b.csv", S::Posix, "ab.csv"},
      {"a\\b.csv", S::Windows, "a_b.csv"},
      {"_.oculto._", S::Posix, "oculto"},
      {"...", S::Posix, ""},
      {"", S::Posix, ""},
      {"日本語", S::Posix, ""},
      {"ﬁm²", S::Posix, "fim2"},
      {"x<y>|z\"?*:;'", S::Posix, "xyz"},
      {"a\x1c"
       "b",
       S::Posix, "a_b"},
      {"con.txt", S::Posix, "con.txt"},
      {"con.txt", S::Windows, "_con.txt"},
      {"LPT1", S::Windows, "_LPT1"},
      {"com9.tar.gz", S::Windows, "_com9.tar.gz"},
      {"console.txt", S::Windows, "console.txt"},
      {"COMX.txt", S::Windows, "COMX.txt"},
      {"<script>alert(1)</script>", S::Posix, "scriptalert1_script"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(arquivos::nomeArquivoSeguro(c.entrada, c.sistema), c.esperado) << c.entrada;
  }
}

// A dot that starts the name or belongs to a folder begins no extension, while a final dot gives
// "." alone. Case is kept, so callers that compare extensions must decide how to treat ".PDF".
TEST(Extensao, ParteDoUltimoPonto) {
  const std::pair<const char*, const char*> casos[] = {
      {"a.json", ".json"}, {"a.tar.gz", ".gz"}, {"Relatorio.PDF", ".PDF"},
      {"semext", ""},      {".bashrc", ""},     {"pasta.d/arq", ""},
      {"x.", "."},
  };
  for (const auto& [nome, esperado] : casos) {
    EXPECT_EQ(arquivos::extensao(nome), esperado) << nome;
  }
}

// The form is a non-empty name, a dot, exactly 20 hex digits in either case, and ".json" in lower
// case. The refused cases miss it by one detail each: no name in front, 19 or 21 digits, a "g"
// among the digits, or ".JSON".
TEST(NomeFormaToken, ReconheceSoNomesComToken) {
  const std::pair<const char*, bool> casos[] = {
      {"grafo.0123456789abcdef0123.json", true},
      {"grafo.0123456789ABCDEF0123.json", true},
      {"a.b.0123456789abcdef0123.json", true},
      {"0123456789abcdef0123.json", false},
      {"grafo.0123456789abcdef012.json", false},
      {"grafo.0123456789abcdef01234.json", false},
      {"grafo.0123456789abcdefg123.json", false},
      {"grafo.0123456789abcdef0123.JSON", false},
      {"grafo.json", false},
  };
  for (const auto& [nome, esperado] : casos) {
    EXPECT_EQ(arquivos::nomeFormaToken(nome), esperado) << nome;
  }
  // Generated tokens must satisfy the matcher above, or a remote user could not overwrite or
  // delete what they had just saved.
  std::string token = texto::tokenAleatorio();
  EXPECT_EQ(token.size(), 20U);
  EXPECT_TRUE(arquivos::nomeFormaToken("g." + token + ".json"));
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(token, texto::tokenAleatorio());
}

// The function takes a name by creating the file, which is why the same call gives a different
// answer each time. The number has four digits and goes before the extension, or at the end when
// there is none.
TEST(NomeArquivoNovo, NumeraAte99EDepoisDesiste) {
  apoio::PastaTemporaria pasta;
  fs::path nome = pasta.caminho() / "grafo.json";
  EXPECT_EQ(arquivos::nomeArquivoNovo(nome), nome);
  EXPECT_EQ(arquivos::nomeArquivoNovo(nome), pasta.caminho() / "grafo0001.json");
  EXPECT_EQ(arquivos::nomeArquivoNovo(nome), pasta.caminho() / "grafo0002.json");
  EXPECT_EQ(arquivos::nomeArquivoNovo(pasta.caminho() / "sem"), pasta.caminho() / "sem");
  EXPECT_EQ(arquivos::nomeArquivoNovo(pasta.caminho() / "sem"), pasta.caminho() / "sem0001");
  // Numbers 1 and 2 are already taken, so this uses up 3 to 99 and the next call has none left.
  for (int i = 3; i <= 99; ++i) {
    ASSERT_TRUE(arquivos::nomeArquivoNovo(nome).has_value()) << i;
  }
  EXPECT_TRUE(fs::exists(pasta.caminho() / "grafo0099.json"));
  // Started after the successful calls, so the captured text is just the message of the one that
  // gives up.
  console::Captura captura;
  EXPECT_EQ(arquivos::nomeArquivoNovo(nome), std::nullopt);
  EXPECT_EQ(captura.saida(), "algo errado em nomeArquivoNovo\n");
  EXPECT_FALSE(fs::exists(pasta.caminho() / "grafo0100.json"));
}

TEST(NomeArquivoNovo, OConteudoChegaInteiroENadaFicaQuandoFalha) {
  apoio::PastaTemporaria pasta;
  EXPECT_EQ(arquivos::nomeArquivoNovo(pasta.caminho() / "g.json", "{\"v\": 1}"),
            pasta.caminho() / "g.json");
  EXPECT_EQ(pasta.le("g.json"), "{\"v\": 1}");
  // A write that fails (the disk full) takes no name and leaves nothing.
  {
    // The inner block lifts the limit before the folder is examined.
    DiscoCheio cheio;
    EXPECT_EQ(arquivos::nomeArquivoNovo(pasta.caminho() / "h.json", "{\"v\": 2}"), std::nullopt);
  }
  // The whole listing is compared, not just the absence of h.json, so a leftover under a temporary
  // name would show as well.
  std::set<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta.caminho())) {
    nomes.insert(e.path().filename().string());
  }
  EXPECT_EQ(nomes, std::set<std::string>{"g.json"});
}

TEST(LimpaTemporarios, SoOsRestosAntigosDeGravacoes) {
  apoio::PastaTemporaria pasta;
  // An hour is old enough to count as abandoned. Age is what separates a leftover from a file that
  // another save is writing at this moment, since both have the same form of name.
  const auto antigo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const std::string restos[] = {".grafo.json.0123456789abcdef0123.tmp",
                                ".a.b.json.fedcba98765432100123.tmp"};
  for (const std::string& n : restos) {
    // The time is set after the content because writing the file would make it recent again.
    fs::last_write_time(pasta.escreve(n, "{\"no\": ["), antigo);
  }
  // The first entry has the right form but is new. The others have the wrong form: no token, the
  // wrong ending, or a token of 19 digits.
  const std::string ficam[] = {".grafo.json.00000000000000000000.tmp",  // being written now
                               "grafo.json", ".oculto", ".x.0123456789abcdef0123.txt",
                               ".grafo.json.0123456789abcdef012.tmp"};
  for (const std::string& n : ficam) {
    pasta.escreve(n, "x");
  }
  // Entries 2 to 4 are made old so that their names alone must save them; left recent, they would
  // survive even if the name check were too loose.
  fs::last_write_time(pasta.caminho() / ficam[2], antigo);
  fs::last_write_time(pasta.caminho() / ficam[3], antigo);
  fs::last_write_time(pasta.caminho() / ficam[4], antigo);
  EXPECT_EQ(arquivos::limpaTemporarios(pasta.caminho()), 2u);
  std::set<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta.caminho())) {
    nomes.insert(e.path().filename().string());
  }
  EXPECT_EQ(nomes, std::set<std::string>(std::begin(ficam), std::end(ficam)));
  // A folder that does not exist counts as nothing to clean, not as an error.
  EXPECT_EQ(arquivos::limpaTemporarios(pasta.caminho() / "nao_existe"), 0u);
}

TEST(NomeArquivoNovo, SalvamentosSimultaneosTomamNomesDistintos) {
  apoio::PastaTemporaria pasta;
  constexpr int kFios = 8;
  std::vector<std::optional<fs::path>> nomes(kFios);
  std::vector<std::thread> fios;
  for (int i = 0; i < kFios; ++i) {
    // Each thread writes its own slot of a vector sized beforehand, so no lock is needed. If
    // looking for a free name and creating it were separate steps, two threads could both get
    // g.json and the set below would have fewer than 8 entries.
    fios.emplace_back([&, i] { nomes[i] = arquivos::nomeArquivoNovo(pasta.caminho() / "g.json"); });
  }
  for (auto& f : fios) {
    f.join();
  }
  std::set<fs::path> distintos;
  for (const auto& n : nomes) {
    ASSERT_TRUE(n.has_value());
    distintos.insert(*n);
  }
  EXPECT_EQ(distintos.size(), static_cast<std::size_t>(kFios));
}

TEST(JsonParaArquivo, SeparadoresComBrancoEApenasAscii) {
  json v = json::parse(R"({"no":[{"id":"PF_***123456**-JOSÉ","x":1.5,"n":null,"b":true}],)"
                       R"("s":"a\"b\\c\n\u0001\u007f😀","vazio":{},"l":[]})");
  EXPECT_EQ(arquivos::jsonParaArquivo(v),
            R"({"no": [{"id": "PF_***123456**-JOS\u00c9", "x": 1.5, "n": null, "b": true}], )"
            R"("s": "a\"b\\c\n\u0001\u007f\ud83d\ude00", "vazio": {}, "l": []})");
}

// Decoding runs once, so "%2520" gives "%20" and not a blank. A "+" stays as it is, and an
// incomplete or non-hex escape is copied unchanged instead of failing.
TEST(DecodificaUrl, UmaPassagem) {
  EXPECT_EQ(arquivos::decodificaUrl("minha%2520nota"), "minha%20nota");
  EXPECT_EQ(arquivos::decodificaUrl("minha%20nota+x"), "minha nota+x");
  EXPECT_EQ(arquivos::decodificaUrl("100%"), "100%");
  EXPECT_EQ(arquivos::decodificaUrl("%zz%4"), "%zz%4");
  EXPECT_EQ(arquivos::decodificaUrl("a%C3%A7"), "a\xC3\xA7");
}

TEST(UsuarioLocal, SoOEndereco127001SemOrigemDeOutroSite) {
  struct Caso {
    const char* endereco;
    const char* origem;
    bool esperado;
  };
  const Caso casos[] = {
      {"127.0.0.1", "", true},
      {"127.0.0.1", "http://127.0.0.1:5000", true},
      {"127.0.0.1", "HTTP://127.0.0.1:5000", true},
      {"127.0.0.1", "http://malicioso.example", false},
      {"127.0.0.1", "http://127.0.0.1:6000", false},
      {"127.0.0.1", "null", false},
      {"127.0.0.2", "", false},
      {"::1", "", false},
      {"::ffff:127.0.0.1", "", false},
      {"10.0.0.5", "", false},
  };
  for (const Caso& c : casos) {
    Requisicao r = requisicao("GET", c.endereco);
    // An empty entry means the header is not sent at all, which is not the same as sending it
    // empty.
    if (*c.origem) {
      r.cabecalhos["origin"] = c.origem;
    }
    EXPECT_EQ(pagina::usuarioLocal(r), c.esperado) << c.endereco << " " << c.origem;
  }
}

// The Host must name this machine as a whole, with an optional port: starting with "127.0.0.1." or
// "localhost." is not enough. A request without Host still passes, but not with an Origin, as
// there is nothing to match it against.
TEST(UsuarioLocal, SoComONomeDestaMaquinaNoHost) {
  // A site whose name resolves to 127.0.0.1 reaches the server from the
  // local browser with its own name as Host (and as Origin): not local.
  struct Caso {
    const char* host;
    const char* origem;
    bool esperado;
  };
  const Caso casos[] = {
      {"127.0.0.1:5000", "", true},
      {"localhost:5000", "", true},
      {"LOCALHOST:5000", "http://localhost:5000", true},
      {"127.0.0.1", "", true},
      {"", "", true},
      {"", "http://127.0.0.1:5000", false},
      {"malicioso.example:5000", "", false},
      {"malicioso.example:5000", "http://malicioso.example:5000", false},
      {"127.0.0.1.malicioso.example:5000", "", false},
      {"localhost.malicioso.example", "http://localhost.malicioso.example", false},
  };
  for (const Caso& c : casos) {
    Requisicao r = requisicao("POST");
    // requisicao has already put in a local Host, which would hide the cases meant to have none.
    r.cabecalhos.erase("host");
    if (*c.host) {
      r.cabecalhos["host"] = c.host;
    }
    if (*c.origem) {
      r.cabecalhos["origin"] = c.origem;
    }
    EXPECT_EQ(pagina::usuarioLocal(r), c.esperado) << c.host << " " << c.origem;
  }
}

TEST_F(LojaTeste, UsuarioLocalSalvaComNumeracao) {
  const char* esperados[] = {"grafo.json", "grafo0001.json", "grafo0002.json"};
  for (const char* e : esperados) {
    Resposta r = salva("grafo", R"({"no":[],"ligacao":[],"mensagem":"olá"})");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(corpoJson(r), json({{"nomeArquivoServidor", e}}));
  }
  EXPECT_EQ(pasta.le("grafo0002.json"), R"({"no": [], "ligacao": [], "mensagem": "ol\u00e1"})");
}

TEST_F(LojaTeste, NomeDoSegmentoDecodificadoEFiltrado) {
  // The segment decodes to "../../ação final", which the filter turns into "acao_final"; ".json"
  // is then added. Decoding has to come first, or the escapes would be filtered as ordinary text.
  Resposta r = salva("..%2F..%2Fa%C3%A7%C3%A3o%20final", "[1]");
  EXPECT_EQ(corpoJson(r), json({{"nomeArquivoServidor", "acao_final.json"}}));
  EXPECT_EQ(pasta.le("acao_final.json"), "[1]");
}

TEST_F(LojaTeste, UsuarioRemotoRecebeTokenESoReescreveComEle) {
  Resposta r = salva("grafo", R"({"v":1})", "127.0.0.2");
  std::string nome = corpoJson(r)["nomeArquivoServidor"];
  ASSERT_TRUE(arquivos::nomeFormaToken(nome)) << nome;
  EXPECT_TRUE(nome.starts_with("grafo."));
  // Neither "grafo." nor ".json" has a capital, so a match here could only come from the token.
  EXPECT_EQ(nome.find_first_of("ABCDEF"), std::string::npos);

  // Knowing the name with its token is what lets a remote user overwrite the file; nothing else in
  // the request identifies them.
  Resposta reescrito = salva(nome, R"({"v":2})", "127.0.0.2", true);
  EXPECT_EQ(corpoJson(reescrito), json({{"nomeArquivoServidor", nome}}));
  EXPECT_EQ(pasta.le(nome), R"({"v": 2})");

  salva("grafo", R"({"v":3})");  // the local user's grafo.json
  // The file exists, yet the answer is the same as for a missing one, so a remote user cannot
  // learn which plain names are in use.
  EXPECT_EQ(corpoJson(salva("grafo.json", "{}", "127.0.0.2", true)),
            json({{"mensagem", "O arquivo grafo.json não foi encontrado no servidor."}}));
  EXPECT_EQ(pasta.le("grafo.json"), R"({"v": 3})");
  // A well-formed token is not enough: overwriting needs an existing file and does not create one.
  std::string ausente = "grafo.0123456789abcdef0123.json";
  EXPECT_EQ(corpoJson(salva(ausente, "{}", "127.0.0.2", true)),
            json({{"mensagem", "O arquivo " + ausente + " não foi encontrado no servidor."}}));
}

// The local user needs no token to overwrite, but the file must still exist: outro.json is
// reported missing, not created.
TEST_F(LojaTeste, UsuarioLocalReescreveQualquerNomeExistente) {
  salva("grafo", R"({"v":1})");
  EXPECT_EQ(corpoJson(salva("grafo.json", R"({"v":2})", "127.0.0.1", true)),
            json({{"nomeArquivoServidor", "grafo.json"}}));
  EXPECT_EQ(pasta.le("grafo.json"), R"({"v": 2})");
  EXPECT_EQ(corpoJson(salva("outro.json", "{}", "127.0.0.1", true)),
            json({{"mensagem", "O arquivo outro.json não foi encontrado no servidor."}}));
}

TEST_F(LojaTeste, ReescritaTrocaOArquivoInteiroSemRestos) {
  // An overwrite goes to a new file put in place by rename: a second link to
  // the old file keeps the old bytes, and no temporary file stays behind.
  salva("grafo", R"({"v":1,"texto":"um texto mais longo que o novo"})");
  fs::create_hard_link(pasta.caminho() / "grafo.json", pasta.caminho() / "copia.json");
  EXPECT_EQ(corpoJson(salva("grafo.json", R"({"v":2})", "127.0.0.1", true)),
            json({{"nomeArquivoServidor", "grafo.json"}}));
  // The old text is longer than the new one, so writing over it without cutting the file would
  // leave a tail here.
  EXPECT_EQ(pasta.le("grafo.json"), R"({"v": 2})");
  EXPECT_EQ(pasta.le("copia.json"), R"({"v": 1, "texto": "um texto mais longo que o novo"})");
  std::set<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta.caminho())) {
    nomes.insert(e.path().filename().string());
  }
  EXPECT_EQ(nomes, (std::set<std::string>{"grafo.json", "copia.json"}));
}

TEST_F(LojaTeste, SalvamentosSimultaneosPelaRotaNaoSeMisturam) {
  // Local and remote saves of one name at the same moment: every answer
  // names its own file, and every file holds what its request posted.
  constexpr int kFios = 12;
  std::vector<std::string> nomes(kFios);
  std::vector<std::thread> fios;
  for (int i = 0; i < kFios; ++i) {
    // Odd threads act as remote and even ones as local, so numbered and token names are handed out
    // at the same time. The threads share cfg but only read it, and each writes its own slot of
    // nomes.
    fios.emplace_back([&, i] {
      Resposta r =
          salva("grafo", "{\"i\":" + std::to_string(i) + "}", i % 2 ? "127.0.0.2" : "127.0.0.1");
      // An answer without the name gives an empty string, which the main thread reports below; a
      // lookup that threw inside a thread would end the whole program.
      nomes[i] = json::parse(r.corpo).value("nomeArquivoServidor", "");
    });
  }
  for (auto& f : fios) {
    f.join();
  }
  std::set<std::string> distintos(nomes.begin(), nomes.end());
  EXPECT_EQ(distintos.size(), static_cast<std::size_t>(kFios));
  for (int i = 0; i < kFios; ++i) {
    ASSERT_FALSE(nomes[i].empty()) << i;
    EXPECT_EQ(arquivos::nomeFormaToken(nomes[i]), i % 2 == 1) << nomes[i];
    EXPECT_EQ(pasta.le(nomes[i]), "{\"i\": " + std::to_string(i) + "}") << nomes[i];
  }
}

TEST_F(LojaTeste, OrigemDeOutroSiteContaComoRemota) {
  salva("grafo", R"({"v":1})");
  Requisicao r = requisicao("POST");
  r.cabecalhos["origin"] = "http://malicioso.example";
  r.parametros["nomeArquivo"] = "grafo.json";
  r.corpo = "{}";
  r.query.emplace("reescreve", "S");
  EXPECT_EQ(corpoJson(arquivos::serve_arquivos_json_upload(r, cfg)),
            json({{"mensagem", "O arquivo grafo.json não foi encontrado no servidor."}}));
  EXPECT_EQ(pasta.le("grafo.json"), R"({"v": 1})");
}

TEST_F(LojaTeste, ModoDemoRecusaSalvarEnviarEApagar) {
  // Saved before demo mode is switched on, because afterwards no save is accepted and there would
  // be nothing to delete or read.
  salva("grafo", "{}");
  cfg.bDemo = true;
  json recusa = {{"mensagem", "Opção não disponível na versão DEMO."}};
  EXPECT_EQ(corpoJson(salva("outro", "{}")), recusa);
  EXPECT_EQ(corpoJson(envia("a.pdf", "x")), recusa);
  EXPECT_EQ(serve("DELETE", "grafo").status, 405);
  EXPECT_TRUE(fs::exists(pasta.caminho() / "grafo.json"));
  EXPECT_FALSE(fs::exists(pasta.caminho() / "outro.json"));
  EXPECT_EQ(serve("GET", "grafo").status, 200);
}

// The body must parse before a name is taken, otherwise a refused save would leave an empty or
// broken grafo.json behind.
TEST_F(LojaTeste, CorpoQueNaoEJsonNaoGrava) {
  EXPECT_EQ(salva("grafo", "{nao json").status, 400);
  EXPECT_FALSE(fs::exists(pasta.caminho() / "grafo.json"));
}

// These names lose everything in the filter; "%2F%2F", for example, decodes to "//" and becomes
// "__", then nothing. They are refused for local and remote users alike, before an extension or
// token could turn the empty name into a file.
TEST_F(LojaTeste, NomeQueOFiltroEsvaziaERecusado) {
  for (const char* nome : {"___", "...", "._._", "%2F%2F", " "}) {
    for (const char* endereco : {"127.0.0.1", "127.0.0.2"}) {
      EXPECT_EQ(corpoJson(salva(nome, "{}", endereco)),
                json({{"mensagem", "Nome de arquivo inválido: use letras ou números."}}))
          << nome << " " << endereco;
    }
  }
  EXPECT_TRUE(!fs::exists(pasta.caminho()) || fs::is_empty(pasta.caminho()));
}

// Covers the three ways of writing: a numbered save, a save with a token and an upload. After a
// failure the folder must be empty, so neither the final name nor a temporary file may remain.
TEST_F(LojaTeste, GravacaoQueFalhaNaoDeixaNadaComNome) {
  struct Caso {
    std::string nome;
    std::string endereco;
    bool envio;
  };
  const Caso casos[] = {
      {"grafo", "127.0.0.1", false},
      {"grafo", "127.0.0.2", false},
      {"relatorio.pdf", "127.0.0.1", true},
  };
  for (const Caso& c : casos) {
    Resposta r;
    {
      // The limit ends with this block, before the checks and the GET that follow.
      DiscoCheio cheio;
      r = c.envio ? envia(c.nome, "%PDF-1.7") : salva(c.nome, R"({"v":1})", c.endereco);
    }
    EXPECT_EQ(r.status, 500) << c.nome;
    EXPECT_EQ(r.corpo, "Erro ao gravar o arquivo");
    EXPECT_TRUE(fs::is_empty(pasta.caminho())) << c.nome;
    EXPECT_EQ(serve("GET", c.envio ? c.nome : c.nome + ".json").status, 400);
  }
}

TEST_F(LojaTeste, GrafoGrandeDemaisNaoESalvo) {
  json grande = {{"no", json::array()}};
  // The "<=" makes one node more than the maximum, the smallest graph that is refused. Plain zeros
  // will do as nodes, since it is their number that counts.
  for (std::size_t i = 0; i <= arquivos::kMaximoNosGrafoSalvo; ++i) {
    grande["no"].push_back(0);
  }
  EXPECT_EQ(corpoJson(salva("grande", grande.dump())),
            json({{"mensagem", "O arquivo é muito grande e não foi salvo"}}));
  EXPECT_FALSE(fs::exists(pasta.caminho() / "grande.json"));
}

TEST_F(LojaTeste, EnvioDeArquivo) {
  json recusa = {{"nomeArquivoServidor", ""}, {"mensagem", "salvamento de arquivo não autorizado"}};
  // Uploads compare the extension with its case, so ".PDF" is refused here, although opening a
  // local file accepts it.
  EXPECT_EQ(corpoJson(envia("Relatorio.PDF", "x")),
            json({{"mensagem", "extensão de arquivo não permitido"}}));
  EXPECT_EQ(corpoJson(envia("programa.exe", "x")),
            json({{"mensagem", "extensão de arquivo não permitido"}}));
  EXPECT_EQ(corpoJson(envia("relatorio.pdf", "um")),
            json({{"nomeArquivoServidor", "relatorio.pdf"}}));
  EXPECT_EQ(corpoJson(envia("relatorio.pdf", "dois")),
            json({{"nomeArquivoServidor", "relatorio0001.pdf"}}));
  EXPECT_EQ(corpoJson(envia("../../fora/ação.csv", "três")),
            json({{"nomeArquivoServidor", "fora_acao.csv"}}));
  EXPECT_EQ(pasta.le("relatorio.pdf"), "um");
  EXPECT_EQ(pasta.le("relatorio0001.pdf"), "dois");
  // A remote user may save graphs but not upload files. Turning off bArquivosDownload, further
  // down, gives the local user the same refusal.
  EXPECT_EQ(corpoJson(envia("remoto.pdf", "x", "127.0.0.2")), recusa);
  EXPECT_FALSE(fs::exists(pasta.caminho() / "remoto.pdf"));

  Requisicao semCampo = requisicao("POST");
  EXPECT_EQ(naTabela(semCampo, "arquivo_upload/").status, 400);

  cfg.bArquivosDownload = false;
  EXPECT_EQ(corpoJson(envia("novo.pdf", "x")), recusa);
  EXPECT_FALSE(fs::exists(pasta.caminho() / "novo.pdf"));
}

// When the filter leaves nothing before the extension, "arquivo" takes its place, and later
// uploads are numbered per full name: the .csv starts again without a number. In the last case the
// dash and the Cyrillic word vanish, and the blanks around the dash join into a single "_".
TEST_F(LojaTeste, EnviosComNomesEmOutrasEscritasGuardamAExtensao) {
  struct Caso {
    std::string nomeCliente;
    std::string guardado;
  };
  const Caso casos[] = {
      {"Отчёт.xlsx", "arquivo.xlsx"},
      {"报告.xlsx", "arquivo0001.xlsx"},
      {"😀.xlsx", "arquivo0002.xlsx"},
      {"данные.csv", "arquivo.csv"},
      {"Relatório 2024 — данные.csv", "Relatorio_2024_.csv"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nomeCliente);
    Resposta r = envia(c.nomeCliente, "bytes de " + c.guardado);
    ASSERT_EQ(corpoJson(r), json({{"nomeArquivoServidor", c.guardado}}));
    // The stored name is one that every route of the store reaches.
    EXPECT_EQ(arquivos::nomeArquivoSeguro(c.guardado), c.guardado);
    Resposta lido = serve("GET", c.guardado);
    EXPECT_EQ(lido.status, 200);
    EXPECT_EQ(lido.corpo, "bytes de " + c.guardado);
    // DELETE returns the content but leaves files that are not .json in place, which is also why
    // the second and third .xlsx uploads need a number.
    EXPECT_EQ(serve("DELETE", c.guardado).corpo, "bytes de " + c.guardado);
    EXPECT_TRUE(fs::exists(pasta.caminho() / c.guardado));  // not .json: kept
  }
}

TEST_F(LojaTeste, NomesLongosSaoEncurtadosComAExtensao) {
  // Names up to well past the 255 bytes of a file name, for each way in:
  // cut to fit with what the store adds, the extension kept, never a 500.
  for (std::size_t tamanho : {200u, 204u, 225u, 229u, 230u, 250u, 255u, 300u, 1000u}) {
    SCOPED_TRACE(tamanho);
    const std::string base(tamanho, 'a');
    struct Via {
      std::string nome;
      Resposta resposta;
      std::string extensao;
    };
    // The three requests are sent while this table is built, so all have been stored before the
    // first check. The folder is kept between sizes, so long names cut to the same text also have
    // to be numbered.
    const Via vias[] = {
        {"upload", envia(base + ".xlsx", "x"), ".xlsx"},
        {"local", salva(base, "[1]"), ".json"},
        {"remota", salva(base, "[2]", "127.0.0.2"), ".json"},
    };
    for (const Via& v : vias) {
      SCOPED_TRACE(v.nome);
      ASSERT_EQ(v.resposta.status, 200) << v.resposta.corpo;
      const std::string nome = corpoJson(v.resposta)["nomeArquivoServidor"].get<std::string>();
      EXPECT_LE(nome.size(), arquivos::kTamanhoMaximoNome);
      EXPECT_TRUE(nome.ends_with(v.extensao)) << nome;
      // How much of the name survives depends on what is added to it, so just the first 200
      // letters are compared, a length that the three ways in all keep.
      EXPECT_EQ(nome.substr(0, std::min<std::size_t>(tamanho, 200)), base.substr(0, 200));
      EXPECT_EQ(serve("GET", nome).status, 200) << nome;
    }
  }
  // A local save of a cut name numbers the next one within the limit too.
  const std::string longo(300, 'b');
  Resposta primeira = salva(longo, "[1]");
  Resposta segunda = salva(longo, "[2]");
  const std::string n1 = corpoJson(primeira)["nomeArquivoServidor"].get<std::string>();
  const std::string n2 = corpoJson(segunda)["nomeArquivoServidor"].get<std::string>();
  // Dropping the 5 bytes of ".json" and adding "0001.json" makes the second name 4 bytes longer.
  // It fits only because the first cut already left room for the number.
  EXPECT_EQ(n2, n1.substr(0, n1.size() - 5) + "0001.json");
  EXPECT_LE(n2.size(), arquivos::kTamanhoMaximoNome);
  // Serving or overwriting a name longer than a file name can be finds no file.
  EXPECT_EQ(serve("GET", std::string(400, 'c') + ".json").status, 400);
  // Names being looked up are not shortened, and the message repeats them in full. Cutting them
  // could make a request reach a different file that shares the same beginning.
  EXPECT_EQ(corpoJson(salva(std::string(400, 'c') + ".json", "[3]", "127.0.0.1", true)),
            json({{"mensagem", "O arquivo " + std::string(400, 'c') +
                                   ".json não foi encontrado no servidor."}}));
}

// The second argument is the room to leave for what the caller will add. With 4 kept free and
// ".pdf" taking 4, 247 of the 255 bytes are left for the name. In the last case 251 bytes are
// left, which would split the first "é", so the cut falls back to 250.
TEST(CabeNoNome, CortaAntesDaExtensaoNoInicioDeUmCaractere) {
  EXPECT_EQ(arquivos::cabeNoNome("curto.pdf", 4), "curto.pdf");
  EXPECT_EQ(arquivos::cabeNoNome(std::string(300, 'x') + ".pdf", 4),
            std::string(247, 'x') + ".pdf");
  EXPECT_EQ(arquivos::cabeNoNome(std::string(300, 'x'), 0), std::string(255, 'x'));
  // "é" is two bytes: a cut in its middle moves before it.
  EXPECT_EQ(arquivos::cabeNoNome(std::string(250, 'x') + "éé.csv", 0),
            std::string(250, 'x') + ".csv");
}

// The main folder is searched before arquivos_fixos, so exemplo.json comes from the first although
// both have it. A name without extension gets ".json", and the bytes are returned as stored,
// without the rewriting done on saving. Reading is open to remote addresses.
TEST_F(LojaTeste, ServeDaPastaOuDosArquivosFixos) {
  pasta.escreve("exemplo.json", R"({"de":"pasta"})");
  pasta.escreve("arquivos_fixos/fixo.json", R"({"de":"fixos"})");
  pasta.escreve("arquivos_fixos/exemplo.json", R"({"de":"fixos"})");
  pasta.escreve("tabela.csv", "a;b");
  Resposta r = serve("GET", "exemplo");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.tipo, "application/json");
  EXPECT_EQ(r.corpo, R"({"de":"pasta"})");
  EXPECT_EQ(serve("POST", "fixo.json").corpo, R"({"de":"fixos"})");
  EXPECT_EQ(serve("GET", "tabela.csv", "10.1.1.1").corpo, "a;b");
  EXPECT_EQ(serve("GET", "../../tabela.csv").corpo, "a;b");
}

// The extension is judged before the file is looked for: a.txt does not exist, yet it gets the
// refusal and not the message for a missing file. The comparison keeps case, and names without an
// extension are looked up as .json, so the last three are simply not found.
TEST_F(LojaTeste, ServeRecusaExtensoesEAusentes) {
  pasta.escreve("a.exe", "x");
  pasta.escreve("a.JSON", "x");
  struct Caso {
    const char* segmento;
    int status;
    const char* texto;
  };
  const Caso casos[] = {
      {"a.exe", 400, "Solicitação não autorizada"},
      {"a.JSON", 400, "Solicitação não autorizada"},
      {"a.txt", 400, "Solicitação não autorizada"},
      {"falta", 400, "Arquivo não localizado"},
      {"..", 400, "Arquivo não localizado"},
      {"arquivos_fixos", 400, "Arquivo não localizado"},
  };
  for (const Caso& c : casos) {
    Resposta r = serve("GET", c.segmento);
    EXPECT_EQ(r.status, c.status) << c.segmento;
    EXPECT_EQ(r.corpo, c.texto) << c.segmento;
  }
}

TEST_F(LojaTeste, DeleteDevolveOsBytesEApagaSoJson) {
  pasta.escreve("g.json", R"({"a":1})");
  pasta.escreve("t.csv", "a;b");
  Resposta r = serve("DELETE", "g");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.tipo, "application/json");
  EXPECT_EQ(r.corpo, R"({"a":1})");
  ASSERT_EQ(r.cabecalhos.size(), 1U);
  // The header repeats the name as it was requested, "g", not the stored "g.json".
  EXPECT_EQ(r.cabecalhos[0], std::make_pair(std::string("Content-Disposition"),
                                            std::string("inline; filename=\"g\"")));
  EXPECT_FALSE(fs::exists(pasta.caminho() / "g.json"));

  // A file of another type is returned with success but not removed, so a 200 from DELETE does not
  // prove that the file is gone.
  Resposta csv = serve("DELETE", "t.csv");
  EXPECT_EQ(csv.corpo, "a;b");
  EXPECT_TRUE(fs::exists(pasta.caminho() / "t.csv"));

  Resposta ausente = serve("DELETE", "g");
  EXPECT_EQ(ausente.status, 400);
  EXPECT_EQ(ausente.corpo, "Arquivo não localizado");
}

// As with overwriting, the token in the name is the permission. Without it the file stays and the
// answer is a refusal; with it the same remote address can delete.
TEST_F(LojaTeste, DeleteRemotoExigeToken) {
  pasta.escreve("g.json", "{}");
  Resposta r = serve("DELETE", "g.json", "127.0.0.2");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.corpo, "Solicitação não autorizada");
  EXPECT_TRUE(fs::exists(pasta.caminho() / "g.json"));

  std::string nome = corpoJson(salva("meu", R"({"x":1})", "127.0.0.2"))["nomeArquivoServidor"];
  Resposta apagado = serve("DELETE", nome, "127.0.0.2");
  EXPECT_EQ(apagado.status, 200);
  EXPECT_EQ(apagado.corpo, R"({"x": 1})");
  EXPECT_FALSE(fs::exists(pasta.caminho() / nome));
}

// The download route has its own root, arquivos_baixar, with its own arquivos_fixos searched
// second. A file directly in the main folder is not reachable through it, and the remote address
// makes no difference.
TEST_F(LojaTeste, DownloadsUsamSuaPropriaPasta) {
  pasta.escreve("arquivos_baixar/base.zip", "ZIP");
  pasta.escreve("arquivos_baixar/arquivos_fixos/manual.pdf", "PDF");
  pasta.escreve("so_na_pasta.pdf", "nao");
  Requisicao r = requisicao("GET", "10.0.0.1");
  r.parametros["arquivopath"] = "base.zip";
  Resposta zip = arquivos::baixar_arquivo_r(r, cfg);
  EXPECT_EQ(zip.corpo, "ZIP");
  EXPECT_EQ(zip.tipo, "application/zip");
  r.parametros["arquivopath"] = "manual.pdf";
  EXPECT_EQ(arquivos::baixar_arquivo_r(r, cfg).corpo, "PDF");
  r.parametros["arquivopath"] = "so_na_pasta.pdf";
  EXPECT_EQ(arquivos::baixar_arquivo_r(r, cfg).status, 400);
}

// A bare name is looked for in the store's folder, while an absolute path is used as given, and
// the two have different messages when nothing is found. The extension is checked ignoring case,
// so Relatorio.PDF opens, and prog.sh is refused although it exists.
TEST_F(LojaTeste, AbrirArquivo) {
  pasta.escreve("notas.txt", "x");
  pasta.escreve("prog.sh", "x");
  fs::path externo = pasta.escreve("sub/Relatorio.PDF", "x");
  struct Caso {
    json nome;
    const char* endereco;
    json esperado;
  };
  const Caso casos[] = {
      {"notas.txt", "127.0.0.1", {{"retorno", true}, {"mensagem", "Arquivo aberto,"}}},
      {externo.string(), "127.0.0.1", {{"retorno", true}, {"mensagem", "Arquivo aberto,"}}},
      {"falta.txt",
       "127.0.0.1",
       {{"retorno", false}, {"mensagem", "Não foi localizado na pasta arquivos do projeto."}}},
      {"/nao/existe.txt",
       "127.0.0.1",
       {{"retorno", false}, {"mensagem", "Arquivo não localizado,"}}},
      {"prog.sh",
       "127.0.0.1",
       {{"retorno", false}, {"mensagem", "Extensão de arquivo não autorizada,"}}},
      {"notas.txt", "127.0.0.2", {{"retorno", false}, {"mensagem", "Operação não autorizada,"}}},
  };
  console::Captura captura;
  for (const Caso& c : casos) {
    EXPECT_EQ(corpoJson(abre(json::array({c.nome}), c.endereco)), c.esperado) << c.nome;
  }
  std::string saida = captura.saida();
  // The last case is the remote one: the requested name is printed first and the refusal with the
  // address after it, so refused attempts leave a trace too.
  EXPECT_NE(saida.find("serve_abrirArquivoLocal: notas.txt\noperação negada. 127.0.0.2\n"),
            std::string::npos);
  // Just the two successful cases may reach the opener, in table order.
  ASSERT_EQ(abertos.size(), 2U);
  EXPECT_EQ(abertos[0], pasta.caminho() / "notas.txt");
  EXPECT_EQ(abertos[1], externo);

  cfg.bArquivosDownload = false;
  Resposta desligado = abre(json::array({"notas.txt"}));
  // With transfers switched off the route answers 400 in plain text, unlike the refusals above,
  // which are JSON with "retorno" false.
  EXPECT_EQ(desligado.status, 400);
  EXPECT_EQ(desligado.corpo, "Solicitação não autorizada");
  EXPECT_EQ(abertos.size(), 2U);
}

// There are three kinds of result: a path when the file may be used, an empty string when it is
// not found, and nullopt when the extension is refused. The flag says whether absolute paths are
// accepted; with false, even an existing one counts as not found.
TEST_F(LojaTeste, CaminhoArquivoLocal) {
  pasta.escreve("doc.PDF", "x");
  pasta.escreve("prog.sh", "x");
  fs::path externo = pasta.escreve("sub/texto.txt", "x");
  const fs::path& dir = cfg.local_file_dir;
  EXPECT_EQ(arquivos::caminhoArquivoLocal("doc.PDF", false, dir), (dir / "doc.PDF").string());
  EXPECT_EQ(arquivos::caminhoArquivoLocal("prog.sh", true, dir), std::nullopt);
  EXPECT_EQ(arquivos::caminhoArquivoLocal("falta.pdf", true, dir), "");
  EXPECT_EQ(arquivos::caminhoArquivoLocal(externo.string(), true, dir), externo.string());
  EXPECT_EQ(arquivos::caminhoArquivoLocal(externo.string(), false, dir), "");
}

TEST(AbreComAplicativoPadrao, NomeVaiComoUmArgumentoSemShell) {
  // The desktop's opener gets the path as one argument: a name full of shell
  // syntax runs nothing. A stand-in opener on PATH records its arguments.
  apoio::PastaTemporaria pasta;
  fs::path registro = pasta.caminho() / "argumentos";
  fs::path abridor = pasta.escreve(
      "bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                          registro.string() + ".tmp\"\n/bin/mv \"" + registro.string() +
                          ".tmp\" \"" + registro.string() + "\"\n");
  fs::permissions(abridor, fs::perms::owner_all);
  fs::path hostil = pasta.escreve("a; touch $(echo feito) `x` && b.txt", "x");
  // Copied into a string at once, because the pointer from getenv may no longer be valid after
  // setenv.
  std::string antes = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (pasta.caminho() / "bin").c_str(), 1);
  bool aberto = arquivos::abreComAplicativoPadrao(hostil);
  ::setenv("PATH", antes.c_str(), 1);
  // Checked after PATH is restored: a failed ASSERT leaves the test at once, and the tests after
  // it would run with the wrong PATH.
  ASSERT_TRUE(aberto);
  // The opener runs as a separate process and may finish after the call returns, so the test waits
  // for its record.
  EXPECT_TRUE(apoio::esperaQue([&] { return fs::exists(registro); }));
  // The script prints one line per argument, so a path split at its blanks would give several
  // lines here.
  EXPECT_EQ(pasta.le("argumentos"), hostil.string() + "\n");
  // Had a shell run the name, "touch" would have created this file in its working directory, so
  // both the temporary folder and the current one are checked.
  EXPECT_FALSE(fs::exists(pasta.caminho() / "feito"));
  EXPECT_FALSE(fs::exists("feito"));
}

// A relative folder is joined to the program's folder, while an absolute one is kept and the
// program's folder ignored. The download folder is derived from the result, so it moves along with
// it.
TEST(ConfigArquivos, PastaRelativaAoPrograma) {
  ConfigArquivos rel = arquivos::configArquivos("arquivos", "/opt/vorsa", false, false);
  EXPECT_EQ(rel.local_file_dir, fs::path("/opt/vorsa/arquivos"));
  EXPECT_EQ(rel.local_file_dir_baixar, fs::path("/opt/vorsa/arquivos/arquivos_baixar"));
  ConfigArquivos abs = arquivos::configArquivos("/dados/u", "/opt/vorsa", true, true);
  EXPECT_EQ(abs.local_file_dir, fs::path("/dados/u"));
  EXPECT_TRUE(abs.bDemo);
  EXPECT_TRUE(abs.bArquivosDownload);
}

}  // namespace
