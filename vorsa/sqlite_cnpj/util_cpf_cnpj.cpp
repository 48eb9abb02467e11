/*
 * Validates and normalises CPF and CNPJ text by recomputing the check digits, and formats or
 * strips such numbers in other text. Both validators reduce the input to bare characters, drop
 * surplus leading zeros, pad to full length and then compare check digits. CNPJ input is first
 * tried as a form with letters and falls back to its decimal digits when that gives nothing.
 */
#include "sqlite_cnpj/util_cpf_cnpj.hpp"

#include <array>
#include <cstddef>

#include "comum/texto.hpp"

namespace util_cpf_cnpj {

namespace {

using texto::ehDigito;
using texto::soDigitos;

// Keeps the last n digits when every digit before them is "0"; false otherwise.
bool cortaZerosExcedentes(std::string& digitos, std::size_t n) {
  // Shorter input passes unchanged; the validators pad it afterwards.
  if (digitos.size() <= n) {
    return true;
  }
  std::size_t excesso = digitos.size() - n;
  for (std::size_t i = 0; i < excesso; ++i) {
    if (digitos[i] != '0') {
      return false;
    }
  }
  digitos.erase(0, excesso);
  return true;
}

int digitoCpf(const std::string& d, int pesoInicial, int quantos) {
  int soma = 0;
  for (int i = 0; i < quantos; ++i) {
    soma += (d[static_cast<std::size_t>(i)] - '0') * (pesoInicial - i);
  }
  // A remainder of 10 becomes 0: a sum of 12 gives 120 % 11 = 10, then 0, while 54 gives 540 % 11
  // = 1.
  return (soma * 10) % 11 % 10;
}

int digitoCnpj(const std::string& d, const int* pesos, int quantos) {
  int soma = 0;
  for (int i = 0; i < quantos; ++i) {
    soma += (d[static_cast<std::size_t>(i)] - '0') * pesos[i];
  }
  int r = soma % 11;
  return r < 2 ? 0 : 11 - r;
}

bool ehEspaco(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool ehLetraMaiuscula(char c) { return c >= 'A' && c <= 'Z'; }

constexpr std::array<int, 12> kPesos1{5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::array<int, 13> kPesos2{6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};

// The first 12 characters of `d` followed by their two check digits.
std::string comDigitos(const std::string& d) {
  std::string calculado = d.substr(0, 12);
  calculado += static_cast<char>('0' + digitoCnpj(calculado, kPesos1.data(), 12));
  // The second digit also weighs the first, so it must be computed after that one is appended.
  calculado += static_cast<char>('0' + digitoCnpj(calculado, kPesos2.data(), 13));
  return calculado;
}

}  // namespace

std::string cnpjAlfanumerico(std::string_view texto) {
  std::string s;
  bool letra = false;
  for (char c : texto) {
    if (c == '.' || c == '/' || c == '-' || ehEspaco(c)) {
      continue;
    }
    if (!ehDigito(c) && !ehLetraMaiuscula(c)) {
      return {};
    }
    letra = letra || ehLetraMaiuscula(c);
    s += c;
  }
  // Digit-only text is refused here, which sends validar_cnpj to its digit path.
  if (!letra || (s.size() != 14 && s.size() != 8)) {
    return {};
  }
  if (s.size() == 14 && (!ehDigito(s[12]) || !ehDigito(s[13]))) {
    return {};
  }
  return s;
}

std::string validar_cpf(std::string_view texto) {
  std::string d = soDigitos(texto);
  if (d.empty() || !cortaZerosExcedentes(d, 11) || d.size() < 3) {
    return {};
  }
  // cortaZerosExcedentes has capped the size at 11, so this unsigned subtraction cannot wrap.
  d.insert(0, 11 - d.size(), '0');
  if (digitoCpf(d, 10, 9) != d[9] - '0') {
    return {};
  }
  if (digitoCpf(d, 11, 10) != d[10] - '0') {
    return {};
  }
  return d;
}

std::string validar_cnpj(std::string_view texto) {
  std::string dados = cnpjAlfanumerico(texto);
  if (dados.empty()) {
    dados = soDigitos(texto);
    if (dados.empty() || !cortaZerosExcedentes(dados, 14) || dados.size() < 3) {
      return {};
    }
  }
  bool raiz = dados.size() == 8;
  // Order 0001 plus two placeholder digits that comDigitos replaces: 12345678 becomes
  // 12345678000100, then 12345678000195. The placeholders would fail the comparison below, hence
  // the exception for raiz.
  std::string d = raiz ? dados + "000100" : dados;
  d.insert(0, 14 - d.size(), '0');
  std::string calculado = comDigitos(d);
  if (d == calculado || raiz) {
    return calculado;
  }
  return {};
}

std::string cnpj_formatado(std::string_view cnpj) {
  auto pedaco = [&](std::size_t ini, std::size_t n) {
    // substr throws when the start is past the end, so missing pieces become empty while the
    // separators stay: "123" gives "12.3./-".
    return ini >= cnpj.size() ? std::string() : std::string(cnpj.substr(ini, n));
  };
  return pedaco(0, 2) + "." + pedaco(2, 3) + "." + pedaco(5, 3) + "/" + pedaco(8, 4) + "-" +
         pedaco(12, std::string_view::npos);
}

std::string removeCPFFinal(std::string_view nome) {
  // Keeps the unsigned start index of the loop below from wrapping.
  if (nome.size() < 11) {
    return std::string(nome);
  }
  for (std::size_t i = nome.size() - 11; i < nome.size(); ++i) {
    if (!ehDigito(nome[i])) {
      return std::string(nome);
    }
  }
  std::string_view resto = nome.substr(0, nome.size() - 11);
  while (!resto.empty() && ehEspaco(resto.front())) {
    resto.remove_prefix(1);
  }
  while (!resto.empty() && ehEspaco(resto.back())) {
    resto.remove_suffix(1);
  }
  return std::string(resto);
}

}  // namespace util_cpf_cnpj
