// What a visit costs on the wire: the page loads its styles, scripts and
// images under the versioned prefix of the static folder, compressed and
// marked to be kept for a year, and a second visit asks for the same
// addresses, which the browser's cache then answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ambiente, abrePagina, insere } from './servidor.mjs';

const amb = ambiente();

// Waits until the icons of every drawn item have come (they are asked for
// when the items are first drawn).
const iconesCarregados = (p) => p.waitForFunction(() => {
  const vindos = new Set(performance.getEntriesByType('resource').map((r) => new URL(r.name).pathname));
  return window.vorsa.grafo().nodes().every((n) => vindos.has(n.data('icone')));
});

// The static files the page loaded, as the browser measured them.
const recursos = (p) => p.evaluate(() => performance.getEntriesByType('resource')
  .map((r) => ({ caminho: new URL(r.name).pathname, transferidos: r.transferSize, tamanho: r.decodedBodySize }))
  .filter((r) => r.caminho.startsWith('/static/')));

test('os arquivos estáticos vêm versionados, comprimidos e guardados por um ano; a segunda visita pede os mesmos endereços', async () => {
  const estaticos = new Map();
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  p.on('response', (r) => {
    const u = new URL(r.url());
    if (u.pathname.startsWith('/static/')) {
      estaticos.set(u.pathname, r.headers());
    }
  });
  // Drawing a graph also loads the layout worker and the icons.
  await insere(p, '11222333000181', 1);
  await p.evaluate(() => window.vorsa.posicionado());
  await iconesCarregados(p);
  const primeira = await recursos(p);
  const versao = /^\/static\/~[0-9a-f]{16}\//;
  assert.ok(primeira.length >= 10, primeira.map((r) => r.caminho).join(' '));
  for (const r of primeira) {
    assert.match(r.caminho, versao);
  }
  for (const nome of ['vendor/cytoscape.min.js', 'vorsa.js', 'js/grafo.js', 'vorsa.css']) {
    const r = primeira.find((x) => x.caminho.endsWith('/' + nome));
    assert.ok(r, nome + ' carregado');
    // Compressed: fewer bytes came than the file holds (headers included).
    assert.ok(r.transferidos > 0 && r.transferidos < r.tamanho, nome + ': ' + r.transferidos + ' de ' + r.tamanho + ' bytes');
  }
  for (const [caminho, h] of estaticos) {
    assert.equal(h['cache-control'], 'public, max-age=31536000, immutable', caminho);
  }
  await p.close();

  const q = await abrePagina(amb.nav.contexto, amb.srv.base);
  await insere(q, '11222333000181', 1);
  await q.evaluate(() => window.vorsa.posicionado());
  await iconesCarregados(q);
  const segunda = await recursos(q);
  const vistos = new Set(primeira.map((r) => r.caminho));
  assert.ok(segunda.length > 0);
  assert.deepEqual(segunda.filter((r) => !vistos.has(r.caminho)).map((r) => r.caminho), []);
  await q.close();
});
