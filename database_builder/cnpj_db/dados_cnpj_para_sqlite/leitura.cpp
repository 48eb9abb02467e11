// The parsing threads: each reads one file at a time into blocks of rows
// and hands them to the writer of its kind over the file's channel.
#include <algorithm>

#include "bases/bases_sqlite.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite/interno.hpp"

namespace dados_cnpj_para_sqlite {

// One less than the available threads, held between 1 and 8: 4 available give 3, 1 gives 1 and 16
// give 8.
int threadsDeLeitura() { return std::clamp(bases_sqlite::threadsDisponiveis() - 1, 1, 8); }

void Leitura::trabalha() {
  while (!cancelada_) {
    Carga* carga = nullptr;
    std::size_t k = 0;
    {
      std::lock_guard<std::mutex> l(m_);
      // Among the loads that still have unclaimed files and were not abandoned, the one with the
      // fewest active readers wins. The comparison is strict, so on a tie the earlier one in
      // cargas_ stays.
      for (Carga* c : cargas_) {
        if (c->reclamados < c->arquivos.size() && !c->abandonada &&
            (!carga || c->ativos < carga->ativos)) {
          carga = c;
        }
      }
      if (!carga) {
        return;
      }
      // The claim happens under the same lock as the choice, so two threads never get the same k.
      k = carga->reclamados++;
      ++carga->ativos;
    }
    le(*carga, k);
    std::lock_guard<std::mutex> l(m_);
    --carga->ativos;
  }
}

std::unique_ptr<leitor_csv::Bloco> Leitura::livre() {
  std::lock_guard<std::mutex> l(mLivres_);
  if (livres_.empty()) {
    return std::make_unique<leitor_csv::Bloco>();
  }
  std::unique_ptr<leitor_csv::Bloco> b = std::move(livres_.back());
  livres_.pop_back();
  return b;
}

void Leitura::devolve(std::unique_ptr<leitor_csv::Bloco> b) {
  std::lock_guard<std::mutex> l(mLivres_);
  livres_.push_back(std::move(b));
}

void Leitura::acorda(Carga* carga) {
  for (Carga* c : cargas_) {
    if (carga && c != carga) {
      continue;
    }
    for (auto& canal : c->canais) {
      // Holding the channel's lock here means a thread that has just tested its condition is
      // already waiting, so it can't miss the wakeup.
      std::lock_guard<std::mutex> l(canal->m);
      canal->cv.notify_all();
    }
  }
}

void Leitura::le(Carga& carga, std::size_t k) {
  Canal& canal = *carga.canais[k];
  auto desiste = [&] { return cancelada_ || carga.abandonada; };
  try {
    FonteZip fonte(carga.arquivos[k]);
    leitor_csv::Leitor leitor(fonte, carga.arquivos[k].rotulo, carga.tipo.campos);
    while (!desiste()) {
      std::unique_ptr<leitor_csv::Bloco> b = livre();
      if (!leitor.proximo(*b)) {
        break;
      }
      if (carga.tipo.prepara) {
        carga.tipo.prepara(*b);
      }
      std::unique_lock<std::mutex> l(canal.m);
      // Giving up ends the wait too. The block is then queued even on a full channel, and the loop
      // stops at its next test.
      canal.cv.wait(l, [&] { return canal.blocos.size() < kBlocosPorCanal || desiste(); });
      canal.blocos.push_back(std::move(b));
      canal.cv.notify_all();
    }
  } catch (...) {
    std::lock_guard<std::mutex> l(canal.m);
    canal.erro = std::current_exception();
  }
  // Reached after a normal end, a cancellation or an exception. An error is stored before fim is
  // set.
  std::lock_guard<std::mutex> l(canal.m);
  canal.fim = true;
  canal.cv.notify_all();
}

}  // namespace dados_cnpj_para_sqlite
