#pragma once
// The server program `vorsa` run by a benchmark: started from the
// repository's vorsa/ folder (where its templates and static files are) with
// a `-k` overlay file and a port, waited for until it answers, its memory
// read from /proc, and stopped.
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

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

}  // namespace apoio
