/*
 * Builds the server's configuration from two ini files and the command line. carrega reads
 * vorsa.ini, runs the parser once to learn which second file to read over it, then runs it again
 * so that the merged files supply the defaults and the options still win. The parser is driven by
 * one table: classifica matches words against its rows, runParser turns them into actions, and
 * atribui writes the values into Par. Help, a bad command line and a failed load do not return;
 * they print their text and throw Parada with 0, 2 and 1.
 */
#include "config/vorsa_config.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <utility>

#include "comum/texto.hpp"

namespace vorsa_config {

namespace {

// texto and inteiro take a value from the command line; liga and desliga take none and store true
// and false, so two rows can share one field; ajuda prints the help and stops.
enum class Tipo { texto, inteiro, liga, desliga, ajuda };

// One row of the option table. `campo` writes the parsed value into Par.
struct Opcao {
  const char* curta;
  const char* longa;
  // Key of the setter in atribui and, in capitals, the placeholder shown for the value in the
  // help.
  const char* destino;
  Tipo tipo;
  const char* ajuda;  // nullptr: no help text
};

// The options in the order of the help text.
const std::vector<Opcao>& tabelaOpcoes() {
  // Static, because Palavra and the search helpers keep pointers to its rows. A new destino also
  // needs a setter in atribui.
  static const std::vector<Opcao> kTabela = {
      {"-h", "--help", "help", Tipo::ajuda, "show this help message and exit"},
      {"-i", "--inicial", "cpfcnpjInicial", Tipo::texto,
       "1 ou mais cnpj separados por ponto e vírgula; Nome ou Razao Social Completa"},
      {"-c", "--camada", "camadaInicial", Tipo::inteiro, "camada"},
      {"-k", "--conf_file", "conf_file", Tipo::texto, "defina arquivo de configuração"},
      {"-j", "--json", "idArquivoServidor", Tipo::texto, "nome json no servidor"},
      {"-a", "--lista", "arquivoEntrada", Tipo::texto, "inserir itens de arquivo em gráfico"},
      {"-e", "--encoding", "encodingArquivo", Tipo::texto, "codificação do arquivo"},
      {"-p", "--pasta", "pasta_arquivos", Tipo::texto, "pasta de arquivos do usuário do projeto"},
      {"-f", "--porta_servidor", "porta_servidor", Tipo::inteiro, "porta da aplicação"},
      {"-t", "--texto-embaixo", "btextoEmbaixoIcone", Tipo::liga, "texto em baixo do ícone"},
      {"-T", "--texto-ao-lado", "btextoEmbaixoIcone", Tipo::desliga, "texto ao lado do ícone"},
      {"-m", "--n-mensagem", "bExibeMensagemInicial", Tipo::desliga, "não exibe mensagem inicial"},
      {"-M", "--mensagem", "bExibeMensagemInicial", Tipo::liga, "exibe mensagem inicial"},
      {"-y", "--n-menuinserir", "bMenuInserirInicial", Tipo::desliga,
       "não exibe menu para inserir no inicio"},
      {"-Y", "--menuinserir", "bMenuInserirInicial", Tipo::liga,
       "exibe menu para inserir no inicio"},
      {"-d", "--download", "bArquivosDownload", Tipo::liga, "permitir download da pasta arquivos"},
      {"-D", "--n-download", "bArquivosDownload", Tipo::desliga, nullptr},
      {"-n", "--sheet-name", "excel_sheet_name", Tipo::texto, "nome da aba do excel"},
      {"-s", "--separador", "separador", Tipo::texto, "separador arquivo csv"},
      {"-l", "--tipo_lista", "tipo_lista", Tipo::texto, "define tipo de entrada, _+  _* _>"},
  };
  return kTabela;
}

// Decides whether runParser looks for a value and whether the help shows a placeholder.
bool temValor(const Opcao& o) { return o.tipo == Tipo::texto || o.tipo == Tipo::inteiro; }

// Writes a parsed value into its field of the record.
void atribui(Par& p, const std::string& destino, const std::string& texto, int64_t inteiro,
             bool booleano) {
  // A setter uses the one argument that fits its field and ignores the other two. A destino
  // without an entry makes at() throw std::out_of_range, which runParser does not catch; "help"
  // has none because runParser handles it earlier.
  static const std::map<std::string, std::function<void(Par&, const std::string&, int64_t, bool)>>
      kCampos = {
          {"cpfcnpjInicial",
           [](Par& r, const std::string& t, int64_t, bool) { r.cpfcnpjInicial = t; }},
          {"camadaInicial",
           [](Par& r, const std::string&, int64_t n, bool) { r.camadaInicial = n; }},
          {"conf_file", [](Par& r, const std::string& t, int64_t, bool) { r.conf_file = t; }},
          {"idArquivoServidor",
           [](Par& r, const std::string& t, int64_t, bool) { r.idArquivoServidor = t; }},
          {"arquivoEntrada",
           [](Par& r, const std::string& t, int64_t, bool) { r.arquivoEntrada = t; }},
          {"encodingArquivo",
           [](Par& r, const std::string& t, int64_t, bool) { r.encodingArquivo = t; }},
          {"pasta_arquivos",
           [](Par& r, const std::string& t, int64_t, bool) { r.pasta_arquivos = t; }},
          {"porta_servidor",
           [](Par& r, const std::string&, int64_t n, bool) { r.porta_servidor = n; }},
          {"btextoEmbaixoIcone",
           [](Par& r, const std::string&, int64_t, bool b) { r.btextoEmbaixoIcone = b; }},
          {"bExibeMensagemInicial",
           [](Par& r, const std::string&, int64_t, bool b) { r.bExibeMensagemInicial = b; }},
          {"bMenuInserirInicial",
           [](Par& r, const std::string&, int64_t, bool b) { r.bMenuInserirInicial = b; }},
          {"bArquivosDownload",
           [](Par& r, const std::string&, int64_t, bool b) { r.bArquivosDownload = b; }},
          {"excel_sheet_name",
           [](Par& r, const std::string& t, int64_t, bool) { r.excel_sheet_name = t; }},
          {"separador", [](Par& r, const std::string& t, int64_t, bool) { r.separador = t; }},
          {"tipo_lista", [](Par& r, const std::string& t, int64_t, bool) { r.tipo_lista = t; }},
      };
  kCampos.at(destino)(p, texto, inteiro, booleano);
}

// An option with a value gives "-p PASTA_ARQUIVOS, --pasta PASTA_ARQUIVOS", one without gives "-h,
// --help".
std::string invocacao(const Opcao& o) {
  if (!temValor(o)) {
    return std::string(o.curta) + ", " + o.longa;
  }
  std::string meta = texto::maiusculasAscii(o.destino);
  return std::string(o.curta) + " " + meta + ", " + o.longa + " " + meta;
}

// The usage text names the short form alone: "[-p PASTA_ARQUIVOS]" or "[-h]".
std::string parteUso(const Opcao& o) {
  if (!temValor(o)) {
    return std::string("[") + o.curta + "]";
  }
  return std::string("[") + o.curta + " " + texto::maiusculasAscii(o.destino) + "]";
}

// Greedy word wrap, as the help formatter does it.
std::vector<std::string> quebra(const std::string& texto, size_t largura) {
  std::vector<std::string> palavras;
  std::string atual;
  for (char c : texto) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!atual.empty()) {
        palavras.push_back(atual);
        atual.clear();
      }
    } else {
      atual.push_back(c);
    }
  }
  if (!atual.empty()) {
    palavras.push_back(atual);
  }
  std::vector<std::string> linhas;
  std::string linha;
  for (const std::string& p : palavras) {
    // The test on linha keeps a word longer than the width whole on a line of its own. At width
    // 11, "porta da aplicação" breaks after "porta da", whose 8 columns plus a blank and the next
    // word pass 11.
    if (!linha.empty() && texto::tamanho(linha) + 1 + texto::tamanho(p) > largura) {
      linhas.push_back(linha);
      linha.clear();
    }
    linha += (linha.empty() ? "" : " ") + p;
  }
  if (!linha.empty()) {
    linhas.push_back(linha);
  }
  return linhas;
}

