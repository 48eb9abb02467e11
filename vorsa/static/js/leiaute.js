// Where the items of the graph go. New items start beside the item they
// were reached from and are then settled by the force-directed layout in a
// worker (leiaute_trabalhador.js), the items already drawn kept where they
// are; "Reorganizar" arranges everything anew; a path search's answer is
// drawn along the path, origin on the left. The page stays responsive while
// the worker runs: a progress bar shows how far it got, and "Parar" (or
// Esc) stops it, leaving the items where they were.
//
// The page's thread does its share in slices of a few milliseconds: the
// labels are measured between other tasks, and the positions that the worker
// answers are applied a slice per animation frame. New items are added
// hidden (class "espera") and shown as they take their place, so that a
// large answer is never drawn where it does not stay.
import { $, contagem, enquadraInicio, estado, extensao, formataNumero, maior, pausa } from './comum.js';
import { status } from './mensagens.js';
import { semRealces } from './realce.js';
import { registraDoTrabalhador } from './adaptador_cytoscape.js';
import { andamento, fimDoAndamento, fracaoDoAndamento } from './andamento.js';
import { aposQuadro, emFatias, quadro } from './fatias.js';
import {
  ITENS_SEM_LIGACOES, caixaDoNo, caixasEmPartes, calculaEstilos, mede, pesoDoItem, semLigacoes,
} from './medidas.js';
import { acompanha } from './obras.js';

// Above this many items a drawing from scratch puts the items on rings by
// their distance from the start items instead of the force layout, whose
// time grows with the square of the items: about 5 s at 3,000 items and
// 15 to 20 s at 6,000 in the worker (bench/pagina).
const LIMITE_FORCAS = 5000;

// Ideal link lengths by kind: contacts and branches close to their
// company, partners and representatives a little farther.
function comprimentoDaLigacao(label) {
  const l = String(label || '');
  if (l === 'tel' || l === 'email' || l === 'end') {
    return 40;
  }
  if (l === 'filial') {
    return 50;
  }
  if (l.startsWith('rep-sócio')) {
    return 60;
  }
  return 80;
}

let trabalhador = null;
let numeroPedido = 0;
let corrente = null;
let fila = Promise.resolve();
let pendentes = 0;

// The worker's answers held back (not its progress), while a browser test
// holds them: the test then acts on a layout still at work, whatever the
// speed of the machine. Null when answers are taken as they come.
let retidas = null;

// Holds the worker's answers from now on, until soltaLeiaute.
export function retemLeiaute() {
  retidas = retidas || [];
}

// Takes in the answers held, in order, and the next ones as they come.
export function soltaLeiaute() {
  const lista = retidas || [];
  retidas = null;
  lista.forEach((recebe) => recebe());
}

// How many of the worker's answers are held now.
export const leiautesRetidos = () => (retidas ? retidas.length : 0);

function recebeDoTrabalhador(m) {
  if (!corrente || m.pedido !== corrente.pedido) {
    return;
  }
  if (m.progresso !== undefined) {
    fracaoDoAndamento(m.progresso);
    return;
  }
  const c = corrente;
  corrente = null;
  c.resolve(m.erro ? null : m.posicoes);
}

function obtemTrabalhador() {
  if (!trabalhador) {
    trabalhador = new Worker(new URL('./leiaute_trabalhador.js', import.meta.url));
    trabalhador.onmessage = (ev) => {
      const m = ev.data;
      if (m.adaptador) {
        registraDoTrabalhador(m.adaptador);
      } else if (retidas && m.progresso === undefined) {
        retidas.push(() => recebeDoTrabalhador(m));
      } else {
        recebeDoTrabalhador(m);
      }
    };
    trabalhador.onerror = (ev) => {
      ev.preventDefault();
      const c = corrente;
      corrente = null;
      trabalhador = null;
      if (c) {
        c.resolve(null);
      }
    };
  }
  return trabalhador;
}

function progresso(ativo, texto) {
  if (ativo) {
    andamento(texto, 0, { parar: true });
  } else {
    fimDoAndamento();
  }
}

