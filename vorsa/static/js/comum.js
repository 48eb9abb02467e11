// What every module of the page shares: the server's parameters, fixed
// addresses and the page's mutable state.

export const P = window.parametros || {};
export const BASE = P.base || '/vorsa/';
// Beside the modules, under the same versioned prefix of the static folder.
export const IMG = new URL('../imagem/', import.meta.url).pathname;
export const ICONE_PADRAO = 'icone-grafo-id.png';
export const ICONE_ARQUIVO = 'icone-grafo-arquivo.png';

// `cy` is the cytoscape instance, made once at start.
export const estado = {
  cy: null,
  rotuloEmbaixo: P.btextoEmbaixoIcone !== false,
  ultimoArquivoSalvo: '',
};

export const $ = (id) => document.getElementById(id);
export const texto = (v) => (v === null || v === undefined ? '' : String(v));

// "1 item", "2 itens": a count with the word that agrees with it.
export function contagem(n, singular, plural) {
  return n.toLocaleString('pt-BR') + ' ' + (n === 1 ? singular : plural);
}

// Fits the view to `eles` at once. A view animation under way would carry
// on from where it was and undo the fit, so it is stopped first.
export function enquadra(eles, margem) {
  estado.cy.stop(true);
  estado.cy.fit(eles, margem);
}