// A command-line word classified: an option (known or not) or a plain word.
struct Palavra {
  bool opcao = false;
  const Opcao* acao = nullptr;  // nullptr: unknown option or a plain word
  std::string escrita;          // option string as matched ("-f", "--pasta")
  // Value written in the same word: "x" for "--pasta=x" or "-px". "--pasta=" holds an empty
  // string, which is a value, while nullopt means that none was attached.
  std::optional<std::string> explicito;
  // The word as typed, needed when it serves as an option's value or is reported as unrecognized.
  std::string original;
  bool fimOpcoes = false;  // the "--" marker
};

// Raised while words are classified or applied; runParser turns it into the usage text, the
// message and Parada(2).
class ErroArgumento : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string nomeAcao(const Opcao& o) { return std::string(o.curta) + "/" + o.longa; }

// All option strings in registration order, each with its option.
std::vector<std::pair<std::string, const Opcao*>> todasEscritas() {
  std::vector<std::pair<std::string, const Opcao*>> r;
  for (const Opcao& o : tabelaOpcoes()) {
    r.emplace_back(o.curta, &o);
    r.emplace_back(o.longa, &o);
  }
  return r;
}

// The pointer leads to the static table, so it outlives the list built for the search.
const Opcao* exata(const std::string& s) {
  for (auto& [escrita, o] : todasEscritas()) {
    if (escrita == s) {
      return o;
    }
  }
  return nullptr;
}

