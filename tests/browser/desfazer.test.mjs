// Undo and selection as an analyst uses them: Ctrl+Z undoes the last step
// and only that step (a drag, "Reorganizar", an edit, a link drawn by
// hand, a removal, clearing, an answer, an opened file), one at a time, as
// far back as the page keeps them; work still under way when it comes is
// stopped; the data panel follows; on a graph of 3,000 items it puts back
// what the step changed without taking the rest of the drawing out. A
// click selects an item alone, Shift or Ctrl and a click adds or takes out
// one, a click on the empty drawing clears. Opening a large graph file
// tells how it goes from the first moment until the items are shown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ambiente, abrePagina, posicaoNaTela, fotografa, esperaOperacao, incorporaEEspera, insere } from './servidor.mjs';
import { grafoSintetico, naGrade, selecionaOMaisLigado } from './grafo_sintetico.mjs';

const ACME = 'PJ_11222333000181';
const JOAO = 'PF_***123456**-JOAO DA SILVA';
const MARIA = 'PF_***654321**-MARIA SOUZA';

const amb = ambiente();

// The page, whose layout worker's answers a test holds
// (window.vorsa.retemLeiaute) until it lets them go (soltaLeiaute).
const abre = () => abrePagina(amb.nav.contexto, amb.srv.base);

// The drawing as the user sees it: each item with its exact place, its data,
// classes and selection; each link; how many elements wait hidden.
const retrato = (p) => p.evaluate(() => {
  const cy = window.vorsa.grafo();
  const classes = (e) => e.classes().filter((c) => c !== 'realce').sort().join(' ');
  return {
    itens: cy.nodes().map((n) => [n.id(), n.position('x'), n.position('y'), n.selected(), classes(n), JSON.stringify(n.data('no'))]
      .join(' ')).sort(),
    ligacoes: cy.edges().map((e) => [e.id(), e.data('source'), e.data('target'), e.data('rotulo'), e.selected()].join(' ')).sort(),
    ocultos: cy.elements('.espera').length,
  };
});

const status = (p) => p.textContent('#status');

// Ctrl+Z on the drawing, until the page says it is done and, unless
// `opcoes.comPortao` (the worker's answers held), nothing moves.
async function desfaz(p, opcoes = {}) {
  await p.evaluate(() => {
    document.getElementById('status').textContent = '';
  });
  await p.focus('#grafo');
  await p.keyboard.press('Control+z');
  await p.waitForFunction(() => document.getElementById('status').textContent !== '');
  if (!opcoes.comPortao) {
    await p.evaluate(() => window.vorsa.posicionado());
  }
}

// Items that stand clear of others on screen, away from the edges, to be
// clicked and dragged.
const itensLivres = (p, quantos) => p.evaluate(async (n) => {
  await window.vorsa.posicionado();
  const cy = window.vorsa.grafo();
  const r = document.getElementById('grafo').getBoundingClientRect();
  const pontos = cy.nodes().map((no) => ({ id: no.id(), ...no.renderedPosition() }))
    .filter((a) => a.x > 40 && a.y > 40 && a.x < r.width - 420 && a.y < r.height - 40);
  return pontos.filter((a) => pontos.every((b) => a === b || Math.hypot(a.x - b.x, a.y - b.y) > 30)).slice(0, n).map((a) => a.id);
}, quantos);

async function clica(p, id, tecla) {
  const pos = await posicaoNaTela(p, id);
  if (tecla) {
    await p.keyboard.down(tecla);
  }
  await p.mouse.click(pos.x, pos.y);
  if (tecla) {
    await p.keyboard.up(tecla);
  }
}

async function arrasta(p, id, dx, dy) {
  const pos = await posicaoNaTela(p, id);
  await p.mouse.move(pos.x, pos.y);
  await p.mouse.down();
  for (let k = 1; k <= 6; k += 1) {
    await p.mouse.move(pos.x + (dx * k) / 6, pos.y + (dy * k) / 6);
  }
  await p.mouse.up();
}