// Shows the hidden items of `nos` and the links whose two ends are shown, a
// slice per frame. `posicoes` (id to position), when given, places each item
// as it shows; `passo`, the step of undo that moves them, keeps where they
// were (and once undone, moves no more of them).
export async function revela(nos, posicoes, passo) {
  const lista = nos.toArray().filter((n) => !n.removed() && (n.hasClass('espera') || (posicoes && posicoes.has(n.id()))));
  if (lista.length > ITENS_SEM_LIGACOES) {
    return semLigacoes(() => revelaEmFatias(lista, posicoes, passo));
  }
  return revelaEmFatias(lista, posicoes, passo);
}

// Whether positions are being applied; a stop clears it and the rest of
// them are left out (the hidden items still show, where they are).
let movendo = false;

// Above this many items the bar tells how many are shown.
const REVELADOS_CONTADOS = 100;

// The links of an item of more links than this are measured in calls of
// their own after it, this many at a time. The item's own call still works
// out the shapes of all its links (cytoscape does that for every link of an
// item moved, in one batch, at its next flush of styles), but no longer
// their bounds one link at a time beside it: a hub of 500 links moved and
// measured in one call took 100 to 120 ms of one task.
const LIGACOES_POR_VEZ = 64;

// `lista` (items) with, after each item of many links, its links in groups
// of LIGACOES_POR_VEZ (arrays), measured apart.
function comLigacoesAParte(lista) {
  const saida = [];
  lista.forEach((n) => {
    saida.push(n);
    const ligacoes = n.connectedEdges();
    if (ligacoes.length > LIGACOES_POR_VEZ) {
      const todas = ligacoes.toArray();
      for (let k = 0; k < todas.length; k += LIGACOES_POR_VEZ) {
        saida.push(todas.slice(k, k + LIGACOES_POR_VEZ));
      }
    }
  });
  return saida;
}

// What a piece of comLigacoesAParte's list costs, in plain items: an item
// still counts all its links (their shapes are worked out with it), a group
// of links apart counts each.
const pesoDaParte = (x) => (Array.isArray(x) ? x.length / 4 : pesoDoItem(x));

async function revelaEmFatias(itens, posicoes, passo) {
  const cy = estado.cy;
  movendo = !!posicoes;
  const texto = (posicoes ? 'Colocando os itens no lugar: ' : 'Mostrando os itens: ');
  let feitos = 0;
  if (itens.length > 0) {
    // Not in the task that prepared the list (a large one takes a while).
    await aposQuadro();
  }
  const lista = comLigacoesAParte(itens);
  await emFatias(lista, (pedacos) => {
    // Undone meanwhile: the step's items neither move nor show.
    if (passo && passo.desfeito) {
      return;
    }
    const parte = pedacos.filter((x) => !Array.isArray(x));
    const aParte = [].concat(...pedacos.filter((x) => Array.isArray(x)));
    const col = cy.collection(parte.filter((n) => !n.removed()));
    cy.batch(() => {
      if (posicoes && movendo) {
        col.forEach((n) => {
          const p = posicoes.get(n.id());
          if (p) {
            if (passo) {
              passo.guardaPosicao(n);
            }
            n.position(p);
          }
        });
      }
      col.removeClass('espera');
      col.connectedEdges('.espera').filter((e) => !e.source().hasClass('espera') && !e.target().hasClass('espera'))
        .removeClass('espera');
    });
    // The links still hidden are measured when they show; those of an
    // item of many links, in the calls after it.
    const ligacoes = col.filter((n) => n.connectedEdges().length <= LIGACOES_POR_VEZ).connectedEdges()
      .union(aParte).filter((e) => !e.removed() && !e.hasClass('espera'));
    mede(col.union(ligacoes));
    calculaEstilos();
    feitos += parte.length;
    if (itens.length > REVELADOS_CONTADOS) {
      andamento(texto + formataNumero(feitos) + ' de ' + formataNumero(itens.length), feitos / itens.length, { parar: !!posicoes });
    }
  }, aposQuadro, pesoDaParte);
  movendo = false;
  if (itens.length > REVELADOS_CONTADOS) {
    fimDoAndamento();
  }
  if (itens.length > 0) {
    // Until they are drawn (their icons asked for): the frame that ran the
    // last slice may have drawn before it.
    await quadro();
    await quadro();
  }
}

