// What this server offers beyond what the page's parameters say. The web
// search route exists only while one of its switches is on: the page says
// so as it comes (its body's data-busca). The value links need a
// value-link table, asked of the server itself, once, when the menu that
// offers them first opens: a query of one item that no table holds answers
// the server's "no table" message when there is none. The body carries
// what is known (data-busca, data-links: "sim" or "nao").
import { postJson } from './servidor.js';

export const SEM_TABELA_LINKS = 'Não há tabela de links configurada.';

const sabido = {};

function aprende(nome, pergunta) {
  if (!sabido[nome]) {
    sabido[nome] = pergunta().then((sim) => {
      document.body.dataset[nome] = sim ? 'sim' : 'nao';
      document.querySelectorAll('.so-' + nome).forEach((e) => {
        e.hidden = !sim;
      });
      return sim;
    }, () => {
      // No answer (the server stopped, say): asked again next time, and the
      // action says what went wrong when it is chosen.
      sabido[nome] = null;
      return true;
    });
  }
  return sabido[nome];
}

export const buscaDisponivel = () => aprende('busca', async () => document.body.dataset.busca === 'sim');

export const linksDisponiveis = () => aprende('links', async () => {
  const doc = await postJson('grafojson/links/1/1/0/0/_', ['ID_vorsa']);
  return !(doc && doc.mensagem === SEM_TABELA_LINKS);
});
