// What the page shows and refuses: the menu items of a remote visitor, the
// context menu on a long press, graph files that are not graphs, CNPJs with
// wrong check digits and alphanumeric ones, the texts of failed calls, the
// narrow layout, and the keyboard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ambiente, abrePagina, iniciaCelular, posicaoNaTela, documento, fotografa, exigeRota, esperaOperacao, insere } from './servidor.mjs';

const ACME = 'PJ_11222333000181';

const amb = ambiente();

const ids = (doc) => doc.no.map((n) => n.id).sort();
const exigeRotaGrafo = () => exigeRota(amb.srv.base, 'grafojson/cnpj/0/_', { listaIds: [] });
const mensagem = async (p) => {
  await p.waitForSelector('#dlgMensagem[open]');
  return p.textContent('#dlgMensagemTexto');
};

// The items of the toolbar menus and of the context menu that show.
const itensVisiveis = (p) => p.evaluate(() => {
  const r = {};
  document.querySelectorAll('#menuArquivo [data-acao], #menuGrafico [data-acao], #menuContexto [data-acao]').forEach((b) => {
    const menu = b.closest('[role=menu]');
    const antes = menu.hidden;
    menu.hidden = false;
    menu.parentElement.classList.add('aberto');
    r[b.dataset.acao] = b.offsetParent !== null && getComputedStyle(b).display !== 'none';
    menu.parentElement.classList.remove('aberto');
    menu.hidden = antes;
  });
  return r;
});

test('itens do usuário local e da busca por palavras-chave só aparecem a quem os tem', async () => {
  const soLocal = ['enviarArquivo', 'acao', 'abrirArquivo'];
  const soChaves = ['palavrasChave'];
  const casos = [
    { endereco: amb.srv.base, local: true },
    { endereco: amb.srv.base.replace('127.0.0.1', '127.0.0.2'), local: false },
  ];
  for (const caso of casos) {
    const p = await abrePagina(amb.nav.contexto, caso.endereco);
    assert.equal(await p.evaluate(() => window.parametros.usuarioLocal), caso.local, caso.endereco);
    const vis = await itensVisiveis(p);
    for (const a of soLocal) {
      assert.equal(vis[a], caso.local, caso.endereco + ' ' + a);
    }
    // Neither keywords nor a local database on this server.
    for (const a of soChaves.concat(['baseLocal'])) {
      assert.equal(vis[a], false, caso.endereco + ' ' + a);
    }
    for (const a of ['salvar', 'abrirJsonLocal', 'xlsx', 'leiaute', 'paginaAjuda', 'sobre', 'expandir1', 'remover']) {
      assert.equal(vis[a], true, caso.endereco + ' ' + a);
    }
    await p.close();
  }
});

test('um toque longo abre o menu do item e tirar o dedo não o fecha', async () => {
  await exigeRotaGrafo();
  const p = await abrePagina(amb.nav.contexto, amb.srv.base + 'grafico/0/11222333000181');
  await p.waitForFunction(() => window.vorsa.documento().no.length === 1);
  const cdp = await amb.nav.contexto.newCDPSession(p);
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
  const pos = await posicaoNaTela(p, ACME);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [pos] });
  // Held until the menu opens (the long press has been seen), then lifted.
  // The browser hands the page the events that lifting makes (the tap, the
  // click) before any later input: a pointer move over the empty corner of
  // the drawing, once handled, comes after all of them.
  await p.waitForSelector('#menuContexto:not([hidden])');
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await p.evaluate(() => {
    window.__depoisDeTirar = false;
    document.addEventListener('mousemove', () => { window.__depoisDeTirar = true; }, { once: true, capture: true });
  });
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: 40, y: 300 });
  await p.waitForFunction(() => window.__depoisDeTirar);
  assert.equal(await p.isVisible('#menuContexto'), true, 'o menu continua aberto');
  assert.deepEqual(await p.evaluate(() => window.vorsa.grafo().nodes(':selected').map((n) => n.id())), [ACME]);
  await fotografa(p, 'toque_longo');
  // A short tap elsewhere closes it.
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 40, y: 300 }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await p.waitForFunction(() => document.getElementById('menuContexto').hidden);
  await p.close();
});