bool pareceNegativo(const std::string& s) {
  // "-5", "-.5", "-1.5"
  if (s.size() < 2 || s[0] != '-') {
    return false;
  }
  std::string r = s.substr(1);
  auto ponto = r.find('.');
  auto digitos = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(), texto::ehDigito);
  };
  if (ponto == std::string::npos) {
    return !r.empty() && digitos(r);
  }
  std::string a = r.substr(0, ponto);
  std::string b = r.substr(ponto + 1);
  // all_of holds for an empty text, so "-.5" passes with nothing before the point; "-5." is
  // refused because b must not be empty.
  return !b.empty() && digitos(a) && digitos(b);
}

// Tries the exact option first, then the part before "=", then abbreviations and attached values.
// What matches nothing is a plain word when it looks like a negative number or holds a space, and
// an unknown option otherwise.
Palavra classifica(const std::string& arg) {
  Palavra p;
  p.original = arg;
  // "-" alone and the empty word are plain words, so they can serve as values.
  if (arg.empty() || arg[0] != '-' || arg.size() == 1) {
    return p;
  }
  if (const Opcao* o = exata(arg)) {
    p.opcao = true;
    p.acao = o;
    p.escrita = arg;
    return p;
  }
  auto igual = arg.find('=');
  if (igual != std::string::npos) {
    if (const Opcao* o = exata(arg.substr(0, igual))) {
      p.opcao = true;
      p.acao = o;
      p.escrita = arg.substr(0, igual);
      p.explicito = arg.substr(igual + 1);
      return p;
    }
  }
  struct Candidato {
    const Opcao* o;
    std::string escrita;
    std::optional<std::string> explicito;
  };
  std::vector<Candidato> candidatos;
  // Long options may be shortened while the start stays unique: "--past" finds "--pasta", but
  // "--texto" fits both "--texto-embaixo" and "--texto-ao-lado" and is refused.
  if (arg[1] == '-') {
    std::string prefixo = igual == std::string::npos ? arg : arg.substr(0, igual);
    std::optional<std::string> explicito;
    if (igual != std::string::npos) {
      explicito = arg.substr(igual + 1);
    }
    for (auto& [escrita, o] : todasEscritas()) {
      if (escrita.rfind(prefixo, 0) == 0) {
        candidatos.push_back({o, escrita, explicito});
      }
    }
  } else {
    // After a short option the rest of the word is attached to it: "-f5000" gives "5000" to "-f",
    // and "-inicial" with one dash is "-i" with "nicial".
    std::string curta = arg.substr(0, 2);
    for (auto& [escrita, o] : todasEscritas()) {
      if (escrita == curta) {
        candidatos.push_back({o, escrita, arg.substr(2)});
      } else if (escrita.rfind(arg, 0) == 0) {
        candidatos.push_back({o, escrita, std::nullopt});
      }
    }
  }
  if (candidatos.size() > 1) {
    std::string lista;
    for (const Candidato& c : candidatos) {
      lista += (lista.empty() ? "" : ", ") + c.escrita;
    }
    throw ErroArgumento("ambiguous option: " + arg + " could match " + lista);
  }
  if (candidatos.size() == 1) {
    p.opcao = true;
    p.acao = candidatos[0].o;
    p.escrita = candidatos[0].escrita;
    p.explicito = candidatos[0].explicito;
    return p;
  }
  // No option in the table is a digit, so "-5" gets here and "-c -5" can pass it as a value.
  if (pareceNegativo(arg) || arg.find(' ') != std::string::npos) {
    return p;
  }
  p.opcao = true;  // an unknown option
  return p;
}

