// The page walked as an analyst walks it, at 1366×768: the insert dialog
// (the last text selected, a hint that says what the name search finds),
// menus that offer only what this server and the item can do, the kinds of
// file the upload takes, the web search started from an item and placed
// beside the drawing, the view beside the open panel, the quick search's
// view, Brazilian forms in the page's own texts, and the map with the
// server stopped.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  iniciaServidor, iniciaNavegador, abrePagina, documento, fotografa, esperaOperacao, insere, posicaoNaTela,
  servidorFalso,
} from './servidor.mjs';

const ACME = 'PJ_11222333000181';
const BETA = 'PJ_44555666000170';
const MARIA = 'PF_***654321**-MARIA SOUZA';
const TELA = { width: 1366, height: 768 };

// A value-link database (table links) with one link of ACME.
function baseDeLinks() {
  const pasta = mkdtempSync(join(tmpdir(), 'vorsa-links-'));
  const arquivo = join(pasta, 'links.db');
  execFileSync('sqlite3', [arquivo, "CREATE TABLE links (id1 TEXT, id2 TEXT, descricao TEXT, valor REAL);" +
    "INSERT INTO links VALUES ('PJ_11222333000181', 'PE_FORNECEDORA DO SUL', 'pagamentos', 500);"]);
  const conteudo = readFileSync(arquivo);
  rmSync(pasta, { recursive: true, force: true });
  return conteudo;
}

// `completo`: value links, web search against `metabusca` (without
// keywords), a local database and uploads; `simples`: none of them.
let metabusca;
let paginas;
let completo;
let simples;
let nav;

before(async () => {
  paginas = await servidorFalso(() => ({ tipo: 'text/html; charset=utf-8', corpo: '<p>página</p>' }));
  metabusca = await servidorFalso((u) => ({
    tipo: 'application/json',
    corpo: JSON.stringify({
      query: u.searchParams.get('q'),
      results: [
        { url: paginas.base + '/um', title: 'Resultado um', content: 'um' },
        { url: paginas.base + '/dois', title: 'Resultado dois', content: 'dois' },
        { url: paginas.base + '/tres', title: 'Resultado três', content: 'três' },
      ],
    }),
  }));
  const overlay = '[ETC]\nbusca_google = 1\nbusca_chaves = 0\nlimiter_google = 1000/minute\nurl_metabusca = ' +
    metabusca.base + '\nurl_pagina_busca = ' + paginas.base + '/resultados\n[BASE]\nbase_links = bases/links.db\n';
  completo = await iniciaServidor({
    ini: { baseLocal: true }, args: ['-k', 'completo.ini', '-d'],
    arquivos: { 'completo.ini': overlay, 'bases/links.db': baseDeLinks() },
  });
  simples = await iniciaServidor({});
  nav = await iniciaNavegador();
});

after(async () => {
  if (nav) {
    await nav.fecha();
  }
  for (const s of [completo, simples, metabusca, paginas]) {
    if (s) {
      await (s.para ? s.para() : s.fecha());
    }
  }
});

const abre = (srv, caminho) => abrePagina(nav.contexto, srv.base + (caminho || ''), TELA);

// The boxes on screen (page pixels) of the drawn items `ids`, labels included.
const caixasNaTela = (p, ids) => p.evaluate((lista) => {
  const cy = window.vorsa.grafo();
  const r = document.getElementById('grafo').getBoundingClientRect();
  return lista.map((id) => {
    const b = cy.getElementById(id).renderedBoundingBox({ includeLabels: true });
    return { id, x1: r.left + b.x1, y1: r.top + b.y1, x2: r.left + b.x2, y2: r.top + b.y2 };
  });
}, ids);

const sobrepoe = (a, b) => a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;

async function mensagemLida(p) {
  await p.waitForSelector('#dlgMensagem[open]');
  const t = await p.textContent('#dlgMensagemTexto');
  await p.click('#dlgMensagem button');
  return t;
}

