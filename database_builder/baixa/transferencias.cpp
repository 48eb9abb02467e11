#include "baixa/transferencias.hpp"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "baixa/libcurl.hpp"
#include "baixa/progresso.hpp"
#include "baixa/verifica_zip.hpp"

namespace fs = std::filesystem;

namespace dados_cnpj_baixa {

namespace {

using Fase = SituacaoArquivo::Fase;
using Relogio = std::chrono::steady_clock;

constexpr long kLimiteTamanho = 10;  // seconds for the HEAD request of a size

// What a worker and the progress display share about one item.
struct Estado {
  std::atomic<Fase> fase{Fase::Espera};
  std::atomic<int64_t> feito{0};
  std::atomic<int64_t> total{-1};
};

// The messages of the workers, handed to the calling thread.
class Caixa {
 public:
  void poe(std::string m) {
    {
      std::lock_guard<std::mutex> l(m_);
      mensagens_.push_back(std::move(m));
    }
    cv_.notify_all();
  }
  void terminou() {
    {
      std::lock_guard<std::mutex> l(m_);
      fim_ = true;
    }
    cv_.notify_all();
  }
  // Waits up to `prazo` for a message or the end; gives what arrived.
  std::deque<std::string> espera(std::chrono::milliseconds prazo, bool& fim) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait_for(l, prazo, [&] { return fim_ || !mensagens_.empty(); });
    fim = fim_;
    std::deque<std::string> r;
    r.swap(mensagens_);
    return r;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::string> mensagens_;
  bool fim_ = false;
};

struct Cabecalhos {
  curl_slist* lista = nullptr;
  explicit Cabecalhos(const std::vector<std::string>& linhas) {
    for (const std::string& l : linhas) {
      lista = curl_slist_append(lista, l.c_str());
    }
  }
  ~Cabecalhos() { curl_slist_free_all(lista); }
  Cabecalhos(const Cabecalhos&) = delete;
  Cabecalhos& operator=(const Cabecalhos&) = delete;
};

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// An easy handle with the options every request of the transfers shares.
Easy novoPedido(const std::string& url, const OpcoesTransferencias& o, const Cabecalhos& cab,
                char* erro) {
  Easy c(curl_easy_init(), curl_easy_cleanup);
  if (!c) {
    return c;
  }
  CURL* h = c.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, cab.lista);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, o.limiteSemProgresso);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
  erro[0] = '\0';
  return c;
}

// The usual failures of a transfer in the user's words; libcurl's own text
// for the others. Its detail follows in parentheses.
std::string textoCurl(CURLcode rc, long status, const char* erro) {
  if (rc == CURLE_HTTP_RETURNED_ERROR) {
    return "status HTTP " + std::to_string(status);
  }
  static const std::pair<CURLcode, const char*> kTextos[] = {
      {CURLE_PARTIAL_FILE, "a transferência foi interrompida"},
      {CURLE_RECV_ERROR, "a conexão falhou ao receber dados"},
      {CURLE_OPERATION_TIMEDOUT, "o servidor não respondeu a tempo (tempo_limite_download)"},
      {CURLE_COULDNT_CONNECT, "não foi possível conectar ao servidor"},
      {CURLE_COULDNT_RESOLVE_HOST, "não foi possível encontrar o servidor"},
      {CURLE_UNSUPPORTED_PROTOCOL, "endereço recusado: só http e https são aceitos"},
      {CURLE_PEER_FAILED_VERIFICATION, "o certificado do servidor não foi aceito"},
      {CURLE_SSL_CONNECT_ERROR, "a conexão segura falhou"},
      {CURLE_TOO_MANY_REDIRECTS, "redirecionamentos demais"},
  };
  std::string t = curl_easy_strerror(rc);
  for (const auto& [codigo, texto] : kTextos) {
    if (codigo == rc) {
      t = texto;
    }
  }
  if (erro[0]) {
    t += " (" + std::string(erro) + ")";
  }
  return t;
}

int64_t tamanhoDe(const fs::path& p) {
  std::error_code e;
  auto n = fs::file_size(p, e);
  return e ? -1 : static_cast<int64_t>(n);
}

