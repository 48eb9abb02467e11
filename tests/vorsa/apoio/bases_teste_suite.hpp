#pragma once
// A test fixture over one small registry: the files are written once per
// test suite from `Registro::bases()`, and every test starts with an engine
// state, motor(), pointed at them with the code dictionaries of
// `Registro::dicionarios()` (bases_teste::dicionarios() unless the registry
// hides it).
//
//   class MeuTeste : public bases_teste::TesteComBases<MeuTeste> {
//    public:
//     static bases_teste::Bases bases();
//   };
#include <gtest/gtest.h>

#include <memory>

#include "apoio/bases_teste.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "sqlite_cnpj/configuracao.hpp"

namespace bases_teste {

template <class Registro>
class TesteComBases : public ::testing::Test {
 public:
  static vorsa_sqlite_cnpj::DicionariosCodigosCNPJ dicionarios() {
    return bases_teste::dicionarios();
  }

 protected:
  static void SetUpTestSuite() {
    pasta_ = std::make_unique<apoio::PastaTemporaria>();
    caminhos_ = escreve(Registro::bases(), pasta_->caminho());
  }
  static void TearDownTestSuite() { pasta_.reset(); }

  void SetUp() override { motor_ = {configuracao(), Registro::dicionarios()}; }

  // Settings of the test; tests change them through usa().
  static vorsa_sqlite_cnpj::Configuracao configuracao() { return configuracaoPara(caminhos_); }
  void usa(const vorsa_sqlite_cnpj::Configuracao& c) { motor_.configuracao = c; }
  const vorsa_sqlite_cnpj::Motor& motor() const { return motor_; }

  static inline std::unique_ptr<apoio::PastaTemporaria> pasta_;
  static inline Caminhos caminhos_;
  vorsa_sqlite_cnpj::Motor motor_;
};

}  // namespace bases_teste
