// Benchmark of the main page with large graphs, in headless chromium: graphs
// of 800, 3,000 and 10,000 items shaped like layer expansions
// (tests/browser/grafo_sintetico.mjs), and an expansion of 1,992 items around
// four hubs with the positions of a saved drawing, go through three phases,
// each while pointer moves reach the graph area every 50 ms:
//   desenho      the whole graph arrives as a new answer (read and parsed
//                by the page's own client) and is drawn;
//   digitação    a name is typed into "Localizar no gráfico" a key at a time
//                and the field cleared, then typed into the "Inserir" entry;
//   reorganizar  "Reorganizar" (key R) arranges every item anew;
//   acréscimo    the last fifth of the items, taken out of the drawing,
//                arrives again as a later answer (an expansion) and is
//                placed among the items drawn;
//   desf-acrésc. Ctrl+Z after that answer: its items go;
//   desf-reorg   Ctrl+Z after "Reorganizar" (made again before the phase,
//                with the answer's items back): every item in its place;
//   desf-arrasto Ctrl+Z after an item was dragged with the mouse;
//   desf-remoção Ctrl+Z after the item with the most links was removed
//                (Delete): it and its links come back, and the rest of the
//                drawing stays on screen throughout.
// For each phase it prints its time, the longest task of the page (a
// PerformanceObserver of long tasks, 50 ms and longer), the longest delay
// of a pointer move and of a key press (from the event's time stamp to its
// handler), and after the drawing phases the layout's quality: pairs of
// items whose bodies overlap, pairs of item labels that overlap at zoom 1,
// items outside the view after "Ajustar à tela". After the undo phases,
// whether the drawing is as it was before the step ("certo", or what
// differs).
//   node bench/pagina/leiaute.mjs [items...]   (e.g. 3000 e1992)
// Needs the build's copy of the npm packages in <build>/vorsa/static/vendor
// (scripts/build; the build folder is `build`, or BUILD) and /usr/bin/chromium
// (or CHROMIUM).
import http from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import {
  expansaoComPosicoes, grafoSintetico, medidasDoDesenho, selecionaOMaisLigado,
} from '../../tests/browser/grafo_sintetico.mjs';
import { iniciaPerfil, terminaPerfil } from './perfil.mjs';

const RAIZ = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const ESTATICOS = join(RAIZ, 'vorsa', 'static');
// What the build adds beside the server: the npm packages' scripts.
const ESTATICOS_DA_BUILD = join(process.env.BUILD || join(RAIZ, 'build'), 'vorsa', 'static');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
// A size written `e1992` is an expansion of that many items with the
// positions of a saved drawing (expansaoComPosicoes): four hubs of about
// 500 leaves each.
// --perfil: after each phase, the functions that took most of its longest
// tasks (a CPU profile of the page; the profiler slows the page somewhat).
const PERFIL = process.argv.includes('--perfil');
const ARGUMENTOS = process.argv.slice(2).filter((a) => a !== '--perfil');
const TAMANHOS = ARGUMENTOS.length > 0 ? ARGUMENTOS : ['800', '3000', '10000', 'e1992'];
// A layout still running after this is stopped and reported as such.
const LIMITE_MS = 180000;
// What is typed: a surname that a tenth of the synthetic persons and
// companies carry.
const DIGITADO = 'SOUZA';

if (!existsSync(join(ESTATICOS_DA_BUILD, 'vendor', 'cytoscape.min.js'))) {
  console.error(`${ESTATICOS_DA_BUILD}/vendor ausente: rode scripts/build antes (ou indique BUILD)`);
  process.exit(1);
}

const TIPOS = { '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.ico': 'image/vnd.microsoft.icon' };

// The graph document of the size being measured, which the page asks for
// as it asks the server (a document handed to the page through the
// devtools protocol instead took 300 ms at 10,000 items to arrive, in one
// task that the page itself does not have).
let documentoAtual = '';

// The page as the server renders it, with the parameters of a remote
// visitor, the static files of the repository, and the document.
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
    if (caminho === '/vorsa/documento.json') {
      resp.writeHead(200, { 'Content-Type': 'application/json' });
      resp.end(documentoAtual);
      return;
    }
    // The repository's static files first, then the build's, as the server
    // looks for them.
    const relativo = caminho.replace(/^\/static\//, '');
    // Profiled, the page gets cytoscape's readable build (the same code,
    // with its functions' names).
    if (PERFIL && relativo === 'vendor/cytoscape.min.js') {
      resp.writeHead(200, { 'Content-Type': 'text/javascript' });
      resp.end(readFileSync(join(RAIZ, 'node_modules', 'cytoscape', 'dist', 'cytoscape.umd.js')));
      return;
    }
    const arquivo = [ESTATICOS, ESTATICOS_DA_BUILD]
      .map((raiz) => [raiz, normalize(join(raiz, relativo))])
      .find(([raiz, a]) => a.startsWith(raiz) && existsSync(a))?.[1];
    if (!caminho.startsWith('/static/') || !arquivo) {
      resp.writeHead(404);
      resp.end();
      return;
    }
    resp.writeHead(200, { 'Content-Type': TIPOS[extname(arquivo)] || 'application/octet-stream' });
    resp.end(readFileSync(arquivo));
  });
}

