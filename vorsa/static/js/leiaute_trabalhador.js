// Layout worker of the main page: runs the force-directed layout (fcose)
// and the overlap removal away from the page's thread, so that the page
// answers input while a large graph is arranged.
//
// Message in, in typed arrays (they cross without being copied value by
// value): { pedido, modo, ids: [id, ...], caixas: Float64Array of x, y, w,
// h per item, marcas: Uint8Array (1: fixo, 2: fora), niveis: Int32Array,
// arestas: Int32Array of pairs of positions in `ids` (source, target),
// comprimentos: Float64Array, one per pair }, where w and h are the item's
// box with its label and (x, y) its centre, and `nivel` its distance from
// the start items. `modo`: "tudo" arranges every item from scratch;
// "rapido" puts them on rings by `nivel` (graphs too large for the force
// layout); "novos" moves only the items not `fixo`, from where they are,
// the items `fora` (fixed too) only kept clear of;
// "separa" only removes overlaps, moving the items not `fixo`.
// Messages out: { pedido, progresso } (0 to 1) while it runs, then
// { pedido, posicoes: Float64Array of x, y per item, in the order of
// `ids` } or { pedido, erro }.
// Before the first request it reports to the page how the patches of the
// layout libraries went: { adaptador } (adaptador_cytoscape.js).
// Without its patches (the adapter did not load) it lays out all the same,
// as the libraries do by themselves: no progress while the force layout
// runs.
/* global cytoscape, coseBase, layoutBase */
importScripts('../vendor/cytoscape.min.js', '../vendor/layout-base.js', '../vendor/cose-base.js',
  '../vendor/cytoscape-fcose.js');

let pedidoAtual = 0;
let ultimoAviso = 0;

// Progress: the iterations of the force phase against their maximum.
function avisaPasso(fracao) {
  const agora = Date.now();
  if (agora - ultimoAviso > 100) {
    ultimoAviso = agora;
    postMessage({ pedido: pedidoAtual, progresso: Math.min(0.95, 0.1 + 0.85 * fracao) });
  }
}

// The adapter is an ES module, which a classic worker (the layout
// libraries are plain scripts) loads through import(). Without it no patch
// is installed, which the report says ({ naoCarregou: the reason }).
const adaptador = import('./adaptador_cytoscape.js').then((m) => {
  postMessage({ adaptador: m.adaptaTrabalhador({ coseBase, layoutBase }, avisaPasso) });
  return m;
}, (e) => {
  postMessage({ adaptador: { naoCarregou: 'adaptador_cytoscape.js não carregou: ' + String(e && e.message ? e.message : e) } });
  return null;
});

// The largest of `valores` (at least `minimo`), by a loop: spreading a list
// of a few hundred thousand items into Math.max overflows the stack.
function maior(valores, minimo) {
  let m = minimo;
  for (const v of valores) {
    if (v > m) {
      m = v;
    }
  }
  return m;
}

// The layouts draw from a generator seeded by what they are given (the
// ids, in order, and the mode), not from Math.random: the same items give
// the same drawing (fcose draws from Math.random; with the adapter, the
// layout library's own sequence starts again too).
function semeia(m, modo, nos) {
  let h = 2166136261;
  const mistura = (s) => {
    for (let i = 0; i < s.length; i += 1) {
      h = Math.imul(h ^ s.charCodeAt(i), 16777619);
    }
  };
  mistura(modo);
  nos.forEach((n) => mistura('\u0001' + n.id));
  let a = h >>> 0;
  Math.random = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  if (m) {
    m.reiniciaSementeDoLeiaute({ layoutBase });
  }
}

