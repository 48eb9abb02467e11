// Exports of the graph: the XLSX workbook and the ANX chart that the server
// writes, and the graph document as a JSON file.
import { executa, status } from './mensagens.js';
import { pede, textoDeErro } from './servidor.js';
import { documentoGrafo, exigeGrafo } from './grafo.js';

function nomeDoCabecalho(cd, padrao) {
  if (!cd) {
    return padrao;
  }
  const estendido = /filename\*=UTF-8''([^;]+)/i.exec(cd);
  if (estendido) {
    try {
      return decodeURIComponent(estendido[1]);
    } catch (e) {
      return padrao;
    }
  }
  const simples = /filename="?([^";]+)"?/i.exec(cd);
  return simples ? simples[1] : padrao;
}

function baixaBlob(blob, nome) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = nome;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 30000);
}

export async function exporta(formato) {
  if (!(await exigeGrafo())) {
    return;
  }
  await executa('Exportando…', async () => {
    const corpo = new URLSearchParams({ data: JSON.stringify(documentoGrafo()) });
    const resp = await pede('dadosemarquivo/' + formato, { method: 'POST', body: corpo });
    const tipo = resp.headers.get('Content-Type') || '';
    if (!resp.ok || (tipo.includes('json') && !resp.headers.get('Content-Disposition'))) {
      const t = await resp.text();
      let dados = null;
      try { dados = JSON.parse(t); } catch (e) { dados = null; }
      throw new Error(resp.ok && dados && dados.mensagem ? dados.mensagem : textoDeErro(resp.status, dados, t, resp.headers.get('Retry-After')));
    }
    const nome = nomeDoCabecalho(resp.headers.get('Content-Disposition'), 'quelmor.' + formato);
    baixaBlob(await resp.blob(), nome);
    status('Exportado: ' + nome);
  });
}

export async function baixaJson() {
  if (await exigeGrafo()) {
    baixaBlob(new Blob([JSON.stringify(documentoGrafo())], { type: 'application/json' }), 'grafico.json');
    status('Baixado: grafico.json');
  }
}