// Runs one layout of the items `nos` (a collection) in the worker; the items
// whose ids are in `fixos` stay, and so do the items of `fora`, which only
// keep the others clear of them. `passo`: the step of undo that keeps where
// the items were; once it is undone the layout moves nothing. Resolves true
// when the positions were applied, false when stopped or failed.
async function rodaNoTrabalhador(nos, fixos, modo, texto, fora, passo) {
  const cy = estado.cy;
  if (passo && passo.desfeito) {
    return false;
  }
  const presentes = nos.filter((n) => !n.removed());
  if (presentes.length === 0) {
    return true;
  }
  const niveis = modo === 'rapido' ? distanciasDasIniciais(presentes) : null;
  numeroPedido += 1;
  const pedido = numeroPedido;
  progresso(true, texto);
  const medidas = await caixasEmPartes(presentes);
  const caixasFora = fora ? await caixasEmPartes(fora.filter((n) => !n.removed())) : [];
  if (pedido !== numeroPedido) {
    return false;
  }
  if (passo && passo.desfeito) {
    progresso(false);
    return false;
  }
  const mensagem = empacota(pedido, modo, medidas, caixasFora, fixos, niveis);
  let w;
  try {
    w = obtemTrabalhador();
  } catch (e) {
    progresso(false);
    return false;
  }
  // Undone while the worker runs, the step stops it (its layouts still
  // queued end as they start, and its positions still being applied are
  // left out); the other layouts go on.
  const esquece = passo ? passo.aoDesfazer(() => {
    if (corrente && corrente.pedido === pedido) {
      interrompeTrabalhador();
    }
  }) : () => undefined;
  const posicoes = await new Promise((resolve) => {
    corrente = { pedido, resolve };
    // While the worker works, the bar names the request (Esc stops it).
    $('leiaute').dataset.pedido = String(pedido);
    w.postMessage(mensagem, [mensagem.caixas.buffer, mensagem.marcas.buffer, mensagem.niveis.buffer,
      mensagem.arestas.buffer, mensagem.comprimentos.buffer]);
  });
  esquece();
  delete $('leiaute').dataset.pedido;
  progresso(false);
  if (!posicoes || (passo && passo.desfeito)) {
    return false;
  }
  // The worker answers the centre of each box, in the order sent.
  const novas = new Map();
  medidas.forEach((c, i) => {
    if (!fixos.has(c.id)) {
      novas.set(c.id, { x: posicoes[2 * i] + c.dx, y: posicoes[2 * i + 1] + c.dy });
    }
  });
  // A drawing from scratch (nothing shown yet) is shown where the view will
  // end: the view moves there first, so that the frames that show it a
  // slice at a time draw it from far, as it stays, and not a corner of it
  // close up. (New items apart from a drawing only follow it: the view
  // moved onto them alone.)
  if (cy.nodes().every((n) => n.hasClass('espera'))) {
    enquadraInicio(presentes, 50, 1.2, novas);
  }
  await revela(presentes, novas, passo);
  return true;
}

// The links of the drawing between items of `indice` (id to position in a
// list), as pairs of positions, with the links themselves; in one loop over
// the links, not through cytoscape's collections: it runs on the largest
// graphs.
function ligacoesEntre(indice) {
  const pares = [];
  const ligacoes = [];
  const todas = estado.cy.edges();
  for (let k = 0; k < todas.length; k += 1) {
    const e = todas[k];
    const a = indice.get(e.data('source'));
    const b = indice.get(e.data('target'));
    if (a !== undefined && b !== undefined) {
      pares.push(a, b);
      ligacoes.push(e);
    }
  }
  return { pares, ligacoes };
}

