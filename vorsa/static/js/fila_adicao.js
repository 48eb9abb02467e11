// The queue of answers being added to the drawing. An answer of many new
// elements is added a slice at a time, in the order its elements came, one
// answer after the other (the styles and labels of 600 new elements, worked
// out at once, took 50 to 80 ms); what must come after the answers already
// under way (an undo) waits in the same queue. Clearing the drawing stops
// the answers still being added: nothing of them comes in after it.
import { estado, formataNumero, pausa } from './comum.js';
import { andamento, fimDoAndamento } from './andamento.js';
import { emFatias, proximaVez } from './fatias.js';
import { calculaEstilos, mede } from './medidas.js';
import { naoVazio } from './resumo.js';

// Answers with more new elements than this are added a slice at a time.
const LIMITE_SINCRONO = 100;
let fila = Promise.resolve();
// Ids of the items and keys of the links of answers still being added.
const idsPendentes = new Set();
const chavesPendentes = new Set();
// Raised by interrompeAdicoes: the answers of an earlier value add no more.
let geracao = 0;

// Runs `trabalho` after the answers still being added, and before the
// answers that come after it.
export function naFila(trabalho) {
  const vez = fila.then(trabalho);
  fila = vez.catch(() => undefined);
  return vez;
}

// Whether the item `id` is in an answer still being added.
export const pendente = (id) => idsPendentes.has(id);
// Whether any answer is still being added.
export const haPendentes = () => idsPendentes.size > 0;
// The keys of the links of the answers still being added.
export const chavesEmEspera = () => Array.from(chavesPendentes);

// A function that answers whether work of the queue started now is still
// to go on: false once interrompeAdicoes came after it.
export function vigente() {
  const desta = geracao;
  return () => desta === geracao;
}

// The answers still being added, and an undo putting elements back, stop
// where they are: the rest of their elements is left out (the drawing is
// being cleared).
export function interrompeAdicoes() {
  geracao += 1;
  idsPendentes.clear();
  chavesPendentes.clear();
}

// The test's hold: while it is on, the work of the queue done a slice at a
// time (an answer being added, an undo putting elements back) waits after
// its first slice until soltaAdicao, so that a browser test acts while that
// work is still under way, whatever the speed of the machine.
let retencao = null;
let retidas = 0;

// Holds the queue's work from its next slice on.
export function retemAdicao() {
  if (!retencao) {
    let solta;
    const promessa = new Promise((resolve) => {
      solta = resolve;
    });
    retencao = { promessa, solta };
  }
}

// Lets the work held go on.
export function soltaAdicao() {
  const r = retencao;
  retencao = null;
  if (r) {
    r.solta();
  }
}

// How many pieces of work wait at the hold now, part of them done.
export const adicoesRetidas = () => retidas;

// What the queue's work waits for between its slices: the hold, if on, and
// then `espera` (a function answering a promise; emFatias's own by default).
export function entreFatias(espera = proximaVez) {
  return async () => {
    while (retencao) {
      retidas += 1;
      try {
        await retencao.promessa;
      } finally {
        retidas -= 1;
      }
    }
    return espera();
  };
}

// Adds the elements of an answer: `elementos` are functions that make each
// element's definition, called as it is added, the items first; `ids` the
// answer's new items and `chaves` the keys of its new links. Resolves true
// once all are added, false when interrompeAdicoes stopped the answer
// first. Few elements with no answer ahead of them are added at once; more
// a slice at a time, after the answers ahead, the bar telling how many are
// made.
export function adiciona(elementos, ids, chaves) {
  const cy = estado.cy;
  if (elementos.length <= LIMITE_SINCRONO && idsPendentes.size === 0) {
    cy.batch(() => cy.add(elementos.map((faz) => faz())));
    return Promise.resolve(true);
  }
  const continua = vigente();
  ids.forEach((id) => idsPendentes.add(id));
  chaves.forEach((k) => chavesPendentes.add(k));
  let feitos = 0;
  const ligacoes = elementos.length - ids.size;
  const conta = (n) => {
    feitos += n;
    if (feitos <= ids.size) {
      andamento('Preparando os itens: ' + formataNumero(feitos) + ' de ' + formataNumero(ids.size), feitos / ids.size);
    } else {
      andamento('Preparando as ligações: ' + formataNumero(feitos - ids.size) + ' de ' + formataNumero(ligacoes),
        (feitos - ids.size) / ligacoes);
    }
  };
  // Each slice also measures what it added, which cytoscape would otherwise
  // do all at once when it next draws (inside a batch the styles wait for
  // its end, so the measuring follows it).
  // The first slice in a task of its own: the task that made the elements
  // took its time already (and the page's first drawing sets cytoscape up).
  const vez = naFila(() => pausa().then(() => emFatias(elementos, (parte) => {
    if (!continua()) {
      return;
    }
    let adicionados;
    cy.batch(() => {
      // Items removed meanwhile take their links with them: links whose
      // ends are gone are left out.
      adicionados = cy.add(parte.map((faz) => faz()).filter((el) => el.group === 'nodes' ||
        (cy.hasElementWithId(el.data.source) && cy.hasElementWithId(el.data.target))));
    });
    mede(adicionados);
    calculaEstilos();
    naoVazio();
    conta(parte.length);
  }, entreFatias())).then(continua).finally(() => {
    fimDoAndamento();
    if (continua()) {
      ids.forEach((id) => idsPendentes.delete(id));
      chaves.forEach((k) => chavesPendentes.delete(k));
    }
  }));
  return vez;
}
