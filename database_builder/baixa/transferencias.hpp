#pragma once
// Fetches archives over HTTP or HTTPS into a folder, at most N at a time,
// each in one piece through the work file "<destination>.part":
//   - only http and https, also after redirects; TLS certificates verified;
//   - a transfer that receives nothing for `limiteSemProgresso` seconds is
//     stalled (there is no limit on its total time);
//   - the work file becomes the destination only when the answer was 2xx,
//     the byte count equals Content-Length (when sent) and verificaZip
//     passes; an archive that fails the zip check is deleted;
//   - a failure is tried again after a pause that doubles each time, up to
//     `tentativas` tries in all; bytes already in the work file (of this run
//     or an earlier one) are asked for no more: the next request carries
//     "Range: bytes=<size>-", and an answer 200 instead of 206 starts over.
// Sizes are first asked with HEAD so that the progress display knows the
// total. Messages and the display are handed to the caller's functions, on
// the calling thread only.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dados_cnpj_baixa {

struct OpcoesTransferencias {
  int simultaneos = 5;
  long limiteSemProgresso = 120;  // seconds; also the limit to connect
  int tentativas = 3;
  std::chrono::milliseconds espera{5000};  // before the second try
  std::vector<std::string> cabecalhos;     // request headers, "Name: value"
  std::chrono::milliseconds intervaloProgresso{250};
};

struct Item {
  std::string url;
  std::filesystem::path destino;
  bool presente = false;  // already in the folder: only checked, never fetched
};

struct Desfecho {
  bool ok = false;
  std::string erro;  // why not, after the last try
};

struct Observador {
  std::function<void(const std::string&)> mensagem;
  // The progress text (see progresso.hpp); `fim` on the last call.
  std::function<void(const std::string&, bool)> progresso;
};

// Runs every item and waits for all; one outcome per item, in order.
std::vector<Desfecho> transfere(const std::vector<Item>& itens, const OpcoesTransferencias& opcoes,
                                const Observador& observador);

}  // namespace dados_cnpj_baixa