// Installed before the page's own scripts: the long tasks and the delays of
// pointer moves and key presses, kept from the start.
function sondas() {
  window.__tarefas = [];
  window.__atrasos = [];
  new PerformanceObserver((l) => {
    for (const e of l.getEntries()) {
      window.__tarefas.push([e.startTime, e.duration]);
    }
  }).observe({ type: 'longtask', buffered: true });
  for (const tipo of ['pointermove', 'keydown']) {
    document.addEventListener(tipo, (ev) => window.__atrasos.push([tipo, ev.timeStamp, performance.now() - ev.timeStamp]), true);
  }
}

// Runs in the page: the document arrives as the server's answers do, read
// and parsed by the page's own client (servidor.js), and is drawn.
async function chegaResposta() {
  const modulo = new URL('js/servidor.js', document.querySelector('script[src$="vorsa.js"]').src);
  const { chamaServidor } = await import(modulo.href);
  window.vorsa.incorpora(await chamaServidor('documento.json'));
}

// Waits for the layout that the page may still be running.
const esperaLeiaute = (pagina) => pagina.evaluate((ms) => new Promise((resolve) => {
  const v = window.vorsa;
  const t = setTimeout(() => {
    v.paraLeiaute();
    resolve('parado');
  }, ms);
  v.posicionado().then(() => {
    clearTimeout(t);
    resolve('pronto');
  });
}), LIMITE_MS);

// Runs `acao` while pointer moves go to the graph area every 50 ms; answers
// the phase's seconds, its longest task and the longest delays of a pointer
// move and of a key press, in milliseconds.
async function fase(pagina, acao) {
  const cpu = PERFIL ? await iniciaPerfil(contexto, pagina) : null;
  const inicio = await pagina.evaluate(() => performance.now());
  let ativo = true;
  const movimentos = (async () => {
    for (let i = 0; ativo; i += 1) {
      await pagina.mouse.move(300 + (i % 2) * 40, 300 + (i % 3) * 20);
      await new Promise((r) => setTimeout(r, 50));
    }
  })();
  let resultado;
  try {
    resultado = await acao();
  } finally {
    ativo = false;
    await movimentos;
  }
  // The tasks that the last input or change may still cause.
  await pagina.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 100)))));
  const medida = await pagina.evaluate(([t0, r]) => {
    const t1 = performance.now();
    const dentro = (t, d) => t + d > t0 && t < t1;
    const tarefas = window.__tarefas.filter(([t, d]) => dentro(t, d));
    const tarefa = tarefas.reduce((m, [, d]) => Math.max(m, d), 0);
    const atraso = (tipo) => window.__atrasos.filter(([k, t]) => k === tipo && t >= t0 && t <= t1).reduce((m, [, , d]) => Math.max(m, d), 0);
    return { segundos: (t1 - t0) / 1000, tarefa, tarefas, ponteiro: atraso('pointermove'), tecla: atraso('keydown'), resultado: r };
  }, [inicio, resultado]);
  if (cpu) {
    medida.perfil = () => terminaPerfil(cpu, medida.tarefas);
  }
  return medida;
}

// The layout's quality as drawn, with no item hovered or selected (their
// labels are drawn larger when zoomed out).
async function qualidade(pagina) {
  await pagina.mouse.move(2, 2);
  await pagina.evaluate(() => new Promise((resolve) => {
    window.vorsa.grafo().elements().unselect();
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  }));
  const m = await pagina.evaluate(medidasDoDesenho);
  await pagina.evaluate(() => {
    window.vorsa.grafo().fit(undefined, 50);
  });
  const depois = await pagina.evaluate(medidasDoDesenho);
  return { itens: m.itensSobrepostos, rotulos: m.rotulosSobrepostos, fora: depois.foraDaTela };
}

const ms = (x) => (Math.round(x) + ' ms').padStart(9);

