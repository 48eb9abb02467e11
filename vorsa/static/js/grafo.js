// The drawing: cytoscape's elements made from the graph document, merged
// answers, the document posted back to the server, selection and undo.
import { enquadra, estado, IMG, ICONE_PADRAO, $, texto } from './comum.js';
import { mostraMensagem, status } from './mensagens.js';
import { rotuloDoNo } from './rotulos.js';
import { acompanha, posicionaCaminho, posicionaNovos } from './leiaute.js';
import { FONTE_ROTULO, TAMANHO_LEGIVEL, ligaRealces } from './realce.js';

const MAX_DESFAZER = 30;
const pilhaDesfazer = [];
let contadorLigacao = 0;

// Ids of the selected nodes in the order they were selected.
export const ordemSelecao = [];

export function dadosDoNo(no) {
  return {
    id: texto(no.id),
    rotulo: rotuloDoNo(no),
    icone: IMG + (no.imagem ? encodeURIComponent(no.imagem) : ICONE_PADRAO),
    cor: texto(no.cor),
    no: Object.assign({}, no),
  };
}

export function classesDoNo(no) {
  const c = [];
  if (no.situacao_ativa === false) {
    c.push('inativa');
  }
  if (no.cor) {
    c.push('colorido');
  }
  if (no.camada === 0) {
    c.push('inicial');
  }
  return c.join(' ');
}

function chaveDaLigacao(l) {
  return texto(l.origem) + '\u0001' + texto(l.destino) + '\u0001' + texto(l.label);
}

function idDaLigacao(l) {
  contadorLigacao += 1;
  return 'lig' + contadorLigacao + '_' + chaveDaLigacao(l).length;
}

export function atualizaContagem() {
  const cy = estado.cy;
  const n = cy.nodes().length;
  const e = cy.edges().length;
  $('contagem').textContent = n + (n === 1 ? ' item, ' : ' itens, ') + e + (e === 1 ? ' ligação' : ' ligações');
  $('vazio').hidden = n > 0;
}

export function guardaParaDesfazer() {
  pilhaDesfazer.push(estado.cy.elements().jsons());
  if (pilhaDesfazer.length > MAX_DESFAZER) {
    pilhaDesfazer.shift();
  }
}

export function desfazer() {
  const cy = estado.cy;
  const anterior = pilhaDesfazer.pop();
  if (!anterior) {
    status('Nada a desfazer.');
    return;
  }
  cy.elements().remove();
  cy.add(anterior);
  atualizaContagem();
  status('Desfeito.');
}

// The graph document of the page: nodes with their positions, links.
export function documentoGrafo(somenteSelecao) {
  const cy = estado.cy;
  const nos = somenteSelecao ? cy.nodes(':selected') : cy.nodes();
  const ids = new Set(nos.map((n) => n.id()));
  const doc = { no: [], ligacao: [], mensagem: '' };
  nos.forEach((n) => {
    const no = Object.assign({}, n.data('no'));
    const p = n.position();
    no.posicao = { x: Math.round(p.x), y: Math.round(p.y) };
    doc.no.push(no);
  });
  cy.edges().forEach((e) => {
    const l = e.data('ligacao');
    if (ids.has(l.origem) && ids.has(l.destino)) {
      doc.ligacao.push(Object.assign({}, l));
    }
  });
  return doc;
}

// A graph document: an object with the list of items `no` and, when
// present, the list of links `ligacao`.
export function eGrafo(doc) {
  return !!doc && typeof doc === 'object' && !Array.isArray(doc) && Array.isArray(doc.no) &&
    (doc.ligacao === undefined || Array.isArray(doc.ligacao));
}

function temPosicao(no) {
  return no && no.posicao && typeof no.posicao.x === 'number' && typeof no.posicao.y === 'number';
}

