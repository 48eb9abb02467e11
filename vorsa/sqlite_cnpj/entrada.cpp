// Entry resolution, name search and node-id operations.
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/interno.hpp"
#include "sqlite_cnpj/util_cpf_cnpj.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

constexpr int64_t kLimiteFiliais = 200;
constexpr int64_t kLimitePessoas = 100;
constexpr int64_t kLimiteNomes = 100;

using texto::ehDigito;

bool ehLetra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The six digits of the first "***dddddd**" in the text, or nullopt.
std::optional<std::string> cpfMascarado(std::string_view s) {
  for (std::size_t i = 0; i + 11 <= s.size(); ++i) {
    std::string_view m = s.substr(i, 11);
    if (m.substr(0, 3) != "***" || m.substr(9, 2) != "**") {
      continue;
    }
    if (std::all_of(m.begin() + 3, m.begin() + 9, ehDigito)) {
      return std::string(m);
    }
  }
  return std::nullopt;
}

bool soDigitosPontoTraco(std::string_view s) {
  bool algum = false;
  for (char c : s) {
    if (c == '.' || c == '-') {
      continue;
    }
    if (!ehDigito(c)) {
      return false;
    }
    algum = true;
  }
  return algum;
}

// Printable ASCII punctuation except "*" and "?".
bool ehPontuacao(char c) {
  return c >= 0x21 && c <= 0x7e && !ehLetra(c) && !ehDigito(c) && c != '*' && c != '?';
}

std::string trocaPontuacao(std::string s, char por) {
  for (char& c : s) {
    if (ehPontuacao(c)) {
      c = por;
    }
  }
  return s;
}

std::string caminhoBusca(const Motor& m) {
  const auto& cfg = m.configuracao;
  return cfg.caminhoDBVorsaSearch.empty() ? cfg.caminhoDBVorsa : cfg.caminhoDBVorsaSearch;
}

// The connection that the searches of one resolution run on: the search
// database is attached to it as "busca" when the first search needs it.
class Buscas {
 public:
  Buscas(const Motor& m, sqlite::Db& con) : m_(m), con_(con) {}
  // The connection with the search database attached.
  sqlite::Db& busca() {
    if (!anexada_) {
      anexaBase(con_, caminhoBusca(m_), "busca");
      anexada_ = true;
    }
    return con_;
  }
  // The same, with vorsa_colunas registered.
  sqlite::Db& buscaComColunas() {
    busca();
    if (!colunas_) {
      interno::registraColunas(con_);
      colunas_ = true;
    }
    return con_;
  }
  // The connection with the link database attached as "vorsa".
  sqlite::Db& ligacoes() {
    if (!interno::anexada(con_, "vorsa")) {
      anexaBase(con_, m_.configuracao.caminhoDBVorsa, "vorsa");
    }
    return con_;
  }

 private:
  const Motor& m_;
  sqlite::Db& con_;
  bool anexada_ = false;
  bool colunas_ = false;
};

std::set<std::string> idsDaConsulta(sqlite::Db& db, std::string_view sql,
                                    const std::string& consulta, int64_t limite) {
  auto st = db.prepare(sql);
  st.binds(consulta, limite);
  std::set<std::string> r;
  while (st.step()) {
    r.insert(st.texto(0));
  }
  return r;
}

// True when the match text is searched one column after the other:
// - with OR or NOT, a match in a column is not "every word in that column";
// - with a prefix word ("SILV*"), FTS5 merges the lists of every word of
//   that prefix before it gives the first row, whatever the limit, and does
//   it over one column several times faster than over both.
bool porColuna(std::string_view casamento) {
  if (casamento.find('*') != std::string_view::npos) {
    return true;
  }
  std::size_t ini = 0;
  while (ini < casamento.size()) {
    std::size_t fim = std::min(casamento.find(' ', ini), casamento.size());
    std::string_view palavra = casamento.substr(ini, fim - ini);
    if (palavra == "OR" || palavra == "NOT") {
      return true;
    }
    ini = fim + 1;
  }
  return false;
}

// vorsa_colunas(table): the columns of the current row in which every phrase
// of the query has a hit, as bits (bit 0 the first column).
void colunasComTodas(const Fts5ExtensionApi* api, Fts5Context* ctx, sqlite3_context* resultado, int,
                     sqlite3_value**) {
  const int frases = api->xPhraseCount(ctx);
  const int colunas = std::min(api->xColumnCount(ctx), 30);
  int instancias = 0;
  int rc = api->xInstCount(ctx, &instancias);
  std::vector<int> vistas(static_cast<std::size_t>(std::max(frases, 0)), 0);
  for (int i = 0; rc == SQLITE_OK && i < instancias; ++i) {
    int frase = 0;
    int coluna = 0;
    int posicao = 0;
    rc = api->xInst(ctx, i, &frase, &coluna, &posicao);
    if (rc == SQLITE_OK && frase >= 0 && frase < frases && coluna >= 0 && coluna < colunas) {
      vistas[static_cast<std::size_t>(frase)] |= 1 << coluna;
    }
  }
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(resultado, rc);
    return;
  }
  int todas = frases > 0 ? (1 << colunas) - 1 : 0;
  for (int v : vistas) {
    todas &= v;
  }
  sqlite3_result_int(resultado, todas);
}

