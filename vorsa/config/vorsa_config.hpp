#pragma once
// Configuration of the server: the ini file vorsa.ini, the overlay file of
// option -k and the command line, read once at start (carrega) and read-only
// afterwards, except the one-shot start inputs that the main page clears.
//
// Start-up reads them once (carrega) and hands them on; no other module reads
// the files or the command line itself.
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "config/ini.hpp"

namespace vorsa_config {

// The option record: one field per command-line option, named by the
// option's destination.
struct Par {
  std::string cpfcnpjInicial;               // -i (one-shot start input)
  int64_t camadaInicial = 1;                // -c
  std::string conf_file = "vorsa.ini";      // -k
  std::string idArquivoServidor;            // -j (one-shot start input)
  std::string arquivoEntrada;               // -a (one-shot start input)
  std::string encodingArquivo = "utf8";     // -e
  std::string pasta_arquivos = "arquivos";  // -p, default [BASE] pasta_arquivos
  int64_t porta_servidor = 5000;            // -f, default [BASE] porta_servidor
  bool btextoEmbaixoIcone = true;           // -t / -T
  bool bExibeMensagemInicial = true;        // -m / -M, default [INICIO] exibe_mensagem_advertencia
  bool bMenuInserirInicial = true;          // -y / -Y, default [INICIO] exibe_menu_inserir
  bool bArquivosDownload = false;           // -d / -D, default [ETC] arquivos_download
  // -n: nullopt reads the first sheet; a given value is always a sheet name.
  std::optional<std::string> excel_sheet_name;
  std::string separador = "\t";  // -s
  std::string tipo_lista;        // -l
};

// The program stops: the message is already printed; main returns `codigo`.
class Parada : public std::exception {
 public:
  explicit Parada(int codigo) : codigo_(codigo) {}
  int codigo() const { return codigo_; }
  const char* what() const noexcept override { return "parada do programa"; }

 private:
  int codigo_;
};

// Where the parser writes usage, help and errors, and the line width of its
// help text (the terminal's columns minus 2).
struct SaidaParser {
  std::ostream& saida;
  std::ostream& erro;
  int largura = 78;
};

// Parses the command line (without the program name) against the option
// table, with the defaults of the marked options taken from `config` now.
// "-h"/"--help" prints the help and throws Parada(0); an unknown option, an
// ambiguous long prefix, a missing value or a bad integer prints the usage
// line and "<prog>: error: <text>" on `erro` and throws Parada(2). Throws
// ErroIni when a section that gives a default is missing or a default does
// not read as its kind.
Par runParser(const std::vector<std::string>& args, const Ini& config, const std::string& prog,
              const SaidaParser& saidas);

// The usage line(s) and the whole help text of the parser.
std::string textoUso(const std::string& prog, int largura);
std::string textoAjuda(const std::string& prog, int largura);

// What start-up reads: the ini document (vorsa.ini with the -k file over
// it), the option record and [BASE] referencia_bd.
struct Configuracao {
  Ini config;
  Par par;
  std::string referenciaBD;
};

// Start-up of the configuration, in order: reads `pasta`/vorsa.ini, parses
// the command line, reads the -k file over it, parses again, checks the -a
// file, reads referencia_bd; then checks that the six sections exist. Prints
// the start-up messages on `saida` and throws Parada(1) for a missing file
// or an unfit setting (the -a kind included), Parada(0)/Parada(2) from the
// parser.
Configuracao carrega(const std::vector<std::string>& args, const std::string& prog,
                     const std::string& pasta, const SaidaParser& saidas);

// The one-shot start inputs of par (-j, -a, -i): they act on the first page
// served after start only.
struct EntradasUnicas {
  std::string idArquivoServidor;
  std::string arquivoEntrada;
  std::string cpfcnpjInicial;
};

// Holds the one-shot inputs until a page takes them.
class EntradasIniciais {
 public:
  // Keeps the inputs of `par`.
  void define(const Par& par) {
    std::lock_guard<std::mutex> guarda(mutex_);
    entradas_ = {par.idArquivoServidor, par.arquivoEntrada, par.cpfcnpjInicial};
  }
  // The inputs as they are now, cleared in the same step. Safe to call from
  // any thread.
  EntradasUnicas toma() {
    std::lock_guard<std::mutex> guarda(mutex_);
    return std::exchange(entradas_, EntradasUnicas{});
  }

 private:
  std::mutex mutex_;
  EntradasUnicas entradas_;
};

}  // namespace vorsa_config