test('Inserir abre com o texto anterior selecionado, e a dica diz o que a busca por nome acha', async () => {
  const p = await abre(simples);
  await insere(p, '11222333000181', 0);
  await p.click('#bInserir');
  const campo = await p.$eval('#tInserir', (t) => ({ valor: t.value, de: t.selectionStart, ate: t.selectionEnd }));
  assert.deepEqual(campo, { valor: '11222333000181', de: 0, ate: 14 }, 'o texto anterior vem selecionado');
  await p.keyboard.type('BETA SERVICOS');
  assert.equal(await p.inputValue('#tInserir'), 'BETA SERVICOS', 'o que se digita substitui o texto');
  await fotografa(p, 'caminhada_inserir');
  await esperaOperacao(p, () => p.click('#bInserirOk'));
  await p.waitForFunction((ids) => ids.every((id) => window.vorsa.documento().no.some((n) => n.id === id)), [ACME, BETA]);

  // Each example of the hint does what it says on the fixture's names.
  const dica = await p.textContent('#dicaNomes');
  const casos = [
    { exemplo: 'palavras inteiras, em qualquer ordem', entrada: 'ALIMENTOS ACME', acha: [ACME] },
    { exemplo: 'ACM não acha ACME', entrada: 'ACM', acha: [] },
    { exemplo: 'termine com ?*', entrada: 'ACM?*', acha: [ACME] },
    { exemplo: 'PREENCH?* acha PREENCHIMENTO', entrada: 'SERVI?*', acha: [BETA] },
    { exemplo: 'Frase inteira, nessa ordem: entre aspas', entrada: '"COMERCIO DE ALIMENTOS"', acha: [ACME] },
    { exemplo: 'nessa ordem', entrada: '"ALIMENTOS DE COMERCIO"', acha: [] },
  ];
  for (const caso of casos) {
    assert.ok(dica.replace(/\s+/g, ' ').includes(caso.exemplo), 'a dica diz: ' + caso.exemplo);
    const r = await fetch(simples.base + 'grafojson/cnpj/0/_', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ listaIds: [caso.entrada] }),
    });
    assert.deepEqual((await r.json()).no.map((n) => n.id), caso.acha, caso.entrada);
  }
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

// The items of the menus that show, by their action.
const oferecidos = (p, menu) => p.$$eval(menu + ' [data-acao]', (bs) => bs
  .filter((b) => b.offsetParent !== null && getComputedStyle(b).display !== 'none').map((b) => b.dataset.acao));

async function menuDoItem(p, id) {
  const pos = await posicaoNaTela(p, id);
  await p.mouse.click(pos.x, pos.y, { button: 'right' });
  await p.waitForSelector('#menuContexto:not([hidden])');
  const r = await oferecidos(p, '#menuContexto');
  await p.keyboard.press('Escape');
  return r;
}

