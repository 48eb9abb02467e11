// Undo (Ctrl+Z). Each step the user takes on the drawing keeps its own
// inverse, so that undoing it touches only what it touched and costs about
// what it cost: the ids of the elements it added (taken out again), light
// copies of the elements it removed (put back with their data, place,
// classes and selection), the places of the items it moved and the data of
// the items it edited as they were before it first changed them, and the
// selection before it.
//
// The steps: an answer, an opened graph (which also removes what it
// replaces), a link drawn by hand, a removal, clearing the drawing, an
// edit of an item, a drag, "Reorganizar". The layouts that place an
// answer's items and a path's columns keep the places of the items they
// move in the answer's own step.
import { estado, formataNumero } from './comum.js';
import { status } from './mensagens.js';
import { andamento, fimDoAndamento } from './andamento.js';
import { aposQuadro, emFatias } from './fatias.js';
import { ITENS_SEM_LIGACOES, calculaEstilos, mede, pesoDoItem, semLigacoes } from './medidas.js';
import { acompanha } from './obras.js';
import { entreFatias, naFila, vigente } from './fila_adicao.js';
import { atualizaContagem } from './resumo.js';

// How many steps are kept.
const MAX_DESFAZER = 30;
const pilha = [];

// Up to this many elements are put back, taken out or moved at once; more
// go a slice at a time, as an answer's items do.
const DE_UMA_VEZ = 100;

// Classes of the moment that a copy does not keep: an item waiting for its
// place, the item under the pointer.
const PASSAGEIRAS = new Set(['espera', 'realce']);

function copia(e) {
  const el = {
    group: e.group(), data: { ...e.data() }, classes: e.classes().filter((c) => !PASSAGEIRAS.has(c)), selected: e.selected(),
  };
  if (e.isNode()) {
    const p = e.position();
    el.position = { x: p.x, y: p.y };
  }
  return el;
}

class Passo {
  constructor(cy) {
    // Ids of the elements the step added, and of its items among them
    // (whose places need no keeping).
    this.adicionados = [];
    this.novos = new Set();
    // Copies of the elements it removed, items before links.
    this.removidos = [];
    // Id to the place, and id to the data and classes, before the step.
    this.posicoes = new Map();
    this.dados = new Map();
    this.selecao = cy.elements(':selected').map((e) => e.id());
    // Work of the step that goes on after it was taken (its layouts), how
    // much of it is still under way, what stops it, and whether the step was
    // undone: work still under way then leaves the drawing as it is.
    this.obras = [];
    this.pendentes = 0;
    this.paradas = new Set();
    this.desfeito = false;
  }

  adicionou(id, eItem) {
    this.adicionados.push(id);
    if (eItem) {
      this.novos.add(id);
    }
  }

  // Keeps a copy of `eles` and of the links of their items, about to be
  // removed.
  guardaRemocao(eles) {
    const todos = eles.union(eles.connectedEdges());
    todos.nodes().forEach((n) => this.removidos.push(copia(n)));
    todos.edges().forEach((e) => this.removidos.push(copia(e)));
  }

  // Keeps the place of the item `n`, which the step is about to move,
  // unless it keeps it already or the step added the item.
  guardaPosicao(n) {
    const id = n.id();
    if (!this.novos.has(id) && !this.posicoes.has(id) && !n.removed()) {
      const p = n.position();
      this.posicoes.set(id, { x: p.x, y: p.y });
    }
  }

  // Keeps the data and classes of the item `n`, about to be edited.
  guardaDados(n) {
    if (!this.dados.has(n.id())) {
      this.dados.set(n.id(), { data: { ...n.data() }, classes: n.classes().filter((c) => !PASSAGEIRAS.has(c)) });
    }
  }

  // `promessa`: work of the step that goes on after it was taken.
  obra(promessa) {
    this.pendentes += 1;
    this.obras.push(Promise.resolve(promessa).catch(() => undefined).finally(() => {
      this.pendentes -= 1;
    }));
    return promessa;
  }

  // `para` stops work of the step under way when the step is undone;
  // answers the function that forgets it (the work ended).
  aoDesfazer(para) {
    this.paradas.add(para);
    return () => this.paradas.delete(para);
  }

  vazio() {
    return this.adicionados.length === 0 && this.removidos.length === 0 && this.posicoes.size === 0 && this.dados.size === 0;
  }
}

// Opens a step taken now, and answers it: its caller keeps in it what it
// changes.
export function guardaParaDesfazer() {
  const passo = new Passo(estado.cy);
  pilha.push(passo);
  if (pilha.length > MAX_DESFAZER) {
    pilha.shift();
  }
  return passo;
}

// A drag keeps where the items it moved were (a selected item drags the
// whole selection with it).
export function ligaDesfazer(cy) {
  let agarrados = null;
  cy.on('grabon', 'node', () => {
    agarrados = new Map();
  });
  cy.on('grab', 'node', (ev) => {
    if (agarrados && !agarrados.has(ev.target)) {
      const p = ev.target.position();
      agarrados.set(ev.target, { x: p.x, y: p.y });
    }
  });
  cy.on('dragfreeon', 'node', () => {
    const antes = agarrados;
    agarrados = null;
    if (!antes) {
      return;
    }
    const movidos = new Map();
    antes.forEach((p, n) => {
      const q = n.position();
      if (!n.removed() && (q.x !== p.x || q.y !== p.y)) {
        movidos.set(n.id(), p);
      }
    });
    if (movidos.size > 0) {
      guardaParaDesfazer().posicoes = movidos;
    }
  });
}

