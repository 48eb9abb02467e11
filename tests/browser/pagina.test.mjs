// The main page in chromium against the real server and small fixture
// databases: inserting, expanding, the record panel, paths, saving and
// reopening, and hostile input in the path.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { iniciaServidor, iniciaNavegador, abrePagina, documento, fotografa, rotaAusente } from './servidor.mjs';

const ACME = 'PJ_11222333000181';
const BETA = 'PJ_44555666000170';
const JOAO = 'PF_***123456**-JOAO DA SILVA';
const MARIA = 'PF_***654321**-MARIA SOUZA';

let srv;
let nav;

before(async () => {
  srv = await iniciaServidor();
  nav = await iniciaNavegador();
});

after(async () => {
  if (nav) {
    await nav.fecha();
  }
  if (srv) {
    await srv.para();
  }
});

// Runs `acao` and waits until the page has finished one more server call.
async function esperaOperacao(pagina, acao) {
  const antes = await pagina.evaluate(() => Number(document.body.dataset.operacoes || 0));
  await acao();
  await pagina.waitForFunction((n) => Number(document.body.dataset.operacoes || 0) > n, antes);
}

async function insere(pagina, texto, camadas) {
  await pagina.click('#bInserir');
  await pagina.fill('#tInserir', texto);
  await pagina.selectOption('#sCamadasInserir', String(camadas));
  await esperaOperacao(pagina, () => pagina.click('#bInserirOk'));
}

const ids = (doc) => doc.no.map((n) => n.id).sort();
const semRotaGrafo = () => rotaAusente(srv.base, 'grafojson/cnpj/0/_', { listaIds: [] });

test('inserir um CNPJ e expandir mantém o que já estava desenhado', async (t) => {
  if (await semRotaGrafo()) {
    t.skip('rota grafojson ausente neste servidor');
    return;
  }
  const p = await abrePagina(nav.contexto, srv.base);
  await insere(p, '11.222.333/0001-81', 0);
  let doc = await documento(p);
  assert.deepEqual(ids(doc), [ACME]);
  assert.equal(doc.no[0].descricao, 'ACME COMERCIO DE ALIMENTOS LTDA');
  assert.equal(doc.no[0].imagem, 'icone-grafo-empresa.png');
  const antes = doc.no[0].posicao;

  await esperaOperacao(p, () => p.keyboard.press('1'));
  doc = await documento(p);
  assert.deepEqual(ids(doc), [ACME, JOAO, MARIA].sort());
  assert.deepEqual(doc.no.find((n) => n.id === ACME).posicao, antes);
  assert.ok(doc.ligacao.some((l) => l.origem === JOAO && l.destino === ACME));
  const imagens = await p.evaluate(() => Array.from(document.images).every((i) => i.complete && i.naturalWidth > 0));
  assert.ok(imagens, 'todos os ícones carregam');
  assert.deepEqual(p.errosDaPagina, []);
  await fotografa(p, 'expandido');
  await p.close();
});

test('o painel mostra o registro da empresa', async (t) => {
  if (await rotaAusente(srv.base, 'dadosjson/_', { idin: ACME })) {
    t.skip('rota dadosjson ausente neste servidor');
    return;
  }
  const p = await abrePagina(nav.contexto, srv.base + 'grafico/0/11222333000181');
  await p.waitForFunction((id) => window.vorsa.documento().no.some((n) => n.id === id), ACME);
  await p.evaluate((id) => window.selecionaNoid(id, false), ACME);
  await esperaOperacao(p, () => p.keyboard.press('d'));
  await p.waitForSelector('#painel:not([hidden])');
  assert.equal(await p.textContent('#painelTitulo'), 'ACME COMERCIO DE ALIMENTOS LTDA');
  const corpo = await p.textContent('#painelCorpo');
  assert.match(corpo, /11\.222\.333\/0001-81/);
  assert.match(corpo, /02 - Ativa/);
  await fotografa(p, 'painel');
  await p.close();
});

