// Registry reference data and the start message.
#include "sqlite_cnpj/referencia.hpp"

#include <mutex>
#include <stdexcept>

#include "comum/texto.hpp"
#include "config/console.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/interno.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

// Turns a missing row into an exception, which leReferencia catches and prints.
std::string valorReferencia(sqlite::Db& db, const char* referencia) {
  auto v = db.textoUnico("SELECT valor FROM _referencia WHERE referencia = ?", referencia);
  if (!v) {
    throw std::runtime_error(std::string("_referencia sem a linha '") + referencia + "'");
  }
  return *v;
}

}  // namespace

ReferenciaBase leReferencia(const std::string& caminhoDBReceita) {
  ReferenciaBase ref;
  // Opened outside the try block, so a failure to open reaches the caller instead of being
  // printed.
  sqlite::Db db = interno::abreSoLeitura(caminhoDBReceita);
  try {
    std::string qtde = valorReferencia(db, "cnpj_qtde");
    auto n = texto::inteiro(qtde);
    if (!n) {
      throw std::runtime_error("quantidade não é um número inteiro: '" + qtde + "'");
    }
    // Stored before the date is read: if the "CNPJ" row is missing, the count survives and only
    // the date stays empty.
    ref.cnpj_qtde = *n;
    ref.data_referencia = valorReferencia(db, "CNPJ");
  } catch (const std::exception& e) {
    console::linha(std::string("Error: ") + e.what());
  }
  // Also runs after a caught error, when an empty date gives "CNPJ ()".
  ref.referencia_bd = "CNPJ (" + ref.data_referencia + ")";
  return ref;
}

const ReferenciaBase& referenciaF(const Motor& m) {
  static std::once_flag feito;
  static ReferenciaBase ref;
  // If leReferencia throws, call_once leaves the flag unset and the next call tries again; after a
  // normal return, the path in a later m is ignored.
  std::call_once(feito, [&m] { ref = leReferencia(m.configuracao.caminhoDBReceita); });
  return ref;
}

std::string milharComPonto(int64_t n) { return texto::agrupaMilhares(std::to_string(n)); }

std::string mensagemInicialDe(const ReferenciaBase& ref, std::string_view referenciaBDConfigurada) {
  // A count left at 0 by a failed read ends here too.
  if (ref.cnpj_qtde <= 40000000) {
    return {};
  }
  return "\nA base cnpj tem " + milharComPonto(ref.cnpj_qtde) + " empresas. " + ref.referencia_bd +
         ", " + std::string(referenciaBDConfigurada);
}

std::string mensagemInicial(const Motor& m, std::string_view referenciaBDConfigurada) {
  return mensagemInicialDe(referenciaF(m), referenciaBDConfigurada);
}

}  // namespace vorsa_sqlite_cnpj