// The size that a HEAD request announces; -1 when unknown.
int64_t perguntaTamanho(const Item& item, const OpcoesTransferencias& o, const Cabecalhos& cab) {
  char erro[CURL_ERROR_SIZE];
  Easy c = novoPedido(item.url, o, cab, erro);
  if (!c) {
    return -1;
  }
  curl_easy_setopt(c.get(), CURLOPT_NOBODY, 1L);
  // Only the display needs it: a server slow to say is not waited for long.
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, std::min(o.limiteSemProgresso, kLimiteTamanho));
  if (curl_easy_perform(c.get()) != CURLE_OK) {
    return -1;
  }
  long status = 0;
  curl_off_t tamanho = -1;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(c.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &tamanho);
  return status >= 200 && status < 300 ? static_cast<int64_t>(tamanho) : -1;
}

// One request of one file: its callbacks' state.
struct Recepcao {
  CURL* c = nullptr;
  fs::path parcial;
  Estado* estado = nullptr;
  int64_t inicio = 0;            // bytes kept in the work file and asked to skip
  int64_t inicioIntervalo = -1;  // start of the answer's Content-Range
  bool decidiu = false;          // the first body byte has come
  bool descarta = false;         // the work file must go
  std::FILE* f = nullptr;
  int64_t recebidos = 0;
  std::string erro;  // why a callback stopped the transfer
  long limiteSemProgresso = 0;
  Relogio::time_point ultimoByte = Relogio::now();

  ~Recepcao() {
    if (f) {
      std::fclose(f);
    }
  }

  // Opens the work file for the answer: appended to after a 206 that starts
  // where it ends, rewritten otherwise. False stops the transfer.
  bool abre() {
    decidiu = true;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
      erro = "status HTTP " + std::to_string(status);
      return false;
    }
    bool continua = status == 206;
    if (continua && inicioIntervalo != inicio) {
      erro = "a resposta não começa no byte " + std::to_string(inicio) + " pedido";
      descarta = true;
      return false;
    }
    if (!continua) {
      inicio = 0;
    }
    f = std::fopen(parcial.c_str(), continua ? "ab" : "wb");
    if (!f) {
      erro = "não foi possível gravar " + parcial.string() + ": " + std::strerror(errno);
      return false;
    }
    curl_off_t tamanho = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &tamanho);
    estado->feito = inicio;
    estado->total = tamanho >= 0 ? inicio + static_cast<int64_t>(tamanho) : -1;
    return true;
  }

  static size_t grava(char* p, size_t t, size_t n, void* cls) {
    auto* r = static_cast<Recepcao*>(cls);
    size_t bytes = t * n;
    if (!r->decidiu && !r->abre()) {
      return 0;
    }
    if (std::fwrite(p, 1, bytes, r->f) != bytes) {
      r->erro = "erro ao gravar " + r->parcial.string() + ": " + std::strerror(errno);
      return 0;
    }
    r->recebidos += static_cast<int64_t>(bytes);
    r->estado->feito += static_cast<int64_t>(bytes);
    r->ultimoByte = Relogio::now();
    return bytes;
  }

  // Called by libcurl at least once a second: stops a transfer that has
  // received nothing (headers or body) for the limit.
  static int andamento(void* cls, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* r = static_cast<Recepcao*>(cls);
    if (Relogio::now() - r->ultimoByte <= std::chrono::seconds(r->limiteSemProgresso)) {
      return 0;
    }
    r->erro = "a transferência parou: nada recebido em " + std::to_string(r->limiteSemProgresso) +
              "s (tempo_limite_download)";
    return 1;
  }

  // Notes the Content-Range of the last answer (a redirect's headers come first).
  static size_t cabecalho(char* p, size_t t, size_t n, void* cls) {
    auto* r = static_cast<Recepcao*>(cls);
    r->ultimoByte = Relogio::now();
    std::string linha(p, t * n);
    if (linha.rfind("HTTP/", 0) == 0) {
      r->inicioIntervalo = -1;
    }
    const std::string nome = "content-range:";
    if (linha.size() > nome.size() && strncasecmp(linha.c_str(), nome.c_str(), nome.size()) == 0) {
      long long a = -1;
      if (std::sscanf(linha.c_str() + nome.size(), " bytes %lld-", &a) == 1) {
        r->inicioIntervalo = a;
      }
    }
    return t * n;
  }
};

