// API record and company lookup page.
#include "sqlite_cnpj/consulta.hpp"

#include <set>

#include "comum/texto.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/dados.hpp"
#include "sqlite_cnpj/referencia.hpp"
#include "sqlite_cnpj/util_cpf_cnpj.hpp"
#include "web/usuario_local.hpp"

namespace vorsa_sqlite_cnpj {

namespace {

constexpr size_t kMaximoConsulta = 100;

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
    return !v.empty() && !(v.is_string() && v.get_ref<const std::string&>().empty());
  }
  return true;
}

bool movel(const http::Requisicao& req) {
  const std::string agente = req.cabecalho("user-agent");
  for (const char* marca : {"Mobile", "Opera Mini", "Android"}) {
    if (agente.find(marca) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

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

json dados_api_cnpj(std::string_view cnpj, const std::vector<std::string>& itensFlag) {
  const ReferenciaBase& ref = referenciaF();
  json r = json::object();
  r["base_rfb_cnpj_qtde"] = ref.cnpj_qtde;
  r["base_rfb_data_referencia_da_base"] = ref.data_referencia;
  if (cnpj.empty()) {
    r["cnpj"] = "";
    return r;
  }
  const std::string limpo = limpaCnpj(cnpj);
  bool achou = false;
  if (!limpo.empty()) {
    json registros = jsonDados({cnpj2id(limpo)}, true);
    if (!registros.empty()) {
      achou = true;
      for (const auto& [chave, valor] : registros[0].items()) {
        r[chave] = valor;
      }
    }
    r["cnpj_formatado"] = util_cpf_cnpj::cnpj_formatado(limpo);
  }
  if (!achou) {
    r["cnpj"] = std::string(cnpj);
  }
  r["dado_adicional"] = dadoAdicional(r, itensFlag);
  return r;
}

std::string dados_consulta_cnpj(const http::Requisicao& req, const RenderizaModelo& renderiza,
                                const std::vector<std::string>& itensFlag) {
  const ReferenciaBase& ref = referenciaF();
  const std::string parametro = req.arg("cnpj").value_or("");
  json referencia = json::object();
  referencia["cnpj_qtde"] = ref.cnpj_qtde;
  referencia["data_referencia"] = ref.data_referencia;
  referencia["desktop"] = !movel(req);
  referencia["usuario_local"] = pagina::usuarioLocal(req);
  referencia["textoH2"] = "";
  referencia["cnpj"] = parametro;

  json lista = json::array();
  if (!parametro.empty()) {
    std::vector<std::string> ids;
    std::set<std::string> vistos;
    size_t ini = 0;
    for (size_t pecas = 0; pecas < kMaximoConsulta && ini <= parametro.size(); ++pecas) {
      size_t fim = parametro.find(';', ini);
      if (fim == std::string::npos) {
        fim = parametro.size();
      }
      std::string limpo = limpaCnpj(std::string_view(parametro).substr(ini, fim - ini));
      if (!limpo.empty() && vistos.insert(limpo).second) {
        ids.push_back(cnpj2id(limpo));
      }
      ini = fim + 1;
    }
    if (!ids.empty()) {
      for (json registro : jsonDados(ids, true)) {
        registro["dado_adicional"] = dadoAdicional(registro, itensFlag);
        lista.push_back(std::move(registro));
      }
    }
  }
  json dados = json::object();
  dados["listaDados"] = std::move(lista);
  dados["dadosReferencia"] = std::move(referencia);
  dados["demo"] = configuracao().bDemo;
  return renderiza("dados_cnpj.html", dados);
}

}  // namespace vorsa_sqlite_cnpj
