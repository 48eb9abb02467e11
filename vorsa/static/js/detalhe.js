// How much of the drawing is drawn, by zoom. Seen whole, a graph of
// thousands of items shows each item a few pixels wide: its icon, the
// arrows and the curves of its links cannot be made out there, and
// cytoscape draws each item and link on its own, which makes every frame
// long (bench/pagina). Below a size of the items on screen the frames draw
// the items as dots coloured by kind and the links as straight lines, each
// colour in one stroke or fill of the canvas; the selected items and links
// and the item under the pointer are still drawn whole (icon, halo, label),
// so that what is selected shows (hundreds of them as larger blue dots).
// Above a larger size the frames are cytoscape's own again; between the
// two the view stays as it is, so that a zoom about the threshold does not
// switch it back and forth.
//
// The switch is in the drawing alone: the style, and so the items' boxes
// that the layout reads, stay the same. (A style or class changed on every
// element made cytoscape work out every element's style and label again in
// the next frame: over a second at 3,000 items.)
//
// Seen from far, the pointer finds items only, by their dots: cytoscape's
// own test of the pointer against every item, link, arrow and label, which
// it runs on every move, took 25 to 60 ms at 3,000 items, and a link a
// pixel wide cannot be aimed at there anyway.

// The items' size in the model (the style's width and height).
export const TAMANHO_ITEM = 40;
// The items' size on screen, in pixels, under which the view turns coarse
// and over which it turns full again.
const PX_LONGE = 10;
const PX_PERTO = 12.5;
// With more selected elements than this they are drawn as blue dots and
// lines, larger dots in a blue halo, instead of whole (the found items of a
// search: each item drawn whole costs its icon and halo, and the first
// frame that drew 300 of them took over 100 ms at 3,000 items).
const MAX_INTEIROS = 60;
// The halo's width on screen, in pixels, as realce.js gives the selected
// items, and its colour.
const HALO_TELA = 9;
const COR_HALO = 'rgba(21, 101, 192, 0.45)';

const COR_LIGACAO = '#a8b3bd';
const COR_SELECAO = '#1565c0';
const LARGURA_LIGACAO = 1.4;

let longe = false;

function confere(cy) {
  const px = TAMANHO_ITEM * cy.zoom();
  if ((!longe && px < PX_LONGE) || (longe && px > PX_PERTO)) {
    longe = !longe;
  }
  return longe;
}

function corDoNo(n) {
  if (n.hasClass('inicial')) {
    return 'orange';
  }
  if (n.hasClass('colorido') && n.data('cor')) {
    return n.data('cor');
  }
  if (n.hasClass('inativa')) {
    return '#c62828';
  }
  const prefixo = n.id().slice(0, 3);
  return prefixo === 'PJ_' ? '#546e7a' : prefixo === 'PF_' ? '#2e7d32' : '#78909c';
}

function corDaLigacao(e) {
  const cor = e.data('cor');
  return cor && cor !== 'silver' ? cor : COR_LIGACAO;
}

function junta(mapa, cor, ...valores) {
  let lista = mapa.get(cor);
  if (!lista) {
    lista = [];
    mapa.set(cor, lista);
  }
  lista.push(...valores);
}

function juntaLigacao(mapa, cor, e) {
  const a = e.source().position();
  const b = e.target().position();
  junta(mapa, cor, a.x, a.y, b.x, b.y);
}

function linhas(context, lista, largura) {
  context.lineWidth = largura;
  lista.forEach((c, cor) => {
    context.beginPath();
    for (let i = 0; i < c.length; i += 4) {
      context.moveTo(c[i], c[i + 1]);
      context.lineTo(c[i + 2], c[i + 3]);
    }
    context.strokeStyle = cor;
    context.stroke();
  });
}

// Dots of `raio` in the model; `quadrados`: drawn as squares, which cost a
// fraction of a circle's path and look the same a few pixels wide.
function pontos(context, lista, raio, quadrados) {
  lista.forEach((c, cor) => {
    context.beginPath();
    for (let i = 0; i < c.length; i += 2) {
      if (quadrados) {
        context.rect(c[i] - raio, c[i + 1] - raio, 2 * raio, 2 * raio);
      } else {
        context.moveTo(c[i] + raio, c[i + 1]);
        context.arc(c[i], c[i + 1], raio, 0, 2 * Math.PI);
      }
    }
    context.fillStyle = cor;
    context.fill();
  });
}

