/*
 * Turns the query arguments of a search request into a graph document. Each variant checks its
 * arguments first, answering a fixed message without touching VorsaBusca when they cannot be
 * served, and then runs the search inside a try block. An exception from there becomes a message
 * document, so the caller gets JSON either way.
 */
#include "busca_google.hpp"

#include <algorithm>
#include <climits>

#include "comum/texto.hpp"

namespace busca {

namespace {

// An integer argument; one that is absent or not an integer takes `padrao`.
int inteiroOu(const std::optional<std::string>& v, int padrao) {
  if (!v) {
    return padrao;
  }
  auto n = texto::inteiro(*v);
  if (!n) {
    return padrao;
  }
  // Clamped before the cast, so 3000000000 becomes 2147483647 instead of wrapping to a negative
  // number.
  return static_cast<int>(std::clamp<int64_t>(*n, INT_MIN, INT_MAX));
}

}  // namespace

ParametrosBuscaGoogle parametrosBuscaGoogle(const http::Requisicao& req) {
  return {req.arg("q"), req.arg("pag"), req.arg("palavras_chave"), req.arg("link")};
}

json serve_busca_google_chave(const VorsaBusca& m, const ParametrosBuscaGoogle& p, Cliente cliente,
                              const ResolveArquivo& caminhoArquivoLocal) {
  const std::string q = p.q.value_or("");
  const std::string link = p.link ? texto::decodificaPercentual(*p.link, false) : std::string();
  const int pag = inteiroOu(p.pag, 1);
  const int n = inteiroOu(p.palavras_chave, 0);
  if (q.empty() && link.empty()) {
    return documentoVazio(kMensagemSemTexto);
  }
  try {
    // A non-empty q wins; link is looked at only without it.
    if (!q.empty()) {
      return m.json_google_chaves(q, pag, n, std::nullopt, cliente);
    }
    if (link.starts_with("LI_")) {
      return m.json_busca_palavras_urls({link.substr(3)}, n, cliente);
    }
    if (link.starts_with("AR_")) {
      // The call takes the whole id, "AR_" included, while the resolver gets the name after it.
      return m.json_busca_palavras_doc(link, caminhoArquivoLocal(std::string_view(link).substr(3)),
                                       n);
    }
    // Thrown inside the try, so the handler below logs and answers it like a failed search.
    throw ErroBusca("link de tipo desconhecido: " + link);
  } catch (const std::exception& e) {
    m.registra({"erro em serve_busca_google", e.what()});
    return documentoVazio(kMensagemErroChaves);
  }
}

json serve_busca_google(const VorsaBusca& m, const ParametrosBuscaGoogle& p) {
  const std::string q = p.q.value_or("");
  // Tested before q, so asking for keywords gets this message even when q is empty.
  if (inteiroOu(p.palavras_chave, 0) != 0) {
    return documentoVazio(kMensagemSemChaves);
  }
  if (q.empty()) {
    return documentoVazio(kMensagemSemTexto);
  }
  try {
    return m.json_google_chaves_sincrono(q, inteiroOu(p.pag, 1), 0);
  } catch (const std::exception&) {
    return documentoVazio(kMensagemErroBusca);
  }
}

}  // namespace busca