struct Tentativa {
  bool ok = false;
  bool deNovoJa = false;  // start over at once, without counting a try
  std::string erro;
};

// The work file checked and renamed into place.
Tentativa conclui(const fs::path& parcial, const fs::path& destino, Estado& estado) {
  estado.fase = Fase::Verificando;
  std::string motivo = verificaZip(parcial);
  std::error_code e;
  if (!motivo.empty()) {
    fs::remove(parcial, e);
    estado.feito = 0;
    return {false, false, "o arquivo recebido não é um zip válido (" + motivo + ")"};
  }
  fs::rename(parcial, destino, e);
  if (e) {
    return {false, false, "não foi possível renomear " + parcial.string() + ": " + e.message()};
  }
  estado.fase = Fase::Pronto;
  estado.feito = tamanhoDe(destino);
  estado.total = estado.feito.load();
  return {true, false, ""};
}

// What one request left: the work file checked and renamed, or why not.
Tentativa avalia(const Item& item, Recepcao& r, CURLcode rc, const char* erro, Estado& estado) {
  long status = 0;
  curl_easy_getinfo(r.c, CURLINFO_RESPONSE_CODE, &status);
  bool fechou = true;
  if (r.f) {
    fechou = std::fclose(r.f) == 0;
    r.f = nullptr;
  }
  std::error_code e;
  if (r.descarta) {
    fs::remove(r.parcial, e);
    estado.feito = 0;
  }
  if (rc != CURLE_OK) {
    if (rc == CURLE_HTTP_RETURNED_ERROR && status == 416 && r.inicio > 0) {
      // The work file already holds everything the server has, or more.
      // When it fails the zip check it is gone, and the next request asks for the whole file.
      Tentativa t = conclui(r.parcial, item.destino, estado);
      t.deNovoJa = !t.ok && !fs::exists(r.parcial, e);
      return t;
    }
    return {false, false, r.erro.empty() ? textoCurl(rc, status, erro) : r.erro};
  }
  if (status < 200 || status > 299) {
    return {false, false, "status HTTP " + std::to_string(status)};
  }
  if (!fechou) {
    return {false, false, "erro ao gravar " + r.parcial.string()};
  }
  if (!r.decidiu && status != 206) {
    // An empty answer: the work file is that empty answer.
    if (std::FILE* f = std::fopen(r.parcial.c_str(), "wb")) {
      std::fclose(f);
    }
  }
  curl_off_t tamanho = -1;
  curl_easy_getinfo(r.c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &tamanho);
  if (tamanho >= 0 && r.recebidos != static_cast<int64_t>(tamanho)) {
    if (r.recebidos > static_cast<int64_t>(tamanho)) {
      fs::remove(r.parcial, e);
      estado.feito = 0;
    }
    return {
        false, false,
        "recebidos " + std::to_string(r.recebidos) + " de " + std::to_string(tamanho) + " bytes"};
  }
  return conclui(r.parcial, item.destino, estado);
}

// One request of the item, asking only for the bytes that its work file lacks.
Tentativa tentaUmaVez(const Item& item, const OpcoesTransferencias& o, const Cabecalhos& cab,
                      Estado& estado) {
  char erro[CURL_ERROR_SIZE];
  Easy c = novoPedido(item.url, o, cab, erro);
  if (!c) {
    return {false, false, "curl_easy_init falhou"};
  }
  Recepcao r;
  r.c = c.get();
  r.parcial = item.destino.string() + ".part";
  r.estado = &estado;
  r.inicio = std::max<int64_t>(0, tamanhoDe(r.parcial));
  r.limiteSemProgresso = o.limiteSemProgresso;
  std::string intervalo = std::to_string(r.inicio) + "-";
  if (r.inicio > 0) {
    curl_easy_setopt(c.get(), CURLOPT_RANGE, intervalo.c_str());
  }
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &Recepcao::grava);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, &Recepcao::cabecalho);
  curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, &Recepcao::andamento);
  curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, &r);
  curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
  estado.fase = Fase::Baixando;
  estado.feito = r.inicio;
  CURLcode rc = curl_easy_perform(c.get());
  return avalia(item, r, rc, erro, estado);
}