// The layout's request in typed arrays, which reach the worker without
// being copied value by value (10,000 items and their links as objects
// took 40 ms of the page's thread): the ids; each box's centre and size;
// its marks (FIXO, FORA); its step from the start items; the links as
// pairs of positions in the list, with their ideal lengths. The items of
// `fora` follow those of `dentro` and have no links.
const FIXO = 1;
const FORA = 2;
function empacota(pedido, modo, dentro, fora, fixos, niveis) {
  const todas = dentro.concat(fora);
  const caixasEnviadas = new Float64Array(4 * todas.length);
  const marcas = new Uint8Array(todas.length);
  const passos = new Int32Array(todas.length);
  const indice = new Map();
  todas.forEach((c, i) => {
    caixasEnviadas[4 * i] = c.x;
    caixasEnviadas[4 * i + 1] = c.y;
    caixasEnviadas[4 * i + 2] = c.w;
    caixasEnviadas[4 * i + 3] = c.h;
    if (i < dentro.length) {
      indice.set(c.id, i);
      marcas[i] = fixos.has(c.id) ? FIXO : 0;
      passos[i] = niveis ? niveis.get(c.id) : 0;
    } else {
      marcas[i] = FIXO | FORA;
    }
  });
  const { pares, ligacoes } = ligacoesEntre(indice);
  return {
    pedido, modo, ids: todas.map((c) => c.id), caixas: caixasEnviadas, marcas, niveis: passos,
    arestas: Int32Array.from(pares), comprimentos: Float64Array.from(ligacoes, (e) => comprimentoDaLigacao(e.data('rotulo'))),
  };
}

// Steps from the start items (layer 0; the best linked item when there is
// none) to every item of `nos`; items out of reach get the farthest step.
// Over arrays of positions, not cytoscape's collections: it runs on the
// largest graphs.
function distanciasDasIniciais(nos) {
  const lista = nos.toArray();
  const indice = new Map(lista.map((n, i) => [n.id(), i]));
  const vizinhos = lista.map(() => []);
  const { pares } = ligacoesEntre(indice);
  for (let k = 0; k < pares.length; k += 2) {
    vizinhos[pares[k]].push(pares[k + 1]);
    vizinhos[pares[k + 1]].push(pares[k]);
  }
  let fila = [];
  lista.forEach((n, i) => {
    if (n.data('no').camada === 0) {
      fila.push(i);
    }
  });
  if (fila.length === 0) {
    let melhor = 0;
    vizinhos.forEach((vs, i) => {
      if (vs.length > vizinhos[melhor].length) {
        melhor = i;
      }
    });
    fila = [melhor];
  }
  const distancia = new Int32Array(lista.length).fill(-1);
  fila.forEach((i) => {
    distancia[i] = 0;
  });
  for (let k = 0; k < fila.length; k += 1) {
    const d = distancia[fila[k]];
    vizinhos[fila[k]].forEach((v) => {
      if (distancia[v] < 0) {
        distancia[v] = d + 1;
        fila.push(v);
      }
    });
  }
  const longe = maior(distancia, 0) + 1;
  return new Map(lista.map((n, i) => [n.id(), distancia[i] < 0 ? longe : distancia[i]]));
}

// Queues a layout; they run one after the other, each taking the items as
// the previous one left them, each counted as work under way.
// A stop also drops the layouts queued before it.
let geracao = 0;
function enfileira(trabalho) {
  pendentes += 1;
  const daVez = geracao;
  const vez = fila.then(() => (daVez === geracao ? trabalho() : false)).finally(() => { pendentes -= 1; });
  fila = vez.catch(() => undefined);
  return acompanha(vez);
}

// Ends the worker's layout under way, which then resolves as stopped.
function interrompeTrabalhador() {
  if (trabalhador) {
    trabalhador.terminate();
    trabalhador = null;
  }
  const c = corrente;
  corrente = null;
  numeroPedido += 1;
  if (c) {
    c.resolve(null);
  }
  delete $('leiaute').dataset.pedido;
  progresso(false);
}

// Stops the running layout and the queued ones, and the positions still
// being applied (the items stay where they are). Answers whether there was
// any to stop.
export function interrompeLeiautes() {
  if (!corrente && pendentes === 0 && !movendo) {
    return false;
  }
  movendo = false;
  geracao += 1;
  interrompeTrabalhador();
  return true;
}

// "Parar" (or Esc): stops the layouts and says so.
export function paraLeiaute() {
  if (!interrompeLeiautes()) {
    return false;
  }
  status('Organização interrompida: os itens ficaram onde estavam.');
  return true;
}

