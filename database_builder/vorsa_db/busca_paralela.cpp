#include "vorsa_db/busca_paralela.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "bases/arquivo_trabalho.hpp"
#include "bases/esquema.hpp"
#include "saida/erro.hpp"

namespace busca_paralela {

namespace {

// Where FTS5 keeps its records in the table id_search_data: the totals of
// the rows and tokens, the layout of the index, and the pages of segment s,
// whose ids lie in [s << 37, (s + 1) << 37).
constexpr int64_t kIdTotais = 1;
constexpr int64_t kIdEstrutura = 10;
constexpr int kBitsPagina = 37;
constexpr int64_t kMaiorSegmento = 65535;

constexpr size_t kLinhasPorLote = 4096;
constexpr size_t kLotesEmEspera = 4;

// SQLite's variable-length integers, as FTS5 writes them in its records.
bool leVarint(std::string_view s, size_t& i, int64_t& valor) {
  uint64_t v = 0;
  for (int n = 0; n < 8; ++n) {
    if (i >= s.size()) {
      return false;
    }
    const auto c = static_cast<unsigned char>(s[i++]);
    v = (v << 7) | (c & 0x7f);
    if (c < 0x80) {
      valor = static_cast<int64_t>(v);
      return true;
    }
  }
  if (i >= s.size()) {
    return false;
  }
  v = (v << 8) | static_cast<unsigned char>(s[i++]);
  valor = static_cast<int64_t>(v);
  return true;
}

void escreveVarint(std::string& s, int64_t valor) {
  auto v = static_cast<uint64_t>(valor);
  if (v >> 56) {
    char b[9];
    b[8] = static_cast<char>(v & 0xff);
    v >>= 8;
    for (int i = 7; i >= 0; --i) {
      b[i] = static_cast<char>((v & 0x7f) | 0x80);
      v >>= 7;
    }
    s.append(b, 9);
    return;
  }
  char b[9];
  int n = 0;
  do {
    b[n++] = static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  } while (v != 0);
  b[0] = static_cast<char>(b[0] & 0x7f);
  for (int i = n - 1; i >= 0; --i) {
    s.push_back(b[i]);
  }
}

[[noreturn]] void estruturaDesconhecida() {
  throw erro::Erro("id_search: registro de estrutura do índice FTS5 desconhecido");
}

// The totals record: the number of rows, then the tokens of each column.
std::vector<int64_t> leTotais(std::string_view registro) {
  std::vector<int64_t> v;
  size_t i = 0;
  int64_t x = 0;
  while (i < registro.size()) {
    if (!leVarint(registro, i, x)) {
      throw erro::Erro("id_search: registro de totais do índice FTS5 desconhecido");
    }
    v.push_back(x);
  }
  return v;
}

std::string blocoDe(sqlite::Db& db, const std::string& esquema, int64_t id) {
  sqlite::Stmt st = db.prepare("SELECT block FROM " + esquema + ".id_search_data WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) {
    throw erro::Erro("id_search: falta o registro " + std::to_string(id) + " do índice FTS5");
  }
  return st.texto(0);
}

void gravaBloco(sqlite::Db& db, int64_t id, const std::string& bloco) {
  sqlite::Stmt st =
      db.prepare("INSERT OR REPLACE INTO main.id_search_data (id, block) VALUES (?1, ?2)");
  st.bind(1, id);
  sqlite3_bind_blob(st.get(), 2, bloco.data(), static_cast<int>(bloco.size()), SQLITE_TRANSIENT);
  st.run();
}

// id_search as vorsa_search.sql makes it, but keeping no content: the work
// tables only index the rows (the index and row sizes of a table do not
// depend on where its content is kept).
std::string tabelaSemConteudo() {
  std::string ddl = esquema::vorsaSearch().tabela("id_search");
  const size_t fecha = ddl.rfind(')');
  if (fecha == std::string::npos) {
    throw erro::Erro("id_search: definição da tabela sem colunas");
  }
  ddl.insert(fecha, ", content=''");
  return ddl;
}

}  // namespace

Estrutura leEstrutura(std::string_view registro) {
  if (registro.size() < 4) {
    estruturaDesconhecida();
  }
  Estrutura e;
  e.cookie = std::string(registro.substr(0, 4));
  size_t i = 4;
  int64_t niveis = 0;
  int64_t segmentos = 0;
  if (!leVarint(registro, i, niveis) || !leVarint(registro, i, segmentos) ||
      !leVarint(registro, i, e.escritas) || niveis < 0 || niveis > 64) {
    estruturaDesconhecida();
  }
  int64_t contados = 0;
  for (int64_t n = 0; n < niveis; ++n) {
    Nivel nivel;
    int64_t quantos = 0;
    if (!leVarint(registro, i, nivel.fusoes) || !leVarint(registro, i, quantos) || quantos < 0 ||
        quantos > kMaiorSegmento) {
      estruturaDesconhecida();
    }
    for (int64_t k = 0; k < quantos; ++k) {
      Segmento s;
      if (!leVarint(registro, i, s.id) || !leVarint(registro, i, s.primeiraPagina) ||
          !leVarint(registro, i, s.ultimaPagina) || s.id < 1 || s.id > kMaiorSegmento) {
        estruturaDesconhecida();
      }
      nivel.segmentos.push_back(s);
    }
    contados += quantos;
    e.niveis.push_back(std::move(nivel));
  }
  // Anything after the levels (a newer layout of the record) or a count
  // that does not add up: not a record this code may rewrite.
  if (i != registro.size() || contados != segmentos) {
    estruturaDesconhecida();
  }
  return e;
}

std::string escreveEstrutura(const Estrutura& e) {
  std::string s = e.cookie;
  int64_t segmentos = 0;
  for (const Nivel& n : e.niveis) {
    segmentos += static_cast<int64_t>(n.segmentos.size());
  }
  escreveVarint(s, static_cast<int64_t>(e.niveis.size()));
  escreveVarint(s, segmentos);
  escreveVarint(s, e.escritas);
  for (const Nivel& n : e.niveis) {
    escreveVarint(s, n.fusoes);
    escreveVarint(s, static_cast<int64_t>(n.segmentos.size()));
    for (const Segmento& seg : n.segmentos) {
      escreveVarint(s, seg.id);
      escreveVarint(s, seg.primeiraPagina);
      escreveVarint(s, seg.ultimaPagina);
    }
  }
  return s;
}

struct Carga::Lote {
  struct Linha {
    int64_t rowid;
    std::string id;
    std::optional<std::string> descricao;
  };
  std::vector<Linha> linhas;
};

// A thread and the batches waiting for it: one per work table, and one that
// writes the rows into the content table of the destination.
struct Carga::Parte {
  std::optional<arquivo_trabalho::ArquivoTrabalho> arquivo;
  std::mutex m;
  std::condition_variable mudou;
  std::deque<std::shared_ptr<const Lote>> fila;
  bool fim = false;       // no more rows
  bool para = false;      // give up
  bool terminou = false;  // the thread is done
  bool recebeu = false;   // it got rows
  std::exception_ptr erro;
  std::thread thread;

