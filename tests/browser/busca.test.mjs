// Web search from the page: the search menu against a stand-in metasearch
// service and stand-in web pages (result nodes linked to the search node,
// keyword nodes linked to each page), the keywords of one page and of one
// user file from the item's menu, the failure message, and a server that
// searches without keywords.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { iniciaServidor, iniciaNavegador, abrePagina, documento, fotografa, esperaOperacao, posicaoNaTela, servidorFalso } from './servidor.mjs';

const PAGINAS = {
  '/obra': '<html><head><title>Obra</title><style>p{}</style></head><body><p>A Construtora Horizonte Ltda ' +
    'venceu a licitação. O diretor Roberto Almeida Prado disse que a obra começa em março. A Construtora ' +
    'Horizonte Ltda já fez duas pontes.</p></body></html>',
  '/noticia': '<p>Segundo a Polícia Federal, o empresário Carlos Eduardo Mendes foi ouvido ontem.</p>',
};

let paginas;
let metabusca;
let busca;
let nav;

before(async () => {
  paginas = await servidorFalso((u) => {
    const corpo = PAGINAS[u.pathname];
    return corpo ? { tipo: 'text/html; charset=utf-8', corpo } : { status: 404, tipo: 'text/html', corpo: '<p>não há</p>' };
  });
  metabusca = await servidorFalso((u) => {
    if (u.searchParams.get('q') === 'falha') {
      return { status: 503, tipo: 'text/html', corpo: '<h1>Serviço indisponível</h1>' };
    }
    const results = [
      { url: paginas.base + '/obra', title: 'Obra da ponte', content: 'A construtora venceu.' },
      // The address holds an escape and a "&": the page's item menu must
      // hand it to the server as written.
      { url: paginas.base + '/noticia?id=7&t=a%20b', title: 'Notícia', content: 'Empresário ouvido.' },
    ];
    return { tipo: 'application/json', corpo: JSON.stringify({ query: u.searchParams.get('q'), results }) };
  });
  const overlay = (chaves) => '[ETC]\nbusca_google = 1\nbusca_chaves = ' + (chaves ? 1 : 0) +
    '\nlimiter_google = 1000/minute\nurl_metabusca = ' + metabusca.base +
    '\nurl_pagina_busca = ' + paginas.base + '/resultados\n';
  busca = await iniciaServidor({ args: ['-k', 'busca.ini', '-d'], arquivos: { 'busca.ini': overlay(true) } });
  busca.semChaves = await iniciaServidor({ args: ['-k', 'busca.ini'], arquivos: { 'busca.ini': overlay(false) } });
  nav = await iniciaNavegador();
});

after(async () => {
  if (nav) {
    await nav.fecha();
  }
  for (const s of [busca && busca.semChaves, busca]) {
    if (s) {
      await s.para();
    }
  }
  for (const s of [paginas, metabusca]) {
    if (s) {
      await s.fecha();
    }
  }
});

// Searches `q` from the toolbar menu, asking `chaves` keywords per page
// (null: the field is not offered).
async function buscaPeloMenu(p, q, chaves) {
  await p.click('#bMenuGrafico');
  await p.click('#menuGrafico [data-acao="buscaWeb"]');
  await p.fill('#tBusca', q);
  if (chaves !== null) {
    await p.fill('#nBuscaChaves', String(chaves));
  } else {
    assert.equal(await p.isVisible('#nBuscaChaves'), false, 'campo de palavras-chave oferecido');
  }
  await esperaOperacao(p, () => p.click('#bBuscaOk'));
}

// Right-clicks the drawn item `id` and picks the keyword action. Only the
// right button: the menu selects the item it is opened on, and a left click
// just before it could count as the second half of a double click (which opens
// the record panel over the item) when the page answers slowly.
async function palavrasDoItem(p, id) {
  const pos = await posicaoNaTela(p, id);
  await p.mouse.click(pos.x, pos.y, { button: 'right' });
  await p.waitForFunction((x) => {
    const s = window.vorsa.grafo().$(':selected');
    return s.length === 1 && s[0].id() === x && !document.getElementById('menuContexto').hidden;
  }, id);
  await esperaOperacao(p, () => p.click('#menuContexto [data-acao="palavrasChave"]'));
}

const ligacoes = (doc, label) => doc.ligacao.filter((l) => l.label === label).map((l) => [l.origem, l.destino]);