// Rings around the first drawn neighbour of each new item of `novos` (a
// collection), opening away from the centre of the drawing: where new
// items start before the layout settles them. Answers a map of each item
// to its place; over arrays, not cytoscape's collections of the whole
// drawing: it runs on the largest graphs.
function posicoesIniciais(novos) {
  const cy = estado.cy;
  let pendentesNovos = novos.toArray();
  // A set of the items: the collection's own test makes a collection of
  // each item it is asked about (60 ms over 10,000 items).
  const eNovo = new Set(pendentesNovos);
  const antigos = cy.nodes().toArray().filter((n) => !eNovo.has(n));
  const caixa = extensao(antigos) || { x1: 0, y1: 0, x2: 0, y2: 0 };
  const centro = { x: (caixa.x1 + caixa.x2) / 2, y: (caixa.y1 + caixa.y2) / 2 };
  const porAncora = new Map();
  const lugares = new Map();
  const colocados = new Set();
  // Items reached through other new items go around those, in order of
  // distance from the drawing.
  for (let volta = 0; volta < 20 && pendentesNovos.length > 0; volta += 1) {
    const resto = [];
    pendentesNovos.forEach((n) => {
      const vizinhos = n.neighborhood('node');
      let ancora = null;
      for (let k = 0; k < vizinhos.length && !ancora; k += 1) {
        if (!eNovo.has(vizinhos[k]) || colocados.has(vizinhos[k].id())) {
          ancora = vizinhos[k];
        }
      }
      if (!ancora) {
        resto.push(n);
        return;
      }
      if (!porAncora.has(ancora.id())) {
        porAncora.set(ancora.id(), []);
      }
      porAncora.get(ancora.id()).push(n);
      colocados.add(n.id());
    });
    if (resto.length === pendentesNovos.length) {
      break;
    }
    pendentesNovos = resto;
  }
  // An item around another new one goes around that one's place.
  const lugarDe = (id) => {
    const a = cy.getElementById(id);
    return lugares.get(a) || a.position();
  };
  porAncora.forEach((lista, id) => {
    const c = lugarDe(id);
    const raio = Math.max(120, lista.length * 22);
    const dx = c.x - centro.x;
    const dy = c.y - centro.y;
    const fora = dx === 0 && dy === 0 ? -Math.PI / 2 : Math.atan2(dy, dx);
    const abertura = antigos.length === 1 ? 2 * Math.PI : Math.min(2 * Math.PI, Math.PI * 0.9 + lista.length * 0.25);
    lista.forEach((n, i) => {
      const passo = abertura >= 2 * Math.PI ? abertura / lista.length : abertura / Math.max(1, lista.length - 1);
      const inicio = abertura >= 2 * Math.PI ? fora + passo / 2 : fora - abertura / 2;
      const angulo = lista.length === 1 ? fora : inicio + i * passo;
      lugares.set(n, { x: c.x + raio * Math.cos(angulo), y: c.y + raio * Math.sin(angulo) });
    });
  });
  pendentesNovos.forEach((n, i) => {
    lugares.set(n, { x: caixa.x2 + 140 + 110 * (i % 4), y: caixa.y1 + 100 * Math.floor(i / 4) });
  });
  return lugares;
}

// Puts the new items of `novos` where they start, a slice at a time: an
// item moved makes the next frame work its label and links out again
// (2,000 hidden items moved at once made one frame of 150 ms).
async function colocaNoInicio(novos) {
  const cy = estado.cy;
  const lugares = Array.from(posicoesIniciais(novos));
  await pausa();
  await emFatias(lugares, (parte) => {
    cy.batch(() => parte.forEach(([n, p]) => {
      if (!n.removed()) {
        n.position(p);
      }
    }));
    calculaEstilos();
  }, undefined, ([n]) => pesoDoItem(n));
}

// The place of the `i`-th of `total` items on the grid that a drawing from
// scratch starts from.
export function posicaoNaGrade(i, total) {
  const colunas = Math.ceil(Math.sqrt(total * 2));
  return { x: (i % colunas) * 200, y: Math.floor(i / colunas) * 90 };
}