test('um arquivo que não é gráfico é recusado e o gráfico desenhado fica', async () => {
  await exigeRotaGrafo();
  const casos = [
    { nome: 'objeto.json', conteudo: '{"a":1}', texto: 'O arquivo objeto.json não é um gráfico desta aplicação (um objeto JSON com a lista de itens "no"). O gráfico desenhado foi mantido.' },
    { nome: 'lista.json', conteudo: '[{"no":[]}]', texto: 'O arquivo lista.json não é um gráfico desta aplicação (um objeto JSON com a lista de itens "no"). O gráfico desenhado foi mantido.' },
    { nome: 'texto.json', conteudo: 'não é json', texto: 'O arquivo texto.json não é um JSON válido. O gráfico desenhado foi mantido.' },
  ];
  const p = await abrePagina(amb.nav.contexto, amb.srv.base + 'grafico/0/11222333000181');
  await p.waitForFunction(() => window.vorsa.documento().no.length === 1);
  for (const caso of casos) {
    await p.setInputFiles('#arquivoJsonLocal', { name: caso.nome, mimeType: 'application/json', buffer: Buffer.from(caso.conteudo) });
    assert.equal(await mensagem(p), caso.texto, caso.nome);
    await p.click('#dlgMensagem button');
    assert.deepEqual(ids(await documento(p)), [ACME], caso.nome);
  }
  // A graph file replaces the drawing.
  const grafo = { no: [{ id: 'PE_DE ARQUIVO SA', descricao: '', camada: 0, posicao: { x: 5, y: 5 } }], ligacao: [] };
  await p.setInputFiles('#arquivoJsonLocal', { name: 'g.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(grafo)) });
  await p.waitForFunction(() => window.vorsa.documento().no.length === 1 && window.vorsa.documento().no[0].id === 'PE_DE ARQUIVO SA');
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('CNPJ com dígitos verificadores errados é avisado; um válido ou que está na base não', async () => {
  await exigeRotaGrafo();
  const casos = [
    { texto: '11.222.333/0001-80', camadas: 0, esperados: [], mensagem: 'O CNPJ 11.222.333/0001-80 tem dígitos verificadores errados e não está na base: confira o número digitado.' },
    { texto: '11222333000180; 11222333000181', camadas: 0, esperados: [ACME], mensagem: 'O CNPJ 11.222.333/0001-80 tem dígitos verificadores errados e não está na base: confira o número digitado.' },
    { texto: '11222333000180\n99888777000160', camadas: 1, esperados: [], mensagem: 'Os CNPJs 11.222.333/0001-80, 99.888.777/0001-60 têm dígitos verificadores errados e não estão na base: confira o número digitado.' },
    { texto: '12.ABC.345/01DE-36', camadas: 0, esperados: [], mensagem: 'O CNPJ 12.ABC.345/01DE-36 tem dígitos verificadores errados e não está na base: confira o número digitado.' },
    // In the fixture base despite its check digits: drawn, nothing said.
    { texto: '44555666000170', camadas: 0, esperados: ['PJ_44555666000170'] },
    { texto: '11222333000181', camadas: 0, esperados: [ACME] },
  ];
  for (const caso of casos) {
    const p = await abrePagina(amb.nav.contexto, amb.srv.base);
    await insere(p, caso.texto, caso.camadas);
    assert.deepEqual(ids(await documento(p)), caso.esperados, caso.texto);
    if (caso.mensagem) {
      assert.equal(await mensagem(p), caso.mensagem, caso.texto);
    } else {
      assert.equal(await p.evaluate(() => document.getElementById('dlgMensagem').open), false, caso.texto);
    }
    await p.close();
  }
});

test('uma pessoa com 0 camadas: a página diz por que nada foi desenhado', async () => {
  await exigeRotaGrafo();
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  await insere(p, 'JOAO DA SILVA', 0);
  assert.equal(await mensagem(p), 'Com 0 camadas o gráfico mostra só empresas (CNPJ). Pessoas, procuradas pelo nome ou pelo CPF, ' +
    'aparecem a partir de 1 camada, ligadas às suas empresas: escolha 1 camada ou mais.');
  await p.click('#dlgMensagem button');
  await insere(p, 'JOAO DA SILVA', 1);
  assert.ok(ids(await documento(p)).includes('PF_***123456**-JOAO DA SILVA'));
  await p.close();
});

test('CNPJ alfanumérico: rótulo e título formatados como NN.NNN.NNN/NNNN-NN', async () => {
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  const casos = [
    { id: 'PJ_12ABC34501DE35', linha: '12.ABC.345/01DE-35' },
    { id: 'PJ_11222333000181', linha: '11.222.333/0001-81' },
    { id: 'PJ_12abc34501de35', linha: '12abc34501de35' },
  ];
  for (const caso of casos) {
    await p.evaluate((id) => window.vorsa.incorpora({ no: [{ id, descricao: 'EMPRESA', camada: 0 }], ligacao: [] }), caso.id);
    const rotulo = await p.evaluate((id) => window.vorsa.grafo().getElementById(id).data('rotulo'), caso.id);
    assert.equal(rotulo, caso.linha + '\nEMPRESA', caso.id);
  }
  await p.close();
});

test('falhas do servidor e da conexão viram mensagens em português', async () => {
  await exigeRotaGrafo();
  const casos = [
    {
      resposta: { status: 429, headers: { 'Retry-After': '30' }, body: '<h1>Too Many Requests</h1><p>20 per 1 minute</p>' },
      texto: 'Limite de consultas atingido: o servidor recusou por excesso de pedidos em pouco tempo. Tente de novo em 30 segundos.',
    },
    {
      resposta: { status: 429, body: '<!doctype html>\n<title>429 Too Many Requests</title>\n<h1>Too Many Requests</h1>\n<p>20/minute</p>\n' },
      texto: 'Limite de consultas atingido: o servidor recusou por excesso de pedidos em pouco tempo. Este servidor aceita até 20 consultas por minuto de cada endereço. Tente de novo em até um minuto.',
    },
    {
      resposta: { status: 429, body: '100 per 2 hours' },
      texto: 'Limite de consultas atingido: o servidor recusou por excesso de pedidos em pouco tempo. Este servidor aceita até 100 consultas por 2 horas de cada endereço. Tente de novo em até 2 horas.',
    },
    {
      aborta: true,
      texto: 'Não foi possível falar com o servidor: sem conexão, ou o servidor parou ou não respondeu. Verifique a conexão e tente de novo.',
    },
  ];
  for (const caso of casos) {
    const p = await abrePagina(amb.nav.contexto, amb.srv.base);
    await insere(p, '11222333000181', 0);
    assert.equal(await p.textContent('#status'), '1 item novo, 0 ligações novas.');
    await p.route('**/grafojson/**', (rota) => (caso.aborta ? rota.abort('failed') : rota.fulfill(caso.resposta)));
    await p.evaluate((id) => window.selecionaNoid(id, false), ACME);
    await esperaOperacao(p, () => p.keyboard.press('1'));
    assert.equal(await p.textContent('#dlgMensagemTitulo'), 'Erro');
    assert.equal(await mensagem(p), caso.texto);
    assert.equal(await p.textContent('#status'), '', 'a barra de estado não guarda o resultado anterior');
    await p.close();
  }
});

test('tela estreita: menus dentro da tela, barra de ícones, painel de largura inteira', async (t) => {
  await exigeRotaGrafo();
  // On a phone a menu that runs past the right edge widens the page, and
  // the page's width no longer says where the screen ends.
  const celular = await iniciaCelular({ width: 400, height: 780 });
  t.after(() => celular.fecha());
  const telas = [
    { contexto: amb.nav.contexto, tela: { width: 360, height: 700 }, nome: '360' },
    { contexto: amb.nav.contexto, tela: { width: 400, height: 700 }, nome: '400' },
    { contexto: celular.contexto, nome: '400 celular' },
  ];
  for (const { contexto, tela, nome } of telas) {
    const p = await abrePagina(contexto, amb.srv.base + 'grafico/1/11222333000181', tela);
    const largura = await p.evaluate(() => document.documentElement.clientWidth);
    await p.waitForFunction(() => window.vorsa.documento().no.length === 3);
    const dentro = (sel) => p.$eval(sel, (e, w) => {
      const r = e.getBoundingClientRect();
      return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= document.documentElement.clientHeight && r.width > 0;
    }, largura);
    for (const menu of ['#bMenuArquivo', '#bMenuGrafico']) {
      await p.click(menu);
      const itens = menu === '#bMenuArquivo' ? '#menuArquivo' : '#menuGrafico';
      assert.equal(await dentro(itens), true, nome + ' ' + menu);
      // Every item shows whole: none runs past the screen or is cut.
      const cortados = await p.$$eval(itens + ' button', (bs, w) => bs.filter((b) => b.offsetParent !== null)
        .filter((b) => b.getBoundingClientRect().right > w || b.scrollWidth > b.clientWidth).map((b) => b.textContent), largura);
      assert.deepEqual(cortados, [], nome + ' ' + menu);
      await fotografa(p, 'estreito_menu_' + (menu === '#bMenuArquivo' ? 'arquivo_' : '') + nome.replace(' ', '_'));
      await p.click(menu);
    }
    const barra = await p.$eval('#barra', (b) => b.getBoundingClientRect().height);
    assert.ok(barra < 100, nome + ': a barra cabe em duas linhas (' + barra + ' px)');
    assert.equal(await p.isVisible('#tBuscaRapida'), true, nome + ': a busca aparece');
    assert.equal(await p.isVisible('#bInserir .rotulo'), false, nome + ': botões só com ícones');
    assert.equal(await dentro('#bMenuGrafico'), true, nome);
    // The context menu of an item.
    const pos = await posicaoNaTela(p, ACME);
    await p.mouse.click(pos.x, pos.y, { button: 'right' });
    assert.equal(await dentro('#menuContexto'), true, nome + ' menu do item');
    await p.keyboard.press('Escape');
    await esperaOperacao(p, () => p.keyboard.press('d'));
    await p.waitForSelector('#painel:not([hidden])');
    const painel = await p.$eval('#painel', (e) => e.getBoundingClientRect().width);
    assert.equal(Math.round(painel), largura, nome + ': painel de largura inteira');
    await fotografa(p, 'estreito_painel_' + nome.replace(' ', '_'));
    assert.deepEqual(p.errosDaPagina, []);
    await p.close();
  }
  const c = await amb.nav.contexto.newPage();
  await c.setViewportSize({ width: 360, height: 700 });
  await c.goto(amb.srv.base + 'consulta_cnpj?cnpj=11222333000181');
  const transborda = await c.$$eval('.empresa', (es) => es.some((e) => e.scrollWidth > e.clientWidth + 1 || e.getBoundingClientRect().right > window.innerWidth));
  assert.equal(transborda, false, 'a tabela de sócios fica dentro da caixa');
  await fotografa(c, 'estreito_consulta');
  await c.close();
});

test('teclado: setas entre itens, setas nos menus, Esc sai da busca, Backspace remove', async () => {
  await exigeRotaGrafo();
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  // Three items in a row, far apart.
  await p.evaluate(() => window.vorsa.incorpora({
    no: ['PE_A', 'PE_B', 'PE_C'].map((id, i) => ({ id, descricao: '', camada: 1, posicao: { x: i * 300, y: 0 } })),
    ligacao: [],
  }));
  await p.evaluate(() => window.selecionaNoid('PE_A', false));
  const selecionados = () => p.evaluate(() => window.vorsa.grafo().nodes(':selected').map((n) => n.id()).sort());
  await p.keyboard.press('ArrowRight');
  assert.deepEqual(await selecionados(), ['PE_B']);
  await p.keyboard.press('Shift+ArrowRight');
  assert.deepEqual(await selecionados(), ['PE_B', 'PE_C']);
  await p.keyboard.press('ArrowLeft');
  assert.deepEqual(await selecionados(), ['PE_B']);
  await p.keyboard.press('ArrowUp');
  assert.deepEqual(await selecionados(), ['PE_B'], 'nada acima: a seleção fica');

  // Menus: opened from the keyboard, arrows move the focus, Esc gives it back.
  await p.focus('#bMenuGrafico');
  await p.keyboard.press('Enter');
  const focado = () => p.evaluate(() => document.activeElement.dataset.acao || document.activeElement.id);
  // Neither value links nor web search on this server: the first item is
  // the first one it offers.
  assert.equal(await focado(), 'editarNo');
  await p.keyboard.press('ArrowDown');
  assert.equal(await focado(), 'ligar');
  await p.keyboard.press('ArrowUp');
  await p.keyboard.press('ArrowUp');
  assert.equal(await focado(), 'sobre', 'do primeiro volta ao último');
  await p.keyboard.press('Escape');
  assert.equal(await focado(), 'bMenuGrafico');
  assert.equal(await p.isVisible('#menuGrafico'), false);

  // Esc leaves the search box for the graph area, which shows its ring.
  await p.click('#tBuscaRapida');
  await p.keyboard.type('zzz');
  await p.keyboard.press('Escape');
  assert.equal(await focado(), 'grafo');
  // The search runs a moment after the last key and selects what it finds
  // (here nothing): wait for it, or it would undo the selection made below.
  await p.waitForFunction(() => document.getElementById('status').textContent === '0 itens localizados.');
  await p.keyboard.press('Tab');
  await p.keyboard.press('Shift+Tab');
  assert.equal(await focado(), 'grafo');
  const anel = await p.$eval('#grafo', (g) => getComputedStyle(g, '::after').borderTopWidth);
  assert.equal(anel, '2px');

  await p.evaluate(() => window.selecionaNoid('PE_C', false));
  await p.keyboard.press('Backspace');
  assert.deepEqual(ids(await documento(p)), ['PE_A', 'PE_B']);
  assert.match(await p.textContent('#dlgAjuda'), /Backspace/);
  await p.close();
});

test('o painel de um telefone, endereço ou e-mail tem título legível e não fala de registro', async () => {
  await exigeRota(amb.srv.base, 'dadosjson/_', { idin: ACME });
  const casos = [
    { id: 'TE_11 32145678', titulo: 'Telefone (11) 3214-5678' },
    { id: 'EN_RUA DAS FLORES 10 SAO PAULO SP', titulo: 'Endereço RUA DAS FLORES 10 SAO PAULO SP' },
    { id: 'EM_contato@acme.com.br', titulo: 'E-mail contato@acme.com.br' },
    { id: 'PF_***123456**-JOAO DA SILVA', titulo: 'JOAO DA SILVA (CPF ***123456**)' },
  ];
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  for (const caso of casos) {
    await p.evaluate((id) => window.vorsa.incorpora({ no: [{ id, descricao: '', camada: 1 }], ligacao: [] }), caso.id);
    await p.evaluate((id) => window.selecionaNoid(id, false), caso.id);
    await esperaOperacao(p, () => p.keyboard.press('d'));
    await p.waitForSelector('#painel:not([hidden])');
    assert.equal(await p.textContent('#painelTitulo'), caso.titulo);
    assert.doesNotMatch(await p.textContent('#painelCorpo'), /Sem registro na base/, caso.id);
  }
  await p.close();
});