function ajustaVisao(novos, eraVazio) {
  const cy = estado.cy;
  if (eraVazio === 'grade') {
    // The start grid of a layout under way, seen whole, its boxes taken as
    // they were placed (no label measured).
    const xs = novos.map((n) => n.position('x'));
    const ys = novos.map((n) => n.position('y'));
    const caixa = { x1: Math.min(...xs) - 100, x2: Math.max(...xs) + 100, y1: Math.min(...ys) - 40, y2: Math.max(...ys) + 60 };
    const zoom = Math.min(1.2, cy.width() / (caixa.x2 - caixa.x1), cy.height() / (caixa.y2 - caixa.y1));
    cy.viewport({ zoom, pan: { x: cy.width() / 2 - zoom * (caixa.x1 + caixa.x2) / 2, y: cy.height() / 2 - zoom * (caixa.y1 + caixa.y2) / 2 } });
    return;
  }
  if (eraVazio) {
    enquadra(cy.nodes(), 50);
    if (cy.zoom() > 1.2) {
      cy.zoom(1.2);
      cy.center();
    }
    return;
  }
  const ext = cy.extent();
  const fora = novos.some((n) => {
    const p = n.position();
    return p.x < ext.x1 || p.x > ext.x2 || p.y < ext.y1 || p.y > ext.y2;
  });
  if (fora) {
    cy.animate({ fit: { eles: cy.nodes(), padding: 50 } }, { duration: 250 });
  }
}

// Merges a graph document into the drawing: nodes already drawn keep their
// place and data; new nodes are placed near their neighbours (or where the
// document says), or along the paths when `opcoes.caminho`. Returns the new
// nodes and links, and `posicionado`, a promise that resolves when the new
// nodes are in place.
export function incorporaDocumento(doc, opcoes) {
  const cy = estado.cy;
  opcoes = opcoes || {};
  if (!eGrafo(doc)) {
    throw new Error('O servidor não devolveu um gráfico.');
  }
  const nos = Array.isArray(doc.no) ? doc.no : [];
  const ligacoes = Array.isArray(doc.ligacao) ? doc.ligacao : [];
  guardaParaDesfazer();
  if (opcoes.substitui) {
    cy.elements().remove();
  }
  const eraVazio = cy.nodes().length === 0;
  const novosEls = [];
  const todosComPosicao = nos.length > 0 && nos.every(temPosicao);
  cy.startBatch();
  nos.forEach((no) => {
    if (!no || no.id === undefined || no.id === null) {
      return;
    }
    const existente = cy.getElementById(texto(no.id));
    if (existente.length > 0) {
      return;
    }
    const el = { group: 'nodes', data: dadosDoNo(no), classes: classesDoNo(no) };
    if (temPosicao(no) && (todosComPosicao || !eraVazio)) {
      el.position = { x: no.posicao.x, y: no.posicao.y };
    }
    novosEls.push(el);
  });
  const novos = cy.add(novosEls);
  const existentes = new Set();
  cy.edges().forEach((e) => existentes.add(chaveDaLigacao(e.data('ligacao'))));
  const novasLigacoes = [];
  ligacoes.forEach((l) => {
    if (!l) {
      return;
    }
    const chave = chaveDaLigacao(l);
    if (existentes.has(chave)) {
      return;
    }
    if (cy.getElementById(texto(l.origem)).length === 0 || cy.getElementById(texto(l.destino)).length === 0) {
      return;
    }
    existentes.add(chave);
    novasLigacoes.push({
      group: 'edges',
      data: {
        id: idDaLigacao(l), source: texto(l.origem), target: texto(l.destino),
        rotulo: texto(l.label), cor: texto(l.cor), ligacao: Object.assign({}, l),
      },
    });
  });
  const novasArestas = cy.add(novasLigacoes);
  cy.endBatch();
  atualizaContagem();
  let posicionado;
  if (opcoes.caminho) {
    posicionado = posicionaNovos(novos.filter((n) => !temPosicao(n.data('no')))).then(() => posicionaCaminho(doc));
  } else if (todosComPosicao) {
    posicionado = Promise.resolve(true);
  } else {
    posicionado = posicionaNovos(eraVazio ? novos : novos.filter((n) => !temPosicao(n.data('no'))));
  }
  if (eraVazio && novos.length > 0) {
    ajustaVisao(novos, 'grade');
  }
  posicionado = acompanha(posicionado.then((ok) => {
    if (!novos.some((n) => n.removed())) {
      ajustaVisao(novos, eraVazio);
    }
    return ok;
  }));
  if (opcoes.seleciona === 'iniciais') {
    const iniciais = novos.filter((n) => n.data('no').camada === 0);
    if (iniciais.length > 0) {
      cy.elements().unselect();
      iniciais.select();
    }
  } else if (opcoes.seleciona === 'novos' && novos.length > 0) {
    cy.elements().unselect();
    novos.select();
  }
  return { novos, novasArestas, posicionado };
}

