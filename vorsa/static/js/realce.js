// Labels below a readable size on screen are not drawn (a graph seen whole
// shows its shape, not a grey smear); the item under the pointer and the
// selected ones keep their labels, drawn at a readable size whatever the
// zoom, and the selected ones a halo a few pixels wide on screen, so that
// what the quick search found shows in a graph seen whole.
import { estado } from './comum.js';
import { esqueceItemSobPonteiro } from './adaptador_cytoscape.js';
import { acompanha } from './obras.js';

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

// The items whose label is drawn larger, and at what factor.
let realcados = new Set();
let fatorAplicado = 0;
// The items that have a halo, and its width in the model.
const halos = new Map();
// The selected items and the hovered ones, kept from the events so that a
// change touches only the items it concerns (a search selects hundreds a
// slice at a time: reading the selection of the whole drawing on each
// slice cost as much as the slice).
const selecionados = new Set();
const sobPonteiro = new Set();
// Items whose selection changed since the halos were last applied; all of
// them are looked at again when the zoom or the side of MAX_HALOS changes.
const mudados = new Set();
let halosDe = { largura: 0, com: false };
let agendado = false;

const ESTILO_ROTULO = 'font-size text-max-width text-background-padding min-zoomed-font-size z-index';

function limpaRotulos() {
  if (realcados.size > 0) {
    estado.cy.collection(Array.from(realcados).filter((n) => !n.removed())).removeStyle(ESTILO_ROTULO);
    realcados = new Set();
  }
}

// Only the items that gain or lose a large label are touched (with dozens
// selected, restyling them all on every change made each slice of a search
// work out their labels and links again).
function aplicaRotulos() {
  const cy = estado.cy;
  const alvo = new Set(sobPonteiro);
  if (selecionados.size <= MAX_REALCADOS) {
    selecionados.forEach((n) => alvo.add(n));
  }
  const fator = Math.max(1, TAMANHO_LEGIVEL / (FONTE_ROTULO * cy.zoom()));
  if (fator !== fatorAplicado) {
    limpaRotulos();
    fatorAplicado = fator;
  }
  const saem = Array.from(realcados).filter((n) => !alvo.has(n) && !n.removed());
  const entram = Array.from(alvo).filter((n) => !realcados.has(n) && !n.removed());
  if (saem.length > 0) {
    cy.collection(saem).removeStyle(ESTILO_ROTULO);
  }
  if (entram.length > 0) {
    cy.collection(entram).style({
      'font-size': FONTE_ROTULO * fator, 'text-max-width': 170 * fator, 'text-background-padding': 2 * fator,
      'min-zoomed-font-size': 0, 'z-index': 20,
    });
  }
  realcados = new Set(Array.from(alvo).filter((n) => !n.removed()));
}

function ajustaHalo(n, largura) {
  const quer = largura !== null && selecionados.has(n) && !n.removed() ? largura : null;
  const tem = halos.has(n) ? halos.get(n) : null;
  if (quer === tem) {
    return;
  }
  if (quer === null) {
    if (!n.removed()) {
      n.removeStyle('underlay-padding');
    }
    halos.delete(n);
  } else {
    n.style('underlay-padding', quer);
    halos.set(n, quer);
  }
}

// Items whose halo is still to follow a change of the zoom or of the side
// of MAX_HALOS, a few per frame: hundreds restyled at once (a search that
// finds just over MAX_HALOS items crosses it as it selects them) made one
// frame work out all their labels and links again.
let filaHalos = [];
let filaAgendada = false;
const HALOS_POR_QUADRO = 30;

function alvoDosHalos() {
  return halosDe.com ? halosDe.largura : null;
}

function passoDaFila() {
  filaAgendada = false;
  const parte = filaHalos.splice(0, HALOS_POR_QUADRO);
  const alvo = alvoDosHalos();
  estado.cy.batch(() => parte.forEach((n) => ajustaHalo(n, alvo)));
  if (filaHalos.length > 0) {
    filaAgendada = true;
    requestAnimationFrame(passoDaFila);
  }
}

