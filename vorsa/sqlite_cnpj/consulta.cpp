// The API record.
#include "sqlite_cnpj/consulta.hpp"

#include <set>

#include "comum/texto.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/dados.hpp"
#include "sqlite_cnpj/referencia.hpp"
#include "sqlite_cnpj/util_cpf_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

// A value that counts as set: not null, false, zero or empty.
bool preenchido(const json& v) {
  if (v.is_null()) {
    return false;
  }
  if (v.is_boolean()) {
    return v.get<bool>();
  }
  if (v.is_number()) {
    return v.get<double>() != 0;
  }
  if (v.is_string() || v.is_array() || v.is_object()) {
    // The JSON library's empty() is false for any text, even "", so text needs its own check. The
    // text "0" counts as set, unlike the number 0.
    return !v.empty() && !(v.is_string() && v.get_ref<const std::string&>().empty());
  }
  return true;
}

}  // namespace

// "PJ_12.345.678/0001-95" reaches the validator as "12345678000195". The caller takes an empty
// result to mean there is no number to look up.
std::string limpaCnpj(std::string_view texto) {
  if (texto.substr(0, 3) == "PJ_") {
    texto.remove_prefix(3);
  }
  std::string s;
  for (char c : texto) {
    if (c != '.' && c != '-' && c != '/') {
      s += c;
    }
  }
  return util_cpf_cnpj::validar_cnpj(texto::apara(s));
}

json dadoAdicional(const json& registro, const std::vector<std::string>& itensFlag) {
  json r = json::object();
  for (const auto& item : itensFlag) {
    auto it = registro.find(item);
    if (it != registro.end() && preenchido(*it)) {
      r[item] = *it;
    }
  }
  return r;
}

json dados_api_cnpj(const Motor& m, std::string_view cnpj,
                    const std::vector<std::string>& itensFlag) {
  const ReferenciaBase& ref = referenciaF(m);
  json r = json::object();
  r["base_rfb_cnpj_qtde"] = ref.cnpj_qtde;
  r["base_rfb_data_referencia_da_base"] = ref.data_referencia;
  // An empty request gets only the reference data and an empty cnpj, without dado_adicional.
  if (cnpj.empty()) {
    r["cnpj"] = "";
    return r;
  }
  const std::string limpo = limpaCnpj(cnpj);
  bool achou = false;
  if (!limpo.empty()) {
    json registros = jsonDados(m, {cnpj2id(limpo)}, true);
    if (!registros.empty()) {
      achou = true;
      for (const auto& [chave, valor] : registros[0].items()) {
        r[chave] = valor;
      }
    }
    // Set for any number that passed validation, even one without a record, which sets that case
    // apart from an invalid number.
    r["cnpj_formatado"] = util_cpf_cnpj::cnpj_formatado(limpo);
  }
  if (!achou) {
    // Without a record, the text comes back exactly as it was given.
    r["cnpj"] = std::string(cnpj);
  }
  // Runs last so that flags can name any member gathered above; values are copied and also stay at
  // the top level.
  r["dado_adicional"] = dadoAdicional(r, itensFlag);
  return r;
}

}  // namespace vorsa_sqlite_cnpj
