// What the command line hands the first page: an input list (-a) and a saved
// graph (-j) show on the first page served and on no later one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { iniciaServidor, iniciaNavegador, abrePagina, documento, exigeRota } from './servidor.mjs';

let srv;
let nav;

const grafoSalvo = JSON.stringify({
  no: [{ id: 'PE_SALVA SA', descricao: '', imagem: 'icone-grafo-empresa.png', cor: '', nota: 'salvo', camada: 0, posicao: { x: 10, y: 20 } }],
  ligacao: [],
  mensagem: '',
});

before(async () => {
  srv = await iniciaServidor({
    arquivos: { 'lista.csv': '11222333000181;44555666000170\n', 'arquivos/salvo.json': grafoSalvo },
    args: ['-a', 'lista.csv', '-s', ';', '-j', 'salvo'],
  });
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

test('a lista -a e o gráfico -j só aparecem na primeira página', async () => {
  await exigeRota(srv.base, 'grafojson/cnpj/0/_', { listaIds: [] });
  const p = await abrePagina(nav.contexto, srv.base);
  assert.equal(await p.evaluate(() => window.parametros.lista), '11222333000181\t44555666000170\n');
  assert.equal(await p.evaluate(() => window.parametros.idArquivoServidor), 'salvo');
  const esperados = ['PJ_11222333000181', 'PJ_44555666000170', 'PE_SALVA SA'];
  await p.waitForFunction((n) => window.vorsa.documento().no.length >= n, esperados.length);
  const ids = (await documento(p)).no.map((n) => n.id);
  for (const id of esperados) {
    assert.ok(ids.includes(id), id);
  }
  await p.close();

  const q = await abrePagina(nav.contexto, srv.base);
  const parametros = await q.evaluate(() => window.parametros);
  assert.equal(parametros.lista, '');
  assert.equal(parametros.idArquivoServidor, '');
  assert.equal((await documento(q)).no.length, 0);
  await q.close();
});
