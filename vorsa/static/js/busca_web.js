// Web search and keywords into graph nodes, through the server's search
// route.
import { executa } from './mensagens.js';
import { chamaServidor } from './servidor.js';
import { respostaDeGrafo } from './consultas.js';

export async function buscaWeb(q, pagina, chaves, link) {
  await executa('Buscando na web…', async () => {
    const params = new URLSearchParams();
    if (q) {
      params.set('q', q);
    }
    if (link) {
      // The route decodes `link` once more than the query string: an
      // address that holds "%20" or "&" must reach it as written.
      params.set('link', encodeURIComponent(link));
    }
    params.set('pag', String(pagina || 1));
    params.set('palavras_chave', String(chaves || 0));
    const doc = await chamaServidor('busca_google?' + params.toString());
    await respostaDeGrafo(doc, 'A busca não trouxe itens novos.');
  });
}
