// What every module of the page shares: the server's parameters, fixed
// addresses and the page's mutable state.

export const P = window.parametros || {};
export const BASE = P.base || '/vorsa/';
// Beside the modules, under the same versioned prefix of the static folder.
export const IMG = new URL('../imagem/', import.meta.url).pathname;
export const ICONE_PADRAO = 'icone-grafo-id.png';
export const ICONE_ARQUIVO = 'icone-grafo-arquivo.png';

// `cy` is the cytoscape instance, made once at start.
export const estado = {
  cy: null,
  rotuloEmbaixo: P.btextoEmbaixoIcone !== false,
  ultimoArquivoSalvo: '',
};

export const $ = (id) => document.getElementById(id);
export const texto = (v) => (v === null || v === undefined ? '' : String(v));

// The next task: what follows runs after the browser has had its turn.
export const pausa = () => new Promise((resolve) => setTimeout(resolve, 0));

// Numbers as Brazilians write them ("10.000"). Made once, as the page
// loads: the first number formatted for a locale loads that locale's data,
// some 35 ms, which would otherwise fall inside the first large drawing.
const NUMERO = new Intl.NumberFormat('pt-BR');
export const formataNumero = (n) => NUMERO.format(n);

// "1 item", "2 itens": a count with the word that agrees with it.
export function contagem(n, singular, plural) {
  return NUMERO.format(n) + ' ' + (n === 1 ? singular : plural);
}

// The box of each drawn item with its label, relative to its position
// ({ w, h, dx, dy }: size, and the position's offset from the box's
// centre), as the layout last measured it. Fitting the view reads these
// instead of measuring every label of the drawing again.
export const caixas = new Map();

// The box around the items of `eles` (edges are left out: they run between
// items), from their positions and measured boxes; an item not yet measured
// counts with its icon and a label's room. Null when there is no item.
// `posicoes` (id to position), when given, says where the items will be.
export function extensao(eles, posicoes) {
  let b = null;
  eles.forEach((n) => {
    if (!n.isNode() || n.removed()) {
      return;
    }
    const p = (posicoes && posicoes.get(n.id())) || n.position();
    const c = caixas.get(n.id()) || { w: 180, h: 70, dx: 0, dy: -15 };
    const x1 = p.x - c.dx - c.w / 2;
    const y1 = p.y - c.dy - c.h / 2;
    if (!b) {
      b = { x1, y1, x2: x1 + c.w, y2: y1 + c.h };
      return;
    }
    b.x1 = Math.min(b.x1, x1);
    b.y1 = Math.min(b.y1, y1);
    b.x2 = Math.max(b.x2, x1 + c.w);
    b.y2 = Math.max(b.y2, y1 + c.h);
  });
  return b;
}

// The part of the drawing's area, in its own pixels ({ x1, y1, x2, y2 }),
// that the open data panel leaves: the panel lies over the right side (a
// sheet over the bottom on a narrow screen), and what the view shows goes
// beside it. The whole area when the panel is closed, or when it leaves too
// little beside it.
export function areaLivre() {
  const cy = estado.cy;
  const area = { x1: 0, y1: 0, x2: cy.width(), y2: cy.height() };
  const painel = document.getElementById('painel');
  if (!painel || painel.hidden) {
    return area;
  }
  const g = cy.container().getBoundingClientRect();
  const p = painel.getBoundingClientRect();
  const esquerda = p.left - g.left;
  const acima = p.top - g.top;
  if (p.top <= g.top + 20 && esquerda >= area.x2 * 0.3) {
    area.x2 = Math.min(area.x2, esquerda);
  } else if (acima >= area.y2 * 0.25) {
    area.y2 = Math.min(area.y2, acima);
  }
  return area;
}

// The pan that puts the middle of the box `b` (model coordinates) in the
// middle of the area `a` (the drawing's pixels) at `zoom`.
const centraEm = (b, a, zoom) => ({
  x: (a.x1 + a.x2) / 2 - zoom * (b.x1 + b.x2) / 2, y: (a.y1 + a.y2) / 2 - zoom * (b.y1 + b.y2) / 2,
});

// The viewport ({ zoom, pan }) that shows `eles` whole with `margem` pixels
// around, beside the open data panel, at a zoom of at most `zoomMaximo`;
// null for nothing to show.
export function vistaDe(eles, margem, zoomMaximo, posicoes) {
  const cy = estado.cy;
  const b = extensao(eles, posicoes);
  if (!b) {
    return null;
  }
  const a = areaLivre();
  const w = Math.max(1, b.x2 - b.x1);
  const h = Math.max(1, b.y2 - b.y1);
  let zoom = Math.min((a.x2 - a.x1 - 2 * margem) / w, (a.y2 - a.y1 - 2 * margem) / h);
  zoom = Math.max(cy.minZoom(), Math.min(zoomMaximo || cy.maxZoom(), cy.maxZoom(), zoom));
  return { zoom, pan: centraEm(b, a, zoom) };
}

// Fits the view to `eles` at once. A view animation under way would carry
// on from where it was and undo the fit, so it is stopped first.
export function enquadra(eles, margem, zoomMaximo, posicoes) {
  estado.cy.stop(true);
  const v = vistaDe(eles, margem, zoomMaximo, posicoes);
  if (v) {
    estado.cy.viewport(v);
  }
}

// A phone's first view comes no closer than this (a drawing of a few items
// would otherwise fill its narrow screen with a few icons), with a margin
// of this many pixels around (a wide one would take a quarter of its
// width).
const ZOOM_MAXIMO_CELULAR = 1;
const MARGEM_CELULAR = 16;

// The first view of a new drawing: all of `eles`, labels included, at a zoom
// of at most `zoomMaximo` (on a phone, at most ZOOM_MAXIMO_CELULAR).
// `posicoes` as for `vistaDe`.
export function enquadraInicio(eles, margem, zoomMaximo, posicoes) {
  if (P.mobile) {
    enquadra(eles, Math.min(margem, MARGEM_CELULAR), Math.min(zoomMaximo, ZOOM_MAXIMO_CELULAR), posicoes);
  } else {
    enquadra(eles, margem, zoomMaximo, posicoes);
  }
}

// The same as a short animation.
export function animaPara(eles, margem, duracao, zoomMaximo) {
  const v = vistaDe(eles, margem, zoomMaximo);
  if (v) {
    estado.cy.animate(v, { duration: duracao });
  }
}

// The largest of `valores` (at least `minimo`), by a loop: spreading a list
// of many items into Math.max overflows the stack.
export function maior(valores, minimo) {
  let m = minimo;
  for (const v of valores) {
    if (v > m) {
      m = v;
    }
  }
  return m;
}

// The text of `fluxo` (a body's stream of bytes), decoded as UTF-8 as
// `text()` decodes it, a part at a time as it arrives, each part of at
// most a few milliseconds in its own task: `text()` decodes a large answer
// at once (the 3 MB of 10,000 items in one task of 50 to 70 ms).
// `aoLer`, when given, is told the bytes read so far after each part.
export async function textoEmPartes(fluxo, aoLer) {
  const leitor = fluxo.getReader();
  const decodificador = new TextDecoder();
  const partes = [];
  let lidos = 0;
  let desde = performance.now();
  for (;;) {
    const { done, value } = await leitor.read();
    if (done) {
      break;
    }
    partes.push(decodificador.decode(value, { stream: true }));
    lidos += value.length;
    if (aoLer) {
      aoLer(lidos);
    }
    if (performance.now() - desde > 8) {
      await pausa();
      desde = performance.now();
    }
  }
  partes.push(decodificador.decode());
  return partes.join('');
}
