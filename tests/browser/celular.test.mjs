// The page on a phone (400×800, a phone's user agent, touch): a first
// framing that shows every item with its label, a tap that opens the item's
// data above the panel, menus without keyboard keys, and the map's popup
// controls large enough to tap.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  iniciaServidor, iniciaCelular, abrePagina, fotografa, esperaOperacao, incorporaEEspera, insere, posicaoNaTela, servidorFalso,
} from './servidor.mjs';
import { grafoSintetico } from './grafo_sintetico.mjs';

const ACME = 'PJ_11222333000181';
const TELA = { width: 400, height: 800 };

let geo;
let srv;
let cel;

before(async () => {
  // No place is found: the markers fall on their municipality's centre. The
  // tiles are not needed for the popups.
  geo = await servidorFalso(() => ({ tipo: 'application/json', corpo: '[]' }));
  srv = await iniciaServidor({
    ini: { etc: { url_geocode: geo.base, url_tiles: geo.base + '/{z}/{x}/{y}.png', url_mapa_web: geo.base + '/web' } },
  });
  cel = await iniciaCelular(TELA);
});

after(async () => {
  if (cel) {
    await cel.fecha();
  }
  if (srv) {
    await srv.para();
  }
  if (geo) {
    await geo.fecha();
  }
});

// The items whose box, label included, reaches out of the drawing's area
// on screen.
const foraDaTela = (p) => p.evaluate(() => {
  const cy = window.vorsa.grafo();
  return cy.nodes().filter((n) => {
    const b = n.renderedBoundingBox({ includeLabels: true, includeOverlays: false, includeUnderlays: false });
    return b.x1 < 0 || b.y1 < 0 || b.x2 > cy.width() || b.y2 > cy.height();
  }).map((n) => n.id());
});

test('no celular o primeiro enquadramento mostra cada item com o rótulo inteiro, sem aproximar além do zoom 1', async () => {
  // A drawing wider than the screen at zoom 1 (the phone's view used to stay
  // at 1 there, centred on the start items, the others cut at the edges).
  for (const n of [6, 12]) {
    const p = await abrePagina(cel.contexto, srv.base);
    await incorporaEEspera(p, grafoSintetico(n, 3));
    const zoom = await p.evaluate(() => window.vorsa.grafo().zoom());
    assert.ok(zoom < 1, n + ' itens: zoom ' + zoom);
    assert.deepEqual(await foraDaTela(p), [], n + ' itens');
    await fotografa(p, 'celular_enquadramento_' + n);
    await p.close();
  }
});

test('no celular um toque abre os dados do item acima do painel', async () => {
  const p = await abrePagina(cel.contexto, srv.base);
  assert.equal(await p.evaluate(() => window.parametros.mobile), true);
  await insere(p, '11222333000181', 1);
  await p.evaluate(() => window.vorsa.posicionado());
  // Three items fit at zoom 1: their labels at the style's size.
  const zoom = await p.evaluate(() => window.vorsa.grafo().zoom());
  assert.equal(zoom, 1);
  assert.deepEqual(await foraDaTela(p), []);
  const pos = await posicaoNaTela(p, ACME);
  await fotografa(p, 'celular_inicio');

  await p.evaluate(() => {
    window.vorsa.grafo().elements().unselect();
  });
  await esperaOperacao(p, () => p.touchscreen.tap(pos.x, pos.y));
  await p.waitForSelector('#painel:not([hidden])');
  assert.equal(await p.textContent('#painelTitulo'), 'ACME COMERCIO DE ALIMENTOS LTDA');
  assert.deepEqual(await p.evaluate(() => window.vorsa.grafo().$(':selected').map((n) => n.id())), [ACME]);
  await p.evaluate(() => window.vorsa.posicionado());
  const painel = await p.$eval('#painel', (e) => e.getBoundingClientRect().toJSON());
  const depois = await posicaoNaTela(p, ACME);
  assert.ok(depois.y < painel.top, 'o item fica acima do painel');
  await fotografa(p, 'celular_toque');
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('no celular os menus não mostram teclas nem os atalhos do teclado', async () => {
  const p = await abrePagina(cel.contexto, srv.base);
  assert.doesNotMatch(await p.innerText('#vazio'), /tecla/);
  for (const [botao, menu] of [['#bMenuGrafico', '#menuGrafico'], ['#bMenuArquivo', '#menuArquivo']]) {
    await p.tap(botao);
    await p.waitForSelector(menu + ':visible');
    const teclas = await p.$$eval(menu + ' kbd', (ks) => ks.filter((k) => k.offsetParent !== null).length);
    assert.equal(teclas, 0, menu);
    assert.doesNotMatch(await p.innerText(menu), /Atalhos do teclado/, menu);
    await fotografa(p, 'celular_menu_' + menu.slice(5).toLowerCase());
    await p.tap(botao);
  }
  await p.close();
});

test('no celular os botões do balão do mapa são alvos de pelo menos 40 px', async () => {
  const p = await abrePagina(cel.contexto, srv.base);
  await insere(p, '11222333000181', 0);
  await p.tap('#bMenuArquivo');
  const [mapa] = await Promise.all([cel.contexto.waitForEvent('page'), p.tap('#menuArquivo [data-acao="mapa"]')]);
  await mapa.waitForSelector('.leaflet-marker-icon');
  await mapa.tap('.leaflet-marker-icon');
  await mapa.waitForSelector('.leaflet-popup-content');
  const alvos = await mapa.$$eval('.leaflet-popup-content a[title], .leaflet-popup-content button[title]',
    (es) => es.map((e) => ({ titulo: e.title, ...e.getBoundingClientRect().toJSON() })));
  assert.equal(alvos.length, 4);
  for (const a of alvos) {
    assert.ok(a.width >= 40 && a.height >= 40, a.titulo + ': ' + a.width + '×' + a.height);
  }
  // Side by side, not on top of one another.
  for (let i = 1; i < alvos.length; i += 1) {
    assert.ok(alvos[i].left >= alvos[i - 1].right || alvos[i].top >= alvos[i - 1].bottom, alvos[i].titulo);
  }
  await fotografa(mapa, 'celular_mapa_balao');
  await mapa.close();
  await p.close();
});