// Pushes overlapping boxes apart (a gap of `folga` between them), the
// movable ones only, along the axis of the smaller overlap, for a few
// rounds; boxes are found through a grid of cells as large as the largest
// box. Answers the boxes that still overlap another; with 0 rounds it
// only finds them.
function empurra(caixas, folga, voltas) {
  const celula = maior(caixas.map((c) => Math.max(c.w, c.h)), 0) + folga;
  let sobrando = new Set();
  for (let volta = 0; volta <= voltas; volta += 1) {
    const move = volta < voltas;
    const grade = new Map();
    caixas.forEach((c, i) => {
      const k = Math.floor(c.x / celula) * 65536 + Math.floor(c.y / celula);
      if (!grade.has(k)) {
        grade.set(k, []);
      }
      grade.get(k).push(i);
    });
    sobrando = new Set();
    caixas.forEach((a, i) => {
      const cx = Math.floor(a.x / celula);
      const cy = Math.floor(a.y / celula);
      for (let dx = -1; dx <= 1; dx += 1) {
        for (let dy = -1; dy <= 1; dy += 1) {
          const vizinhos = grade.get((cx + dx) * 65536 + cy + dy);
          if (!vizinhos) {
            continue;
          }
          for (const j of vizinhos) {
            if (j <= i) {
              continue;
            }
            const b = caixas[j];
            const sx = (a.w + b.w) / 2 + folga - Math.abs(a.x - b.x);
            const sy = (a.h + b.h) / 2 + folga - Math.abs(a.y - b.y);
            if (sx <= 0 || sy <= 0 || (a.fixo && b.fixo)) {
              continue;
            }
            sobrando.add(a.fixo ? j : i);
            if (!move) {
              continue;
            }
            const pa = a.fixo ? 0 : (b.fixo ? 1 : 0.5);
            const pb = b.fixo ? 0 : (a.fixo ? 1 : 0.5);
            if (sx < sy) {
              const lado = a.x < b.x || (a.x === b.x && i < j) ? -1 : 1;
              a.x += lado * sx * pa;
              b.x -= lado * sx * pb;
            } else {
              const lado = a.y < b.y || (a.y === b.y && i < j) ? -1 : 1;
              a.y += lado * sy * pa;
              b.y -= lado * sy * pb;
            }
          }
        }
      }
    });
    if (sobrando.size === 0) {
      break;
    }
  }
  return sobrando;
}

// Removes every overlap between movable boxes and the others: a few rounds
// of pushing, then each box that still overlaps takes the free place
// nearest to where it is, on a grid of small cells where the boxes already
// placed (the fixed ones first) are marked.
function separa(caixas, folga) {
  if (caixas.length < 2) {
    return;
  }
  empurra(caixas, folga, 30);
  const restantes = empurra(caixas, folga, 0);
  if (restantes.size === 0) {
    return;
  }
  const lado = 24;
  const ocupado = new Set();
  const chave = (i, j) => i * 1048576 + j;
  const extensao = (c) => ({
    i0: Math.floor((c.x - c.w / 2 - folga / 2) / lado), j0: Math.floor((c.y - c.h / 2 - folga / 2) / lado),
    a: Math.ceil((c.w + folga) / lado) + 1, b: Math.ceil((c.h + folga) / lado) + 1,
  });
  const marca = (e) => {
    for (let i = e.i0; i < e.i0 + e.a; i += 1) {
      for (let j = e.j0; j < e.j0 + e.b; j += 1) {
        ocupado.add(chave(i, j));
      }
    }
  };
  const livre = (i0, j0, a, b) => {
    for (let i = i0; i < i0 + a; i += 1) {
      for (let j = j0; j < j0 + b; j += 1) {
        if (ocupado.has(chave(i, j))) {
          return false;
        }
      }
    }
    return true;
  };
  const ordem = caixas.map((c, i) => i).filter((i) => !restantes.has(i) || caixas[i].fixo);
  ordem.forEach((i) => marca(extensao(caixas[i])));
  // Boxes to place, the ones nearest the centre of the drawing first.
  const mx = caixas.reduce((t, c) => t + c.x, 0) / caixas.length;
  const my = caixas.reduce((t, c) => t + c.y, 0) / caixas.length;
  const aColocar = Array.from(restantes).filter((i) => !caixas[i].fixo)
    .sort((p, q) => Math.hypot(caixas[p].x - mx, caixas[p].y - my) - Math.hypot(caixas[q].x - mx, caixas[q].y - my));
  aColocar.forEach((i) => {
    const c = caixas[i];
    const e = extensao(c);
    for (let r = 0; r < 4096; r += 1) {
      let melhor = null;
      for (let di = -r; di <= r; di += 1) {
        for (let dj = -r; dj <= r; dj += 1) {
          if (Math.max(Math.abs(di), Math.abs(dj)) !== r) {
            if (dj === -r + 1 && Math.abs(di) !== r) {
              dj = r - 1;
            }
            continue;
          }
          const d = di * di + dj * dj;
          if ((melhor === null || d < melhor.d) && livre(e.i0 + di, e.j0 + dj, e.a, e.b)) {
            melhor = { di, dj, d };
          }
        }
      }
      if (melhor) {
        c.x += melhor.di * lado;
        c.y += melhor.dj * lado;
        marca({ i0: e.i0 + melhor.di, j0: e.j0 + melhor.dj, a: e.a, b: e.b });
        return;
      }
    }
  });
}