// Fields not set here keep the values Par starts with. The reads throw ErroIni when a section is
// missing, which is why carrega checks BASE, INICIO and ETC before the first parse.
Par defaultsDe(const Ini& config) {
  Par p;
  p.pasta_arquivos = config.texto("BASE", "pasta_arquivos", "arquivos");
  p.porta_servidor = config.inteiro("BASE", "porta_servidor", 5000);
  p.bExibeMensagemInicial = config.booleano("INICIO", "exibe_mensagem_advertencia", true);
  p.bMenuInserirInicial = config.booleano("INICIO", "exibe_menu_inserir", true);
  p.bArquivosDownload = config.booleano("ETC", "arquivos_download", false);
  return p;
}

void aplica(Par& p, const Opcao& o, const std::string& valor) {
  if (o.tipo == Tipo::inteiro) {
    // The ini values go through the same reader, so both sources accept the same integer forms.
    auto n = leInteiro(valor);
    if (!n) {
      throw ErroArgumento("argument " + nomeAcao(o) + ": invalid int value: '" + valor + "'");
    }
    atribui(p, o.destino, {}, *n, false);
  } else {
    atribui(p, o.destino, valor, 0, false);
  }
}

}  // namespace

// Puts everything on one line if it fits; otherwise packs the parts into lines without splitting
// an option from its placeholder.
std::string textoUso(const std::string& prog, int largura) {
  const std::string prefixo = "usage: ";
  std::vector<std::string> partes;
  for (const Opcao& o : tabelaOpcoes()) {
    partes.push_back(parteUso(o));
  }
  std::string junto = prog;
  for (const std::string& p : partes) {
    junto += " " + p;
  }
  // The lower bound also keeps a negative width from turning into a huge size_t.
  size_t larguraTexto = static_cast<size_t>(std::max(largura, 11));
  if (prefixo.size() + texto::tamanho(junto) <= larguraTexto) {
    return prefixo + junto + "\n";
  }
  auto linhasDe = [&](const std::vector<std::string>& ps, const std::string& indent,
                      bool comPrefixo) {
    std::vector<std::string> linhas;
    std::vector<std::string> linha;
    // Starts one column short, as the loop counts a blank before each part, the first included:
    // "usage: " gives 6, and "vorsa" makes it 12, the length of "usage: vorsa".
    size_t tamanho = comPrefixo ? prefixo.size() - 1 : indent.size() - 1;
    auto fecha = [&] {
      std::string t = indent;
      for (size_t i = 0; i < linha.size(); ++i) {
        t += (i ? " " : "") + linha[i];
      }
      linhas.push_back(t);
    };
    for (const std::string& p : ps) {
      // A part wider than the line still gets placed, alone, because an empty line is not closed.
      if (tamanho + 1 + texto::tamanho(p) > larguraTexto && !linha.empty()) {
        fecha();
        linha.clear();
        tamanho = indent.size() - 1;
      }
      linha.push_back(p);
      tamanho += texto::tamanho(p) + 1;
    }
    if (!linha.empty()) {
      fecha();
    }
    // The first line loses its indent because "usage: " goes in front of it.
    if (comPrefixo && !linhas.empty()) {
      linhas[0] = linhas[0].substr(indent.size());
    }
    return linhas;
  };
  std::vector<std::string> linhas;
  // A program name that leaves room shares its line with the first options, and the next lines
  // align after it: for "vorsa", 7 + 5 + 1 = 13 blanks. A longer one stands alone, above options
  // indented by 7.
  if (prefixo.size() + texto::tamanho(prog) <= 0.75 * static_cast<double>(larguraTexto)) {
    std::string indent(prefixo.size() + texto::tamanho(prog) + 1, ' ');
    std::vector<std::string> comProg = {prog};
    comProg.insert(comProg.end(), partes.begin(), partes.end());
    linhas = linhasDe(comProg, indent, true);
  } else {
    std::string indent(prefixo.size(), ' ');
    linhas = linhasDe(partes, indent, false);
    linhas.insert(linhas.begin(), prog);
  }
  std::string r = prefixo;
  for (size_t i = 0; i < linhas.size(); ++i) {
    r += (i ? "\n" : "") + linhas[i];
  }
  return r + "\n";
}

