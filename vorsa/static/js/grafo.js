// The drawing: cytoscape's elements made from the graph document, merged
// answers, the document posted back to the server, selection.
import { animaPara, caixas, enquadraInicio, estado, IMG, ICONE_PADRAO, $, texto } from './comum.js';
import { mostraMensagem, status } from './mensagens.js';
import { rotuloDoNo } from './rotulos.js';
import { interrompeLeiautes, posicaoNaGrade, posicionaCaminho, posicionaNovos, revela } from './leiaute.js';
import { FONTE_ROTULO, TAMANHO_LEGIVEL, ligaRealces } from './realce.js';
import { TAMANHO_ITEM, vistaDeLonge } from './detalhe.js';
import { OrdemDesenho } from './ordem_desenho.js';
import { adaptaRenderizador } from './adaptador_cytoscape.js';
import { guardaParaDesfazer, ligaDesfazer } from './desfazer.js';
import { adiciona, chavesEmEspera, haPendentes, interrompeAdicoes, pendente } from './fila_adicao.js';
import { acompanha } from './obras.js';
import { atualizaContagem } from './resumo.js';

let contadorLigacao = 0;

// Ids of the selected nodes in the order they were selected.
export const ordemSelecao = new Set();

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

// `chave`: the link's chaveDaLigacao.
function idDaLigacao(chave) {
  contadorLigacao += 1;
  return 'lig' + contadorLigacao + '_' + chave.length;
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
  if (eraVazio) {
    enquadraInicio(cy.nodes(), 50, 1.2);
    return;
  }
  const ext = cy.extent();
  const fora = novos.some((n) => {
    const p = n.position();
    return p.x < ext.x1 || p.x > ext.x2 || p.y < ext.y1 || p.y > ext.y2;
  });
  if (fora) {
    animaPara(cy.nodes(), 50, 250);
  }
}

// Takes everything out of the drawing, for `passo` (the step of undo that
// clears it or replaces it): the answers still being added, an undo putting
// elements back and the layouts stop where they are, and only what was
// drawn is kept for undo (the items still waiting for their place never
// showed).
export function esvazia(passo) {
  const cy = estado.cy;
  interrompeAdicoes();
  interrompeLeiautes();
  passo.guardaRemocao(cy.elements().not('.espera'));
  cy.elements().remove();
}