// New items that no link ties to an item that stays (the page and results of
// a web search) are laid out among themselves, wherever the layout leaves
// them: each such group goes as a block beside the drawing, to the right of
// the items that stay, the groups one under the other. Over the request's
// items once, with a union of linked items.
const FOLGA_AO_LADO = 80;
function poeAoLado(todos, arestas) {
  const indice = new Map(todos.map((n, i) => [n.id, i]));
  const pai = todos.map((n, i) => i);
  const raiz = (i) => {
    let r = i;
    while (pai[r] !== r) {
      r = pai[r];
    }
    while (pai[i] !== r) {
      const proximo = pai[i];
      pai[i] = r;
      i = proximo;
    }
    return r;
  };
  arestas.forEach((a) => {
    const s = indice.get(a.s);
    const t = indice.get(a.t);
    if (s !== undefined && t !== undefined) {
      pai[raiz(s)] = raiz(t);
    }
  });
  const ficam = (n) => n.fixo || n.fora;
  const presos = new Set();
  todos.forEach((n, i) => {
    if (n.fixo) {
      presos.add(raiz(i));
    }
  });
  const caixa = (b, n) => {
    const x1 = n.x - n.w / 2;
    const y1 = n.y - n.h / 2;
    if (!b) {
      return { x1, y1, x2: x1 + n.w, y2: y1 + n.h };
    }
    b.x1 = Math.min(b.x1, x1);
    b.y1 = Math.min(b.y1, y1);
    b.x2 = Math.max(b.x2, x1 + n.w);
    b.y2 = Math.max(b.y2, y1 + n.h);
    return b;
  };
  let desenho = null;
  const grupos = new Map();
  todos.forEach((n, i) => {
    if (ficam(n)) {
      desenho = caixa(desenho, n);
      return;
    }
    const r = raiz(i);
    if (!presos.has(r)) {
      if (!grupos.has(r)) {
        grupos.set(r, { nos: [], caixa: null });
      }
      const g = grupos.get(r);
      g.nos.push(n);
      g.caixa = caixa(g.caixa, n);
    }
  });
  if (!desenho) {
    return;
  }
  let y = desenho.y1;
  grupos.forEach((g) => {
    const dx = desenho.x2 + FOLGA_AO_LADO - g.caixa.x1;
    const dy = y - g.caixa.y1;
    g.nos.forEach((n) => {
      n.x += dx;
      n.y += dy;
    });
    y += g.caixa.y2 - g.caixa.y1 + FOLGA_AO_LADO;
  });
}

