// Calls to the server routes under the base path, with failures turned into
// Portuguese messages.
import { BASE, contagem, pausa, texto, textoEmPartes } from './comum.js';

// Units of the limit texts: one, many, and "one" with its article.
const UNIDADES = {
  second: ['segundo', 'segundos', 'um segundo'], minute: ['minuto', 'minutos', 'um minuto'],
  hour: ['hora', 'horas', 'uma hora'], day: ['dia', 'dias', 'um dia'], month: ['mês', 'meses', 'um mês'],
  year: ['ano', 'anos', 'um ano'],
};

// "Tente de novo em 30 segundos." from a Retry-After header (seconds or an
// HTTP date); empty when there is none or it cannot be read.
function quandoTentar(retryAfter, agora) {
  const t = texto(retryAfter).trim();
  if (t === '') {
    return '';
  }
  let segundos = /^\d+$/.test(t) ? Number(t) : Math.ceil((Date.parse(t) - agora) / 1000);
  if (!Number.isFinite(segundos)) {
    return '';
  }
  segundos = Math.max(1, segundos);
  if (segundos < 90) {
    return 'Tente de novo em ' + contagem(segundos, 'segundo', 'segundos') + '.';
  }
  if (segundos < 5400) {
    return 'Tente de novo em ' + contagem(Math.ceil(segundos / 60), 'minuto', 'minutos') + '.';
  }
  const quando = new Date(agora + segundos * 1000);
  return 'Tente de novo depois das ' + quando.toLocaleTimeString('pt-BR', { hour: '2-digit', minute: '2-digit' }) + '.';
}

// The limit that a refusal names ("20/minute", "100 per 2 hours"), in
// Portuguese with when to retry; empty when the text names none.
function limiteDoTexto(corpo) {
  const m = /(\d+)\s*(?:\/|per)\s*(?:(\d+)\s+)?(second|minute|hour|day|month|year)s?/i.exec(texto(corpo));
  if (!m) {
    return '';
  }
  const [um, varios, umSo] = UNIDADES[m[3].toLowerCase()];
  const n = m[2] ? Number(m[2]) : 1;
  return 'Este servidor aceita até ' + contagem(Number(m[1]), 'consulta', 'consultas') + ' por ' +
    (n === 1 ? um : contagem(n, um, varios)) + ' de cada endereço. Tente de novo em até ' +
    (n === 1 ? umSo : contagem(n, um, varios)) + '.';
}

// The text of an answer's body: a page's readable text (its main part when
// it has one, without its title, styles and scripts), or the body as it is.
function textoDoCorpo(corpo) {
  const t = texto(corpo);
  if (!/<[a-z!/]/i.test(t)) {
    return t.replace(/\s+/g, ' ').trim();
  }
  const d = new DOMParser().parseFromString(t, 'text/html');
  d.querySelectorAll('title, style, script, head').forEach((e) => e.remove());
  const parte = d.querySelector('main') || d.body;
  return texto(parte && parte.textContent).replace(/\s+/g, ' ').trim();
}

// The message for a refused or failed answer: the server's own `mensagem`
// when it sent one, else a Portuguese text for the status.
export function textoDeErro(statusHttp, dados, corpo, retryAfter, agora = Date.now()) {
  if (dados && typeof dados === 'object' && dados.mensagem) {
    return texto(dados.mensagem);
  }
  const limpo = textoDoCorpo(corpo);
  if (statusHttp === 429) {
    const quando = quandoTentar(retryAfter, agora) || limiteDoTexto(limpo) || 'Aguarde um pouco e tente de novo.';
    return 'Limite de consultas atingido: o servidor recusou por excesso de pedidos em pouco tempo. ' + quando;
  }
  if (statusHttp === 404 && (!limpo || /not found/i.test(limpo))) {
    return 'Esta função não está disponível neste servidor (404).';
  }
  if (statusHttp === 405) {
    return 'Operação não permitida neste servidor (405).';
  }
  // A refusal (4xx) says why in the server's own words ("Arquivo não
  // localizado"); a failure of the server names its status.
  if (statusHttp >= 400 && statusHttp < 500 && limpo) {
    return limpo.slice(0, 300);
  }
  return 'O servidor respondeu ' + statusHttp + (limpo ? ': ' + limpo.slice(0, 300) : '.');
}

// A request that got no answer at all (the browser's own text is in
// English and says nothing to the user).
export const SEM_CONEXAO = 'Não foi possível falar com o servidor: sem conexão, ou o servidor parou ou não respondeu. ' +
  'Verifique a conexão e tente de novo.';

// `fetch` under the base path, with a Portuguese error when no answer came.
export async function pede(caminho, opcoes) {
  try {
    return await fetch(BASE + caminho, opcoes || {});
  } catch (e) {
    throw new Error(SEM_CONEXAO);
  }
}

export async function chamaServidor(caminho, opcoes) {
  const resp = await pede(caminho, opcoes);
  const corpo = resp.body ? await textoEmPartes(resp.body) : await resp.text();
  let dados = null;
  try {
    dados = JSON.parse(corpo);
  } catch (e) {
    dados = null;
  }
  // What the caller does with a large answer, in a task of its own.
  if (corpo.length > 100000) {
    await pausa();
  }
  if (!resp.ok) {
    throw new Error(textoDeErro(resp.status, dados, corpo, resp.headers.get('Retry-After')));
  }
  if (dados === null) {
    throw new Error('Resposta inesperada do servidor.');
  }
  return dados;
}

export function postJson(caminho, valor) {
  return chamaServidor(caminho, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(valor),
  });
}

// A path segment that the server decodes twice (once the framework, once
// the route).
export const segmentoDuplo = (s) => encodeURIComponent(encodeURIComponent(s));
