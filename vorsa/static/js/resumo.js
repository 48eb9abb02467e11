// The line under the drawing that counts its items and links, and the sign
// of the empty drawing.
import { $, contagem, estado } from './comum.js';
import { ligacoesOcultasAoMover } from './adaptador_cytoscape.js';

// From this many links on, the links are not drawn while the view moves
// (pans, zooms, its animations) and a pan or pinch moves a picture of the
// drawing: each frame then costs little.
const ARESTAS_VISTA_LEVE = 1000;

export function atualizaContagem() {
  const cy = estado.cy;
  const n = cy.nodes().length;
  const e = cy.edges().length;
  ligacoesOcultasAoMover(cy, e >= ARESTAS_VISTA_LEVE);
  $('contagem').textContent = contagem(n, 'item', 'itens') + ', ' + contagem(e, 'ligação', 'ligações');
  $('vazio').hidden = n > 0;
}

// Items are there, if not yet shown: the drawing is no longer empty.
export function naoVazio() {
  $('vazio').hidden = true;
}
