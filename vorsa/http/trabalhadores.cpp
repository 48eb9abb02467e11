#include "http/trabalhadores.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "http/orcamento.hpp"

namespace http {

using Instante = std::chrono::steady_clock;

Trabalhadores::Trabalhadores(std::size_t maximo, std::size_t reservaLocal, std::size_t porEndereco,
                             IniciaThread inicia)
    : maximo_(maximo == 0 ? 1 : maximo),
      reservaLocal_(reservaLocal),
      porEndereco_(porEndereco),
      inicia_(inicia ? std::move(inicia)
                     : [](std::function<void()> corpo) { return std::thread(std::move(corpo)); }) {}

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
  return locais_.size() + outros_.tamanho();
}

void Trabalhadores::agenda(Tarefa tarefa) {
  const bool comPrazo = tarefa.prazo != Instante::time_point::max();
  if (comPrazo && !tarefa.recusa) {
    throw std::invalid_argument("Trabalhadores::agenda: tarefa com prazo e sem recusa");
  }
  std::unique_lock<std::mutex> guarda(mutex_);
  if (parando_) {
    guarda.unlock();
    tarefa.executa();
    return;
  }
  Pendente p;
  p.local = tarefa.endereco == kEnderecoLocal;
  p.numero = ++agendadas_;
  p.tarefa = std::move(tarefa);
  const std::size_t numero = p.numero;
  if (p.local) {
    locais_.push_back(std::move(p));
  } else {
    const std::string endereco = p.tarefa.endereco;
    outros_.poe(endereco, std::move(p));
  }
  if (livres_ < executaveis() && threads_.size() < maximo_ + reservaLocal_) {
    try {
      threads_.reserve(threads_.size() + 1);
      threads_.push_back(inicia_([this] { trabalha(); }));
      ++livres_;
    } catch (...) {
      if (threads_.empty()) {
        // No thread would ever take it: the caller answers for it.
        retiraDaFila(numero);
        throw;
      }
      // One of the pool's threads takes it in its turn.
    }
  }
  if (comPrazo && !vigia_.joinable()) {
    try {
      vigia_ = inicia_([this] { vigia(); });
    } catch (...) {
      // Tried again with the next task with a deadline; meanwhile the tasks
      // in line past their deadline wait for a thread like the others.
    }
  }
  guarda.unlock();
  temTarefa_.notify_one();
  if (comPrazo) {
    mudouPrazo_.notify_one();
  }
}

// With the mutex held: takes the task `numero` out of the line.
void Trabalhadores::retiraDaFila(std::size_t numero) {
  auto local = std::find_if(locais_.begin(), locais_.end(),
                            [numero](const Pendente& p) { return p.numero == numero; });
  if (local != locais_.end()) {
    locais_.erase(local);
    return;
  }
  outros_.retira([numero](const Pendente& p) { return p.numero == numero; });
}

// With the mutex held: how many tasks in line could run now, so that no
// thread is started for a task that waits on its address's limit.
std::size_t Trabalhadores::executaveis() const {
  std::size_t n = locais_.size();
  std::size_t vagas = ativasOutros_ < maximo_ ? maximo_ - ativasOutros_ : 0;
  if (porEndereco_ == 0) {
    return n + std::min(vagas, outros_.tamanho());
  }
  outros_.porEndereco([&](std::string_view endereco, const std::deque<Pendente>& itens) {
    auto a = ativasPor_.find(endereco);
    const std::size_t ativas = a == ativasPor_.end() ? 0 : a->second;
    const std::size_t podem =
        std::min({ativas < porEndereco_ ? porEndereco_ - ativas : 0, itens.size(), vagas});
    vagas -= podem;
    n += podem;
  });
  return n;
}

// With the mutex held: takes the next task that may run now, the local
// user's first; then another address's, by turns of address, only while
// fewer than `maximo_` of those run and fewer than `porEndereco_` of its
// own.
bool Trabalhadores::proxima(Pendente& saida) {
  if (!locais_.empty()) {
    saida = std::move(locais_.front());
    locais_.pop_front();
    ++ativas_;
    return true;
  }
  if (outros_.vazia() || (!parando_ && ativasOutros_ >= maximo_)) {
    return false;
  }
  std::optional<Pendente> outra = outros_.tira([this](std::string_view endereco) {
    if (parando_ || porEndereco_ == 0) {
      return true;
    }
    auto a = ativasPor_.find(endereco);
    return a == ativasPor_.end() || a->second < porEndereco_;
  });
  if (!outra) {
    return false;
  }
  saida = std::move(*outra);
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
      if (parando_ && locais_.empty() && outros_.vazia()) {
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
    if (!outros_.vazia()) {
      temTarefa_.notify_one();
    }
  }
}

// Refuses the tasks whose deadline passes while they wait in line (never
// running one: agenda lets no task with a deadline in without its refusal).
void Trabalhadores::vigia() {
  std::unique_lock<std::mutex> guarda(mutex_);
  while (!parando_) {
    auto primeiro = Instante::time_point::max();
    for (const Pendente& p : locais_) {
      primeiro = std::min(primeiro, p.tarefa.prazo);
    }
    outros_.porEndereco([&primeiro](std::string_view, const std::deque<Pendente>& itens) {
      for (const Pendente& p : itens) {
        primeiro = std::min(primeiro, p.tarefa.prazo);
      }
    });
    if (primeiro == Instante::time_point::max()) {
      mudouPrazo_.wait(guarda);
      continue;
    }
    mudouPrazo_.wait_until(guarda, primeiro);
    if (parando_) {
      return;
    }
    const auto agora = Instante::now();
    auto venceu = [agora](const Pendente& p) { return p.tarefa.prazo <= agora; };
    std::vector<Pendente> vencidas;
    for (auto it = locais_.begin(); it != locais_.end();) {
      if (venceu(*it)) {
        vencidas.push_back(std::move(*it));
        it = locais_.erase(it);
      } else {
        ++it;
      }
    }
    for (Pendente& p : outros_.retira(venceu)) {
      vencidas.push_back(std::move(p));
    }
    guarda.unlock();
    for (Pendente& p : vencidas) {
      p.tarefa.recusa();
    }
    guarda.lock();
  }
}

}  // namespace http
