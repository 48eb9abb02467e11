// Every use the page makes of members of cytoscape's renderer, and the
// layout worker of members of the layout libraries, that their documented
// interface does not offer. They exist for speed (bench/pagina) and were
// written against the versions that package.json pins: cytoscape 3.35.1,
// layout-base 2.0.1, cose-base 2.2.0, cytoscape-fcose 2.2.0. Only this
// module touches them; the modules that need them call it.
//
// Each patch checks, as it is installed, that the members it relies on
// are there. One that is not installed is reported on the console
// ("vorsa: adaptador: ...") and in `window.vorsaPatches`, the page's flag:
// an object of the patch names, each `true` when installed or the reason
// it was not. The page then goes on with cytoscape's own behaviour for
// that patch (slower, not wrong). The worker's patches reach the flag when
// the worker starts (its first layout), through a message.
//
// Patches of the page (`adaptaRenderizador`, once per cytoscape instance):
//   ordemDeDesenho          the drawing order kept in groups (ordem_desenho.js)
//                           in place of the renderer's sort of every element
//   desenhoDeLonge          the frames drawn from far (detalhe.js)
//   ponteiroDeLonge         the pointer's test from far (detalhe.js)
//   ligacoesOcultasAoMover  links left out while a large view moves
//   quadrosSemLigacoes      links left out of the frames while items move
//   estilosPendentes        the renderer's queue of styles worked out now
//   itemSobPonteiro         the hovered item let go when the pointer leaves
// Patches of the layout worker (`adaptaTrabalhador`):
//   progressoDoLeiaute      the force layout's iterations, for the bar
//   sementeDoLeiaute        layout-base's own random sequence started again
//                           with each layout (the worker seeds Math.random)

export const PATCHES_DA_PAGINA = ['ordemDeDesenho', 'desenhoDeLonge', 'ponteiroDeLonge', 'ligacoesOcultasAoMover',
  'quadrosSemLigacoes', 'estilosPendentes', 'itemSobPonteiro'];
export const PATCHES_DO_TRABALHADOR = ['progressoDoLeiaute', 'sementeDoLeiaute'];

// The patches' state where this module runs: name to true, or the reason.
const estado = {};

function flagDaPagina() {
  if (typeof window === 'undefined') {
    return null;
  }
  window.vorsaPatches = window.vorsaPatches || {};
  return window.vorsaPatches;
}

// Records how the patch `nome` went: `falta` is empty when installed, else
// what was missing, which the console is told unless `calado`. Answers
// whether it is installed.
function registra(nome, falta, calado = false) {
  const ok = falta.length === 0;
  estado[nome] = ok ? true : 'ausente: ' + falta.join(', ');
  if (!ok && !calado) {
    console.error('vorsa: adaptador: ' + nome + ' não instalado (' + estado[nome] + ')');
  }
  const flag = flagDaPagina();
  if (flag) {
    flag[nome] = estado[nome];
  }
  return ok;
}

// The members of `obj` among `nomes` that are not functions.
const semFuncao = (obj, nomes) => nomes.filter((n) => !obj || typeof obj[n] !== 'function');

// The page side of the worker's report (a message `{ adaptador }`): its
// patches join the page's flag; those not installed are reported here too,
// from the first report only (a worker stopped is made again, and reports
// again). When the adapter did not load in the worker at all
// (`relato.naoCarregou`, the reason), one line says that the worker lays
// out without its patches.
let relatado = false;
export function registraDoTrabalhador(relato) {
  const primeiro = !relato || !relatado;
  relatado = true;
  const naoCarregou = relato && relato.naoCarregou;
  PATCHES_DO_TRABALHADOR.forEach((nome) => {
    const v = naoCarregou || (relato && Object.prototype.hasOwnProperty.call(relato, nome) ? relato[nome] : 'sem relato do trabalhador');
    registra(nome, v === true ? [] : [String(v).replace(/^ausente: /, '')], !primeiro || !!naoCarregou);
  });
  if (naoCarregou && primeiro) {
    console.error('vorsa: adaptador: o trabalhador do leiaute organiza sem os seus remendos (' + naoCarregou + ')');
  }
}

// ---------------------------------------------------------------- page

// The renderer of each cytoscape instance adapted, and what each patch
// keeps.
const adaptados = new WeakMap();

// The elements of `eles` that take pointer events, worked out when first
// asked for: the renderer reads them from the array's `interactive` member
// after each sort, and the pointer's test from far does not ask (the list
// costs a style read of every element).
function interativosQuandoPedidos(eles) {
  let lista = null;
  Object.defineProperty(eles, 'interactive', {
    configurable: true,
    get() {
      if (!lista) {
        lista = eles.filter((ele) => ele.interactive());
      }
      return lista;
    },
    set(v) {
      lista = v;
    },
  });
}