Desfecho baixa(const Item& item, const OpcoesTransferencias& o, const Cabecalhos& cab,
               Estado& estado, Caixa& caixa) {
  const std::string nome = item.destino.filename().string();
  auto pausa = o.espera;
  for (int t = 1;;) {
    Tentativa r = tentaUmaVez(item, o, cab, estado);
    if (r.ok) {
      return {true, ""};
    }
    if (r.deNovoJa) {
      continue;
    }
    if (t >= o.tentativas) {
      estado.fase = Fase::Falhou;
      return {false, r.erro};
    }
    ++t;
    estado.fase = Fase::Espera;
    caixa.poe(nome + ": " + r.erro + ". Nova tentativa (" + std::to_string(t) + " de " +
              std::to_string(o.tentativas) + ") em " +
              formataDuracao(std::chrono::duration<double>(pausa).count()) + ".");
    std::this_thread::sleep_for(pausa);
    pausa *= 2;
  }
}

// Runs f(0) .. f(n-1) on at most `simultaneos` threads; the calling thread
// runs `enquanto(fim)` until they are all done (then once more with true).
void emParalelo(size_t n, int simultaneos, const std::function<void(size_t)>& f, Caixa& caixa,
                const std::function<void(std::deque<std::string>, bool)>& enquanto) {
  std::atomic<size_t> proximo{0};
  std::atomic<int> vivos{0};
  std::vector<std::thread> threads;
  size_t quantos = std::min(n, static_cast<size_t>(std::max(1, simultaneos)));
  vivos = static_cast<int>(quantos);
  for (size_t i = 0; i < quantos; ++i) {
    threads.emplace_back([&] {
      for (size_t k = proximo++; k < n; k = proximo++) {
        f(k);
      }
      if (--vivos == 0) {
        caixa.terminou();
      }
    });
  }
  if (quantos == 0) {
    caixa.terminou();
  }
  for (bool fim = false; !fim;) {
    std::deque<std::string> mensagens = caixa.espera(std::chrono::milliseconds(250), fim);
    enquanto(std::move(mensagens), fim);
  }
  for (std::thread& t : threads) {
    t.join();
  }
}

// Recent rate of a byte counter, from the samples of the last few seconds.
class Taxa {
 public:
  double mede(Relogio::time_point agora, int64_t bytes) {
    amostras_.emplace_back(agora, bytes);
    while (amostras_.size() > 2 && agora - amostras_.front().first > std::chrono::seconds(5)) {
      amostras_.pop_front();
    }
    double dt = std::chrono::duration<double>(agora - amostras_.front().first).count();
    if (dt < 0.5) {
      return ultima_;
    }
    double db = static_cast<double>(bytes - amostras_.front().second);
    ultima_ = db > 0 ? db / dt : 0;
    return ultima_;
  }
  void zera() {
    amostras_.clear();
    ultima_ = 0;
  }

 private:
  std::deque<std::pair<Relogio::time_point, int64_t>> amostras_;
  double ultima_ = 0;
};

// The live progress display of the items, written at most every
// `intervalo` (and always at its end) and only when its text changes.
class Exibicao {
 public:
  Exibicao(const std::vector<Item>& itens, const std::vector<Estado>& estados,
           std::chrono::milliseconds intervalo, const Observador& observador)
      : itens_(itens),
        estados_(estados),
        intervalo_(intervalo),
        observador_(observador),
        taxas_(itens.size()),
        ultimaVez_(Relogio::now() - intervalo) {}

