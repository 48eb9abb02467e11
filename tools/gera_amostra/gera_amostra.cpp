/*
 * Generates one month of sample data as 37 zip archives with one member each. The command line
 * becomes options, and geraAmostra builds a single model from them that its worker threads only
 * read. Each thread claims the next archive through a shared atomic index and lets libzip pull the
 * rows through a callback, which takes them from a Produtor block by block. produzMembro runs the
 * same producer without any zip, so both ways yield the same rows. The first failure in a thread
 * stops further archives from being started and is rethrown after all threads are joined.
 */
#include "gera_amostra.hpp"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tabelas.hpp"
#include "texto.hpp"

namespace gera_amostra {

namespace fs = std::filesystem;

namespace {

// A threshold, not a cap: a block is closed after the first group that brings it to 262,144 bytes
// or more, so it can end somewhat larger.
constexpr size_t kTamanhoBloco = 1 << 18;
constexpr unsigned kMaxTarefas = 64;

bool leInteiro(const std::string& texto, uint64_t& valor) {
  // The digit check rules out signs and spaces; from_chars then reports overflow, so
  // 18446744073709551616 is refused instead of wrapping.
  if (texto.empty() || texto.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  return erro == std::errc() && fim == texto.data() + texto.size();
}

// Accepts only the exact AAAA-MM-DD shape and leaves `data` untouched when it returns false.
bool leData(const std::string& texto, DataReferencia& data) {
  uint64_t a = 0, m = 0, d = 0;
  if (texto.size() != 10 || texto[4] != '-' || texto[7] != '-' ||
      !leInteiro(texto.substr(0, 4), a) || !leInteiro(texto.substr(5, 2), m) ||
      !leInteiro(texto.substr(8, 2), d)) {
    return false;
  }
  // The registry's file names keep only the last digit of the year, read
  // back as 202x.
  if (a < 2020 || a > 2029 || m < 1 || m > 12 || d < 1) {
    return false;
  }
  static constexpr unsigned kDiasMes[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Divisibility by 4 is a sufficient leap year test within 2020 to 2029. 2024-02-29 passes with a
  // maximum of 29, while 2026-02-29 fails against 28.
  unsigned maximo = kDiasMes[m - 1] + (m == 2 && a % 4 == 0 ? 1 : 0);
  if (d > maximo) {
    return false;
  }
  data = {static_cast<int>(a), static_cast<int>(m), static_cast<int>(d)};
  return true;
}

// Valid for 0 to 99 only; 7 gives "07".
std::string doisDigitos(int v) {
  return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

void linhaCodigo(std::string& saida, const LinhaCodigo& l) {
  acrescentaCampo(saida, l.codigo);
  saida.push_back(';');
  acrescentaCampo(saida, l.descricao);
  saida.push_back('\n');
}

// Pulls the rows of one member block by block.
class Produtor {
 public:
  // Keeps references to both arguments, so the model and the archive entry must outlive the
  // producer.
  Produtor(const Modelo& modelo, const Arquivo& arquivo)
      : modelo_(modelo), arquivo_(arquivo), grupos_(modelo.totais().grupos) {
    // A split archive starts at its own part number and a negative part means an unsplit one. Part
    // 3 therefore covers groups 3, 13, 23 and so on.
    proximoGrupo_ = arquivo.parte < 0 ? 0 : static_cast<uint64_t>(arquivo.parte);
  }

  // Appends the next block to `bloco`; false when nothing is left. `linhas`
  // grows by the rows appended.
  bool proximo(std::string& bloco, uint64_t& linhas) {
    const Tabelas& t = tabelas();
    const std::vector<LinhaCodigo>* codigos = nullptr;
    switch (arquivo_.tipo) {
      case Tipo::Cnaes:
        codigos = &t.cnaes;
        break;
      case Tipo::Motivos:
        codigos = &t.motivos;
        break;
      case Tipo::Municipios:
        codigos = &t.municipiosCodigo;
        break;
      case Tipo::Naturezas:
        codigos = &t.naturezas;
        break;
      case Tipo::Paises:
        codigos = &t.paises;
        break;
      case Tipo::Qualificacoes:
        codigos = &t.qualificacoes;
        break;
      default:
        break;
    }
    // A code table comes out whole as one block; feito_ makes the second call report the end.
    if (codigos) {
      if (feito_) {
        return false;
      }
      for (const auto& l : *codigos) {
        linhaCodigo(bloco, l);
      }
      linhas += codigos->size();
      feito_ = true;
      return true;
    }
    // Simples is a single archive and visits each group. The split kinds step by 10 from their
    // part number, so the ten parts together cover each group exactly once.
    uint64_t passo = arquivo_.tipo == Tipo::Simples ? 1 : 10;
    if (proximoGrupo_ >= grupos_) {
      return false;
    }
    // The size test looks at the whole string, so the caller must pass an emptied block. With a
    // full one the loop would add nothing and still return true, and the caller would never reach
    // the end.
    while (proximoGrupo_ < grupos_ && bloco.size() < kTamanhoBloco) {
      uint64_t g = proximoGrupo_;
      switch (arquivo_.tipo) {
        case Tipo::Empresas:
          linhas += modelo_.empresas(g, bloco);
          break;
        case Tipo::Estabelecimentos:
          linhas += modelo_.estabelecimentos(g, bloco);
          break;
        case Tipo::Socios:
          linhas += modelo_.socios(g, bloco);
          break;
        default:
          // Only Simples gets here, since the code tables returned earlier.
          linhas += modelo_.simples(g, bloco);
          break;
      }
      proximoGrupo_ += passo;
    }
    return true;
  }

 private:
  const Modelo& modelo_;
  const Arquivo& arquivo_;
  uint64_t grupos_;
  uint64_t proximoGrupo_ = 0;
  bool feito_ = false;
};

// The member's data source for libzip: rows are made while libzip
// compresses them, so no member is ever held whole in memory or on disk.
struct Fonte {
  // The three pointers are borrowed from escreveArquivo's caller and must stay valid until the
  // archive is closed or discarded.
  const Modelo* modelo = nullptr;
  const Arquivo* arquivo = nullptr;
  std::atomic<uint64_t>* linhas = nullptr;
  // Empty until libzip opens the source, because a Produtor cannot exist without its references.
  std::optional<Produtor> produtor;
  std::string bloco;
  size_t posicao = 0;
  bool fim = false;
  // Text of an exception caught in the callback; the zip error beside it can only carry a code.
  std::string falha;
  zip_error_t erro;
};

// libzip calls this with a command and expects -1 on failure, with details available through
// ZIP_SOURCE_ERROR. Exceptions are caught here because they must not travel through the C
// library's frames.
zip_int64_t fonteMembro(void* dados, void* destino, zip_uint64_t tamanho,
                        zip_source_cmd_t comando) {
  auto* f = static_cast<Fonte*>(dados);
  try {
    switch (comando) {
      case ZIP_SOURCE_OPEN:
        // A fresh producer and a cleared buffer make each opening start again at the first row.
        f->produtor.emplace(*f->modelo, *f->arquivo);
        f->bloco.clear();
        f->posicao = 0;
        f->fim = false;
        return 0;
      case ZIP_SOURCE_READ: {
        // Loops because a block may come back empty before the end, and returning 0 bytes would
        // tell libzip that the member is finished.
        while (f->posicao == f->bloco.size() && !f->fim) {
          f->bloco.clear();
          f->posicao = 0;
          uint64_t n = 0;
          f->fim = !f->produtor->proximo(f->bloco, n);
          // Relaxed order is enough: the counter only feeds the progress report and guards no
          // other data.
          f->linhas->fetch_add(n, std::memory_order_relaxed);
        }
        // A block larger than the request is handed out in pieces: 20,000 bytes read 8,192 at a
        // time give 8,192, 8,192 and 3,616.
        size_t n = std::min<size_t>(tamanho, f->bloco.size() - f->posicao);
        std::copy_n(f->bloco.data() + f->posicao, n, static_cast<char*>(destino));
        f->posicao += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        f->produtor.reset();
        return 0;
      case ZIP_SOURCE_STAT: {
        if (tamanho < sizeof(zip_stat_t)) {
          zip_error_set(&f->erro, ZIP_ER_INVAL, 0);
          return -1;
        }
        // No field is marked valid, so the member's size stays undeclared; it is not known before
        // the rows are made.
        zip_stat_init(static_cast<zip_stat_t*>(destino));
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&f->erro, destino, tamanho);
      case ZIP_SOURCE_FREE:
        // Nothing to release, since the Fonte lives on escreveArquivo's stack.
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
      default:
        zip_error_set(&f->erro, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  } catch (const std::exception& e) {
    f->falha = e.what();
    zip_error_set(&f->erro, ZIP_ER_INTERNAL, 0);
    return -1;
  }
}

void escreveArquivo(const Modelo& modelo, const Arquivo& arquivo, const fs::path& pasta,
                    std::atomic<uint64_t>& linhas, const DataReferencia& data) {
  fs::path caminho = pasta / arquivo.nome;
  int codigo = 0;
  // Truncation discards the members of an archive already at this path, so a repeated run replaces
  // it.
  zip_t* za = zip_open(caminho.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &codigo);
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, codigo);
    std::string msg = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw std::runtime_error(caminho.string() + ": " + msg);
  }
  // Must live until zip_close returns, because that is when libzip calls back into it.
  Fonte f;
  f.modelo = &modelo;
  f.arquivo = &arquivo;
  f.linhas = &linhas;
  zip_error_init(&f.erro);
  auto falha = [&](const std::string& onde) {
    // The message is copied before the discard, which frees the archive that the zip_strerror text
    // belongs to. An exception text from the callback wins, being more specific. This lambda
    // always throws, so the code after a call to it does not run.
    std::string msg = f.falha.empty() ? std::string(zip_strerror(za)) : f.falha;
    zip_discard(za);
    zip_error_fini(&f.erro);
    throw std::runtime_error(caminho.string() + ": " + onde + msg);
  };
  zip_source_t* fonte = zip_source_function(za, fonteMembro, &f);
  if (!fonte) {
    falha("");
  }
  zip_int64_t idx = zip_file_add(za, arquivo.membro.c_str(), fonte, 0);
  if (idx < 0) {
    // The archive takes ownership of the source only when the add succeeds; after a failure it has
    // to be freed here.
    zip_source_free(fonte);
    falha("");
  }
  auto i = static_cast<zip_uint64_t>(idx);
  // A fixed time stamp (08:00 of the reference date) keeps the bytes of two
  // runs equal.
  auto hora = static_cast<zip_uint16_t>(8 << 11);
  // DOS date: years since 1980 from bit 9, month from bit 5, then the day. 2026-10-10 gives 23552
  // + 320 + 10 = 23882.
  auto dia = static_cast<zip_uint16_t>(((data.ano - 1980) << 9) | (data.mes << 5) | data.dia);
  if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 1) < 0 ||
      zip_file_set_dostime(za, i, hora, dia, 0) < 0) {
    falha("");
  }
  // All rows are generated and compressed inside this call. A failed close leaves the archive
  // open, which is why falha can still read its error and discard it.
  if (zip_close(za) < 0) {
    falha("");
  }
  zip_error_fini(&f.erro);
}

}  // namespace

std::string textoUso() {
  return "uso: gera_amostra --saida PASTA --estabelecimentos N [--semente S] [--data AAAA-MM-DD] "
         "[--tarefas T]\n"
         "  --saida PASTA          pasta dos 37 arquivos zip (criada se faltar)\n"
         "  --estabelecimentos N   número de estabelecimentos, de 1 a 90000000\n"
         "  --semente S            semente dos dados (padrão 1): a mesma semente dá os mesmos "
         "bytes\n"
         "  --data AAAA-MM-DD      data de referência do mês (padrão 2026-10-10, ano de 2020 a "
         "2029)\n"
         "  --tarefas T            arquivos escritos ao mesmo tempo (padrão: um por processador, "
         "até 8)\n";
}

// Stops at the first problem, in argument order. Help also ends the parsing where it is met, so an
// error before it takes precedence.
ResultadoArgumentos leArgumentos(const std::vector<std::string>& args) {
  ResultadoArgumentos r;
  Opcoes o;
  bool temSaida = false, temN = false;
  std::vector<std::string> vistas;
  auto erro = [&](std::string msg) {
    r.erro = std::move(msg);
    return r;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--ajuda" || a == "-h" || a == "--help") {
      r.ajuda = true;
      return r;
    }
    static const std::vector<std::string> kOpcoes = {"--saida", "--estabelecimentos", "--semente",
                                                     "--data", "--tarefas"};
    if (std::find(kOpcoes.begin(), kOpcoes.end(), a) == kOpcoes.end()) {
      return erro("opção desconhecida: " + a);
    }
    if (std::find(vistas.begin(), vistas.end(), a) != vistas.end()) {
      return erro("opção repetida: " + a);
    }
    vistas.push_back(a);
    if (i + 1 >= args.size()) {
      return erro("falta o valor de " + a);
    }
    // Takes the next argument as the value whatever it looks like, even if it starts with dashes.
    const std::string& v = args[++i];
    uint64_t n = 0;
    if (a == "--saida") {
      if (v.empty()) {
        return erro("falta o valor de --saida");
      }
      o.saida = v;
      temSaida = true;
    } else if (a == "--estabelecimentos") {
      if (!leInteiro(v, n) || n < 1 || n > Modelo::kMaxEstabelecimentos) {
        return erro("valor inválido para --estabelecimentos: " + v +
                    " (esperado um inteiro de 1 a " + std::to_string(Modelo::kMaxEstabelecimentos) +
                    ")");
      }
      o.estabelecimentos = n;
      temN = true;
    } else if (a == "--semente") {
      // Zero is a valid seed, unlike the two counts, which start at 1.
      if (!leInteiro(v, n)) {
        return erro("valor inválido para --semente: " + v + " (esperado um inteiro não negativo)");
      }
      o.semente = n;
    } else if (a == "--data") {
      if (!leData(v, o.data)) {
        return erro("valor inválido para --data: " + v +
                    " (esperado AAAA-MM-DD, ano de 2020 a 2029)");
      }
    } else {
      // Only --tarefas can reach this branch because of the kOpcoes check above. A new option
      // needs both an entry in that list and its own branch before this one.
      if (!leInteiro(v, n) || n < 1 || n > kMaxTarefas) {
        return erro("valor inválido para --tarefas: " + v + " (esperado um inteiro de 1 a " +
                    std::to_string(kMaxTarefas) + ")");
      }
      o.tarefas = static_cast<unsigned>(n);
    }
  }
  if (!temSaida) {
    return erro("falta --saida");
  }
  if (!temN) {
    return erro("falta --estabelecimentos");
  }
  // Options are stored only after every check has passed, so an error or help result does not
  // carry the partly parsed ones.
  r.opcoes = o;
  return r;
}

std::vector<Arquivo> arquivosDoMes(const DataReferencia& data) {
  // The date mark keeps one digit of the year: 2026-03-07 gives "D60307".
  std::string d =
      "D" + std::to_string(data.ano % 10) + doisDigitos(data.mes) + doisDigitos(data.dia);
  std::vector<Arquivo> v = {
      {"Cnaes.zip", "F.K03200$Z." + d + ".CNAECSV", Tipo::Cnaes, -1},
      {"Motivos.zip", "F.K03200$Z." + d + ".MOTICSV", Tipo::Motivos, -1},
      {"Municipios.zip", "F.K03200$Z." + d + ".MUNICCSV", Tipo::Municipios, -1},
      {"Naturezas.zip", "F.K03200$Z." + d + ".NATJUCSV", Tipo::Naturezas, -1},
      {"Paises.zip", "F.K03200$Z." + d + ".PAISCSV", Tipo::Paises, -1},
      {"Qualificacoes.zip", "F.K03200$Z." + d + ".QUALSCSV", Tipo::Qualificacoes, -1},
      {"Simples.zip", "F.K03200$W.SIMPLES.CSV." + d, Tipo::Simples, -1},
  };
  struct Grande {
    const char* nome;
    const char* sufixo;
    Tipo tipo;
  };
  static constexpr Grande kGrandes[] = {{"Empresas", ".EMPRECSV", Tipo::Empresas},
                                        {"Estabelecimentos", ".ESTABELE", Tipo::Estabelecimentos},
                                        {"Socios", ".SOCIOCSV", Tipo::Socios}};
  for (const auto& g : kGrandes) {
    for (int k = 0; k < 10; ++k) {
      // The digit k goes into both names and is also the part number, which Produtor uses as the
      // first group. For 2026-10-10, Empresas3.zip holds K3241.K03200Y3.D61010.EMPRECSV.
      v.push_back({std::string(g.nome) + std::to_string(k) + ".zip",
                   "K3241.K03200Y" + std::to_string(k) + "." + d + g.sufixo, g.tipo, k});
    }
  }
  return v;
}

// Returns the number of rows. The view given to `escreve` is valid only during that call, since
// the block is cleared and reused; the clearing is also what lets the producer advance.
uint64_t produzMembro(const Modelo& modelo, const Arquivo& arquivo,
                      const std::function<void(std::string_view)>& escreve) {
  Produtor p(modelo, arquivo);
  std::string bloco;
  uint64_t linhas = 0;
  while (p.proximo(bloco, linhas)) {
    escreve(bloco);
    bloco.clear();
  }
  return linhas;
}

// Blocks until all archives are done. `progresso` may be empty; otherwise it runs on the calling
// thread, about every two seconds, with the rows produced so far.
Totais geraAmostra(const Opcoes& opcoes, const std::function<void(uint64_t)>& progresso) {
  Modelo modelo(opcoes.estabelecimentos, opcoes.semente, opcoes.data);
  tabelas();  // built once, before the threads share it
  std::error_code ec;
  fs::create_directories(opcoes.saida, ec);
  if (ec || !fs::is_directory(opcoes.saida)) {
    throw std::runtime_error(opcoes.saida.string() + ": não foi possível criar a pasta" +
                             (ec ? ": " + ec.message() : ""));
  }

  // Largest archives first, so that the threads end together.
  std::vector<Arquivo> arquivos = arquivosDoMes(opcoes.data);
  auto peso = [](Tipo t) {
    switch (t) {
      case Tipo::Estabelecimentos:
        return 0;
      case Tipo::Empresas:
        return 1;
      case Tipo::Socios:
        return 2;
      case Tipo::Simples:
        return 3;
      default:
        return 4;
    }
  };
  // A stable sort keeps the parts of one kind in order from 0 to 9.
  std::stable_sort(arquivos.begin(), arquivos.end(),
                   [&](const Arquivo& a, const Arquivo& b) { return peso(a.tipo) < peso(b.tipo); });

  unsigned tarefas = opcoes.tarefas;
  if (tarefas == 0) {
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // thread.
    tarefas = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  }
  tarefas = std::min<unsigned>(tarefas, static_cast<unsigned>(arquivos.size()));

  std::atomic<size_t> proximo{0};
  std::atomic<uint64_t> linhas{0};
  std::mutex mutex;
  std::condition_variable fim;
  // Set to the full count before any thread starts, so the wait below cannot see zero too early.
  // Together with primeiraFalha it is guarded by the mutex while the threads run.
  unsigned ativas = tarefas;
  std::exception_ptr primeiraFalha;
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < tarefas; ++t) {
    threads.emplace_back([&]() {
      // The atomic increment hands each index to one thread only, so no archive is written twice.
      for (size_t i = proximo++; i < arquivos.size(); i = proximo++) {
        try {
          escreveArquivo(modelo, arquivos[i], opcoes.saida, linhas, opcoes.data);
        } catch (...) {
          std::lock_guard<std::mutex> lock(mutex);
          if (!primeiraFalha) {
            primeiraFalha = std::current_exception();
          }
          // Moves the index past the end, so the other threads finish their current archive and
          // take no more.
          proximo = arquivos.size();
        }
      }
      std::lock_guard<std::mutex> lock(mutex);
      --ativas;
      fim.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The wait returns false on each timeout with threads still active, and that is the moment to
    // report progress.
    while (!fim.wait_for(lock, std::chrono::seconds(2), [&] { return ativas == 0; })) {
      if (progresso) {
        // Released during the callback, so that a slow one does not keep threads from recording a
        // failure or finishing.
        lock.unlock();
        progresso(linhas.load());
        lock.lock();
      }
    }
  }
  // The threads use this function's locals by reference, so they must be joined before it returns
  // or throws.
  for (auto& th : threads) {
    th.join();
  }
  if (primeiraFalha) {
    std::rethrow_exception(primeiraFalha);
  }
  // These totals come from the model, not from the row counter, which serves progress only.
  return modelo.totais();
}

}  // namespace gera_amostra