// The renderer sorts its elements again after each notice of a change
// (`notify` calls `invalidateCachedZSortedEles`, the next frame calls
// `getCachedZSortedEles`). Here the notice being taken in is kept, so that
// `OrdemDesenho` (ordem_desenho.js) follows the change it names, and the
// order comes from its groups. With compound items, the renderer's own sort.
function instalaOrdem(cy, r, OrdemDesenho) {
  if (!registra('ordemDeDesenho', semFuncao(r, ['getCachedZSortedEles', 'updateCachedGrabbedEles', 'notify',
    'invalidateCachedZSortedEles']))) {
    return;
  }
  const ordena = r.getCachedZSortedEles;
  const avisa = r.notify;
  const invalida = r.invalidateCachedZSortedEles;
  let ordem = null;
  // The groups last followed, once they no longer hold (after a removal):
  // the keys they know make the groups anew without reading the style.
  let anterior = null;
  // The notice the renderer is taking in, whose elements say what changed.
  let aviso = null;
  r.notify = function notify(evento, eles) {
    aviso = { evento, eles };
    try {
      return avisa.apply(this, arguments);
    } finally {
      aviso = null;
    }
  };
  r.invalidateCachedZSortedEles = function invalidateCachedZSortedEles() {
    const total = cy.mutableElements().length;
    const evento = aviso && aviso.eles ? aviso.evento : null;
    const seguiu = ordem && ((evento === 'add' && ordem.adiciona(aviso.eles, total)) ||
      (evento === 'zorder' && ordem.muda(aviso.eles, total)));
    if (!seguiu) {
      if (ordem) {
        anterior = ordem;
        ordem = null;
      }
      if (evento === 'zorder' && anterior) {
        anterior.esquece(aviso.eles);
      } else if (evento !== 'add' && evento !== 'remove') {
        anterior = null;
      }
    }
    return invalida.apply(this, arguments);
  };
  r.getCachedZSortedEles = function getCachedZSortedEles(recalcula) {
    if (cy.hasCompoundNodes()) {
      ordem = null;
      anterior = null;
      return ordena.call(this, recalcula);
    }
    if (!recalcula && this.cachedZSortedEles) {
      return this.cachedZSortedEles;
    }
    if (!ordem || recalcula) {
      ordem = new OrdemDesenho(cy.mutableElements().toArray(), recalcula ? null : anterior);
      anterior = null;
    }
    const eles = ordem.todos();
    interativosQuandoPedidos(eles);
    this.cachedZSortedEles = eles;
    this.updateCachedGrabbedEles();
    return eles;
  };
}

// The renderer draws the elements' layer through `drawLayeredElements`
// (and `drawCachedNodes` when the links are left out); `longe.ativa()`
// says whether the frame is drawn from far, and then `longe.desenha` draws
// it, each element drawn whole through the renderer's `drawElement`.
// Otherwise the renderer draws, given `longe.semOcultos(eles)`.
function instalaDesenho(r, longe) {
  if (!registra('desenhoDeLonge', semFuncao(r, ['drawLayeredElements', 'drawCachedNodes', 'drawElement']))) {
    return;
  }
  const emCamadas = r.drawLayeredElements;
  const soItens = r.drawCachedNodes;
  const desenho = (semLigacoes, original) => function desenha(context, eles, pxRatio, extent) {
    if (!longe.ativa()) {
      return original.call(this, context, longe.semOcultos(eles), pxRatio, extent);
    }
    context.save();
    longe.desenha(context, eles, pxRatio, semLigacoes, (ele) => this.drawElement(context, ele, undefined, true, true, true));
    context.restore();
    return undefined;
  };
  r.drawLayeredElements = desenho(false, emCamadas);
  r.drawCachedNodes = desenho(true, soItens);
}

// The renderer finds what lies under the pointer through
// `findNearestElements` (model coordinates); from far `longe.acha` answers
// instead (a list of elements; null leaves it to the renderer).
function instalaPonteiro(r, longe) {
  if (!registra('ponteiroDeLonge', semFuncao(r, ['findNearestElements']))) {
    return;
  }
  const procura = r.findNearestElements;
  r.findNearestElements = function acha(x, y, soInterativos, toque) {
    const achados = longe.acha(x, y, toque);
    return achados || procura.call(this, x, y, soInterativos, toque);
  };
}

// Members read while the page runs: checked now, used by the functions
// below, which do nothing when their patch is not installed.
function confereMembros(r) {
  const booleano = (n) => (r && typeof r[n] === 'boolean' ? [] : [n]);
  const vista = booleano('hideEdgesOnViewport').concat(booleano('textureOnViewport'));
  registra('ligacoesOcultasAoMover', vista);
  registra('quadrosSemLigacoes', booleano('hideEdgesOnViewport'));
  registra('estilosPendentes', semFuncao(r, ['flushRenderedStyleQueue']));
  registra('itemSobPonteiro', r && r.hoverData && 'last' in r.hoverData ? [] : ['hoverData.last']);
}

