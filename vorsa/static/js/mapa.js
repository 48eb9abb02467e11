// The map of the graph's addresses: the graph is posted to the server's map
// route into a new window, whose markers call back menu_dados and
// selecionaNoid of this page (vorsa.js) through window.opener.
import { P, BASE } from './comum.js';
import { mostraMensagem, status } from './mensagens.js';
import { documentoGrafo, exigeGrafo } from './grafo.js';
import { pede } from './servidor.js';

function temEndereco(no) {
  return ['municipio', 'logradouro', 'uf', 'pais'].some((k) => k in no);
}

export async function abreMapa() {
  if (!(await exigeGrafo())) {
    return;
  }
  const doc = documentoGrafo();
  const comEndereco = doc.no.filter(temEndereco).length;
  if (comEndereco === 0) {
    await mostraMensagem('Nenhum item do gráfico tem endereço.');
    return;
  }
  // The map comes in a window of its own, where a server that does not
  // answer would show the browser's own error page: the server is asked
  // first (OPTIONS names the route's methods and runs nothing), and the
  // page says it when there is no answer.
  try {
    await pede('mapa', { method: 'OPTIONS' });
  } catch (e) {
    await mostraMensagem(e.message, 'Erro');
    return;
  }
  const nomeJanela = 'vorsa_mapa';
  const janela = window.open('', nomeJanela);
  if (!janela) {
    await mostraMensagem('O navegador bloqueou a nova janela do mapa.');
    return;
  }
  // Looking the addresses up takes a while: say so until the map arrives.
  try {
    janela.document.title = 'Mapa dos endereços';
    janela.document.body.textContent = 'Localizando os endereços…';
  } catch (e) {
    // Not this page's to write (another site's window of that name): the
    // map replaces it all the same.
  }
  const form = document.createElement('form');
  form.method = 'POST';
  form.action = BASE + 'mapa';
  form.target = nomeJanela;
  const campo = document.createElement('input');
  campo.type = 'hidden';
  campo.name = 'data';
  campo.value = JSON.stringify(doc);
  form.append(campo);
  document.body.append(form);
  form.submit();
  form.remove();
  if (comEndereco > (P.geocode_max || 15)) {
    status('Mais de ' + (P.geocode_max || 15) + ' endereços: o mapa usa o centro dos municípios.');
  }
}
