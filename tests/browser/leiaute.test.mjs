// Where the items go: a drawing without overlapping items or labels, new
// items placed without moving the ones drawn, the same drawing for the same
// graph, a path drawn from left to right with its link labels clear of the
// items, nothing left off screen by a zoom floor, labels shown only when
// readable, found items marked at any zoom, a coarser view of a graph seen
// from far and the pointer's answers there, a layout worker that takes the
// largest graphs, every patch of cytoscape and of the layout libraries
// installed, the drawing order kept as cytoscape's own, undo, and a
// rearrangement that can be stopped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ambiente, abrePagina, posicaoNaTela, documento, esperaOperacao, esperaQue, fotografa, exigeRota, incorporaEEspera, insere,
} from './servidor.mjs';
import { grafoSintetico, medidasDoDesenho, naGrade } from './grafo_sintetico.mjs';

const amb = ambiente();

// The links whose label lies under the label of an item, at the labels' own
// size (the selected items' labels are drawn larger when zoomed out).
const rotulosDeLigacaoCobertos = async (p) => {
  await p.evaluate(() => {
    window.vorsa.grafo().elements().unselect();
  });
  await p.evaluate(() => window.vorsa.posicionado());
  return p.evaluate(() => {
    const cy = window.vorsa.grafo();
    const so = { includeNodes: false, includeEdges: false, includeLabels: true, includeOverlays: false, includeUnderlays: false };
    const cruza = (a, b) => a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
    const rotulos = cy.nodes().map((n) => n.boundingBox(so)).filter((b) => b.w > 0);
    return cy.edges().filter((e) => e.data('rotulo')).filter((e) => rotulos.some((b) => cruza(e.boundingBox(so), b)))
      .map((e) => e.data('rotulo'));
  });
};

// The last fifth of a synthetic expansion, as a later answer.
function emDuasVezes(doc) {
  const corte = Math.round(doc.no.length * 0.8);
  const antes = { no: doc.no.slice(0, corte), ligacao: [], mensagem: '' };
  const dentro = new Set(antes.no.map((n) => n.id));
  antes.ligacao = doc.ligacao.filter((l) => dentro.has(l.origem) && dentro.has(l.destino));
  return antes;
}

test('um gráfico desenhado e depois crescido não tem itens nem rótulos sobrepostos', async () => {
  for (const n of [12, 90]) {
    const doc = grafoSintetico(n, 7);
    const p = await abrePagina(amb.nav.contexto, amb.srv.base);
    await incorporaEEspera(p, emDuasVezes(doc));
    let m = await p.evaluate(medidasDoDesenho);
    assert.deepEqual([m.itensSobrepostos, m.rotulosSobrepostos], [0, 0], n + ' itens, primeiro desenho');
    const antes = Object.fromEntries((await documento(p)).no.map((x) => [x.id, x.posicao]));
    await incorporaEEspera(p, doc);
    m = await p.evaluate(medidasDoDesenho);
    assert.equal(m.itens, n);
    assert.deepEqual([m.itensSobrepostos, m.rotulosSobrepostos], [0, 0], n + ' itens, depois da última camada');
    for (const x of (await documento(p)).no) {
      if (antes[x.id]) {
        assert.deepEqual(x.posicao, antes[x.id], x.id + ' não se moveu');
      }
    }
    // New items start beside the item they were reached from.
    const perto = await p.evaluate((novos) => {
      const cy = window.vorsa.grafo();
      const caixa = cy.nodes().boundingBox();
      const diagonal = Math.hypot(caixa.w, caixa.h);
      return novos.every((id) => {
        const v = cy.getElementById(id);
        const vizinhos = v.neighborhood('node');
        return vizinhos.length === 0 || vizinhos.some((u) => Math.hypot(u.position('x') - v.position('x'), u.position('y') - v.position('y')) < diagonal / 2);
      });
    }, doc.no.slice(Math.round(n * 0.8)).map((x) => x.id));
    assert.equal(perto, true, n + ': novos itens perto de um vizinho');
    await p.evaluate(() => {
      window.vorsa.grafo().fit(undefined, 50);
    });
    assert.equal((await p.evaluate(medidasDoDesenho)).foraDaTela, 0, n + ': nada fora da tela ao ajustar');
    if (n === 90) {
      await fotografa(p, 'leiaute_90');
    }
    assert.deepEqual(p.errosDaPagina, []);
    await p.close();
  }
});

