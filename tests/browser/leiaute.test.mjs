// Where the items go: a drawing without overlapping items or labels, new
// items placed without moving the ones drawn, a path drawn from left to
// right, nothing left off screen by a zoom floor, labels shown only when
// readable, and a rearrangement that can be stopped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ambiente, abrePagina, posicaoNaTela, documento, fotografa, rotaAusente, esperaOperacao, insere } from './servidor.mjs';
import { grafoSintetico, medidasDoDesenho } from './grafo_sintetico.mjs';

const amb = ambiente();

const incorporaEEspera = (p, doc) => p.evaluate(async (d) => {
  window.vorsa.incorpora(d);
  await window.vorsa.posicionado();
}, doc);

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

test('reorganizar também separa tudo, e Esc para a organização deixando os itens onde estavam', async () => {
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  await incorporaEEspera(p, grafoSintetico(120, 3));
  await p.keyboard.press('r');
  await p.evaluate(() => window.vorsa.posicionado());
  const m = await p.evaluate(medidasDoDesenho);
  assert.deepEqual([m.itensSobrepostos, m.rotulosSobrepostos, m.foraDaTela], [0, 0, 0]);
  const antes = (await documento(p)).no.map((x) => x.posicao);
  await p.keyboard.press('r');
  await p.keyboard.press('Escape');
  await p.evaluate(() => window.vorsa.posicionado());
  assert.deepEqual((await documento(p)).no.map((x) => x.posicao), antes);
  assert.equal(await p.textContent('#status'), 'Organização interrompida: os itens ficaram onde estavam.');
  await p.close();
});

test('rótulos pequenos demais somem; o item selecionado mostra o seu em tamanho legível', async () => {
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  await incorporaEEspera(p, grafoSintetico(12, 5));
  const tamanhos = (zoom) => p.evaluate((z) => new Promise((resolve) => {
    const cy = window.vorsa.grafo();
    cy.zoom(z);
    const [a, b] = cy.nodes();
    cy.elements().unselect();
    a.select();
    requestAnimationFrame(() => requestAnimationFrame(() => resolve({
      selecionado: a.numericStyle('font-size') * z,
      outro: b.numericStyle('font-size') * z,
      minimo: b.numericStyle('min-zoomed-font-size'),
    })));
  }), zoom);
  const longe = await tamanhos(0.25);
  assert.ok(longe.outro < longe.minimo, 'o rótulo de um item comum não é desenhado');
  assert.ok(longe.selecionado >= longe.minimo, 'o selecionado é legível: ' + longe.selecionado);
  const perto = await tamanhos(1);
  assert.ok(perto.outro >= perto.minimo, 'de perto todos os rótulos aparecem');
  assert.equal(perto.selecionado, perto.outro);
  await p.close();
});

test('o resultado de caminhos é desenhado da origem para o destino, da esquerda para a direita', async (t) => {
  if (await rotaAusente(amb.srv.base, 'grafojson/cnpj/0/_', { listaIds: [] })) {
    t.skip('rota grafojson ausente neste servidor');
    return;
  }
  const casos = [
    { grupo1: 'PJ_11222333000181', grupo2: 'PJ_44555666000170' },
    { grupo1: 'PJ_44555666000170', grupo2: 'PJ_11222333000181' },
  ];
  for (const caso of casos) {
    const p = await abrePagina(amb.nav.contexto, amb.srv.base);
    await insere(p, '11222333000181; 44555666000170', 0);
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
    await fotografa(p, 'caminho_esquerda_direita');
    await p.close();
  }
});