std::string textoAjuda(const std::string& prog, int largura) {
  std::string r = textoUso(prog, largura) + "\noptions:\n";
  const size_t indent = 2;
  size_t maiorInvocacao = 0;
  for (const Opcao& o : tabelaOpcoes()) {
    maiorInvocacao = std::max(maiorInvocacao, texto::tamanho(invocacao(o)) + indent);
  }
  // Upper limit for the column where the help texts start: 24 at a width of 78, 10 at 30, and
  // never below 4.
  size_t posicaoMaxima = static_cast<size_t>(std::min(24, std::max(largura - 20, 4)));
  size_t posicao = std::min(maiorInvocacao + 2, posicaoMaxima);
  // Subtracts at most the width itself, as the unsigned result would wrap round otherwise. 78 less
  // 24 leaves 54, and a very narrow terminal still gets 11.
  size_t larguraAjuda = std::max(static_cast<size_t>(std::max(largura, 0)) -
                                     std::min(posicao, static_cast<size_t>(std::max(largura, 0))),
                                 size_t{11});
  // Room for the names between the margin and two blanks: 24 - 2 - 2 = 20. posicao is at least 4,
  // so this does not wrap below zero.
  size_t larguraAcao = posicao - indent - 2;
  for (const Opcao& o : tabelaOpcoes()) {
    std::string cab = invocacao(o);
    std::string margem(indent, ' ');
    if (!o.ajuda) {
      r += margem + cab + "\n";
      continue;
    }
    std::vector<std::string> linhas = quebra(o.ajuda, larguraAjuda);
    // "-h, --help" fills 10 of the 20 columns and is padded by 12, so its text starts at 2 + 10 +
    // 12 = 24. A longer name takes a line of its own and the text starts on the next, at the same
    // column.
    if (texto::tamanho(cab) <= larguraAcao) {
      r += margem + cab + std::string(larguraAcao - texto::tamanho(cab) + 2, ' ');
    } else {
      r += margem + cab + "\n" + std::string(posicao, ' ');
    }
    for (size_t i = 0; i < linhas.size(); ++i) {
      if (i > 0) {
        r += std::string(posicao, ' ');
      }
      r += linhas[i] + "\n";
    }
  }
  return r;
}

