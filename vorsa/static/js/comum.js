// What every module of the page shares: the server's parameters, fixed
// addresses and the page's mutable state.

export const P = window.parametros || {};
export const BASE = P.base || '/vorsa/';
export const IMG = '/static/imagem/';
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