test('os menus oferecem só o que o servidor tem e o que cabe ao item, nas palavras de quem usa', async () => {
  const casos = [
    { srv: completo, nome: 'completo', links: 'sim', oferece: ['links', 'buscaWeb'], arquivo: ['baseLocal', 'acao', 'enviarArquivo'] },
    { srv: simples, nome: 'simples', links: 'nao', oferece: [], arquivo: ['acao', 'enviarArquivo'] },
  ];
  for (const caso of casos) {
    const p = await abre(caso.srv, 'grafico/0/11222333000181');
    await p.waitForFunction(() => window.vorsa.documento().no.length === 1);
    await p.click('#bMenuGrafico');
    // What the server has is learnt when the menu first opens.
    await p.waitForFunction((v) => document.body.dataset.links === v, caso.links);
    const grafico = await oferecidos(p, '#menuGrafico');
    for (const a of ['links', 'buscaWeb']) {
      assert.equal(grafico.includes(a), caso.oferece.includes(a), caso.nome + ' ' + a);
    }
    await p.keyboard.press('Escape');
    await p.click('#bMenuArquivo');
    const arquivo = await oferecidos(p, '#menuArquivo');
    for (const a of ['baseLocal', 'acao', 'enviarArquivo']) {
      assert.equal(arquivo.includes(a), caso.arquivo.includes(a), caso.nome + ' ' + a);
    }
    await p.keyboard.press('Escape');
    await p.close();
  }

  // By the kind of item: a company gets no keyword or file action, a file
  // no company lookup.
  const p = await abre(completo, 'grafico/0/11222333000181');
  await p.waitForFunction(() => window.vorsa.documento().no.length === 1);
  await p.evaluate(() => window.vorsa.incorpora({
    no: [{ id: 'AR_notas.pdf', descricao: 'notas.pdf', camada: 0, posicao: { x: 400, y: 0 } }], ligacao: [],
  }));
  await p.waitForFunction(() => window.vorsa.documento().no.length === 2);
  const daEmpresa = await menuDoItem(p, ACME);
  assert.equal(daEmpresa.includes('abrirArquivo'), false);
  assert.equal(daEmpresa.includes('palavrasChave'), false);
  assert.equal(daEmpresa.includes('consultaNo'), true);
  const doArquivo = await menuDoItem(p, 'AR_notas.pdf');
  assert.equal(doArquivo.includes('abrirArquivo'), true);
  assert.equal(doArquivo.includes('consultaNo'), false);
  await fotografa(p, 'caminhada_menu_item');

  // The value links: the dialog's numbers reach the route, the answer is drawn.
  await p.evaluate((id) => window.selecionaNoid(id, false), ACME);
  await p.click('#bMenuGrafico');
  await p.click('#menuGrafico [data-acao="links"]');
  await p.fill('#nLinksCamadas', '2');
  await p.fill('#nLinksItens', '7');
  await p.fill('#nLinksMin', '100');
  await p.fill('#nLinksMax', '900');
  const [pedido] = await Promise.all([
    p.waitForRequest((r) => r.url().includes('/grafojson/links/2/')),
    esperaOperacao(p, () => p.click('#bLinksOk')),
  ]);
  assert.equal(new URL(pedido.url()).pathname, new URL(completo.base).pathname + 'grafojson/links/2/7/100/900/_');
  assert.deepEqual(JSON.parse(pedido.postData()), [ACME]);
  await p.waitForFunction(() => window.vorsa.documento().no.some((n) => n.id === 'PE_FORNECEDORA DO SUL'));
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('uma página nova não tem erro no console nem pergunta ao servidor se a busca na web existe', async () => {
  const pedidos = [];
  const anota = (r) => {
    if (r.url().includes('busca_google')) {
      pedidos.push(r.method() + ' ' + r.url());
    }
  };
  nav.contexto.on('request', anota);
  try {
    for (const [srv, busca] of [[simples, 'nao'], [completo, 'sim']]) {
      const p = await abre(srv);
      // A query after the start: what the page asked as it started has been
      // answered by then.
      await insere(p, '11222333000181', 1);
      assert.equal(await p.evaluate(() => document.body.dataset.busca), busca);
      assert.deepEqual(p.errosNoConsole, [], busca);
      await p.close();
    }
  } finally {
    nav.contexto.off('request', anota);
  }
  assert.deepEqual(pedidos, []);
});

test('o seletor de arquivo lista as extensões que o servidor aceita, e o servidor aceita cada uma', async () => {
  const p = await abre(completo);
  const aceitas = (await p.getAttribute('#arquivoEnviar', 'accept')).split(',');
  assert.equal(aceitas.length, 17);
  for (const ext of aceitas) {
    assert.match(ext, /^\.[a-z]+$/);
    await esperaOperacao(p, () => p.setInputFiles('#arquivoEnviar', { name: 'anexo' + ext, mimeType: 'application/octet-stream', buffer: Buffer.from('x') }));
    await p.waitForFunction((id) => window.vorsa.documento().no.some((n) => n.id === id), 'AR_anexo' + ext);
  }
  // Anything else is refused, in the server's words.
  await esperaOperacao(p, () => p.setInputFiles('#arquivoEnviar', { name: 'programa.exe', mimeType: 'application/octet-stream', buffer: Buffer.from('x') }));
  assert.equal(await mensagemLida(p), 'extensão de arquivo não permitido');
  await p.close();
});

test('a busca na web parte do nome do item, seus itens ficam fora do desenho, e Ajustar à tela deixa o painel livre', async () => {
  const p = await abre(completo);
  await insere(p, '11222333000181', 1);
  await p.evaluate(() => window.vorsa.posicionado());
  const antes = (await documento(p)).no.map((n) => n.id);
  await p.evaluate((id) => window.selecionaNoid(id, false), ACME);
  await p.click('#bMenuGrafico');
  await p.click('#menuGrafico [data-acao="buscaWeb"]');
  const campo = await p.$eval('#tBusca', (t) => ({ valor: t.value, de: t.selectionStart, ate: t.selectionEnd }));
  assert.deepEqual(campo, { valor: 'ACME COMERCIO DE ALIMENTOS LTDA', de: 0, ate: 31 });
  await esperaOperacao(p, () => p.click('#bBuscaOk'));
  await p.evaluate(() => window.vorsa.posicionado());
  const novos = (await documento(p)).no.map((n) => n.id).filter((id) => !antes.includes(id));
  assert.equal(novos.length, 4, novos.join());
  assert.equal(new URL(metabusca.pedidos.at(-1), 'http://x').searchParams.get('q'), 'ACME COMERCIO DE ALIMENTOS LTDA');
  // In the graph's own coordinates: no new box reaches into the drawing.
  const caixasModelo = await p.evaluate((ids) => ids.map((id) => window.vorsa.grafo().getElementById(id).boundingBox({ includeLabels: true })), antes);
  const desenho = caixasModelo.reduce((b, c) => ({
    x1: Math.min(b.x1, c.x1), y1: Math.min(b.y1, c.y1), x2: Math.max(b.x2, c.x2), y2: Math.max(b.y2, c.y2),
  }));
  await fotografa(p, 'caminhada_busca_web');
  for (const id of novos) {
    const c = await p.evaluate((x) => window.vorsa.grafo().getElementById(x).boundingBox({ includeLabels: true }), id);
    assert.equal(sobrepoe(c, desenho), false, id + ' sobre o desenho');
  }

  // The panel open, "Ajustar à tela" frames the items beside it.
  await p.evaluate((id) => window.selecionaNoid(id, false), ACME);
  await esperaOperacao(p, () => p.click('#bDados'));
  await p.waitForSelector('#painel:not([hidden])');
  await p.click('#bMenuGrafico');
  await p.click('#menuGrafico [data-acao="ajustar"]');
  const painel = await p.$eval('#painel', (e) => e.getBoundingClientRect().toJSON());
  const grafo = await p.$eval('#grafo', (e) => e.getBoundingClientRect().toJSON());
  for (const c of await caixasNaTela(p, antes.concat(novos))) {
    assert.ok(c.x2 <= painel.left && c.x1 >= grafo.left && c.y1 >= grafo.top && c.y2 <= grafo.bottom, c.id + ' sob o painel ou fora da tela');
  }
  await fotografa(p, 'caminhada_ajustar_painel');
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('Localizar mostra um achado num zoom legível, e Esc volta à vista de antes', async () => {
  const p = await abre(simples);
  await insere(p, '11222333000181', 1);
  await p.evaluate(() => window.vorsa.posicionado());
  const vista = () => p.evaluate(() => {
    const cy = window.vorsa.grafo();
    return { zoom: cy.zoom(), pan: cy.pan() };
  });
  const antes = await vista();
  await p.fill('#tBuscaRapida', 'MARIA');
  await p.waitForFunction(() => document.getElementById('status').textContent === '1 item localizado.');
  await p.evaluate(() => window.vorsa.posicionado());
  const achado = await vista();
  assert.ok(achado.zoom <= 1.2 + 1e-9, 'zoom ' + achado.zoom);
  const [caixa] = await caixasNaTela(p, [MARIA]);
  const grafo = await p.$eval('#grafo', (e) => e.getBoundingClientRect().toJSON());
  assert.ok(caixa.x1 >= grafo.left && caixa.x2 <= grafo.right && caixa.y1 >= grafo.top && caixa.y2 <= grafo.bottom);
  assert.ok(caixa.x2 - caixa.x1 < grafo.width / 3, 'o item não enche a tela');
  await fotografa(p, 'caminhada_localizar');
  await p.keyboard.press('Escape');
  await p.evaluate(() => window.vorsa.posicionado());
  const depois = await vista();
  assert.ok(Math.abs(depois.zoom - antes.zoom) < 1e-6 && Math.abs(depois.pan.x - antes.pan.x) < 0.5 &&
    Math.abs(depois.pan.y - antes.pan.y) < 0.5, JSON.stringify({ antes, depois }));
  assert.deepEqual(await p.evaluate(() => window.vorsa.grafo().$(':selected').map((n) => n.id())), [MARIA], 'o achado fica selecionado');
  assert.equal(await p.evaluate(() => document.activeElement.id), 'grafo');
  await p.close();
});

test('o painel, os rótulos e as dicas escrevem dinheiro, telefones e CNPJs na forma brasileira', async () => {
  const p = await abre(simples, 'grafico/1/11222333000181');
  await p.waitForFunction((id) => window.vorsa.documento().no.some((n) => n.id === id), ACME);
  await p.evaluate(() => window.vorsa.posicionado());
  await p.evaluate((id) => window.selecionaNoid(id, false), ACME);
  await esperaOperacao(p, () => p.click('#bDados'));
  await p.waitForSelector('#painel:not([hidden])');
  const membro = (k) => p.textContent(`#painelCorpo tr[data-membro="${k}"] td`);
  assert.equal(await membro('capital_social'), 'R$ 150.000,00');
  assert.equal(await membro('telefone1'), '(11) 3214-5678');
  await fotografa(p, 'caminhada_painel');

  // A phone item is written as the panel writes phones.
  await p.evaluate(() => window.vorsa.incorpora({ no: [{ id: 'TE_11 32145678', descricao: '', camada: 1 }], ligacao: [] }));
  await p.waitForFunction(() => window.vorsa.grafo().getElementById('TE_11 32145678').length === 1);
  assert.equal(await p.evaluate(() => window.vorsa.grafo().getElementById('TE_11 32145678').data('rotulo')), '(11) 3214-5678');

  // The tooltip names the item as its label does, without the raw id.
  const pos = await posicaoNaTela(p, ACME);
  await p.mouse.move(pos.x, pos.y);
  await p.waitForFunction(() => document.getElementById('grafo').title !== '');
  assert.equal(await p.getAttribute('#grafo', 'title'), '11.222.333/0001-81 · ACME COMERCIO DE ALIMENTOS LTDA');

  // Partners listed in a record (stored data may bring them) show their
  // CNPJ formatted.
  await p.route('**/dadosjson/**', (r) => r.fulfill({
    contentType: 'application/json',
    body: JSON.stringify({
      id: BETA, razao_social: 'BETA SERVICOS LTDA', cnpj_formatado: '44.555.666/0001-70',
      dados_socios: [{ nome_socio: 'HOLDING GAMA SA', cnpj_cpf_socio: '77888999000181', cod_qualificacao: 'Sócio' }],
    }),
  }));
  await p.evaluate((id) => window.vorsa.incorpora({ no: [{ id, descricao: 'BETA SERVICOS LTDA', camada: 1 }], ligacao: [] }), BETA);
  await p.waitForFunction((id) => window.vorsa.grafo().getElementById(id).length === 1, BETA);
  await p.evaluate((id) => window.selecionaNoid(id, false), BETA);
  await esperaOperacao(p, () => p.click('#bDados'));
  await p.waitForFunction(() => document.getElementById('painelTitulo').textContent === 'BETA SERVICOS LTDA');
  assert.match(await p.textContent('#painelCorpo ul.socios'), /77\.888\.999\/0001-81 · Sócio/);
  await p.unroute('**/dadosjson/**');

  // What a removal says is counted in items and links.
  await p.click('#bFecharPainel');
  const casos = [
    { seletor: 'edge', status: '1 ligação removida.' },
    { seletor: 'node[id = "TE_11 32145678"]', status: '1 item removido.' },
    { seletor: 'node[id ^= "PF_"]', status: '2 itens removidos.' },
  ];
  for (const caso of casos) {
    await p.evaluate((seletor) => {
      const cy = window.vorsa.grafo();
      cy.elements().unselect();
      (seletor === 'edge' ? cy.$(seletor).first() : cy.$(seletor)).select();
    }, caso.seletor);
    await p.focus('#grafo');
    await p.keyboard.press('Delete');
    assert.equal(await p.textContent('#status'), caso.status, caso.seletor);
  }
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('com o servidor parado, o mapa dos endereços diz na página que o servidor não respondeu', async () => {
  const srv = await iniciaServidor({});
  let parado = false;
  try {
    const p = await abre(srv, 'grafico/0/11222333000181');
    await p.waitForFunction(() => window.vorsa.documento().no.length === 1);
    await srv.para();
    parado = true;
    const janelas = nav.contexto.pages().length;
    await p.click('#bMenuArquivo');
    await p.click('#menuArquivo [data-acao="mapa"]');
    assert.equal(await mensagemLida(p), 'Não foi possível falar com o servidor: sem conexão, ou o servidor parou ou não respondeu. ' +
      'Verifique a conexão e tente de novo.');
    assert.equal(nav.contexto.pages().length, janelas, 'nenhuma janela aberta para a página de erro do navegador');
    await p.close();
  } finally {
    if (!parado) {
      await srv.para();
    }
  }
});