async function escolheNoMenu(p, menu, acao) {
  await p.click(menu);
  await p.click(`[data-acao="${acao}"]`);
}

test('Ctrl+Z desfaz o último passo e só ele, um de cada vez, até o gráfico vazio', async () => {
  const doc = grafoSintetico(120, 4);
  const corte = 100;
  const primeiro = { no: doc.no.slice(0, corte), mensagem: '' };
  const dentro = new Set(primeiro.no.map((n) => n.id));
  primeiro.ligacao = doc.ligacao.filter((l) => dentro.has(l.origem) && dentro.has(l.destino));
  const p = await abre();
  const vazio = await retrato(p);
  await incorporaEEspera(p, primeiro);
  const [a, b, c, d] = await itensLivres(p, 4);
  assert.ok(d, 'itens livres na tela');
  // Each step, done as the user does it, after the selection it acts on
  // (a selection is no step of its own); the drawing after each is kept.
  const nada = async () => {};
  const passos = [
    ['um arrasto', nada, () => arrasta(p, a, 90, 40)],
    ['Reorganizar', nada, async () => {
      await p.focus('#grafo');
      await p.keyboard.press('r');
      await p.evaluate(() => window.vorsa.posicionado());
    }],
    ['a edição de um item', () => clica(p, b), async () => {
      await p.keyboard.press('n');
      await p.fill('#tNoDescricao', 'NOME EDITADO');
      await p.fill('#tNoCor', 'red');
      await p.click('#bNoOk');
    }],
    ['uma ligação feita à mão', () => clica(p, c, 'Control'), async () => {
      await p.keyboard.press('l');
      await p.fill('#tDlgTexto', 'feita à mão');
      await p.click('#bTextoOk');
      await p.evaluate(() => window.vorsa.posicionado());
    }],
    ['uma remoção', () => clica(p, d), () => p.keyboard.press('Delete')],
    ['uma resposta posterior', nada, () => incorporaEEspera(p, doc)],
    ['a remoção de tudo', async () => {
      await p.focus('#grafo');
      await p.keyboard.press('Control+a');
    }, () => p.keyboard.press('Delete')],
  ];
  const retratos = [];
  for (const [nome, seleciona, faz] of passos) {
    await seleciona();
    retratos.push(await retrato(p));
    await faz();
    assert.notDeepEqual(await retrato(p), retratos[retratos.length - 1], nome + ' mudou o desenho');
  }
  retratos.push(await retrato(p));
  await fotografa(p, 'desfazer_antes');
  for (let k = passos.length - 1; k >= 0; k -= 1) {
    await desfaz(p);
    assert.equal(await status(p), 'Desfeito.');
    assert.deepEqual(await retrato(p), retratos[k], 'desfeito: ' + passos[k][0]);
    if (k === 3) {
      await fotografa(p, 'desfazer_remocao');
    }
  }
  // The first answer too, and then there is nothing left to undo.
  await desfaz(p);
  assert.deepEqual(await retrato(p), vazio);
  await desfaz(p);
  assert.equal(await status(p), 'Nada a desfazer.');
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('Ctrl+Z desfaz limpar o gráfico, uma inserção e a abertura de um arquivo', async () => {
  const p = await abre();
  await insere(p, '11222333000181', 1);
  await p.evaluate(() => window.vorsa.posicionado());
  const inserido = await retrato(p);
  assert.equal(inserido.itens.length, 3);
  await escolheNoMenu(p, '#bMenuGrafico', 'limpar');
  assert.equal((await retrato(p)).itens.length, 0);
  await desfaz(p);
  assert.deepEqual(await retrato(p), inserido, 'limpar desfeito');
  // A graph file of this computer replaces the drawing; undone, the
  // drawing before it comes back.
  const pasta = mkdtempSync(join(tmpdir(), 'vorsa-desfazer-'));
  try {
    const arquivo = join(pasta, 'outro.json');
    writeFileSync(arquivo, JSON.stringify(grafoSintetico(30, 2)));
    await p.setInputFiles('#arquivoJsonLocal', arquivo);
    await p.waitForFunction(() => document.getElementById('status').textContent === 'Aberto: outro.json');
    assert.equal((await retrato(p)).itens.length, 30);
    await desfaz(p);
    assert.deepEqual(await retrato(p), inserido, 'abertura desfeita');
  } finally {
    rmSync(pasta, { recursive: true, force: true });
  }
  // The insertion itself.
  await desfaz(p);
  assert.deepEqual((await retrato(p)).itens, []);
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('o painel de dados não mostra um item que saiu do desenho e segue as ligações dele', async () => {
  const p = await abre();
  await insere(p, '11222333000181', 1);
  const socios = () => p.$$eval('#painelCorpo ul[data-tipo="socios"] li button', (bs) => bs.map((x) => x.textContent));
  await esperaOperacao(p, async () => {
    await clica(p, ACME);
    await p.keyboard.press('d');
  });
  await p.waitForSelector('#painel:not([hidden])');
  const [joao, maria] = await p.evaluate((ids) => ids.map((id) => window.vorsa.grafo().getElementById(id).data('rotulo').replace(/\n/g, ' · ')), [JOAO, MARIA]);
  assert.deepEqual((await socios()).sort(), [joao, maria].sort());
  // A partner taken out leaves the panel's list, and comes back with Ctrl+Z.
  await p.locator('#painelCorpo ul[data-tipo="socios"] li button', { hasText: maria }).click();
  await p.focus('#grafo');
  await p.keyboard.press('Delete');
  await p.waitForFunction(() => document.querySelectorAll('#painelCorpo ul[data-tipo="socios"] li').length === 1);
  assert.deepEqual(await socios(), [joao]);
  await desfaz(p);
  await p.waitForFunction(() => document.querySelectorAll('#painelCorpo ul[data-tipo="socios"] li').length === 2);
  await fotografa(p, 'desfazer_painel');
  // The insertion undone takes the company out: the panel goes with it.
  await desfaz(p);
  await desfaz(p);
  assert.equal(await p.evaluate(() => window.vorsa.grafo().nodes().length), 0);
  await p.waitForSelector('#painel', { state: 'hidden' });
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('Ctrl+Z durante o trabalho: para a organização e tira a resposta que ainda se posicionava', async () => {
  const grande = naGrade(grafoSintetico(300, 6), 20, 110);
  const p = await abre();
  await incorporaEEspera(p, grande);
  const antes = await retrato(p);
  // "Reorganizar" held in the worker: Ctrl+Z stops it and nothing moves.
  await p.evaluate(() => window.vorsa.retemLeiaute());
  await p.focus('#grafo');
  await p.keyboard.press('r');
  await p.waitForFunction(() => document.getElementById('leiaute').dataset.pedido && window.vorsa.leiautesRetidos() > 0);
  await desfaz(p, { comPortao: true });
  assert.equal(await status(p), 'Desfeito.');
  await p.waitForSelector('#leiaute', { state: 'hidden' });
  assert.deepEqual(await retrato(p), antes, 'Reorganizar desfeito antes de mover');
  await p.evaluate(() => window.vorsa.soltaLeiaute());
  await p.evaluate(() => window.vorsa.posicionado());
  assert.deepEqual(await retrato(p), antes, 'nada se moveu depois');
  // A later answer whose items wait for their places: undone, they go
  // without ever being shown, and the drawing is as before.
  const mais = grafoSintetico(60, 8);
  mais.no = mais.no.map((x) => Object.assign({}, x, { id: x.id + '_N' }));
  mais.ligacao = mais.ligacao.map((l) => Object.assign({}, l, { origem: l.origem + '_N', destino: l.destino + '_N' }));
  mais.ligacao.push({ origem: mais.no[0].id, destino: grande.no[0].id, label: 'Sócio', cor: 'silver', camada: 0, tipoDescricao: '' });
  await p.evaluate(() => window.vorsa.retemLeiaute());
  // Every frame drawn counts the answer's items shown, and so does the
  // drawing when the answer waits at the gate for its places.
  await p.evaluate((d) => {
    const cy = window.vorsa.grafo();
    const novos = new Set(d.no.map((x) => x.id));
    window.__vistos = 0;
    window.__conta = () => {
      window.__vistos = Math.max(window.__vistos, cy.nodes().filter((n) => novos.has(n.id()) && !n.hasClass('espera')).length);
    };
    cy.on('render', window.__conta);
    window.vorsa.incorpora(d);
  }, mais);
  await p.waitForFunction(() => window.vorsa.leiautesRetidos() > 0);
  await p.evaluate(() => window.__conta());
  await desfaz(p, { comPortao: true });
  assert.equal(await status(p), 'Desfeito.');
  await p.evaluate(() => window.vorsa.soltaLeiaute());
  await p.evaluate(() => window.vorsa.posicionado());
  assert.equal(await p.evaluate(() => {
    window.vorsa.grafo().off('render', window.__conta);
    window.__conta();
    return window.__vistos;
  }), 0, 'itens da resposta desfeita mostrados');
  assert.deepEqual(await retrato(p), antes, 'resposta desfeita');
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

// A large answer (3,000 items, linked to the first item of the drawing)
// whose adding the page holds after its first slice.
async function respostaRetida(p, ancora) {
  const grande = grafoSintetico(3000, 4);
  grande.no = grande.no.map((x) => Object.assign({}, x, { id: x.id + '_G' }));
  grande.ligacao = grande.ligacao.map((l) => Object.assign({}, l, { origem: l.origem + '_G', destino: l.destino + '_G' }));
  grande.ligacao.push({ origem: grande.no[0].id, destino: ancora, label: 'Sócio', cor: 'silver', camada: 0, tipoDescricao: '' });
  await p.evaluate((d) => {
    window.vorsa.retemAdicao();
    window.vorsa.incorpora(d);
  }, grande);
  await p.waitForFunction(() => window.vorsa.adicoesRetidas() > 0);
  return grande;
}

test('Limpar gráfico e Remover durante uma resposta que ainda chega deixam o que se pediu', async () => {
  const doc = naGrade(grafoSintetico(40, 5), 8, 150);
  const p = await abre();
  await incorporaEEspera(p, doc);
  const antes = await retrato(p);
  // "Limpar gráfico": the drawing ends empty, and nothing of the answer
  // comes in after it.
  await respostaRetida(p, doc.no[0].id);
  assert.ok(await p.evaluate(() => window.vorsa.grafo().nodes().length) > 40, 'parte da resposta já acrescentada');
  await escolheNoMenu(p, '#bMenuGrafico', 'limpar');
  assert.equal(await p.evaluate(() => window.vorsa.grafo().elements().length), 0);
  await p.evaluate(() => window.vorsa.soltaAdicao());
  await p.evaluate(() => window.vorsa.posicionado());
  assert.equal(await p.evaluate(() => window.vorsa.grafo().elements().length), 0, 'elementos depois de limpar');
  assert.equal(await p.textContent('#contagem'), '0 itens, 0 ligações');
  // Undone, what was drawn at the clear comes back (the answer's items
  // never showed).
  await desfaz(p);
  assert.deepEqual(await retrato(p), antes, 'limpar desfeito');
  // The same answer again, after the clear: its items are new again.
  const grande = await respostaRetida(p, doc.no[0].id);
  // "Remover": the removed items stay removed, and the rest of the answer
  // comes in without links to them.
  const removidos = doc.no.slice(0, 3).map((x) => x.id);
  await p.evaluate((ids) => {
    const cy = window.vorsa.grafo();
    cy.elements().unselect();
    ids.forEach((id) => cy.getElementById(id).select());
  }, removidos);
  await p.focus('#grafo');
  await p.keyboard.press('Delete');
  await p.evaluate(() => window.vorsa.soltaAdicao());
  await p.evaluate(() => window.vorsa.posicionado());
  const depois = await p.evaluate((ids) => {
    const cy = window.vorsa.grafo();
    return {
      itens: cy.nodes().length, ocultos: cy.elements('.espera').length,
      removidos: ids.filter((id) => cy.getElementById(id).length > 0),
      ligados: cy.edges().filter((e) => ids.includes(e.data('source')) || ids.includes(e.data('target'))).length,
    };
  }, removidos);
  assert.deepEqual(depois, { itens: 40 - 3 + grande.no.length, ocultos: 0, removidos: [], ligados: 0 });
  await fotografa(p, 'desfazer_remover_durante_resposta');
  // An undo still putting back a removal of everything: cleared meanwhile,
  // the drawing ends empty too, and undoing the clear brings back what the
  // undo had put back by then.
  await p.focus('#grafo');
  await p.keyboard.press('Control+a');
  await p.keyboard.press('Delete');
  assert.equal(await p.evaluate(() => window.vorsa.grafo().elements().length), 0);
  await p.evaluate(() => window.vorsa.retemAdicao());
  await p.keyboard.press('Control+z');
  await p.waitForFunction(() => window.vorsa.adicoesRetidas() > 0);
  const noLimpar = await retrato(p);
  assert.ok(noLimpar.itens.length > 0 && noLimpar.itens.length < depois.itens, noLimpar.itens.length + ' itens de volta');
  await escolheNoMenu(p, '#bMenuGrafico', 'limpar');
  await p.evaluate(() => window.vorsa.soltaAdicao());
  await p.evaluate(() => window.vorsa.posicionado());
  assert.equal(await p.evaluate(() => window.vorsa.grafo().elements().length), 0, 'elementos depois de limpar');
  await desfaz(p);
  assert.deepEqual(await retrato(p), noLimpar, 'limpar desfeito');
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('o Ctrl+Z guarda os últimos 30 passos', async () => {
  const p = await abre();
  const doc = naGrade(grafoSintetico(40, 5), 8, 110);
  await incorporaEEspera(p, doc);
  const ids = doc.no.map((x) => x.id);
  // 31 removals, one item each: the first falls out of what is kept.
  for (const id of ids.slice(0, 31)) {
    await p.evaluate((x) => {
      const cy = window.vorsa.grafo();
      cy.elements().unselect();
      cy.getElementById(x).select();
    }, id);
    await p.keyboard.press('Delete');
  }
  for (let k = 0; k < 30; k += 1) {
    await desfaz(p);
  }
  const presentes = await p.evaluate(() => window.vorsa.grafo().nodes().map((n) => n.id()).sort());
  assert.deepEqual(presentes, ids.slice(1).sort());
  await desfaz(p);
  assert.equal(await status(p), 'Nada a desfazer.');
  await p.close();
});

test('no gráfico de 3.000 itens: arrasto, Reorganizar e remoção desfeitos sem tirar o resto do desenho', async () => {
  const doc = grafoSintetico(3000, 1);
  const p = await abre();
  await incorporaEEspera(p, doc);
  const inicial = await retrato(p);
  assert.equal(inicial.itens.length, 3000);
  // A drag, zoomed in on the item.
  const alvo = doc.no[1].id;
  await p.evaluate((id) => {
    const cy = window.vorsa.grafo();
    cy.zoom({ level: 1, position: cy.getElementById(id).position() });
    cy.center(cy.getElementById(id));
  }, alvo);
  const antesDoArrasto = await retrato(p);
  await arrasta(p, alvo, 120, 60);
  assert.notDeepEqual(await retrato(p), antesDoArrasto);
  await desfaz(p);
  assert.deepEqual(await retrato(p), antesDoArrasto, 'arrasto desfeito');
  // "Reorganizar": every item back in its place.
  await p.keyboard.press('r');
  await p.evaluate(() => window.vorsa.posicionado());
  const reorganizado = await retrato(p);
  assert.notDeepEqual(reorganizado.itens, antesDoArrasto.itens);
  await desfaz(p);
  assert.deepEqual(await retrato(p), antesDoArrasto, 'Reorganizar desfeito');
  // The item with the most links removed and put back: every frame of the
  // undo shows all the other items.
  const hub = await p.evaluate(selecionaOMaisLigado);
  assert.ok(hub.ligacoes >= 20, hub.ligacoes + ' ligações');
  const antesDaRemocao = await retrato(p);
  await p.keyboard.press('Delete');
  await p.evaluate(() => {
    const cy = window.vorsa.grafo();
    window.__menos = Infinity;
    window.__conta = () => {
      window.__menos = Math.min(window.__menos, cy.nodes().filter((n) => !n.hasClass('espera')).length);
    };
    cy.on('render', window.__conta);
  });
  await desfaz(p);
  // The frames drawn meanwhile, if any, and the drawing at the end.
  const menos = await p.evaluate(() => {
    window.vorsa.grafo().off('render', window.__conta);
    window.__conta();
    return window.__menos;
  });
  assert.ok(menos >= 2999 && menos <= 3000, menos + ' itens à vista durante o desfazer');
  assert.deepEqual(await retrato(p), antesDaRemocao, 'remoção desfeita');
  await fotografa(p, 'desfazer_3000');
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('um clique seleciona só o item, Shift ou Ctrl com clique põe ou tira um, clique no vazio limpa', async () => {
  const doc = naGrade(grafoSintetico(40, 3), 8, 150);
  const p = await abre();
  await incorporaEEspera(p, doc);
  const [a, b, c] = await itensLivres(p, 3);
  const selecionados = () => p.evaluate(() => window.vorsa.grafo().nodes(':selected').map((n) => n.id()).sort());
  const casos = [
    { nome: 'clique', antes: [], clique: a, depois: [a] },
    { nome: 'clique num selecionado', antes: [a], clique: a, depois: [a] },
    { nome: 'clique num de vários selecionados', antes: [a, b, c], clique: b, depois: [b] },
    { nome: 'clique em outro', antes: [a], clique: b, depois: [b] },
    { nome: 'Shift e clique', antes: [a], clique: b, tecla: 'Shift', depois: [a, b] },
    { nome: 'Ctrl e clique', antes: [a], clique: b, tecla: 'Control', depois: [a, b] },
    { nome: 'Shift e clique num selecionado', antes: [a, b, c], clique: b, tecla: 'Shift', depois: [a, c] },
    { nome: 'Ctrl e clique num selecionado', antes: [a, b], clique: a, tecla: 'Control', depois: [b] },
    { nome: 'clique no vazio', antes: [a, b], clique: null, depois: [] },
  ];
  for (const caso of casos) {
    await p.evaluate((ids) => {
      const cy = window.vorsa.grafo();
      cy.elements().unselect();
      ids.forEach((id) => cy.getElementById(id).select());
    }, caso.antes);
    if (caso.clique) {
      await clica(p, caso.clique, caso.tecla);
    } else {
      await p.mouse.click(20, 700);
    }
    assert.deepEqual(await selecionados(), caso.depois.slice().sort(), caso.nome);
  }
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('depois de Inserir o item fica selecionado: um clique nele e Expandir expandem', async () => {
  const p = await abre();
  await insere(p, '11222333000181', 0);
  await p.evaluate(() => window.vorsa.posicionado());
  assert.deepEqual(await p.evaluate(() => window.vorsa.grafo().nodes(':selected').map((n) => n.id())), [ACME]);
  await clica(p, ACME);
  assert.deepEqual(await p.evaluate(() => window.vorsa.grafo().nodes(':selected').map((n) => n.id())), [ACME]);
  await esperaOperacao(p, () => p.click('#bExpandir'));
  await p.evaluate(() => window.vorsa.posicionado());
  assert.equal(await p.isVisible('#dlgMensagem'), false, 'sem mensagem');
  const ids = await p.evaluate(() => window.vorsa.grafo().nodes().map((n) => n.id()));
  assert.ok(ids.includes(JOAO) && ids.includes(MARIA), ids.join(', '));
  await fotografa(p, 'inserir_clicar_expandir');
  await p.close();
});

test('abrir um arquivo de 3.000 itens diz desde o primeiro momento como vai, até os itens à vista', async () => {
  const pasta = mkdtempSync(join(tmpdir(), 'vorsa-desfazer-'));
  const arquivo = join(pasta, 'grande.json');
  writeFileSync(arquivo, JSON.stringify(grafoSintetico(3000, 1)));
  const p = await abre();
  try {
    // Every frame from the choice of the file on: what the bar says, and
    // how many items are shown; and every text the bar takes, drawn or not.
    await p.evaluate(() => {
      const cy = window.vorsa.grafo();
      window.__quadros = [];
      window.__textos = [];
      const texto = document.getElementById('leiauteTexto');
      new MutationObserver(() => window.__textos.push(texto.textContent))
        .observe(texto, { childList: true, characterData: true, subtree: true });
      const olha = () => {
        const barra = document.getElementById('leiaute');
        window.__quadros.push({
          texto: barra.hidden ? '' : document.getElementById('leiauteTexto').textContent,
          vazio: !document.getElementById('vazio').hidden,
          visiveis: cy.nodes().filter((n) => !n.hasClass('espera')).length,
        });
        if (document.getElementById('status').textContent !== 'Aberto: grande.json') {
          requestAnimationFrame(olha);
        }
      };
      document.getElementById('arquivoJsonLocal').addEventListener('change', () => olha(), { once: true });
    });
    await p.setInputFiles('#arquivoJsonLocal', arquivo);
    await p.waitForSelector('#leiaute:not([hidden])');
    await fotografa(p, 'abrir_grande_inicio');
    await p.waitForFunction(() => /^Organizando/.test(document.getElementById('leiauteTexto').textContent));
    await fotografa(p, 'abrir_grande_organizando');
    await p.waitForFunction(() => document.getElementById('status').textContent === 'Aberto: grande.json', null, { timeout: 300000 });
    await fotografa(p, 'abrir_grande_fim');
    const quadros = await p.evaluate(() => window.__quadros);
    // The first look is taken as the file is chosen, before any frame.
    assert.match(quadros[0].texto, /^Lendo grande\.json…$/, 'o primeiro quadro');
    const mudos = quadros.filter((q) => q.texto === '' && q.visiveis === 0);
    assert.deepEqual(mudos, [], 'quadros sem nada à vista e sem uma palavra');
    assert.deepEqual(quadros.filter((q) => q.vazio && q.texto !== '' && !q.texto.startsWith('Lendo')), [],
      '"O gráfico está vazio." enquanto os itens chegam');
    const textos = new Set((await p.evaluate(() => window.__textos)).map((t) => t.replace(/[\d.]+ de/, 'N de')));
    for (const t of ['Lendo grande.json…', 'Preparando os itens: N de 3.000', 'Organizando 3.000 itens…', 'Colocando os itens no lugar: N de 3.000']) {
      assert.ok(textos.has(t), t + ' em ' + Array.from(textos).join(' | '));
    }
    assert.equal(await p.evaluate(() => window.vorsa.grafo().nodes('.espera').length), 0);
  } finally {
    rmSync(pasta, { recursive: true, force: true });
  }
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});
