#pragma once
// A stand-in web server on 127.0.0.1 for the build tool's tests: it plays the
// public server deployment (the update-path document) and the tax
// authority's file server. Each path answers a scripted file: a status, a
// body, Range requests answered with 206 (or ignored), answers that break
// off after some bytes, redirects. It records every request and the most
// bodies it was sending at one time.
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace apoio {

// The bytes of a zip archive holding the members (name, bytes); with
// `armazenado` the members are stored without compression. The members carry
// a fixed time, so that the same members always give the same bytes.
inline std::string zipEmBytes(const std::vector<std::pair<std::string, std::string>>& membros,
                              bool armazenado = false) {
  zip_source_t* destino = zip_source_buffer_create(nullptr, 0, 0, nullptr);
  zip_source_keep(destino);
  zip_t* z = zip_open_from_source(destino, ZIP_TRUNCATE, nullptr);
  if (!z) {
    zip_source_free(destino);
    throw std::runtime_error("zip_open_from_source");
  }
  for (const auto& [nome, dados] : membros) {
    zip_source_t* s = zip_source_buffer(z, dados.data(), dados.size(), 0);
    zip_int64_t i = s ? zip_file_add(z, nome.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    // 2026-01-10 12:00:00 UTC.
    const time_t kHora = 1768046400;
    if (i < 0 || zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), kHora, 0) != 0 ||
        (armazenado &&
         zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0) != 0)) {
      zip_discard(z);
      zip_source_free(destino);
      throw std::runtime_error("zip_file_add");
    }
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    zip_source_free(destino);
    throw std::runtime_error("zip_close");
  }
  std::string bytes;
  zip_stat_t st;
  if (zip_source_stat(destino, &st) == 0 && zip_source_open(destino) == 0) {
    bytes.resize(st.size);
    zip_source_read(destino, bytes.data(), st.size);
    zip_source_close(destino);
  }
  zip_source_free(destino);
  return bytes;
}

class ServidorArquivos {
 public:
  struct Arquivo {
    std::string corpo;
    unsigned status = 200;
    bool aceitaIntervalo = true;  // a "Range: bytes=N-" request gets 206 from byte N
    int cortes = 0;               // the next `cortes` GET answers break off...
    size_t corteEm = 0;           // ...once the file's byte `corteEm` is reached
    std::string redireciona;      // when not empty: 302 to this address
    // At the break the answer first stalls this long (no byte, connection open).
    std::chrono::milliseconds travaNoCorte{0};
    // When not 0 the body goes in blocks of this many bytes, `intervalo` apart.
    size_t gota = 0;
    std::chrono::milliseconds intervalo{0};
  };
  static Arquivo arquivo(std::string corpo, unsigned status = 200) {
    Arquivo a;
    a.corpo = std::move(corpo);
    a.status = status;
    return a;
  }
  static Arquivo redirecao(std::string para) {
    Arquivo a;
    a.redireciona = std::move(para);
    return a;
  }
  struct Pedido {
    std::string metodo, caminho, intervalo, agente, aceita;
  };

  // Each GET body waits this long before its first byte (set before requests).
  std::chrono::milliseconds atraso{0};
  // With `juntos` > 0, each GET body also holds its first byte until that
  // many bodies have been in progress at one time (a minute at most), so
  // that a client that runs them side by side is seen doing so however
  // slowly it starts them (set before requests).
  int juntos = 0;

