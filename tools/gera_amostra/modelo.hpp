#pragma once
// The sample dump as a pure function of the seed: establishments come in
// groups of 40 (36 head offices, 4 branches) with 42 companies, 16 partner
// rows and 32 Simples rows, so that any archive can be written on its own, in
// any order and on any thread, and still agree with every other archive.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gera_amostra {

struct DataReferencia {
  int ano = 2026;
  int mes = 10;
  int dia = 10;
};

// Sizes of one group of rows.
struct Grupo {
  uint64_t indice = 0;
  uint32_t estabelecimentos = 0, matrizes = 0, filiais = 0, empresas = 0, socios = 0, simples = 0;
};

struct Totais {
  uint64_t grupos = 0, estabelecimentos = 0, empresas = 0, socios = 0, simples = 0;
};

struct Municipio;
class Rng;

class Modelo {
 public:
  static constexpr uint32_t kEstabelecimentosPorGrupo = 40;
  static constexpr uint32_t kEmpresasPorGrupo = 42;
  // The CNPJ root is 8 digits: at most this many companies.
  static constexpr uint64_t kMaxEstabelecimentos = 90'000'000;

  Modelo(uint64_t estabelecimentos, uint64_t semente, DataReferencia data);

  Totais totais() const { return totais_; }
  Grupo grupo(uint64_t g) const;

  // Append the rows of group g (semicolon-separated, every field quoted,
  // latin-1, LF-terminated) and return how many were written.
  uint64_t empresas(uint64_t g, std::string& saida) const;
  uint64_t estabelecimentos(uint64_t g, std::string& saida) const;
  uint64_t socios(uint64_t g, std::string& saida) const;
  uint64_t simples(uint64_t g, std::string& saida) const;

  // The 8-character CNPJ root of company `cid` (group * 42 + slot): digits,
  // or for the companies of alfanumerica() digits and upper-case letters.
  std::string cnpjBasico(uint64_t cid) const;

  // The companies registered with an alphanumeric CNPJ (issued since July
  // 2026): slots 6, 9 and 12 of every fourth group, about 1.8% of the
  // companies; in group 0 they sit at the address, telephone and e-mail
  // that the group shares, and group 0 adds the owner of its second branch
  // and the company of its holding chain (a partner of a company of group
  // 1). Their head offices keep the order "0001"; their branches get orders
  // with a letter ("00A2").
  bool alfanumerica(uint64_t cid) const;

 private:
  // What the establishments and the Simples rows need of a company.
  struct Perfil {
    size_t tipo = 0;  // index of its legal nature among the generated ones
    size_t atividade = 0;
    bool aspas = false;  // the company whose names carry a quote character
  };
  struct Empresa;
  struct Pessoa;
  struct Filial;

  Perfil perfil(uint64_t cid) const;
  Empresa empresa(uint64_t cid) const;
  Pessoa pessoa(uint64_t pid) const;
  uint64_t escolhePessoa(uint64_t chave) const;
  std::string cnpjMatriz(uint64_t cid) const;
  uint32_t slotCadeia(uint64_t g) const;
  void filiais(const Grupo& gr, Filial* saida) const;
  void razao(uint64_t cid, size_t tipo, const std::string& frase, const std::string& fantasia,
             Rng& r, Empresa& e) const;

  // One establishment row and its parts (fields 0-based).
  void estabelecimento(const Grupo& gr, const Filial* fil, uint32_t i, std::string& saida) const;
  void situacaoCadastral(uint64_t g, uint32_t i, uint64_t cid, Rng& r, std::string (&c)[30],
                         int64_t& inicio, int64_t& situacao) const;
  const Municipio* escreveEndereco(uint64_t eid, bool exterior, std::string (&campos)[30]) const;
  const Municipio* enderecoComum(uint64_t a, Rng& r, std::string (&c)[30]) const;
  void telefones(uint64_t g, uint32_t i, const std::string& ddd, Rng& r,
                 std::string (&c)[30]) const;
  void email(uint64_t g, uint32_t i, Rng& r, std::string (&c)[30]) const;

  // One partner row and its parts.
  void representante(uint64_t sid, std::string_view qual, std::string (&c)[11]) const;
  void socioEstrangeiro(uint64_t g, uint64_t sid, std::string (&c)[11]) const;
  void pessoaSocia(const Grupo& gr, uint32_t k, uint64_t sid, Rng& r, uint32_t& slot,
                   std::string (&c)[11]) const;
  void empresaSocia(uint64_t sid, uint64_t alvo, Rng& r, std::string (&c)[11]) const;

  uint64_t n_;
  uint64_t semente_;
  DataReferencia data_;
  Totais totais_;
  uint64_t multiplicador_, deslocamento_;
  uint64_t hubs_, pessoas_, enderecosComuns_, telefonesComuns_, emailsComuns_, estrangeiras_;
  int64_t diaReferencia_;
  uint64_t alfaFilial_ = UINT64_MAX, alfaCadeia_ = UINT64_MAX;  // companies of group 0
};

// The date as the registry writes it ("YYYYMMDD") for a day count since
// 1970-01-01; and back.
std::string dataTexto(int64_t dias);
int64_t diasDesde1970(int ano, int mes, int dia);

// Check digits of the first 12 characters of a CNPJ, digits or upper-case
// letters: the usual weights over each character's code minus 48.
std::string digitosCnpj(const std::string& doze);

}  // namespace gera_amostra
