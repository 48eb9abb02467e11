// The address map opened from the graph page, with a stand-in geocoder and a
// stand-in tile server on 127.0.0.1: the graph goes to the map route, Leaflet
// draws one marker per address, the page asks nothing of any other host, and
// the marker's buttons act on the page that opened the map.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { deflateSync } from 'node:zlib';
import { ambiente, abrePagina, documento, fotografa, servidorFalso } from './servidor.mjs';

const ACME = 'PJ_11222333000181';
const FILIAL = 'PJ_11222333000262';

// A 256-pixel PNG tile: a pale square with a darker border, so that the
// screenshots show the tile grid.
const TABELA_CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) {
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) {
    c = TABELA_CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}
function pedaco(tipo, dados) {
  const corpo = Buffer.concat([Buffer.from(tipo, 'latin1'), dados]);
  const tam = Buffer.alloc(4);
  tam.writeUInt32BE(dados.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(corpo));
  return Buffer.concat([tam, corpo, crc]);
}
function ladrilho() {
  const lado = 256;
  const linhas = [];
  for (let y = 0; y < lado; y += 1) {
    const linha = Buffer.alloc(1 + lado * 3);
    for (let x = 0; x < lado; x += 1) {
      const borda = x === 0 || y === 0;
      linha.set(borda ? [170, 190, 200] : [232, 238, 226], 1 + x * 3);
    }
    linhas.push(linha);
  }
  const cabecalho = Buffer.alloc(13);
  cabecalho.writeUInt32BE(lado, 0);
  cabecalho.writeUInt32BE(lado, 4);
  cabecalho.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    pedaco('IHDR', cabecalho),
    pedaco('IDAT', deflateSync(Buffer.concat(linhas))),
    pedaco('IEND', Buffer.alloc(0)),
  ]);
}

// The geocoder finds São Paulo's streets only, and far in the north, so that
// the two markers do not overlap; the branch in Campinas falls back to its
// municipality's centre. The stand-ins start first: the server's ini names
// them.
const falsos = {};
const amb = ambiente(async () => {
  falsos.geo = await servidorFalso((url) => ({
    tipo: 'application/json',
    corpo: Buffer.from(url.searchParams.get('city') === 'SAO PAULO' ? '[{"lat":"-3.119","lon":"-60.0217"}]' : '[]'),
  }));
  const png = ladrilho();
  falsos.tiles = await servidorFalso(() => ({ tipo: 'image/png', corpo: png }));
  return {
    ini: {
      etc: {
        url_geocode: falsos.geo.base,
        url_tiles: falsos.tiles.base + '/{z}/{x}/{y}.png',
        url_mapa_web: falsos.tiles.base + '/web',
      },
    },
  };
});
after(async () => {
  for (const f of Object.values(falsos)) {
    await f.fecha();
  }
});

const temEndereco = (n) => ['municipio', 'logradouro', 'uf', 'pais'].some((k) => k in n);

