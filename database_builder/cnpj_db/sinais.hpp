#pragma once
// How the threads of part 02's build wait for each other.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "saida/erro.hpp"

namespace dados_cnpj_para_sqlite {

// What the threads of the build tell each other and the thread that shows
// the progress: the steps done, by name, a file's own failure, and the first
// failure of any other work, which makes every thread give up.
class Sinais {
 public:
  explicit Sinais(std::function<void()> acorda) : acorda_(std::move(acorda)) {}

  void marca(const std::string& nome) {
    std::lock_guard<std::mutex> l(m_);
    feitos_[nome] = nullptr;
    cv_.notify_all();
  }
  // The step `nome` ended with this failure: it is thrown to whoever waits
  // for that step, the rest goes on until then.
  void marcaFalha(const std::string& nome, std::exception_ptr e) {
    std::lock_guard<std::mutex> l(m_);
    feitos_[nome] = std::move(e);
    cv_.notify_all();
  }
  void falha(std::exception_ptr e) {
    {
      std::lock_guard<std::mutex> l(m_);
      if (!erro_) {
        erro_ = std::move(e);
      }
      cancelada_ = true;
      cv_.notify_all();
    }
    acorda_();
  }
  // Waits until `nome` is done; throws its failure, or the first failure of
  // other work when that comes first.
  void espera(const std::string& nome) { esperaUm({nome}); }
  // Waits until one of `nomes` is done and gives it (as espera()).
  std::string esperaUm(const std::vector<std::string>& nomes) {
    std::unique_lock<std::mutex> l(m_);
    const std::string* achado = nullptr;
    cv_.wait(l, [&] {
      for (const std::string& n : nomes) {
        if (feitos_.count(n)) {
          achado = &n;
          return true;
        }
      }
      return erro_ != nullptr || cancelada_;
    });
    if (!achado) {
      if (erro_) {
        std::rethrow_exception(erro_);
      }
      throw erro::Erro("interrompido");
    }
    if (std::exception_ptr e = feitos_[*achado]) {
      std::rethrow_exception(e);
    }
    return *achado;
  }
  const std::atomic<bool>& cancelada() const { return cancelada_; }

 private:
  std::function<void()> acorda_;
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, std::exception_ptr> feitos_;
  std::exception_ptr erro_;
  std::atomic<bool> cancelada_{false};
};

}  // namespace dados_cnpj_para_sqlite