// A walk from the first row up that read this many rows per result it
// should give, without giving them, is joined by a walk from the last row
// down.
constexpr int64_t kLinhasPorResultado = 4;

// The distinct ids, at most the limit, of the rows whose id holds the words
// of the match text and fits the pattern, and of those whose description
// does. Otherwise a row that holds the words in a column holds them in the
// row, so the rows of both columns come from the walks of the row matches,
// which stop at the limit.
std::set<std::string> buscaCuringa(Buscas& buscas, const std::string& casamento,
                                   const std::string& padrao, int64_t limite) {
  std::set<std::string> r;
  if (porColuna(casamento)) {
    auto st = buscas.busca().prepare(interno::kSqlBuscaNomeCuringaColunas);
    st.binds(casamento, padrao);
    while (static_cast<int64_t>(r.size()) < limite && st.step()) {
      r.insert(st.texto(0));
    }
    return r;
  }
  sqlite::Db& db = buscas.buscaComColunas();
  auto doInicio = db.prepare(interno::kSqlBuscaNomeCuringa);
  doInicio.binds(casamento, padrao);
  std::optional<sqlite::Stmt> doFim;
  // Rows below `abaixo` are read from the start, rows above `acima` from the
  // end; the walks meet when the next row of one was read by the other.
  int64_t abaixo = std::numeric_limits<int64_t>::min();
  int64_t acima = std::numeric_limits<int64_t>::max();
  int64_t lidas = 0;
  bool vezDoFim = false;
  while (static_cast<int64_t>(r.size()) < limite) {
    if (!doFim && lidas >= kLinhasPorResultado * limite) {
      doFim.emplace(db.prepare(interno::kSqlBuscaNomeCuringaDoFim));
      doFim->binds(casamento, padrao);
    }
    sqlite::Stmt& st = vezDoFim && doFim ? *doFim : doInicio;
    const bool doFimAgora = &st != &doInicio;
    if (!st.step()) {
      break;
    }
    const int64_t rowid = st.inteiro(0);
    if (doFimAgora ? rowid <= abaixo : rowid >= acima) {
      break;
    }
    (doFimAgora ? acima : abaixo) = rowid;
    if (st.inteiro(2) != 0) {
      r.insert(st.texto(1));
    }
    ++lidas;
    vezDoFim = doFim && !vezDoFim;
  }
  return r;
}

std::set<std::string> amostraTeste(Buscas& buscas, int64_t limite) {
  sqlite::Db& db = buscas.ligacoes();
  int64_t maximo = db.inteiroUnico("SELECT coalesce(max(rowid), 0) FROM vorsa.ligacao");
  std::random_device semente;
  std::mt19937_64 gerador(semente());
  int64_t inicio = std::uniform_int_distribution<int64_t>(0, std::max<int64_t>(maximo, 0))(gerador);
  auto st = db.prepare("SELECT id1 FROM vorsa.ligacao WHERE rowid > ? ORDER BY rowid LIMIT ?");
  st.binds(inicio, std::min<int64_t>(limite, kLimiteNomes));
  std::set<std::string> r;
  while (st.step()) {
    r.insert(st.texto(0));
  }
  return r;
}

}  // namespace