function linha(itens, cenario, r, q) {
  const campos = [String(itens).padStart(6), cenario.padEnd(12),
    ((r.segundos.toFixed(1) + ' s') + (r.resultado === 'parado' ? ' (parado)' : '')).padStart(9),
    ms(r.tarefa), ms(r.ponteiro), ms(r.tecla)];
  if (q && typeof q === 'string') {
    campos.push('  ' + q);
  } else if (q) {
    campos.push(String(q.itens).padStart(6), String(q.rotulos).padStart(8), String(q.fora).padStart(5));
  }
  console.log(campos.join(' '));
  return r.perfil ? r.perfil() : undefined;
}

// The drawing's items and links with their places, to tell whether an undo
// put it back as it was.
const retrato = (pagina) => pagina.evaluate(() => {
  const cy = window.vorsa.grafo();
  return {
    itens: cy.nodes().map((n) => n.id() + ' ' + n.position('x') + ' ' + n.position('y')).sort().join('\n'),
    ligacoes: cy.edges().map((e) => e.id() + ' ' + e.data('source') + ' ' + e.data('target')).sort().join('\n'),
    ocultos: cy.elements('.espera').length,
  };
});

function comparaRetratos(antes, depois) {
  const difere = ['itens', 'ligacoes', 'ocultos'].filter((k) => antes[k] !== depois[k]);
  return difere.length === 0 ? 'certo' : 'difere: ' + difere.join(', ');
}

// Presses Ctrl+Z and waits until the page says it is done and has stopped
// moving ('parado' when it has not said so within LIMITE_MS). Meanwhile
// the page counts, every frame, the fewest items drawn and shown.
async function desfaz(pagina) {
  await pagina.evaluate(() => {
    const cy = window.vorsa.grafo();
    window.__menos = { itens: Infinity, visiveis: Infinity, ativo: true };
    const conta = () => {
      const m = window.__menos;
      m.itens = Math.min(m.itens, cy.nodes().length);
      m.visiveis = Math.min(m.visiveis, cy.nodes().filter((n) => !n.hasClass('espera')).length);
      if (m.ativo) {
        requestAnimationFrame(conta);
      }
    };
    conta();
    document.getElementById('status').textContent = '';
  });
  await pagina.focus('#grafo');
  await pagina.keyboard.press('Control+z');
  let r;
  try {
    await pagina.waitForFunction(() => document.getElementById('status').textContent === 'Desfeito.', null, { timeout: LIMITE_MS });
    r = await esperaLeiaute(pagina);
  } catch (e) {
    if (e.name !== 'TimeoutError') {
      throw e;
    }
    r = 'parado';
  }
  await pagina.evaluate(() => {
    window.__menos.ativo = false;
  });
  return r;
}

async function abrePagina() {
  const pagina = await contexto.newPage();
  await pagina.goto(url);
  await pagina.waitForSelector('body[data-pronto="1"]');
  return pagina;
}

// A drawing that an undo left without all its items, or still at work
// (faults of the page measured), is drawn again, in a page of its own,
// before the next phase.
async function redesenhaSeFaltar(pagina, total, parado) {
  if (!parado && await pagina.evaluate((t) => window.vorsa.grafo().nodes().length === t, total)) {
    return pagina;
  }
  await pagina.close();
  const nova = await abrePagina();
  await nova.evaluate(chegaResposta);
  await esperaLeiaute(nova);
  return nova;
}

async function digita(pagina, seletor) {
  await pagina.click(seletor);
  for (const c of DIGITADO) {
    await pagina.keyboard.press(c === c.toUpperCase() ? 'Shift+' + c : c);
    await new Promise((r) => setTimeout(r, 120));
  }
}

