// What cytoscape would work out when it next draws, done now inside a slice
// of ours: the boxes of the items with their labels (kept in `caixas` for
// the fits of the view and the layouts), the styles of changed elements and
// the shapes of their links.
import { caixas, estado, pausa } from './comum.js';
import { aplicaRealcesPendentes, semRealces } from './realce.js';
import { calculaEstilosPendentes, semLigacoesNosQuadros } from './adaptador_cytoscape.js';
import { emFatias } from './fatias.js';

// The item's box with its label, centred, and where its position lies in
// it; kept for the fits of the view.
export function caixaDoNo(n) {
  const b = n.boundingBox({ includeLabels: true, includeOverlays: false, includeUnderlays: false });
  const p = n.position();
  const cx = (b.x1 + b.x2) / 2;
  const cy = (b.y1 + b.y2) / 2;
  const c = { id: n.id(), x: cx, y: cy, w: b.w, h: b.h, dx: p.x - cx, dy: p.y - cy };
  caixas.set(c.id, { w: c.w, h: c.h, dx: c.dx, dy: c.dy });
  return c;
}

// The box of `n` where it is now, from the size last measured.
function caixaConhecida(n) {
  const c = caixas.get(n.id());
  if (!c) {
    return null;
  }
  const p = n.position();
  return { id: n.id(), x: p.x - c.dx, y: p.y - c.dy, w: c.w, h: c.h, dx: c.dx, dy: c.dy };
}

// Makes cytoscape work out now the styles, labels and bounds of the
// elements `eles` (the boxes of the items are kept).
export function mede(eles) {
  semRealces(() => eles.forEach((e) => {
    if (e.removed()) {
      return;
    }
    if (e.isNode()) {
      caixaDoNo(e);
    } else {
      e.boundingBox();
    }
  }));
}

// Does now the work that changed styles (a selection, its halos) leave for
// the next frame: the styles of the changed elements, their labels and the
// shapes of their links. Hundreds of items selected at once otherwise make
// that frame long.
export function calculaEstilos() {
  aplicaRealcesPendentes();
  calculaEstilosPendentes(estado.cy);
}

// The boxes of `nos` (a collection), measured a slice at a time (unless
// known) so that the page answers input in between.
export async function caixasEmPartes(nos) {
  const lista = [];
  // Not in the task that chose the items (a large answer's took a while).
  await pausa();
  await emFatias(nos.toArray(), (parte) => semRealces(() => parte.forEach((n) => {
    if (!n.removed()) {
      lista.push(caixaConhecida(n) || caixaDoNo(n));
    }
  })));
  return lista;
}

// What showing, moving or selecting an item costs, in plain items: its
// links are measured with it (an item moved or restyled makes each of its
// links be worked out again); a link costs one.
export const pesoDoItem = (e) => (e.isNode() ? 1 + e.connectedEdges().length / 4 : 1);

// A large drawing whose items move a slice per frame is drawn without its
// links until they stop (the links' own positions are worked out in the
// slices meanwhile): each frame then costs a fraction.
export const ITENS_SEM_LIGACOES = 300;

// Runs `trabalho` (a function answering a promise) with the links of a
// drawing of 500 links or more left out of the frames drawn meanwhile.
export async function semLigacoes(trabalho) {
  const cy = estado.cy;
  if (cy.edges().length < 500) {
    return trabalho();
  }
  return semLigacoesNosQuadros(cy, trabalho);
}
