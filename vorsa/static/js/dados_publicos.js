// The notice of newer public data: once the page is up, asks the server's
// public-data check (which reads the tax authority's list of monthly dumps)
// and, when a month after that of the registry database in use is out, shows
// a link to it in the footer. Never holds the page up; a failed or refused
// check shows nothing.
import { BASE, $, texto } from './comum.js';

const MES = /^\d{4}-\d{2}$/;

// The notice for an answer of the check; null when there is nothing newer
// (or the month in use is unknown, as for a test database).
export function avisoDeDadosNovos(resposta) {
  if (!resposta || typeof resposta !== 'object' || resposta.mensagem) {
    return null;
  }
  const emUso = texto(resposta.ano_mes_sendo_usado);
  const disponivel = texto(resposta.ano_mes_disponivel);
  const url = texto(resposta.url);
  if (!MES.test(emUso) || !MES.test(disponivel) || disponivel <= emUso || !/^https?:\/\//i.test(url)) {
    return null;
  }
  return {
    texto: 'Novos dados do CNPJ: ' + disponivel,
    titulo: 'A Receita Federal publicou os dados abertos do CNPJ de ' + disponivel +
      '; a base em uso é de ' + emUso + '. Clique para abrir a lista de meses.',
    url,
  };
}

// The body's data-dados-publicos becomes "1" once the answer has been seen
// (whatever it was).
export async function verificaDadosPublicos() {
  let resposta = null;
  try {
    const r = await fetch(BASE + 'informacao/dados_publicos_cnpj_disponivel');
    resposta = r.ok ? await r.json() : null;
  } catch (e) {
    resposta = null;
  }
  mostraAviso(avisoDeDadosNovos(resposta));
  document.body.dataset.dadosPublicos = '1';
}

function mostraAviso(aviso) {
  const rodape = $('rodape');
  if (!aviso || !rodape) {
    return;
  }
  const a = document.createElement('a');
  a.id = 'avisoDadosPublicos';
  a.href = aviso.url;
  a.target = '_blank';
  a.rel = 'noopener noreferrer';
  a.textContent = aviso.texto;
  a.title = aviso.titulo;
  Object.assign(a.style, { color: 'var(--destaque)', fontWeight: '600', whiteSpace: 'nowrap' });
  rodape.appendChild(a);
}

// After the page's own start, so that its first requests go first.
if (document.readyState === 'complete') {
  setTimeout(verificaDadosPublicos, 0);
} else {
  window.addEventListener('load', () => setTimeout(verificaDadosPublicos, 0), { once: true });
}
