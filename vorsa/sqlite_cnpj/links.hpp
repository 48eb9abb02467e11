#pragma once
// Value-link expansion: grows a graph from node ids over the user's optional
// database of weighted links ([BASE] base_links, table links: id1, id2,
// descricao, valor), keeping per layer the links of highest value within a
// row limit and a per-node quota, optionally within a value range. Links are
// "gold" and labelled with the relationship and the value in compact form.
#include <cstdint>
#include <string>
#include <vector>

#include "sqlite_cnpj/vorsa_sqlite_cnpj.hpp"

namespace vorsa_sqlite_cnpj {

// The graph document (no, ligacao, mensagem) of `camada` layers from the ids
// (used unchanged). numeroItens is the quota N (0: no row limit and no
// quota); valorMinimo / valorMaximo bound valor inclusively (0: open).
// Empty ids give empty lists and ""; without a configured database the
// message "Não há tabela de links configurada.". Stopped by `prazo`, empty
// lists and kMensagemInterrompida. Throws sqlite::Erro for a database
// failure.
json camadaLink(const Motor& m, const std::vector<std::string>& listaIds, int64_t camada = 1,
                int64_t numeroItens = 15, int64_t valorMinimo = 0, int64_t valorMaximo = 0,
                const std::string& tipoLink = "link", const Prazo& prazo = {});

// A value in compact Brazilian form: "" for 0; " Bi", " Mi" and " mil" units
// (one decimal below ten units, none from ten on), else two decimals;
// decimal comma, no thousands separator, halves rounded to even.
std::string ajustaValor(double valor);

}  // namespace vorsa_sqlite_cnpj