test('caminhos entre duas empresas passam pelo sócio comum', async (t) => {
  if (await semRotaGrafo()) {
    t.skip('rota grafojson ausente neste servidor');
    return;
  }
  const p = await abrePagina(nav.contexto, srv.base);
  await insere(p, '11222333000181; 44555666000170', 0);
  await p.waitForFunction(() => window.vorsa.documento().no.length === 2);
  await p.keyboard.press('Control+a');
  await p.click('#bCaminhos');
  await p.selectOption('#sCriterio', 'caminhos');
  await p.selectOption('#sCamadasCaminhos', '1');
  await esperaOperacao(p, () => p.click('#bCaminhosOk'));
  const doc = await documento(p);
  assert.ok(doc.ligacao.some((l) => l.origem === JOAO && l.destino === ACME));
  assert.ok(doc.ligacao.some((l) => l.origem === JOAO && l.destino === BETA));
  const selecionados = await p.evaluate(() => window.vorsa.grafo().nodes(':selected').map((n) => n.id()).sort());
  assert.deepEqual(selecionados, [ACME, BETA, JOAO].sort());
  await fotografa(p, 'caminhos');
  await p.close();
});

test('salvar no servidor e reabrir o gráfico', async (t) => {
  if (await semRotaGrafo()) {
    t.skip('rota grafojson ausente neste servidor');
    return;
  }
  const p = await abrePagina(nav.contexto, srv.base);
  await insere(p, '11222333000181', 1);
  const salvo = await documento(p);
  await p.click('#bMenuArquivo');
  await p.click('#menuArquivo [data-acao="salvar"]');
  await p.fill('#tDlgTexto', 'meu grafo');
  await esperaOperacao(p, () => p.click('#bTextoOk'));
  await p.waitForSelector('#dlgMensagem[open]');
  assert.match(await p.textContent('#dlgMensagemTexto'), /meu_grafo\.json/);
  await p.click('#dlgMensagem button');
  await p.close();

  const q = await abrePagina(nav.contexto, srv.base);
  await q.click('#bMenuArquivo');
  await q.click('#menuArquivo [data-acao="abrir"]');
  await q.fill('#tDlgTexto', 'meu_grafo.json');
  await esperaOperacao(q, () => q.click('#bTextoOk'));
  const aberto = await documento(q);
  assert.deepEqual(ids(aberto), ids(salvo));
  for (const no of salvo.no) {
    assert.deepEqual(aberto.no.find((n) => n.id === no.id).posicao, no.posicao, no.id);
  }
  await q.close();

  const r = await abrePagina(nav.contexto, srv.base + 'grafico_no_servidor/meu_grafo.json');
  await r.waitForFunction((n) => window.vorsa.documento().no.length === n, salvo.no.length);
  assert.equal(await r.evaluate(() => window.parametros.bgrafico_no_servidor), true);
  await r.close();
});

test('um cpfcnpj hostil no caminho não executa script', async () => {
  const hostil = '"</script><script>window.__xss=1</script><img src=x onerror="window.__xss=2">';
  const p = await abrePagina(nav.contexto, srv.base + 'grafico/0/' + encodeURIComponent(hostil));
  assert.equal(await p.evaluate(() => window.__xss), undefined);
  assert.equal(await p.evaluate(() => window.parametros.cpfcnpj), hostil);
  assert.equal(await p.locator('img[src="x"]').count(), 0);
  await p.close();
});

test('um erro do servidor aparece como mensagem legível', async () => {
  const p = await abrePagina(nav.contexto, srv.base);
  await p.evaluate(() => window.vorsa.incorpora({ no: [{ id: 'PJ_11222333000181', descricao: 'X', imagem: 'icone-grafo-empresa.png', camada: 0 }], ligacao: [] }));
  await p.evaluate(() => window.selecionaNoid('PJ_11222333000181', false));
  await p.click('#bMenuArquivo');
  await p.click('#menuArquivo [data-acao="apagar"]');
  await p.fill('#tDlgTexto', 'nao_existe.json');
  await p.click('#bTextoOk');
  await p.waitForSelector('#dlgMensagem[open]');
  assert.equal(await p.textContent('#dlgMensagemTitulo'), 'Erro');
  assert.match(await p.textContent('#dlgMensagemTexto'), /Arquivo não localizado/);
  await p.close();
});
