// Layout benchmark of the main page: in headless chromium, graphs of 150,
// 800 and 3,000 items (shaped like layer expansions, tests/browser/
// grafo_sintetico.mjs) are drawn from scratch, grown by a last layer, and
// rearranged ("Reorganizar", key R). For each it prints the layout time,
// the overlapping items, the overlapping label pairs at zoom 1, the items
// left outside the view after "Ajustar à tela", and the longest delay of
// the pointer moves sent every 50 ms while the layout ran.
//   node bench/pagina/leiaute.mjs [items...]
// Needs the build's copy of the npm packages in vorsa/static/vendor
// (scripts/build) and /usr/bin/chromium (or CHROMIUM).
import http from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { grafoSintetico, medidasDoDesenho } from '../../tests/browser/grafo_sintetico.mjs';

const RAIZ = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const ESTATICOS = join(RAIZ, 'vorsa', 'static');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const TAMANHOS = process.argv.length > 2 ? process.argv.slice(2).map(Number) : [150, 800, 3000];
// A layout still running after this is stopped and reported as such.
const LIMITE_MS = 120000;

if (!existsSync(join(ESTATICOS, 'vendor', 'cytoscape.min.js'))) {
  console.error('vorsa/static/vendor ausente: rode scripts/build antes');
  process.exit(1);
}

const TIPOS = { '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.ico': 'image/vnd.microsoft.icon' };

// The page as the server renders it, with the parameters of a remote
// visitor, and the static files of the repository.
function servidor() {
  const modelo = readFileSync(join(RAIZ, 'vorsa', 'templates', 'vorsa_template.html'), 'utf8');
  const parametros = { base: '/vorsa/', camada: 0, cpfcnpj: '', mensagem: '', lista: '', json: '', listaImagens: [], usuarioLocal: false };
  const pagina = modelo.replace('{{{parametros}}}', JSON.stringify(parametros)).replaceAll('{{raizEstatica}}', '/static/');
  return http.createServer((req, resp) => {
    const caminho = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (caminho === '/vorsa/') {
      resp.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      resp.end(pagina);
      return;
    }
    const arquivo = normalize(join(ESTATICOS, caminho.replace(/^\/static\//, '')));
    if (!caminho.startsWith('/static/') || !arquivo.startsWith(ESTATICOS) || !existsSync(arquivo)) {
      resp.writeHead(404);
      resp.end();
      return;
    }
    resp.writeHead(200, { 'Content-Type': TIPOS[extname(arquivo)] || 'application/octet-stream' });
    resp.end(readFileSync(arquivo));
  });
}

// Runs `acao` in the page while pointer moves go to the graph area every
// 50 ms; answers the seconds it took and the longest delay of a move.
async function comEntradas(pagina, acao) {
  await pagina.evaluate(() => {
    window.__atrasoMaximo = 0;
    if (!window.__sondaInstalada) {
      window.__sondaInstalada = true;
      document.addEventListener('pointermove', (ev) => {
        window.__atrasoMaximo = Math.max(window.__atrasoMaximo, performance.now() - ev.timeStamp);
      });
    }
  });
  let ativo = true;
  const movimentos = (async () => {
    for (let i = 0; ativo; i += 1) {
      await pagina.mouse.move(300 + (i % 2) * 40, 300 + (i % 3) * 20);
      await new Promise((r) => setTimeout(r, 50));
    }
  })();
  const inicio = Date.now();
  let resultado;
  try {
    resultado = await acao();
  } finally {
    ativo = false;
    await movimentos;
  }
  const segundos = (Date.now() - inicio) / 1000;
  const atraso = await pagina.evaluate(() => window.__atrasoMaximo);
  return { segundos, atraso, resultado };
}

// Waits for the layout that the page may still be running (older pages
// place everything before answering).
const esperaLeiaute = (pagina, limite) => pagina.evaluate((ms) => new Promise((resolve) => {
  const v = window.vorsa;
  if (!v.posicionado) {
    resolve('pronto');
    return;
  }
  const t = setTimeout(() => {
    if (v.paraLeiaute) {
      v.paraLeiaute();
    }
    resolve('parado');
  }, ms);
  v.posicionado().then(() => {
    clearTimeout(t);
    resolve('pronto');
  });
}), limite);

async function mede(pagina, cenario, itens, acao) {
  const r = await comEntradas(pagina, async () => {
    await acao();
    return esperaLeiaute(pagina, LIMITE_MS);
  });
  // Measured as drawn, with no item hovered or selected (their labels are
  // drawn larger when zoomed out).
  await pagina.mouse.move(2, 2);
  await pagina.evaluate(() => new Promise((resolve) => {
    window.vorsa.grafo().elements().unselect();
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  }));
  const m = await pagina.evaluate(medidasDoDesenho);
  await pagina.evaluate(() => window.vorsa.grafo().fit(undefined, 50));
  const depois = await pagina.evaluate(medidasDoDesenho);
  const linha = [String(itens).padStart(5), cenario.padEnd(14), (r.segundos.toFixed(2) + ' s' + (r.resultado === 'parado' ? ' (parado)' : '')).padStart(16),
    String(m.itensSobrepostos).padStart(10), String(m.rotulosSobrepostos).padStart(10), String(depois.foraDaTela).padStart(8),
    (Math.round(r.atraso) + ' ms').padStart(10)];
  console.log(linha.join(' '));
}

const srv = servidor();
await new Promise((r) => srv.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${srv.address().port}/vorsa/`;
const perfil = mkdtempSync(join(tmpdir(), 'vorsa-bench-'));
const contexto = await chromium.launchPersistentContext(perfil, {
  executablePath: CHROMIUM, headless: true, viewport: { width: 1280, height: 760 },
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
console.log('itens cenário                 tempo  itens-sob  rótulos-sob  fora  atraso-máx');
try {
  for (const n of TAMANHOS) {
    const doc = grafoSintetico(n, 1);
    // The last layer: the items of the last fifth of the tree, added to
    // the drawing of the rest.
    const corte = Math.round(n * 0.8);
    const antes = { no: doc.no.slice(0, corte), ligacao: [], mensagem: '' };
    const dentro = new Set(antes.no.map((x) => x.id));
    antes.ligacao = doc.ligacao.filter((l) => dentro.has(l.origem) && dentro.has(l.destino));

    let pagina = await contexto.newPage();
    await pagina.goto(url);
    await pagina.waitForSelector('body[data-pronto="1"]');
    await mede(pagina, 'desenho', n, () => pagina.evaluate((d) => { window.vorsa.incorpora(d); }, doc));
    await mede(pagina, 'reorganizar', n, () => pagina.keyboard.press('r'));
    await pagina.close();

    pagina = await contexto.newPage();
    await pagina.goto(url);
    await pagina.waitForSelector('body[data-pronto="1"]');
    await pagina.evaluate((d) => { window.vorsa.incorpora(d); }, antes);
    await esperaLeiaute(pagina, LIMITE_MS);
    await mede(pagina, 'última camada', n, () => pagina.evaluate((d) => { window.vorsa.incorpora(d); }, doc));
    await pagina.close();
  }
} finally {
  await contexto.close();
  rmSync(perfil, { recursive: true, force: true });
  srv.close();
}