export function idsSelecionados() {
  return estado.cy.nodes(':selected').map((n) => n.id());
}

export async function exigeSelecao() {
  const ids = idsSelecionados();
  if (ids.length === 0) {
    await mostraMensagem('Selecione um ou mais itens do gráfico (clique; Shift+clique ou Shift+arrastar para vários).');
    return null;
  }
  return ids;
}

export async function exigeGrafo() {
  if (estado.cy.nodes().length === 0) {
    await mostraMensagem('O gráfico está vazio.');
    return false;
  }
  return true;
}

export function selecionaNoid(id, bAdiciona) {
  const cy = estado.cy;
  const n = cy.getElementById(texto(id));
  if (n.length === 0) {
    status('Item ' + id + ' não está no gráfico.');
    return false;
  }
  if (!bAdiciona) {
    cy.elements().unselect();
  }
  n.select();
  cy.animate({ center: { eles: n } }, { duration: 200 });
  return true;
}

function estilo() {
  const embaixo = estado.rotuloEmbaixo;
  return [
    {
      selector: 'node',
      style: {
        'background-image': 'data(icone)', 'background-fit': 'contain', 'background-clip': 'none',
        'background-opacity': 0, 'background-color': '#ffffff', width: 40, height: 40, shape: 'round-rectangle',
        label: 'data(rotulo)', 'font-size': FONTE_ROTULO, 'font-family': 'system-ui, Segoe UI, Roboto, sans-serif',
        color: '#1f2933', 'text-wrap': 'wrap', 'text-max-width': 170,
        'text-valign': embaixo ? 'bottom' : 'center', 'text-halign': embaixo ? 'center' : 'right',
        'text-margin-y': embaixo ? 4 : 0, 'text-margin-x': embaixo ? 0 : 4,
        'text-background-color': '#ffffff', 'text-background-opacity': 0.85, 'text-background-padding': 2,
        'text-background-shape': 'round-rectangle',
        'min-zoomed-font-size': TAMANHO_LEGIVEL,
      },
    },
    { selector: 'node.colorido', style: { 'background-color': 'data(cor)', 'background-opacity': 0.35, 'border-width': 2, 'border-color': 'data(cor)' } },
    { selector: 'node.inicial', style: { 'border-width': 3, 'border-color': 'orange', 'background-color': 'orange', 'background-opacity': 0.18 } },
    { selector: 'node.inativa', style: { color: '#b71c1c' } },
    {
      selector: 'edge',
      style: {
        width: 1.4, 'curve-style': 'bezier', 'line-color': '#a8b3bd', 'target-arrow-color': '#a8b3bd',
        'target-arrow-shape': 'triangle', 'arrow-scale': 0.8, label: 'data(rotulo)', 'font-size': 8,
        color: '#52606d', 'text-rotation': 'none', 'text-background-color': '#f7f9fa',
        'text-background-opacity': 0.9, 'text-background-padding': 1, 'min-zoomed-font-size': TAMANHO_LEGIVEL - 1,
      },
    },
    { selector: 'edge[cor != "silver"][cor != ""]', style: { 'line-color': 'data(cor)', 'target-arrow-color': 'data(cor)' } },
    { selector: 'node:selected', style: { 'border-width': 3, 'border-color': '#1565c0', 'background-color': '#1565c0', 'background-opacity': 0.18, 'text-background-color': '#dbe9ff', 'text-background-opacity': 1 } },
    { selector: 'edge:selected', style: { 'line-color': '#1565c0', 'target-arrow-color': '#1565c0', width: 2.5, color: '#0d47a1' } },
  ];
}

export function alternaRotulos() {
  estado.rotuloEmbaixo = !estado.rotuloEmbaixo;
  estado.cy.style(estilo());
}

// Makes the cytoscape instance in the graph area; the menus module wires
// its taps.
export function criaGrafo() {
  const cy = window.cytoscape({
    container: $('grafo'),
    style: estilo(),
    maxZoom: 4,
    boxSelectionEnabled: true,
    selectionType: 'additive',
  });
  estado.cy = cy;
  ligaRealces(cy);
  cy.on('select', 'node', (ev) => {
    const id = ev.target.id();
    const i = ordemSelecao.indexOf(id);
    if (i >= 0) {
      ordemSelecao.splice(i, 1);
    }
    ordemSelecao.push(id);
  });
  atualizaContagem();
  return cy;
}
