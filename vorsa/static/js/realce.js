// Labels below a readable size on screen are not drawn (a graph seen whole
// shows its shape, not a grey smear); the item under the pointer and the
// selected ones keep their labels, drawn at a readable size whatever the
// zoom, and the selected ones a halo a few pixels wide on screen, so that
// what the quick search found shows in a graph seen whole.
import { estado } from './comum.js';

// Smallest label size on screen, in pixels, and the model size of the
// node labels (the style's font-size).
export const TAMANHO_LEGIVEL = 8;
export const FONTE_ROTULO = 10;
// With more selected items than this only the hovered one is enlarged.
const MAX_REALCADOS = 60;
// With more selected items than this their halo keeps its model size.
const MAX_HALOS = 300;
// The halo's width on screen, in pixels, and in the model at the least.
const HALO_TELA = 9;
const HALO_MODELO = 6;

let realcados = null;
// The items that have a halo, and its width in the model; a change of the
// selection touches only the items that gain or lose one.
const halos = new Map();
let agendado = false;

function limpaRotulos() {
  if (realcados) {
    realcados.filter((n) => !n.removed()).removeStyle('font-size text-max-width text-background-padding min-zoomed-font-size z-index');
    realcados = null;
  }
}

function aplicaRotulos() {
  const cy = estado.cy;
  const selecionados = cy.nodes(':selected');
  let alvo = cy.nodes('.realce');
  if (selecionados.length <= MAX_REALCADOS) {
    alvo = alvo.union(selecionados);
  }
  if (alvo.length > 0) {
    const fator = Math.max(1, TAMANHO_LEGIVEL / (FONTE_ROTULO * cy.zoom()));
    alvo.style({
      'font-size': FONTE_ROTULO * fator, 'text-max-width': 170 * fator, 'text-background-padding': 2 * fator,
      'min-zoomed-font-size': 0, 'z-index': 20,
    });
    realcados = alvo;
  }
}

function aplicaHalos() {
  const cy = estado.cy;
  const selecionados = cy.nodes(':selected');
  const com = selecionados.length <= MAX_HALOS ? selecionados : cy.collection();
  const largura = Math.max(HALO_MODELO, HALO_TELA / cy.zoom());
  const ficam = new Set(com.map((n) => n.id()));
  halos.forEach((l, id) => {
    if (!ficam.has(id)) {
      const n = cy.getElementById(id);
      if (n.length > 0) {
        n.removeStyle('underlay-padding');
      }
      halos.delete(id);
    }
  });
  com.forEach((n) => {
    if (halos.get(n.id()) !== largura) {
      n.style('underlay-padding', largura);
      halos.set(n.id(), largura);
    }
  });
}

function aplica() {
  agendado = false;
  const cy = estado.cy;
  cy.batch(() => {
    limpaRotulos();
    aplicaRotulos();
    aplicaHalos();
  });
}

function atualizaRealces() {
  if (!agendado) {
    agendado = true;
    // Once the task that changed the selection ends, before its frame.
    queueMicrotask(aplica);
  }
}

// Runs `fn` with every label at its own size (the layout measures them;
// the halos are not part of what it measures).
export function semRealces(fn) {
  const tinha = realcados !== null;
  if (tinha) {
    estado.cy.batch(limpaRotulos);
  }
  try {
    return fn();
  } finally {
    if (tinha) {
      estado.cy.batch(aplicaRotulos);
    }
  }
}

export function ligaRealces(cy) {
  cy.on('mouseover', 'node', (ev) => {
    ev.target.addClass('realce');
    atualizaRealces();
  });
  cy.on('mouseout', 'node', (ev) => {
    ev.target.removeClass('realce');
    atualizaRealces();
  });
  cy.on('select unselect', 'node', atualizaRealces);
  // While the view zooms (a gesture, an animation) the sizes are kept; they
  // follow once it has stopped, instead of on every frame.
  let parado = null;
  cy.on('zoom', () => {
    clearTimeout(parado);
    parado = setTimeout(atualizaRealces, 150);
  });
}
