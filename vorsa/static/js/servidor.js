// Calls to the server routes under the base path, with failures turned into
// Portuguese messages.
import { BASE, texto } from './comum.js';

export function textoDeErro(statusHttp, dados, corpo) {
  if (dados && typeof dados === 'object' && dados.mensagem) {
    return texto(dados.mensagem);
  }
  const limpo = texto(corpo).replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ').trim();
  if (statusHttp === 429) {
    return 'O servidor recusou por excesso de consultas em pouco tempo. Aguarde e tente de novo.' +
      (limpo ? ' (' + limpo + ')' : '');
  }
  if (statusHttp === 404 && (!limpo || /not found/i.test(limpo))) {
    return 'Esta função não está disponível neste servidor (404).';
  }
  if (statusHttp === 405) {
    return 'Operação não permitida neste servidor (405).';
  }
  return 'O servidor respondeu ' + statusHttp + (limpo ? ': ' + limpo.slice(0, 300) : '.');
}

export async function chamaServidor(caminho, opcoes) {
  let resp;
  try {
    resp = await fetch(BASE + caminho, opcoes || {});
  } catch (e) {
    throw new Error('Não foi possível falar com o servidor: ' + e.message);
  }
  const corpo = await resp.text();
  let dados = null;
  try {
    dados = JSON.parse(corpo);
  } catch (e) {
    dados = null;
  }
  if (!resp.ok) {
    throw new Error(textoDeErro(resp.status, dados, corpo));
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
