// Demonstration mode: the graph leaves out the shared addresses, phones and
// e-mails, and the page says so once, with the first graph it draws.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ambiente, abrePagina, documento, fotografa, exigeRota, insere } from './servidor.mjs';

const ACME = 'PJ_11222333000181';
const AVISO = 'Versão de demonstração: as ligações por endereço, telefone e e-mail ' +
  'compartilhados não aparecem no gráfico.';

const amb = ambiente({ ini: { demo: true } });

test('o aviso da versão de demonstração aparece uma vez', async () => {
  await exigeRota(amb.srv.base, 'grafojson/cnpj/0/_', { listaIds: [] });
  const p = await abrePagina(amb.nav.contexto, amb.srv.base);
  await insere(p, '11.222.333/0001-81', 1);
  await p.waitForSelector('#dlgMensagem[open]');
  assert.equal(await p.textContent('#dlgMensagemTexto'), AVISO);
  await fotografa(p, 'demo-aviso');
  await p.click('#dlgMensagem button');
  await p.waitForFunction(() => !document.getElementById('dlgMensagem').open);
  const doc = await documento(p);
  assert.ok(doc.no.some((n) => n.id === ACME));
  assert.ok(doc.no.every((n) => !/^(EN|TE|EM)_/.test(n.id)));

  // The next graph comes without it.
  await insere(p, 'JOAO DA SILVA', 1);
  assert.equal(await p.evaluate(() => document.getElementById('dlgMensagem').open), false);
  assert.ok((await documento(p)).no.some((n) => n.id === 'PJ_44555666000170'));
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});
