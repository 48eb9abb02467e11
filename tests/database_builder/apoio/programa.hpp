#pragma once
// Runs the built vorsa_cria_tabelas in a folder, with BROWSER set to a
// command that does nothing and the free disk space that part 03 checks set
// by the test, and drives its web form over HTTP; runs the sample dump
// generator.
#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apoio/processo.hpp"
#include "vorsa_db/vorsa_cria_tabela_vorsa_db.hpp"

namespace programa {

inline std::string executavel() {
  return std::string(VORSA_BINARY_DIR) + "/database_builder/vorsa_cria_tabelas";
}

struct RespostaHttp {
  long status = 0;  // 0 when the server could not be reached
  std::string corpo;
};

inline size_t acumula(char* p, size_t t, size_t n, void* s) {
  static_cast<std::string*>(s)->append(p, t * n);
  return t * n;
}

// GET, or POST of form fields when `campos` is not empty.
inline RespostaHttp http(const std::string& url,
                         const std::vector<std::pair<std::string, std::string>>& campos = {},
                         bool post = false) {
  CURL* c = curl_easy_init();
  RespostaHttp r;
  std::string corpo;
  for (const auto& [k, v] : campos) {
    char* ev = curl_easy_escape(c, v.c_str(), static_cast<int>(v.size()));
    corpo += (corpo.empty() ? "" : "&") + k + "=" + ev;
    curl_free(ev);
  }
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, acumula);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.corpo);
  if (post || !campos.empty()) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.c_str());
  }
  if (curl_easy_perform(c) == CURLE_OK) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  }
  curl_easy_cleanup(c);
  return r;
}

// Runs the sample generator into `saida`; gives its exit status.
inline int geraDump(const std::filesystem::path& saida, int estabelecimentos, int semente) {
  return apoio::roda({std::string(VORSA_BINARY_DIR) + "/tools/gera_amostra/gera_amostra", "--saida",
                      saida.string(), "--estabelecimentos", std::to_string(estabelecimentos),
                      "--semente", std::to_string(semente)})
      .status;
}

// The free disk space the program sees by default: part 03 asks for 20 GiB
// before it starts, and the dumps of the tests need a few megabytes, so no
// test depends on the free space of the machine it runs on.
constexpr uint64_t kEspacoLivrePadrao = 1ull << 40;

