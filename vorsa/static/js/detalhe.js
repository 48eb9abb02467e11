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

// The items' size in the model (the style's width and height).
export const TAMANHO_ITEM = 40;
// The items' size on screen, in pixels, under which the view turns coarse
// and over which it turns full again.
const PX_LONGE = 10;
const PX_PERTO = 12.5;
// With more selected elements than this they are drawn as blue dots and
// lines, larger dots, instead of whole (hundreds of found items).
const MAX_INTEIROS = 300;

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

function pontos(context, lista, raio) {
  lista.forEach((c, cor) => {
    context.beginPath();
    for (let i = 0; i < c.length; i += 2) {
      context.moveTo(c[i] + raio, c[i + 1]);
      context.arc(c[i], c[i + 1], raio, 0, 2 * Math.PI);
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
  linhas(context, ligacoes, largura);
  pontos(context, itens, raio);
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
    pontos(context, azulados, 1.5 * raio);
    inteiros = inteiros.filter((e) => e.hasClass('realce'));
  }
  // Links under items, as cytoscape orders them.
  inteiros.sort((a, b) => (a.isEdge() === b.isEdge() ? 0 : a.isEdge() ? -1 : 1));
  inteiros.forEach(desenhaInteiro);
}

// Takes over the renderer's drawing of the elements layer while the view
// is far; the rest (the layer of dragged items, the box selection) is left
// to cytoscape.
export function ligaDetalhe(cy) {
  const r = cy.renderer();
  if (!r || typeof r.drawLayeredElements !== 'function' || typeof r.drawCachedNodes !== 'function' ||
      typeof r.drawCachedElement !== 'function') {
    return;
  }
  const emCamadas = r.drawLayeredElements;
  const soItens = r.drawCachedNodes;
  const desenho = (semLigacoes, original) => function desenha(context, eles, pxRatio, extent) {
    if (!confere(cy)) {
      return original.call(this, context, eles, pxRatio, extent);
    }
    context.save();
    desenhaDeLonge(cy, context, eles, pxRatio, semLigacoes, (ele) => this.drawCachedElement(context, ele, pxRatio, extent));
    context.restore();
    return undefined;
  };
  r.drawLayeredElements = desenho(false, emCamadas);
  r.drawCachedNodes = desenho(true, soItens);
}