test('a busca do menu traz os resultados ligados à busca e as palavras-chave de cada página', async () => {
  const p = await abrePagina(nav.contexto, busca.base);
  const antes = paginas.pedidos.length;
  await buscaPeloMenu(p, 'ponte Horizonte', 5);
  const doc = await documento(p);
  const raiz = 'LI_' + paginas.base + '/resultados/?q=ponte%20Horizonte';
  const obra = 'LI_' + paginas.base + '/obra';
  const noticia = 'LI_' + paginas.base + '/noticia?id=7&t=a%20b';
  const campos = (id) => {
    const n = doc.no.find((x) => x.id === id);
    return n && [n.descricao, n.imagem, n.cor, n.camada, n.nota];
  };
  assert.deepEqual(campos(raiz), ['ponte Horizonte', 'search.png', 'dodgerblue', 0, undefined]);
  assert.deepEqual(campos(obra), ['Obra da ponte', '', 'yellow', 1, 'A construtora venceu.']);
  assert.deepEqual(campos(noticia), ['Notícia', '', 'yellow', 1, 'Empresário ouvido.']);
  assert.deepEqual(ligacoes(doc, 'busca'), [[raiz, obra], [raiz, noticia]]);
  assert.deepEqual(ligacoes(doc, 'chave').sort(), [
    [noticia, 'CH_Carlos Eduardo Mendes'], [noticia, 'CH_Polícia Federal'],
    [obra, 'CH_Construtora Horizonte Ltda'], [obra, 'CH_Roberto Almeida Prado'],
  ]);
  assert.deepEqual(campos('CH_Construtora Horizonte Ltda'), ['', 'key.png', '', 2, '']);
  const pedido = new URL(metabusca.pedidos.at(-1), 'http://x');
  assert.equal(pedido.pathname, '/search');
  assert.deepEqual(['q', 'format', 'pageno', 'language', 'engines'].map((k) => pedido.searchParams.get(k)),
    ['ponte Horizonte', 'json', '1', 'pt-BR', 'yandex,bing,duckduckgo']);
  assert.deepEqual(paginas.pedidos.slice(antes).sort(), ['/noticia?id=7&t=a%20b', '/obra']);
  assert.match(await p.textContent('#status'), /^7 itens novos, 6 ligações novas\.$/);
  assert.deepEqual(p.errosDaPagina, []);
  await fotografa(p, 'busca_web');
  await p.close();
});

test('as palavras-chave de um link e de um arquivo enviado, pelo menu do item', async () => {
  const p = await abrePagina(nav.contexto, busca.base);
  await buscaPeloMenu(p, 'notícia', 0);
  const noticia = 'LI_' + paginas.base + '/noticia?id=7&t=a%20b';
  assert.equal((await documento(p)).no.filter((n) => n.id.startsWith('CH_')).length, 0);
  const antes = paginas.pedidos.length;
  await palavrasDoItem(p, noticia);
  assert.deepEqual(paginas.pedidos.slice(antes), ['/noticia?id=7&t=a%20b']);
  assert.deepEqual(ligacoes(await documento(p), 'chave').sort(),
    [[noticia, 'CH_Carlos Eduardo Mendes'], [noticia, 'CH_Polícia Federal']]);

  await esperaOperacao(p, () => p.setInputFiles('#arquivoEnviar', {
    name: 'ata.txt', mimeType: 'text/plain',
    buffer: Buffer.from('Ata da reunião. A Companhia Paulista de Trens esteve presente. ' +
      'A advogada Juliana Ferreira Lopes leu o parecer.'),
  }));
  await palavrasDoItem(p, 'AR_ata.txt');
  const doc = await documento(p);
  assert.deepEqual(ligacoes(doc, 'chave').filter(([o]) => o === 'AR_ata.txt').sort(),
    [['AR_ata.txt', 'CH_Companhia Paulista de Trens'], ['AR_ata.txt', 'CH_Juliana Ferreira Lopes']]);
  assert.deepEqual(p.errosDaPagina, []);
  await fotografa(p, 'busca_palavras_item');
  await p.close();
});

test('uma falha do serviço de busca aparece como a mensagem do servidor', async () => {
  const p = await abrePagina(nav.contexto, busca.base);
  await buscaPeloMenu(p, 'falha', 3);
  await p.waitForSelector('#dlgMensagem[open]');
  assert.equal(await p.textContent('#dlgMensagemTexto'), 'Servidor não foi configurado para esta ação-A');
  assert.equal((await documento(p)).no.length, 0);
  await p.close();
});

test('sem busca_chaves a página busca sem palavras-chave e não oferece a ação do item', async () => {
  const p = await abrePagina(nav.contexto, busca.semChaves.base);
  await buscaPeloMenu(p, 'ponte', null);
  const doc = await documento(p);
  assert.equal(doc.no.length, 3);
  assert.equal(doc.no.filter((n) => n.id.startsWith('CH_')).length, 0);
  const pos = await posicaoNaTela(p, 'LI_' + paginas.base + '/obra');
  await p.mouse.click(pos.x, pos.y, { button: 'right' });
  await p.waitForSelector('#menuContexto:not([hidden])');
  assert.equal(await p.isVisible('#menuContexto [data-acao="palavrasChave"]'), false);
  await p.close();
});