class Programa {
 public:
  // Starts the program in `pasta`; `entrada` is written to its standard
  // input. With `limiteArquivo` no file it writes may grow past that many
  // bytes (a full disk): a write beyond fails. Every disk has `espacoLivre`
  // bytes free for the program's check of free space.
  explicit Programa(const std::filesystem::path& pasta, const std::string& entrada = "",
                    rlim_t limiteArquivo = 0, uint64_t espacoLivre = kEspacoLivrePadrao) {
    int saidaPipe[2];
    int entradaPipe[2];
    if (pipe(saidaPipe) != 0 || pipe(entradaPipe) != 0) {
      throw std::runtime_error("pipe");
    }
    std::string exe = executavel();
    std::string dir = pasta.string();
    std::vector<std::string> env;
    const std::string espaco =
        std::string(vorsa_cria_tabela_vorsa_db::kVariavelEspacoLivreTeste) + "=";
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      if (v.rfind("BROWSER=", 0) != 0 && v.rfind("DISPLAY=", 0) != 0 &&
          v.rfind("WAYLAND_DISPLAY=", 0) != 0 && v.rfind(espaco, 0) != 0) {
        env.push_back(*e);
      }
    }
    env.push_back("BROWSER=true");
    env.push_back(espaco + std::to_string(espacoLivre));
    std::vector<char*> envp;
    for (auto& e : env) {
      envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    char* argv[] = {exe.data(), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      dup2(saidaPipe[1], 1);
      dup2(saidaPipe[1], 2);
      dup2(entradaPipe[0], 0);
      close(saidaPipe[0]);
      close(entradaPipe[1]);
      if (limiteArquivo > 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limite{limiteArquivo, limiteArquivo};
        setrlimit(RLIMIT_FSIZE, &limite);
      }
      if (chdir(dir.c_str()) != 0) {
        _exit(127);
      }
      execve(exe.c_str(), argv, envp.data());
      _exit(127);
    }
    close(saidaPipe[1]);
    close(entradaPipe[0]);
    if (!entrada.empty()) {
      ssize_t n = write(entradaPipe[1], entrada.data(), entrada.size());
      (void)n;
    }
    close(entradaPipe[1]);
    leitor_ = std::thread([this, fd = saidaPipe[0]] {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) {
        std::lock_guard<std::mutex> l(m_);
        saida_.append(buf, static_cast<size_t>(n));
        cv_.notify_all();
      }
      close(fd);
      std::lock_guard<std::mutex> l(m_);
      fechou_ = true;
      cv_.notify_all();
    });
  }
  ~Programa() {
    if (status_ < 0) {
      kill(pid_, SIGKILL);
      espera();
    }
    if (leitor_.joinable()) {
      leitor_.join();
    }
  }
  Programa(const Programa&) = delete;
  Programa& operator=(const Programa&) = delete;

  // The form's address printed on standard output; "" when the program
  // ended without printing it.
  std::string endereco() {
    std::unique_lock<std::mutex> l(m_);
    while (true) {
      size_t p = saida_.find("http://127.0.0.1:");
      if (p != std::string::npos) {
        size_t f = saida_.find('\n', p);
        if (f != std::string::npos) {
          return saida_.substr(p, f - p);
        }
      }
      if (fechou_) {
        return "";
      }
      cv_.wait(l);
    }
  }

  // Waits until the menu is shown, then submits it with `campos`; gives the
  // HTTP status.
  long submeteMenu(const std::vector<std::pair<std::string, std::string>>& campos) {
    std::string url = endereco();
    for (size_t visto = 0;;) {
      RespostaHttp r = http(url + "eventos?desde=" + std::to_string(visto));
      if (r.status != 200) {
        return 0;
      }
      nlohmann::json j = nlohmann::json::parse(r.corpo);
      for (const auto& e : j["eventos"]) {
        if (e["tipo"] == "menu") {
          return http(url, campos, true).status;
        }
      }
      visto += j["eventos"].size();
    }
  }

  // Every event of the form until the end, answering each question with the
  // next of `respostas` ("ok" buttons take "ok"). Stops when the program ends.
  std::vector<nlohmann::json> acompanha(const std::vector<std::string>& respostas = {}) {
    std::string url = endereco();
    std::vector<nlohmann::json> eventos;
    size_t proxima = 0;
    while (true) {
      RespostaHttp r = http(url + "eventos?desde=" + std::to_string(eventos.size()));
      if (r.status != 200) {
        ultimoStatus = r.status;
        return eventos;
      }
      nlohmann::json j = nlohmann::json::parse(r.corpo);
      for (const auto& e : j["eventos"]) {
        eventos.push_back(e);
        if (e["tipo"] == "pergunta" && proxima < respostas.size()) {
          http(url + "resposta",
               {{"id", std::to_string(e["id"].get<int>())}, {"resposta", respostas[proxima++]}});
        }
      }
      if (j["fim"].get<bool>()) {
        return eventos;
      }
    }
  }

  long ultimoStatus = 200;  // status of the poll that ended acompanha()

  // Waits until the program has written `texto` to its output; false when it
  // ended without.
  bool esperaSaida(const std::string& texto) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return saida_.find(texto) != std::string::npos || fechou_; });
    return saida_.find(texto) != std::string::npos;
  }

  // Ends the program at once with SIGKILL; gives its exit status (128 + 9).
  int mata() {
    if (status_ < 0) {
      kill(pid_, SIGKILL);
    }
    return espera();
  }

  // Waits for the end; gives the exit status.
  int espera() {
    if (status_ < 0) {
      int s = 0;
      waitpid(pid_, &s, 0);
      status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    }
    return status_;
  }

  // Everything the program wrote (after its end).
  std::string saida() {
    espera();
    if (leitor_.joinable()) {
      leitor_.join();
    }
    std::lock_guard<std::mutex> l(m_);
    return saida_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::thread leitor_;
  std::mutex m_;
  std::condition_variable cv_;
  std::string saida_;
  bool fechou_ = false;
};

// The "texto" of every event that has one.
inline std::vector<std::string> textos(const std::vector<nlohmann::json>& eventos) {
  std::vector<std::string> t;
  for (const auto& e : eventos) {
    if (e.contains("texto")) {
      t.push_back(e["texto"]);
    }
    if (e["tipo"] == "pergunta") {
      t.emplace_back(1, '?');
      t.back() += e["mensagem"].get<std::string>();
    }
  }
  return t;
}

}  // namespace programa