  ServidorArquivos() {
    sockaddr_in e{};
    e.sin_family = AF_INET;
    e.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    d_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION, 0,
                          nullptr, nullptr, &ServidorArquivos::atende, this, MHD_OPTION_SOCK_ADDR,
                          &e, MHD_OPTION_END);
    if (!d_) {
      throw std::runtime_error("MHD_start_daemon");
    }
    porta_ = MHD_get_daemon_info(d_, MHD_DAEMON_INFO_BIND_PORT)->port;
  }
  ~ServidorArquivos() { MHD_stop_daemon(d_); }
  ServidorArquivos(const ServidorArquivos&) = delete;
  ServidorArquivos& operator=(const ServidorArquivos&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(porta_); }

  void define(const std::string& caminho, Arquivo a) {
    std::lock_guard<std::mutex> l(m_);
    arquivos_[caminho] = std::move(a);
  }
  std::vector<Pedido> pedidos() {
    std::lock_guard<std::mutex> l(m_);
    return pedidos_;
  }
  // The GET requests of one path, in order.
  std::vector<Pedido> pedidosDe(const std::string& caminho) {
    std::vector<Pedido> r;
    for (const Pedido& p : pedidos()) {
      if (p.caminho == caminho && p.metodo == "GET") {
        r.push_back(p);
      }
    }
    return r;
  }
  int maxSimultaneos() {
    std::lock_guard<std::mutex> l(m_);
    return maxAtivos_;
  }

 private:
  struct Envio {
    ServidorArquivos* s;
    std::string corpo;     // from the answer's first byte
    size_t corte;          // bytes of `corpo` sent before breaking off (npos: all)
    bool conta;            // a GET body: counted among those in progress
    bool contado = false;  // counted, and not yet taken off the count
    std::chrono::milliseconds trava{0};
    size_t gota = 0;
    std::chrono::milliseconds intervalo{0};
    bool esperou = false;
  };

  static ssize_t le(void* cls, uint64_t pos, char* buf, size_t max) {
    auto* e = static_cast<Envio*>(cls);
    if (!e->esperou) {
      e->esperou = true;
      std::this_thread::sleep_for(e->s->atraso);
      std::unique_lock<std::mutex> l(e->s->m_);
      e->s->juntou_.wait_for(l, std::chrono::minutes(1),
                             [s = e->s] { return s->maxAtivos_ >= s->juntos; });
    }
    size_t p = static_cast<size_t>(pos);
    if (p >= e->corte) {
      std::this_thread::sleep_for(e->trava);
      return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    size_t n = std::min({max, e->corpo.size() - p, e->corte - p});
    if (e->gota) {
      if (p > 0) {
        std::this_thread::sleep_for(e->intervalo);
      }
      n = std::min(n, e->gota);
    }
    std::memcpy(buf, e->corpo.data() + p, n);
    if (p + n == e->corpo.size()) {
      // The last bytes are handed over: the client can only start its next
      // transfer after they arrive, while the server may free this answer
      // later still.
      terminou(e);
    }
    return static_cast<ssize_t>(n);
  }
  // Takes a transfer off the count of those in progress, once.
  static void terminou(Envio* e) {
    std::lock_guard<std::mutex> l(e->s->m_);
    if (e->contado) {
      e->contado = false;
      --e->s->ativos_;
    }
  }
  static void libera(void* cls) {
    auto* e = static_cast<Envio*>(cls);
    terminou(e);
    delete e;
  }

  static MHD_Result atende(void* cls, MHD_Connection* c, const char* url, const char* metodo,
                           const char*, const char*, size_t*, void**) {
    auto* s = static_cast<ServidorArquivos*>(cls);
    auto cabecalho = [&](const char* nome) {
      const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, nome);
      return std::string(v ? v : "");
    };
    const std::string m = metodo;
    const std::string caminho = url;
    const std::string intervalo = cabecalho("Range");
    auto envio = std::make_unique<Envio>();
    envio->s = s;
    envio->corte = std::string::npos;
    envio->conta = m == "GET";
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> extras;
    {
      std::lock_guard<std::mutex> l(s->m_);
      s->pedidos_.push_back({m, caminho, intervalo, cabecalho("User-Agent"), cabecalho("Accept")});
      auto it = s->arquivos_.find(caminho);
      if (it == s->arquivos_.end()) {
        status = 404;
        envio->corpo = "não há";
      } else if (!it->second.redireciona.empty()) {
        status = 302;
        extras.emplace_back("Location", it->second.redireciona);
      } else {
        Arquivo& a = it->second;
        status = a.status;
        size_t inicio = 0;
        if (a.status == 200 && a.aceitaIntervalo && intervalo.rfind("bytes=", 0) == 0) {
          inicio = std::stoul(intervalo.substr(6));
          if (inicio >= a.corpo.size()) {
            status = 416;
            extras.emplace_back("Content-Range", "bytes */" + std::to_string(a.corpo.size()));
            inicio = a.corpo.size();
          } else {
            status = 206;
            extras.emplace_back("Content-Range", "bytes " + std::to_string(inicio) + "-" +
                                                     std::to_string(a.corpo.size() - 1) + "/" +
                                                     std::to_string(a.corpo.size()));
          }
        }
        envio->corpo = status == 416 ? "" : a.corpo.substr(inicio);
        if (m == "GET" && a.cortes > 0) {
          --a.cortes;
          envio->corte = a.corteEm > inicio ? a.corteEm - inicio : 0;
          envio->trava = a.travaNoCorte;
        }
        envio->gota = a.gota;
        envio->intervalo = a.intervalo;
        if (a.aceitaIntervalo) {
          extras.emplace_back("Accept-Ranges", "bytes");
        }
      }
      if (envio->conta) {
        envio->contado = true;
        s->maxAtivos_ = std::max(s->maxAtivos_, ++s->ativos_);
        s->juntou_.notify_all();
      }
    }
    uint64_t tamanho = envio->corpo.size();
    MHD_Response* r = MHD_create_response_from_callback(tamanho, 64 * 1024, &ServidorArquivos::le,
                                                        envio.get(), &ServidorArquivos::libera);
    envio.release();
    for (const auto& [k, v] : extras) {
      MHD_add_response_header(r, k.c_str(), v.c_str());
    }
    MHD_Result ok = MHD_queue_response(c, status, r);
    MHD_destroy_response(r);
    return ok;
  }

  MHD_Daemon* d_ = nullptr;
  unsigned porta_ = 0;
  std::mutex m_;
  std::condition_variable juntou_;  // maxAtivos_ grew
  std::map<std::string, Arquivo> arquivos_;
  std::vector<Pedido> pedidos_;
  int ativos_ = 0;
  int maxAtivos_ = 0;
};

}  // namespace apoio