// One frame's elements `eles` on `context`, whose transform is the view's:
// the links (unless `semLigacoes`) and the items in a few strokes and
// fills, then the elements drawn whole by cytoscape's `desenhaInteiro`.
function desenhaDeLonge(cy, context, eles, pxRatio, semLigacoes, desenhaInteiro) {
  const tela = 1 / (cy.zoom() * pxRatio);
  const ligacoes = new Map();
  const itens = new Map();
  let inteiros = [];
  for (let i = 0; i < eles.length; i += 1) {
    const ele = eles[i];
    const ligacao = ele.isEdge();
    if ((ligacao && semLigacoes) || ele.removed() || ele.hasClass('espera')) {
      continue;
    }
    if (ele.selected() || ele.hasClass('realce')) {
      inteiros.push(ele);
    } else if (ligacao) {
      juntaLigacao(ligacoes, corDaLigacao(ele), ele);
    } else {
      const p = ele.position();
      junta(itens, corDoNo(ele), p.x, p.y);
    }
  }
  const largura = Math.max(LARGURA_LIGACAO, 0.6 * tela);
  const raio = Math.max(TAMANHO_ITEM / 2, 1.5 * tela);
  // Dots under 2 px of radius on screen are drawn as squares.
  const quadrados = raio / tela < 2;
  linhas(context, ligacoes, largura);
  pontos(context, itens, raio, quadrados);
  if (inteiros.length > MAX_INTEIROS) {
    const azuis = new Map();
    const azulados = new Map();
    inteiros.filter((e) => !e.hasClass('realce')).forEach((e) => {
      if (e.isEdge()) {
        juntaLigacao(azuis, COR_SELECAO, e);
      } else {
        junta(azulados, COR_SELECAO, e.position().x, e.position().y);
      }
    });
    linhas(context, azuis, 2 * largura);
    const halo = new Map([[COR_HALO, azulados.get(COR_SELECAO) || []]]);
    pontos(context, halo, TAMANHO_ITEM / 2 + HALO_TELA * tela, false);
    pontos(context, azulados, 1.5 * raio, quadrados);
    inteiros = inteiros.filter((e) => e.hasClass('realce'));
  }
  // Links under items, as cytoscape orders them.
  inteiros.sort((a, b) => (a.isEdge() === b.isEdge() ? 0 : a.isEdge() ? -1 : 1));
  inteiros.forEach(desenhaInteiro);
}

// The item whose dot (or, hovered or selected, whose icon) lies under the
// model point (x, y), the nearest one's centre when several do; [] for
// none.
function itemDeLonge(cy, eles, x, y, toque) {
  const zoom = cy.zoom();
  const alcance = Math.max(TAMANHO_ITEM / 2, 1.5 / zoom) + (toque ? 8 : 2) / zoom;
  let achado = null;
  let menor = Infinity;
  for (let i = 0; i < eles.length; i += 1) {
    const ele = eles[i];
    const p = ele.position();
    const dx = Math.abs(p.x - x);
    const dy = Math.abs(p.y - y);
    if (dx <= alcance && dy <= alcance && dx * dx + dy * dy < menor && ele.visible()) {
      menor = dx * dx + dy * dy;
      achado = ele;
    }
  }
  return achado ? [achado] : [];
}

// `eles` without the items and links of an answer not yet in place, or
// `eles` itself when there are none: cytoscape's drawing works out the box
// of every element before it asks whether it shows (50 ms a frame while
// the 20,000 hidden elements of a large answer were being added).
function semOcultos(eles) {
  let i = 0;
  while (i < eles.length && !eles[i].hasClass('espera')) {
    i += 1;
  }
  return i === eles.length ? eles : eles.filter((e) => !e.hasClass('espera'));
}

// What the renderer's adapter (adaptador_cytoscape.js) draws and finds in
// place of cytoscape's renderer while the view is far: the elements layer
// of each frame (the rest, the layer of dragged items and the box
// selection, is left to cytoscape) and the item under the pointer.
export function vistaDeLonge(cy) {
  // The items, kept between moves of the pointer (selecting them from the
  // drawing took 30 ms at 10,000 items).
  let itens = null;
  cy.on('add remove', 'node', () => {
    itens = null;
  });
  return {
    ativa: () => confere(cy),
    semOcultos,
    // The elements drawn whole are drawn straight on the canvas, with their
    // halo and label: through cytoscape's cache of element pictures, each
    // new selection first drew every found item and its enlarged label
    // into a picture (60 to 100 ms a frame at 800 items while typing).
    desenha: (context, eles, pxRatio, semLigacoes, desenhaInteiro) => desenhaDeLonge(cy, context, eles, pxRatio, semLigacoes, desenhaInteiro),
    // The items in any order (the nearest is taken): the renderer's list
    // in drawing order is sorted again after every change of classes, as
    // while a large answer shows a slice per frame. Null when the view is
    // not far.
    // The pointer follows the zoom as it is, not as the last frame drew it
    // (a click right after a zoom finds what the next frame shows).
    acha: (x, y, toque) => {
      if (!confere(cy)) {
        return null;
      }
      itens = itens || cy.nodes().toArray();
      return itemDeLonge(cy, itens, x, y, toque);
    },
  };
}