  // The next batch; nullptr at the end or when giving up.
  std::shared_ptr<const Lote> proximo() {
    std::unique_lock<std::mutex> trava(m);
    mudou.wait(trava, [this] { return !fila.empty() || fim || para; });
    if (para || fila.empty()) {
      return nullptr;
    }
    std::shared_ptr<const Lote> lote = std::move(fila.front());
    fila.pop_front();
    mudou.notify_all();
    return lote;
  }
  bool desistiu() {
    std::lock_guard<std::mutex> trava(m);
    return para;
  }
  // Waits for room and queues a batch; throws the thread's failure.
  void poe(std::shared_ptr<const Lote> lote) {
    std::unique_lock<std::mutex> trava(m);
    mudou.wait(trava, [this] { return fila.size() < kLotesEmEspera || terminou; });
    if (terminou) {
      if (erro) {
        std::rethrow_exception(erro);
      }
      throw erro::Erro("id_search: uma parte da carga terminou antes do fim");
    }
    fila.push_back(std::move(lote));
    recebeu = true;
    mudou.notify_all();
  }
  void inicia(std::function<void()> corpo) {
    thread = std::thread([this, corpo = std::move(corpo)] {
      try {
        corpo();
      } catch (...) {
        std::lock_guard<std::mutex> trava(m);
        erro = std::current_exception();
      }
      std::lock_guard<std::mutex> trava(m);
      terminou = true;
      mudou.notify_all();
    });
  }
  // Tells the thread that no more rows come, waits for it and throws its
  // failure.
  void espera() {
    encerra(fim);
    if (erro) {
      std::rethrow_exception(erro);
    }
  }
  // Tells the thread to give up and waits for it.
  void desiste() { encerra(para); }

