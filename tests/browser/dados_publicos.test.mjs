// The footer's notice of newer public data: shown only when the server's
// public-data check names a month after the one of the database in use, and
// never in the way of the page's start.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { ambiente, fotografa, servidorFalso } from './servidor.mjs';

const ROTA = '**/informacao/dados_publicos_cnpj_disponivel';

// The file server's list of months, as the check reads it; started before
// the server, whose ini names it.
let listagem;
const amb = ambiente(async () => {
  listagem = await servidorFalso(() => ({
    tipo: 'text/html',
    corpo: '<html><body><a href="../">..</a><a href="2025-02/">2025-02/</a><a href="2025-03/">2025-03/</a></body></html>',
  }));
  return { ini: { servidorArquivos: listagem.base } };
});
after(async () => {
  if (listagem) {
    await listagem.fecha();
  }
});

// Opens the page with the check answering `corpo` (or, without it, as the
// server answers) and waits until the page has had the answer.
async function abreComVerificacao(corpo) {
  const pagina = await amb.nav.contexto.newPage();
  if (corpo !== undefined) {
    await pagina.route(ROTA, (rota) => rota.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: JSON.stringify(corpo) }));
  }
  pagina.errosDaPagina = [];
  pagina.on('pageerror', (e) => pagina.errosDaPagina.push(e.message));
  await pagina.goto(amb.srv.base);
  await pagina.waitForSelector('body[data-pronto="1"][data-dados-publicos="1"]');
  return pagina;
}

test('a newer month of the public data shows a link in the footer', async () => {
  const url = 'https://arquivos.exemplo/cnpj/dados_abertos_cnpj/2025-04/';
  const p = await abreComVerificacao({ ano_mes_sendo_usado: '2025-03', ano_mes_disponivel: '2025-04', url });
  const aviso = p.locator('#rodape #avisoDadosPublicos');
  await aviso.waitFor();
  assert.equal(await aviso.textContent(), 'Novos dados do CNPJ: 2025-04');
  assert.equal(await aviso.getAttribute('href'), url);
  assert.equal(await aviso.getAttribute('target'), '_blank');
  assert.equal(await aviso.getAttribute('title'),
    'A Receita Federal publicou os dados abertos do CNPJ de 2025-04; a base em uso é de 2025-03. Clique para abrir a lista de meses.');
  assert.ok(await aviso.isVisible());
  await fotografa(p, 'dados_publicos_aviso');
  assert.deepEqual(p.errosDaPagina, []);
  await p.close();
});

test('no notice when the month in use is the newest, unknown, or the check failed', async () => {
  const casos = [
    { ano_mes_sendo_usado: '2025-04', ano_mes_disponivel: '2025-04', url: 'https://x/2025-04/' },
    { ano_mes_sendo_usado: '2025-05', ano_mes_disponivel: '2025-04', url: 'https://x/2025-04/' },
    { ano_mes_sendo_usado: '', ano_mes_disponivel: '2025-04', url: 'https://x/2025-04/' },
    { ano_mes_sendo_usado: '2025-03', ano_mes_disponivel: '2025-04', url: 'javascript:alert(1)' },
    { mensagem: 'Aconteceu algum erro. Não foi possível verificar a página https://x/cnpj/dados_abertos_cnpj/' },
  ];
  for (const corpo of casos) {
    const p = await abreComVerificacao(corpo);
    assert.equal(await p.locator('#avisoDadosPublicos').count(), 0, JSON.stringify(corpo));
    assert.deepEqual(p.errosDaPagina, []);
    await p.close();
  }
  // The server's own answer over the stand-in list: the test database is no
  // full dump, so its month is not compared.
  const antes = listagem.pedidos.length;
  const p = await abreComVerificacao();
  assert.ok(listagem.pedidos.length > antes);
  assert.equal(await p.locator('#avisoDadosPublicos').count(), 0);
  await p.close();
});

test('a check that does not answer leaves the page working', async () => {
  const p = await amb.nav.contexto.newPage();
  let pendente;
  const pedido = new Promise((res) => { pendente = res; });
  // Held until the page has started and opened a dialog.
  await p.route(ROTA, (rota) => pendente(rota));
  await p.goto(amb.srv.base);
  await p.waitForSelector('body[data-pronto="1"]');
  const rota = await pedido;
  await p.click('#bInserir');
  assert.ok(await p.locator('#dlgInserir').isVisible());
  assert.equal(await p.evaluate(() => document.body.dataset.dadosPublicos), undefined);
  await rota.abort();
  await p.waitForSelector('body[data-dados-publicos="1"]');
  assert.equal(await p.locator('#avisoDadosPublicos').count(), 0);
  await p.close();
});