function aplicaHalos() {
  const cy = estado.cy;
  const com = selecionados.size <= MAX_HALOS;
  const largura = Math.max(HALO_MODELO, HALO_TELA / cy.zoom());
  if (com !== halosDe.com || (com && largura !== halosDe.largura)) {
    halosDe = { largura, com };
    const todos = Array.from(new Set(Array.from(halos.keys()).concat(Array.from(selecionados))));
    if (todos.length <= HALOS_POR_QUADRO) {
      todos.forEach((n) => ajustaHalo(n, alvoDosHalos()));
      filaHalos = [];
    } else {
      filaHalos = todos;
      if (!filaAgendada) {
        filaAgendada = true;
        requestAnimationFrame(passoDaFila);
      }
    }
  } else {
    mudados.forEach((n) => ajustaHalo(n, alvoDosHalos()));
  }
  mudados.clear();
}

function aplica() {
  agendado = false;
  const cy = estado.cy;
  cy.batch(() => {
    aplicaRotulos();
    aplicaHalos();
  });
}

function atualizaRealces() {
  if (!agendado) {
    agendado = true;
    // Once the task that changed the selection ends, before its frame.
    queueMicrotask(() => {
      if (agendado) {
        aplica();
      }
    });
  }
}

// Applies now the labels and halos that changes of the selection or of the
// pointer left for the end of the task (a slice of work that measures its
// own time does it).
export function aplicaRealcesPendentes() {
  if (agendado) {
    aplica();
  }
}

// Runs `fn` with every label at its own size (the layout measures them;
// the halos are not part of what it measures).
export function semRealces(fn) {
  const tinha = realcados.size > 0;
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
    sobPonteiro.add(ev.target);
    atualizaRealces();
  });
  cy.on('mouseout', 'node', (ev) => {
    ev.target.removeClass('realce');
    sobPonteiro.delete(ev.target);
    atualizaRealces();
  });
  cy.on('select', 'node', (ev) => {
    selecionados.add(ev.target);
    mudados.add(ev.target);
    atualizaRealces();
  });
  cy.on('unselect', 'node', (ev) => {
    selecionados.delete(ev.target);
    mudados.add(ev.target);
    atualizaRealces();
  });
  // Items added already selected (an undo) emit no select.
  cy.on('add', 'node', (ev) => {
    if (ev.target.selected()) {
      selecionados.add(ev.target);
      mudados.add(ev.target);
      atualizaRealces();
    }
  });
  cy.on('remove', 'node', (ev) => {
    selecionados.delete(ev.target);
    realcados.delete(ev.target);
    sobPonteiro.delete(ev.target);
    halos.delete(ev.target);
    mudados.delete(ev.target);
    atualizaRealces();
  });
  // The pointer that leaves the drawing (for the menus, out of the window)
  // leaves no item under it; cytoscape tells the drawing, not the item,
  // which kept its large label (and the layout's measures counted it).
  cy.on('mouseout', (ev) => {
    const ultimo = ev.target === cy ? esqueceItemSobPonteiro(cy) : null;
    if (ultimo) {
      ultimo.emit('mouseout');
    }
  });
  // While the view zooms (a gesture, an animation) the sizes are kept; they
  // follow once it has stopped, instead of on every frame. Until then they
  // count as work under way.
  let parado = null;
  let seguiram = null;
  cy.on('zoom', () => {
    clearTimeout(parado);
    if (!seguiram) {
      let resolve;
      seguiram = { promessa: new Promise((r) => { resolve = r; }) };
      seguiram.resolve = resolve;
      acompanha(seguiram.promessa);
    }
    parado = setTimeout(() => {
      const s = seguiram;
      seguiram = null;
      aplica();
      s.resolve();
    }, 150);
  });
}