test('o mapa abre do gráfico com um marcador por endereço, sem pedir nada fora de 127.0.0.1, e os botões agem na página que o abriu', async () => {
  const contexto = amb.nav.contexto;
  const externos = [];
  const pedidos = [];
  contexto.on('request', (r) => pedidos.push(r.url()));
  await contexto.route((u) => u.hostname !== '127.0.0.1', (r) => {
    externos.push(r.request().url());
    return r.abort();
  });

  const p = await abrePagina(contexto, amb.srv.base + 'grafico/1/11222333000262');
  await p.waitForFunction((ids) => ids.every((id) => window.vorsa.documento().no.some((n) => n.id === id)), [ACME, FILIAL]);
  const enderecos = (await documento(p)).no.filter(temEndereco).map((n) => n.id);
  assert.ok(enderecos.includes(ACME) && enderecos.includes(FILIAL), enderecos.join());

  const errosDoMapa = [];
  contexto.once('page', (janela) => janela.on('pageerror', (e) => errosDoMapa.push(e.message)));
  await p.click('#bMenuArquivo');
  const [mapa, resposta] = await Promise.all([
    contexto.waitForEvent('page'),
    contexto.waitForEvent('response', (r) => r.url() === amb.srv.base + 'mapa' && r.request().method() === 'POST'),
    p.click('#menuArquivo [data-acao="mapa"]'),
  ]);
  const enviado = JSON.parse(new URLSearchParams(resposta.request().postData()).get('data'));
  assert.deepEqual(enviado.no.filter(temEndereco).map((n) => n.id), enderecos);
  assert.equal(resposta.status(), 200);
  assert.equal(resposta.headers()['content-disposition'], 'inline; filename="mapa.html"');

  // Leaflet draws the markers and the tiles of the stand-in.
  await mapa.waitForFunction((n) => document.querySelectorAll('.leaflet-marker-icon').length === n, enderecos.length);
  await mapa.waitForFunction(() => document.querySelectorAll('img.leaflet-tile-loaded').length > 0);
  assert.ok(falsos.tiles.pedidos.some((u) => /^\/4\/\d+\/\d+\.png$/.test(u)));
  // Every address was looked up, as the structured search asks.
  const geo = falsos.geo.pedidos.map((u) => new URL(u, 'http://127.0.0.1'));
  const consultas = geo.map((u) => Object.fromEntries(u.searchParams));
  assert.equal(consultas.length, enderecos.length);
  assert.ok(geo.every((u) => u.pathname === '/search'));
  assert.ok(consultas.some((c) => c.country === 'Brasil' && c.state === 'SP' && c.city === 'SAO PAULO' && c.format === 'json'));

  await fotografa(mapa, 'mapa');
  const marcador = mapa.locator('.leaflet-marker-icon').nth(enderecos.indexOf(ACME));
  await marcador.hover();
  await mapa.waitForSelector('.leaflet-tooltip');
  assert.match(await mapa.textContent('.leaflet-tooltip'), /^CNPJ 11222333000181ACME COMERCIO DE ALIMENTOS LTDA/);
  await marcador.click();
  const popup = mapa.locator('.leaflet-popup-content', { hasText: 'CNPJ 11222333000181' });
  await popup.waitFor();
  assert.equal(await popup.locator('a[title="Abrir Vorsa deste cnpj em nova aba"]').getAttribute('href'), '/vorsa/grafico/1/' + ACME);
  assert.match(await popup.locator('a[title="Abrir no Google Maps"]').getAttribute('href'), new RegExp('^' + falsos.tiles.base + '/web/maps/place/'));
  // The popup as the page builds it: the four controls, then what the
  // tooltip says, each text written as text (no markup from the data, no
  // inline handler or style).
  const dom = await popup.evaluate((c) => {
    const raiz = c.firstElementChild;
    const partes = Array.from(raiz.childNodes).map((n) => (n.nodeType === Node.TEXT_NODE ? n.textContent
      : n.nodeName === 'BR' ? '<br>' : n.nodeName === 'B' ? '<b>' + n.textContent + '</b>'
        : n.nodeName + ' ' + n.getAttribute('title') + ' ' + (n.getAttribute('href') || '') + ' ' +
          n.querySelector('img').getAttribute('src') + ' ' + n.querySelector('img').alt));
    const soltos = Array.from(raiz.querySelectorAll('*')).filter((e) => e.hasAttribute('style') ||
      Array.from(e.attributes).some((a) => a.name.startsWith('on')));
    const icones = Array.from(raiz.querySelectorAll('img')).map((i) => i.getBoundingClientRect().width);
    return { partes, soltos: soltos.length, icones };
  });
  assert.deepEqual(dom, {
    partes: [
      'A Abrir no Google Maps ' + falsos.tiles.base + '/web/maps/place/RUA%20DAS%20FLORES%2C%2010,SAO%20PAULO-SP  ' +
        '../static/imagem/google.png Google', '   ',
      'A Abrir Vorsa deste cnpj em nova aba /vorsa/grafico/1/' + ACME + ' ../static/imagem/favicon.ico?v=1 Vorsa', '   ',
      'BUTTON Dados do cnpj  ../static/imagem/drivers-license-o.png Dados', '   ',
      'BUTTON Seleciona na Vorsa de origem  ../static/imagem/hand-o-left.png Dados', '<br>',
      'CNPJ ', '<b>11222333000181</b>', '<br>', '<br>', '<b>ACME COMERCIO DE ALIMENTOS LTDA</b>', '<br>', '<br>',
      'RUA DAS FLORES, 10', '<br>', 'CENTRO', '<br>', 'SAO PAULO', '/SP',
    ],
    soltos: 0,
    icones: [11, 11, 11, 11],
  });
  // The four icons come from the server's static files.
  await mapa.waitForFunction(() => Array.from(document.querySelectorAll('.leaflet-popup-content img')).every((i) => i.complete && i.naturalWidth > 0));
  assert.equal(await popup.locator('img').count(), 4);
  // The popup holds the tooltip's text: the tooltip is closed, and stays so
  // under the pointer while the popup is open.
  await mapa.waitForSelector('.leaflet-tooltip', { state: 'detached' });
  await mapa.mouse.move(1, 1);
  await marcador.hover();
  assert.equal(await mapa.locator('.leaflet-tooltip').count(), 0);
  // Each control is named for those who hear the page.
  const nomes = await mapa.$$eval('.leaflet-popup a[role="button"], .leaflet-popup-content a, .leaflet-popup-content button',
    (es) => es.map((e) => e.getAttribute('aria-label')));
  assert.deepEqual(nomes, ['Abrir no Google Maps', 'Abrir Vorsa deste cnpj em nova aba', 'Dados do cnpj', 'Seleciona na Vorsa de origem', 'Fechar']);
  await fotografa(mapa, 'mapa_popup');

  // The record button shows the record in the page that opened the map.
  await popup.locator('button[title="Dados do cnpj"]').click();
  await p.waitForSelector('#painel:not([hidden])');
  await p.waitForFunction(() => document.querySelector('#painelTitulo').textContent === 'ACME COMERCIO DE ALIMENTOS LTDA');
  assert.deepEqual(await p.evaluate(() => window.vorsa.grafo().$(':selected').map((n) => n.id())), [ACME]);

  // The select button of another marker selects that item there.
  await mapa.locator('.leaflet-marker-icon').nth(enderecos.indexOf(FILIAL)).click();
  await mapa.locator('.leaflet-popup-content', { hasText: 'CNPJ 11222333000262' })
    .locator('button[title="Seleciona na Vorsa de origem"]').click();
  await p.waitForFunction((id) => {
    const s = window.vorsa.grafo().$(':selected');
    return s.length === 1 && s[0].id() === id;
  }, FILIAL);

  assert.deepEqual(externos, []);
  assert.deepEqual(pedidos.filter((u) => /^https?:/.test(u) && new URL(u).hostname !== '127.0.0.1'), []);
  assert.deepEqual(errosDoMapa, []);
  assert.deepEqual(p.errosDaPagina, []);
  await fotografa(p, 'mapa_origem');
  await mapa.close();
  await p.close();
});