// Calls `fn` on the elements of `lista` at once when they are few, else a
// slice at a time (`texto` then tells how far it got), while `continua()`
// holds (a drawing cleared meanwhile takes nothing back).
async function emPartes(lista, fn, texto, espera, peso, continua) {
  if (lista.length <= DE_UMA_VEZ) {
    fn(lista);
    return;
  }
  let feitos = 0;
  await emFatias(lista, (parte) => {
    if (!continua()) {
      return;
    }
    fn(parte);
    feitos += parte.length;
    andamento(texto + ': ' + formataNumero(feitos) + ' de ' + formataNumero(lista.length), feitos / lista.length);
  }, entreFatias(espera), peso);
  fimDoAndamento();
}

// Takes out what the step added: links first, then items.
function tiraAdicionados(passo, continua) {
  const cy = estado.cy;
  const eles = [];
  passo.adicionados.forEach((id) => {
    const e = cy.getElementById(id);
    if (e.length > 0) {
      eles.push(e);
    }
  });
  eles.sort((a, b) => (a.isEdge() === b.isEdge() ? 0 : a.isEdge() ? -1 : 1));
  return emPartes(eles, (parte) => {
    cy.batch(() => cy.collection(parte.filter((e) => !e.removed())).remove());
  }, 'Desfazendo', undefined, null, continua);
}

// Puts back what the step removed, where it was: few elements at once;
// more a slice per frame, items first, then their links (links whose ends
// are not drawn are left out). They come back unselected, and the
// selection follows at the end: a selected item has its label enlarged,
// which each measuring of a slice takes off and puts back, and an item
// restyled makes every one of its links be worked out again (a hub of 500
// links put back in slices took 20 s).
function poeRemovidos(passo, continua) {
  const cy = estado.cy;
  const volta = passo.removidos.filter((el) => !cy.hasElementWithId(el.data.id));
  const itens = new Set(volta.filter((el) => el.group === 'nodes').map((el) => el.data.id));
  const ha = (id) => itens.has(id) || cy.hasElementWithId(id);
  return emPartes(volta, (parte) => {
    let postos;
    cy.batch(() => {
      postos = cy.add(parte.filter((el) => el.group === 'nodes' || (ha(el.data.source) && ha(el.data.target)))
        .map((el) => Object.assign({}, el, { selected: false })));
    });
    mede(postos);
    calculaEstilos();
  }, 'Desfazendo', aposQuadro, null, continua);
}

function poeDados(passo) {
  const cy = estado.cy;
  passo.dados.forEach((d, id) => {
    const n = cy.getElementById(id);
    if (n.length > 0) {
      const data = { ...d.data };
      delete data.id;
      n.data(data);
      n.classes(d.classes.concat(n.classes().filter((c) => PASSAGEIRAS.has(c))));
    }
  });
}

// Puts the moved items back in their places; many a slice per frame, drawn
// without their links meanwhile.
function poePosicoes(passo, continua) {
  const cy = estado.cy;
  const lista = [];
  passo.posicoes.forEach((p, id) => {
    const n = cy.getElementById(id);
    if (n.length > 0) {
      lista.push([n, p]);
    }
  });
  const move = () => emPartes(lista, (parte) => {
    cy.batch(() => parte.forEach(([n, p]) => {
      if (!n.removed()) {
        n.position(p);
      }
    }));
    calculaEstilos();
  }, 'Devolvendo os itens ao lugar', aposQuadro, ([n]) => pesoDoItem(n), continua);
  return lista.length > ITENS_SEM_LIGACOES ? semLigacoes(move) : move();
}

// The selection as it was before the step.
function poeSelecao(passo, continua) {
  const cy = estado.cy;
  const quer = new Set(passo.selecao);
  const muda = cy.elements(':selected').filter((e) => !quer.has(e.id())).toArray();
  passo.selecao.forEach((id) => {
    const e = cy.getElementById(id);
    if (e.length > 0 && !e.selected()) {
      muda.push(e);
    }
  });
  return emPartes(muda, (parte) => {
    cy.batch(() => parte.forEach((e) => (quer.has(e.id()) ? e.select() : e.unselect())));
    calculaEstilos();
  }, 'Refazendo a seleção', aposQuadro, pesoDoItem, continua);
}

// Undoes the last step taken (a step that changed nothing, such as a
// layout stopped before it moved anything, is passed over), after the
// answers still being added. Work of the step still under way is stopped
// first.
export function desfazer() {
  let passo = pilha.pop();
  while (passo && passo.vazio() && passo.pendentes === 0) {
    passo = pilha.pop();
  }
  if (!passo) {
    status('Nada a desfazer.');
    return Promise.resolve();
  }
  passo.desfeito = true;
  return acompanha(naFila(async () => {
    passo.paradas.forEach((para) => para());
    await Promise.all(passo.obras);
    const continua = vigente();
    await tiraAdicionados(passo, continua);
    await poeRemovidos(passo, continua);
    poeDados(passo);
    await poePosicoes(passo, continua);
    await poeSelecao(passo, continua);
    atualizaContagem();
    if (continua()) {
      status('Desfeito.');
    }
  }));
}
