#pragma once
// A stand-in for an outside web service (metasearch, page server, geocoder,
// file listing), on 127.0.0.1 and a free port, for the server's tests.
//
//   ServidorFalso s([](const PedidoFalso& p) {
//     return RespostaFalsa{200, "application/json", R"({"results":[]})"};
//   });
//   std::string url = s.base() + "/search?q=x";   // "http://127.0.0.1:<port>"
//   ... s.pedidos() lists what was asked, in order of arrival.
//
// Every connection runs on a thread of its own. A slow server is an answer
// held back (RespostaFalsa::retida) until the test lets it go (solta()) or
// the server is destroyed, whichever comes first; a minute bounds the hold.
// The address given picks the local address ("127.0.0.2" to be another
// host).
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct PedidoFalso {
  std::string metodo;
  std::string caminho;                            // path without the query
  std::map<std::string, std::string> consulta;    // decoded query arguments
  std::map<std::string, std::string> cabecalhos;  // names as sent
  std::string corpo;
};

struct RespostaFalsa {
  unsigned status = 200;
  std::string tipo = "text/html; charset=utf-8";  // Content-Type; "" for none
  std::string corpo;
  std::vector<std::pair<std::string, std::string>> cabecalhos;  // extra headers
  // Held back until ServidorFalso::solta() or the server's end (at most a
  // minute), as a server that does not answer in time.
  bool retida = false;
  // Sent without Content-Length (chunked), so a client cannot know the size.
  bool semTamanho = false;
};

class ServidorFalso {
 public:
  using Manipulador = std::function<RespostaFalsa(const PedidoFalso&)>;

  explicit ServidorFalso(Manipulador m, const std::string& endereco = "127.0.0.1")
      : manipulador_(std::move(m)) {
    sockaddr_in e{};
    e.sin_family = AF_INET;
    inet_pton(AF_INET, endereco.c_str(), &e.sin_addr);
    d_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION, 0,
                          nullptr, nullptr, &ServidorFalso::atende, this, MHD_OPTION_SOCK_ADDR, &e,
                          MHD_OPTION_NOTIFY_COMPLETED, &ServidorFalso::terminou, this,
                          MHD_OPTION_END);
    if (!d_) {
      throw std::runtime_error("ServidorFalso: não abriu " + endereco);
    }
    porta_ = MHD_get_daemon_info(d_, MHD_DAEMON_INFO_BIND_PORT)->port;
    endereco_ = endereco;
  }
  ~ServidorFalso() {
    solta();
    MHD_stop_daemon(d_);
  }
  ServidorFalso(const ServidorFalso&) = delete;
  ServidorFalso& operator=(const ServidorFalso&) = delete;

  unsigned porta() const { return porta_; }
  std::string base() const { return "http://" + endereco_ + ":" + std::to_string(porta_); }

  std::vector<PedidoFalso> pedidos() {
    std::lock_guard<std::mutex> l(m_);
    return pedidos_;
  }
  size_t quantos() {
    std::lock_guard<std::mutex> l(m_);
    return pedidos_.size();
  }
  // Lets every held answer go, and those held from now on at once.
  void solta() {
    {
      std::lock_guard<std::mutex> l(m_);
      solto_ = true;
    }
    cv_.notify_all();
  }

 private:
  struct Estado {
    PedidoFalso pedido;
  };

  static MHD_Result guarda(void* cls, MHD_ValueKind, const char* k, const char* v) {
    (*static_cast<std::map<std::string, std::string>*>(cls))[k] = v ? v : "";
    return MHD_YES;
  }

  static MHD_Result atende(void* cls, MHD_Connection* c, const char* url, const char* metodo,
                           const char*, const char* dados, size_t* tamanho, void** ptr) {
    auto* s = static_cast<ServidorFalso*>(cls);
    if (*ptr == nullptr) {
      auto* e = new Estado;  // freed in terminou
      e->pedido.metodo = metodo;
      e->pedido.caminho = url;
      MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, &ServidorFalso::guarda,
                                &e->pedido.consulta);
      MHD_get_connection_values(c, MHD_HEADER_KIND, &ServidorFalso::guarda, &e->pedido.cabecalhos);
      *ptr = e;
      return MHD_YES;
    }
    auto* e = static_cast<Estado*>(*ptr);
    if (*tamanho != 0) {
      e->pedido.corpo.append(dados, *tamanho);
      *tamanho = 0;
      return MHD_YES;
    }
    {
      std::lock_guard<std::mutex> l(s->m_);
      s->pedidos_.push_back(e->pedido);
    }
    RespostaFalsa r = s->manipulador_(e->pedido);
    if (r.retida) {
      std::unique_lock<std::mutex> l(s->m_);
      s->cv_.wait_for(l, std::chrono::minutes(1), [s] { return s->solto_; });
    }
    MHD_Response* resp = nullptr;
    if (r.semTamanho) {
      auto* corpo = new std::pair<std::string, size_t>(r.corpo, 0);
      resp = MHD_create_response_from_callback(
          MHD_SIZE_UNKNOWN, 64 * 1024,
          [](void* cls2, uint64_t, char* buf, size_t max) -> ssize_t {
            auto* p = static_cast<std::pair<std::string, size_t>*>(cls2);
            if (p->second >= p->first.size()) {
              return MHD_CONTENT_READER_END_OF_STREAM;
            }
            size_t n = std::min(max, p->first.size() - p->second);
            p->first.copy(buf, n, p->second);
            p->second += n;
            return static_cast<ssize_t>(n);
          },
          corpo, [](void* cls2) { delete static_cast<std::pair<std::string, size_t>*>(cls2); });
    } else {
      resp = MHD_create_response_from_buffer(r.corpo.size(), r.corpo.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (!r.tipo.empty()) {
      MHD_add_response_header(resp, "Content-Type", r.tipo.c_str());
    }
    for (const auto& [k, v] : r.cabecalhos) {
      MHD_add_response_header(resp, k.c_str(), v.c_str());
    }
    MHD_Result ok = MHD_queue_response(c, r.status, resp);
    MHD_destroy_response(resp);
    return ok;
  }

  static void terminou(void*, MHD_Connection*, void** ptr, MHD_RequestTerminationCode) {
    delete static_cast<Estado*>(*ptr);
    *ptr = nullptr;
  }

  Manipulador manipulador_;
  MHD_Daemon* d_ = nullptr;
  unsigned porta_ = 0;
  std::string endereco_;
  std::mutex m_;
  std::condition_variable cv_;
  bool solto_ = false;
  std::vector<PedidoFalso> pedidos_;
};