test('o mesmo gráfico dá o mesmo desenho', async () => {
  const doc = grafoSintetico(60, 11);
  const posicoes = [];
  for (let vez = 0; vez < 2; vez += 1) {
    const p = await abrePagina(amb.nav.contexto, amb.srv.base);
    await incorporaEEspera(p, doc);
    posicoes.push((await documento(p)).no.map((x) => [x.id, x.posicao]));
    await p.close();
  }
  assert.deepEqual(posicoes[1], posicoes[0]);
});

test('o trabalhador do leiaute aceita 200 mil itens', async () => {
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  const r = await p.evaluate(() => new Promise((resolve) => {
    const modulo = document.querySelector('script[src$="vorsa.js"]').src;
    const w = new Worker(new URL('./js/leiaute_trabalhador.js', modulo));
    // Apart on a grid: nothing to separate, only to check.
    const n = 200000;
    const caixas = new Float64Array(4 * n);
    for (let i = 0; i < n; i += 1) {
      caixas.set([(i % 500) * 100, Math.floor(i / 500) * 100, 40, 40], 4 * i);
    }
    w.onmessage = (ev) => {
      // The first message reports the worker's patches.
      if (ev.data.progresso === undefined && !ev.data.adaptador) {
        w.terminate();
        const p = ev.data.posicoes;
        resolve({ erro: ev.data.erro, posicoes: p ? p.length / 2 : 0, ultimo: p ? [p[p.length - 2], p[p.length - 1]] : null });
      }
    };
    w.postMessage({
      pedido: 1, modo: 'separa', ids: Array.from({ length: n }, (_, i) => 'PE_' + i), caixas, marcas: new Uint8Array(n),
      niveis: new Int32Array(n), arestas: new Int32Array(0), comprimentos: new Float64Array(0),
    });
  }));
  assert.deepEqual(r, { erro: undefined, posicoes: 200000, ultimo: [49900, 39900] });
  await p.close();
});

