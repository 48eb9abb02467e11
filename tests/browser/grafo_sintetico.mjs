// Graph documents shaped like the answers of a layer expansion from one
// company (companies, partners, representatives, shared addresses, phones
// and e-mails; a few hubs with dozens of links, most items with one or
// two, a few links across the tree), of any size, the same for the same
// seed. Used by the layout benchmark and the layout tests.

// Small deterministic generator (mulberry32).
function aleatorio(semente) {
  let a = semente >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const NOMES = ['JOSE', 'MARIA', 'ANA', 'PAULO', 'CARLOS', 'FERNANDA', 'LUCAS', 'JULIANA', 'MARCOS', 'PATRICIA'];
const SOBRENOMES = ['SILVA', 'SANTOS', 'OLIVEIRA', 'SOUZA', 'PEREIRA', 'LIMA', 'CARVALHO', 'RIBEIRO', 'ALMEIDA', 'COSTA'];
const RAMOS = ['COMERCIO DE ALIMENTOS', 'SERVICOS DE ENGENHARIA', 'TRANSPORTES', 'PARTICIPACOES', 'CONSULTORIA',
  'INDUSTRIA METALURGICA', 'TECNOLOGIA DA INFORMACAO', 'CONSTRUTORA', 'DISTRIBUIDORA', 'AGROPECUARIA'];
const QUALIFICACOES = ['Sócio-Administrador', 'Sócio', 'Administrador', 'Diretor', 'Presidente'];

function digitos(r, n) {
  let s = '';
  for (let i = 0; i < n; i += 1) {
    s += String(Math.floor(r() * 10));
  }
  return s;
}

// A document of `total` nodes: node 0 is the start company (layer 0).
export function grafoSintetico(total, semente = 1) {
  const r = aleatorio(semente);
  const escolhe = (lista) => lista[Math.floor(r() * lista.length)];
  const nos = [];
  const ligacoes = [];
  const ids = new Set();
  const novoNo = (tipo) => {
    let no;
    do {
      if (tipo === 'PJ') {
        const nome = escolhe(SOBRENOMES) + ' ' + escolhe(RAMOS) + ' ' + escolhe(['LTDA', 'S.A.', 'EIRELI', 'ME']);
        no = { id: 'PJ_' + digitos(r, 14), descricao: nome, imagem: 'icone-grafo-empresa.png', situacao_ativa: r() > 0.2 };
      } else if (tipo === 'PF') {
        const nome = escolhe(NOMES) + ' ' + escolhe(SOBRENOMES) + ' ' + escolhe(SOBRENOMES);
        no = { id: 'PF_***' + digitos(r, 6) + '**-' + nome, descricao: nome, imagem: 'icone-grafo-masculino.png' };
      } else if (tipo === 'TE') {
        no = { id: 'TE_' + digitos(r, 2) + ' ' + digitos(r, 8), descricao: '', imagem: 'icone-grafo-telefone.png' };
      } else if (tipo === 'EM') {
        no = { id: 'EM_contato' + digitos(r, 3) + '@' + escolhe(SOBRENOMES).toLowerCase() + '.com.br', descricao: '', imagem: 'icone-grafo-email.png' };
      } else {
        no = { id: 'EN_RUA ' + escolhe(SOBRENOMES) + ' ' + digitos(r, 3) + ' SAO PAULO SP', descricao: '', imagem: 'icone-grafo-endereco.png' };
      }
    } while (ids.has(no.id));
    ids.add(no.id);
    Object.assign(no, { camada: nos.length === 0 ? 0 : 1, cor: nos.length === 0 ? 'orange' : '', nota: '' });
    nos.push(no);
    return no;
  };
  const liga = (origem, destino, label) => {
    ligacoes.push({ origem: origem.id, destino: destino.id, label, cor: 'silver', camada: 0, tipoDescricao: '' });
  };
  // The kinds reached from each kind, and the label of the link.
  const filho = (pai) => {
    const tipoPai = pai.id.slice(0, 2);
    const x = r();
    if (tipoPai === 'PJ') {
      if (x < 0.5) {
        return ['PF', (f) => liga(f, pai, escolhe(QUALIFICACOES))];
      }
      if (x < 0.75) {
        return ['PJ', (f) => liga(f, pai, r() < 0.5 ? 'filial' : escolhe(QUALIFICACOES))];
      }
      const tipo = escolhe(['TE', 'EM', 'EN']);
      return [tipo, (f) => liga(pai, f, { TE: 'tel', EM: 'email', EN: 'end' }[tipo])];
    }
    if (tipoPai === 'PF') {
      return x < 0.85 ? ['PJ', (f) => liga(pai, f, escolhe(QUALIFICACOES))] : ['PF', (f) => liga(f, pai, 'rep-sócio-Procurador')];
    }
    return ['PJ', (f) => liga(f, pai, { TE: 'tel', EM: 'email', EN: 'end' }[tipoPai])];
  };
  const fila = [novoNo('PJ')];
  for (let i = 0; i < fila.length && nos.length < total; i += 1) {
    const pai = fila[i];
    const filhos = r() < 0.08 ? 12 + Math.floor(r() * 45) : 1 + Math.floor(r() * 3);
    for (let k = 0; k < filhos && nos.length < total; k += 1) {
      const [tipo, ligaFilho] = filho(pai);
      const f = novoNo(tipo);
      ligaFilho(f);
      fila.push(f);
    }
  }
  // A few links across the tree: partners of two companies, shared phones.
  const extras = Math.round(nos.length * 0.05);
  for (let k = 0; k < extras; k += 1) {
    const a = nos[1 + Math.floor(r() * (nos.length - 1))];
    const b = nos[Math.floor(r() * nos.length)];
    if (a !== b && a.id.startsWith('PF_') && b.id.startsWith('PJ_')) {
      liga(a, b, escolhe(QUALIFICACOES));
    } else if (a !== b && a.id.startsWith('PJ_') && /^(TE|EM|EN)_/.test(b.id)) {
      liga(a, b, { TE: 'tel', EM: 'email', EN: 'end' }[b.id.slice(0, 2)]);
    }
  }
  return { no: nos, ligacao: ligacoes, mensagem: '' };
}

// A document shaped like a real layer expansion from one company whose
// partners are large groups: `hubs` companies each linked to hundreds of
// partners, branches and contacts (`total` nodes in all), every node with
// the position it had in a drawing saved before (each group on rings around
// its company, the groups side by side), as a saved graph or a page that
// merges a drawn answer gets it.
export function expansaoComPosicoes(total, semente = 1, hubs = 4) {
  const base = grafoSintetico(hubs + 1, semente);
  const r = aleatorio(semente + 1);
  const nos = [];
  const ligacoes = [];
  const inicio = Object.assign({}, base.no[0], { posicao: { x: 0, y: -2300 } });
  nos.push(inicio);
  const folhas = total - 1 - hubs;
  for (let h = 0; h < hubs; h += 1) {
    const cx = (h - (hubs - 1) / 2) * 4200;
    const hub = { id: 'PJ_' + String(20000000000000 + h), descricao: 'GRUPO ' + (h + 1) + ' PARTICIPACOES S.A.',
      imagem: 'icone-grafo-empresa.png', situacao_ativa: true, camada: 1, cor: '', nota: '', posicao: { x: cx, y: 0 } };
    nos.push(hub);
    ligacoes.push({ origem: hub.id, destino: inicio.id, label: 'Sócio', cor: 'silver', camada: 0, tipoDescricao: '' });
    const n = Math.floor(folhas / hubs) + (h < folhas % hubs ? 1 : 0);
    // Rings 110 apart, items 230 apart along each.
    let anel = 0;
    let noAnel = 0;
    let cabem = 0;
    for (let k = 0; k < n; k += 1) {
      if (noAnel >= cabem) {
        anel += 1;
        noAnel = 0;
        cabem = Math.floor((2 * Math.PI * (150 + anel * 110)) / 230);
      }
      const raio = 150 + anel * 110;
      const angulo = (2 * Math.PI * noAnel) / cabem + anel * 0.37;
      noAnel += 1;
      const x = r();
      const id = (x < 0.6 ? 'PF_***' : 'PJ_') + String(100000 + h * 5000 + k);
      const folha = x < 0.6
        ? { id: id + '**-SOCIO ' + k, descricao: ['JOSE', 'MARIA', 'ANA'][k % 3] + ' ' + ['SOUZA', 'LIMA', 'COSTA', 'SILVA'][k % 4] + ' ' + k,
          imagem: 'icone-grafo-masculino.png' }
        : { id: id + String(k).padStart(8, '0'), descricao: ['SOUZA', 'LIMA', 'COSTA', 'SILVA'][k % 4] + ' COMERCIO ' + k + ' LTDA',
          imagem: 'icone-grafo-empresa.png', situacao_ativa: r() > 0.2 };
      Object.assign(folha, { camada: 1, cor: '', nota: '', posicao: { x: Math.round(cx + raio * Math.cos(angulo)), y: Math.round(raio * Math.sin(angulo)) } });
      nos.push(folha);
      ligacoes.push(x < 0.6
        ? { origem: folha.id, destino: hub.id, label: 'Sócio', cor: 'silver', camada: 0, tipoDescricao: '' }
        : { origem: folha.id, destino: hub.id, label: 'filial', cor: 'silver', camada: 0, tipoDescricao: '' });
    }
  }
  return { no: nos, ligacao: ligacoes, mensagem: '' };
}

// Gives each node of `doc` a place on a grid of `colunas` columns 220 apart
// and rows `altura` apart, in the document's order, as a saved drawing has
// them. Answers `doc`.
export function naGrade(doc, colunas, altura) {
  doc.no.forEach((x, i) => {
    x.posicao = { x: (i % colunas) * 220, y: Math.floor(i / colunas) * altura };
  });
  return doc;
}

// Runs in the page: selects the item of the most links alone (the first of
// them in the drawing's order), and answers its id and how many links it has.
export function selecionaOMaisLigado() {
  const cy = window.vorsa.grafo();
  let hub = cy.nodes()[0];
  cy.nodes().forEach((n) => {
    if (n.degree() > hub.degree()) {
      hub = n;
    }
  });
  cy.elements().unselect();
  hub.select();
  return { id: hub.id(), ligacoes: hub.degree() };
}

// Runs in the page: counts the pairs of drawn items whose bodies overlap
// and the pairs of item labels that overlap, in model coordinates (the
// pixels of zoom 1), and the items outside the viewport.
export function medidasDoDesenho() {
  const cy = window.vorsa.grafo();
  const pares = (caixas) => {
    caixas.sort((a, b) => a.x1 - b.x1);
    let n = 0;
    for (let i = 0; i < caixas.length; i += 1) {
      const a = caixas[i];
      for (let j = i + 1; j < caixas.length && caixas[j].x1 < a.x2; j += 1) {
        const b = caixas[j];
        if (b.y1 < a.y2 && a.y1 < b.y2) {
          n += 1;
        }
      }
    }
    return n;
  };
  const nos = cy.nodes();
  const corpos = nos.map((n) => {
    const p = n.position();
    const w = n.width() / 2;
    const h = n.height() / 2;
    return { x1: p.x - w, x2: p.x + w, y1: p.y - h, y2: p.y + h };
  });
  const rotulos = nos.filter((n) => n.data('rotulo')).map((n) => {
    const b = n.boundingBox({ includeNodes: false, includeEdges: false, includeLabels: true, includeOverlays: false });
    return { x1: b.x1, x2: b.x2, y1: b.y1, y2: b.y2 };
  }).filter((b) => b.x2 > b.x1);
  const ext = cy.extent();
  const fora = nos.filter((n) => {
    const p = n.position();
    return p.x < ext.x1 || p.x > ext.x2 || p.y < ext.y1 || p.y > ext.y2;
  }).length;
  return { itens: nos.length, itensSobrepostos: pares(corpos), rotulosSobrepostos: pares(rotulos), foraDaTela: fora };
}