// Places the new items of an answer. Resolves when they are settled.
// `naGrade`: the drawing was empty and the items were added on the grid.
// `passo`: the answer's step of undo.
export function posicionaNovos(novos, naGrade, passo) {
  const cy = estado.cy;
  if (novos.length === 0) {
    return Promise.resolve(true);
  }
  // Every item new: nothing to keep in place.
  if (novos.length === cy.nodes().length) {
    // A plain grid to start from (where the items stay if the layout is
    // stopped), unless they were added on it.
    if (!naGrade) {
      const ordem = new Map(novos.map((n, i) => [n.id(), i]));
      novos.positions((n) => posicaoNaGrade(ordem.get(n.id()), novos.length));
    }
    if (novos.length === 1) {
      return Promise.resolve(true);
    }
    return enfileira(() => rodaNoTrabalhador(cy.nodes(), new Set(),
      novos.length > LIMITE_FORCAS ? 'rapido' : 'tudo', 'Organizando ' + contagem(novos.length, 'item', 'itens') + '…', null, passo));
  }
  const ids = new Set(novos.map((n) => n.id()));
  return enfileira(async () => {
    const presentes = cy.nodes().filter((n) => ids.has(n.id()));
    if (presentes.length === 0) {
      return true;
    }
    // Beside the items they were reached from as these are when the
    // layouts queued before this one have ended.
    await colocaNoInicio(presentes);
    await pausa();
    // The new items, their drawn neighbours and the neighbours' other
    // items take part; everything else stays and is left out.
    const texto = 'Posicionando ' + contagem(ids.size, 'item', 'itens') + ' novos…';
    const vizinhanca = presentes.closedNeighborhood().nodes();
    const envolvidos = vizinhanca.union(vizinhanca.neighborhood().nodes());
    if (envolvidos.length > LIMITE_FORCAS || cy.nodes().length > LIMITE_FORCAS) {
      // Too many for the force layout, or a drawing on rings (whose extent
      // made the force layout take minutes for 2,000 new items among
      // 8,000): the new items stay around the items they were reached from
      // and only move clear of the others.
      return rodaNoTrabalhador(presentes, new Set(), 'separa', texto, cy.nodes().not(presentes), passo);
    }
    const fixos = new Set(envolvidos.filter((n) => !ids.has(n.id())).map((n) => n.id()));
    return rodaNoTrabalhador(envolvidos, fixos, 'novos', texto, cy.nodes().not(envolvidos), passo);
  });
}

// Every item arranged anew ("Reorganizar"), in the queue of layouts.
// `passo`: the step of undo that keeps where they were. Resolves true when
// the items took their new places, false when stopped or failed.
export function reorganizaTudo(passo) {
  const cy = estado.cy;
  const modo = cy.nodes().length > LIMITE_FORCAS ? 'rapido' : 'tudo';
  return enfileira(() => rodaNoTrabalhador(cy.nodes(), new Set(), modo,
    'Reorganizando ' + contagem(cy.nodes().length, 'item', 'itens') + '…', null, passo));
}

// The ids the path search started from: the first group's ends.
function origensDoCaminho(doc) {
  const od = Array.isArray(doc.origem_destino) ? doc.origem_destino : [];
  if (od.length === 0) {
    return [];
  }
  const grupos = od.map((r) => String(r.grupo_origem)).sort();
  const umSo = od.every((r) => String(r.grupo_origem) === String(r.grupo_destino));
  if (umSo) {
    return [String(od[0].id_origem)];
  }
  return Array.from(new Set(od.filter((r) => String(r.grupo_origem) === grupos[0]).map((r) => String(r.id_origem))));
}

