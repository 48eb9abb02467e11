// The map of the graph's addresses: the graph is posted to the server's map
// route into a new window.
import { P, BASE } from './comum.js';
import { mostraMensagem, status } from './mensagens.js';
import { documentoGrafo, exigeGrafo } from './grafo.js';
import { SEM_CONEXAO } from './servidor.js';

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
  // The map route takes only POST: a GET that finds it answers 405, one
  // that does not find it 404. Asking first spares an error page in the
  // new window.
  let presente = true;
  try {
    presente = (await fetch(BASE + 'mapa', { method: 'GET' })).status !== 404;
  } catch (e) {
    await mostraMensagem(SEM_CONEXAO, 'Erro');
    return;
  }
  if (!presente) {
    await mostraMensagem('O mapa dos endereços não está disponível neste servidor.');
    return;
  }
  const nomeJanela = 'vorsa_mapa';
  const janela = window.open('', nomeJanela);
  if (!janela) {
    await mostraMensagem('O navegador bloqueou a nova janela do mapa.');
    return;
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