 private:
  void encerra(bool& sinal) {
    {
      std::lock_guard<std::mutex> trava(m);
      sinal = true;
      mudou.notify_all();
    }
    if (thread.joinable()) {
      thread.join();
    }
  }
};

namespace {

// Every row of the batches that come, until the last, through `insere`
// (its parameters: rowid, id, descricao).
void insereLotes(Carga::Parte& p, sqlite::Stmt& insere) {
  while (std::shared_ptr<const Carga::Lote> lote = p.proximo()) {
    for (const Carga::Lote::Linha& l : lote->linhas) {
      insere.bind(1, l.rowid).bind(2, l.id).bind(3, l.descricao);
      insere.run();
      insere.reset();
    }
  }
}

// One work table: filled as its batches come, then merged into one segment.
void encheTabela(Carga::Parte& p) {
  // Only this thread uses the connection; the file is thrown away on any
  // failure, so it needs no journal.
  sqlite::Db db(p.arquivo->caminho(), sqlite::Db::kPadrao | SQLITE_OPEN_NOMUTEX);
  db.exec(
      "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA locking_mode = EXCLUSIVE;"
      "PRAGMA cache_size = -8192");
  db.exec(tabelaSemConteudo());
  // It never merges while it fills and merges once at the end.
  db.exec("INSERT INTO id_search (id_search, rank) VALUES ('automerge', 0)");
  db.exec("INSERT INTO id_search (id_search, rank) VALUES ('crisismerge', 1999)");
  db.exec("BEGIN");
  sqlite::Stmt insere =
      db.prepare("INSERT INTO id_search (rowid, id, descricao) VALUES (?1, ?2, ?3)");
  insereLotes(p, insere);
  db.exec("COMMIT");
  if (!p.desistiu()) {
    db.exec("INSERT INTO id_search (id_search) VALUES ('optimize')");
  }
}

// The rows themselves, into the content table of the destination, whose
// connection nobody else uses meanwhile.
void escreveConteudo(Carga::Parte& p, sqlite::Db& destino) {
  sqlite::Stmt insere =
      destino.prepare("INSERT INTO main.id_search_content (id, c0, c1) VALUES (?1, ?2, ?3)");
  insereLotes(p, insere);
}

}  // namespace

Carga::Carga(const std::string& base, Opcoes opcoes)
    : opcoes_(opcoes), lote_(std::make_unique<Lote>()) {
  opcoes_.partes = std::clamp(opcoes_.partes, 1, 8);
  opcoes_.linhasPorTrecho = std::max<size_t>(1, opcoes_.linhasPorTrecho);
  for (int k = 0; k < opcoes_.partes; ++k) {
    partes_.push_back(std::make_unique<Parte>());
    partes_.back()->arquivo.emplace(base + ".parte" + std::to_string(k + 1));
  }
  for (auto& p : partes_) {
    Parte* parte = p.get();
    parte->inicia([parte] { encheTabela(*parte); });
  }
}

Carga::~Carga() { desiste(); }

void Carga::desiste() {
  if (conteudo_) {
    conteudo_->desiste();
  }
  for (auto& p : partes_) {
    p->desiste();
  }
}

void Carga::abre(sqlite::Db& destino) {
  destino_ = &destino;
  conteudo_ = std::make_unique<Parte>();
  Parte* p = conteudo_.get();
  p->inicia([p, &destino] { escreveConteudo(*p, destino); });
}

void Carga::insere(std::string id, std::optional<std::string> descricao) {
  ++linhas_;
  lote_->linhas.push_back({linhas_, std::move(id), std::move(descricao)});
  if (lote_->linhas.size() == kLinhasPorLote ||
      static_cast<size_t>(linhas_) % opcoes_.linhasPorTrecho == 0) {
    entrega();
  }
}

// Hands the rows gathered to the work table of their run and to the content
// table; a batch never spans two runs.
void Carga::entrega() {
  if (lote_->linhas.empty()) {
    return;
  }
  const auto trecho =
      static_cast<size_t>(lote_->linhas.front().rowid - 1) / opcoes_.linhasPorTrecho;
  std::shared_ptr<const Lote> lote = std::make_shared<const Lote>(std::move(*lote_));
  lote_->linhas.clear();
  partes_[trecho % partes_.size()]->poe(lote);
  conteudo_->poe(std::move(lote));
}

void Carga::conclui() {
  sqlite::Db& destino = *destino_;
  entrega();
  conteudo_->espera();
  for (auto& p : partes_) {
    p->espera();
  }

  Estrutura final = leEstrutura(blocoDe(destino, "main", kIdEstrutura));
  for (const Nivel& n : final.niveis) {
    if (!n.segmentos.empty()) {
      throw erro::Erro("id_search: a tabela de destino já tem um índice");
    }
  }
  final.niveis.assign(1, Nivel{});
  std::vector<int64_t> totais;
  int64_t proximo = 1;
  std::vector<std::string> esquemas(partes_.size());
  for (size_t k = 0; k < partes_.size(); ++k) {
    if (!partes_[k]->recebeu) {
      continue;
    }
    esquemas[k] = "parte" + std::to_string(k + 1);
    destino.run("ATTACH DATABASE ? AS " + esquemas[k],
                sqlite::uriSoLeitura(partes_[k]->arquivo->caminho()));
    const std::string& e = esquemas[k];
    // Read once from start to end: without a map of its own, whose pages
    // would count in the process's memory beside those of every other work
    // table until the destination's connection closes.
    destino.exec("PRAGMA " + e + ".mmap_size = 0");
    Estrutura parte = leEstrutura(blocoDe(destino, e, kIdEstrutura));
    final.escritas += parte.escritas;
    sqlite::Stmt paginas =
        destino.prepare("INSERT INTO main.id_search_data (id, block) SELECT id + ?1, block FROM " +
                        e + ".id_search_data WHERE id >= ?2 AND id < ?3 ORDER BY id");
    sqlite::Stmt termos = destino.prepare(
        "INSERT INTO main.id_search_idx (segid, term, pgno) SELECT ?1, term, pgno FROM " + e +
        ".id_search_idx WHERE segid = ?2 ORDER BY term");
    for (const Nivel& n : parte.niveis) {
      for (const Segmento& s : n.segmentos) {
        if (proximo > kMaiorSegmento) {
          estruturaDesconhecida();
        }
        paginas.bind(1, (proximo - s.id) * (int64_t{1} << kBitsPagina))
            .bind(2, s.id << kBitsPagina)
            .bind(3, (s.id + 1) << kBitsPagina);
        paginas.run();
        paginas.reset();
        termos.bind(1, proximo).bind(2, s.id);
        termos.run();
        termos.reset();
        final.niveis[0].segmentos.push_back({proximo, s.primeiraPagina, s.ultimaPagina});
        ++proximo;
      }
    }
    std::vector<int64_t> t = leTotais(blocoDe(destino, e, kIdTotais));
    if (t.size() > totais.size()) {
      totais.resize(t.size(), 0);
    }
    for (size_t i = 0; i < t.size(); ++i) {
      totais[i] += t[i];
    }
  }
  if (!totais.empty()) {
    std::string registro;
    for (int64_t v : totais) {
      escreveVarint(registro, v);
    }
    gravaBloco(destino, kIdTotais, registro);
  }
  gravaBloco(destino, kIdEstrutura, escreveEstrutura(final));

  // The row sizes, run after run in rowid order. (A work table that got no
  // rows has no run.)
  std::vector<std::optional<sqlite::Stmt>> tamanhos(partes_.size());
  for (size_t k = 0; k < partes_.size(); ++k) {
    if (!esquemas[k].empty()) {
      tamanhos[k].emplace(
          destino.prepare("INSERT INTO main.id_search_docsize SELECT * FROM " + esquemas[k] +
                          ".id_search_docsize WHERE id BETWEEN ?1 AND ?2 ORDER BY id"));
    }
  }
  const auto trecho = static_cast<int64_t>(opcoes_.linhasPorTrecho);
  for (int64_t inicio = 1, t = 0; inicio <= linhas_; inicio += trecho, ++t) {
    sqlite::Stmt& st = *tamanhos[static_cast<size_t>(t) % partes_.size()];
    st.bind(1, inicio).bind(2, std::min(linhas_, inicio + trecho - 1));
    st.run();
    st.reset();
  }

  // One merge of the segments, as the table filled row by row would be
  // merged at the end.
  destino.exec("INSERT INTO id_search (id_search) VALUES ('optimize')");
  Estrutura fundida = leEstrutura(blocoDe(destino, "main", kIdEstrutura));
  size_t segmentos = 0;
  for (const Nivel& n : fundida.niveis) {
    segmentos += n.segmentos.size();
  }
  const int64_t linhasNoIndice = totais.empty() ? 0 : totais[0];
  if (linhasNoIndice != linhas_ || segmentos > 1) {
    throw erro::Erro("id_search: o índice FTS5 montado em partes não confere (" +
                     std::to_string(linhasNoIndice) + " de " + std::to_string(linhas_) +
                     " linhas, " + std::to_string(segmentos) + " segmentos)");
  }
}

}  // namespace busca_paralela
