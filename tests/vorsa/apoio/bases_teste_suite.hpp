#pragma once
// A test fixture over one small registry: the files are written once per
// test suite from `Registro::bases()`, and every test starts with the engine
// pointed at them and the code dictionaries of `Registro::dicionarios()`
// (bases_teste::dicionarios() unless the registry hides it); both are put
// back after the test.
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

  void SetUp() override {
    dicAnterior_ = vorsa_sqlite_cnpj::gdic();
    vorsa_sqlite_cnpj::defineGdic(Registro::dicionarios());
    cfg_ = std::make_unique<ConfiguracaoTemporaria>(configuracao());
  }
  void TearDown() override {
    cfg_.reset();
    vorsa_sqlite_cnpj::defineGdic(dicAnterior_);
  }

  // Settings of the test; tests change them through usa().
  static vorsa_sqlite_cnpj::Configuracao configuracao() { return configuracaoPara(caminhos_); }
  void usa(const vorsa_sqlite_cnpj::Configuracao& c) {
    cfg_.reset();
    cfg_ = std::make_unique<ConfiguracaoTemporaria>(c);
  }

  static inline std::unique_ptr<apoio::PastaTemporaria> pasta_;
  static inline Caminhos caminhos_;

 private:
  std::unique_ptr<ConfiguracaoTemporaria> cfg_;
  vorsa_sqlite_cnpj::DicionariosCodigosCNPJ dicAnterior_;
};

}  // namespace bases_teste