  void exibe(bool fim) {
    auto agora = Relogio::now();
    if (!fim && agora - ultimaVez_ < intervalo_) {
      return;
    }
    ultimaVez_ = agora;
    int64_t soma = 0;
    std::vector<SituacaoArquivo> s = situacoes(agora, soma);
    std::string texto = textoProgresso(s, taxaTotal_.mede(agora, soma));
    if ((texto != ultimo_ || fim) && observador_.progresso) {
      observador_.progresso(texto, fim);
    }
    ultimo_ = texto;
  }

 private:
  // What each item is at now; `soma` gets the bytes of all.
  std::vector<SituacaoArquivo> situacoes(Relogio::time_point agora, int64_t& soma) {
    std::vector<SituacaoArquivo> s(itens_.size());
    for (size_t i = 0; i < s.size(); ++i) {
      s[i].nome = itens_[i].destino.filename().string();
      s[i].fase = estados_[i].fase;
      s[i].feito = estados_[i].feito;
      s[i].total = estados_[i].total;
      // A file's rate counts only while its bytes come.
      if (s[i].fase == Fase::Baixando) {
        s[i].taxa = taxas_[i].mede(agora, s[i].feito);
      } else {
        taxas_[i].zera();
      }
      soma += s[i].feito;
    }
    return s;
  }

  const std::vector<Item>& itens_;
  const std::vector<Estado>& estados_;
  std::chrono::milliseconds intervalo_;
  const Observador& observador_;
  std::vector<Taxa> taxas_;
  Taxa taxaTotal_;
  std::string ultimo_;
  Relogio::time_point ultimaVez_;
};

// The bytes already on disk for each item; an item already in the folder is
// whole.
void tamanhosNoDisco(const std::vector<Item>& itens, std::vector<Estado>& estados) {
  for (size_t i = 0; i < itens.size(); ++i) {
    int64_t t = itens[i].presente ? tamanhoDe(itens[i].destino)
                                  : tamanhoDe(itens[i].destino.string() + ".part");
    estados[i].feito = std::max<int64_t>(0, t);
    if (itens[i].presente) {
      estados[i].total = std::max<int64_t>(0, t);
    }
  }
}

// One item to its end: an item already in the folder is only checked.
Desfecho trataItem(const Item& item, const OpcoesTransferencias& o, const Cabecalhos& cab,
                   Estado& estado, Caixa& caixa) {
  try {
    if (item.presente) {
      estado.fase = Fase::Verificando;
      std::string motivo = verificaZip(item.destino);
      estado.fase = motivo.empty() ? Fase::Pronto : Fase::Falhou;
      return {motivo.empty(), motivo};
    }
    return baixa(item, o, cab, estado, caixa);
  } catch (const std::exception& e) {
    estado.fase = Fase::Falhou;
    return {false, e.what()};
  }
}

}  // namespace

std::vector<Desfecho> transfere(const std::vector<Item>& itens, const OpcoesTransferencias& o,
                                const Observador& observador) {
  libcurl::inicia();
  const size_t n = itens.size();
  std::vector<Estado> estados(n);
  std::vector<Desfecho> desfechos(n);
  Cabecalhos cab(o.cabecalhos);
  auto mostra = [&](std::deque<std::string> mensagens) {
    for (const std::string& m : mensagens) {
      if (observador.mensagem) {
        observador.mensagem(m);
      }
    }
  };

  tamanhosNoDisco(itens, estados);
  {
    Caixa caixa;
    emParalelo(
        n, o.simultaneos,
        [&](size_t i) {
          if (!itens[i].presente) {
            estados[i].total = perguntaTamanho(itens[i], o, cab);
          }
        },
        caixa, [&](std::deque<std::string> m, bool) { mostra(std::move(m)); });
  }

  Exibicao exibicao(itens, estados, o.intervaloProgresso, observador);
  Caixa caixa;
  emParalelo(
      n, o.simultaneos,
      [&](size_t i) { desfechos[i] = trataItem(itens[i], o, cab, estados[i], caixa); }, caixa,
      [&](std::deque<std::string> m, bool fim) {
        mostra(std::move(m));
        exibicao.exibe(fim);
      });
  return desfechos;
}

}  // namespace dados_cnpj_baixa