// Merges a graph document into the drawing: nodes already drawn keep their
// place and data; new nodes are placed near their neighbours (or where the
// document says), or along the paths when `opcoes.caminho`; they show once
// in place. Returns the new nodes and links (the document's entries) and
// `posicionado`, a promise that resolves when the new nodes are in place.
// The elements' definitions (labels, copies of the entries) are made as
// they are added, a slice at a time for a large answer. A step of undo:
// what it adds, what it replaces and what its layouts move. `posicionado`
// resolves false when the drawing was cleared or replaced before the answer
// was all added (the rest of it is left out).
export function incorporaDocumento(doc, opcoes) {
  const cy = estado.cy;
  opcoes = opcoes || {};
  if (!eGrafo(doc)) {
    throw new Error('O servidor não devolveu um gráfico.');
  }
  const nos = Array.isArray(doc.no) ? doc.no : [];
  const ligacoes = Array.isArray(doc.ligacao) ? doc.ligacao : [];
  const passo = guardaParaDesfazer();
  if (opcoes.substitui) {
    esvazia(passo);
  }
  const eraVazio = cy.nodes().length === 0 && !haPendentes();
  const presente = (id) => pendente(id) || cy.hasElementWithId(id);
  const novosNos = [];
  const novosEls = [];
  const idsNovos = new Set();
  const todosComPosicao = nos.length > 0 && nos.every(temPosicao);
  nos.forEach((no) => {
    if (!no || no.id === undefined || no.id === null) {
      return;
    }
    const id = texto(no.id);
    if (idsNovos.has(id) || presente(id)) {
      return;
    }
    idsNovos.add(id);
    passo.adicionou(id, true);
    let position = null;
    if (temPosicao(no) && (todosComPosicao || !eraVazio)) {
      position = { x: no.posicao.x, y: no.posicao.y };
    } else if (eraVazio) {
      position = posicaoNaGrade(novosEls.length, nos.length);
    }
    novosNos.push(no);
    novosEls.push(() => {
      const el = { group: 'nodes', data: dadosDoNo(no), classes: classesDoNo(no) + ' espera' };
      if (position) {
        el.position = position;
      }
      return el;
    });
  });
  const existentes = new Set(chavesEmEspera());
  cy.edges().forEach((e) => existentes.add(chaveDaLigacao(e.data('ligacao'))));
  const novasLigacoes = [];
  const elsLigacoes = [];
  const chaves = [];
  ligacoes.forEach((l) => {
    if (!l) {
      return;
    }
    const chave = chaveDaLigacao(l);
    const origem = texto(l.origem);
    const destino = texto(l.destino);
    if (existentes.has(chave) || !(idsNovos.has(origem) || presente(origem)) || !(idsNovos.has(destino) || presente(destino))) {
      return;
    }
    existentes.add(chave);
    chaves.push(chave);
    const esperando = idsNovos.has(origem) || idsNovos.has(destino) || pendente(origem) || pendente(destino);
    novasLigacoes.push(l);
    elsLigacoes.push(() => {
      const id = idDaLigacao(chave);
      passo.adicionou(id, false);
      return {
        group: 'edges',
        classes: esperando ? 'espera' : '',
        data: {
          id, source: origem, target: destino, rotulo: texto(l.label), cor: texto(l.cor), ligacao: Object.assign({}, l),
        },
      };
    });
  });
  const adicionado = adiciona(novosEls.concat(elsLigacoes), idsNovos, chaves);
  const posicionado = passo.obra(acompanha(adicionado.then((completo) => {
    if (!completo) {
      // The drawing was cleared or replaced meanwhile.
      return false;
    }
    atualizaContagem();
    const novos = cy.nodes().filter((n) => idsNovos.has(n.id()));
    if (opcoes.seleciona === 'iniciais') {
      const iniciais = novos.filter((n) => n.data('no').camada === 0);
      if (iniciais.length > 0) {
        cy.batch(() => {
          cy.elements(':selected').unselect();
          iniciais.select();
        });
      }
    } else if (opcoes.seleciona === 'novos' && novos.length > 0) {
      cy.batch(() => {
        cy.elements(':selected').unselect();
        novos.select();
      });
    }
    let lugar;
    if (opcoes.caminho) {
      lugar = posicionaNovos(novos.filter((n) => !temPosicao(n.data('no'))), false, passo).then(() => posicionaCaminho(doc, passo));
    } else if (todosComPosicao) {
      if (eraVazio) {
        enquadraInicio(novos, 50, 1.2);
      }
      lugar = Promise.resolve(true);
    } else {
      lugar = eraVazio ? posicionaNovos(novos, true, passo) : posicionaNovos(novos.filter((n) => !temPosicao(n.data('no'))), false, passo);
    }
    // Undone meanwhile, the items go without being shown.
    return lugar.then((ok) => (passo.desfeito ? ok : revela(novos).then(() => {
      if (!novos.some((n) => n.removed())) {
        ajustaVisao(novos, eraVazio);
      }
      return ok;
    })));
  })));
  return { novos: novosNos, novasArestas: novasLigacoes, posicionado };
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
        'background-opacity': 0, 'background-color': '#ffffff', width: TAMANHO_ITEM, height: TAMANHO_ITEM, shape: 'round-rectangle',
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
    {
      selector: 'node:selected',
      style: {
        'border-width': 3, 'border-color': '#1565c0', 'background-color': '#1565c0', 'background-opacity': 0.18,
        'text-background-color': '#dbe9ff', 'text-background-opacity': 1,
        // A halo that realce.js keeps a few pixels wide on screen at any zoom.
        'underlay-color': '#1565c0', 'underlay-opacity': 0.45, 'underlay-padding': 6, 'underlay-shape': 'ellipse',
      },
    },
    { selector: 'edge:selected', style: { 'line-color': '#1565c0', 'target-arrow-color': '#1565c0', width: 2.5, color: '#0d47a1' } },
    // Items and links of an answer not yet in place.
    { selector: '.espera', style: { visibility: 'hidden' } },
  ];
}

export function alternaRotulos() {
  estado.rotuloEmbaixo = !estado.rotuloEmbaixo;
  caixas.clear();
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
    // A click selects the item alone (a selected one stays selected);
    // Shift, Ctrl or Cmd and a click adds or takes out one item.
    selectionType: 'single',
  });
  estado.cy = cy;
  ligaRealces(cy);
  adaptaRenderizador(cy, { OrdemDesenho, longe: vistaDeLonge(cy) });
  ligaDesfazer(cy);
  // A changed text or icon changes the item's box.
  cy.on('data remove', 'node', (ev) => caixas.delete(ev.target.id()));
  cy.on('select', 'node', (ev) => {
    const id = ev.target.id();
    ordemSelecao.delete(id);
    ordemSelecao.add(id);
  });
  cy.on('unselect remove', 'node', (ev) => {
    ordemSelecao.delete(ev.target.id());
  });
  atualizaContagem();
  return cy;
}