const srv = servidor();
await new Promise((r) => srv.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${srv.address().port}/vorsa/`;
const perfil = mkdtempSync(join(tmpdir(), 'vorsa-bench-'));
const contexto = await chromium.launchPersistentContext(perfil, {
  executablePath: CHROMIUM, headless: true, viewport: { width: 1366, height: 768 },
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
await contexto.addInitScript(sondas);
console.log(' itens fase             tempo  tarefa-máx  ponteiro   tecla  itens-sob rót-sob fora');
try {
  for (const tamanho of TAMANHOS) {
    const expansao = tamanho.startsWith('e');
    const n = expansao ? tamanho : Number(tamanho);
    documentoAtual = JSON.stringify(expansao ? expansaoComPosicoes(Number(tamanho.slice(1)), 1) : grafoSintetico(n, 1));
    let pagina = await abrePagina();

    let r = await fase(pagina, async () => {
      await pagina.evaluate(chegaResposta);
      return esperaLeiaute(pagina);
    });
    await linha(n, 'desenho', r, await qualidade(pagina));

    r = await fase(pagina, async () => {
      await digita(pagina, '#tBuscaRapida');
      await pagina.waitForFunction(() => /localizados?\.$/.test(document.getElementById('status').textContent));
      await pagina.fill('#tBuscaRapida', '');
      await pagina.keyboard.press('Escape');
      await pagina.keyboard.press('i');
      await pagina.waitForSelector('#dlgInserir[open]');
      await digita(pagina, '#tInserir');
      await pagina.keyboard.press('Escape');
      return 'pronto';
    });
    await linha(n, 'digitação', r);

    r = await fase(pagina, async () => {
      await pagina.click('#grafo', { position: { x: 5, y: 5 } });
      await pagina.keyboard.press('r');
      return esperaLeiaute(pagina);
    });
    await linha(n, 'reorganizar', r, await qualidade(pagina));

    // Taken out before the phase: its own cost is not an answer's.
    await pagina.evaluate(() => {
      const cy = window.vorsa.grafo();
      const nos = cy.nodes();
      nos.slice(Math.round(nos.length * 0.8)).remove();
    });
    const antesDoAcrescimo = await retrato(pagina);
    r = await fase(pagina, async () => {
      await pagina.evaluate(chegaResposta);
      return esperaLeiaute(pagina);
    });
    await linha(n, 'acréscimo', r, await qualidade(pagina));

    // The later answer goes.
    const total = (await retrato(pagina)).itens.split('\n').length;
    r = await fase(pagina, () => desfaz(pagina));
    await linha(n, 'desf-acrésc.', r, comparaRetratos(antesDoAcrescimo, await retrato(pagina)));
    // The answer again (not measured): the phases that follow take the
    // whole drawing.
    await pagina.evaluate(chegaResposta);
    await esperaLeiaute(pagina);
    pagina = await redesenhaSeFaltar(pagina, total);

    // What "Reorganizar" (before the phase) moved goes back.
    const antesDeReorganizar = await retrato(pagina);
    await pagina.click('#grafo', { position: { x: 5, y: 5 } });
    await pagina.keyboard.press('r');
    await esperaLeiaute(pagina);
    r = await fase(pagina, () => desfaz(pagina));
    await linha(n, 'desf-reorg', r, comparaRetratos(antesDeReorganizar, await retrato(pagina)));
    pagina = await redesenhaSeFaltar(pagina, total);

    // An item near the middle of the screen, dragged by the mouse before
    // the phase.
    const antesDoArrasto = await retrato(pagina);
    const alvo = await pagina.evaluate(() => {
      const cy = window.vorsa.grafo();
      const caixa = document.getElementById('grafo').getBoundingClientRect();
      let melhor = null;
      cy.nodes().forEach((no) => {
        const p = no.renderedPosition();
        const d = Math.hypot(p.x - caixa.width / 2, p.y - caixa.height / 2);
        if (!melhor || d < melhor.d) {
          melhor = { d, id: no.id(), x: caixa.left + p.x, y: caixa.top + p.y };
        }
      });
      return melhor;
    });
    await pagina.mouse.move(alvo.x, alvo.y);
    await pagina.mouse.down();
    for (let k = 1; k <= 8; k += 1) {
      await pagina.mouse.move(alvo.x + k * 12, alvo.y + k * 6);
    }
    await pagina.mouse.up();
    const movido = await pagina.evaluate((id) => {
      const p = window.vorsa.grafo().getElementById(id).position();
      return p.x + ' ' + p.y;
    }, alvo.id);
    r = await fase(pagina, () => desfaz(pagina));
    const depoisDoArrasto = comparaRetratos(antesDoArrasto, await retrato(pagina));
    await linha(n, 'desf-arrasto', r, antesDoArrasto.itens.includes(alvo.id + ' ' + movido) ? 'o arrasto não moveu o item' : depoisDoArrasto);
    pagina = await redesenhaSeFaltar(pagina, total);

    // The item with the most links, removed by Delete before the phase.
    const antesDaRemocao = await retrato(pagina);
    await pagina.evaluate(selecionaOMaisLigado);
    await pagina.focus('#grafo');
    await pagina.keyboard.press('Delete');
    r = await fase(pagina, () => desfaz(pagina));
    const menos = await pagina.evaluate(() => window.__menos);
    await linha(n, 'desf-remoção', r, comparaRetratos(antesDaRemocao, await retrato(pagina)) +
      '; itens no desenho: ao menos ' + menos.itens + ', à vista ao menos ' + menos.visiveis + ' de ' + total);
    pagina = await redesenhaSeFaltar(pagina, total, r.resultado === 'parado');

    await pagina.close();
  }
} finally {
  await contexto.close();
  rmSync(perfil, { recursive: true, force: true });
  srv.close();
}
