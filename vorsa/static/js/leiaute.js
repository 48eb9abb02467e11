// Where the items of the graph go: the first drawing, the new items of a
// later answer, and the rearrangement that the user asks for.
import { estado } from './comum.js';

// Force-directed placement that keeps labels apart; locked nodes stay.
function leiauteCose(aleatorio) {
  return {
    name: 'cose', animate: false, randomize: aleatorio, fit: false, nodeDimensionsIncludeLabels: true,
    nodeRepulsion: () => 12000, nodeOverlap: 20, idealEdgeLength: () => 60, edgeElasticity: () => 100,
    gravity: 1, numIter: 2000, componentSpacing: 60,
  };
}

// Rings around the start items, one ring per step away from them.
function leiauteAneis(nos) {
  const distancia = new Map();
  let fila = nos.filter((n) => n.data('no').camada === 0);
  if (fila.length === 0) {
    fila = nos.sort((a, b) => b.degree() - a.degree()).slice(0, 1);
  }
  fila.forEach((n) => distancia.set(n.id(), 0));
  for (let i = 0; i < fila.length; i += 1) {
    const d = distancia.get(fila[i].id());
    fila[i].neighborhood('node').forEach((v) => {
      if (!distancia.has(v.id())) {
        distancia.set(v.id(), d + 1);
        fila.push(v);
      }
    });
  }
  const maior = Math.max(0, ...distancia.values()) + 1;
  return {
    name: 'concentric', animate: false, fit: false, avoidOverlap: true, nodeDimensionsIncludeLabels: true,
    minNodeSpacing: 18, spacingFactor: 0.9, levelWidth: () => 1, startAngle: (3 / 2) * Math.PI,
    concentric: (n) => maior - (distancia.has(n.id()) ? distancia.get(n.id()) : maior),
  };
}

export function posicionaNovos(novos, todosComPosicao) {
  const cy = estado.cy;
  if (novos.length === 0 || todosComPosicao) {
    return;
  }
  const antigos = cy.nodes().not(novos);
  if (antigos.length === 0) {
    // Rings read well around one start item; with several, forces keep
    // the links between them short and off the other nodes.
    const iniciais = novos.filter((n) => n.data('no').camada === 0).length;
    let leiaute = { name: 'grid', fit: false };
    if (novos.length > 1) {
      leiaute = iniciais <= 1 ? leiauteAneis(novos) : leiauteCose(true);
    }
    cy.layout(leiaute).run();
    return;
  }
  // Each new node goes on a ring around the first drawn node it links to;
  // the ring opens away from the centre of the drawing.
  const caixa = antigos.boundingBox();
  const centro = { x: (caixa.x1 + caixa.x2) / 2, y: (caixa.y1 + caixa.y2) / 2 };
  const porAncora = new Map();
  const soltos = [];
  const pontes = [];
  novos.forEach((n) => {
    const vizinhos = n.neighborhood('node').intersection(antigos);
    if (vizinhos.length === 0) {
      soltos.push(n);
      return;
    }
    if (vizinhos.length > 1) {
      pontes.push({ n, vizinhos });
      return;
    }
    const id = vizinhos[0].id();
    if (!porAncora.has(id)) {
      porAncora.set(id, []);
    }
    porAncora.get(id).push(n);
  });
  porAncora.forEach((lista, id) => {
    const c = cy.getElementById(id).position();
    const raio = Math.max(120, lista.length * 22);
    const dx = c.x - centro.x;
    const dy = c.y - centro.y;
    const fora = dx === 0 && dy === 0 ? -Math.PI / 2 : Math.atan2(dy, dx);
    const abertura = antigos.length === 1 ? 2 * Math.PI : Math.min(2 * Math.PI, Math.PI * 0.9 + lista.length * 0.25);
    lista.forEach((n, i) => {
      const passo = abertura >= 2 * Math.PI ? abertura / lista.length : abertura / Math.max(1, lista.length - 1);
      const inicio = abertura >= 2 * Math.PI ? fora + passo / 2 : fora - abertura / 2;
      const angulo = lista.length === 1 ? fora : inicio + i * passo;
      n.position({ x: c.x + raio * Math.cos(angulo), y: c.y + raio * Math.sin(angulo) });
    });
  });
  // A new node between several drawn ones goes beside the middle of them,
  // off the line that joins the first two, so that its links do not run
  // through the other nodes.
  const ocupados = antigos.map((a) => a.position());
  porAncora.forEach((lista) => lista.forEach((n) => ocupados.push(n.position())));
  pontes.forEach(({ n, vizinhos }, i) => {
    const ps = vizinhos.map((v) => v.position());
    const meio = { x: ps.reduce((t, p) => t + p.x, 0) / ps.length, y: ps.reduce((t, p) => t + p.y, 0) / ps.length };
    const dx = ps[1].x - ps[0].x;
    const dy = ps[1].y - ps[0].y;
    const comp = Math.hypot(dx, dy) || 1;
    const lado = i % 2 === 0 ? 1 : -1;
    const normal = { x: (-dy / comp) * lado, y: (dx / comp) * lado };
    let pos = meio;
    for (let passo = 1; passo <= 12; passo += 1) {
      pos = { x: meio.x + normal.x * 170 * passo, y: meio.y + normal.y * 170 * passo };
      if (ocupados.every((o) => Math.hypot(o.x - pos.x, o.y - pos.y) > 90)) {
        break;
      }
    }
    n.position(pos);
    ocupados.push(pos);
  });
  soltos.forEach((n, i) => {
    n.position({ x: caixa.x2 + 140 + 110 * (i % 4), y: caixa.y1 + 100 * Math.floor(i / 4) });
  });
}

export function reorganiza() {
  const cy = estado.cy;
  if (cy.nodes().length === 0) {
    return;
  }
  cy.layout(Object.assign(leiauteCose(true), { fit: true, padding: 50 })).run();
}
