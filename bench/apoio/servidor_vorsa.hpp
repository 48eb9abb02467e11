#pragma once
// The server program `vorsa` run by a benchmark: started from the
// repository's vorsa/ folder (where its templates and static files are) with
// a `-k` overlay file and a port, waited for until it answers, its memory
// read from /proc, and stopped; the overlay over the four databases of a
// built month, the ids with the most links of its vorsa.db, and a POST from
// an address of 127.0.0.0/8.
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "comum/sqlite_db.hpp"

namespace apoio {

class ServidorVorsa {
 public:
  ServidorVorsa() = default;
  ~ServidorVorsa() { para(); }
  ServidorVorsa(const ServidorVorsa&) = delete;
  ServidorVorsa& operator=(const ServidorVorsa&) = delete;

  // Starts `vorsa` with `-k ini -f porta` from `raiz`/vorsa, its standard
  // output appended to `saida` (/dev/null when empty), and waits until it
  // serves a static file (throws std::runtime_error when it does not in
  // 60 s).
  void inicia(const std::filesystem::path& vorsa, const std::filesystem::path& raiz,
              const std::filesystem::path& ini, unsigned porta, const std::string& saida = {}) {
    porta_ = porta;
    std::fflush(stdout);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir((raiz / "vorsa").c_str()) != 0) {
        _exit(127);
      }
      if (!std::freopen(saida.empty() ? "/dev/null" : saida.c_str(), "a", stdout)) {
        _exit(127);
      }
      std::string p = std::to_string(porta);
      execl(vorsa.c_str(), vorsa.c_str(), "-k", ini.c_str(), "-f", p.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 600; ++i) {
      CURL* c = curl_easy_init();
      std::string url = "http://127.0.0.1:" + std::to_string(porta) + "/static/vorsa.css";
      curl_easy_setopt(c, CURLOPT_URL, url.c_str());
      curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
      bool ok = curl_easy_perform(c) == CURLE_OK;
      curl_easy_cleanup(c);
      if (ok) {
        return;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("o servidor terminou ao iniciar");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("o servidor não respondeu");
  }

  void para() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  unsigned porta() const { return porta_; }
  pid_t pid() const { return pid_; }

  // A line of /proc/<pid>/status in MiB ("VmRSS", "VmHWM", "RssAnon"); 0
  // when absent.
  double memoriaMiB(const std::string& campo) const {
    std::ifstream s("/proc/" + std::to_string(pid_) + "/status");
    const std::string prefixo = campo + ":";
    for (std::string l; std::getline(s, l);) {
      if (l.rfind(prefixo, 0) == 0) {
        return std::stod(l.substr(prefixo.size())) / 1024.0;
      }
    }
    return 0;
  }
  double picoMiB() const { return memoriaMiB("VmHWM"); }
  double residenteMiB() const { return memoriaMiB("VmRSS"); }

 private:
  pid_t pid_ = -1;
  unsigned porta_ = 0;
};

// Writes the `-k` overlay `ini` that serves the four databases of `dados`
// (a month's dados-publicos folder) with the user files in `pasta`/arquivos
// (made here), the lines `etc` (each ending in "\n") in [ETC].
inline void escreveIniDasBases(const std::filesystem::path& ini, const std::filesystem::path& dados,
                               const std::filesystem::path& pasta, const std::string& etc) {
  std::filesystem::create_directories(pasta / "arquivos");
  std::ofstream(ini) << "[LOGIN]\nsubdomain = /vorsa/\n[ETC]\n"
                     << etc << "[BASE]\nbase_receita = " << (dados / "cnpj.db").string()
                     << "\nbase_vorsa = " << (dados / "vorsa.db").string()
                     << "\nbase_vorsa_search = " << (dados / "vorsa_search.db").string()
                     << "\nbase_endereco_normalizado = " << (dados / "cnpj_links_ete.db").string()
                     << "\nbase_links =\nbase_local =\npasta_arquivos = "
                     << (pasta / "arquivos").string() << "\n";
}

// The `quantos` ids with the most links in table ligacao of `vorsaDb`, most
// first (ties by id).
inline std::vector<std::string> maisLigados(const std::filesystem::path& vorsaDb, int quantos) {
  sqlite::Db db(sqlite::uriSoLeitura(vorsaDb.string()), sqlite::Db::kSoLeitura);
  sqlite::Stmt st = db.prepare(
      "SELECT id FROM (SELECT id1 AS id FROM ligacao UNION ALL SELECT id2 FROM ligacao) "
      "GROUP BY id ORDER BY COUNT(*) DESC, id LIMIT ?");
  st.bind(1, static_cast<int64_t>(quantos));
  std::vector<std::string> ids;
  while (st.step()) {
    ids.push_back(st.texto(0));
  }
  return ids;
}

struct Resultado {
  long status = 0;  // 0: no answer
  std::string corpo;
  double segundos = 0;
};

// One POST of `corpo` (content type `tipo`) to the server on `porta` from
// `origem` (an address of 127.0.0.0/8), keeping at most `guardaAte` bytes
// of the answer's body.
inline Resultado posta(unsigned porta, const std::string& caminho, const std::string& tipo,
                       const std::string& corpo, const std::string& origem,
                       std::size_t guardaAte = std::string::npos) {
  struct Corpo {
    std::string* texto;
    std::size_t guardaAte;
  };
  Resultado r;
  Corpo destino{&r.corpo, guardaAte};
  CURL* c = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(porta) + caminho;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 900L);
  curl_easy_setopt(c, CURLOPT_INTERFACE, ("host!" + origem).c_str());
  auto guarda = +[](char* dados, size_t n, size_t m, void* ud) -> size_t {
    auto* d = static_cast<Corpo*>(ud);
    const std::size_t cabe = d->guardaAte - std::min(d->texto->size(), d->guardaAte);
    d->texto->append(dados, std::min(n * m, cabe));
    return n * m;
  };
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, guarda);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &destino);
  curl_slist* h = curl_slist_append(nullptr, ("Content-Type: " + tipo).c_str());
  h = curl_slist_append(h, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  const auto inicio = std::chrono::steady_clock::now();
  if (curl_easy_perform(c) == CURLE_OK) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  }
  r.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  return r;
}

}  // namespace apoio