// Starts from the configured defaults and applies the options from left to right, so the last one
// wins: "-t -T" leaves btextoEmbaixoIcone false.
Par runParser(const std::vector<std::string>& args, const Ini& config, const std::string& prog,
              const SaidaParser& saidas) {
  Par p = defaultsDe(config);
  try {
    std::vector<Palavra> palavras;
    bool fimOpcoes = false;
    // The words are classified before an action runs, so an ambiguous option is reported even when
    // "-h" comes before it.
    for (const std::string& a : args) {
      if (fimOpcoes) {
        Palavra w;
        w.original = a;
        palavras.push_back(w);
        continue;
      }
      if (a == "--") {
        // Ends the options; with no positional arguments it and every word
        // after it are unrecognized.
        fimOpcoes = true;
        Palavra w;
        w.original = a;
        w.fimOpcoes = true;
        palavras.push_back(w);
        continue;
      }
      palavras.push_back(classifica(a));
    }
    std::vector<std::string> sobras;
    for (size_t i = 0; i < palavras.size(); ++i) {
      Palavra& w = palavras[i];
      // There are no positional arguments, so a plain word that no option took as its value is
      // left over. It is reported after the loop, which lets a "-h" further on still print the
      // help.
      if (!w.opcao || !w.acao) {
        sobras.push_back(w.original);
        continue;
      }
      // The actions of this word ("-tTd" holds three), resolved before any
      // of them runs.
      std::vector<std::pair<const Opcao*, std::optional<std::string>>> acoes;
      const Opcao* o = w.acao;
      std::string escrita = w.escrita;
      std::optional<std::string> explicito = w.explicito;
      while (true) {
        if (temValor(*o)) {
          if (explicito) {
            acoes.emplace_back(o, *explicito);
            break;
          }
          // The next word must be a plain one: "-p -d" and "-p -- x" are errors.
          if (i + 1 >= palavras.size() || palavras[i + 1].opcao || palavras[i + 1].fimOpcoes) {
            throw ErroArgumento("argument " + nomeAcao(*o) + ": expected one argument");
          }
          // Steps past the word used as the value, so the outer loop does not count it as left
          // over.
          ++i;
          acoes.emplace_back(o, palavras[i].original);
          break;
        }
        if (!explicito) {
          acoes.emplace_back(o, std::nullopt);
          break;
        }
        // A flag takes no value, so "--download=1" and "-d=" stop here. After a short flag the
        // rest is read as more options.
        if (escrita[1] == '-' || explicito->empty()) {
          throw ErroArgumento("argument " + nomeAcao(*o) + ": ignored explicit argument '" +
                              *explicito + "'");
        }
        acoes.emplace_back(o, std::nullopt);
        // Takes the next letter as an option: "-tTd" goes through "-t" with "Td", "-T" with "d"
        // and "-d" with nothing. In "-df5000" the "-f" gets "5000" as its value, and in "-df" it
        // looks to the next word.
        std::string proxima = std::string("-") + (*explicito)[0];
        std::string resto = explicito->substr(1);
        const Opcao* seguinte = exata(proxima);
        if (!seguinte) {
          throw ErroArgumento("argument " + nomeAcao(*o) + ": ignored explicit argument '" +
                              *explicito + "'");
        }
        o = seguinte;
        escrita = proxima;
        explicito = resto.empty() ? std::nullopt : std::optional<std::string>(resto);
      }
      for (const auto& [acao, valor] : acoes) {
        if (acao->tipo == Tipo::ajuda) {
          saidas.saida << textoAjuda(prog, saidas.largura);
          saidas.saida.flush();
          // Parada is no ErroArgumento, so it passes the handler below.
          throw Parada(0);
        }
        if (valor) {
          aplica(p, *acao, *valor);
        } else {
          atribui(p, acao->destino, {}, 0, acao->tipo == Tipo::liga);
        }
      }
    }
    if (!sobras.empty()) {
      std::string lista;
      for (const std::string& s : sobras) {
        lista += (lista.empty() ? "" : " ") + s;
      }
      throw ErroArgumento("unrecognized arguments: " + lista);
    }
  } catch (const ErroArgumento& e) {
    saidas.erro << textoUso(prog, saidas.largura) << prog << ": error: " << e.what() << "\n";
    saidas.erro.flush();
    throw Parada(2);
  }
  return p;
}

