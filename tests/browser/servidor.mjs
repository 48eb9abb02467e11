// Starts the real server on 127.0.0.1 in a fresh folder (its vorsa.ini, the
// fixture databases, the templates and static files of the repository) and
// the system's chromium, for the browser tests.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, symlinkSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer } from 'node:net';
import { createServer as criaServidorHttp } from 'node:http';
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const RAIZ = process.env.VORSA_SOURCE_DIR;
const SERVIDOR = process.env.VORSA_BIN;
const GERA_BASES = process.env.VORSA_GERA_BASES;

// A port free on every interface, as the server listens.
function portaLivre() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '0.0.0.0', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function ini(pasta, extra) {
  const e = extra || {};
  return `[LOGIN]
subdomain = ${e.subdomain || '/vorsa/'}
[ETC]
limiter_padrao = 1000/minute
limiter_dados = 1000/minute
limiter_arquivos = 1000/minute
busca_google = false
busca_chaves = false
url_servidor_arquivos = ${e.servidorArquivos || 'http://127.0.0.1:9'}
${Object.entries(e.etc || {}).map(([k, v]) => `${k} = ${v}\n`).join('')}[INICIO]
demo = ${e.demo ? 'true' : 'false'}
mensagem_advertencia = ${e.mensagem || ''}
exibe_menu_inserir = false
[API]
api_keys =
[BASE]
base_receita = ${join(pasta, 'bases', 'cnpj.db')}
base_vorsa = ${join(pasta, 'bases', 'vorsa.db')}
base_vorsa_search = ${join(pasta, 'bases', 'vorsa_search.db')}
base_endereco_normalizado = ${join(pasta, 'bases', 'cnpj_links_ete.db')}
base_local = ${e.baseLocal ? join(pasta, 'bases', 'local.db') : ''}
referencia_bd = bases de teste
pasta_arquivos = ${join(pasta, 'arquivos')}
porta_servidor = 5000
[RFB]
`;
}

// Polls `url` until the server answers, for at most `limiteMs` (a server
// built with the sanitizers on a small, busy machine is slow to start).
async function esperaResposta(url, processo, limiteMs) {
  let ultimoErro = null;
  for (const fim = Date.now() + limiteMs; Date.now() < fim;) {
    if (processo.exitCode !== null) {
      throw new Error('o servidor terminou com código ' + processo.exitCode);
    }
    try {
      const r = await fetch(url);
      if (r.status < 500) {
        return;
      }
    } catch (e) {
      ultimoErro = e;
    }
    await new Promise((res) => setTimeout(res, 100));
  }
  throw new Error('o servidor não respondeu: ' + (ultimoErro && ultimoErro.message));
}

// Starts one server; `opcoes.args` are extra command-line options,
// `opcoes.ini` changes the ini file (`subdomain`, `demo`, `mensagem`,
// `baseLocal` for an empty local database, `servidorArquivos`, the file
// server of the public-data check, which otherwise refuses every
// connection, and `etc`, an object of more keys of [ETC]), `opcoes.arquivos`
// adds files.
export async function iniciaServidor(opcoes = {}) {
  const pasta = mkdtempSync(join(tmpdir(), 'vorsa-navegador-'));
  try {
    return await iniciaNaPasta(pasta, opcoes);
  } catch (e) {
    rmSync(pasta, { recursive: true, force: true });
    throw e;
  }
}

