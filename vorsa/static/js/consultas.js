// The graph queries: inserting entries, expanding the selection by layers
// or by value links, and the list handed over at start.
import { P, texto } from './comum.js';
import { executa, mostraMensagem, status } from './mensagens.js';
import { postJson } from './servidor.js';
import { exigeSelecao, incorporaDocumento } from './grafo.js';

export async function respostaDeGrafo(doc, vazioMsg, seleciona) {
  const r = incorporaDocumento(doc, { seleciona });
  await r.posicionado;
  const msg = texto(doc && doc.mensagem);
  if (msg) {
    mostraMensagem(msg);
  } else if (r.novos.length === 0 && r.novasArestas.length === 0) {
    status(vazioMsg || 'Nada de novo encontrado.');
  } else {
    status(r.novos.length + ' itens novos, ' + r.novasArestas.length + ' ligações novas.');
  }
  return r;
}

function entradasDoTexto(t) {
  return texto(t).split(/\r?\n/).map((s) => s.trim()).filter((s) => s !== '');
}

// An entry that the server takes unchanged as a node id: a two-letter
// upper-case kind, "_" and a key.
function eIdDeNo(e) {
  return e.length > 3 && e[2] === '_' && e.slice(0, 3) === e.slice(0, 3).toUpperCase();
}

export function inserir(textoEntradas, camadas) {
  const entradas = entradasDoTexto(textoEntradas);
  if (entradas.length === 0) {
    return Promise.resolve();
  }
  return executa('Buscando…', async () => {
    let lista = entradas;
    let aviso = '';
    if (camadas >= 2) {
      // From two layers on the server takes the entries as node ids as
      // they are: CNPJs, CPFs and names are first resolved by a one-layer
      // query, whose start items (layer 0) are then expanded.
      const inicial = await postJson('grafojson/cnpj/1/_', { listaIds: entradas });
      const ids = new Set((inicial.no || []).filter((n) => n && n.camada === 0).map((n) => texto(n.id)));
      entradas.filter(eIdDeNo).forEach((e) => ids.add(e));
      if (ids.size === 0) {
        await respostaDeGrafo(inicial, 'Não encontrou informações.', 'iniciais');
        return;
      }
      lista = Array.from(ids);
      aviso = texto(inicial.mensagem);
    }
    const doc = await postJson('grafojson/cnpj/' + camadas + '/_', { listaIds: lista });
    if (aviso && doc && typeof doc === 'object') {
      doc.mensagem = [aviso, texto(doc.mensagem)].filter((m) => m !== '').join('\n');
    }
    await respostaDeGrafo(doc, 'Não encontrou informações.', 'iniciais');
  });
}

export async function expandir(camadas) {
  const ids = await exigeSelecao();
  if (!ids) {
    return;
  }
  await executa('Expandindo ' + camadas + (camadas === 1 ? ' camada…' : ' camadas…'), async () => {
    const doc = await postJson('grafojson/cnpj/' + camadas + '/_', { listaIds: ids });
    await respostaDeGrafo(doc, 'A expansão não trouxe itens novos.');
  });
}

export async function expandirLinks(camadas, itens, minimo, maximo) {
  const ids = await exigeSelecao();
  if (!ids) {
    return;
  }
  await executa('Expandindo por ligações de valor…', async () => {
    const doc = await postJson('grafojson/links/' + camadas + '/' + itens + '/' + minimo + '/' + maximo + '/_', ids);
    await respostaDeGrafo(doc, 'Não encontrou ligações de valor.');
  });
}

// A list handed over at start (option -a, or posted by another window):
// one or more entries per line, cells separated by TAB.
export async function insereLista(lista) {
  const linhas = texto(lista).split(/\r?\n/);
  if (linhas.length > 0 && linhas[0].startsWith('_>')) {
    const tipo = linhas.shift().trim();
    if (tipo === '_>p' || tipo === '_>j') {
      mostraMensagem('A lista de entrada é um script (' + tipo + '), que esta página não executa.');
      return;
    }
  } else if (linhas.length > 0 && /^_[+*]/.test(linhas[0])) {
    linhas[0] = linhas[0].slice(2);
  }
  const entradas = [];
  linhas.forEach((l) => l.split('\t').forEach((c) => {
    const t = c.trim();
    if (t) {
      entradas.push(t);
    }
  }));
  if (entradas.length > 0) {
    await inserir(entradas.join('\n'), P.camada > 0 ? P.camada : 1);
  }
}