Configuracao carrega(const std::vector<std::string>& args, const std::string& prog,
                     const std::string& pasta, const SaidaParser& saidas) {
  namespace fs = std::filesystem;
  std::ostream& out = saidas.saida;
  // Flushes the message and throws, so the code after a call to para does not run.
  auto para = [&](int codigo) {
    out.flush();
    throw Parada(codigo);
  };
  Ini config;
  Par p;
  try {
    fs::path ini = fs::path(pasta) / "vorsa.ini";
    if (!fs::exists(ini)) {
      out << "O arquivo de configuracao "
          << "vorsa.ini"
          << " não foi localizado. Parando...\n";
      para(1);
    }
    config.leArquivo(ini.string());
    for (const char* s : {"BASE", "INICIO", "ETC"}) {
      if (!config.temSecao(s)) {
        throw ErroIni("vorsa.ini: falta a seção [" + std::string(s) + "]");
      }
    }
    // First pass: of its result only conf_file is used, to find the second file. Help and a bad
    // command line already end here.
    p = runParser(args, config, prog, saidas);
    fs::path overlay = fs::path(p.conf_file);
    if (overlay.is_relative()) {
      overlay = fs::path(pasta) / overlay;
    }
    // An empty conf_file ends here too, since joined to pasta it names the folder itself.
    if (!fs::exists(overlay) || fs::is_directory(overlay)) {
      out << "O arquivo de configuracao " << p.conf_file << " não existe. Parando...\n";
      para(1);
    }
    config.leArquivo(overlay.string());
    // Second pass, with defaults from the merged files: a porta_servidor of 6000 in the second
    // file replaces a 5000 in vorsa.ini, and "-f 7000" beats both.
    p = runParser(args, config, prog, saidas);
    if (!p.arquivoEntrada.empty()) {
      fs::path entrada = fs::path(p.arquivoEntrada);
      if (entrada.is_relative()) {
        entrada = fs::path(pasta) / entrada;
      }
      if (!fs::exists(entrada)) {
        out << "O arquivo " << p.arquivoEntrada << " não existe. Parando...\n";
        para(1);
      }
      // Lower-cased so that "LISTA.CSV" passes. The extension includes its point; a name without
      // one gives an empty text, which is refused.
      std::string ext = texto::minusculasAscii(entrada.extension().string());
      static const std::vector<std::string> kAceitas = {".py",  ".js",   ".json", ".csv",
                                                        ".txt", ".xlsx", ".xls"};
      if (std::find(kAceitas.begin(), kAceitas.end(), ext) == kAceitas.end()) {
        out << "arquivo em extensão não reconhecida, deve ser csv, txt ou json:" << p.arquivoEntrada
            << "\n";
        para(1);
      }
    }
    // Checked after the merge, so LOGIN, API and RFB may come from either file.
    for (const char* s : {"LOGIN", "ETC", "INICIO", "API", "BASE", "RFB"}) {
      if (!config.temSecao(s)) {
        throw ErroIni("configuração: falta a seção [" + std::string(s) + "]");
      }
    }
    // Read before the return, which moves config away: the initializers run from left to right, so
    // a read placed among them would find it already moved.
    std::string referencia = config.texto("BASE", "referencia_bd", "");
    return Configuracao{std::move(config), std::move(p), std::move(referencia)};
  } catch (const ErroIni& e) {
    out << e.what() << "\n";
    para(1);
  }
  // Not reached, as para throws; it gives this path a return value.
  return {};
}

}  // namespace vorsa_config