async function iniciaNaPasta(pasta, opcoes) {
  mkdirSync(join(pasta, 'bases'));
  mkdirSync(join(pasta, 'arquivos'));
  execFileSync(GERA_BASES, [join(pasta, 'bases')]);
  for (const item of ['templates', 'static']) {
    symlinkSync(join(RAIZ, 'vorsa', item), join(pasta, item));
  }
  const modulos = join(RAIZ, 'vorsa', 'modulos');
  if (existsSync(modulos)) {
    symlinkSync(modulos, join(pasta, 'modulos'));
  }
  if (opcoes.ini && opcoes.ini.baseLocal) {
    // An empty file: the first store creates its tables.
    writeFileSync(join(pasta, 'bases', 'local.db'), '');
  }
  writeFileSync(join(pasta, 'vorsa.ini'), ini(pasta, opcoes.ini));
  for (const [nome, conteudo] of Object.entries(opcoes.arquivos || {})) {
    writeFileSync(join(pasta, nome), conteudo);
  }
  // Another program of the machine may take the free port before the
  // server binds it: then the server is started again on another.
  let porta;
  let saida;
  let processo;
  for (let tentativa = 1; ; tentativa += 1) {
    porta = await portaLivre();
    saida = [];
    const linhas = saida;
    processo = spawn(SERVIDOR, ['-f', String(porta), ...(opcoes.args || [])], { cwd: pasta, stdio: ['pipe', 'pipe', 'pipe'] });
    processo.stdout.on('data', (d) => linhas.push(String(d)));
    processo.stderr.on('data', (d) => linhas.push(String(d)));
    try {
      // A static file: asking for the page itself would spend the one-shot
      // start inputs.
      await esperaResposta(`http://127.0.0.1:${porta}/static/vorsa.css`, processo, 180000);
      break;
    } catch (e) {
      processo.kill('SIGTERM');
      if (tentativa < 5 && /Address already in use/.test(saida.join(''))) {
        continue;
      }
      throw new Error(e.message + '\n' + saida.join(''));
    }
  }
  const base = `http://127.0.0.1:${porta}${(opcoes.ini && opcoes.ini.subdomain) || '/vorsa/'}`;
  return {
    base,
    pasta,
    saida,
    async para() {
      if (processo.exitCode === null) {
        const fim = new Promise((res) => processo.once('exit', res));
        processo.kill('SIGTERM');
        await fim;
      }
      rmSync(pasta, { recursive: true, force: true });
    },
  };
}

export async function iniciaNavegador() {
  const perfil = mkdtempSync(join(tmpdir(), 'vorsa-chromium-'));
  const contexto = await chromium.launchPersistentContext(perfil, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1280, height: 760 },
    acceptDownloads: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return {
    contexto,
    async fecha() {
      await contexto.close();
      rmSync(perfil, { recursive: true, force: true });
    },
  };
}