// A path search's answer drawn along the paths: one column per step from
// the origin, left to right, starting where the origin is; the rest of the
// drawing makes room where the columns fall on it. `passoDesfazer`: the
// answer's step of undo, which keeps where the items drawn before were.
export function posicionaCaminho(doc, passoDesfazer) {
  const cy = estado.cy;
  const ids = new Set((Array.isArray(doc.no) ? doc.no : []).map((n) => String(n.id)));
  const nos = cy.nodes().filter((n) => ids.has(n.id()));
  if (nos.length < 2 || (passoDesfazer && passoDesfazer.desfeito)) {
    return Promise.resolve(true);
  }
  const vizinhos = new Map(nos.map((n) => [n.id(), []]));
  (Array.isArray(doc.ligacao) ? doc.ligacao : []).forEach((l) => {
    const a = String(l.origem);
    const b = String(l.destino);
    if (vizinhos.has(a) && vizinhos.has(b)) {
      vizinhos.get(a).push(b);
      vizinhos.get(b).push(a);
    }
  });
  let origens = origensDoCaminho(doc).filter((id) => vizinhos.has(id));
  if (origens.length === 0) {
    origens = [nos[0].id()];
  }
  const passo = new Map(origens.map((id) => [id, 0]));
  const filaBusca = origens.slice();
  for (let i = 0; i < filaBusca.length; i += 1) {
    vizinhos.get(filaBusca[i]).forEach((v) => {
      if (!passo.has(v)) {
        passo.set(v, passo.get(filaBusca[i]) + 1);
        filaBusca.push(v);
      }
    });
  }
  const ultimo = maior(passo.values(), 0) + 1;
  const colunas = [];
  nos.forEach((n) => {
    const k = passo.has(n.id()) ? passo.get(n.id()) : ultimo;
    (colunas[k] = colunas[k] || []).push(n);
  });
  const cheias = colunas.filter((c) => c);
  const colunaDe = new Map();
  cheias.forEach((coluna, k) => coluna.forEach((n) => colunaDe.set(n.id(), k)));
  // The widest link label between each column and the next: the links of a
  // path run from column to column, their labels half-way between.
  const rotulo = new Array(cheias.length).fill(0);
  nos.edgesWith(nos).forEach((e) => {
    const a = colunaDe.get(e.source().id());
    const b = colunaDe.get(e.target().id());
    if (a !== undefined && b !== undefined && Math.abs(a - b) === 1 && e.data('rotulo')) {
      const bb = e.boundingBox({ includeNodes: false, includeEdges: false, includeLabels: true, includeOverlays: false });
      rotulo[Math.min(a, b)] = Math.max(rotulo[Math.min(a, b)], bb.w);
    }
  });
  const inicio = cy.getElementById(origens[0]).position();
  const ordem = new Map();
  const folga = 10;
  let x = inicio.x;
  let anterior = null;
  cheias.forEach((coluna, k) => {
    // In each column, items in the order of their neighbours in the column
    // before, so that the links cross little.
    if (k > 0) {
      const media = (n) => {
        const vs = vizinhos.get(n.id()).filter((v) => ordem.has(v));
        return vs.length === 0 ? 0 : vs.reduce((t, v) => t + ordem.get(v), 0) / vs.length;
      };
      coluna.sort((a, b) => media(a) - media(b));
    }
    // The icons of a column stand one above the other; how far each box
    // reaches to the left and to the right of them.
    const medidas = semRealces(() => coluna.map(caixaDoNo));
    const esquerda = maior(medidas.map((c) => c.w / 2 + c.dx), 0);
    const direita = maior(medidas.map((c) => c.w / 2 - c.dx), 0);
    if (anterior) {
      // Far enough that the label half-way clears the boxes of both columns.
      const l = rotulo[k - 1];
      x += Math.max(anterior.direita + esquerda + 90, 2 * anterior.direita + l + 2 * folga, 2 * esquerda + l + 2 * folga);
    }
    const altura = medidas.reduce((t, c) => t + c.h + 30, -30);
    let y = inicio.y - altura / 2;
    coluna.forEach((n, i) => {
      const c = medidas[i];
      if (passoDesfazer) {
        passoDesfazer.guardaPosicao(n);
      }
      n.position({ x, y: y + c.h / 2 + c.dy });
      y += c.h + 30;
      ordem.set(n.id(), i);
    });
    anterior = { direita };
  });
  const fixos = new Set(nos.map((n) => n.id()));
  return enfileira(() => rodaNoTrabalhador(cy.nodes(), fixos, 'separa', 'Abrindo espaço para os caminhos…', null, passoDesfazer));
}
