// Entry resolution, name search and node-id operations.
#include <algorithm>
#include <iostream>
#include <random>

#include "comum/texto.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/interno.hpp"
#include "sqlite_cnpj/util_cpf_cnpj.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

constexpr int64_t kLimiteFiliais = 200;
constexpr int64_t kLimitePessoas = 100;
constexpr int64_t kLimiteNomes = 100;

bool ehDigito(char c) { return c >= '0' && c <= '9'; }
bool ehLetra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string digitosDe(std::string_view s) {
  std::string r;
  for (char c : s) {
    if (ehDigito(c)) {
      r += c;
    }
  }
  return r;
}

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

std::string aparaAscii(std::string_view s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) {
    return {};
  }
  std::size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

std::string caminhoBusca(const Motor& m) {
  const auto& cfg = m.configuracao;
  return cfg.caminhoDBVorsaSearch.empty() ? cfg.caminhoDBVorsa : cfg.caminhoDBVorsaSearch;
}

std::set<std::string> idsDaConsulta(const std::string& caminho, std::string_view sql,
                                    const std::string& consulta, int64_t limite) {
  auto db = interno::abreSoLeitura(caminho);
  auto st = db.prepare(sql);
  st.binds(consulta, limite);
  std::set<std::string> r;
  while (st.step()) {
    r.insert(st.texto(0));
  }
  return r;
}

std::set<std::string> amostraTeste(const Motor& m, int64_t limite) {
  auto db = interno::abreSoLeitura(m.configuracao.caminhoDBVorsa);
  int64_t maximo = db.inteiroUnico("SELECT coalesce(max(rowid), 0) FROM ligacao");
  std::random_device semente;
  std::mt19937_64 gerador(semente());
  int64_t inicio = std::uniform_int_distribution<int64_t>(0, std::max<int64_t>(maximo, 0))(gerador);
  auto st = db.prepare("SELECT id1 FROM ligacao WHERE rowid > ? ORDER BY rowid LIMIT ?");
  st.binds(inicio, std::min<int64_t>(limite, kLimiteNomes));
  std::set<std::string> r;
  while (st.step()) {
    r.insert(st.texto(0));
  }
  return r;
}

}  // namespace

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

std::set<std::string> busca_cnpj(const Motor& m, std::string_view raiz, int64_t limite) {
  return idsDaConsulta(caminhoBusca(m), interno::kSqlBuscaId, "PJ_" + std::string(raiz) + "*",
                       interno::limiteBusca(limite, kLimiteFiliais));
}

std::set<std::string> busca_cpf(const Motor& m, std::string_view cpf, int64_t limite) {
  return idsDaConsulta(caminhoBusca(m), interno::kSqlBuscaId, "PF_ " + texto::sub(cpf, 3, 6),
                       interno::limiteBusca(limite, kLimitePessoas));
}

std::set<std::string> buscaPorNome(const Motor& m, std::string_view entrada, int64_t n) {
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
      return amostraTeste(m, limite);
    }
    if (t.front() == '"' && t.back() == '"') {
      t = (t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string()) + "*";
    }
    std::string normalizado = texto::normalizaAscii(t);
    if (normalizado.find_first_of("*?") != std::string::npos) {
      std::string casamento = aparaAscii(trocaPontuacao(normalizado, ' '));
      std::replace(casamento.begin(), casamento.end(), '*', ' ');
      casamento = aparaAscii(casamento);
      std::replace(casamento.begin(), casamento.end(), '?', '*');
      casamento.erase(0, casamento.find_first_not_of("* "));
      if (casamento.empty()) {
        return {};
      }
      std::string padrao = "*" + aparaAscii(trocaPontuacao(normalizado, '?'));
      auto db = interno::abreSoLeitura(caminhoBusca(m));
      auto st = db.prepare(interno::kSqlBuscaNomeCuringa);
      st.binds(casamento, padrao);
      std::set<std::string> r;
      while (static_cast<int64_t>(r.size()) < limite && st.step()) {
        r.insert(st.texto(0));
      }
      return r;
    }
    std::string casamento = aparaAscii(trocaPontuacao(normalizado, ' '));
    if (casamento.empty()) {
      return {};
    }
    return idsDaConsulta(caminhoBusca(m), interno::kSqlBuscaNome, casamento, limite);
  } catch (const std::exception& e) {
    std::cout << "ERROR : " << e.what() << std::endl;
    return {};
  }
}

// ------------------------------------------------------- entry resolution

EntradaSeparada separaEntrada(const Motor& m, const std::vector<std::string>& listaIds) {
  std::set<std::string> pedacos;
  for (const auto& entrada : listaIds) {
    std::size_t ini = 0;
    while (ini <= entrada.size()) {
      std::size_t fim = entrada.find(';', ini);
      if (fim == std::string::npos) {
        fim = entrada.size();
      }
      std::string p = texto::apara(std::string_view(entrada).substr(ini, fim - ini));
      if (!p.empty()) {
        pedacos.insert(p);
      }
      ini = fim + 1;
    }
  }

  std::set<std::string> achados;
  auto junta = [&](const std::set<std::string>& ids) { achados.insert(ids.begin(), ids.end()); };
  for (std::string p : pedacos) {
    if (ehIdDeNo(p)) {
      achados.insert(p);
      continue;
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
    std::string digitos = digitosDe(p);
    if (digitos.size() == 14) {
      achados.insert(cnpj2id(digitos));
    } else if (digitos.size() == 8) {
      junta(busca_cnpj(m, digitos, limite));
    } else if (digitos.size() == 11) {
      junta(busca_cpf(m, digitos, limite));
    } else if (auto mascara = cpfMascarado(p)) {
      junta(busca_cpf(m, *mascara, limite));
    } else if (std::any_of(p.begin(), p.end(), ehLetra)) {
      junta(buscaPorNome(m, p, limite));
    } else if (soDigitosPontoTraco(p)) {
      std::string cpf = util_cpf_cnpj::validar_cpf(p);
      if (!cpf.empty()) {
        junta(busca_cpf(m, cpf, limite));
      }
      std::string cnpj = util_cpf_cnpj::validar_cnpj(p);
      if (!cnpj.empty()) {
        achados.insert(cnpj2id(cnpj));
      }
    }
  }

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

}  // namespace vorsa_sqlite_cnpj