function organiza(m, { modo, nos: todos, arestas }) {
  const nos = todos.filter((n) => !n.fora);
  semeia(m, modo, todos);
  if (modo !== 'separa' && nos.length > 1) {
    const cy = cytoscape({
      headless: true,
      styleEnabled: true,
      style: [{ selector: 'node', style: { width: 'data(w)', height: 'data(h)', shape: 'rectangle' } }],
      elements: nos.map((n) => ({ group: 'nodes', data: { id: n.id, w: n.w, h: n.h, nivel: n.nivel || 0 }, position: { x: n.x, y: n.y } }))
        .concat(arestas.map((a, i) => ({ group: 'edges', data: { id: 'a' + i, source: a.s, target: a.t, comprimento: a.comprimento } }))),
    });
    const fixos = nos.filter((n) => n.fixo).map((n) => ({ nodeId: n.id, position: { x: n.x, y: n.y } }));
    const maiorNivel = maior(nos.map((n) => n.nivel || 0), 0);
    const opcoes = modo === 'rapido' ? {
      name: 'concentric', animate: false, fit: false, avoidOverlap: true, nodeDimensionsIncludeLabels: false,
      minNodeSpacing: 8, levelWidth: () => 1, startAngle: (3 / 2) * Math.PI,
      concentric: (n) => maiorNivel - n.data('nivel'),
    } : {
      name: 'fcose', animate: false, fit: false, randomize: modo !== 'novos',
      quality: 'default', packComponents: false, nodeDimensionsIncludeLabels: false,
      nodeSeparation: 120, nodeRepulsion: () => 12000, idealEdgeLength: (e) => e.data('comprimento'),
      edgeElasticity: () => 0.45, gravity: 0.25, gravityRange: 3.8, numIter: 2500, tile: true,
      initialEnergyOnIncremental: 0.3,
    };
    if (modo === 'novos' && fixos.length > 0) {
      opcoes.fixedNodeConstraint = fixos;
    }
    cy.layout(opcoes).run();
    nos.forEach((n) => {
      const p = cy.getElementById(n.id).position();
      if (!n.fixo || modo !== 'novos') {
        n.x = p.x;
        n.y = p.y;
      }
    });
    cy.destroy();
  }
  if (modo === 'novos') {
    poeAoLado(todos, arestas);
  }
  const caixas = todos.map((n) => ({ id: n.id, x: n.x, y: n.y, w: n.w, h: n.h, fixo: modo !== 'tudo' && modo !== 'rapido' && n.fixo }));
  separa(caixas, 8);
  const posicoes = new Float64Array(2 * caixas.length);
  caixas.forEach((c, i) => {
    posicoes[2 * i] = c.x;
    posicoes[2 * i + 1] = c.y;
  });
  return posicoes;
}

// The request's items and links as objects.
function desempacota(m) {
  const nos = m.ids.map((id, i) => ({
    id, x: m.caixas[4 * i], y: m.caixas[4 * i + 1], w: m.caixas[4 * i + 2], h: m.caixas[4 * i + 3],
    fixo: (m.marcas[i] & 1) !== 0, fora: (m.marcas[i] & 2) !== 0, nivel: m.niveis[i],
  }));
  const arestas = [];
  for (let k = 0; k < m.comprimentos.length; k += 1) {
    arestas.push({ s: m.ids[m.arestas[2 * k]], t: m.ids[m.arestas[2 * k + 1]], comprimento: m.comprimentos[k] });
  }
  return { modo: m.modo, nos, arestas };
}

onmessage = async (ev) => {
  const m = await adaptador;
  pedidoAtual = ev.data.pedido;
  try {
    const posicoes = organiza(m, desempacota(ev.data));
    postMessage({ pedido: pedidoAtual, posicoes }, [posicoes.buffer]);
  } catch (e) {
    postMessage({ pedido: pedidoAtual, erro: String(e && e.message ? e.message : e) });
  }
};