void interno::registraColunas(sqlite::Db& db) {
  fts5_api* api = nullptr;
  auto st = db.prepare("SELECT fts5(?1)");
  sqlite3_bind_pointer(st.get(), 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  st.step();
  if (api == nullptr) {
    throw std::runtime_error("buscaPorNome: FTS5 indisponível");
  }
  int rc = api->xCreateFunction(api, "vorsa_colunas", nullptr, colunasComTodas, nullptr);
  if (rc != SQLITE_OK) {
    throw std::runtime_error(std::string("buscaPorNome: vorsa_colunas: ") + sqlite3_errstr(rc));
  }
}

// ---------------------------------------------------------------- node ids

std::string cnpj2id(std::string_view cnpj) { return "PJ_" + std::string(cnpj); }

std::string cpfnome2id(std::string_view cpf, std::string_view nome) {
  if (cpf.empty()) {
    return "PE_" + std::string(nome);
  }
  return "PF_" + std::string(cpf) + "-" + std::string(nome);
}

std::optional<std::pair<std::string, std::string>> id2cpfnome(std::string_view id) {
  if (id.substr(0, 3) == "PF_") {
    return std::pair{texto::sub(id, 3, 11), texto::sub(id, 15)};
  }
  if (id.substr(0, 3) == "PE_") {
    return std::pair{std::string(), texto::sub(id, 3)};
  }
  return std::nullopt;
}

std::string id2cnpj(std::string_view id) { return texto::sub(id, 3); }

bool ehIdDeNo(std::string_view s) {
  if (texto::tamanho(s) <= 3 || texto::sub(s, 2, 1) != "_") {
    return false;
  }
  std::string inicio = texto::sub(s, 0, 3);
  return texto::maiusculas(inicio) == inicio;
}

// ------------------------------------------------------------- searches

namespace {

std::set<std::string> buscaRaiz(Buscas& buscas, std::string_view raiz, int64_t limite) {
  return idsDaConsulta(buscas.busca(), interno::kSqlBuscaId, "PJ_" + std::string(raiz) + "*",
                       interno::limiteBusca(limite, kLimiteFiliais));
}

std::set<std::string> buscaCpf(Buscas& buscas, std::string_view cpf, int64_t limite) {
  return idsDaConsulta(buscas.busca(), interno::kSqlBuscaId, "PF_ " + texto::sub(cpf, 3, 6),
                       interno::limiteBusca(limite, kLimitePessoas));
}

std::set<std::string> buscaNome(Buscas& buscas, std::string_view entrada, int64_t n) {
  std::string t = texto::maiusculas(texto::apara(entrada));
  if (texto::tamanho(t) > 4 && texto::sub(t, 2, 1) == "_") {
    t = texto::sub(t, 3);
  }
  if (t.empty()) {
    return {};
  }
  int64_t limite = interno::limiteBusca(n, kLimiteNomes);
  try {
    if (t == "#TESTE#") {
      return amostraTeste(buscas, limite);
    }
    if (t.front() == '"' && t.back() == '"') {
      t = (t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string()) + "*";
    }
    std::string normalizado = texto::normalizaAscii(t);
    if (normalizado.find_first_of("*?") != std::string::npos) {
      std::string casamento = texto::aparaBrancos(trocaPontuacao(normalizado, ' '), " ");
      std::replace(casamento.begin(), casamento.end(), '*', ' ');
      casamento = texto::aparaBrancos(casamento, " ");
      std::replace(casamento.begin(), casamento.end(), '?', '*');
      casamento.erase(0, casamento.find_first_not_of("* "));
      if (casamento.empty()) {
        return {};
      }
      std::string padrao = "*" + texto::aparaBrancos(trocaPontuacao(normalizado, '?'), " ");
      return buscaCuringa(buscas, casamento, padrao, limite);
    }
    std::string casamento = texto::aparaBrancos(trocaPontuacao(normalizado, ' '), " ");
    if (casamento.empty()) {
      return {};
    }
    return idsDaConsulta(buscas.busca(), interno::kSqlBuscaNome, casamento, limite);
  } catch (const sqlite::Erro& e) {
    // A search that the deadline stopped stops the whole resolution.
    if (interno::interrompida(e)) {
      throw;
    }
    console::linha(std::string("ERROR : ") + e.what());
    return {};
  } catch (const std::exception& e) {
    console::linha(std::string("ERROR : ") + e.what());
    return {};
  }
}

}  // namespace

std::set<std::string> busca_cnpj(const Motor& m, std::string_view raiz, int64_t limite) {
  sqlite::Db con = sqlite::Db::memoria();
  Buscas buscas(m, con);
  return buscaRaiz(buscas, raiz, limite);
}

std::set<std::string> busca_cpf(const Motor& m, std::string_view cpf, int64_t limite) {
  sqlite::Db con = sqlite::Db::memoria();
  Buscas buscas(m, con);
  return buscaCpf(buscas, cpf, limite);
}

std::set<std::string> buscaPorNome(const Motor& m, std::string_view entrada, int64_t n) {
  sqlite::Db con = sqlite::Db::memoria();
  Buscas buscas(m, con);
  return buscaNome(buscas, entrada, n);
}

// ------------------------------------------------------- entry resolution

namespace {

// Calls faz with every piece of an entry: split at ";", trimmed, the empty
// ones left out.
template <class F>
void paraCadaPedaco(std::string_view entrada, F&& faz) {
  std::size_t ini = 0;
  while (ini <= entrada.size()) {
    std::size_t fim = entrada.find(';', ini);
    if (fim == std::string_view::npos) {
      fim = entrada.size();
    }
    std::string_view p = texto::aparaVista(entrada.substr(ini, fim - ini));
    if (!p.empty()) {
      faz(p);
    }
    ini = fim + 1;
  }
}

// The pieces of the entries, each once.
std::set<std::string> pedacosDe(const std::vector<std::string>& listaIds) {
  std::set<std::string> pedacos;
  for (const auto& entrada : listaIds) {
    paraCadaPedaco(entrada, [&](std::string_view p) { pedacos.emplace(p); });
  }
  return pedacos;
}

void acrescenta(std::set<std::string>& achados, const std::set<std::string>& ids) {
  achados.insert(ids.begin(), ids.end());
}

// The node ids one piece stands for, added to `achados`: a node id as it is;
// after "#n" at most n of them.
void resolvePedaco(Buscas& buscas, std::string p, std::set<std::string>& achados) {
  if (ehIdDeNo(p)) {
    achados.insert(p);
    return;
  }
  int64_t limite = 0;
  std::size_t cerquilha = p.rfind(kCaractereSeparadorLimite);
  if (cerquilha != std::string::npos) {
    auto numero = texto::inteiro(std::string_view(p).substr(cerquilha + 1));
    if (numero && *numero != 0) {
      limite = *numero;
      p = texto::apara(std::string_view(p).substr(0, cerquilha));
    } else {
      limite = 1;
    }
  }
  // A CNPJ with letters is one when its check digits are right or it is
  // written NN.NNN.NNN/NNNN-NN; a root with letters when it leads to
  // establishments. Anything else goes on as text.
  if (std::string alfa = util_cpf_cnpj::cnpjAlfanumerico(p); !alfa.empty()) {
    if (alfa.size() == 14 &&
        (!util_cpf_cnpj::validar_cnpj(alfa).empty() || p == util_cpf_cnpj::cnpj_formatado(alfa))) {
      achados.insert(cnpj2id(alfa));
      return;
    }
    if (alfa.size() == 8) {
      std::set<std::string> raiz = buscaRaiz(buscas, alfa, limite);
      if (!raiz.empty()) {
        acrescenta(achados, raiz);
        return;
      }
    }
  }
  std::string digitos = texto::soDigitos(p);
  if (digitos.size() == 14) {
    achados.insert(cnpj2id(digitos));
  } else if (digitos.size() == 8) {
    acrescenta(achados, buscaRaiz(buscas, digitos, limite));
  } else if (digitos.size() == 11) {
    acrescenta(achados, buscaCpf(buscas, digitos, limite));
  } else if (auto mascara = cpfMascarado(p)) {
    acrescenta(achados, buscaCpf(buscas, *mascara, limite));
  } else if (std::any_of(p.begin(), p.end(), ehLetra)) {
    acrescenta(achados, buscaNome(buscas, p, limite));
  } else if (soDigitosPontoTraco(p)) {
    std::string cpf = util_cpf_cnpj::validar_cpf(p);
    if (!cpf.empty()) {
      acrescenta(achados, buscaCpf(buscas, cpf, limite));
    }
    std::string cnpj = util_cpf_cnpj::validar_cnpj(p);
    if (!cnpj.empty()) {
      achados.insert(cnpj2id(cnpj));
    }
  }
}

// The ids sorted by kind.
EntradaSeparada separaPorTipo(const std::set<std::string>& achados) {
  EntradaSeparada r;
  for (const auto& id : achados) {
    std::string prefixo = id.substr(0, 3);
    if (prefixo == "PJ_") {
      r.cnpjs.insert(id2cnpj(id));
    } else if (prefixo == "PF_" || prefixo == "PE_") {
      r.cpfnomes.insert(*id2cpfnome(id));
    } else if (texto::tamanho(id) > 3 && texto::sub(id, 2, 1) == "_") {
      r.outrosIds.insert(id);
    } else {
      continue;
    }
    r.ids.insert(id);
  }
  r.cpfpjnomes = r.cpfnomes;
  for (const auto& cnpj : r.cnpjs) {
    r.cpfpjnomes.insert({cnpj, ""});
  }
  return r;
}

}  // namespace

EntradaSeparada separaEntrada(const Motor& m, sqlite::Db& con,
                              const std::vector<std::string>& listaIds, const Prazo& prazo) {
  interno::Vigia vigia(con, prazo);
  Buscas buscas(m, con);
  std::set<std::string> achados;
  for (const std::string& p : pedacosDe(listaIds)) {
    vigia.confere();
    resolvePedaco(buscas, p, achados);
  }
  return separaPorTipo(achados);
}

EntradaSeparada separaEntrada(const Motor& m, const std::vector<std::string>& listaIds) {
  sqlite::Db con = sqlite::Db::memoria();
  return separaEntrada(m, con, listaIds, Prazo{});
}

std::size_t contaPedacos(std::string_view entrada) {
  std::size_t n = 0;
  paraCadaPedaco(entrada, [&](std::string_view) { ++n; });
  return n;
}

}  // namespace vorsa_sqlite_cnpj
