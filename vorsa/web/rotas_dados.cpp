// Handlers of the value-link, record, lookup-page, API and local-database routes.
#include "web/rotas_dados.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "comum/texto.hpp"
#include "http/corpo.hpp"
#include "sqlite_cnpj/base_local.hpp"
#include "sqlite_cnpj/configuracao.hpp"
#include "sqlite_cnpj/consulta.hpp"
#include "sqlite_cnpj/dados.hpp"
#include "sqlite_cnpj/links.hpp"
#include "sqlite_cnpj/referencia.hpp"
#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"
#include "web/definicoes.hpp"
#include "web/rota_grafo.hpp"
#include "web/usuario_local.hpp"

namespace vorsa {

namespace {

using http::json;
using http::Resposta;

// The limit counts pieces of the parameter, not usable CNPJs: empty, invalid and repeated pieces
// use it up too.
constexpr size_t kMaximoConsulta = 100;

const char* const kSemJson = "Não encontrou json na requisição";

// Only the upper end is cut; a negative count goes on to the engine as it came.
int64_t limitaCamada(int64_t camada) { return std::min(camada, kCamadaMaxima); }

Resposta jsonInvalido() { return Resposta::texto("JSON inválido na requisição", 400); }

Resposta idInvalido() { return Resposta::texto("Identificador inválido", 400); }

// The texts of a group list (a list or an object of lists) in `grupo`:
// their number of entry pieces (another value counts one), and whether one
// holds a NUL. Anything else is left to the
// engine, which refuses groups of another kind.
void contaGrupo(const json& grupo, std::size_t& entradas, bool& textoRuim) {
  if (!grupo.is_array() && !grupo.is_object()) {
    return;
  }
  // Iterating an object visits its values only, so group names are neither counted nor checked for
  // NUL. A member that is not a list adds nothing.
  for (const auto& lista : grupo) {
    if (!lista.is_array()) {
      continue;
    }
    for (const auto& e : lista) {
      if (!e.is_string()) {
        ++entradas;
        continue;
      }
      const std::string& texto = e.get_ref<const std::string&>();
      entradas += vorsa_sqlite_cnpj::contaPedacos(texto);
      if (!http::textoAceito(texto)) {
        // The walk goes on after a bad text. Both results are only ever raised, so the caller must
        // start them at 0 and false.
        textoRuim = true;
      }
    }
  }
}

// The integer value of a JSON number or integer text, as the scripting
// language's int() reads it: a fraction is cut off; values beyond the range
// of int64_t saturate (any of them is above the layer ceiling, or below 0).
std::optional<int64_t> inteiroJson(const json& v) {
  constexpr int64_t kMaximo = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMinimo = std::numeric_limits<int64_t>::min();
  // This test has to come first: the library's is_number_integer is also true for unsigned values,
  // and 9223372036854775808 read as int64_t would turn negative. Here it becomes kMaximo.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    return u > static_cast<uint64_t>(kMaximo) ? kMaximo : static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) {
    return v.get<int64_t>();
  }
  if (v.is_number_float()) {
    // 2.9 gives 2 and -0.5 gives 0. An infinite or NaN value has no integer and is reported as
    // none.
    const double d = std::trunc(v.get<double>());
    if (!std::isfinite(d)) {
      return std::nullopt;
    }
    // The bounds lie just inside the int64_t range (about 9.223e18), because casting a double
    // outside that range is undefined. Values between 9.2e18 and the true limit saturate as well,
    // which changes nothing once limitaCamada has cut them.
    if (d >= 9.2e18) {
      return kMaximo;
    }
    if (d <= -9.2e18) {
      return kMinimo;
    }
    return static_cast<int64_t>(d);
  }
  if (v.is_string()) {
    return texto::inteiro(v.get<std::string>());
  }
  // Booleans, null, lists and objects end here, and serve_api_caminhos answers them like a missing
  // camada.
  return std::nullopt;
}

json mensagem(const std::string& texto) { return json{{"mensagem", texto}}; }

bool soDigitos(const std::string& s, size_t tamanho) {
  return s.size() == tamanho && std::all_of(s.begin(), s.end(), texto::ehDigito);
}

// A missing member, a null or a value of another type all give "", and so does a registro that is
// no object, since find then returns end(). Callers can therefore test the text alone before they
// write anything back.
std::string textoDe(const json& registro, const char* membro) {
  auto it = registro.find(membro);
  return it != registro.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A record as the lookup page shows it, like the other pages of the system:
// the partners' entry dates as DD/MM/YYYY, the CEP as NNNNN-NNN, the MEI
// option as "Sim"/"Não", and the partners in Portuguese alphabetical order
// (accented letters beside their plain ones, not after "Z"). Values of
// another shape are shown as stored.
void paraExibicao(json& registro, const icu::Collator* ordem) {
  const std::string cep = textoDe(registro, "cep");
  if (soDigitos(cep, 8)) {
    // "01234567" becomes "01234-567". The digit test before it guarantees that both substr calls
    // have their characters.
    registro["cep"] = cep.substr(0, 5) + "-" + cep.substr(5);
  }
  const std::string mei = textoDe(registro, "opcao_mei");
  if (mei == "S" || mei == "N") {
    registro["opcao_mei"] = mei == "S" ? "Sim" : "Não";
  }
  auto socios = registro.find("dados_socios");
  if (socios == registro.end() || !socios->is_array()) {
    return;
  }
  for (json& s : *socios) {
    const std::string data = textoDe(s, "data_entrada_sociedade");
    if (soDigitos(data, 8)) {
      s["data_entrada_sociedade"] = vorsa_sqlite_cnpj::ajustaData(data);
    }
  }
  // Without a collator the partners keep their stored order. With one, each name is converted to a
  // sort key once, not at every comparison.
  if (ordem) {
    std::vector<std::pair<icu::UnicodeString, json>> chaves;
    for (json& s : *socios) {
      // std::move is only a cast here: the name is read while the arguments are evaluated, before
      // the pair takes over the contents of s. Afterwards the elements of *socios are moved-from
      // until the sorted list replaces them.
      chaves.emplace_back(icu::UnicodeString::fromUTF8(textoDe(s, "nome_socio")), std::move(s));
    }
    // The stable sort keeps partners with equal names in stored order. Those without a name have
    // an empty key and come first.
    std::stable_sort(chaves.begin(), chaves.end(), [ordem](const auto& a, const auto& b) {
      // The code must be fresh for each comparison, since ICU functions do nothing when handed one
      // that already holds a failure.
      UErrorCode erro = U_ZERO_ERROR;
      return ordem->compare(a.first, b.first, erro) == UCOL_LESS;
    });
    json ordenados = json::array();
    for (auto& [chave, s] : chaves) {
      ordenados.push_back(std::move(s));
    }
    *socios = std::move(ordenados);
  }
}

}  // namespace

std::optional<Resposta> recusaLinks(http::Requisicao& req) {
  EntradasLinks lidas;
  if (req.metodo != "POST") {
    // Any method but POST takes its single entry from the path. Only this entry is trimmed; posted
    // ones are passed on as sent.
    const std::string segmento = req.parametro("cpfcnpj");
    if (!http::textoAceito(segmento)) {
      return idInvalido();
    }
    lidas.entradas.push_back(texto::apara(segmento));
    req.verificado = std::move(lidas);
    return std::nullopt;
  }
  const json* corpo = req.corpoJson();
  if (!corpo || !corpo->is_array()) {
    return jsonInvalido();
  }
  // Every entry is checked before the list is measured, so a long list with a bad entry is
  // answered for the entry. The order also guarantees that the conversion to strings below meets
  // texts only.
  for (const auto& e : *corpo) {
    if (!e.is_string()) {
      return jsonInvalido();
    }
    if (!http::textoAceito(e.get_ref<const std::string&>())) {
      return idInvalido();
    }
  }
  // The list's elements are counted: 10000 pass, 10001 are refused.
  if (corpo->size() > kMaximoEntradas) {
    return recusaEntradasDemais(corpo->size());
  }
  lidas.entradas = corpo->get<std::vector<std::string>>();
  req.verificado = std::move(lidas);
  return std::nullopt;
}

Resposta serve_vorsa_json_links(const http::Requisicao& req,
                                const vorsa_sqlite_cnpj::Motor& motor) {
  // The cast needs the exact type that recusaLinks stored. The reference points into req, so the
  // entries are not copied and live as long as the request.
  const auto& lidas = std::any_cast<const EntradasLinks&>(req.verificado);
  json doc = vorsa_sqlite_cnpj::camadaLink(
      motor, lidas.entradas, limitaCamada(req.inteiro("camada")), req.inteiro("numeroItens"),
      req.inteiro("valorMinimo"), req.inteiro("valorMaximo"), "link", prazoDaRequisicao(req));
  return Resposta::comJson(doc);
}

Resposta serve_dados_detalhes(const http::Requisicao& req, const vorsa_sqlite_cnpj::Motor& motor) {
  std::string id;
  if (req.metodo == "POST") {
    auto corpo = req.corpoJson();
    if (!corpo) {
      return jsonInvalido();
    }
    // The order of the tests matters: the const operator[] may only be used on an object that has
    // the key, so is_object and contains come first.
    if (!corpo->is_object() || !corpo->contains("idin") || !(*corpo)["idin"].is_string()) {
      return Resposta::texto("idin ausente", 500);
    }
    id = (*corpo)["idin"].get<std::string>();
  } else {
    id = req.parametro("cpfcnpj");
  }
  if (!http::textoAceito(id)) {
    return idInvalido();
  }
  json registros;
  // Only an interruption is turned into an answer here; other exceptions pass on to the caller.
  try {
    registros = vorsa_sqlite_cnpj::jsonDados(motor, {id}, false, prazoDaRequisicao(req));
  } catch (const vorsa_sqlite_cnpj::ConsultaInterrompida& e) {
    return Resposta::texto(e.what(), 503, "text/plain; charset=utf-8");
  }
  return Resposta::comJson(registros.empty() ? json::object() : registros[0]);
}

std::string dados_consulta_cnpj(const http::Requisicao& req, const vorsa_sqlite_cnpj::Motor& motor,
                                const RenderizaModelo& renderiza,
                                const std::vector<std::string>& itensFlag) {
  const vorsa_sqlite_cnpj::ReferenciaBase& ref = vorsa_sqlite_cnpj::referenciaF(motor);
  const std::string parametro = req.arg("cnpj").value_or("");
  json referencia = json::object();
  referencia["cnpj_qtde"] = ref.cnpj_qtde;
  referencia["data_referencia"] = ref.data_referencia;
  referencia["desktop"] = !http::clienteMovel(req);
  referencia["usuario_local"] = pagina::usuarioLocal(req);
  referencia["textoH2"] = "";
  referencia["cnpj"] = parametro;

  json lista = json::array();
  if (!parametro.empty()) {
    std::vector<std::string> ids;
    std::set<std::string> vistos;
    size_t ini = 0;
    // Using <= lets the empty piece after a final ";" take its turn. For "A;;B" the pieces start
    // at 0, 2 and 3; the last sets fim to 4 and ini to 5, which ends the loop.
    for (size_t pecas = 0; pecas < kMaximoConsulta && ini <= parametro.size(); ++pecas) {
      size_t fim = parametro.find(';', ini);
      if (fim == std::string::npos) {
        fim = parametro.size();
      }
      std::string limpo =
          vorsa_sqlite_cnpj::limpaCnpj(std::string_view(parametro).substr(ini, fim - ini));
      // Duplicates are judged on the cleaned form, so two spellings that clean to the same text
      // count once. The set only remembers what was seen; ids keeps the order of the request.
      if (!limpo.empty() && vistos.insert(limpo).second) {
        ids.push_back(vorsa_sqlite_cnpj::cnpj2id(limpo));
      }
      ini = fim + 1;
    }
    // With no usable CNPJ, neither the collator nor the query is needed, and the page is rendered
    // with an empty listaDados.
    if (!ids.empty()) {
      UErrorCode erro = U_ZERO_ERROR;
      std::unique_ptr<icu::Collator> ordem(
          icu::Collator::createInstance(icu::Locale("pt", "BR"), erro));
      // ICU warnings, such as a fallback to another locale, are not failures and keep the
      // collator. A real failure costs only the sorting of the partners.
      if (U_FAILURE(erro)) {
        ordem.reset();
      }
      for (json registro : vorsa_sqlite_cnpj::jsonDados(motor, ids, true)) {
        // This must run before paraExibicao, so that dadoAdicional sees the stored values and not
        // the reformatted CEP, dates and MEI option.
        registro["dado_adicional"] = vorsa_sqlite_cnpj::dadoAdicional(registro, itensFlag);
        paraExibicao(registro, ordem.get());
        lista.push_back(std::move(registro));
      }
    }
  }
  json dados = json::object();
  dados["listaDados"] = std::move(lista);
  dados["dadosReferencia"] = std::move(referencia);
  dados["demo"] = motor.configuracao.bDemo;
  return renderiza("dados_cnpj.html", dados);
}

Resposta serve_dados_html(const http::Requisicao& req, const vorsa_sqlite_cnpj::Motor& motor,
                          const RenderizaModelo& renderiza,
                          const std::vector<std::string>& itensFlag) {
  return Resposta::texto(dados_consulta_cnpj(req, motor, renderiza, itensFlag));
}

Resposta serve_dados_api(const http::Requisicao& req, const vorsa_sqlite_cnpj::Motor& motor,
                         const std::vector<std::string>& itensFlag) {
  if (!http::textoAceito(req.parametro("cnpj"))) {
    return idInvalido();
  }
  return Resposta::comJson(
      vorsa_sqlite_cnpj::dados_api_cnpj(motor, req.parametro("cnpj"), itensFlag));
}

bool chaveValida(std::string_view chave, const std::vector<std::string>& validas) {
  if (chave.empty()) {
    return false;
  }
  // The loop does not stop at a match; the result is gathered over all keys so that the time does
  // not show which one fitted.
  bool aceita = false;
  for (const auto& valida : validas) {
    // An empty configured entry is no key and is passed over.
    if (valida.empty()) {
      continue;
    }
    // The length is part of the difference: "abcd" against "abc" matches in all three compared
    // bytes but starts at 1 and is refused. A shorter chave is read as 0 past its end.
    unsigned diferenca = chave.size() != valida.size() ? 1u : 0u;
    for (size_t i = 0; i < valida.size(); ++i) {
      unsigned char c = i < chave.size() ? static_cast<unsigned char>(chave[i]) : 0;
      diferenca |= c ^ static_cast<unsigned char>(valida[i]);
    }
    aceita |= diferenca == 0;
  }
  return aceita;
}

std::optional<Resposta> recusaApiCaminhos(const http::Requisicao& req,
                                          const std::vector<std::string>& chaves) {
  auto corpo = req.corpoJson();
  if (!corpo) {
    return Resposta::texto(kSemJson, 400);
  }
  std::string chave;
  // A body that is JSON but no object leaves chave empty, which chaveValida refuses. Past that
  // check corpo is therefore an object, as the search for grupo expects.
  if (corpo->is_object()) {
    auto it = corpo->find("api_key");
    if (it != corpo->end() && it->is_string()) {
      chave = it->get<std::string>();
    }
  }
  if (!chaveValida(chave, chaves)) {
    return Resposta::texto("Chave inválida", 401);
  }
  auto grupo = corpo->find("grupo");
  // A missing grupo is let through here; serve_api_caminhos answers it.
  if (grupo != corpo->end()) {
    std::size_t entradas = 0;
    bool textoRuim = false;
    contaGrupo(*grupo, entradas, textoRuim);
    if (textoRuim) {
      return idInvalido();
    }
    if (entradas > kMaximoEntradas) {
      return recusaEntradasDemais(entradas);
    }
  }
  return std::nullopt;
}

Resposta serve_api_caminhos(const http::Requisicao& req, const vorsa_sqlite_cnpj::Motor& motor) {
  auto corpo = req.corpoJson();
  if (!corpo || !corpo->is_object()) {
    return Resposta::texto(kSemJson, 400);
  }
  // One empty optional stands for both a missing camada and one that is no integer.
  auto camada = corpo->contains("camada") ? inteiroJson((*corpo)["camada"]) : std::nullopt;
  if (!camada || !corpo->contains("grupo") || !corpo->contains("criterioCaminhos") ||
      !(*corpo)["criterioCaminhos"].is_string()) {
    return Resposta::texto("Requisição incompleta: camada, grupo e criterioCaminhos", 500);
  }
  json doc = vorsa_sqlite_cnpj::camadasVorsa(motor, {}, limitaCamada(*camada), (*corpo)["grupo"],
                                             (*corpo)["criterioCaminhos"].get<std::string>(),
                                             prazoDaRequisicao(req));
  return Resposta::comJson(doc);
}

Resposta serve_arquivos_json_upload_para_base(const http::Requisicao& req,
                                              const vorsa_sqlite_cnpj::Motor& motor) {
  // The check has to follow the decoding: a "%00" holds no NUL until it is decoded.
  const std::string comentario = texto::decodificaPercentual(req.parametro("comentario"), false);
  if (!http::textoAceito(comentario)) {
    return Resposta::texto("Comentário inválido: o texto deve ser UTF-8, sem o caractere NUL", 400);
  }
  // This comes before the body is read, so without a local database even a malformed body gets
  // this message.
  if (motor.configuracao.caminhoDBBaseLocal.empty()) {
    return Resposta::comJson(mensagem("Base sqlite local não foi configurada"));
  }
  auto corpo = req.corpoJson();
  if (!corpo || !corpo->is_object()) {
    return jsonInvalido();
  }
  auto r = vorsa_sqlite_cnpj::carregaJSONemBaseLocal(motor, *corpo, comentario);
  json resposta{{"retorno", "ok"}};
  // Skipped nodes or links do not make the call fail: "retorno" stays "ok", and the message is
  // added only when something was left out.
  if (r.nosIgnorados > 0 || r.ligacoesIgnoradas > 0) {
    resposta["mensagem"] = "Não foram gravados " + std::to_string(r.nosIgnorados) +
                           " nó(s) sem id e " + std::to_string(r.ligacoesIgnoradas) +
                           " ligação(ões) incompletas.";
  }
  return Resposta::comJson(resposta);
}

}  // namespace vorsa