test('todo remendo do cytoscape e das bibliotecas do leiaute está instalado', async () => {
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  // The worker reports its patches when it starts: a layout starts it.
  await incorporaEEspera(p, grafoSintetico(12, 5));
  const r = await p.evaluate(() => {
    const rend = window.vorsa.grafo().renderer();
    const prototipo = Object.getPrototypeOf(rend);
    const trocados = ['getCachedZSortedEles', 'invalidateCachedZSortedEles', 'notify', 'drawLayeredElements',
      'drawCachedNodes', 'findNearestElements'];
    return { flag: window.vorsaPatches, deCytoscape: trocados.filter((n) => rend[n] === prototipo[n]) };
  });
  assert.deepEqual(r.flag, {
    ordemDeDesenho: true, desenhoDeLonge: true, ponteiroDeLonge: true, ligacoesOcultasAoMover: true,
    quadrosSemLigacoes: true, estilosPendentes: true, itemSobPonteiro: true, progressoDoLeiaute: true,
    sementeDoLeiaute: true,
  });
  assert.deepEqual(r.deCytoscape, [], 'membros do renderizador ainda do cytoscape');
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('sem os seus remendos o trabalhador do leiaute ainda organiza, e diz isso uma vez no console', async () => {
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  // The page loaded the adapter already; the worker, started by the first
  // layout, cannot.
  await p.route('**/js/adaptador_cytoscape.js', (r) => r.abort());
  const doc = grafoSintetico(40, 5);
  await incorporaEEspera(p, doc);
  // The items leave the grid they were added on (a failed layout leaves
  // them there), clear of one another.
  const naGradeDeInicio = await p.evaluate(() => {
    const nos = window.vorsa.grafo().nodes();
    const colunas = Math.ceil(Math.sqrt(nos.length * 2));
    return nos.filter((n, i) => n.position('x') === (i % colunas) * 200 && n.position('y') === Math.floor(i / colunas) * 90).length;
  });
  assert.ok(naGradeDeInicio < 40, naGradeDeInicio + ' itens ainda na grade de início');
  const m = await p.evaluate(medidasDoDesenho);
  assert.equal(m.itens, 40);
  assert.deepEqual([m.itensSobrepostos, m.rotulosSobrepostos], [0, 0], 'organizado');
  // Another layout, by a worker made again after a stop, says nothing more.
  await p.evaluate(() => window.vorsa.retemLeiaute());
  await p.keyboard.press('r');
  await p.waitForSelector('#leiaute[data-pedido]', { state: 'attached' });
  await p.keyboard.press('Escape');
  await p.evaluate(() => window.vorsa.soltaLeiaute());
  await p.keyboard.press('r');
  await p.evaluate(() => window.vorsa.posicionado());
  assert.deepEqual([(await p.evaluate(medidasDoDesenho)).itensSobrepostos], [0], 'organizado de novo');
  const linhas = p.errosNoConsole.filter((t) => t.startsWith('vorsa: adaptador'));
  assert.equal(linhas.length, 1, linhas.join('\n'));
  assert.match(linhas[0], /^vorsa: adaptador: o trabalhador do leiaute organiza sem os seus remendos \(adaptador_cytoscape\.js não carregou: /);
  const flag = await p.evaluate(() => window.vorsaPatches);
  assert.match(String(flag.progressoDoLeiaute), /^ausente: adaptador_cytoscape\.js não carregou/);
  assert.equal(flag.ordemDeDesenho, true, 'os remendos da página ficam');
  await p.close();
});

test('a ordem de desenho segue a do cytoscape ao acrescentar, remover, esconder, selecionar e erguer itens', async () => {
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  await incorporaEEspera(p, grafoSintetico(120, 3));
  const r = await p.evaluate(() => {
    const cy = window.vorsa.grafo();
    const rend = cy.renderer();
    // Cytoscape's own sort of every element, as its renderer would make it.
    const propria = Object.getPrototypeOf(rend).getCachedZSortedEles;
    // The order compared is the page's own (its groups), not the sort that
    // it is compared with.
    const daPagina = window.vorsaPatches.ordemDeDesenho === true && rend.getCachedZSortedEles !== propria &&
      rend.invalidateCachedZSortedEles !== Object.getPrototypeOf(rend).invalidateCachedZSortedEles;
    const esperada = () => propria.call({ cy, updateCachedGrabbedEles() {}, cachedZSortedEles: null }, true).map((e) => e.id());
    let semente = 12345;
    const sorteio = () => {
      semente = (semente * 1103515245 + 12345) & 0x7fffffff;
      return semente / 0x7fffffff;
    };
    const qualquer = (lista) => lista[Math.floor(sorteio() * lista.length)];
    let novos = 0;
    const operacoes = [
      () => {
        const id = 'X' + (novos += 1);
        const vizinho = qualquer(cy.nodes());
        cy.add([{ group: 'nodes', data: { id, rotulo: id } }]
          .concat(vizinho ? [{ group: 'edges', data: { id: 'L' + id, source: id, target: vizinho.id() } }] : []));
      },
      () => sorteio() < 0.25 && qualquer(cy.elements()).remove(),
      () => qualquer(cy.elements()).style('z-index', Math.floor(sorteio() * 3) * 10),
      () => qualquer(cy.elements()).removeStyle('z-index'),
      () => qualquer(cy.elements()).toggleClass('espera'),
      () => {
        const e = qualquer(cy.elements());
        return e.selected() ? e.unselect() : e.select();
      },
      () => qualquer(cy.elements()).style('z-index-compare', sorteio() < 0.5 ? 'manual' : 'auto'),
      () => qualquer(cy.elements()).style('z-compound-depth', qualquer(['bottom', 'top', 'auto', 'orphan'])),
    ];
    const diferentes = [];
    for (let passo = 0; passo < 2000; passo += 1) {
      const op = qualquer(operacoes);
      if (sorteio() < 0.3) {
        cy.batch(() => {
          op();
          qualquer(operacoes)();
        });
      } else {
        op();
      }
      if (sorteio() < 0.5 && rend.getCachedZSortedEles().map((e) => e.id()).join() !== esperada().join()) {
        diferentes.push(passo);
      }
    }
    return { daPagina, diferentes, elementos: cy.elements().length };
  });
  assert.equal(r.daPagina, true, 'a ordem é a da página, não a do cytoscape');
  assert.deepEqual(r.diferentes, []);
  assert.ok(r.elementos > 400, r.elementos + ' elementos');
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('Ctrl+Z devolve o desenho de antes de uma resposta e de uma remoção, lugares e seleção inclusive', async () => {
  const doc = grafoSintetico(400, 9);
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  await incorporaEEspera(p, emDuasVezes(doc));
  // The drawing as a set of items with their places, links, selection and
  // classes, and whether anything is hidden.
  const estadoDoDesenho = () => p.evaluate(() => {
    const cy = window.vorsa.grafo();
    return {
      itens: cy.nodes().map((n) => [n.id(), Math.round(n.position('x')), Math.round(n.position('y')), n.selected(), n.classes().sort().join(' ')]).sort(),
      ligacoes: cy.edges().map((e) => [e.data('source'), e.data('target'), e.data('rotulo')].join(' ')).sort(),
      ocultos: cy.elements('.espera').length,
    };
  });
  await p.evaluate((id) => {
    window.vorsa.grafo().getElementById(id).select();
  }, doc.no[3].id);
  const antes = await estadoDoDesenho();
  // A later answer of a fifth more items and links (more than are added at
  // once), undone.
  await incorporaEEspera(p, doc);
  assert.notDeepEqual((await estadoDoDesenho()).itens.length, antes.itens.length);
  await p.focus('#grafo');
  await p.keyboard.press('Control+z');
  await p.waitForFunction(() => document.getElementById('status').textContent === 'Desfeito.');
  await p.evaluate(() => window.vorsa.posicionado());
  assert.deepEqual(await estadoDoDesenho(), antes);
  // A removal, undone.
  await p.evaluate((id) => {
    const cy = window.vorsa.grafo();
    cy.elements().unselect();
    cy.getElementById(id).select();
  }, doc.no[5].id);
  const antesDaRemocao = await estadoDoDesenho();
  await p.keyboard.press('Delete');
  assert.equal((await estadoDoDesenho()).itens.length, antes.itens.length - 1);
  await p.keyboard.press('Control+z');
  await p.waitForFunction(() => document.getElementById('status').textContent === 'Desfeito.');
  await p.evaluate(() => window.vorsa.posicionado());
  assert.deepEqual(await estadoDoDesenho(), antesDaRemocao);
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('os itens achados pela busca rápida aparecem marcados com o gráfico inteiro na tela', async () => {
  const doc = grafoSintetico(90, 7);
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  await incorporaEEspera(p, doc);
  const procurado = doc.no.find((x) => x.id.startsWith('PF_')).descricao;
  const esperados = doc.no.filter((x) => (x.descricao + ' ' + x.id).includes(procurado)).map((x) => x.id).sort();
  await p.fill('#tBuscaRapida', procurado);
  await p.waitForFunction((n) => document.getElementById('status').textContent === n, esperados.length + (esperados.length === 1 ? ' item localizado.' : ' itens localizados.'));
  assert.deepEqual(await p.evaluate(() => window.vorsa.grafo().nodes(':selected').map((n) => n.id()).sort()), esperados);
  await p.evaluate(() => window.vorsa.posicionado());
  await p.focus('#grafo');
  await p.keyboard.press('f');
  // Seen whole, each found item has a halo at least 8 pixels wide on screen.
  const zoom = await p.evaluate(() => window.vorsa.grafo().zoom());
  assert.ok(zoom < 0.6, 'o gráfico inteiro: zoom ' + zoom);
  await p.waitForFunction(() => {
    const cy = window.vorsa.grafo();
    return cy.nodes(':selected').every((n) => n.numericStyle('underlay-opacity') > 0 && n.numericStyle('underlay-padding') * cy.zoom() >= 8);
  });
  await fotografa(p, 'busca_rapida_inteiro');
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('reorganizar também separa tudo, e Esc para a organização deixando os itens onde estavam', async () => {
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  await incorporaEEspera(p, grafoSintetico(120, 3));
  await p.keyboard.press('r');
  await p.evaluate(() => window.vorsa.posicionado());
  const m = await p.evaluate(medidasDoDesenho);
  assert.deepEqual([m.itensSobrepostos, m.rotulosSobrepostos, m.foraDaTela], [0, 0, 0]);
  await p.close();
  // Stopped while the worker arranges the items: the page holds the
  // worker's answer until the test lets it go, so the layout is still at
  // work when the key comes, however fast the machine. Drawn where the
  // document says, with no layout of its own.
  const grande = naGrade(grafoSintetico(400, 3), 30, 110);
  const q = await abrePagina(amb.nav.contexto, amb.srv.base);
  await incorporaEEspera(q, grande);
  const antes = (await documento(q)).no.map((x) => x.posicao);
  await q.evaluate(() => window.vorsa.retemLeiaute());
  await q.keyboard.press('r');
  await q.waitForSelector('#leiaute[data-pedido]', { state: 'attached' });
  await q.keyboard.press('Escape');
  // The answer held, once let go, comes too late to move anything.
  await q.evaluate(() => window.vorsa.soltaLeiaute());
  await q.evaluate(() => window.vorsa.posicionado());
  assert.deepEqual((await documento(q)).no.map((x) => x.posicao), antes);
  assert.equal(await q.textContent('#status'), 'Organização interrompida: os itens ficaram onde estavam.');
  await q.close();
});

test('rótulos pequenos demais somem; o item selecionado mostra o seu em tamanho legível', async () => {
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  await incorporaEEspera(p, grafoSintetico(12, 5));
  // At a zoom, once the labels followed it.
  const tamanhos = async (zoom) => {
    await p.evaluate((z) => {
      const cy = window.vorsa.grafo();
      cy.zoom(z);
      cy.elements().unselect();
      cy.nodes()[0].select();
    }, zoom);
    await p.evaluate(() => window.vorsa.posicionado());
    return p.evaluate((z) => {
      const [a, b] = window.vorsa.grafo().nodes();
      return {
        selecionado: a.numericStyle('font-size') * z,
        outro: b.numericStyle('font-size') * z,
        minimo: b.numericStyle('min-zoomed-font-size'),
      };
    }, zoom);
  };
  const longe = await tamanhos(0.25);
  assert.ok(longe.outro < longe.minimo, 'o rótulo de um item comum não é desenhado');
  assert.ok(longe.selecionado >= longe.minimo, 'o selecionado é legível: ' + longe.selecionado);
  const perto = await tamanhos(1);
  assert.ok(perto.outro >= perto.minimo, 'de perto todos os rótulos aparecem');
  assert.equal(perto.selecionado, perto.outro);
  await p.close();
});

test('visto de longe o gráfico é desenhado em pontos, de perto com ícones; o selecionado sempre com halo', async () => {
  const doc = grafoSintetico(120, 5);
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  await incorporaEEspera(p, doc);
  const selecionado = doc.no[1].id;
  const comum = doc.no.find((x, i) => i > 1 && x.id.startsWith('PF_')).id;
  await p.evaluate((id) => {
    window.vorsa.grafo().getElementById(id).select();
  }, selecionado);
  // At a zoom, once the page has followed it: the colour at the centre of an
  // item in a picture of the view drawn now, as a frame draws it (the
  // drawing's own canvases show it once a frame is drawn), how many of four
  // points 8 px around the selected item are blue (its halo), and the item's
  // box with its label, which the layout reads and which must not change
  // with the view.
  const vista = async (zoom) => {
    await p.evaluate((z) => {
      const cy = window.vorsa.grafo();
      cy.zoom({ level: z, renderedPosition: { x: cy.width() / 2, y: cy.height() / 2 } });
    }, zoom);
    await p.evaluate(() => window.vorsa.posicionado());
    return p.evaluate((ids) => {
      const cy = window.vorsa.grafo();
      const tela = document.createElement('canvas');
      tela.width = cy.width();
      tela.height = cy.height();
      const contexto = tela.getContext('2d');
      cy.renderTo(contexto, cy.zoom(), cy.pan(), 1);
      const cor = (x, y) => {
        const d = contexto.getImageData(Math.round(x), Math.round(y), 1, 1).data;
        return d[3] > 0 ? [d[0], d[1], d[2]] : [0, 0, 0];
      };
      const n = cy.getElementById(ids.comum);
      const s = cy.getElementById(ids.selecionado).renderedPosition();
      const halo = [[8, 0], [-8, 0], [0, 8], [0, -8]].map(([dx, dy]) => cor(s.x + dx, s.y + dy))
        .filter(([r, g, b]) => b > r + 40 && b > g).length;
      const b = n.boundingBox({ includeLabels: true, includeOverlays: false, includeUnderlays: false });
      return { centro: cor(n.renderedPosition().x, n.renderedPosition().y), halo, caixa: [Math.round(b.w), Math.round(b.h)] };
    }, { comum, selecionado });
  };
  // The dot of a person, seen from far.
  const ponto = [46, 125, 50];
  const caixa = (await vista(1)).caixa;
  // Items of 40 px on screen, 8 px, 11 px (between the two thresholds: the
  // view stays as it was), 14 px, 11 px again, 8 px.
  const casos = [[1, false], [0.2, true], [0.28, true], [0.35, false], [0.28, false], [0.2, true]];
  for (const [zoom, deLonge] of casos) {
    const v = await vista(zoom);
    assert.equal(v.centro.join() === ponto.join(), deLonge, 'zoom ' + zoom + ': ' + v.centro.join());
    assert.ok(v.halo >= 2, 'zoom ' + zoom + ': o selecionado tem halo (' + v.halo + ' de 4)');
    assert.deepEqual(v.caixa, caixa, 'zoom ' + zoom + ': a caixa do item com o rótulo');
  }
  await fotografa(p, 'visto_de_longe');
  // The item under the pointer is drawn whole, with its label.
  const sob = await vista(0.2);
  assert.deepEqual(sob.centro, ponto);
  const pos = await p.evaluate((id) => {
    const r = document.getElementById('grafo').getBoundingClientRect();
    const q = window.vorsa.grafo().getElementById(id).renderedPosition();
    return { x: r.left + q.x, y: r.top + q.y };
  }, comum);
  await p.mouse.move(pos.x, pos.y);
  await p.waitForFunction((id) => window.vorsa.grafo().getElementById(id).hasClass('realce'), comum);
  const sobPonteiro = await vista(0.2);
  assert.notDeepEqual(sobPonteiro.centro, sob.centro, 'o item sob o ponteiro, inteiro');
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('visto de longe o ponteiro acha o item pelo ponto: passar, sair, clicar, menu, arrastar', async () => {
  const doc = grafoSintetico(300, 3);
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  await incorporaEEspera(p, doc);
  // Items of 6 px on screen.
  await p.evaluate(() => {
    const cy = window.vorsa.grafo();
    cy.zoom({ level: 0.15, renderedPosition: { x: cy.width() / 2, y: cy.height() / 2 } });
  });
  await p.evaluate(() => window.vorsa.posicionado());
  // An item shown on screen, clear of its neighbours by a few pixels.
  const alvo = await p.evaluate(() => {
    const cy = window.vorsa.grafo();
    const r = document.getElementById('grafo').getBoundingClientRect();
    const vistos = cy.nodes().filter((n) => {
      const q = n.renderedPosition();
      return q.x > 40 && q.y > 40 && q.x < r.width - 80 && q.y < r.height - 80;
    });
    const livre = vistos.filter((n) => vistos.every((m) => m === n ||
      Math.hypot(m.renderedPosition().x - n.renderedPosition().x, m.renderedPosition().y - n.renderedPosition().y) > 14));
    return livre[0].id();
  });
  const estadoDe = (id) => p.evaluate((x) => {
    const cy = window.vorsa.grafo();
    const n = cy.getElementById(x);
    return {
      realce: n.hasClass('realce'), fonte: n.style('font-size'), selecionados: cy.nodes(':selected').map((m) => m.id()),
      menu: !document.getElementById('menuContexto').hidden, posicao: n.position(),
    };
  }, id);
  const centro = await posicaoNaTela(p, alvo);
  const antes = await estadoDe(alvo);
  const barra = await p.$eval('#barra', (b) => {
    const r = b.getBoundingClientRect();
    return { x: r.left + 5, y: r.top + r.height / 2 };
  });
  // Each gesture, then what must hold of the item once the page has answered.
  const casos = [
    ['passar por cima', async () => p.mouse.move(centro.x + 1, centro.y - 1), (e) => e.realce && e.fonte !== antes.fonte],
    ['sair do gráfico', async () => p.mouse.move(barra.x, barra.y), (e) => !e.realce && e.fonte === antes.fonte],
    ['clicar', async () => p.mouse.click(centro.x, centro.y), (e) => e.selecionados.join() === alvo],
    ['menu do item', async () => {
      await p.mouse.click(centro.x, centro.y, { button: 'right' });
    }, (e) => e.menu && e.selecionados.join() === alvo],
    ['arrastar', async () => {
      await p.keyboard.press('Escape');
      await p.mouse.move(centro.x, centro.y);
      await p.mouse.down();
      await p.mouse.move(centro.x + 30, centro.y, { steps: 5 });
      await p.mouse.move(centro.x + 60, centro.y, { steps: 5 });
      await p.mouse.up();
    }, (e) => Math.abs(e.posicao.x - antes.posicao.x - 60 / 0.15) < 20 && Math.abs(e.posicao.y - antes.posicao.y) < 20],
  ];
  for (const [nome, gesto, vale] of casos) {
    await gesto();
    const e = await esperaQue(async () => {
      await p.evaluate(() => window.vorsa.posicionado());
      return estadoDe(alvo);
    }, vale);
    assert.ok(vale(e), nome + ': ' + JSON.stringify(e));
  }
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('o resultado de caminhos é desenhado da origem para o destino, da esquerda para a direita', async () => {
  await exigeRota(amb.srv.base, 'grafojson/cnpj/0/_', { listaIds: [] });
  const casos = [
    { grupo1: 'PJ_11222333000181', grupo2: 'PJ_44555666000170' },
    { grupo1: 'PJ_44555666000170', grupo2: 'PJ_11222333000181' },
    { grupo1: 'PJ_11222333000181', grupo2: 'PJ_44555666000170', aoLado: true },
  ];
  for (const caso of casos) {
    const p = await abrePagina(amb.nav.contexto, amb.srv.base);
    await insere(p, '11222333000181; 44555666000170', 0);
    const embaixo = await p.evaluate(() => window.vorsa.grafo().nodes()[0].pstyle('text-valign').value === 'bottom');
    if (caso.aoLado === embaixo) {
      // Labels beside the icons (key T), where they reach towards the links.
      await p.focus('#grafo');
      await p.keyboard.press('t');
    }
    // Destination drawn to the left of the origin, to be turned round.
    await p.evaluate(({ a, b }) => {
      const cy = window.vorsa.grafo();
      cy.getElementById(a).position({ x: 600, y: 0 });
      cy.getElementById(b).position({ x: 0, y: 300 });
    }, { a: caso.grupo1, b: caso.grupo2 });
    for (const [id, g] of [[caso.grupo1, 'caminhoGrupo1'], [caso.grupo2, 'caminhoGrupo2']]) {
      await p.evaluate((x) => window.selecionaNoid(x, false), id);
      await p.evaluate((acao) => document.querySelector('#menuContexto [data-acao="' + acao + '"]').click(), g);
    }
    await p.click('#bCaminhos');
    await p.selectOption('#sCriterio', 'caminhos-extra');
    await p.selectOption('#sCamadasCaminhos', '1');
    await esperaOperacao(p, () => p.click('#bCaminhosOk'));
    const x = await p.evaluate((ids) => ids.map((id) => window.vorsa.grafo().getElementById(id).position('x')),
      [caso.grupo1, 'PF_***123456**-JOAO DA SILVA', caso.grupo2]);
    assert.ok(x[0] < x[1] && x[1] < x[2], caso.grupo1 + ': ' + x.join(' < '));
    const m = await p.evaluate(medidasDoDesenho);
    assert.deepEqual([m.itensSobrepostos, m.rotulosSobrepostos], [0, 0]);
    assert.deepEqual(await rotulosDeLigacaoCobertos(p), [], caso.grupo1);
    await fotografa(p, 'caminho_esquerda_direita' + (caso.aoLado ? '_ao_lado' : ''));
    await p.close();
  }
});