// A phone's browser of `tela` ({ width, height }): its user agent, touch,
// and pages laid out as a phone lays them out (content wider than the
// screen widens the page). `contexto` for `abrePagina`; `fecha` when done.
export async function iniciaCelular(tela) {
  const navegador = await chromium.launch({
    executablePath: CHROMIUM, headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const contexto = await navegador.newContext({
    viewport: tela, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
    userAgent: 'Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36',
  });
  return { contexto, fecha: () => navegador.close() };
}

// Opens the page and waits for its start-up to end; page errors are kept.
// `tela` ({ width, height }) sets the viewport before the page loads.
export async function abrePagina(contexto, url, tela) {
  const pagina = await contexto.newPage();
  pagina.errosDaPagina = [];
  pagina.errosNoConsole = [];
  pagina.on('pageerror', (e) => pagina.errosDaPagina.push(e.message));
  pagina.on('console', (m) => {
    if (m.type() !== 'error') {
      return;
    }
    pagina.errosNoConsole.push(m.text());
    // A patch of an outside library that the page could not install.
    if (m.text().startsWith('vorsa: adaptador')) {
      pagina.errosDaPagina.push(m.text());
    }
  });
  if (tela) {
    await pagina.setViewportSize(tela);
  }
  await pagina.goto(url);
  await pagina.waitForSelector('body[data-pronto="1"]');
  return pagina;
}

export const documento = (pagina) => pagina.evaluate(() => window.vorsa.documento());

// Reads `ler()` (a reading of the page) again until `vale` holds of it,
// for at most `limiteMs`; answers the last reading, for the caller to check.
// For what the page does on input that it takes in its own time (a pointer
// move reaches it with the next frame).
export async function esperaQue(ler, vale, limiteMs = 30000) {
  const fim = Date.now() + limiteMs;
  let v = await ler();
  while (!vale(v) && Date.now() < fim) {
    v = await ler();
  }
  return v;
}

// Merges the graph document `doc` into the drawing and waits until its items
// are in place.
export const incorporaEEspera = (pagina, doc) => pagina.evaluate(async (d) => {
  window.vorsa.incorpora(d);
  await window.vorsa.posicionado();
}, doc);

// What the page and the server said, for the message of a failed check: the
// message dialog's text if it is open, and the end of the server's output.
export async function oQueDisseram(pagina, srv) {
  const msg = await pagina.evaluate(() => {
    const d = document.getElementById('dlgMensagem');
    return d && d.open ? document.getElementById('dlgMensagemTexto').textContent : '';
  });
  return 'mensagem: ' + (msg || '(nenhuma)') + '\nservidor: ' + srv.saida.join('').slice(-2000);
}

export async function fotografa(pagina, nome) {
  const pasta = process.env.VORSA_FOTOS;
  if (pasta) {
    mkdirSync(pasta, { recursive: true });
    await pagina.screenshot({ path: join(pasta, nome + '.png') });
  }
}

// Fails unless the server has the route of a POST to `caminho` under
// `base` (a route it does not have answers 404): the server under test has
// every route, and a test that needs one fails, naming it, when it is gone.
export async function exigeRota(base, caminho, corpo) {
  const r = await fetch(base + caminho, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(corpo),
  });
  assert.notEqual(r.status, 404, 'rota ' + caminho + ' ausente neste servidor');
}

// Runs `acao` and waits until the page has finished one more server call.
export async function esperaOperacao(pagina, acao) {
  const antes = await pagina.evaluate(() => Number(document.body.dataset.operacoes || 0));
  await acao();
  await pagina.waitForFunction((n) => Number(document.body.dataset.operacoes || 0) > n, antes);
}

export async function insere(pagina, texto, camadas) {
  await pagina.click('#bInserir');
  await pagina.fill('#tInserir', texto);
  await pagina.selectOption('#sCamadasInserir', String(camadas));
  await esperaOperacao(pagina, () => pagina.click('#bInserirOk'));
}

// A server and a browser for the tests of one file, started before them and
// stopped after them: `amb.srv` and `amb.nav` once started. `opcoes` may be an
// async function, called when they start: it can start the stand-ins whose
// addresses the options name.
export function ambiente(opcoes) {
  const amb = { srv: null, nav: null };
  before(async () => {
    amb.srv = await iniciaServidor(typeof opcoes === 'function' ? await opcoes() : opcoes);
    amb.nav = await iniciaNavegador();
  });
  after(async () => {
    if (amb.nav) {
      await amb.nav.fecha();
    }
    if (amb.srv) {
      await amb.srv.para();
    }
  });
  return amb;
}

// Where the drawn item `id` is on the page, in page pixels, once the layouts
// under way have placed it (a click aimed earlier may land where it was).
export const posicaoNaTela = (pagina, id) => pagina.evaluate(async (x) => {
  await window.vorsa.posicionado();
  const r = document.getElementById('grafo').getBoundingClientRect();
  const rp = window.vorsa.grafo().getElementById(x).renderedPosition();
  return { x: r.left + rp.x, y: r.top + rp.y };
}, id);

// A stand-in HTTP service on 127.0.0.1 (an outside service the server's ini
// names) whose answers come from `atende(url)`: { status (default 200),
// tipo, corpo }. `pedidos` keeps the path and query of every request, in
// order of arrival.
export async function servidorFalso(atende) {
  const pedidos = [];
  const s = criaServidorHttp((req, res) => {
    pedidos.push(req.url);
    const r = atende(new URL(req.url, 'http://127.0.0.1'));
    res.writeHead(r.status || 200, { 'Content-Type': r.tipo, 'Content-Length': Buffer.byteLength(r.corpo) });
    res.end(r.corpo);
  });
  await new Promise((resolve) => s.listen(0, '127.0.0.1', resolve));
  return {
    base: 'http://127.0.0.1:' + s.address().port,
    pedidos,
    fecha: () => new Promise((resolve) => { s.closeAllConnections(); s.close(resolve); }),
  };
}