// Installs every patch of the page on the renderer of `cy`. `ganchos`: the
// behaviour the patches call, from the modules that own it:
//   OrdemDesenho  the class of ordem_desenho.js
//   longe         { ativa(), semOcultos(eles), desenha(context, eles,
//                 pxRatio, semLigacoes, desenhaInteiro), acha(x, y, toque) }
//                 of detalhe.js
export function adaptaRenderizador(cy, ganchos) {
  const r = cy.renderer();
  adaptados.set(cy, r);
  instalaOrdem(cy, r, ganchos.OrdemDesenho);
  instalaDesenho(r, ganchos.longe);
  instalaPonteiro(r, ganchos.longe);
  confereMembros(r);
}

const renderizador = (cy, nome) => (estado[nome] === true ? adaptados.get(cy) : null);

// From `liga` on, the links are not drawn while the view moves (pans,
// zooms, its animations) and a pan or pinch moves a picture of the
// drawing: the renderer's options `hideEdgesOnViewport` and
// `textureOnViewport`, which it takes only when made; here they change
// with the drawing.
export function ligacoesOcultasAoMover(cy, liga) {
  const r = renderizador(cy, 'ligacoesOcultasAoMover');
  if (r) {
    r.hideEdgesOnViewport = liga;
    r.textureOnViewport = liga;
  }
}

// Runs `trabalho` (a function that answers a promise) with the links left
// out of the frames drawn meanwhile. The renderer leaves them out while
// `hideEdgesOnViewport` is on and the view is being moved, which it tells
// by `cy.animated()`, among other things; an animation of the view to where
// it already is, lasting an hour, makes it so without moving anything, and
// is stopped when the work ends (a frame with the links is then drawn).
export async function semLigacoesNosQuadros(cy, trabalho) {
  const r = renderizador(cy, 'quadrosSemLigacoes');
  if (!r) {
    return trabalho();
  }
  const antes = r.hideEdgesOnViewport;
  r.hideEdgesOnViewport = true;
  const parado = cy.animation({ zoom: cy.zoom(), pan: cy.pan() }, { duration: 3600000 });
  parado.play();
  try {
    return await trabalho();
  } finally {
    parado.stop();
    r.hideEdgesOnViewport = antes;
    cy.forceRender();
  }
}

// Works out now the styles, labels and link shapes that changes left in
// the renderer's queue for its next frame.
export function calculaEstilosPendentes(cy) {
  const r = renderizador(cy, 'estilosPendentes');
  if (r) {
    r.flushRenderedStyleQueue();
  }
}

// The item the renderer last saw under the pointer, forgotten by it: when
// the pointer leaves the drawing the renderer tells the drawing, not that
// item. Null when there is none.
export function esqueceItemSobPonteiro(cy) {
  const r = renderizador(cy, 'itemSobPonteiro');
  const ultimo = r ? r.hoverData.last : null;
  if (!ultimo || typeof ultimo.isNode !== 'function' || ultimo.removed()) {
    return null;
  }
  r.hoverData.last = null;
  return ultimo;
}

// ---------------------------------------------------------------- worker

// Installs the worker's patches on the layout libraries of `bibliotecas`
// ({ coseBase, layoutBase }) and answers the report to send to the page.
// `aoPasso(fracao)`: called after each iteration of the force layout, with
// how many of its iterations are done (0 to 1).
export function adaptaTrabalhador(bibliotecas, aoPasso) {
  const { coseBase, layoutBase } = bibliotecas;
  const prototipo = coseBase && coseBase.CoSELayout ? coseBase.CoSELayout.prototype : null;
  if (registra('progressoDoLeiaute', semFuncao(prototipo, ['tick']))) {
    const passo = prototipo.tick;
    prototipo.tick = function tick() {
      const r = passo.call(this);
      if (this.maxIterations > 0) {
        aoPasso(this.totalIterations / this.maxIterations);
      }
      return r;
    };
  }
  const semente = layoutBase && layoutBase.RandomSeed;
  registra('sementeDoLeiaute', semente && typeof semente.seed === 'number' && typeof semente.x === 'number' ? [] : ['layoutBase.RandomSeed']);
  return Object.fromEntries(PATCHES_DO_TRABALHADOR.map((n) => [n, estado[n]]));
}

// Starts again the sequence of random numbers that layout-base keeps of
// its own (`RandomSeed`), beside Math.random, which fcose draws from.
export function reiniciaSementeDoLeiaute(bibliotecas) {
  if (estado.sementeDoLeiaute === true) {
    bibliotecas.layoutBase.RandomSeed.seed = 1;
    bibliotecas.layoutBase.RandomSeed.x = 0;
  }
}
