// What the local user does from the page: store in the local database
// (a note typed on an item and a link drawn by hand come back on the next
// graph that reaches the same items, and in the record panel), send a file
// to the server, hand the graph to the action plug-in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  iniciaServidor, iniciaNavegador, abrePagina, documento, fotografa, exigeRota, esperaOperacao, insere, oQueDisseram,
} from './servidor.mjs';

const ACME = 'PJ_11222333000181';
const BETA = 'PJ_44555666000170';

let srv;
let nav;

before(async () => {
  srv = await iniciaServidor({ ini: { baseLocal: true }, args: ['-d'] });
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

test('guardar na base local: a nota e a ligação voltam no gráfico seguinte', async () => {
  await exigeRota(srv.base, 'json_para_base/_', { no: [], ligacao: [] });
  const p = await abrePagina(nav.contexto, srv.base);
  assert.equal(await p.evaluate(() => window.parametros.usuarioLocal), true);
  await insere(p, '11222333000181; 44555666000170', 0);
  await p.evaluate((id) => window.selecionaNoid(id, false), ACME);
  await p.keyboard.press('n');
  await p.fill('#tNoNota', 'investigar');
  await p.click('#bNoOk');
  // A dialog's answer is taken when its close event comes, after the click.
  await p.waitForFunction((id) => window.vorsa.documento().no.some((n) => n.id === id && n.nota === 'investigar'), ACME);
  await p.evaluate((id) => window.selecionaNoid(id, true), BETA);
  await p.keyboard.press('l');
  await p.fill('#tDlgTexto', 'contrato');
  await p.click('#bTextoOk');
  await p.waitForFunction(([a, b]) => window.vorsa.documento().ligacao.some((l) => l.origem === a && l.destino === b && l.label === 'contrato'), [ACME, BETA]);

  await p.click('#bMenuArquivo');
  await p.click('#menuArquivo [data-acao="baseLocal"]');
  await p.fill('#tDlgTexto', 'revisão de março');
  await esperaOperacao(p, () => p.click('#bTextoOk'));
  assert.equal(await p.textContent('#status'), 'Guardado na base local.', await oQueDisseram(p, srv));
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();

  const q = await abrePagina(nav.contexto, srv.base);
  await insere(q, '11222333000181', 1);
  const doc = await documento(q);
  const acme = doc.no.find((n) => n.id === ACME);
  assert.equal(acme.nota, 'investigar');
  assert.ok(doc.no.some((n) => n.id === BETA), 'a ligação guardada traz a outra empresa');
  assert.ok(doc.ligacao.some((l) => l.origem === ACME && l.destino === BETA && l.label === 'contrato'));
  const rotulo = await q.evaluate((id) => window.vorsa.grafo().getElementById(id).data('rotulo'), ACME);
  assert.equal(rotulo, '11.222.333/0001-81\nACME COMERCIO DE ALIMENTOS LTDA\n[investigar]');

  await q.evaluate((id) => window.selecionaNoid(id, false), ACME);
  await esperaOperacao(q, () => q.keyboard.press('d'));
  await q.waitForSelector('#painel:not([hidden])');
  assert.equal(await q.textContent('#painelCorpo tr[data-membro="nota"] td'), 'investigar');
  const outras = await q.$$eval('#painelCorpo ul[data-tipo="outras"] li', (lis) => lis.map((li) => li.innerText));
  assert.ok(outras.some((o) => o.includes('BETA SERVICOS LTDA') && o.includes('contrato')), outras.join(' | '));
  await fotografa(q, 'base_local');
  await q.close();
});

test('enviar um arquivo pela página põe o item do arquivo no gráfico', async () => {
  const p = await abrePagina(nav.contexto, srv.base);
  await esperaOperacao(p, () => p.setInputFiles('#arquivoEnviar', {
    name: 'notas do caso.txt', mimeType: 'text/plain', buffer: Buffer.from('conteúdo'),
  }));
  const doc = await documento(p);
  assert.deepEqual(doc.no.map((n) => [n.id, n.imagem]), [['AR_notas_do_caso.txt', 'icone-grafo-arquivo.png']],
    await oQueDisseram(p, srv));
  assert.equal(readFileSync(join(srv.pasta, 'arquivos', 'notas_do_caso.txt'), 'utf8'), 'conteúdo');
  await p.close();
});

test('a ação do servidor sem plug-in responde com uma mensagem', async () => {
  const p = await abrePagina(nav.contexto, srv.base + 'grafico/0/11222333000181');
  await p.waitForFunction(() => window.vorsa.documento().no.length === 1);
  await p.click('#bMenuArquivo');
  await p.click('#menuArquivo [data-acao="acao"]');
  await p.fill('#tDlgTexto', 'relatorio');
  const [pedido] = await Promise.all([
    p.waitForRequest((r) => r.url().endsWith('/envia_json/relatorio')),
    esperaOperacao(p, () => p.click('#bTextoOk')),
  ]);
  assert.deepEqual(JSON.parse(pedido.postData()).no.map((n) => n.id), [ACME]);
  await p.waitForSelector('#dlgMensagem[open]');
  assert.equal(await p.textContent('#dlgMensagemTexto'), 'Servidor não foi configurada para esta ação');
  await p.close();
});
