#include "http/trabalhadores.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "http/orcamento.hpp"

namespace http {

using Instante = std::chrono::steady_clock;

Trabalhadores::Trabalhadores(std::size_t maximo, std::size_t reservaLocal, std::size_t porEndereco)
    : maximo_(maximo == 0 ? 1 : maximo), reservaLocal_(reservaLocal), porEndereco_(porEndereco) {}

void Trabalhadores::encerra() {
  std::vector<std::thread> threads;
  std::thread vigia;
  {
    std::lock_guard<std::mutex> guarda(mutex_);
    parando_ = true;
    threads.swap(threads_);
    vigia.swap(vigia_);
  }
  temTarefa_.notify_all();
  mudouPrazo_.notify_all();
  for (std::thread& t : threads) {
    t.join();
  }
  if (vigia.joinable()) {
    vigia.join();
  }
}

std::size_t Trabalhadores::emExecucao() const {
  std::lock_guard<std::mutex> guarda(mutex_);
  return ativas_;
}

std::size_t Trabalhadores::emEspera() const {
  std::lock_guard<std::mutex> guarda(mutex_);
  return locais_.size() + outros_.size();
}

void Trabalhadores::agenda(Tarefa tarefa) {
  std::unique_lock<std::mutex> guarda(mutex_);
  if (parando_) {
    guarda.unlock();
    tarefa.executa();
    return;
  }
  const bool comPrazo = tarefa.prazo != Instante::time_point::max();
  Pendente p;
  p.local = tarefa.endereco == kEnderecoLocal;
  p.tarefa = std::move(tarefa);
  (p.local ? locais_ : outros_).push_back(std::move(p));
  if (livres_ < executaveis() && threads_.size() < maximo_ + reservaLocal_) {
    threads_.emplace_back([this] { trabalha(); });
    ++livres_;
  }
  if (comPrazo && !vigia_.joinable()) {
    vigia_ = std::thread([this] { vigia(); });
  }
  guarda.unlock();
  temTarefa_.notify_one();
  if (comPrazo) {
    mudouPrazo_.notify_one();
  }
}

// With the mutex held: how many tasks in line could run now, so that no
// thread is started for a task that waits on its address's limit.
std::size_t Trabalhadores::executaveis() const {
  std::size_t n = locais_.size();
  std::size_t vagas = ativasOutros_ < maximo_ ? maximo_ - ativasOutros_ : 0;
  if (porEndereco_ == 0) {
    return n + std::min(vagas, outros_.size());
  }
  std::map<std::string_view, std::size_t> contadas;
  for (const Pendente& p : outros_) {
    if (vagas == 0) {
      break;
    }
    auto a = ativasPor_.find(p.tarefa.endereco);
    std::size_t& mais = contadas[p.tarefa.endereco];
    if ((a == ativasPor_.end() ? 0 : a->second) + mais < porEndereco_) {
      ++mais;
      --vagas;
      ++n;
    }
  }
  return n;
}

// With the mutex held: takes the next task that may run now, the local
// user's first; another address's only while fewer than `maximo_` of those
// run and fewer than `porEndereco_` of its own.
bool Trabalhadores::proxima(Pendente& saida) {
  if (!locais_.empty()) {
    saida = std::move(locais_.front());
    locais_.pop_front();
    ++ativas_;
    return true;
  }
  if (outros_.empty() || (!parando_ && ativasOutros_ >= maximo_)) {
    return false;
  }
  auto it = outros_.begin();
  if (!parando_ && porEndereco_ > 0) {
    it = std::find_if(outros_.begin(), outros_.end(), [this](const Pendente& p) {
      auto a = ativasPor_.find(p.tarefa.endereco);
      return a == ativasPor_.end() || a->second < porEndereco_;
    });
    if (it == outros_.end()) {
      return false;
    }
  }
  saida = std::move(*it);
  outros_.erase(it);
  ++ativas_;
  ++ativasOutros_;
  ++ativasPor_[saida.tarefa.endereco];
  return true;
}

// With the mutex held: the task has run.
void Trabalhadores::termina(const Pendente& feita) {
  --ativas_;
  if (feita.local) {
    return;
  }
  --ativasOutros_;
  auto a = ativasPor_.find(feita.tarefa.endereco);
  if (a != ativasPor_.end() && --a->second == 0) {
    ativasPor_.erase(a);
  }
}

void Trabalhadores::trabalha() {
  std::unique_lock<std::mutex> guarda(mutex_);
  while (true) {
    Pendente p;
    if (!proxima(p)) {
      if (parando_ && locais_.empty() && outros_.empty()) {
        return;  // stopping, and nothing left in line
      }
      temTarefa_.wait(guarda);
      continue;
    }
    --livres_;
    guarda.unlock();
    p.tarefa.executa();
    guarda.lock();
    ++livres_;
    termina(p);
    // The place it leaves may let a task of another thread's waiting run.
    if (!outros_.empty()) {
      temTarefa_.notify_one();
    }
  }
}

// Refuses the tasks whose deadline passes while they wait in line.
void Trabalhadores::vigia() {
  std::unique_lock<std::mutex> guarda(mutex_);
  while (!parando_) {
    auto primeiro = Instante::time_point::max();
    for (const std::deque<Pendente>* fila : {&locais_, &outros_}) {
      for (const Pendente& p : *fila) {
        primeiro = std::min(primeiro, p.tarefa.prazo);
      }
    }
    if (primeiro == Instante::time_point::max()) {
      mudouPrazo_.wait(guarda);
      continue;
    }
    mudouPrazo_.wait_until(guarda, primeiro);
    if (parando_) {
      return;
    }
    const auto agora = Instante::now();
    std::vector<Pendente> vencidas;
    for (std::deque<Pendente>* fila : {&locais_, &outros_}) {
      for (auto it = fila->begin(); it != fila->end();) {
        if (it->tarefa.prazo <= agora) {
          vencidas.push_back(std::move(*it));
          it = fila->erase(it);
        } else {
          ++it;
        }
      }
    }
    guarda.unlock();
    for (Pendente& p : vencidas) {
      if (p.tarefa.recusa) {
        p.tarefa.recusa();
      } else {
        p.tarefa.executa();
      }
    }
    guarda.lock();
  }
}

}  // namespace http
